// Placement, hit tests and the unscaled draws against a plain reference:
// decode the sprite, then place it pixel by pixel.
#include <gtest/gtest.h>

#include "fatal_expect.h"
#include "host/bytes.h"
#include "sprite_draw_support.h"
#include "view/sprite.h"

namespace {

template <typename P>
void reference_draw(const SpritePicture &p, const Rect &clip, Point where, bool hflip, bool vflip, const P *table,
                    GuardedSurface<P> &s) {
    const int hot_h = hflip ? p.width - p.hot_h : p.hot_h, hot_v = vflip ? p.height - p.hot_v : p.hot_v;
    const int top = where.v - hot_v, left = where.h - hot_h;
    for (int r = 0; r < p.height; ++r)
        for (int c = 0; c < p.width; ++c) {
            const size_t i = static_cast<size_t>(r) * p.width + c;
            if (!p.opaque[i]) continue;
            const int y = vflip ? top + p.height - 1 - r : top + r;
            const int x = hflip ? left + p.width - 1 - c : left + c;
            if (y < clip.top || y >= clip.bottom || x < clip.left || x >= clip.right) continue;
            s.at(y, x) = table[p.index[i]];
        }
}

template <typename P>
void draw_into(const uint8_t *d, const Rect &clip, Point where, bool hflip, bool vflip, const P *table,
               GuardedSurface<P> &s) {
    if constexpr (sizeof(P) == 2)
        sprite_draw16(d, &clip, where, hflip, vflip, table, s.origin(), s.pitch);
    else
        sprite_draw32(d, &clip, where, hflip, vflip, table, s.origin(), s.pitch);
}

template <typename P>
void random_draws(uint32_t seed) {
    std::mt19937 rng(seed);
    P table[256];
    for (P &t : table) t = static_cast<P>(rng());
    for (int t = 0; t < 300; ++t) {
        const SpritePicture p = random_sprite_picture(rng, 1 + static_cast<int>(rng() % 90), 1 + static_cast<int>(rng() % 40));
        const std::vector<uint8_t> d = encode_sprite(p);
        ASSERT_FALSE(d.empty());
        const int sw = 80, sh = 50;
        // Clips inside the surface, some cutting the sprite on any side.
        const int16_t ct = static_cast<int16_t>(rng() % 25), cl = static_cast<int16_t>(rng() % 40);
        const Rect clip{ct, cl, static_cast<int16_t>(ct + rng() % (sh - ct + 1)),
                        static_cast<int16_t>(cl + rng() % (sw - cl + 1))};
        const Point where{static_cast<int16_t>(static_cast<int>(rng() % 90) - 20),
                          static_cast<int16_t>(static_cast<int>(rng() % 140) - 30)};
        const bool hflip = rng() % 2, vflip = rng() % 2;
        GuardedSurface<P> got(sw, sh, t), want(sw, sh, t);
        draw_into<P>(d.data(), clip, where, hflip, vflip, table, got);
        reference_draw<P>(p, clip, where, hflip, vflip, table, want);
        ASSERT_EQ(got.mem, want.mem) << "draw " << t << " " << p.width << "x" << p.height << " at " << where.v << ","
                                     << where.h << " flips " << hflip << vflip << " clip " << clip.top << ","
                                     << clip.left << "," << clip.bottom << "," << clip.right;
    }
}

TEST(SpriteDraw, RandomSpritesClipsAndFlipsMatchTheReference) {
    random_draws<uint16_t>(1);   // 565 and 555 draw alike: table entries are copied
    random_draws<uint32_t>(2);
}

// Literal runs are looked up eight columns at a time, then one by one: runs
// around multiples of eight, cut by the clip on the left, on the right or
// both, drawn plain and flipped either way, against the reference.
TEST(SpriteDraw, LiteralRunsOfEveryLengthCutAtEitherEdge) {
    struct Case { int length, cut_left, cut_right; };
    const Case cases[] = {
        {1, 0, 0},  {7, 0, 0},  {8, 0, 0},  {9, 0, 0},   {15, 0, 0}, {16, 0, 0}, {17, 0, 0}, {63, 0, 0},
        {70, 0, 0},                                        // longer than one op holds: two runs
        {16, 1, 0}, {16, 7, 0}, {16, 8, 0}, {16, 9, 0},   // cut on the left
        {16, 0, 1}, {16, 0, 8}, {16, 0, 9}, {17, 0, 15}, // cut on the right
        {24, 3, 5}, {24, 8, 8}, {40, 9, 17}, {9, 4, 4},  // cut on both sides
        {12, 0, 12}, {12, 12, 0},                           // nothing left visible
    };
    uint32_t table[256];
    uint16_t table16[256];
    for (int i = 0; i < 256; ++i) {
        table[i] = 0x01000000u * static_cast<uint32_t>(i) + 0x10101u * static_cast<uint32_t>(255 - i);
        table16[i] = static_cast<uint16_t>(i * 257);
    }
    for (const Case &k : cases) {
        // Two rows: a clear margin, the literal run of distinct indexes, a
        // clear margin; the second row the same run the other way round.
        SpritePicture p;
        p.width = k.length + 6;
        p.height = 2;
        p.hot_h = p.width / 2;
        p.index.assign(static_cast<size_t>(p.width) * 2, 0);
        p.opaque.assign(p.index.size(), 0);
        for (int c = 0; c < k.length; ++c) {
            p.index[static_cast<size_t>(3 + c)] = static_cast<uint8_t>(1 + c * 3);
            p.index[static_cast<size_t>(p.width + 3 + c)] = static_cast<uint8_t>(250 - c * 3);
            p.opaque[static_cast<size_t>(3 + c)] = p.opaque[static_cast<size_t>(p.width + 3 + c)] = 1;
        }
        const std::vector<uint8_t> d = encode_sprite(p);
        ASSERT_FALSE(d.empty());
        const Point where{2, 50};
        for (int flip = 0; flip < 4; ++flip) {
            const bool hflip = flip & 1, vflip = flip & 2;
            // The run's columns on the surface: three in from the sprite's
            // left edge whichever way it is drawn (the margins are equal).
            const int left = where.h - (hflip ? p.width - p.hot_h : p.hot_h);
            const int16_t first = static_cast<int16_t>(left + 3), last = static_cast<int16_t>(left + 3 + k.length);
            const Rect clip{0, static_cast<int16_t>(first + k.cut_left), 10, static_cast<int16_t>(last - k.cut_right)};
            GuardedSurface<uint32_t> got(100, 10, 7), want(100, 10, 7);
            draw_into<uint32_t>(d.data(), clip, where, hflip, vflip, table, got);
            reference_draw<uint32_t>(p, clip, where, hflip, vflip, table, want);
            EXPECT_EQ(got.mem, want.mem) << "length " << k.length << " cut " << k.cut_left << "/" << k.cut_right
                                         << " flips " << hflip << vflip;
            GuardedSurface<uint16_t> got16(100, 10, 7), want16(100, 10, 7);
            draw_into<uint16_t>(d.data(), clip, where, hflip, vflip, table16, got16);
            reference_draw<uint16_t>(p, clip, where, hflip, vflip, table16, want16);
            EXPECT_EQ(got16.mem, want16.mem) << "length " << k.length << " cut " << k.cut_left << "/" << k.cut_right
                                             << " flips " << hflip << vflip << " (16-bit)";
        }
    }
}

// A small hand-made sprite: 4 x 3, rows: fill 4 of index 1; clear 1, op 0
// 3; literal 2, 3, 4 then op 0 1.
std::vector<uint8_t> small_sprite(int hot_v, int hot_h) {
    std::vector<uint8_t> d(SPRI_OFF_ROWS, 0);
    le_store_i32(&d[0], 0x50000);
    le_store_u32(&d[4], fourcc("SPRI"));
    le_store_i16(&d[SPRI_OFF_HEIGHT], 3);
    le_store_i16(&d[SPRI_OFF_WIDTH], 4);
    le_store_i16(&d[SPRI_OFF_HOT_V], static_cast<int16_t>(hot_v));
    le_store_i16(&d[SPRI_OFF_HOT_H], static_cast<int16_t>(hot_h));
    const std::vector<uint8_t> rows = {2, 0, spri_code(2, 4), 1,                               // row 0
                                       2, 0, spri_code(1, 1), spri_code(0, 3),                 // row 1
                                       6, 0, spri_code(3, 3), 2, 3, 4, spri_code(0, 0), spri_code(0, 1)};   // row 2
    d.insert(d.end(), rows.begin(), rows.end());
    return d;
}

TEST(SpriteDraw, TopClippedOpAboveShowsTheLastHiddenRow) {
    const std::vector<uint8_t> d = small_sprite(0, 0);
    const uint32_t table[256] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
    GuardedSurface<uint32_t> s(10, 10, 5);
    const uint32_t bg = s.at(1, 0);
    const Rect clip{1, 0, 10, 10};   // row 0 hidden
    sprite_draw32(d.data(), &clip, Point{0, 0}, 0, 0, table, s.origin(), s.pitch);
    EXPECT_EQ(s.at(1, 0), bg) << "clear";
    EXPECT_EQ(s.at(1, 1), 0xA1u) << "op 0 shows the hidden row's colour";
    EXPECT_EQ(s.at(1, 3), 0xA1u);
    EXPECT_EQ(s.at(2, 0), 0xA2u);
    EXPECT_EQ(s.at(2, 3), 0xA1u) << "op 0 after a zero-count op 0 copies the row above";
    EXPECT_EQ(s.at(0, 1), GuardedSurface<uint32_t>(10, 10, 5).at(0, 1)) << "the hidden row is not drawn";
}

TEST(SpriteDraw, FlippedBottomClippedOpAboveRefersToTheSpriteRowAbove) {
    const std::vector<uint8_t> d = small_sprite(0, 0);
    const uint32_t table[256] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
    GuardedSurface<uint32_t> s(10, 10, 6);
    // Flipped vertically, rows land bottom-up: sprite row 0 at screen row 2,
    // row 1 at 1, row 2 at 0. Clip off screen row 2: row 0 is hidden.
    const Rect clip{0, 0, 2, 10};
    sprite_draw32(d.data(), &clip, Point{3, 0}, 0, 1, table, s.origin(), s.pitch);
    EXPECT_EQ(s.at(1, 1), 0xA1u);
    EXPECT_EQ(s.at(1, 3), 0xA1u);
    EXPECT_EQ(s.at(0, 0), 0xA2u);
    EXPECT_EQ(s.at(0, 3), 0xA1u);
}

TEST(SpriteDraw, OpAboveInTheFirstRowShowsEntryZeroAndIsOpaque) {
    std::vector<uint8_t> d = small_sprite(0, 0);
    d[SPRI_OFF_ROWS + 2] = spri_code(0, 4);   // row 0: op 0 x 4, then the (now extra) index byte
    d[SPRI_OFF_ROWS + 3] = spri_code(0, 0);
    const uint32_t table[256] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
    GuardedSurface<uint32_t> s(10, 10, 7);
    const Rect clip{0, 0, 10, 10};
    sprite_draw32(d.data(), &clip, Point{0, 0}, 0, 0, table, s.origin(), s.pitch);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s.at(0, x), 0xA0u);
    EXPECT_EQ(sprite_hit_test(d.data(), 0, Point{0, 0}, 0, Point{0, 2}), 1);
}

