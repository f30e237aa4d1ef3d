// 'STEP' pictures: round trips through our writer in every coding, the
// decoder's edge cases, copies from short distances against a model of the
// decoder's units, the frame entry, and malformed pictures refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "fatal_expect.h"
#include "host/bytes.h"
#include "panorama/step.h"
#include "platform/err.h"
#include "step_writer.h"
#include "storage_cache.h"

namespace {

// A picture with flat areas, repeated rows, gradients and noise.
StepImage random_image(std::mt19937 &rng, int w, int h) {
    // Each row draws one of six styles, so that the codings have different things to find: a copy
    // of the row 1 or 4 above, steps 9 pixels wide, a gradient with some noise, a pattern
    // repeating every 3 pixels, or plain noise.
    StepImage p;
    p.width = w;
    p.height = h;
    for (uint32_t &c : p.palette) c = rng() & 0xFFFFFF;
    p.pixels.resize(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r) {
        uint8_t *row = p.pixels.data() + static_cast<size_t>(r) * w;
        const int style = static_cast<int>(rng() % 6);
        for (int c = 0; c < w; ++c) {
            // Rows are stored without gaps, so c - w lands in the row above. The guards on r keep
            // that inside the vector; a copying style with too few rows above it falls through to
            // noise.
            if (style == 0 && r > 0) row[c] = row[c - w];
            else if (style == 1 && r > 3) row[c] = row[c - 4 * w];
            else if (style == 2) row[c] = static_cast<uint8_t>(c / 9);
            else if (style == 3) row[c] = static_cast<uint8_t>(r * 3 + c + (rng() % 5 == 0 ? rng() % 7 : 0));
            else if (style == 4) row[c] = static_cast<uint8_t>((c % 3) * 40);
            else row[c] = static_cast<uint8_t>(rng());
        }
    }
    return p;
}

// A bitmap of the picture's size (stride rounded up to 4) holding old.
struct Bits8 {
    // Its pixels pointer leads into mem, so mem must keep its size and place while b is in use.
    Bitmap8 b{};
    std::vector<uint8_t> mem;
    Bits8(int w, int h, const std::vector<uint8_t> *old, uint32_t seed) {
        b.height = static_cast<int16_t>(h);
        b.stride = static_cast<int16_t>((w + 3) & ~3);
        mem.resize(static_cast<size_t>(b.stride) * h);
        std::mt19937 rng(seed);
        // Random bytes go in first, so the padding, and the whole bitmap when old is null, hold
        // arbitrary values that the seed makes repeatable.
        for (uint8_t &x : mem) x = static_cast<uint8_t>(rng());
        // The old picture has no padding, so it is copied row by row: at width 6 its row 1 is read
        // from byte 6 and written to byte 8.
        if (old)
            for (int r = 0; r < h; ++r) std::memcpy(&mem[static_cast<size_t>(r) * b.stride], old->data() + static_cast<size_t>(r) * w, static_cast<size_t>(w));
        b.pixels = mem.data();
    }
    // Leaves out the padding at the end of each row, so the result can be compared directly with a
    // picture's pixels.
    std::vector<uint8_t> pixels(int w) const {
        std::vector<uint8_t> v;
        for (int r = 0; r < b.height; ++r) v.insert(v.end(), &mem[static_cast<size_t>(r) * b.stride], &mem[static_cast<size_t>(r) * b.stride] + w);
        return v;
    }
};

// Lets the tests pass plain byte vectors: check and decode each make a memory handle from them and
// dispose of it before returning. SetUp prepares the zones before a test makes its first handle.
class StepPictures : public ::testing::Test {
  protected:
    void SetUp() override { mem_init_zones(); }
    int16_t check(const std::vector<uint8_t> &d) {
        MemHandle h = handle_of(d);
        const int16_t r = step_check_resource(h, 0);
        mem_dispose_handle(h);
        return r;
    }
    // The old contents matter because some opcodes keep or copy what the bitmap already holds.
    // When given, old must have w * h bytes; when null, the bitmap starts as random bytes from the
    // seed. The data is not checked first, and the palette is dropped.
    std::vector<uint8_t> decode(const std::vector<uint8_t> &d, int w, int h, const std::vector<uint8_t> *old, uint32_t seed) {
        MemHandle hd = handle_of(d);
        Bits8 bits(w, h, old, seed);
        uint32_t palette[256];
        step_decode(hd, palette, &bits.b);
        mem_dispose_handle(hd);
        return bits.pixels(w);
    }
};

TEST_F(StepPictures, RoundTripsInEveryCoding) {
    std::mt19937 rng(11);
    StepStats total;
    for (int t = 0; t < 40; ++t) {
        // Widths are even, from 2 to 140, because the check refuses odd ones. Heights run from 1
        // to 30.
        const int w = 2 * (1 + static_cast<int>(rng() % 70)), h = 1 + static_cast<int>(rng() % 30);
        const StepImage prev = random_image(rng, w, h);
        StepImage pic = random_image(rng, w, h);
        for (size_t i = 0; i < pic.pixels.size(); ++i)
            if (rng() % 3 == 0) pic.pixels[i] = prev.pixels[i];   // partly like the picture before
        for (StepCoding coding : {StepCoding::literal, StepCoding::delta, StepCoding::cover})
            for (bool against : {false, true}) {
                std::vector<uint8_t> d;
                std::string why;
                StepStats stats;
                ASSERT_TRUE(step_encode(pic, against ? &prev : nullptr, coding, nullptr, &d, &why, &stats)) << why;
                ASSERT_EQ(check(d), 0) << "picture " << t << " coding " << static_cast<int>(coding);
                // Without a picture before it the bitmap starts as random bytes, so a row that
                // relied on old pixels by mistake would show up as a difference.
                const std::vector<uint8_t> got = decode(d, w, h, against ? &prev.pixels : nullptr, static_cast<uint32_t>(t));
                ASSERT_EQ(got, pic.pixels) << "picture " << t << " coding " << static_cast<int>(coding) << " against " << against;
                // Only the cover coding is counted. The sums prove further down that the random
                // pictures led to each opcode and command, so that the round trips above really
                // exercised them.
                if (coding == StepCoding::cover) {
                    for (int i = 0; i < 73; ++i) total.opcodes[i] += stats.opcodes[i];
                    for (int i = 0; i < 8; ++i) total.commands[i] += stats.commands[i];
                    for (int i = 0; i < 5; ++i) total.distances[i] += stats.distances[i];
                    total.escapes += stats.escapes;
                    total.extended += stats.extended;
                }
            }
    }
    // The 18 valid opcodes are the multiples of 4 from 4 to 72.
    for (int op : {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72})
        EXPECT_GT(total.opcodes[op], 0) << "opcode " << op;
    for (int c = 0; c < 8; ++c) EXPECT_GT(total.commands[c], 0) << "command " << c;
    for (int d = 1; d <= 3; ++d) EXPECT_GT(total.distances[d], 0) << "distance " << d;
    EXPECT_GT(total.escapes, 0);
    EXPECT_GT(total.extended, 0);
}

// ---- hand-made pictures ----

std::vector<uint8_t> picture(int w, int h, std::vector<uint8_t> rows) {
    // Puts a header of 1064 bytes in front of the given row bytes. Fields not set here stay 0,
    // among them the depth offset at byte 24, so the picture has no depth block. The rows are
    // taken as they are, which lets tests pass malformed ones.
    std::vector<uint8_t> d(1064, 0);
    le_store_i32(&d[0], 0x50000);
    le_store_u32(&d[4], fourcc("STEP"));
    le_store_i16(&d[32], static_cast<int16_t>(h));
    le_store_i16(&d[34], static_cast<int16_t>(w));
    d.resize(1064 + rows.size());
    std::copy(rows.begin(), rows.end(), d.begin() + 1064);
    return d;
}
// The command sits in the low 3 bits and the count in the upper 5, so cmd(6, 3) is 30. n must not
// exceed 31: 32 would be shifted out of the byte and leave a count of 0, which announces an
// extended count.
uint8_t cmd(int c, int n) { return static_cast<uint8_t>(n << 3 | c); }

TEST_F(StepPictures, EdgeCases) {
    const std::vector<uint8_t> old = {1, 2, 3, 4, 5, 6, 7, 8};
    // Keep everywhere: unchanged.
    EXPECT_EQ(decode(picture(4, 2, {40, 40}), 4, 2, &old, 1), old);
    // Opcode 60 on row 0 copies the old row 1: cleared and filled bitmaps differ.
    const std::vector<uint8_t> p60 = picture(4, 2, {60, 40});
    EXPECT_EQ(decode(p60, 4, 2, &old, 1), (std::vector<uint8_t>{5, 6, 7, 8, 5, 6, 7, 8}));
    const std::vector<uint8_t> zeros(8, 0);
    EXPECT_EQ(decode(p60, 4, 2, &zeros, 1), zeros);
    // Left-predicted run of 4: a byte and 3 codes (+0: "1", +1: "011", -2: "0010")
    // = 1011 0010 -> 0xB2, then the row's end on a byte boundary.
    EXPECT_EQ(decode(picture(4, 2, {20 /* delta vs 1 back: needs row 1 */, 0}), 4, 2, &old, 1).size(), 8u);
    const std::vector<uint8_t> left = picture(4, 1, {36, cmd(0, 4), 100, 0xB2, 0x00});
    EXPECT_EQ(check(left), ERR_BAD_FILE_TYPE) << "36 refers to row 4 of a 1-row picture";
    // Row 0 is four literal 9s, which gives opcode 20 on row 1 a row above to refer to. Left
    // prediction does not use it: the pixels are 100, then +0 gives 100, +1 gives 101 and -2 gives
    // 99.
    const std::vector<uint8_t> left_ok = picture(4, 2, {4, 9, 9, 9, 9, 20, cmd(0, 4), 100, 0xB2});
    EXPECT_EQ(check(left_ok), 0);
    std::vector<uint8_t> got = decode(left_ok, 4, 2, &old, 1);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 4, got.end()), (std::vector<uint8_t>{100, 100, 101, 99}));
    // Reference-predicted: 4 codes against row 0 (9s): the escape with v = 0,
    // then "1", "1", "011" -> 00000000 00000000 1101 1 -> 0x00 0x00 0xD8.
    const std::vector<uint8_t> refp = picture(4, 2, {4, 9, 9, 9, 9, 20, cmd(1, 4), 0x00, 0x00, 0xD8});
    EXPECT_EQ(check(refp), 0);
    got = decode(refp, 4, 2, &old, 1);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 4, got.end()), (std::vector<uint8_t>{9, 9, 9, 10}));
    // A run whose codes take 9 bits takes 2 bytes: "011" x 3 = 011011011.
    const std::vector<uint8_t> nine = picture(6, 2, {4, 0, 0, 0, 0, 0, 0, 20, cmd(1, 3), 0x6D, 0x80, cmd(6, 3), 7});
    EXPECT_EQ(check(nine), 0);
    got = decode(nine, 6, 2, nullptr, 1);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 6, got.end()), (std::vector<uint8_t>{1, 1, 1, 7, 7, 7}));
    // Count byte 0: the next byte b gives b + 32 (32 and 287).
    std::vector<uint8_t> wide_rows = {4};
    wide_rows.insert(wide_rows.end(), 288, 3);
    wide_rows.insert(wide_rows.end(), {20, cmd(6, 0), 0, 5, cmd(6, 0), 255, 6});
    const std::vector<uint8_t> wide = picture(288 + 31, 2, {});
    std::vector<uint8_t> w2 = picture(320, 2, {});
    (void)wide;
    std::vector<uint8_t> rows = {4};
    rows.insert(rows.end(), 320, 3);
    // The fills add up to the width of 320: 0 + 32 = 32 pixels of 5, 255 + 32 = 287 pixels of 6
    // and one pixel of 8.
    rows.insert(rows.end(), {20, cmd(6, 0), 0, 5, cmd(6, 0), 255, 6, cmd(6, 1), 8});
    w2.insert(w2.end(), rows.begin(), rows.end());
    ASSERT_EQ(check(w2), 0);
    Bits8 big(320, 2, nullptr, 1);
    MemHandle hw = handle_of(w2);
    uint32_t pal[256];
    step_decode(hw, pal, &big.b);
    mem_dispose_handle(hw);
    // These four columns lie on either side of the two changes of value, so an extended count that
    // is off by one shows up.
    EXPECT_EQ(big.mem[320 + 31], 5);
    EXPECT_EQ(big.mem[320 + 32], 6);
    EXPECT_EQ(big.mem[320 + 318], 6);
    EXPECT_EQ(big.mem[320 + 319], 8);
    // A left-predicted run of one pixel (count byte 8) is refused; so is
    // 'SPRI' with the right version.
    EXPECT_EQ(check(picture(2, 2, {4, 1, 1, 20, cmd(0, 1), 5, cmd(2, 1)})), ERR_BAD_FILE_TYPE);
    std::vector<uint8_t> spri = picture(2, 1, {40});
    le_store_u32(&spri[4], fourcc("SPRI"));
    EXPECT_EQ(check(spri), ERR_BAD_FILE_TYPE);
    le_store_i32(&spri[0], 0x40000);
    EXPECT_EQ(check(spri), ERR_BAD_FILE_TYPE) << "the kind decides";
    // With the kind right, the same old version now gives the version error, so the kind is judged
    // ahead of the version.
    std::vector<uint8_t> oldv = picture(2, 1, {40});
    le_store_i32(&oldv[0], 0x40000);
    EXPECT_EQ(check(oldv), ERR_BAD_VERSION);
}

