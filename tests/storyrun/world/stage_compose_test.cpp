// Composing a stage's current flat: which pictures are decoded (by their
// tags), what reaches a port (pixel probes), what stays in the cache, and
// the tiles a tiled stage loads and reads ahead.
#include <map>

#include "../../support/eventually.h"
#include "stage_fixture.h"

namespace {

// Five flats on an 8 x 4 stage: a full flat of colour 1, two overlays
// putting dots on it, a second full flat of colour 4 and an overlay on it.
// Each picture's tag is 100 + its flat's index; each overlay is coded
// against the flat before it, so it leaves the rest of the surface alone.
const std::vector<std::vector<StageDot>> k_layer_dots = {
    {}, {{0, 0, 2}}, {{0, 0, 2}, {1, 1, 3}}, {}, {{2, 2, 5}}};
const int k_layer_fill[] = {1, 1, 1, 4, 4};

StageFileSpec layers() {
    StageFileSpec s;
    s.name = "Layers";
    s.width = 8;
    s.height = 4;
    s.script = world_compile("");
    const char *names[] = {"base", "o1", "o2", "full2", "o3"};
    std::vector<StepImage> images;
    for (int i = 0; i < 5; i++) images.push_back(stage_image(8, 4, k_layer_fill[i], k_layer_dots[size_t(i)], 100u + i));
    for (int i = 0; i < 5; i++) {
        const bool full = i == 0 || i == 3;
        s.flats.push_back(stage_flat(names[i], full, stage_encode(images[size_t(i)], full ? nullptr : &images[size_t(i - 1)])));
    }
    return s;
}

// Resource ids of flat i's picture in a stage without button scripts: 0
// header, 1 stage script, then per flat its script, picture, button list.
ResourceId picture_of(int i) { return 3 + 3 * i; }

// A 16 x 16 tile per place of a 4 x 4 grid on a 64 x 64 stage; tile k is
// coloured k % 15 + 1 and tagged 200 + k.
StageFileSpec grid(int flats = 1) {
    StageFileSpec s;
    s.name = "Grid";
    s.width = s.height = 64;
    s.tile_rows = s.tile_cols = 4;
    s.tile_height = s.tile_width = 16;
    s.script = world_compile("");
    for (int f = 0; f < flats; f++) {
        StageFlatSpec flat;
        flat.name = "g" + std::to_string(f);
        flat.script = world_compile("");
        for (int k = 0; k < 16; k++) {
            StageTileSpec t;
            t.picture = stage_encode(stage_image(16, 16, k % 15 + 1, {}, 200u + 100u * f + k));
            t.top = static_cast<int16_t>(16 * (k / 4));
            t.left = static_cast<int16_t>(16 * (k % 4));
            t.bottom = static_cast<int16_t>(t.top + 16);
            t.right = static_cast<int16_t>(t.left + 16);
            flat.tiles.push_back(t);
        }
        s.flats.push_back(flat);
    }
    return s;
}

const char k_flat_handlers[] =
    "code open()\nopenstagefile(\"layers\")\nendcode\n"
    "code go(n)\nstageflat(n)\nendcode\n"
    "code keep(n)\nstageparam(1, n)\nendcode\n";

}  // namespace

TEST_F(Stage, AnOverlayDecodesOnlyTheFlatsAfterTheOneShownAndGoingBackStartsAtAFullFlat) {
    stage_file("layers.stag", layers());
    title(k_flat_handlers);
    ASSERT_EQ(send("open()"), 0);
    EXPECT_EQ(g_decoded, std::vector<uint32_t>({100}));
    struct Step {
        int to;                         // 1-based
        std::vector<uint32_t> decoded;  // tags, in order
    };
    // Walking back from the flat wanted, a full flat is the start; else the
    // flat shown is, and only the flats after it are decoded.
    const Step steps[] = {
        {2, {100, 101}},       // the flat shown is full: the walk stops at it first
        {3, {102}},            // an overlay after the overlay shown: that one alone
        {2, {100, 101}},       // back: from the full flat before it
        {5, {103, 104}},       // past a full flat: from that flat
        {3, {100, 101, 102}},  // back over a full flat
        {4, {103}},            // a full flat alone
        {5, {103, 104}},
        {5, {}},               // the current flat: nothing
    };
    for (const Step &s : steps) {
        g_decoded.clear();
        ASSERT_EQ(send("go(" + std::to_string(s.to) + ")"), 0) << s.to;
        EXPECT_EQ(g_decoded, s.decoded) << "to flat " << s.to;
        // What a port shows is the flat's whole picture.
        TestPort port(HOST_PIXEL_XRGB8888, 4, 8);
        flat_draw_rect(port, Rect{0, 0, 4, 8});
        std::vector<int> want(32, k_layer_fill[s.to - 1]);
        for (const StageDot &d : k_layer_dots[size_t(s.to - 1)]) want[size_t(d.y * 8 + d.x)] = d.index;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 8; x++)
                EXPECT_EQ(port.at(x, y), stage_rgb(want[size_t(y * 8 + x)])) << "flat " << s.to << " at " << x << "," << y;
    }
}

