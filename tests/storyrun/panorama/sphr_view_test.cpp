// The panorama view: every drawn pixel against the screen-to-sphere
// formulas on the pattern panorama, the 16-bit drawings against the 32-bit
// one, queries, the z-buffer fill and the depth range against the image,
// the render passes, the camera's clamps and the choice of tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "fatal_expect.h"
#include "pano_fixture.h"
#include "panorama/step.h"
#include "platform/err.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

class SphrView : public PanoTest {
  protected:
    PanoramaView view{};
    int levels = 3;

    void TearDown() override {
        sphr_close_view(&view);
        PanoTest::TearDown();
    }

    void open(int lv, int slots, Rect r = Rect{0, 0, kHeight, kWidth}, Point centre = Point{kHeight / 2, kWidth / 2}) {
        levels = lv;
        file = pattern_file("set.star", lv);
        warm(file);
        ASSERT_EQ(sphr_create_tile_cache(slots), 0);
        open_view(&view, file, r, centre);
    }

    std::vector<uint32_t> draw32() {
        std::vector<uint32_t> px(static_cast<size_t>(kWidth) * kHeight, 0xDEADBEEF);
        const Rect all{0, 0, kHeight, kWidth};
        sphr_draw32(&view, px.data(), kWidth, &all);
        return px;
    }

    // The node and block a pattern colour names, -1 for the blank tile.
    static int node_of(uint32_t c) { return static_cast<int>(c >> 8) - 1; }

    // Distance in the node's texels from (x, y) to block b of node k, the
    // longitude taken round the sphere at the node's level.
    double block_distance(int k, int b, double fine_x, double fine_y) const {
        const SphrTileNode &n = nodes[static_cast<size_t>(k)];
        const double scale = std::ldexp(1.0, view.depth - n.level);
        const double turn = std::ldexp(256.0, n.level);
        double x = fine_x / scale - 256.0 * n.column, y = fine_y / scale - 256.0 * n.row;
        const double bx0 = 16 * (b % 16), by0 = 16 * (b / 16);
        auto gap = [](double v, double lo, double hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0; };
        double dx = 1e9;
        for (double shift : {-turn, 0.0, turn}) dx = std::min(dx, gap(x + shift, bx0, bx0 + 16));
        return std::max(dx, gap(y, by0, by0 + 16));
    }

    // The fine texel of the ray through a pixel's centre, or at half
    // resolution through its 2 x 2 block's centre, as the view lays rows
    // out: rows along the horizon sit at polar texel W/2 - 1.
    void expected_texel(int row, int col, bool half, double *fx, double *fy) const {
        const int b = col - view.centre.h;
        const int k = b >= 0 ? b : -b - 1;
        double x = k + 0.5, y = row - view.centre.v + 0.5;
        if (half) {
            x = 2 * (k >> 1) + 1;
            y = ((row - view.rect.top) & ~1) + view.rect.top - view.centre.v + 1;
        }
        if (b < 0) x = -x;
        double lon = 0, polar = 0;
        sphr_screen_to_sphere(&view, x, y, &lon, &polar);
        const double W = view.w;
        *fx = std::fmod(view.centre_texel + lon * W / M_PI + 4 * W, 2 * W);
        const double p = view.camera.pitch;
        const double h = view.focal * std::sin(-p) + y * std::cos(-p);
        *fy = std::trunc(h) == 0 ? W / 2 - 0.5 : polar * W / M_PI;
    }
};

