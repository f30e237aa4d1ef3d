/*
 * Checks the pixel drawing calls by running them on small surfaces in memory and comparing the
 * resulting pixels. Guarded supplies a zeroed surface between two guard bands, and Fixture a
 * source bitmap whose indexes and palette can be computed from the position, so expected pixels
 * are worked out in the test itself. Most tests repeat their body for the three formats in
 * kFormats, then read back with at() or picture() and look at the guards. A Rect is written top,
 * left, bottom, right, while at() takes x first, so the coordinates swap order between the two.
 * Tests share nothing but constants, and the one that allocates a bitmap sets up the memory zones
 * first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/mem.h"
#include "platform/pdra_pixels.h"

namespace {

// A surface whose pixels sit between two guard bands; a write outside the
// pixels changes a guard byte (and ASan sees reads past the block).
struct Guarded {
    std::vector<uint8_t> block;
    // Its pixels pointer aims into block, so a copied Guarded would still draw into the first
    // one's memory; tests build each one in place.
    host_surface s{};
    static constexpr size_t kGuard = 256;
    Guarded(host_pixel_format f, int w, int h) {
        s.format = f;
        s.width = w;
        s.height = h;
        // Rows are packed with no padding, so an odd width in a 16-bit format gives rows that do
        // not start on a 4-byte boundary, and whole surfaces can be compared with memcmp.
        s.pitch = w * host_pixel_bytes(f);
        block.assign(kGuard * 2 + size_t(s.pitch) * h, 0xA5);
        s.pixels = block.data() + kGuard;
        // The pixels start at 0, which picture() shows as '.', while the guards keep 0xA5.
        std::memset(s.pixels, 0, size_t(s.pitch) * h);
    }
    bool guards_intact() const {
        // One index walks both bands: i counts up from the first byte and down from the last.
        for (size_t i = 0; i < kGuard; ++i)
            if (block[i] != 0xA5 || block[block.size() - 1 - i] != 0xA5)
                return false;
        return true;
    }
    uint32_t at(int x, int y) const {
        // Only the pixel's own 2 or 4 bytes are copied in, so on a little-endian machine a 16-bit
        // pixel reads back with its upper half 0. In the 32-bit format the unused top byte is part
        // of the result, so a stray value there fails a comparison too.
        uint32_t v = 0;
        std::memcpy(&v, s.pixels + size_t(y) * s.pitch + size_t(x) * host_pixel_bytes(s.format),
                    host_pixel_bytes(s.format));
        return v;
    }
    // Rows of '#' (pixel == on) and '.' (pixel == 0), others '?'.
    std::string picture(uint32_t on) const {
        std::string out;
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x)
                out += at(x, y) == on ? '#' : at(x, y) == 0 ? '.' : '?';
            out += '\n';
        }
        return out;
    }
};

const host_pixel_format kFormats[] = {HOST_PIXEL_XRGB8888, HOST_PIXEL_RGB565, HOST_PIXEL_RGB555};
// All bits set: each pixel takes the foreground colour, which turns a pattern call into a plain
// one.
const uint8_t kSolid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The high bit is the leftmost pixel: 0xAA starts a row with an on pixel, 0x55 with an off one.
const uint8_t kChecker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
const Point kNoOrigin = {0, 0};

TEST(PdraPixels, ColourFillTruncatesPerFormat) {
    // Expected fields come from dropping low bits. For 0xFF8040 in 565: 255 >> 3 = 31, 128 >> 2 =
    // 32, 64 >> 3 = 8. In 555 green loses three bits, so 128 gives 16. The 32-bit cases show the
    // top byte being cleared.
    struct Case { host_pixel_format f; uint32_t rgb, want; } cases[] = {
        {HOST_PIXEL_RGB565, 0xFF8040, 31u << 11 | 32u << 5 | 8},
        {HOST_PIXEL_RGB565, 0x848204, 16u << 11 | 32u << 5 | 0},
        {HOST_PIXEL_RGB555, 0xFF8040, 31u << 10 | 16u << 5 | 8},
        {HOST_PIXEL_XRGB8888, 0xFF000000, 0},
        {HOST_PIXEL_XRGB8888, 0xFF123456, 0x123456},
    };
    for (auto c : cases) {
        Guarded g(c.f, 4, 3);
        uint32_t px = pdra_color_to_pixel(c.f, c.rgb);
        EXPECT_EQ(px, c.want);
        // Reaches past all four edges of the 4 by 3 surface, so the fill has to cut it to the
        // surface without a clip Rect.
        Rect r = {-5, -5, 50, 50};
        pdra_surface_fill(&g.s, nullptr, &r, px);
        EXPECT_EQ(g.at(3, 2), c.want);
        EXPECT_EQ(g.at(0, 0), c.want);
        EXPECT_TRUE(g.guards_intact());
    }
}

TEST(PdraPixels, PaletteTablesRoundWhereFillsTruncate) {
    uint32_t pal[256] = {};
    // Chosen so that the two conversions differ in each 565 field. Red 132 is 16 when truncated
    // and 17 in the table, green 130 is 32 against 33, blue 4 is 0 against 1. The table values
    // equal adding half a step before the shift, as in (132 + 4) >> 3 = 17.
    pal[7] = 0x848204;
    uint16_t t[256];
    pwin_palette_to_pixels16(pal, t, 0);
    EXPECT_EQ(t[7], 17u << 11 | 33u << 5 | 1);
    EXPECT_EQ(pdra_color_to_pixel(HOST_PIXEL_RGB565, 0x848204), 16u << 11 | 32u << 5 | 0);
    // The last argument selects the layout: 0 gives 565 and 1 gives 555, where green 130 comes out
    // as 16.
    pwin_palette_to_pixels16(pal, t, 1);
    EXPECT_EQ(t[7], 17u << 10 | 16u << 5 | 1);
}

TEST(PdraPixels, RandomPalettesThroughEveryFormat) {
    // A fixed seed, so a failing entry fails again on the next run.
    std::mt19937 rng(99);
    for (int round = 0; round < 4; ++round) {
        uint32_t pal[256];
        for (auto &e : pal)
            e = rng() & 0xFFFFFF;
        for (auto f : kFormats) {
            uint32_t t32[256];
            uint16_t t16[256];
            // Both tables are passed, but only the one matching the format is read below: t32 for
            // the 32-bit format, t16 for the others.
            ASSERT_TRUE(pdra_pixel_table(pal, f, t32, t16));
            for (int i = 0; i < 256; ++i) {
                int r = pal[i] >> 16, g = (pal[i] >> 8) & 255, b = pal[i] & 255;
                auto near = [](int v, int bits) {
                    int max = (1 << bits) - 1;
                    // Adding 255 before dividing by 510 rounds v * max / 255 to the nearest
                    // integer. For v = 132 and 5 bits: (132 * 31 * 2 + 255) / 510 = 16. The table
                    // holds 17 for that value, which is why the checks allow one step of
                    // difference.
                    int x = (v * max * 2 + 255) / 510; // nearest step
                    return x;
                };
                if (f == HOST_PIXEL_XRGB8888) {
                    ASSERT_EQ(t32[i], pal[i]);
                } else {
                    int gb = f == HOST_PIXEL_RGB565 ? 6 : 5, rs = f == HOST_PIXEL_RGB565 ? 11 : 10;
                    int tr = t16[i] >> rs, tg = (t16[i] >> 5) & ((1 << gb) - 1), tb = t16[i] & 31;
                    // Each field is within one step of the nearest value.
                    ASSERT_LE(std::abs(tr - near(r, 5)), 1) << i;
                    ASSERT_LE(std::abs(tg - near(g, gb)), 1) << i;
                    ASSERT_LE(std::abs(tb - near(b, 5)), 1) << i;
                    // Table rounding may go up but must not fall below what truncation gives.
                    ASSERT_GE(tr, r >> 3);
                    // Bit 15 belongs to no colour field in 555 and has to stay clear.
                    ASSERT_EQ(f == HOST_PIXEL_RGB555 ? t16[i] & 0x8000 : 0, 0);
                }
            }
        }
    }
}

TEST(PdraPixels, LinesExcludeTheEndPoint) {
    for (auto f : kFormats) {
        Guarded g(f, 8, 6);
        uint32_t on = pdra_color_to_pixel(f, 0xFFFFFF);
        pdra_surface_line(&g.s, nullptr, 1, 1, 1, 4, kSolid, on, 0, kNoOrigin, PDRA_PEN_COPY);
        // Drawn from right to left, yet columns 3 to 5 are set: the pixel left out is the
        // right-hand one at 6, not the end named last.
        pdra_surface_line(&g.s, nullptr, 6, 0, 3, 0, kSolid, on, 0, kNoOrigin, PDRA_PEN_COPY);
        // A sloping line steps once per column: (3,3), (4,4), (5,4), with (6,5) left out.
        pdra_surface_line(&g.s, nullptr, 3, 3, 6, 5, kSolid, on, 0, kNoOrigin, PDRA_PEN_COPY);
        // Both ends are the same point, so excluding the end leaves nothing to draw.
        pdra_surface_line(&g.s, nullptr, 7, 5, 7, 5, kSolid, on, 0, kNoOrigin, PDRA_PEN_COPY);
        EXPECT_EQ(g.picture(on), "...###..\n"
                                 ".#......\n"
                                 ".#......\n"
                                 ".#.#....\n"
                                 "....##..\n"
                                 "........\n")
            << f;
        EXPECT_TRUE(g.guards_intact());
    }
}

TEST(PdraPixels, PenThreeFrameStaysInside) {
    for (auto f : kFormats) {
        Guarded g(f, 10, 10);
        uint32_t on = pdra_color_to_pixel(f, 0x00FF00);
        // Eight rows by nine columns. A pen of 3 fills rows 1 to 3 and 6 to 8 fully, and in rows 4
        // and 5 only columns 1 to 3 and 7 to 9. The thickness grows inward, so row 0, column 0 and
        // row 9 stay clear.
        Rect r = {1, 1, 9, 10};
        pdra_surface_frame(&g.s, nullptr, &r, 3, kSolid, on, 0, kNoOrigin, PDRA_PEN_COPY);
        EXPECT_EQ(g.picture(on), "..........\n"
                                 ".#########\n"
                                 ".#########\n"
                                 ".#########\n"
                                 ".###...###\n"
                                 ".###...###\n"
                                 ".#########\n"
                                 ".#########\n"
                                 ".#########\n"
                                 "..........\n")
            << f;
        // Top equals bottom, so the Rect is empty although it is five columns wide; a pen growing
        // outward from its edges would leave marks.
        Rect none = {3, 3, 3, 8};
        Guarded e(f, 10, 10);
        pdra_surface_frame(&e.s, nullptr, &none, 1, kSolid, on, 0, kNoOrigin, PDRA_PEN_COPY);
        EXPECT_EQ(e.picture(on).find('#'), std::string::npos);
    }
}

TEST(PdraPixels, PatternFillsFollowTheirOrigin) {
    for (auto f : kFormats) {
        uint32_t on = pdra_color_to_pixel(f, 0x0000FF);
        Rect r = {0, 0, 3, 5};
        Guarded g(f, 5, 3);
        pdra_surface_brush_fill(&g.s, nullptr, &r, kChecker, on, 0, kNoOrigin, PDRA_PEN_COPY);
        EXPECT_EQ(g.picture(on), "#.#.#\n.#.#.\n#.#.#\n") << f;
        Guarded shifted(f, 5, 3);
        // Moving the origin one pixel across moves the pattern with it: column 0 now takes the
        // pattern's last bit, which is off in row 0, so the checker comes out inverted.
        pdra_surface_brush_fill(&shifted.s, nullptr, &r, kChecker, on, 0, Point{0, 1}, PDRA_PEN_COPY);
        EXPECT_EQ(shifted.picture(on), ".#.#.\n#.#.#\n.#.#.\n") << f;
        // Merge fills like copy over black.
        Guarded merged(f, 5, 3);
        pdra_surface_brush_fill(&merged.s, nullptr, &r, kChecker, on, 0, kNoOrigin, PDRA_PEN_MERGE);
        EXPECT_EQ(merged.picture(on), g.picture(on));
    }
}

TEST(PdraPixels, XorFillInvertsAndClips) {
    for (auto f : kFormats) {
        Guarded g(f, 6, 4);
        // All colour bits of the format. An inversion must leave bit 15 in 555 and the top byte in
        // the 32-bit format alone.
        uint32_t mask = f == HOST_PIXEL_XRGB8888 ? 0xFFFFFF : f == HOST_PIXEL_RGB555 ? 0x7FFF : 0xFFFF;
        uint32_t some = pdra_color_to_pixel(f, 0x804020);
        Rect all = {0, 0, 4, 6};
        pdra_surface_fill(&g.s, nullptr, &all, some);
        // The surface, r and clip overlap in rows 1 and 2, columns 2 to 5, and the checks below
        // sit on both sides of that area.
        Rect r = {-3, 2, 10, 20}, clip = {1, 0, 3, 6};
        // Both colours are 0 and the pixels still invert, so the XOR mode flips colour bits
        // whatever colours are passed.
        pdra_surface_brush_fill(&g.s, &clip, &r, kSolid, 0, 0, kNoOrigin, PDRA_PEN_XOR);
        EXPECT_EQ(g.at(2, 1), some ^ mask);
        EXPECT_EQ(g.at(5, 2), some ^ mask);
        // Inside the clip but left of r; the next two are inside r's columns but above and below
        // the clip.
        EXPECT_EQ(g.at(1, 1), some);
        EXPECT_EQ(g.at(3, 0), some);
        EXPECT_EQ(g.at(3, 3), some);
        pdra_surface_brush_fill(&g.s, &clip, &r, kSolid, 0, 0, kNoOrigin, PDRA_PEN_XOR);
        EXPECT_EQ(g.at(2, 1), some);
        EXPECT_TRUE(g.guards_intact());
    }
}

TEST(PdraPixels, BitmapSizes) {
    // Three rows of five columns. The width is rounded up to 8 pixels, giving 8 * 3 = 24 bytes,
    // and at four bytes a pixel 32 * 3 = 96.
    Rect r = {0, 0, 3, 5};
    int32_t bytes;
    int16_t stride;
    pdra_bitmap_size(&r, &bytes, &stride);
    EXPECT_EQ(stride, 8);
    EXPECT_EQ(bytes, 24);
    pdra_bitmap32_size(&r, &bytes, &stride);
    EXPECT_EQ(stride, 32);
    EXPECT_EQ(bytes, 96);
}

TEST(PdraPixels, NewBitmapRefusesBadSizes) {
    // Comes before the first bitmap is allocated, since the pixels come from these zones.
    mem_init_zones();
    Bitmap8 b;
    // Zero and negative sizes on each side, then a width of 1048576, which cannot fit the 16-bit
    // stride. A refusal must also set b.pixels to null, as b starts uninitialised.
    for (auto [w, h] : {std::pair<int32_t, int16_t>{0, 5}, {5, 0}, {-1, 4}, {4, -1}, {1 << 20, 100}}) {
        EXPECT_EQ(pdra_new_bitmap(&b, w, h), nullptr);
        EXPECT_EQ(b.pixels, nullptr);
    }
    ASSERT_NE(pdra_new_bitmap(&b, 5, 3), nullptr);
    EXPECT_EQ(b.stride, 8);
    Rect bounds;
    pdra_bitmap_bounds(&b, &bounds);
    EXPECT_EQ(bounds.bottom, 3);
    // The bounds span the stride, 8, not the requested width of 5: the bitmap does not keep the
    // width, so a caller that needs it has to remember it.
    EXPECT_EQ(bounds.right, 8);
    pdra_free_bitmap(&b);
    EXPECT_EQ(b.pixels, nullptr);
}

TEST(PdraPixels, ProportionalClipping) {
    // The source is twice the size of the destination. Cutting 25 columns off the destination's
    // left must cut 50 off the source, or the picture would be squeezed instead of clipped.
    Rect s = {0, 0, 100, 100}, d = {0, 0, 50, 50}, c = {0, 25, 50, 100};
    ASSERT_TRUE(pdra_clip_scaled_rects(&s, &d, &c));
    EXPECT_EQ(d.left, 25);
    EXPECT_EQ(s.left, 50);
    EXPECT_EQ(s.right, 100);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.bottom, 100);
    // Lies wholly outside d, which the first call has already narrowed in place, so the result is
    // false and there is nothing to draw.
    Rect far = {60, 60, 70, 70};
    EXPECT_FALSE(pdra_clip_scaled_rects(&s, &d, &far));
}

// A bitmap whose index at (x, y) is (x + 16 * y) & 255, and a palette giving
// index i the colour i * 0x010101.
struct Fixture {
    std::vector<uint8_t> pixels;
    // Points into pixels, so the Fixture must outlive the drawing calls and not be copied.
    Bitmap8 b{};
    uint32_t pal[256];
    Fixture(int w, int h) {
        // Rows are padded to a multiple of four bytes. The widths used here, 12, 100 and 8, need
        // no padding, so the tests can index with the width itself.
        int stride = (w + 3) & ~3;
        pixels.assign(size_t(stride) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[size_t(y) * stride + x] = uint8_t(x + 16 * y);
        b = Bitmap8{int16_t(h), int16_t(stride), pixels.data()};
        for (int i = 0; i < 256; ++i)
            pal[i] = uint32_t(i) * 0x010101u;
    }
};

TEST(PdraPixels, PicturesPokingOutOnEverySideStayInside) {
    Fixture fx(12, 12);
    struct Case { Rect dst; } cases[] = {
        {{-4, 2, 8, 14}},   // above
        {{4, -6, 16, 6}},   // left
        {{6, 3, 18, 15}},   // below
        {{2, 6, 14, 18}},   // right
        {{-5, -5, 20, 20}}, // all sides, scaled up
        {{-2, -2, 4, 4}},   // scaled down
    };
    for (auto f : kFormats)
        for (auto c : cases) {
            Guarded g(f, 10, 10);
            Rect src = {0, 0, 12, 12};
            // Larger than the 10 by 10 surface, so the clip alone does not protect the guards; the
            // surface's own edges must cut the picture as well.
            Rect clip = {0, 0, 30, 30};
            pdra_surface_draw_picture(&fx.b, 12, fx.pal, &g.s, &clip, &src, &c.dst);
            EXPECT_TRUE(g.guards_intact()) << f << " " << c.dst.top << "," << c.dst.left;
        }
    // A source reaching outside the bitmap reads nothing outside it.
    Guarded g(HOST_PIXEL_XRGB8888, 10, 10);
    // Same size on both sides, with the source starting at -3, so destination (3, 3) is bitmap (0,
    // 0). Index 0 is black like an untouched pixel, so the checks on indexes 1 and 16 are what fix
    // the offset across and down.
    Rect src = {-3, -3, 7, 7}, dst = {0, 0, 10, 10};
    EXPECT_TRUE(pdra_surface_draw_picture(&fx.b, 12, fx.pal, &g.s, nullptr, &src, &dst));
    EXPECT_EQ(g.at(2, 2), 0u);              // from outside the bitmap: untouched
    EXPECT_EQ(g.at(3, 3), 0u);              // index 0 at bitmap (0, 0)
    EXPECT_EQ(g.at(4, 3), 0x010101u);       // index 1
    EXPECT_EQ(g.at(3, 4), 16u * 0x010101u); // index 16
    // 20 by 20 shrunk to 10 by 10 and reaching past the 12 by 12 bitmap on both sides, so the
    // source is cut while scaling too.
    Rect scaled_src = {-6, -6, 14, 14};
    Guarded g2(HOST_PIXEL_RGB565, 10, 10);
    EXPECT_TRUE(pdra_surface_draw_picture(&fx.b, 12, fx.pal, &g2.s, nullptr, &scaled_src, &dst));
    EXPECT_TRUE(g2.guards_intact());
}

TEST(PdraPixels, HalfClippedDownscaleTakesMatchingHalf) {
    Fixture fx(100, 100);
    for (auto f : kFormats) {
        Guarded g(f, 60, 60);
        uint32_t t32[256];
        uint16_t t16[256];
        pdra_pixel_table(fx.pal, f, t32, t16);
        // The clip hides the left 25 columns, and its right and bottom edges lie beyond dst so
        // that they do not cut the picture.
        Rect src = {0, 0, 100, 100}, dst = {0, 0, 50, 50}, clip = {0, 25, 60, 60};
        ASSERT_TRUE(pdra_surface_draw_picture(&fx.b, 100, fx.pal, &g.s, &clip, &src, &dst));
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) {
                // Halving takes the top-left pixel of each 2 by 2 block. At (30, 10) the source is
                // (60, 20), whose index is (60 + 320) & 255 = 124. Clipping must not shift this:
                // column 25 still reads source column 50.
                uint32_t want = x < 25 ? 0 : f == HOST_PIXEL_XRGB8888 ? t32[fx.pixels[size_t(2 * y) * 100 + 2 * x]]
                                                                      : t16[fx.pixels[size_t(2 * y) * 100 + 2 * x]];
                ASSERT_EQ(g.at(x, y), want) << f << " " << x << "," << y;
            }
        // Within the clip but one column past dst.
        EXPECT_EQ(g.at(50, 10), 0u);
    }
}

TEST(PdraPixels, OneToOneCopiesTheBlock) {
    Fixture fx(8, 8);
    for (auto f : kFormats) {
        Guarded g(f, 9, 8); // odd width: unaligned 16-bit rows
        uint32_t t32[256];
        uint16_t t16[256];
        pdra_pixel_table(fx.pal, f, t32, t16);
        // Source and destination are both six rows by seven columns, the destination one column
        // further right, so (2, 1) takes bitmap (1, 1), index 17.
        Rect r = {1, 1, 7, 8};
        Rect dst = {1, 2, 7, 9};
        ASSERT_TRUE(pdra_surface_draw_picture(&fx.b, 8, fx.pal, &g.s, nullptr, &r, &dst));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 9; ++x) {
                bool in = y >= 1 && y < 7 && x >= 2;
                uint8_t idx = in ? fx.pixels[size_t(y) * 8 + (x - 1)] : 0;
                uint32_t want = !in ? 0 : f == HOST_PIXEL_XRGB8888 ? t32[idx] : t16[idx];
                ASSERT_EQ(g.at(x, y), want) << f << " " << x << "," << y;
            }
        EXPECT_TRUE(g.guards_intact());
    }
}

// The 32-bit row copy looks up eight indexes at a time, then the rest one
// by one: widths around multiples of eight, from every source alignment,
// each pixel its own entry, nothing written past a row's end.
TEST(PdraPixels, RowCopy32WidthsAroundEightFromEveryAlignment) {
    uint32_t table[256];
    // Each entry has its index in the top byte and 255 minus the index in the other three, so no
    // two are equal and none is 0xDEADBEEF. A copy that drops the top byte is noticed as well.
    for (int i = 0; i < 256; ++i) table[i] = 0x01000000u * uint32_t(i) + 0x10101u * uint32_t(255 - i);
    std::vector<uint8_t> src(8 + 3 * 64);
    // 37 is odd, so the 200 bytes all differ and reading a neighbour's index gives a wrong pixel.
    // The furthest read is 7 + 2 * 64 + 32 = 167, inside the buffer.
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 37 + 11);
    // Destination rows hold 40 pixels, more than the widest copy of 33, so each row has spare
    // pixels that must keep their marker.
    const int32_t src_stride = 64, pitch = 4 * 40, rows = 3;
    for (int32_t width : {0, 1, 7, 8, 9, 15, 16, 17, 24, 31, 33}) {
        for (int32_t shift = 0; shift < 8; ++shift) {
            std::vector<uint32_t> dst(size_t(pitch / 4) * rows, 0xDEADBEEFu);
            pdra_copy_rows32(src.data() + shift, src_stride, reinterpret_cast<uint8_t *>(dst.data()), pitch, width,
                             rows, table);
            for (int32_t y = 0; y < rows; ++y)
                for (int32_t x = 0; x < pitch / 4; ++x) {
                    const uint32_t want =
                        x < width ? table[src[size_t(shift + y * src_stride + x)]] : 0xDEADBEEFu;
                    ASSERT_EQ(dst[size_t(y) * (pitch / 4) + size_t(x)], want)
                        << "width " << width << " shift " << shift << " at " << x << "," << y;
                }
        }
    }
}

TEST(PwinBlend, DissolveStepsPerField) {
    std::mt19937 rng(5);
    for (auto f : kFormats) {
        Guarded a(f, 7, 3), b(f, 7, 3), out(f, 7, 3);
        uint32_t mask = f == HOST_PIXEL_XRGB8888 ? 0xFFFFFF : f == HOST_PIXEL_RGB555 ? 0x7FFF : 0xFFFF;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) {
                // Masked so that unused bits start clear; the memcmp checks below compare whole
                // pixels.
                uint32_t va = rng() & mask, vb = rng() & mask;
                std::memcpy(a.s.pixels + y * a.s.pitch + x * host_pixel_bytes(f), &va, host_pixel_bytes(f));
                std::memcpy(b.s.pixels + y * b.s.pitch + x * host_pixel_bytes(f), &vb, host_pixel_bytes(f));
            }
        const int n = 7;
        Rect all = {0, 0, 3, 7};
        // Step 0 has to give A exactly and step n exactly B, with no rounding left over at either
        // end.
        pwin_blend_pixels(&a.s, &b.s, &out.s, &all, 0, n);
        EXPECT_EQ(std::memcmp(out.s.pixels, a.s.pixels, size_t(a.s.pitch) * 3), 0);
        pwin_blend_pixels(&a.s, &b.s, &out.s, &all, n, n);
        EXPECT_EQ(std::memcmp(out.s.pixels, b.s.pixels, size_t(a.s.pitch) * 3), 0);
        pwin_blend_pixels(&a.s, &b.s, &out.s, &all, 3, n);
        struct F { int shift, bits; };
        std::vector<F> fields = f == HOST_PIXEL_RGB565   ? std::vector<F>{{11, 5}, {5, 6}, {0, 5}}
                                : f == HOST_PIXEL_RGB555 ? std::vector<F>{{10, 5}, {5, 5}, {0, 5}}
                                                         : std::vector<F>{{16, 8}, {8, 8}, {0, 8}};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) {
                uint32_t want = 0;
                for (auto fl : fields) {
                    int m = (1 << fl.bits) - 1;
                    int fa = (a.at(x, y) >> fl.shift) & m, fb = (b.at(x, y) >> fl.shift) & m;
                    // The two shares are divided separately and each is cut down. With fa = 10, fb
                    // = 5: 10 - 30 / 7 + 15 / 7 = 10 - 4 + 2 = 8, where one division of the mixed
                    // sum, 55 / 7, gives 7. The sum cannot pass the field's maximum, so nothing
                    // carries into the next field.
                    want |= uint32_t(fa - fa * 3 / n + fb * 3 / n) << fl.shift;
                }
                ASSERT_EQ(out.at(x, y), want) << f;
                ASSERT_EQ(out.at(x, y) & ~mask, 0u);
            }
        EXPECT_TRUE(out.guards_intact());

        // A block placed at (1, 2) of the destination reads A and B from
        // their top-left pixels; what pokes out is cut.
        Guarded placed(f, 7, 3);
        // Row 1, column 2 of the destination takes pixel (0, 0) of the sources, so (6, 2) takes
        // (4, 1). The size reaches beyond the surface and must be cut there.
        Rect r = {1, 2, 10, 20};
        pwin_blend_pixels(&a.s, &b.s, &placed.s, &r, n, n);
        EXPECT_EQ(placed.at(2, 1), b.at(0, 0));
        EXPECT_EQ(placed.at(6, 2), b.at(4, 1));
        EXPECT_EQ(placed.at(1, 1), 0u);
        EXPECT_EQ(placed.at(2, 0), 0u);
        EXPECT_TRUE(placed.guards_intact());
        // Top equals bottom, so the blend must write nothing even at a middle step.
        Rect nothing = {1, 1, 1, 5};
        Guarded untouched(f, 7, 3);
        pwin_blend_pixels(&a.s, &b.s, &untouched.s, &nothing, 3, n);
        EXPECT_EQ(untouched.picture(1).find('?'), std::string::npos);
    }
}

} // namespace