TEST(SpriteDraw, AZeroCountFillStillConsumesItsIndexByte) {
    std::vector<uint8_t> d(SPRI_OFF_ROWS, 0);
    le_store_i32(&d[0], 0x50000);
    le_store_u32(&d[4], fourcc("SPRI"));
    le_store_i16(&d[SPRI_OFF_HEIGHT], 1);
    le_store_i16(&d[SPRI_OFF_WIDTH], 3);
    // fill 0 of index 9, then a literal of 3: the 9 is data, not a code.
    d.insert(d.end(), {6, 0, spri_code(2, 0), 9, spri_code(3, 3), 1, 2, 3});
    ASSERT_EQ(sprite_check_data(d.data(), d.size()), 0);
    uint32_t table[256] = {};
    for (int i = 0; i < 256; ++i) table[i] = 0x100u + i;
    GuardedSurface<uint32_t> s(4, 1, 9);
    const Rect clip{0, 0, 1, 4};
    sprite_draw32(d.data(), &clip, Point{0, 0}, 0, 0, table, s.origin(), s.pitch);
    EXPECT_EQ(s.at(0, 0), 0x101u);
    EXPECT_EQ(s.at(0, 1), 0x102u);
    EXPECT_EQ(s.at(0, 2), 0x103u);
    EXPECT_EQ(sprite_hit_test(d.data(), 0, Point{0, 0}, 0, Point{0, 2}), 1);
}

