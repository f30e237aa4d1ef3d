// Scaled draws and their row programs, by properties: the step pattern,
// row stepping, agreement with the unscaled draw, the ink combines, the
// depth test, and the program buffer's limits.
#include <gtest/gtest.h>

#include "fatal_expect.h"
#include "host/bytes.h"
#include "sprite_draw_support.h"
#include "view/sprite.h"
#include "view/sprite_scaler.h"

namespace {

// L[i]: the integer nearest to i * short / long, halves going down.
int64_t nearest(int64_t num, int64_t den) {   // round half down of num / den, num >= 0
    // Adding den - 1 instead of den before the division sends exact halves down: 2 / 4 gives (4 +
    // 3) / 8 = 0, while 3 / 4 gives (6 + 3) / 8 = 1.
    return (2 * num + den - 1) / (2 * den);
}

// An independent model of the b table: entry k is the source column that destination column k
// shows. It shares no code with sprite_step_tables, so the random comparison below means
// something.
std::vector<int32_t> expected_b(int32_t w, int32_t w2) {
    std::vector<int32_t> b(w2);
    if (w <= w2) {
        // Rounding can reach w near the right edge, hence the cap. For 2 to 5, k = 4 gives 8 / 5 =
        // 1.6, which rounds to 2 and is held at column 1.
        for (int32_t k = 0; k < w2; ++k) b[k] = static_cast<int32_t>(std::min<int64_t>(nearest(int64_t{k} * w, w2), w - 1));
    } else {
        // B[j] = the first i with L[i] >= j, L[i] = nearest(i * w2 / w).
        int32_t i = 0;
        // Column i carries over from one j to the next because L never decreases. For 6 to 4, L is
        // 0 1 1 2 3 3, so the first columns reaching 0, 1, 2 and 3 are 0, 1, 3 and 4. Column w - 1
        // already rounds to at least w2 - 1, so i stays inside the sprite.
        for (int32_t j = 0; j < w2; ++j) {
            while (nearest(int64_t{i} * w2, w) < j) ++i;
            b[j] = i;
        }
    }
    return b;
}

TEST(SpriteSteps, TablesFollowTheNearestColumn) {
    struct Case {
        int32_t w, w2;
        std::vector<int32_t> b;
    };
    // The cases cover widening, narrowing, widening where the last column needs the cap, and equal
    // widths, which must give the identity.
    const Case cases[] = {{4, 6, {0, 1, 1, 2, 3, 3}}, {6, 4, {0, 1, 3, 4}}, {2, 5, {0, 0, 1, 1, 1}}, {3, 3, {0, 1, 2}}};
    for (const Case &c : cases) {
        // Both tables get one entry more than their width; only the first w2 entries of b are
        // compared.
        std::vector<int32_t> a(c.w + 1), b(c.w2 + 1);
        sprite_step_tables(c.w, c.w2, a.data(), b.data());
        EXPECT_EQ(std::vector<int32_t>(b.begin(), b.begin() + c.w2), c.b) << c.w << " to " << c.w2;
    }
    std::mt19937 rng(3);
    for (int t = 0; t < 400; ++t) {
        const int32_t w = 1 + static_cast<int32_t>(rng() % 300), w2 = 1 + static_cast<int32_t>(rng() % 600);
        std::vector<int32_t> a(w + 1), b(w2 + 1);
        sprite_step_tables(w, w2, a.data(), b.data());
        ASSERT_EQ(std::vector<int32_t>(b.begin(), b.begin() + w2), expected_b(w, w2)) << w << " to " << w2;
        // The row programs use b[k] as an index into a source row of w pixels, so an entry equal
        // to w would read beyond it.
        for (int32_t k = 0; k < w2; ++k) ASSERT_LT(b[k], w) << "never past the sprite";
    }
}

// Every generator kind at every count on random data gives
// combine(d[k], s[B[k]]).
TEST(SpriteRowPrograms, EveryKindAndCountCombinesTheSteppedSource) {
    // Groups 1 to 3 narrow and 4 to 6 widen, each trio running through formats 0, 1 and 2. Format
    // 2 has 32-bit pixels, the other two 16-bit ones. The routine is generated once per group and
    // ink, then run at each count up to w2.
    std::mt19937 rng(4);
    const int formats[6] = {0, 1, 2, 0, 1, 2};
    for (int group = 1; group <= 6; ++group) {
        const bool enlarge = group >= 4;
        const bool wide = formats[group - 1] == 2;
        for (int ink = 1; ink <= 9; ++ink) {
            int32_t w = 1 + static_cast<int32_t>(rng() % 40), w2 = 1 + static_cast<int32_t>(rng() % 40);
            // Widening groups accept equal widths, so a swap is enough here.
            if (enlarge && w2 < w) std::swap(w, w2);
            // Narrowing groups need w strictly greater than w2. A swap cannot separate equal
            // widths, so w then grows by one: 7 and 7 become 8 and 7.
            if (!enlarge && w2 >= w) std::swap(w, w2), w += w == w2;
            std::vector<int32_t> a(w + 1), b(w2 + 1);
            sprite_step_tables(w, w2, a.data(), b.data());
            ASSERT_NE(sprite_scaler_table[group - 1][ink], nullptr);
            const SpriteRowRoutine routine = sprite_scaler_table[group - 1][ink](w, w2, a.data(), b.data());
            for (int32_t count = 1; count <= w2; ++count) {
                // The destination has four spare pixels past w2. Since whole vectors are compared,
                // a program that writes beyond count fails, even when count is w2.
                std::vector<uint32_t> s(w), d(w2 + 4);
                // Values for 16-bit formats are masked so that the narrowing copy below loses
                // nothing and the comparison can stay in 32-bit words.
                for (uint32_t &x : s) x = wide ? rng() : rng() & 0xFFFF;
                for (uint32_t &x : d) x = wide ? rng() : rng() & 0xFFFF;
                std::vector<uint32_t> want = d;
                // Pixels from count onward keep the copy of d, so they are expected unchanged.
                for (int32_t k = 0; k < count; ++k) want[k] = sprite_combine(formats[group - 1], ink, d[k], s[b[k]]);
                if (wide) {
                    routine(s.data(), d.data(), count);
                } else {
                    // The routine steps through memory by pixel size, so 16-bit formats need real
                    // 16-bit rows; the result is widened again for the shared comparison.
                    std::vector<uint16_t> s16(s.begin(), s.end()), d16(d.begin(), d.end());
                    routine(s16.data(), d16.data(), count);
                    d.assign(d16.begin(), d16.end());
                }
                ASSERT_EQ(d, want) << "group " << group << " ink " << ink << " " << w << " to " << w2 << " count " << count;
            }
        }
        // Ink 0 has no generator, so its slot is null and callers must not call through it.
        for (int ink : {0}) EXPECT_EQ(sprite_scaler_table[group - 1][ink], nullptr);
    }
    // Copying and XOR do not depend on where the channels lie, so one generator can serve both
    // 16-bit formats. The table is indexed by group - 1: this compares groups 2 and 1, the next
    // line groups 5 and 4.
    EXPECT_EQ(sprite_scaler_table[1][8], sprite_scaler_table[0][8]) << "565 and 555 share copy";
    EXPECT_EQ(sprite_scaler_table[4][9], sprite_scaler_table[3][9]) << "and XOR";
}

TEST(SpriteRowPrograms, CombineExamples) {
    // White on white loses the low bit of each channel: halving first gives 15 + 15 = 30 and 31 +
    // 31 = 62, and 30, 62, 30 packs to 0xF7DE.
    EXPECT_EQ(sprite_combine(0, 4, 0xFFFF, 0xFFFF), 0xF7DEu);
    for (int f = 0; f < 3; ++f)
        for (uint32_t x : {0x1234u, 0xFFFFu, 0x8421u, 0x7BCDu}) {
            // Unlike ink 4 above, inks 1 and 7 must return equal inputs exactly, low bits
            // included.
            EXPECT_EQ(sprite_combine(f, 1, x, x), x) << f;
            EXPECT_EQ(sprite_combine(f, 7, x, x), x) << f;
            EXPECT_EQ(sprite_combine(f, 9, sprite_combine(f, 9, x, 0x5A5A), 0x5A5A), x) << "XOR twice restores";
        }
    // Ink 7 with black leaves an eighth of the destination.
    EXPECT_EQ(sprite_combine(0, 7, 0xFFFF, 0), 0x18E3u);
    // Each channel is 0xF0 = 240, and 240 / 8 = 30 = 0x1E.
    EXPECT_EQ(sprite_combine(2, 7, 0x00F0F0F0, 0), 0x001E1E1Eu);
    // 555: bit 15 is d's for inks 1 and 2, s's for 6, 7 and 8, 0 for 3-5, d ^ s for 9.
    const uint32_t d = 0x8000 | 0x1234, s = 0x0555;
    // Here only d has bit 15 set, so inks 3 to 5 and inks 6 to 8 both give 0. The second
    // expectation swaps the operands and tells them apart: 3 to 5 still give 0, while 6 to 8 now
    // take the set bit from the source.
    for (int ink = 1; ink <= 9; ++ink) {
        const uint32_t bit = sprite_combine(1, ink, d, s) & 0x8000;
        const uint32_t want = ink <= 2 ? 0x8000 : ink <= 5 ? 0 : ink <= 8 ? 0 : 0x8000;
        EXPECT_EQ(bit, want) << "ink " << ink;
        EXPECT_EQ(sprite_combine(1, ink, s, d) & 0x8000, ink <= 2 ? 0u : ink <= 5 ? 0u : 0x8000u) << "ink " << ink;
    }
    // 32-bit: the top byte blends toward the source's (0 for table entries).
    EXPECT_EQ(sprite_combine(2, 4, 0xFF000000, 0) >> 24, 0x7Fu);
    // Ink 8 replaces the whole word, so the destination's top byte 0xFF becomes the source's 0
    // instead of being kept.
    EXPECT_EQ(sprite_combine(2, 8, 0xFF123456, 0x00ABCDEF), 0x00ABCDEFu);
}

// The steps share one code buffer and depend on their order: a small capacity must make generation
// stop, the restored capacity must hold a very wide program, and two programs in a row must show
// that the second overwrites the first.
TEST(SpriteRowPrograms, ProgramsThatDoNotFitStopAndANewGenerationReplacesTheOld) {
    std::vector<int32_t> a(101), b(101);
    sprite_step_tables(100, 50, a.data(), b.data());
    sprite_set_code_capacity(64);
    struct Case {
        int group, ink;
        int32_t w, w2;
    };
    // Narrowing and widening are each tried with a plain copy (ink 8) and with ink 3, since all
    // four must notice the limit.
    for (const Case &c : {Case{1, 8, 100, 50}, Case{4, 8, 50, 100}, Case{1, 3, 100, 50}, Case{4, 3, 50, 100}}) {
        std::vector<int32_t> ca(c.w + 1), cb(c.w2 + 1);
        sprite_step_tables(c.w, c.w2, ca.data(), cb.data());
        const std::string text = fatal_text_of([&] { sprite_scaler_table[c.group - 1][c.ink](c.w, c.w2, ca.data(), cb.data()); });
        EXPECT_NE(text.find("sprite_scaler"), std::string::npos) << text;
    }
    // The capacity outlives this test, so it has to be restored before any other program is
    // generated.
    sprite_set_code_capacity(SPRITE_CODE_BYTES);
    // The largest program within the clamps fits: enlarge over a 32767-wide sprite.
    std::vector<int32_t> wa(32768), wb(4097);
    // 32767 is the largest side an int16_t can hold and 4096 is the width to which scaled draws
    // are clamped. No expectation follows: it is enough that generation returns.
    sprite_step_tables(32767, 4096, wa.data(), wb.data());
    sprite_scaler_table[0][3](32767, 4096, wa.data(), wb.data());
    // A routine kept from an earlier generation runs the new program.
    std::vector<int32_t> a2(3), b2(5);
    sprite_step_tables(2, 4, a2.data(), b2.data());
    // For 2 to 4 this program would read columns 0, 0, 1, 1, so its first two pixels from src
    // would be 10 and 10.
    const SpriteRowRoutine first = sprite_scaler_table[5][8](2, 4, a2.data(), b2.data());
    std::vector<int32_t> a3(5), b3(3);
    sprite_step_tables(4, 2, a3.data(), b3.data());
    sprite_scaler_table[2][8](4, 2, a3.data(), b3.data());   // 4 to 2: columns 0 and 2
    const uint32_t src[4] = {10, 11, 12, 13};
    uint32_t dst[4] = {0, 0, 0, 0};
    // Calling the older pointer yields 10 and 12, columns 0 and 2 of the 4 to 2 program, which
    // shows that both generations start at the same place. A routine must therefore be used before
    // the next one is generated.
    first(src, dst, 2);
    EXPECT_EQ(dst[0], 10u);
    EXPECT_EQ(dst[1], 12u) << "the buffer holds the last program only";
    ASSERT_NE(sprite_code_buffer(), nullptr);
    // Routines live in this buffer, so none kept from above may be called after it is freed.
    sprite_free_code_buffer();
    EXPECT_EQ(sprite_code_buffer(), nullptr);
}

// ---- whole draws ----

template <typename P>
void draw_scaled(const std::vector<uint8_t> &d, const Rect &clip, Point where, Point size, const P *table,
                 GuardedSurface<P> &s, int ink, int layout = 0, const uint16_t *depth = nullptr, int32_t dpitch = 0,
                 uint16_t z = 0) {
    // The pixel type and the presence of a depth buffer select one of the four entry points, so
    // templated tests can cover them all. Points hold the vertical value first, so size is height,
    // then width.
    if constexpr (sizeof(P) == 2) {
        if (depth)
            sprite_draw_scaled_depth16(d.data(), &clip, where, size, table, s.origin(), s.pitch,
                                       static_cast<int16_t>(layout), static_cast<int16_t>(ink), depth, dpitch, z);
        else
            sprite_draw_scaled16(d.data(), &clip, where, size, table, s.origin(), s.pitch, static_cast<int16_t>(layout),
                                 static_cast<int16_t>(ink));
    } else {
        // The 32-bit entry points take no layout, so that argument is ignored on this path.
        if (depth)
            sprite_draw_scaled_depth32(d.data(), &clip, where, size, table, s.origin(), s.pitch,
                                       static_cast<int16_t>(ink), depth, dpitch, z);
        else
            sprite_draw_scaled32(d.data(), &clip, where, size, table, s.origin(), s.pitch, static_cast<int16_t>(ink));
    }
}

// An opaque sprite whose pixel (r, c) has index r * w + c (w * h <= 256).
std::vector<uint8_t> numbered_sprite(int w, int h) {
    SpritePicture p;
    p.width = w;
    p.height = h;
    for (int i = 0; i < w * h; ++i) p.index.push_back(static_cast<uint8_t>(i)), p.opaque.push_back(1);
    return encode_sprite(p);
}

// Table entries are distinct and ink 8 copies them, so each drawn pixel reveals exactly which
// sprite pixel it came from.
TEST(SpriteScaled, ColumnsFollowTheStepTableAndRowsTheRowStep) {
    uint32_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = 0x1000u + i;
    struct Case {
        int w, h, w2, h2;
        std::vector<int> cols;
    };
    const Case cases[] = {{4, 3, 6, 7, {0, 1, 1, 2, 3, 3}}, {6, 5, 4, 2, {0, 1, 3, 4}}, {2, 4, 5, 9, {0, 0, 1, 1, 1}}};
    for (const Case &c : cases)
        for (int clip_top : {0, 1, 3}) {
            // A clip top of 1 or 3 makes the draw start partway down, where the row step must be
            // the same as if the hidden rows had been walked. With a drawn height of 2 and a clip
            // top of 3 there is no row to check.
            const std::vector<uint8_t> d = numbered_sprite(c.w, c.h);
            GuardedSurface<uint32_t> s(20, 20, 1);
            const Rect clip{static_cast<int16_t>(clip_top), 0, 20, 20};
            draw_scaled<uint32_t>(d, clip, Point{0, 0}, Point{static_cast<int16_t>(c.h2), static_cast<int16_t>(c.w2)},
                                  table, s, 8);
            for (int r = clip_top; r < c.h2; ++r)
                for (int k = 0; k < c.w2; ++k) {
                    // Rows round down, unlike columns, which go to the nearest: 3 rows drawn as 7
                    // read rows 0 0 0 1 1 2 2.
                    const int src_row = r * c.h / c.h2;
                    ASSERT_EQ(s.at(r, k), table[src_row * c.w + c.cols[k]]) << c.w << " to " << c.w2 << " row " << r
                                                                            << " col " << k << " clip " << clip_top;
                }
        }
}

// Uses the unscaled draw as the reference: a scaled draw at the sprite's own size must produce the
// same memory for random clips, positions and flips.
template <typename P>
void equal_sizes_match_unscaled(uint32_t seed) {
    std::mt19937 rng(seed);
    P table[256];
    for (P &t : table) t = static_cast<P>(rng());
    for (int t = 0; t < 150; ++t) {
        const SpritePicture p = random_sprite_picture(rng, 1 + static_cast<int>(rng() % 60), 1 + static_cast<int>(rng() % 30));
        const std::vector<uint8_t> d = encode_sprite(p);
        const int16_t ct = static_cast<int16_t>(rng() % 20), cl = static_cast<int16_t>(rng() % 30);
        // The clip stays within the 40 x 70 surface but may be empty, because bottom can equal top
        // and right can equal left.
        const Rect clip{ct, cl, static_cast<int16_t>(ct + rng() % (40 - ct + 1)), static_cast<int16_t>(cl + rng() % (70 - cl + 1))};
        const Point where{static_cast<int16_t>(static_cast<int>(rng() % 60) - 10), static_cast<int16_t>(static_cast<int>(rng() % 90) - 10)};
        const bool hflip = rng() % 2, vflip = rng() % 2;
        GuardedSurface<P> got(70, 40, t), want(70, 40, t);
        // Scaled draws have no flip arguments; a negative height or width asks for the mirrored
        // picture instead.
        const Point size{static_cast<int16_t>(vflip ? -p.height : p.height), static_cast<int16_t>(hflip ? -p.width : p.width)};
        draw_scaled<P>(d, clip, where, size, table, got, 8);
        if constexpr (sizeof(P) == 2)
            sprite_draw16(d.data(), &clip, where, hflip, vflip, table, want.origin(), want.pitch);
        else
            sprite_draw32(d.data(), &clip, where, hflip, vflip, table, want.origin(), want.pitch);
        // The whole allocation is compared, borders included, so a stray write outside the surface
        // fails too.
        ASSERT_EQ(got.mem, want.mem) << "draw " << t << " flips " << hflip << vflip;
    }
}

TEST(SpriteScaled, EqualSizesAtInkEightEqualTheUnscaledDraw) {
    equal_sizes_match_unscaled<uint16_t>(5);
    equal_sizes_match_unscaled<uint32_t>(6);
}

// For every ink each pixel is the combine of the old pixel and the ink-8
// draw's; pixels ink 8 leaves alone stay. Depth draws write exactly the
// ink-8 pixels whose depth is >= z, and never the depth buffer.
template <typename P>
void inks_and_depth(int format, uint32_t seed) {
    // Works by marking: a draw with a one-colour table shows which pixels are covered, a draw with
    // the real table at ink 8 shows their source colours, and the other inks and the depth draws
    // are predicted from those two.
    std::mt19937 rng(seed);
    const P mask = sizeof(P) == 2 ? P(0xFFFF) : P(0x00FFFFFF);
    P table[256], sentinel[256];
    // Colours leave bit 15 clear for 555 and the top byte clear for 32-bit pixels.
    for (P &t : table) t = static_cast<P>(rng() & mask & (format == 1 ? 0x7FFF : 0xFFFFFFFF));
    for (P &t : sentinel) t = static_cast<P>(0xABCD);
    for (int t = 0; t < 60; ++t) {
        const SpritePicture p = random_sprite_picture(rng, 1 + static_cast<int>(rng() % 50), 1 + static_cast<int>(rng() % 30));
        const std::vector<uint8_t> d = encode_sprite(p);
        // Every third draw keeps the sprite's own size, though its sides may still be negative;
        // the depth check on values below needs such draws.
        const bool same = t % 3 == 0;
        const int16_t w2 = same ? static_cast<int16_t>(p.width) : static_cast<int16_t>(1 + rng() % 90);
        const int16_t h2 = same ? static_cast<int16_t>(p.height) : static_cast<int16_t>(1 + rng() % 50);
        const Point size{static_cast<int16_t>(rng() % 2 ? -h2 : h2), static_cast<int16_t>(rng() % 2 ? -w2 : w2)};
        const Rect clip{static_cast<int16_t>(rng() % 10), static_cast<int16_t>(rng() % 10), 50, 80};
        const Point where{static_cast<int16_t>(rng() % 40), static_cast<int16_t>(rng() % 60)};
        GuardedSurface<P> base(80, 50, t);
        for (P &x : base.mem) x = static_cast<P>(x & (format == 1 ? 0x7FFF : ~P(0)));
        GuardedSurface<P> touched = base;
        // The fill differs from the sentinel colour, so after this draw a pixel equals 0xABCD
        // exactly where the sprite was drawn.
        for (P &x : touched.mem) x = static_cast<P>(0x1111);
        draw_scaled<P>(d, clip, where, size, sentinel, touched, 8, format == 1);
        GuardedSurface<P> ink8 = base;
        draw_scaled<P>(d, clip, where, size, table, ink8, 8, format == 1);
        for (int ink = 1; ink <= 9; ++ink) {
            GuardedSurface<P> got = base;
            draw_scaled<P>(d, clip, where, size, table, got, ink, format == 1);
            for (size_t i = 0; i < got.mem.size(); ++i) {
                const P want = touched.mem[i] == P(0xABCD)
                                   ? static_cast<P>(sprite_combine(format, ink, base.mem[i], ink8.mem[i]))
                                   : base.mem[i];
                ASSERT_EQ(got.mem[i], want) << "ink " << ink << " draw " << t << " at " << i;
            }
        }
        // Depth: a random buffer around z.
        std::vector<uint16_t> depth(static_cast<size_t>(base.pitch) * (base.height + 2 * base.G));
        const uint16_t z = static_cast<uint16_t>(1000 + rng() % 100);
        // Odd draws use depths from z - 3 to z + 1, which breaks rows into short visible runs;
        // even ones reach z + 696, so nearly everything is visible with rare gaps.
        for (uint16_t &v : depth) v = static_cast<uint16_t>(z - 3 + rng() % (t % 2 ? 5 : 700));
        const std::vector<uint16_t> depth_before = depth;
        const uint16_t *dorigin = depth.data() + base.G * base.pitch + base.G;
        GuardedSurface<P> dtouched = base;
        for (P &x : dtouched.mem) x = static_cast<P>(0x1111);
        draw_scaled<P>(d, clip, where, size, sentinel, dtouched, 8, format == 1, dorigin, base.pitch, z);
        GuardedSurface<P> dgot = base;
        draw_scaled<P>(d, clip, where, size, table, dgot, 8, format == 1, dorigin, base.pitch, z);
        for (size_t i = 0; i < dgot.mem.size(); ++i) {
            // A depth equal to z counts as visible.
            const bool drawn = touched.mem[i] == P(0xABCD) && depth[i] >= z;
            ASSERT_EQ(dtouched.mem[i] == P(0xABCD), drawn) << "depth draw " << t << " at " << i;
            if (!drawn) { ASSERT_EQ(dgot.mem[i], base.mem[i]); }
            // At other sizes only the set of written pixels is checked, not their colours.
            if (drawn && same) { ASSERT_EQ(dgot.mem[i], ink8.mem[i]) << "equal widths: the same values"; }
        }
        ASSERT_EQ(depth, depth_before) << "the depth buffer is only read";
    }
}

TEST(SpriteScaled, InksCombineWithTheOpaqueDrawAndDepthHidesBehind) {
    inks_and_depth<uint16_t>(0, 7);
    inks_and_depth<uint16_t>(1, 8);
    inks_and_depth<uint32_t>(2, 9);
}

// The clip is far wider than the surface's pitch of 5000, so for the 4097-wide draw only the clamp
// to 4096 ends the row.
TEST(SpriteScaled, WidthClampZeroSidesAndOtherInks) {
    const std::vector<uint8_t> d = numbered_sprite(2, 1);
    uint32_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = 0x100u + i;
    std::vector<uint32_t> surface(5000 * 2, 0);
    const Rect clip{0, 0, 1, 32767};
    sprite_draw_scaled32(d.data(), &clip, Point{0, 0}, Point{1, 4097}, table, surface.data(), 5000, 8);
    EXPECT_EQ(surface[4095], 0x101u);
    EXPECT_EQ(surface[4096], 0u) << "4097 draws 4096";
    EXPECT_EQ(surface[0], 0x100u);
    EXPECT_EQ(surface[1024], 0x100u) << "1024 x 2 / 4096 is a half: it goes down";
    EXPECT_EQ(surface[1025], 0x101u);
    // Cleared so that the counts below see only the draws that must do nothing.
    std::fill(surface.begin(), surface.end(), 0);
    for (Point size : {Point{0, 5}, Point{5, 0}, Point{0, 0}})
        sprite_draw_scaled32(d.data(), &clip, Point{0, 0}, size, table, surface.data(), 5000, 8);
    for (int ink : {0, 10, -1, 100})
        sprite_draw_scaled32(d.data(), &clip, Point{0, 0}, Point{1, 4}, table, surface.data(), 5000, static_cast<int16_t>(ink));
    // Table entries start at 0x100, so any drawn pixel would be non-zero and lower the count.
    EXPECT_EQ(std::count(surface.begin(), surface.end(), 0u), static_cast<ptrdiff_t>(surface.size())) << "nothing drawn";
    // A sprite with a zero side draws nothing at any size.
    SpritePicture empty;
    empty.width = 0;
    empty.height = 3;
    const std::vector<uint8_t> e = encode_sprite(empty);
    sprite_draw_scaled32(e.data(), &clip, Point{0, 0}, Point{4, 4}, table, surface.data(), 5000, 8);
    EXPECT_EQ(std::count(surface.begin(), surface.end(), 0u), static_cast<ptrdiff_t>(surface.size()));
}

TEST(SpriteScaled, ManyDepthIntervalsDrawInBatches) {
    // 1 x 2000 opaque sprite over a depth row alternating in front / behind:
    // 1000 intervals, drawn 256 at a time, the same pixels.
    SpritePicture p;
    p.width = 2000;
    p.height = 1;
    p.index.assign(2000, 3);
    p.opaque.assign(2000, 1);
    const std::vector<uint8_t> d = encode_sprite(p);
    uint32_t table[256] = {};
    table[3] = 0xFEED;
    std::vector<uint32_t> px(2000, 0);
    std::vector<uint16_t> depth(2000);
    // Even columns have depth 1000 and pass against z = 500; odd ones have 10 and are hidden. That
    // gives 1000 runs of one pixel: three full batches of 256 and a last one of 232, which must be
    // drawn as well.
    for (int x = 0; x < 2000; ++x) depth[x] = x % 2 ? 10 : 1000;
    const Rect clip{0, 0, 1, 2000};
    sprite_draw_scaled_depth32(d.data(), &clip, Point{0, 0}, Point{1, 2000}, table, px.data(), 2000, 8, depth.data(), 2000, 500);
    for (int x = 0; x < 2000; ++x) ASSERT_EQ(px[x], x % 2 ? 0u : 0xFEEDu) << x;
}

TEST(SpriteScaled, WrongVersionStops) {
    std::vector<uint8_t> d = numbered_sprite(2, 2);
    // The version is the first word of the resource; the rest stays valid, so the stop can only
    // come from the version test.
    le_store_i32(&d[0], 1);
    const Rect clip{0, 0, 1, 1};
    uint16_t t16[256] = {}, p16[4] = {}, z16[4] = {};
    uint32_t t32[256] = {}, p32[4] = {};
    // Each entry point is tried separately, and the message must name sprite_scaled.
    for (auto f : std::vector<std::function<void()>>{
             [&] { sprite_draw_scaled16(d.data(), &clip, Point{0, 0}, Point{1, 1}, t16, p16, 1, 0, 8); },
             [&] { sprite_draw_scaled32(d.data(), &clip, Point{0, 0}, Point{1, 1}, t32, p32, 1, 8); },
             [&] { sprite_draw_scaled_depth16(d.data(), &clip, Point{0, 0}, Point{1, 1}, t16, p16, 1, 0, 8, z16, 1, 0); },
             [&] { sprite_draw_scaled_depth32(d.data(), &clip, Point{0, 0}, Point{1, 1}, t32, p32, 1, 8, z16, 1, 0); }})
        EXPECT_NE(fatal_text_of(f).find("sprite_scaled"), std::string::npos);
}

} // namespace