TEST_F(SphrView, EveryDrawnPixelShowsTheTexelItsRayMeets) {
    struct Case {
        double heading, pitch, fov;
        int32_t limit, quality;
    };
    const Case cases[] = {
        {0, 0, 90, 64, 2},      // longitude 0 at the screen centre
        {0.5, 0, 60, 64, 2},    {-170, 20, 90, 64, 2}, {100, -35, 90, 64, 2},
        {45, 70, 100, 64, 2},   // the top rows look past the pole
        {200, -75, 110, 64, 2}, // and the bottom ones
        {10, 0, 20, 64, 2},     {300, 10, 150, 64, 2}, {30, 5, 90, 6, 2},
        {-60, -10, 75, 64, 0},  {80, 40, 90, 12, 1},   {359.9, 89, 120, 64, 2},
    };
    open(3, 64);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "heading " << c.heading << " pitch " << c.pitch << " fov " << c.fov
                                          << " limit " << c.limit << " quality " << c.quality);
        const PanoramaCamera cam = pano_camera(c.heading, c.pitch, c.fov, c.limit, c.quality);
        sphr_set_view_camera(&view, &cam);
        ASSERT_EQ(sphr_render(&view), 1);
        ASSERT_EQ(view.level, c.quality == 0 ? 1 : 3);
        const std::vector<uint32_t> px = draw32();
        int wrong = 0, blank = 0;
        for (int row = 0; row < kHeight; ++row)
            for (int col = 0; col < kWidth; ++col) {
                const uint32_t color = px[static_cast<size_t>(row) * kWidth + col];
                const int k = node_of(color);
                if (k < 0) {
                    ++blank;
                    continue;
                }
                ASSERT_LT(k, static_cast<int>(nodes.size())) << std::hex << color;
                double fx = 0, fy = 0;
                expected_texel(row, col, c.quality == 0, &fx, &fy);
                if (block_distance(k, static_cast<int>(color & 0xFF), fx, fy) > 1.0 + 1e-6) {
                    if (wrong < 3)
                        ADD_FAILURE() << "pixel (" << row << ", " << col << ") shows node " << k << " block "
                                      << (color & 0xFF) << ", its ray meets fine texel (" << fx << ", " << fy << ")";
                    ++wrong;
                }
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(blank, 0);
        // The 16-bit drawings are the 32-bit one's conversion.
        for (int layout : {0, 1}) {
            std::vector<uint16_t> p16(static_cast<size_t>(kWidth) * kHeight, 0);
            const Rect all{0, 0, kHeight, kWidth};
            sphr_draw16(&view, p16.data(), kWidth, &all, layout);
            int differ = 0;
            for (size_t i = 0; i < p16.size(); ++i) {
                uint32_t pal[256] = {px[i]};
                uint16_t want[256];
                glut_palette_to_pixels(pal, layout ? GLUT_FORMAT_ARGB1555 : GLUT_FORMAT_RGB565, want);
                differ += p16[i] != want[0];
            }
            EXPECT_EQ(differ, 0) << "layout " << layout;
        }
    }
}