TEST(SpriteDraw, FlipMirrorsTheHotSpot) {
    std::vector<uint8_t> d(SPRI_OFF_ROWS, 0);
    le_store_i32(&d[0], 0x50000);
    le_store_u32(&d[4], fourcc("SPRI"));
    le_store_i16(&d[SPRI_OFF_HEIGHT], 1);
    le_store_i16(&d[SPRI_OFF_WIDTH], 10);
    le_store_i16(&d[SPRI_OFF_HOT_H], 2);
    d.insert(d.end(), {2, 0, spri_code(2, 10), 1});
    Rect r;
    sprite_bounds(d.data(), 1, Point{0, 100}, 0, &r);
    EXPECT_EQ(r.left, 92);
    EXPECT_EQ(r.right, 102) << "columns 92 to 101";
    sprite_bounds(d.data(), 0, Point{0, 100}, 0, &r);
    EXPECT_EQ(r.left, 98);
    // Missing the clip: nothing drawn and no row read (a broken row would stop).
    d.resize(SPRI_OFF_ROWS);
    d.insert(d.end(), {2, 0, spri_code(2, 1), 1});   // counts short of the width
    GuardedSurface<uint32_t> s(10, 10, 8), before(10, 10, 8);
    const uint32_t table[256] = {};
    const Rect clip{0, 0, 10, 10};
    sprite_draw32(d.data(), &clip, Point{0, 200}, 0, 0, table, s.origin(), s.pitch);
    sprite_draw32(d.data(), &clip, Point{-1, 5}, 0, 0, table, s.origin(), s.pitch);
    EXPECT_EQ(s.mem, before.mem);
}

