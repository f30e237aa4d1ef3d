// The depth mask (loading, point queries, ranges, z-buffer fills, the lock)
// and the sprite layer's draws into ports of every pixel format.
#include <gtest/gtest.h>

#include <climits>

#include "display_fixture.h"
#include "fatal_expect.h"
#include "host/bytes.h"
#include "host/depth.h"
#include "pdra_ports.h"
#include "platform/glut.h"
#include "platform/pdra_depth.h"
#include "sprite_draw_support.h"
#include "storage_cache.h"
#include "view/high.h"
#include "view/sprite.h"

namespace {

// A rectangle that outlives the call it is passed to.
const Rect *rect_at(Rect r) {
    // Eight slots are used in turn, so a returned pointer keeps its rectangle through seven
    // further calls; the eighth after it overwrites the slot. The tests here use each pointer
    // within the statement that asks for it.
    static Rect slots[8];
    static int next = 0;
    Rect *slot = &slots[next++ % 8];
    *slot = r;
    return slot;
}

// A depth block: the level table, then per row its offset and its runs.
std::vector<uint8_t> depth_block(const std::vector<int32_t> &levels,
                                 const std::vector<std::vector<std::pair<int, int>>> &rows, size_t padding = 0) {
    // Level i sits at byte 4 * i as a little-endian 32-bit value. With an empty level list the
    // block starts directly with the row offsets.
    std::vector<uint8_t> d(4 * levels.size());
    for (size_t i = 0; i < levels.size(); ++i) le_store_i32(&d[4 * i], levels[i]);
    const size_t base = d.size();
    // The padding goes between the offset table and the first run, so it raises the row offsets
    // without changing the picture. Its 0xEE bytes are filler that no offset points at.
    d.resize(base + 2 * rows.size() + padding, 0xEE);
    for (size_t r = 0; r < rows.size(); ++r) {
        // Offsets count from the start of the offset table, not of the block, and are taken before
        // the row's run count is appended. For kRows with three levels, base is 12, row 0 gets
        // offset 4, and its five bytes (one count, two pairs) put row 1 at 9. The cast holds only
        // while the block stays under 65536 bytes past base.
        le_store_u16(&d[base + 2 * r], static_cast<uint16_t>(d.size() - base));
        d.push_back(static_cast<uint8_t>(rows[r].size()));
        for (auto [len, level] : rows[r]) d.push_back(static_cast<uint8_t>(len)), d.push_back(static_cast<uint8_t>(level));
    }
    return d;
}

// Sets the mask module up and shuts it down around every test, so neither a loaded picture nor the
// lock carries over from one test to the next.
class DepthMask : public ::testing::Test {
  protected:
    void SetUp() override {
        mem_init_zones();
        high_init();
    }
    void TearDown() override { high_shutdown(); }
    // After the block come the depth per level, the number of scaled levels, the number of table
    // levels, then height before width. When the table count is not 0, the table decides and the
    // scale is ignored.
    void load(const std::vector<uint8_t> &b, int32_t scale, int16_t scaled, int16_t table, int32_t h, int32_t w) {
        high_load_depth_mask(b.data(), static_cast<int32_t>(b.size()), scale, scaled, table, h, w);
    }
    // Prefills the buffer with 0x1234 so that entries the fill leaves alone can be told from
    // written ones. The buffer is addressed in picture coordinates, not from the rect's corner:
    // row y, column x is z[y * pitch + x], with pitch in 16-bit entries. The fill is only allowed
    // under the lock, hence the pair around it.
    std::vector<uint16_t> fill(Rect r, int32_t near_depth, int32_t far_depth, int pitch = 8, int rows = 6) {
        std::vector<uint16_t> z(static_cast<size_t>(pitch) * rows, 0x1234);
        high_lock_depth_mask();
        high_fill_zbuffer(z.data(), pitch, &r, near_depth, far_depth);
        high_unlock_depth_mask();
        return z;
    }
};

// A 2 x 4 picture: row 0 levels 0 0 2 2, row 1 level 1 x 4.
const std::vector<std::vector<std::pair<int, int>>> kRows = {{{2, 0}, {2, 2}}, {{4, 1}}};

TEST_F(DepthMask, PointQueriesWalkTheRuns) {
    // Rects are given as top, left, bottom, right and points as row, column, so Point{0, 2} is the
    // third pixel of row 0, where the second run begins with level 2.
    load(depth_block({100, 200, 300}, kRows), 0, 0, 3, 2, 4);
    EXPECT_EQ(high_depth_at(Point{0, 0}), 100);
    EXPECT_EQ(high_depth_at(Point{0, 1}), 100);
    EXPECT_EQ(high_depth_at(Point{0, 2}), 300);
    EXPECT_EQ(high_depth_at(Point{1, 3}), 200);
    high_reset_depth_mask();
    EXPECT_EQ(high_depth_at(Point{0, 2}), 0) << "after a reset the point query answers 0";
    const std::vector<uint16_t> z = fill(Rect{0, 0, 1, 4}, 0, 400);
    EXPECT_EQ(z[2], static_cast<uint16_t>(300.0 / 400 * 65535)) << "while fills still use the rows";
}

TEST_F(DepthMask, ScaledLevelsTakeLevelTimesScaleEverywhere) {
    // Levels 3 and 1 with no table: scale 100. With 4 levels, level 3 is 300.
    const std::vector<std::vector<std::pair<int, int>>> rows = {{{2, 3}, {2, 1}}};
    // The block has no level table: the scale of 100 and the count of 4 allow levels 0 to 3,
    // giving depths 0 to 300.
    load(depth_block({}, rows), 100, 4, 0, 1, 4);
    EXPECT_EQ(high_depth_at(Point{0, 0}), 300);
    int32_t n = 0, f = 0;
    high_depth_range(rect_at(Rect{0, 0, 1, 4}), &n, &f);
    EXPECT_EQ(n, 100);
    EXPECT_EQ(f, 300) << "the range uses level x scale, not a stale table";
    std::vector<uint16_t> z = fill(Rect{0, 0, 1, 4}, 0, 600);
    EXPECT_EQ(z[0], static_cast<uint16_t>(0.5 * 65535));
    // Clamped to the level count - 1 in all three.
    load(depth_block({}, rows), 100, 2, 0, 1, 4);
    // With two scaled levels the highest is 1, so the run of level 3 is read as level 1 and gives
    // 1 * 100.
    EXPECT_EQ(high_depth_at(Point{0, 0}), 100);
    high_depth_range(rect_at(Rect{0, 0, 1, 4}), &n, &f);
    EXPECT_EQ(f, 100);
    // A huge scale saturates instead of wrapping.
    load(depth_block({}, rows), INT32_MAX / 2, 4, 0, 1, 4);
    // Three times INT32_MAX / 2 does not fit in 32 bits, so the result has to stop at the largest
    // value.
    EXPECT_EQ(high_depth_at(Point{0, 0}), INT32_MAX);
    // With a table, the table decides, clamped too.
    load(depth_block({7, 8}, rows), 100, 4, 2, 1, 4);
    // The table has two entries, so level 3 is clamped to index 1 and reads 8, the same as the run
    // of level 1.
    EXPECT_EQ(high_depth_at(Point{0, 0}), 8);
    EXPECT_EQ(high_depth_at(Point{0, 3}), 8);
}

TEST_F(DepthMask, FillsMapDepthsBetweenNearAndFarAndClipToThePicture) {
    load(depth_block({100, 200, 300}, kRows), 0, 0, 3, 2, 4);
    // Rect beyond the picture on every side: 0xFFFF there.
    std::vector<uint16_t> z = fill(Rect{0, 0, 3, 6}, 100, 300);
    // Depth 200 lies halfway between near 100 and far 300; the product 32767.5 is cut to 32767.
    // Depth 100 maps to 0 and depth 300 to 0xFFFF.
    const uint16_t mid = static_cast<uint16_t>(0.5 * 65535);
    const std::vector<uint16_t> row0 = {0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    const std::vector<uint16_t> row1 = {mid, mid, mid, mid, 0xFFFF, 0xFFFF};
    EXPECT_EQ(std::vector<uint16_t>(z.begin(), z.begin() + 6), row0);
    EXPECT_EQ(std::vector<uint16_t>(z.begin() + 8, z.begin() + 14), row1);
    EXPECT_EQ(z[16], 0xFFFF) << "row 2 lies below the picture";
    EXPECT_EQ(z[6], 0x1234) << "outside the rect nothing is written";
    // Cut at the rect's left and right.
    z = fill(Rect{1, 1, 2, 3}, 0, 400);
    EXPECT_EQ(z[8], 0x1234);
    // Index 9 is row 1, column 1 at pitch 8. Its depth of 200 out of 400 gives one half, while
    // columns 0 and 3 lie outside the rect's half-open span of 1 to 3.
    EXPECT_EQ(z[9], static_cast<uint16_t>(0.5 * 65535));
    EXPECT_EQ(z[11], 0x1234);
    // far = near: up to near 0, beyond 0xFFFF.
    z = fill(Rect{0, 0, 2, 4}, 200, 200);
    // A span of 0 leaves nothing to divide by, so depths are only compared with near: 100 and 200
    // give 0, and 300 gives 0xFFFF.
    EXPECT_EQ(z[0], 0);
    EXPECT_EQ(z[8], 0);
    EXPECT_EQ(z[2], 0xFFFF);
    // A rect starting left of the picture.
    std::vector<uint16_t> wide(20 * 3, 0x1234);
    high_lock_depth_mask();
    // The pointer is moved five entries in so that column -3 lands at index 2, still inside the
    // vector. Columns -3 to -1 have no picture and become far; columns 0 and 1 hold depth 100,
    // which equals near and becomes 0.
    high_fill_zbuffer(wide.data() + 5, 20, rect_at(Rect{0, -3, 1, 2}), 100, 300);
    high_unlock_depth_mask();
    EXPECT_EQ(std::vector<uint16_t>(wide.begin() + 2, wide.begin() + 7), (std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF, 0, 0}));
}

TEST_F(DepthMask, WithoutLevelsEverythingIsFar) {
    // Rows are present but both level counts are 0, so no run can be turned into a depth. The
    // point query then answers the farthest value and the range the widest possible one, unlike
    // the empty load further down, where the point query answers 0.
    load(depth_block({}, kRows), 0, 0, 0, 2, 4);
    std::vector<uint16_t> z = fill(Rect{0, 0, 2, 4}, 0, 100);
    EXPECT_EQ(z[0], 0xFFFF) << "old z values are not left behind";
    EXPECT_EQ(z[11], 0xFFFF);
    EXPECT_EQ(high_depth_at(Point{0, 0}), INT32_MAX);
    int32_t n = 0, f = 0;
    high_depth_range(rect_at(Rect{0, 0, 2, 4}), &n, &f);
    EXPECT_EQ(n, INT32_MIN);
    EXPECT_EQ(f, INT32_MAX);
    // A 0-byte load: no depth at all.
    high_load_depth_mask(nullptr, 0, 5, 4, 0, 2, 4);
    EXPECT_EQ(high_depth_at(Point{0, 0}), 0);
    z = fill(Rect{0, 0, 1, 2}, 0, 100);
    EXPECT_EQ(z[0], 0xFFFF);
}

TEST_F(DepthMask, RangesCountRunsReachingTheRect) {
    load(depth_block({100, 200, 300}, kRows), 0, 0, 3, 2, 4);
    int32_t n = 0, f = 0;
    // The rect's right edge is exclusive: the second run starts at column 2, exactly at that edge,
    // so its depth of 300 stays out.
    high_depth_range(rect_at(Rect{0, 0, 1, 2}), &n, &f);
    EXPECT_EQ(n, 100);
    EXPECT_EQ(f, 100) << "the run after the rect's right is not counted";
    high_depth_range(rect_at(Rect{0, 1, 2, 3}), &n, &f);
    EXPECT_EQ(n, 100);
    EXPECT_EQ(f, 300);
    high_depth_range(rect_at(Rect{0, 4, 2, 9}), &n, &f);
    // The results start as an inverted pair and are narrowed by each run that counts. A caller can
    // recognise an empty result by nearest being greater than farthest.
    EXPECT_EQ(n, INT32_MAX) << "runs never reach the rect: nearest above farthest";
    EXPECT_EQ(f, INT32_MIN);
    high_depth_range(rect_at(Rect{5, 0, 9, 4}), &n, &f);
    EXPECT_EQ(n, INT32_MAX) << "rows outside the picture count nothing";
}

TEST_F(DepthMask, RowOffsetsAreUnsignedEverywhere) {
    // 40000 bytes of padding put the rows past offset 32768.
    load(depth_block({100, 200, 300}, kRows, 40000), 0, 0, 3, 2, 4);
    // Row 0 now starts at offset 40004, which a signed 16-bit read would turn into -25532. The
    // point query, the range and the fill are each checked, as each has to find the row.
    EXPECT_EQ(high_depth_at(Point{0, 2}), 300);
    int32_t n = 0, f = 0;
    high_depth_range(rect_at(Rect{0, 0, 2, 4}), &n, &f);
    EXPECT_EQ(n, 100);
    EXPECT_EQ(f, 300);
    const std::vector<uint16_t> z = fill(Rect{0, 0, 1, 4}, 100, 300);
    EXPECT_EQ(z[2], 0xFFFF);
    EXPECT_EQ(z[0], 0);
}

TEST_F(DepthMask, PointsOutsideThePictureOrItsRunsStop) {
    // Row 0 has runs for only two of its four columns. Column 3 is therefore inside the picture
    // but past the runs, a different case from the four points outside it.
    load(depth_block({100, 200, 300}, {{{2, 0}}, {{4, 1}}}), 0, 0, 3, 2, 4);
    for (Point p : {Point{2, 0}, Point{0, 4}, Point{-1, 0}, Point{0, -1}})
        EXPECT_NE(fatal_text_of([&] { high_depth_at(p); }).find("high_mask"), std::string::npos);
    EXPECT_NE(fatal_text_of([&] { high_depth_at(Point{0, 3}); }).find("high_mask"), std::string::npos)
        << "beyond the row's runs";
    std::vector<uint16_t> z(8);
    // Calls the fill directly because the fixture's helper would take the lock first.
    EXPECT_NE(fatal_text_of([&] { high_fill_zbuffer(z.data(), 4, rect_at(Rect{0, 0, 1, 1}), 0, 1); }).find("high_mask"),
              std::string::npos)
        << "a fill while unlocked";
}

using DepthMaskDeath = DepthMask;
// EXPECT_EXIT runs its statement in a child process, so the lock taken in the first check is not
// held here afterwards. That is why the second check still finds the mask unlocked and the lone
// unlock counts as misuse.
TEST_F(DepthMaskDeath, LockMisuseStops) {
    EXPECT_EXIT(
        {
            high_lock_depth_mask();
            high_lock_depth_mask();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(high_unlock_depth_mask(), ::testing::ExitedWithCode(1), "");
}

// ---- the sprite layer in ports ----

class HighDraw : public DisplayFixture {
  protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        glut_init();   // the pixel tables' channel fields
    }
    void TearDown() override {
        glut_shutdown();
        DisplayFixture::TearDown();
    }
};

// The fixed seed makes the picture repeatable within a build. The caller gets both the encoded
// bytes and the plain picture, 13 wide and 9 high, to compare draws against.
std::vector<uint8_t> sprite_bytes(uint32_t seed, SpritePicture *out) {
    std::mt19937 rng(seed);
    *out = random_sprite_picture(rng, 13, 9);
    return encode_sprite(*out);
}

TEST_F(HighDraw, DrawsThroughThePixelTableInEveryFormat) {
    for (host_pixel_format f : kPortFormats) {
        SCOPED_TRACE(format_name(f));
        SpritePicture p;
        const std::vector<uint8_t> bytes = sprite_bytes(1, &p);
        MemHandle h = handle_of(bytes);
        TestPort port(f, 30, 40);
        TestPort want(f, 30, 40);
        const Rect clip{0, 0, 30, 40};
        uint32_t palette[256];
        for (int i = 0; i < 256; ++i) palette[i] = p.palette[i];
        // Room for 256 entries of 4 bytes; the 16-bit formats fill only the first half. The
        // alignment is needed because the table is read through a uint32_t pointer.
        alignas(4) uint8_t table[1024];
        const bool wide = f == HOST_PIXEL_XRGB8888;
        glut_palette_to_pixels(palette, wide ? GLUT_FORMAT_32 : f == HOST_PIXEL_RGB555 ? GLUT_FORMAT_ARGB1555 : GLUT_FORMAT_RGB565,
                               table);
        // The direct sprite draws take typed pixel pointers, so their pitch is counted in pixels
        // and the surface's byte pitch has to be divided.
        const int pitch = want.s()->pitch / host_pixel_bytes(f);
        // Unscaled with flips.
        EXPECT_EQ(high_draw_sprite(h, port, Point{12, 15}, 1, 0, &clip, -1), 0);
        if (wide)
            sprite_draw32(bytes.data(), &clip, Point{12, 15}, 1, 0, reinterpret_cast<uint32_t *>(table),
                          reinterpret_cast<uint32_t *>(want.s()->pixels), pitch);
        else
            sprite_draw16(bytes.data(), &clip, Point{12, 15}, 1, 0, reinterpret_cast<uint16_t *>(table),
                          reinterpret_cast<uint16_t *>(want.s()->pixels), pitch);
        EXPECT_EQ(port.picture(0), want.picture(0));
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(port.at(x, y), want.at(x, y)) << x << "," << y;
        // Blended at ink 8 and natural size with a negative width: the unscaled draw, mirrored.
        TestPort blended(f, 30, 40);
        // Sizes are height, then width. A width of -13 asks for the natural 13 columns mirrored,
        // so the result must match the flipped draw pixel for pixel.
        high_draw_sprite_blended(h, blended, Point{12, 15}, Point{9, -13}, &clip, 8, -1);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(blended.at(x, y), want.at(x, y)) << x << "," << y;
        // Scaled: twice the size covers about four times the pixels.
        TestPort big(f, 80, 80);
        const Rect big_clip{0, 0, 80, 80};
        high_draw_sprite_blended(h, big, Point{30, 30}, Point{18, 26}, &big_clip, 8, -1);
        int count = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) count += big.at(x, y) != 0;
        int opaque = 0;
        for (uint8_t o : p.opaque) opaque += o;
        // The tolerance of one times the opaque count accepts three to five times the original
        // area. It leaves room for rounding at the edges and for opaque pixels whose colour
        // converts to 0, which the count above misses.
        EXPECT_NEAR(count, 4 * opaque, opaque) << "twice the size";
        Rect r;
        high_sprite_bounds(h, &r, Point{12, 15});
        EXPECT_EQ(r.bottom - r.top, 9);
        EXPECT_EQ(r.right - r.left, 13);
        mem_dispose_handle(h);
    }
}

TEST_F(HighDraw, DepthTestedDrawsHideBehindTheBuffer) {
    for (host_pixel_format f : kPortFormats) {
        SCOPED_TRACE(format_name(f));
        SpritePicture p;
        p.width = 6;
        p.height = 2;
        p.index.assign(12, 1);
        p.opaque.assign(12, 1);
        p.palette[1] = 0xFFFFFF;
        MemHandle h = handle_of(encode_sprite(p));
        g_test_format = f;
        // The lambda captures nothing and reads the format from g_test_format, so that has to be
        // set first. The hook is put back once the port and its depth buffer exist.
        pdra_screen_hooks.display_format = [] { return g_test_format; };
        DrawPort port{};
        Rect pr{0, 0, 4, 8};
        pdra_open_offscreen(&pr, &port, 1);
        pdra_make_3d_objects(&port);
        pdra_screen_hooks_reset();
        ASSERT_NE(port.depth_buffer, nullptr);
        uint16_t *depth = nullptr;
        int32_t dpitch = 0;
        pdra_lock_depth(&port, &depth, &dpitch);
        for (int x = 0; x < 8; ++x) depth[x] = x < 3 ? 100 : 500;   // row 0: near on the left
        pdra_unlock_depth(&port, depth);
        const Rect clip{0, 0, 4, 8};
        // The sprite covers 2 rows and 6 columns at depth 300. In row 0 it is behind the 100
        // stored in columns 0 to 2 and in front of the 500 from column 3 on, so only columns 3 to
        // 5 turn white.
        EXPECT_EQ(high_draw_sprite_ztest(h, &port, Point{0, 0}, Point{2, 6}, &clip, 8, 300, -1), 0);
        const uint32_t white = white_of(f);
        host_surface *s = port.surface;
        // Copies just the pixel's own bytes, 2 or 4 by format, into a zeroed word, so one
        // comparison with white serves every format.
        auto at = [&](int x, int y) {
            uint32_t v = 0;
            std::memcpy(&v, s->pixels + y * s->pitch + x * host_pixel_bytes(f), static_cast<size_t>(host_pixel_bytes(f)));
            return v;
        };
        for (int x = 0; x < 6; ++x) EXPECT_EQ(at(x, 0) == white, x >= 3) << x;
        for (int x = 0; x < 6; ++x) EXPECT_EQ(at(x, 1), white) << "row 1 is far (0xFFFF)";
        pdra_lock_depth(&port, &depth, &dpitch);
        EXPECT_EQ(depth[0], 100) << "the depth buffer is only read";
        pdra_unlock_depth(&port, depth);
        // The depth objects belong to the port, so they are released while it is still open.
        pdra_release_3d_objects(&port);
        pdra_close_port(&port);
        mem_dispose_handle(h);
    }
}

} // namespace