// Copies from d = 1..3 bytes back, n = 1..9, against a model of the
// decoder's units (one byte when n is odd, two when bit 1 is set, then
// fours; each unit loaded whole before it is stored).
TEST_F(StepPictures, ShortDistanceCopiesGoByUnits) {
    for (int d = 1; d <= 3; ++d)
        for (int n = 1; n <= 9; ++n) {
            const int w = 12;
            // Row 0 only has to exist so that opcode 20 is valid. The three literals that follow
            // in row 1 keep even a distance of 3 inside that row, so the values 10 to 21 never
            // reach the result.
            std::vector<uint8_t> rows = {4, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 20};
            // Row 1: literal 3 bytes, copy n from d back, then fill the rest.
            rows.insert(rows.end(), {cmd(5, 3), 1, 2, 3, cmd(7, n), static_cast<uint8_t>(d), 0});
            // At n = 9 the row is already full, and a fill with a count of 0 would be read as an
            // extended count.
            if (3 + n < w) rows.insert(rows.end(), {cmd(6, w - 3 - n), 99});
            const std::vector<uint8_t> p = picture(w, 2, rows);
            ASSERT_EQ(check(p), 0) << d << " " << n;
            // The model.
            std::vector<uint8_t> m = {1, 2, 3};
            // The added bytes are 0, like the bitmap's old contents, because a unit longer than d
            // also loads bytes that the copy has not written yet.
            m.resize(3 + n);
            uint8_t *o = m.data() + 3;
            int at = 0;
            auto unit = [&](int size) {
                // The source is copied out first, as it overlaps the target when size exceeds d.
                // For d = 1 and n = 3 the first unit writes 3; the second loads that 3 and a 0 not
                // yet written, giving 3, 3, 0 where a copy byte by byte would give 3, 3, 3.
                const std::vector<uint8_t> u(o + at - d, o + at - d + size);
                std::copy(u.begin(), u.end(), o + at);
                at += size;
            };
            // After these two units the remainder is a multiple of 4, so the loop ends exactly at
            // n: 7 goes as 1, 2 and 4.
            if (n & 1) unit(1);
            if (n & 2) unit(2);
            while (at < n) unit(4);
            // Stands for the fill with 99; at n = 9 it adds nothing.
            m.resize(w, 99);
            const std::vector<uint8_t> zeros(2 * w, 0);   // the old bytes the units load
            const std::vector<uint8_t> got = decode(p, w, 2, &zeros, 3);
            EXPECT_EQ(std::vector<uint8_t>(got.begin() + w, got.end()), m) << "d " << d << " n " << n;
        }
}