TEST_F(SphrView, QueriesZBufferAndDepthRangeReadTheShownImage) {
    open(2, 32);
    const PanoramaCamera cam = pano_camera(20, 15, 90, 32, 2);
    sphr_set_view_camera(&view, &cam);
    ASSERT_EQ(sphr_render(&view), 1);
    const std::vector<uint32_t> px = draw32();
    std::vector<uint16_t> z(static_cast<size_t>(kWidth) * kHeight, 0x1234);
    const Rect all{0, 0, kHeight, kWidth};
    sphr_fill_zbuffer(&view, z.data(), kWidth, &all);
    for (int row = 0; row < kHeight; ++row)
        for (int col = 0; col < kWidth; ++col) {
            uint32_t color = 0;
            int32_t depth = 0;
            ASSERT_EQ(sphr_query_point(&view, &color, Point{static_cast<int16_t>(row), static_cast<int16_t>(col)}, &depth), 1);
            const size_t i = static_cast<size_t>(row) * kWidth + col;
            ASSERT_EQ(color, px[i]) << row << ", " << col;
            // The pattern's depth: 1000 x (node + 1) + block row.
            ASSERT_EQ(depth, 1000 * (node_of(color) + 1) + static_cast<int>((color & 0xFF) / 16));
            int32_t d[256];
            uint16_t zt[256];
            for (int32_t &x : d) x = depth;
            sphr_make_z_table(d, zt, 0, 200000);
            ASSERT_EQ(z[i], zt[0]);
        }
    // The depth range of rectangles: the smallest and largest queried depth.
    const Rect rects[] = {{0, 0, 240, 320}, {10, 150, 30, 170}, {100, 0, 102, 320}, {200, 300, 260, 400}};
    for (const Rect &r : rects) {
        int32_t lo = SPHR_FAR, hi = 0;
        for (int row = std::max<int>(r.top, 0); row < std::min<int>(r.bottom, kHeight); ++row)
            for (int col = std::max<int>(r.left, 0); col < std::min<int>(r.right, kWidth); ++col) {
                int32_t d = 0;
                sphr_query_point(&view, nullptr, Point{static_cast<int16_t>(row), static_cast<int16_t>(col)}, &d);
                lo = std::min(lo, d);
                hi = std::max(hi, d);
            }
        int32_t nearest = 0, farthest = 0;
        sphr_depth_range(&view, &r, &nearest, &farthest);
        EXPECT_EQ(nearest, lo);
        EXPECT_EQ(farthest, hi);
    }
    int32_t nearest = 0, farthest = 0;
    const Rect outside{300, 0, 310, 10};
    sphr_depth_range(&view, &outside, &nearest, &farthest);
    EXPECT_EQ(nearest, SPHR_FAR);
    EXPECT_EQ(farthest, SPHR_FAR);
    // Edges: right and bottom are outside; out pointers may be null.
    const Point off[] = {{0, kWidth}, {kHeight, 0}, {-1, 5}, {5, -1}};
    for (Point p : off) EXPECT_EQ(sphr_query_point(&view, nullptr, p, nullptr), 0);
    EXPECT_EQ(sphr_query_point(&view, nullptr, Point{kHeight - 1, kWidth - 1}, nullptr), 1);
    // A colour transform changes the drawn pixels, not the answers.
    const ColorTransform dark{40, 40, 40, 0, 0, 0};
    glut_set_transform(view_node, &dark);
    const std::vector<uint32_t> darker = draw32();
    uint32_t color = 0;
    sphr_query_point(&view, &color, Point{50, 50}, nullptr);
    EXPECT_EQ(color, px[50 * kWidth + 50]);
    EXPECT_NE(darker[50 * kWidth + 50], px[50 * kWidth + 50]);
}

TEST_F(SphrView, PassesRefineTheImageAsTheQualityAsks) {
    open(2, 32);
    // Quality 2 draws all rows in one pass.
    PanoramaCamera cam = pano_camera(-40, 10, 80, 32, 2);
    sphr_set_view_camera(&view, &cam);
    EXPECT_EQ(sphr_render(&view), 1);
    EXPECT_EQ(view.level, 3);
    EXPECT_EQ(sphr_render(&view), 0) << "nothing more to do";
    const std::vector<uint32_t> full = draw32();
    // Quality 0 ends at the half image; a second call does nothing.
    cam.quality = 0;
    sphr_set_view_camera(&view, &cam);
    EXPECT_EQ(view.level, 0);
    EXPECT_EQ(sphr_render(&view), 1);
    EXPECT_EQ(view.level, 1);
    EXPECT_EQ(sphr_render(&view), 0);
    EXPECT_EQ(view.level, 1);
    const std::vector<uint32_t> half = draw32();
    for (int row = 0; row < kHeight; row += 2)
        for (int col = 0; col < kWidth; col += 2) {
            const uint32_t c = half[static_cast<size_t>(row) * kWidth + col];
            for (int dv : {0, 1})
                for (int dh : {0, 1}) {
                    uint32_t q = 0;
                    sphr_query_point(&view, &q, Point{static_cast<int16_t>(row + dv), static_cast<int16_t>(col + dh)}, nullptr);
                    ASSERT_EQ(q, c) << "the 2 x 2 block at " << row << ", " << col;
                    ASSERT_EQ(half[static_cast<size_t>(row + dv) * kWidth + col + dh], c);
                }
        }
    // Quality 1: one call goes from half image to even rows to all rows; step
    // by step, level 2 shows the even rows at full resolution and the odd
    // rows from the half image.
    cam.quality = 1;
    sphr_set_view_camera(&view, &cam);
    while (view.level < 2) ASSERT_EQ(sphr_render_step(&view), 1);
    const std::vector<uint32_t> two = draw32();
    for (int row = 0; row < kHeight; ++row)
        for (int col = 0; col < kWidth; ++col) {
            const size_t i = static_cast<size_t>(row) * kWidth + col;
            ASSERT_EQ(two[i], row % 2 ? half[i] : full[i]) << row << ", " << col;
        }
    EXPECT_EQ(sphr_render(&view), 1);
    EXPECT_EQ(view.level, 3);
    EXPECT_EQ(draw32(), full);
    // A camera that repeats the stored one changes nothing.
    sphr_set_view_camera(&view, &cam);
    EXPECT_EQ(view.level, 3);
}