TEST_F(Stage, StageparamOneZeroDropsPicturesAfterDrawingAndOneKeepsThem) {
    stage_file("layers.stag", layers());
    for (int keep : {1, 0}) {
        close_title();
        title(k_flat_handlers);
        ASSERT_EQ(send("keep(" + std::to_string(keep) + ")"), 0);
        ASSERT_EQ(send("open()"), 0);
        ASSERT_EQ(send("go(3)"), 0);
        VirtualFile *f = flat_open_file();
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 3; i++) {
            int16_t cached = -1;
            ASSERT_EQ(virt_is_cached(f, picture_of(i), &cached), 0);
            EXPECT_EQ(cached != 0, keep == 1) << "picture of flat " << i << " with stageparam(1, " << keep << ")";
            if (keep) { EXPECT_EQ(virt_lock_count(f, picture_of(i)), 0) << "a kept picture stays unlocked"; }
        }
        // Drawn either way.
        TestPort port(HOST_PIXEL_XRGB8888, 4, 8);
        flat_draw_rect(port, Rect{0, 0, 4, 8});
        EXPECT_EQ(port.at(1, 1), stage_rgb(3));
    }
}

TEST_F(Stage, DrawingOutsideTheStageIsBlackAndTheOriginMovesThePicture) {
    stage_file("layers.stag", layers());
    title(k_flat_handlers + std::string("code move()\nstageorigin(2, 1)\nendcode\n"
                                        "code hide()\nstagevisible(false)\nendcode\n"));
    TestPort port(HOST_PIXEL_XRGB8888, 8, 12);
    std::string black;
    for (int y = 0; y < 8; y++) black += std::string(12, '#') + "\n";
    port.set(5, 5, 0xABCDEF);
    flat_draw_rect(port, Rect{0, 0, 8, 12});  // no stage: black
    EXPECT_EQ(port.picture(0), black);
    ASSERT_EQ(send("open()"), 0);
    ASSERT_EQ(send("go(3)"), 0);
    ASSERT_EQ(send("move()"), 0);
    port.set(0, 0, 0xABCDEF);
    flat_draw_rect(port, Rect{0, 0, 8, 12});
    // The stage sits at (h 2, v 1): its dots at (2, 1) and (3, 2).
    EXPECT_EQ(port.at(0, 0), 0u);
    EXPECT_EQ(port.at(1, 1), 0u);
    EXPECT_EQ(port.at(2, 1), stage_rgb(2));
    EXPECT_EQ(port.at(3, 2), stage_rgb(3));
    EXPECT_EQ(port.at(9, 4), stage_rgb(1));
    EXPECT_EQ(port.at(10, 4), 0u);
    EXPECT_EQ(port.at(9, 5), 0u);
    ASSERT_EQ(send("hide()"), 0);
    flat_draw_rect(port, Rect{0, 0, 8, 12});
    EXPECT_EQ(port.at(2, 1), 0u) << "a hidden stage draws black";
}

TEST_F(Stage, StagecolorReadsTheComposedPixelUnderAScreenPoint) {
    stage_file("layers.stag", layers());
    title(k_flat_handlers + std::string("code move()\nstageorigin(2, 1)\nendcode\n"
                                        "code c(p)\nmessage(stagecolor(p))\nendcode\n"));
    EXPECT_EQ(flat_stage_color(Point{0, 0}), 0u) << "no stage";
    ASSERT_EQ(send("open()"), 0);
    ASSERT_EQ(send("go(3)"), 0);
    struct Probe {
        int16_t v, h;
        uint32_t rgb;
    };
    const Probe before[] = {{0, 0, stage_rgb(2)}, {1, 1, stage_rgb(3)}, {3, 7, stage_rgb(1)}, {4, 0, 0}, {0, 8, 0},
                            {-1, 0, 0}};
    for (const Probe &p : before) EXPECT_EQ(flat_stage_color(Point{p.v, p.h}), p.rgb) << p.v << "," << p.h;
    ASSERT_EQ(send("move()"), 0);
    const Probe after[] = {{1, 2, stage_rgb(2)}, {2, 3, stage_rgb(3)}, {0, 0, 0}, {1, 1, 0}, {4, 9, stage_rgb(1)}};
    for (const Probe &p : after) EXPECT_EQ(flat_stage_color(Point{p.v, p.h}), p.rgb) << p.v << "," << p.h;
    // Through the script: the point is h in the high half, v in the low.
    ASSERT_EQ(send("c(" + std::to_string((3 << 16) | 2) + ")"), 0);
    EXPECT_EQ(messages(), std::to_string(stage_rgb(3)));
}