TEST_F(StepPictures, FrameEntryGivesTheDepthBlock) {
    std::mt19937 rng(2);
    const StepImage pic = random_image(rng, 10, 4);
    StepDepth depth;
    depth.levels.resize(40);
    // The levels run from 0 to 39 / 7 = 5, one for each of the six table entries, which is the
    // count expected back.
    for (size_t i = 0; i < 40; ++i) depth.levels[i] = static_cast<uint8_t>(i / 7);
    depth.table = {10, 20, 30, 40, 50, 60};
    std::vector<uint8_t> d;
    std::string why;
    ASSERT_TRUE(step_encode(pic, nullptr, StepCoding::delta, &depth, &d, &why)) << why;
    ASSERT_EQ(check(d), 0);
    MemHandle h = handle_of(d);
    Bits8 bits(10, 4, nullptr, 1);
    uint32_t palette[256];
    // Both start at -1, a value the checks below reject, so a call that left them unwritten would
    // fail.
    int32_t offset = -1;
    int16_t levels = -1;
    step_decode_frame(h, palette, &bits.b, &offset, &levels);
    EXPECT_EQ(levels, 6);
    EXPECT_GT(offset, 1064);
    EXPECT_EQ(le_load_i32(&d[static_cast<size_t>(offset)]), 10) << "the block starts with the level table";
    EXPECT_EQ(palette[5], pic.palette[5]);
    EXPECT_EQ(bits.pixels(10), pic.pixels);
    mem_dispose_handle(h);
}