TEST_F(SphrView, TheCameraIsClampedAndReducedByWholeTurns) {
    open(1, 8);
    struct Case {
        double heading, pitch, fov;
        int32_t limit, quality;
        double want_heading, want_pitch, want_fov;
        int32_t want_limit, want_quality;
    };
    const double one = 0.017453292519943295;
    const Case cases[] = {
        {7, -7, 0, 0, -3, 7 - 2 * M_PI, -7 + 2 * M_PI, one, 1, 0},
        {-7, 7, 4, 100, 5, -7 + 2 * M_PI, 7 - 2 * M_PI, M_PI, 8, 2},
        {1, 0.5, std::nan(""), 3, 1, 1, 0.5, one, 3, 1},
        {-13, 0, 0.5 * one, 8, 2, -13 + 4 * M_PI, 0, one, 8, 2},
    };
    for (const Case &c : cases) {
        const PanoramaCamera cam{c.heading, c.pitch, c.fov, 1.0, c.limit, c.quality};
        sphr_set_view_camera(&view, &cam);
        EXPECT_NEAR(view.camera.heading, c.want_heading, 1e-12);
        EXPECT_NEAR(view.camera.pitch, c.want_pitch, 1e-12);
        EXPECT_EQ(view.camera.fov, c.want_fov);
        EXPECT_EQ(view.camera.tile_limit, c.want_limit);
        EXPECT_EQ(view.camera.quality, c.want_quality);
    }
}

TEST_F(SphrView, ViewRectanglesAreEvenedAndMustHoldSixteenStrips) {
    file = pattern_file("set.star", 1);
    ASSERT_EQ(sphr_create_tile_cache(4), 0);
    // 32 rows: 16 strips of 2; an odd width and centre are evened.
    open_view(&view, file, Rect{10, 5, 42, 106}, Point{26, 56});
    EXPECT_EQ(view.rect.right, 105);
    EXPECT_EQ(view.centre.h, 55);
    EXPECT_EQ(view.left_count, 50);
    EXPECT_EQ(view.right_count, 50);
    for (int k = 0; k < SPHR_STRIPS; ++k) {
        EXPECT_EQ(view.strip_first[k], 2 * k);
        EXPECT_EQ(view.strip_rows[k], 2);
    }
    sphr_close_view(&view);
    // 40 rows: strips of 2 and a last one of 10.
    open_view(&view, file, Rect{0, 0, 40, 100}, Point{20, 50});
    EXPECT_EQ(view.strip_rows[15], 10);
    sphr_close_view(&view);
    EXPECT_FATAL_WITH(open_view(&view, file, Rect{0, 0, 31, 100}, Point{15, 50}), "");
    sphr_close_view(&view);
    virt_release_resource(file, panorama_id);
    // A panorama with 0 at offset 24 stops.
    MemHandle h = get_panorama(file);
    uint8_t *d = static_cast<uint8_t *>(mem_lock_handle(h));
    le_store_i32(d + 24, 0);
    const Rect r{0, 0, 64, 64};
    EXPECT_FATAL_WITH(sphr_open_view(&view, file, h, &r, Point{32, 32}, view_node, 0, 200000), "");
    le_store_i32(d + 24, 1);
    mem_unlock_handle(h);
    mem_unlock_handle(h);
    virt_release_resource(file, panorama_id);
    sphr_close_view(&view);
}