TEST(SpriteHit, PixelsEdgesAndScaled) {
    const std::vector<uint8_t> d = small_sprite(1, 1);   // placed at (where - 1)
    const Point where{10, 20};
    struct Case {
        int16_t v, h;
        int16_t want;
    };
    const Case cases[] = {
        {9, 19, 1},   // row 0, column 0: fill
        {10, 19, 0},  // row 1, column 0: clear
        {10, 21, 1},  // op 0 run: opaque though it stores no colour
        {11, 22, 1},  // row 2 last column: op 0 after an empty op 0
        {9, 23, 0},   // right edge: misses
        {12, 19, 0},  // bottom edge: misses
        {8, 19, 0},   // above
        {9, 18, 0},   // left
    };
    for (const Case &c : cases) EXPECT_EQ(sprite_hit_test(d.data(), 0, where, 0, Point{c.v, c.h}), c.want) << c.v << "," << c.h;
    // Flipped horizontally, column 0 is the right-most: the clear pixel of row 1 moves.
    EXPECT_EQ(sprite_hit_test(d.data(), 1, where, 0, Point{10, 22}), 0);
    EXPECT_EQ(sprite_hit_test(d.data(), 1, where, 0, Point{10, 19}), 1);
    // Scaled: twice the size, about the port origin.
    EXPECT_EQ(sprite_hit_test_scaled(d.data(), Point{20, 40}, Point{6, 8}, Point{21, 38}), 0);   // maps to row 1 col 0
    EXPECT_EQ(sprite_hit_test_scaled(d.data(), Point{20, 40}, Point{6, 8}, Point{21, 40}), 1);
    EXPECT_EQ(sprite_hit_test_scaled(d.data(), Point{20, 40}, Point{0, 8}, Point{21, 40}), 0) << "zero height";
    EXPECT_EQ(sprite_hit_test_scaled(d.data(), Point{20, 40}, Point{6, 0}, Point{21, 40}), 0) << "zero width";
}

TEST(SpriteDraw, WrongVersionStops) {
    std::vector<uint8_t> d = small_sprite(0, 0);
    le_store_i32(&d[0], 0x40000);
    const uint16_t t16[256] = {};
    const uint32_t t32[256] = {};
    uint32_t px32[4];
    uint16_t px16[4];
    const Rect clip{0, 0, 1, 1};
    Rect r;
    EXPECT_NE(fatal_text_of([&] { sprite_bounds(d.data(), 0, Point{0, 0}, 0, &r); }).find("Source file:\tsprite"), std::string::npos);
    EXPECT_NE(fatal_text_of([&] { sprite_hit_test(d.data(), 0, Point{0, 0}, 0, Point{0, 0}); }).find("Source file:\tsprite"), std::string::npos);
    EXPECT_NE(fatal_text_of([&] { sprite_hit_test_scaled(d.data(), Point{0, 0}, Point{1, 1}, Point{0, 0}); }).find("Source file:\tsprite"),
              std::string::npos);
    EXPECT_NE(fatal_text_of([&] { sprite_draw16(d.data(), &clip, Point{0, 0}, 0, 0, t16, px16, 1); }).find("Source file:\tsprite"),
              std::string::npos);
    EXPECT_NE(fatal_text_of([&] { sprite_draw32(d.data(), &clip, Point{0, 0}, 0, 0, t32, px32, 1); }).find("Source file:\tsprite"),
              std::string::npos);
}

} // namespace
