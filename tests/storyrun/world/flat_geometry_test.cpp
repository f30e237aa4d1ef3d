// A stage on the screen: the source of a screen rect at an origin, and a
// tile's colour read only inside its bitmap.
#include <gtest/gtest.h>

#include <vector>

#include "world/flat_geometry.h"

namespace {

TEST(FlatGeometry, SourceOfAScreenRect) {
    struct Case {
        const char *what;
        Rect screen;
        int16_t origin_h, origin_v;
        int16_t result;
        Rect src;
    };
    // A 640 x 480 stage.
    const Case cases[] = {
        {"inside at origin 0", {10, 20, 30, 40}, 0, 0, FLAT_DRAW_INSIDE, {10, 20, 30, 40}},
        {"the whole stage", {0, 0, 480, 640}, 0, 0, FLAT_DRAW_INSIDE, {0, 0, 480, 640}},
        {"inside, moved by the origin", {60, 110, 70, 120}, 100, 50, FLAT_DRAW_INSIDE, {10, 10, 20, 20}},
        {"over the left edge at an origin", {40, 90, 70, 120}, 100, 50, FLAT_DRAW_PART, {0, 0, 20, 20}},
        {"the screen larger than the stage", {0, 0, 600, 800}, 0, 0, FLAT_DRAW_PART, {0, 0, 480, 640}},
        {"beyond the right edge", {0, 640, 10, 700}, 0, 0, FLAT_DRAW_NONE, {0, 0, 0, 0}},
        {"above a moved stage", {0, 0, 50, 640}, 0, 50, FLAT_DRAW_NONE, {0, 0, 0, 0}},
        {"an empty rect", {10, 10, 10, 20}, 0, 0, FLAT_DRAW_NONE, {0, 0, 0, 0}},
        {"far origin, no wrap", {-32768, -32768, 32767, 32767}, 32767, 32767, FLAT_DRAW_NONE, {0, 0, 0, 0}},
        {"negative origin, no wrap", {32000, 32000, 32767, 32767}, -32768, -32768, FLAT_DRAW_NONE, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        Rect src{-1, -1, -1, -1};
        EXPECT_EQ(flat_source_rect(&c.screen, c.origin_h, c.origin_v, 640, 480, &src), c.result) << c.what;
        if (c.result != FLAT_DRAW_NONE) {
            EXPECT_EQ(src.top, c.src.top) << c.what;
            EXPECT_EQ(src.left, c.src.left) << c.what;
            EXPECT_EQ(src.bottom, c.src.bottom) << c.what;
            EXPECT_EQ(src.right, c.src.right) << c.what;
        }
    }
}

TEST(FlatGeometry, TileColourOnlyInsideItsBitmap) {
    // A 6 x 3 tile bitmap (stride 8) at stage (h 100, v 50); pixel (r, c)
    // holds 10r + c, palette entry i is 0x010000 * i + 7.
    std::vector<uint8_t> pixels(8 * 3, 0xFF);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 6; c++) pixels[r * 8 + c] = static_cast<uint8_t>(10 * r + c);
    uint32_t palette[256];
    for (int i = 0; i < 256; i++) palette[i] = 0x010000u * i + 7;
    const Bitmap8 b{3, 8, pixels.data()};
    // Its Rect is larger than the bitmap (10 x 10).
    const Rect tile{50, 100, 60, 110};
    struct Case {
        int16_t h, v;
        uint32_t expected;
    };
    for (Case c : {Case{100, 50, palette[0]}, Case{105, 52, palette[25]}, Case{106, 50, 0}, Case{107, 50, 0},
                   Case{100, 53, 0}, Case{109, 59, 0}, Case{99, 50, 0}, Case{100, 49, 0}})
        EXPECT_EQ(flat_tile_color(&b, 6, palette, &tile, c.h, c.v), c.expected) << c.h << "," << c.v;
    const Bitmap8 none{0, 0, nullptr};
    EXPECT_EQ(flat_tile_color(&none, 6, palette, &tile, 100, 50), 0u);
}

}  // namespace