TEST_F(StepPictures, MalformedPicturesAreRefused) {
    std::mt19937 rng(3);
    // In the literal coding a row of 8 pixels takes 9 bytes, the opcode first. The cases below
    // rely on that to find their bytes: the opcode of row 2 is at 1064 + 2 * 9.
    const StepImage pic = random_image(rng, 8, 3);
    StepDepth depth;
    // One level throughout makes each depth row a single run, so the bytes at the end of the block
    // are at known places for the last two cases to spoil.
    depth.levels.assign(24, 1);
    depth.table = {5, 6};
    std::vector<uint8_t> good;
    std::string why;
    ASSERT_TRUE(step_encode(pic, nullptr, StepCoding::literal, &depth, &good, &why));
    ASSERT_EQ(check(good), 0);
    const int32_t off = le_load_i32(&good[24]);
    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> spoil;
    };
    const Case cases[] = {
        {"under 1064 bytes", [](auto &d) { d.resize(1063); }},
        {"height 0", [](auto &d) { le_store_i16(&d[32], 0); }},
        {"negative width", [](auto &d) { le_store_i16(&d[34], -2); }},
        {"odd width", [](auto &d) { le_store_i16(&d[34], 7); }},
        {"opcode outside the 18", [](auto &d) { d[1064] = 5; }},
        {"opcode 0", [](auto &d) { d[1064] = 0; }},
        {"reference row before the first", [](auto &d) { d[1064] = 20; }},
        {"reference row past the last", [&](auto &d) { d[1064 + 2 * 9] = 36; }},
        {"rows cut short", [&](auto &d) { le_store_i32(&d[24], 0); d.resize(1064 + 20); }},
        {"depth offset below 0", [](auto &d) { le_store_i32(&d[24], -4); }},
        {"depth offset past the end", [](auto &d) { le_store_i32(&d[24], static_cast<int32_t>(d.size()) + 1); }},
        {"level count above 256", [](auto &d) { le_store_i16(&d[38], 257); }},
        {"level count below 0", [](auto &d) { le_store_i16(&d[38], -1); }},
        {"block shorter than its table and offsets", [&](auto &d) { d.resize(static_cast<size_t>(off) + 4 * 2 + 2 * 3 - 1); }},
        {"row offset outside the block", [&](auto &d) { le_store_u16(&d[static_cast<size_t>(off) + 8 + 2], 0xFFF0); }},
        {"row runs short of the width", [&](auto &d) { d[d.size() - 2] = 7; }},
        {"row pairs past the block", [&](auto &d) { d[d.size() - 3] = 2; }},
    };
    for (const Case &c : cases) {
        // Each case spoils a fresh copy of the picture that has just passed the check, so the
        // refusal comes from its own change and not from an earlier one.
        std::vector<uint8_t> d = good;
        c.spoil(d);
        EXPECT_EQ(check(d), ERR_BAD_FILE_TYPE) << c.what;
    }
    // Delta rows: commands past W, short of W, a copy from before the
    // bitmap, a repeat at the very first byte, literal and bits past the end.
    const std::vector<std::pair<const char *, std::vector<uint8_t>>> rows = {
        {"commands past W", {4, 1, 2, 3, 4, 20, cmd(2, 5)}},
        {"commands short of W", {4, 1, 2, 3, 4, 20, cmd(2, 3)}},
        {"copy from before the bitmap", {4, 1, 2, 3, 4, 20, cmd(7, 4), 9, 0}},
        {"repeat at row 0, column 0", {24, cmd(4, 4), 40}},
        {"literal past the end", {4, 1, 2, 3, 4, 20, cmd(5, 4), 1, 2}},
        {"bits past the end", {4, 1, 2, 3, 4, 20, cmd(1, 4), 0x00}},
        {"extended count byte missing", {4, 1, 2, 3, 4, 20, cmd(2, 0)}},
        {"distance cut", {4, 1, 2, 3, 4, 20, cmd(7, 4), 1}},
        {"fill value missing", {4, 1, 2, 3, 4, 20, cmd(6, 4)}},
    };
    for (const auto &[what, r] : rows) EXPECT_EQ(check(picture(4, 2, r)), ERR_BAD_FILE_TYPE) << what;
    // Distances count back through the bitmap, across the ends of rows. Row 1 starts at byte 4, so
    // a distance of 4 reaches the very first byte, while the 9 refused above points before it.
    EXPECT_EQ(check(picture(4, 2, {4, 1, 2, 3, 4, 20, cmd(7, 4), 4, 0})), 0) << "a copy from the first byte is fine";
    // Command 4 needs a byte before it. Here that is the last pixel of row 0; at row 0, column 0
    // there is none.
    EXPECT_EQ(check(picture(4, 2, {4, 1, 2, 3, 4, 20, cmd(4, 4)})), 0) << "a repeat of the byte before row 1";
    // Every cut of a good picture is refused.
    for (size_t n = 40; n < static_cast<size_t>(off); n += 7) {
        std::vector<uint8_t> d(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
        le_store_i32(&d[24], 0);
        EXPECT_EQ(check(d), ERR_BAD_FILE_TYPE) << n;
    }
}

// A width of 6 needs a stride of 8, and the bitmap needs all 3 rows. The picture and its handle
// stay the same in the three decodes, so the last one shows that the two stops come from the
// bitmap's size alone.
TEST_F(StepPictures, DecodingIntoASmallerBitmapStops) {
    const std::vector<uint8_t> p = picture(6, 3, {40, 40, 40});
    MemHandle h = handle_of(p);
    uint32_t pal[256];
    std::vector<uint8_t> mem(64);
    Bitmap8 narrow{3, 6, mem.data()};   // stride 6 < 8
    EXPECT_NE(fatal_text_of([&] { step_decode(h, pal, &narrow); }).find("step"), std::string::npos);
    Bitmap8 short_one{2, 8, mem.data()};
    EXPECT_NE(fatal_text_of([&] { step_decode(h, pal, &short_one); }).find("step"), std::string::npos);
    Bitmap8 fine{3, 8, mem.data()};
    step_decode(h, pal, &fine);
    mem_dispose_handle(h);
}

} // namespace
