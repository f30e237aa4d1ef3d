// Panorama nodes in the stage view, with the real renderer: entering and
// re-entering a node, waiting for its tiles as nodequality asks, the
// read-ahead lists, the reader held back, and the frames drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "fatal_expect.h"
#include "panorama/panorama_install.h"
#include "panorama/sphr.h"
#include "platform/hotf.h"
#include "platform/pfil.h"
#include "platform/prim.h"
#include "sphr_writer.h"
#include "stage_harness.h"

namespace {

constexpr int16_t kStageHeight = 96, kStageWidth = 128;
constexpr ResourceId kPanorama = 3;

SetEntry g_node{};

std::vector<uint8_t> header(const char (&tag)[5], size_t size) {
    std::vector<uint8_t> d(size, 0);
    le_store_i32(d.data(), 0x50000);
    le_store_u32(d.data() + 4, fourcc(tag));
    return d;
}

// A colourful two-level panorama: each tile a gradient of its own.
const SphrResources &panorama() {
    static SphrResources res;
    if (res.panorama.empty()) {
        std::string why;
        EXPECT_TRUE(sphr_assemble(2, kPanorama, [](const SphrTileNode &n) {
            SphrTile t;
            t.colors.resize(256 * 256);
            t.depths.assign(256 * 256, 5000 * (n.level + 1));
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    t.colors[static_cast<size_t>(y) * 256 + x] =
                        static_cast<uint32_t>((n.level * 80 + n.column * 9) & 0xFF) << 16 | (x / 16) << 12 | (y / 16) << 4;
            return t;
        }, &res, &why)) << why;
    }
    return res;
}

class RaveNode : public StageView {
  public:
    VirtualFile *file = nullptr;
    int renders = 0;
    static inline RaveNode *self = nullptr;
    static inline int16_t (*real_render)(void) = nullptr;

    void SetUp() override {
        StageView::SetUp();
        open_stage(kStageHeight, kStageWidth);
        panorama_install();
        self = this;
        real_render = sphr_services.render_step;
        sphr_services.render_step = [] {
            ++self->renders;
            return real_render();
        };
        ASSERT_EQ(hotf_init_queue(4 << 20), 0);
        // 0 filler, 1 'NODE', 2 filler, 3 the panorama, then its tiles.
        const SphrResources &res = panorama();
        std::vector<std::vector<uint8_t>> records{header("NONE", 8), header("NODE", 52), header("NONE", 8),
                                                  res.panorama};
        for (const auto &t : res.tiles) records.push_back(t);
        ASSERT_EQ(star_create(path("node.set"), static_cast<int32_t>(records.size()), fourcc("SETT"), 0), 0);
        StarFile s{};
        ASSERT_EQ(star_open(path("node.set"), &s), 0);
        for (size_t i = 0; i < records.size(); ++i) {
            int32_t n = -1;
            ASSERT_EQ(star_add_record_bytes(&s, &n, records[i].data(), static_cast<int32_t>(records[i].size())), 0);
            ASSERT_EQ(n, static_cast<int32_t>(i));
        }
        ASSERT_EQ(star_close(&s), 0);
        file = open("node.set");
        g_node = SetEntry{};
        g_node.group = SCEN_GROUP_NODES;
        g_node.scene = 1;
        g_node.panorama_or_right = kPanorama;
        g_node.tiles_or_left = static_cast<int32_t>(res.tiles.size());
        g_node.name[0] = 5;
        std::memcpy(g_node.name + 1, "Tower", 5);
        world_services.scen_find_entry = [](const PString *, SetEntry *out, int16_t) -> ResultCode {
            *out = g_node;
            return 0;
        };
        SetRecord r{};
        r.open = 1;
        r.visible = 1;
        r.file_id = static_cast<uint32_t>(file->id);
        r.height = kStageHeight;
        r.width = kStageWidth;
        runt_put_set(&r);
        ASSERT_EQ(sphr_services.create_tile_cache(12), 0);
        rave_open_set_view();
    }

    void TearDown() override {
        pfil_test_hold_reader(false);
        rave_close_set_view();
        sphr_services.free_tile_cache();
        hotf_cancel_all();
        hotf_free_queue();
        self = nullptr;
        StageView::TearDown();
    }