TEST_F(SphrView, TileListsFollowFieldOfViewPitchLimitAndQuality) {
    open(3, 64);
    struct Case {
        double pitch, fov;
        int32_t limit, quality;
    };
    const Case cases[] = {{0, 90, 1, 1},   {0, 90, 6, 1},  {0, 90, 12, 1}, {0, 90, 12, 0}, {0, 30, 12, 1},
                          {0, 30, 6, 0},   {60, 90, 6, 1}, {-80, 90, 12, 1}, {0, 150, 12, 1}, {0, 30, 64, 1}};
    std::map<std::tuple<double, double, int32_t, int32_t>, int> deepest;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch << " fov " << c.fov << " limit " << c.limit
                                          << " quality " << c.quality);
        const PanoramaCamera cam = pano_camera(30, c.pitch, c.fov, c.limit, c.quality);
        sphr_set_view_camera(&view, &cam);
        ASSERT_GE(view.tile_count, 1);
        ASSERT_LE(view.tile_count, c.limit);
        int deep = 0;
        std::set<const PanoNode *> seen;
        for (int i = 0; i < view.tile_count; ++i) {
            const PanoNode *n = view.tiles[i];
            EXPECT_TRUE(n->listed);
            EXPECT_TRUE(seen.insert(n).second) << "listed twice";
            if (i) { EXPECT_GE(sphr_tile_priority(&view, view.tiles[i - 1]), sphr_tile_priority(&view, n)) << i; }
            deep = std::max(deep, n->level);
        }
        if (c.limit == 1) { EXPECT_EQ(view.tile_count, 1); }
        deepest[{c.pitch, c.fov, c.limit, c.quality}] = deep;
        // The list is what the render needs: every drawn pixel comes from a
        // listed node's slot.
        ASSERT_EQ(sphr_render(&view), 1);
        const std::vector<uint32_t> px = draw32();
        for (size_t i = 0; i < px.size(); i += 7) {
            const int k = node_of(px[i]);
            ASSERT_GE(k, 0);
            bool found = false;
            for (int t = 0; t < view.tile_count; ++t) found = found || view.tiles[t]->record == k;
            ASSERT_TRUE(found) << "pixel " << i << " from node " << k;
        }
    }
    // Narrower views and higher quality choose finer tiles; more tiles may
    // only refine.
    EXPECT_GE((deepest[{0, 30, 12, 1}]), (deepest[{0, 90, 12, 1}]));
    EXPECT_GE((deepest[{0, 90, 12, 1}]), (deepest[{0, 90, 12, 0}]));
    EXPECT_GE((deepest[{0, 30, 12, 1}]), (deepest[{0, 30, 6, 0}]));
    EXPECT_GE((deepest[{0, 90, 12, 1}]), (deepest[{0, 90, 6, 1}]));
    EXPECT_GE((deepest[{0, 30, 64, 1}]), 3) << "a narrow view with room reaches the finest level";
    EXPECT_EQ((deepest[{0, 90, 1, 1}]), 0) << "one tile: the root";
}

