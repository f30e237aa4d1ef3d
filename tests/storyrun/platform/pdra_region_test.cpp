// Polygon regions: which pixels they hold, filling and inverting them
// through the port's clip and origin, and bad polygons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fatal_expect.h"
#include "host/bytes.h"
#include "platform/mem.h"
#include "platform/pdra_region.h"
#include "pdra_ports.h"

namespace {

// A handle holding int16 count, then the points {v, h}.
MemHandle polygon(const std::vector<Point> &points, int16_t count = -1) {
    MemHandle h = mem_new_handle(int32_t(2 + 4 * points.size()));
    uint8_t *d = static_cast<uint8_t *>(mem_lock_handle(h));
    le_store_i16(d, count >= 0 ? count : int16_t(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        le_store_i16(d + 2 + 4 * i, points[i].v);
        le_store_i16(d + 4 + 4 * i, points[i].h);
    }
    mem_unlock_handle(h);
    return h;
}

PdraRegion *region_of(const std::vector<Point> &points) {
    MemHandle h = polygon(points);
    PdraRegion *r = pdra_new_polygon_region(h);
    mem_dispose_handle(h);
    return r;
}

TEST(PdraRegion, ARectanglePolygonHoldsItsPixels) {
    TestPort p(HOST_PIXEL_XRGB8888, 8, 8);
    PdraRegion *rg = region_of({{1, 1}, {1, 5}, {4, 5}, {4, 1}});  // {v, h}
    Rect b;
    pdra_region_bounds(rg, &b);
    EXPECT_EQ(b.top, 1);
    EXPECT_EQ(b.left, 1);
    EXPECT_EQ(b.bottom, 4);
    EXPECT_EQ(b.right, 5);
    pdra_set_fore_color(p, 0xFFFFFF);
    pdra_fill_region(p, rg);
    EXPECT_EQ(p.picture(0xFFFFFF),
              "........\n"
              ".####...\n"
              ".####...\n"
              ".####...\n"
              "........\n"
              "........\n"
              "........\n"
              "........\n");
    pdra_dispose_region(rg);
}

TEST(PdraRegion, TheAlternateRuleLeavesTheInnerLoopOut) {
    TestPort p(HOST_PIXEL_RGB565, 10, 10);
    // An outer square and an inner one drawn as one polygon through a
    // shared corner: the inner square is crossed twice, so it is outside.
    PdraRegion *rg = region_of({{0, 0}, {0, 9}, {9, 9}, {9, 0}, {0, 0}, {3, 3}, {6, 3}, {6, 6}, {3, 6}, {3, 3}});
    pdra_invert_region(p, rg);
    EXPECT_EQ(p.at(1, 1), 0xFFFFu);
    EXPECT_EQ(p.at(8, 8), 0xFFFFu);
    EXPECT_EQ(p.at(4, 4), 0u) << "inside the inner loop";
    EXPECT_EQ(p.at(9, 9), 0u) << "outside";
    pdra_invert_region(p, rg);
    EXPECT_FALSE(p.picture(0xFFFF).find('#') != std::string::npos) << "inverting twice restores";
    pdra_dispose_region(rg);
}

TEST(PdraRegion, ATriangleFollowsPixelCentres) {
    TestPort p(HOST_PIXEL_RGB555, 8, 8);
    PdraRegion *rg = region_of({{0, 0}, {8, 0}, {0, 8}});  // below the diagonal v + h < 8
    pdra_invert_region(p, rg);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(p.at(x, y), x + y < 7 ? 0x7FFFu : 0u) << x << "," << y;
    pdra_dispose_region(rg);
}

TEST(PdraRegion, FillsUseTheBrushAndTheClipAndStayInThePort) {
    TestPort p(HOST_PIXEL_XRGB8888, 8, 8);
    const uint8_t checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    pdra_set_pattern(p, checker);
    pdra_set_fore_color(p, 0x00FF00);
    p->clip = Rect{0, 0, 8, 4};
    PdraRegion *rg = region_of({{-100, -100}, {-100, 100}, {100, 100}, {100, -100}});
    pdra_fill_region(p, rg);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(p.at(x, y), x >= 4 ? 0u : (x + y) % 2 ? 0xFFFFFFu : 0x00FF00u) << x << "," << y;
    pdra_dispose_region(rg);
}

TEST(PdraRegion, BadPolygonsStop) {
    MemHandle one = polygon({{1, 1}});
    EXPECT_NE(fatal_text_of([&] { pdra_new_polygon_region(one); }).find("4652"), std::string::npos);
    mem_dispose_handle(one);
    // A count beyond the handle's data is refused, not read.
    MemHandle short_data = polygon({{0, 0}, {0, 5}, {5, 5}}, 400);
    EXPECT_NE(fatal_text_of([&] { pdra_new_polygon_region(short_data); }).find("4652"), std::string::npos);
    mem_dispose_handle(short_data);
}

} // namespace