TEST_F(Stage, ATiledStageLoadsExactlyTheTilesMeetingTheVisibleAreaInPictureOrder) {
    stage_file("grid.stag", grid());
    title("code open()\nopenstagefile(\"grid\")\nendcode\ncode at(h, v)\nstageorigin(h, v)\nendcode\n");
    port_size(24, 24);  // 3 x 3 tile records
    ASSERT_EQ(send("open()"), 0);
    EXPECT_EQ(g_decoded, std::vector<uint32_t>({200, 201, 204, 205}));
    struct Move {
        int h, v;
        std::vector<uint32_t> loaded;
    };
    const Move moves[] = {
        {-8, -8, {}},                           // the same four tiles still cover it
        {-10, -10, {202, 206, 208, 209, 210}},  // nine tiles now, all records used
        {-40, -40, {211, 214, 215}},            // tile 10 stays
        {-48, -48, {}},                         // only tile 15
        {0, 0, {200, 201}},                     // 4 and 5 were still held
        {16, 16, {}},                           // the stage moved right and down: tile 0 only
        {-100, -100, {}},                       // nothing of the stage in view
    };
    for (const Move &m : moves) {
        g_decoded.clear();
        ASSERT_EQ(send("at(" + std::to_string(m.h) + ", " + std::to_string(m.v) + ")"), 0);
        EXPECT_EQ(g_decoded, m.loaded) << "origin " << m.h << "," << m.v;
    }
    // Pixels through the tiles at an origin of (-10, -10): screen (x, y) is
    // stage (x + 10, y + 10).
    ASSERT_EQ(send("at(-10, -10)"), 0);
    TestPort port(HOST_PIXEL_XRGB8888, 24, 24);
    flat_draw_rect(port, Rect{0, 0, 24, 24});
    for (int y = 0; y < 24; y += 5)
        for (int x = 0; x < 24; x += 5) {
            const int k = ((y + 10) / 16) * 4 + (x + 10) / 16;
            EXPECT_EQ(port.at(x, y), stage_rgb(k % 15 + 1)) << x << "," << y;
            EXPECT_EQ(flat_stage_color(Point{int16_t(y), int16_t(x)}), stage_rgb(k % 15 + 1));
        }
}

TEST_F(Stage, ATiledStageReadsAheadAtMostFourTilesAFrameAndStopsWithStageparamZero) {
    start_queue();
    stage_file("grid.stag", grid());
    title("code open()\nopenstagefile(\"grid\")\nendcode\ncode keep(n)\nstageparam(1, n)\nendcode\n");
    port_size(24, 24);
    ASSERT_EQ(send("open()"), 0);
    VirtualFile *f = flat_open_file();
    ASSERT_NE(f, nullptr);
    auto cached = [&](int k) {
        int16_t c = 0;
        // Tile k's picture: 0 header, 1 stage script, 2 flat script, 3 tile
        // list, then the tiles.
        virt_is_cached(f, 4 + k, &c);
        return c != 0;
    };
    ASSERT_TRUE(cached(0) && cached(5));
    // Nothing read ahead with stageparam(1, 0).
    ASSERT_EQ(send("keep(0)"), 0);
    const int32_t items_before = hotf_item_count();
    flat_prefetch_tiles();
    EXPECT_EQ(hotf_item_count(), items_before);
    EXPECT_FALSE(cached(2));
    ASSERT_EQ(send("keep(1)"), 0);
    // Every frame asks for the first uncached tiles of the list, at most
    // four, and takes one that is ready into the cache.
    int frames = 0;
    const bool all = eventually([&] {
        frames++;
        flat_prefetch_tiles();
        EXPECT_LE(hotf_item_count(), 4);
        std::vector<ResourceId> uncached;
        for (int k = 0; k < 16; k++)
            if (!cached(k)) uncached.push_back(4 + k);
        for (int32_t i = 0; i < hotf_item_count() && i < 4; i++) {
            // Items are the tiles the frame asked for, in list order.
            if (i > 0) { EXPECT_LT(hotf_items()[i - 1].id, hotf_items()[i].id); }
        }
        return uncached.empty();
    });
    EXPECT_TRUE(all) << "after " << frames << " frames";
    for (int k = 0; k < 16; k++) EXPECT_EQ(virt_lock_count(f, 4 + k), 0) << "a tile read ahead stays unlocked";
}