TEST_F(SphrView, TileListsForReadAheadAreSortedAndBounded) {
    open(3, 64);
    ASSERT_EQ(virt_purge_all(), 0);
    const PanoramaCamera cam = pano_camera(0, 0, 40, 64, 2);
    sphr_set_view_camera(&view, &cam);
    ResourceId ids[64];
    int32_t n = 0;
    sphr_list_view_tiles(&view, ids, 64, &n);
    EXPECT_EQ(n, std::min(64, 2 * view.tile_count));
    EXPECT_TRUE(std::is_sorted(ids, ids + n));
    int32_t m = 0;
    sphr_list_view_tiles(&view, ids, 5, &m);
    EXPECT_EQ(m, 5);
    ResourceId four[4];
    sphr_list_uncached_tiles(&view, four, 4, &m);
    EXPECT_EQ(m, 4);
    EXPECT_TRUE(std::is_sorted(four, four + m));
    EXPECT_EQ(sphr_render(&view), 0) << "tiles not in memory: no pass";
    warm(file);
    sphr_list_uncached_tiles(&view, four, 4, &m);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(sphr_render(&view), 1);
    sphr_list_view_tiles(&view, ids, 64, &n);
    EXPECT_EQ(n, 0) << "every tile in a slot";
}

} // namespace

namespace {

TEST_F(SphrView, ARootRankedBelowItsChildIsShownAlone) {
    // Angles that break the quadrant rule: the root's only child claims the
    // whole sphere and outranks it. Cutting the list down to one tile keeps
    // the root, alone, instead of stopping.
    std::vector<uint8_t> d(40 + 56 * 2, 0);
    le_store_i32(&d[0], 0x50000);
    le_store_u32(&d[4], fourcc("SPHR"));
    le_store_i32(&d[24], 1);
    le_store_i32(&d[36], 2);
    const double root[3] = {M_PI, M_PI / 2, 1.4}, child[3] = {M_PI, M_PI / 2, M_PI};
    std::memcpy(&d[40 + 8], root, sizeof root);
    std::memcpy(&d[40 + 56 + 8], child, sizeof child);
    const int32_t links[2][4] = {{1, -1, -1, -1}, {-1, -1, -1, -1}};
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < 4; ++j) le_store_i32(&d[40 + 56 * r + 40 + 4 * j], links[r][j]);
    MemHandle h = handle_of(d);
    ASSERT_EQ(sphr_check_resource(h, 0), 0);
    ASSERT_EQ(sphr_create_tile_cache(4), 0);
    const Rect r{0, 0, 64, 320};
    sphr_open_view(&view, nullptr, h, &r, Point{32, 160}, view_node, 0, 1000);
    for (int32_t limit : {1, 2}) {
        const PanoramaCamera cam{0, 0, 1.0, 1.0, limit, 2};
        sphr_set_view_camera(&view, &cam);
        ASSERT_GE(view.tile_count, 1);
        EXPECT_LE(view.tile_count, limit);
        if (limit == 1) { EXPECT_EQ(view.tiles[0], view.root); }
    }
    sphr_close_view(&view);
    mem_dispose_handle(h);
}

// The nodes of a panorama of `levels` levels: every node down to level
// `full`, below it only the top row's (round the pole), renumbered depth
// first with the missing children -1.
std::vector<SphrTileNode> pole_nodes(int levels, int full) {
    const std::vector<SphrTileNode> all = sphr_tile_nodes(levels);
    std::vector<int> index(all.size(), -1);
    std::vector<SphrTileNode> kept;
    for (size_t i = 0; i < all.size(); ++i) {
        const SphrTileNode &n = all[i];
        if (n.level > full && n.row != 0) continue;
        if (n.parent >= 0 && index[static_cast<size_t>(n.parent)] < 0) continue;
        index[i] = static_cast<int>(kept.size());
        kept.push_back(n);
    }
    for (SphrTileNode &n : kept) {
        if (n.parent >= 0) n.parent = index[static_cast<size_t>(n.parent)];
        for (int &c : n.children) c = c < 0 ? -1 : index[static_cast<size_t>(c)];
    }
    return kept;
}