    void enter() {
        PStringBuffer name{5, 'T', 'o', 'w', 'e', 'r'}, view{0};
        rave_enter_scene(name, view);
    }
    void warm() { ASSERT_EQ(sphr_services.preload(file, kPanorama), 0); }
    std::vector<ResourceId> ahead() const { return {rave.prefetched, rave.prefetched + rave.prefetched_count}; }
    uint32_t window_pixel(int v, int h) const { return window->at(h, v) & 0xFFFFFF; }
};

TEST_F(RaveNode, NodeFramesShowThePanoramaAndAnswerItsColoursAndDepths) {
    warm();
    enter();
    EXPECT_EQ(rave.road_state, 0);
    EXPECT_EQ(rave.panorama, kPanorama);
    ASSERT_EQ(rave_update_frame(), 0);
    EXPECT_EQ(sphr_services.view_level(), 3);
    int drawn = 0;
    for (int v = 0; v < kStageHeight; v += 7)
        for (int h = 0; h < kStageWidth; h += 5) {
            const Point p{static_cast<int16_t>(v), static_cast<int16_t>(h)};
            const uint32_t c = rave_set_color_at(p);
            ASSERT_EQ(window_pixel(v, h), c) << v << ", " << h;
            const int32_t d = rave_set_depth_at(p);
            EXPECT_TRUE(d == 5000 || d == 10000 || d == 15000) << d;
            drawn += c != 0;
        }
    EXPECT_GT(drawn, 0);
    // The background's depth range at a node is the panorama's.
    int32_t nearest = 0, farthest = 0;
    const Rect all{0, 0, kStageHeight, kStageWidth};
    rave_background_depth_range(&all, &nearest, &farthest);
    EXPECT_GE(nearest, 5000);
    EXPECT_LE(farthest, 15000);
}

TEST_F(RaveNode, ReEnteringTheOpenNodeKeepsTheViewAndItsTiles) {
    warm();
    enter();
    ASSERT_EQ(rave_update_frame(), 0);
    std::vector<int> used;
    for (int i = 0; i < sphr_slot_count(); ++i) used.push_back(sphr_slot(i)->used);
    renders = 0;
    enter();
    EXPECT_EQ(sphr_services.view_level(), 3) << "the view is not opened again";
    ASSERT_EQ(rave_update_frame(), 0);
    EXPECT_EQ(sphr_services.view_level(), 3);
    EXPECT_EQ(renders, 0) << "the completed view is not rendered again";
    for (int i = 0; i < sphr_slot_count(); ++i) EXPECT_EQ(sphr_slot(i)->used, used[static_cast<size_t>(i)]);
}

TEST_F(RaveNode, FramesWaitForThePassesTheQualityAsksFor) {
    struct Case {
        int32_t quality;
        int16_t level;
        int renders_after;   // render calls on the next frame
    };
    // A quality outside 0..2 (a restored record) waits while the level is
    // below 3; the view renders -1 as 0, so that frame tries once and goes.
    const Case cases[] = {{0, 1, 0}, {1, 3, 0}, {2, 3, 0}, {5, 3, 0}, {-1, 1, 1}};
    warm();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quality);
        rave_set_node_quality(12, 6, static_cast<int16_t>(c.quality));
        enter();
        // A new quality lays the view out again: nothing is complete.
        ASSERT_EQ(rave_update_frame(), 0);
        EXPECT_EQ(sphr_services.view_level(), c.level);
        renders = 0;
        ASSERT_EQ(rave_update_frame(), 0);
        EXPECT_EQ(renders, c.renders_after) << "a view at the asked level waits no more";
        EXPECT_EQ(sphr_services.view_level(), c.level);
        rave_set_node_quality(12, 6, 1);
        rave_set_node_quality(12, 6, 2);
    }
}

TEST_F(RaveNode, ReadAheadListsAreSortedAndBounded) {
    ASSERT_EQ(virt_purge_all(), 0);
    enter();
    // The node's camera lists the tiles the view needs: sorted, at most 64.
    const std::vector<ResourceId> listed = ahead();
    ASSERT_FALSE(listed.empty());
    EXPECT_LE(listed.size(), 64u);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    for (ResourceId id : listed) EXPECT_GT(id, kPanorama);
    ASSERT_EQ(rave_update_frame(), 0);
    EXPECT_EQ(sphr_services.view_level(), 3);
    // With every tile out of memory again and the reader held: while the
    // frame waits for its time, at most 4 tiles are listed, none cached.
    ASSERT_EQ(virt_purge_all(), 0);
    pfil_test_hold_reader(true);
    rave_prefetch_node_tiles();
    const std::vector<ResourceId> waiting = ahead();
    ASSERT_EQ(waiting.size(), 4u);
    EXPECT_TRUE(std::is_sorted(waiting.begin(), waiting.end()));
    for (ResourceId id : waiting) EXPECT_FALSE(cached(file, id)) << id;
    pfil_test_hold_reader(false);
}

TEST_F(RaveNode, AFrameWaitsForTilesTheReaderBringsLate) {
    warm();
    enter();
    ASSERT_EQ(rave_update_frame(), 0);
    // Tiles out of memory and out of the slots; the reader held on the
    // first of the list a new layout hands it.
    sphr_services.free_tile_cache();
    ASSERT_EQ(sphr_services.create_tile_cache(12), 0);
    hotf_cancel_all();   // nor kept by the read-ahead queue
    ASSERT_EQ(virt_purge_all(), 0);
    pfil_test_hold_reader(true);
    rave_set_node_quality(12, 6, 2);
    ASSERT_EQ(sphr_services.view_level(), 0);
    ASSERT_TRUE(pfil_test_wait_reader_held(60000));
    // The frame blocks on the next listed tile until the reader runs again.
    std::thread release([] { pfil_test_hold_reader(false); });
    renders = 0;
    ASSERT_EQ(rave_update_frame(), 0);
    release.join();
    EXPECT_EQ(sphr_services.view_level(), 3);
    // Every round that rendered nothing took a tile: no spinning while the
    // reader was held.
    EXPECT_LE(renders, static_cast<int>(panorama().tiles.size()) + 4);
}

TEST_F(RaveNode, NewSurfacesAndANewTileCacheDrawTheSameFrame) {
    warm();
    enter();
    ASSERT_EQ(rave_update_frame(), 0);
    std::vector<uint32_t> before;
    for (int v = 0; v < kStageHeight; ++v)
        for (int h = 0; h < kStageWidth; ++h) before.push_back(window_pixel(v, h));
    // As doublebuffer does: the tile cache remade, then the view laid out
    // anew as the stage's new surfaces do.
    sphr_services.free_tile_cache();
    ASSERT_EQ(sphr_services.create_tile_cache(12), 0);
    sphr_services.layout_view();
    EXPECT_EQ(sphr_services.view_level(), 0);
    rave_raise_redraw_level(2);
    ASSERT_EQ(rave_update_frame(), 0);
    std::vector<uint32_t> after;
    for (int v = 0; v < kStageHeight; ++v)
        for (int h = 0; h < kStageWidth; ++h) after.push_back(window_pixel(v, h));
    EXPECT_EQ(after, before);
}

} // namespace