// Looking straight up through a narrow, wide view, the half rows near the
// pole cross the finest level's top row of tiles one column after another:
// about twice the segments a half row has room for at first. Each 2 x 2 block
// of the half image still shows the tile of the node its ray meets, also
// after a new heading reuses the grown rows, and closing the view gives
// every grown block back.
TEST_F(SphrView, HalfRowsCrossingManyTilesKeepEverySegment) {
    constexpr int kWide = 1280, kTall = 240;
    nodes = pole_nodes(7, 2);
    SphrResources res;
    std::string why;
    // One colour per node (its number): the drawing names the node shown.
    ASSERT_TRUE(sphr_assemble_nodes(
        nodes, panorama_id,
        [&](const SphrTileNode &n) {
            SphrTile t;
            int k = 0;
            while (nodes[static_cast<size_t>(k)].level != n.level || nodes[static_cast<size_t>(k)].column != n.column ||
                   nodes[static_cast<size_t>(k)].row != n.row)
                ++k;
            t.colors.assign(256 * 256, pano_pattern_color(k, 0));
            t.depths.assign(256 * 256, 1000 * (k + 1));
            return t;
        },
        &res, &why))
        << why;
    file = store("pole.star", res);
    warm(file);
    ASSERT_EQ(sphr_create_tile_cache(SPHR_TILE_LIST), 0);
    const Rect all{0, 0, kTall, kWide};
    open_view(&view, file, all, Point{kTall / 2, kWide / 2});
    for (double heading : {3.0, 100.0}) {
        SCOPED_TRACE(::testing::Message() << "heading " << heading);
        const PanoramaCamera cam = pano_camera(heading, 89.9, 1, SPHR_TILE_LIST, 0);
        sphr_set_view_camera(&view, &cam);
        ASSERT_EQ(sphr_render(&view), 1);
        ASSERT_EQ(view.level, 1);
        int most = 0;
        for (int k = 0; k < kTall / 2; ++k)
            for (int side : {0, 1}) most = std::max(most, static_cast<int>(view.half_rows[k].segment_count[side]));
        EXPECT_GT(most, SPHR_SEGMENTS) << "a half row outgrew the room it starts with";
        std::vector<uint32_t> px(static_cast<size_t>(kWide) * kTall, 0xDEADBEEF);
        sphr_draw32(&view, px.data(), kWide, &all);
        int wrong = 0;
        for (int row = 0; row < kTall; row += 2)
            for (int col = 0; col < kWide; col += 2) {
                const uint32_t color = px[static_cast<size_t>(row) * kWide + col];
                const int k = node_of(color);
                ASSERT_GE(k, 0) << "blank at " << row << ", " << col;
                ASSERT_LT(k, static_cast<int>(nodes.size())) << std::hex << color;
                double fx = 0, fy = 0;
                expected_texel(row, col, true, &fx, &fy);
                // Distance from the ray's fine texel to the node's tile, in
                // the node's texels, round the sphere in longitude.
                const SphrTileNode &n = nodes[static_cast<size_t>(k)];
                const double scale = std::ldexp(1.0, view.depth - n.level), turn = std::ldexp(256.0, n.level);
                const double x = fx / scale, y = fy / scale;
                const double x0 = 256.0 * n.column, y0 = 256.0 * n.row;
                const double y1 = n.level == 0 ? 128.0 : y0 + 256;
                auto gap = [](double v, double lo, double hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0; };
                double dx = 1e9;
                for (double shift : {-turn, 0.0, turn}) dx = std::min(dx, gap(x + shift, x0, x0 + 256));
                if (std::max(dx, gap(y, y0, y1)) > 1.0 + 1e-6 && wrong++ < 3)
                    ADD_FAILURE() << "block (" << row << ", " << col << ") shows node " << k << " (level " << n.level
                                  << ", column " << n.column << "), its ray meets fine texel (" << fx << ", " << fy
                                  << ")";
            }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
