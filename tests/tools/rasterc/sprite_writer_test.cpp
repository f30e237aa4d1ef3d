// The 'SPRI' writer: what it writes reads back as the same picture, passes
// the engine's check, uses each code the way the format allows and refuses
// what it cannot write.
#include <gtest/gtest.h>

#include <random>

#include "host/bytes.h"
#include "platform/mem.h"
#include "sprite_writer.h"
#include "view/sprite.h"

namespace {

// A picture with the structure real sprites have: clear margins, flat
// areas, rows repeating the row above, and noise.
SpritePicture random_picture(std::mt19937 &rng, int w, int h) {
    SpritePicture p;
    p.width = w;
    p.height = h;
    p.hot_v = static_cast<int>(rng() % 41) - 20;
    p.hot_h = static_cast<int>(rng() % 41) - 20;
    for (uint32_t &c : p.palette) c = rng() & 0xFFFFFF;
    p.index.assign(static_cast<size_t>(w) * h, 0);
    p.opaque.assign(static_cast<size_t>(w) * h, 0);
    for (int r = 0; r < h; ++r) {
        const int style = static_cast<int>(rng() % 4);
        for (int c = 0; c < w; ++c) {
            const size_t i = static_cast<size_t>(r) * w + c;
            if (style == 0 && r > 0) {   // repeat the row above, a few changes
                p.index[i] = p.index[i - w];
                p.opaque[i] = p.opaque[i - w];
                if (rng() % 9 == 0) p.index[i] = static_cast<uint8_t>(rng());
                continue;
            }
            p.opaque[i] = (style == 1) ? (c % 70 > 5) : (rng() % 7 != 0);
            p.index[i] = style == 2 ? static_cast<uint8_t>(c / 17) : static_cast<uint8_t>(rng() % 6);
        }
    }
    return p;
}

void expect_same_picture(const SpritePicture &a, const SpritePicture &b) {
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    EXPECT_EQ(a.hot_v, b.hot_v);
    EXPECT_EQ(a.hot_h, b.hot_h);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(a.palette[i], b.palette[i]) << i;
    ASSERT_EQ(a.opaque, b.opaque);
    for (size_t i = 0; i < a.index.size(); ++i)
        if (a.opaque[i]) { ASSERT_EQ(a.index[i], b.index[i]) << "pixel " << i; }
}

struct CodeCounts {
    int ops[4] = {};
    int longest = 0;
};

// Walks the codes of every row, checking the writer's own rules: op 0 only
// below an opaque pixel of the same index.
CodeCounts walk_codes(const std::vector<uint8_t> &d, const SpritePicture &p) {
    CodeCounts counts;
    size_t at = SPRI_OFF_ROWS;
    for (int r = 0; r < p.height; ++r) {
        const int len = le_load_i16(&d[at]);
        const uint8_t *code = &d[at + 2];
        const uint8_t *end = code + len;
        int c = 0;
        while (code < end) {
            const int op = *code & 3, n = *code++ >> 2;
            counts.ops[op]++;
            counts.longest = std::max(counts.longest, n);
            EXPECT_GT(n, 0) << "the writer never writes an empty run";
            for (int k = 0; k < n && op == SPRITE_OP_ABOVE; ++k) {
                const size_t i = static_cast<size_t>(r) * p.width + c + k;
                EXPECT_GT(r, 0);
                if (r > 0) {
                    EXPECT_TRUE(p.opaque[i - p.width]) << "op 0 below a clear pixel, row " << r;
                    EXPECT_EQ(p.index[i - p.width], p.index[i]);
                }
            }
            code += op == SPRITE_OP_FILL ? 1 : op == SPRITE_OP_LITERAL ? n : 0;
            c += n;
        }
        at += 2 + static_cast<size_t>(len);
    }
    EXPECT_EQ(at, d.size());
    return counts;
}

TEST(SpriteWriter, RandomPicturesRoundTripAndPassTheCheck) {
    mem_init_zones();
    std::mt19937 rng(22);
    CodeCounts all;
    for (int t = 0; t < 60; ++t) {
        const int w = static_cast<int>(rng() % 200), h = static_cast<int>(rng() % 40);
        const SpritePicture p = random_picture(rng, w, h);
        std::vector<uint8_t> d;
        std::string why;
        ASSERT_TRUE(sprite_encode(p, &d, &why)) << why;
        EXPECT_EQ(le_load_i32(&d[0]), 0x50000);
        EXPECT_EQ(le_load_u32(&d[4]), fourcc("SPRI"));
        EXPECT_EQ(sprite_check_data(d.data(), d.size()), 0) << w << "x" << h;
        SpritePicture back;
        ASSERT_TRUE(sprite_decode(d.data(), d.size(), &back, &why)) << why;
        expect_same_picture(p, back);
        const CodeCounts c = walk_codes(d, p);
        for (int op = 0; op < 4; ++op) all.ops[op] += c.ops[op];
        all.longest = std::max(all.longest, c.longest);
    }
    for (int op = 0; op < 4; ++op) EXPECT_GT(all.ops[op], 0) << "op " << op << " never written";
    EXPECT_EQ(all.longest, 63) << "long runs are split at 63";
}

TEST(SpriteWriter, LongRunsSplitAt63) {
    SpritePicture p;
    p.width = 200;
    p.height = 2;
    p.index.assign(400, 7);
    p.opaque.assign(400, 1);
    std::fill(p.opaque.begin() + 200, p.opaque.begin() + 330, 0);   // 130 clear, 70 below the same index
    std::vector<uint8_t> d;
    std::string why;
    ASSERT_TRUE(sprite_encode(p, &d, &why)) << why;
    const std::vector<uint8_t> row0(d.begin() + SPRI_OFF_ROWS, d.begin() + SPRI_OFF_ROWS + 2 + 8);
    // 200 = 63 + 63 + 63 + 11 of index 7.
    EXPECT_EQ(row0, (std::vector<uint8_t>{8, 0, spri_code(2, 63), 7, spri_code(2, 63), 7, spri_code(2, 63), 7,
                                          spri_code(2, 11), 7}));
    const std::vector<uint8_t> row1(d.begin() + SPRI_OFF_ROWS + 10, d.end());
    EXPECT_EQ(row1, (std::vector<uint8_t>{5, 0, spri_code(1, 63), spri_code(1, 63), spri_code(1, 4), spri_code(0, 63),
                                          spri_code(0, 7)}));
}

// The colours take indexes from 1 in order of first appearance: index 0 is
// left to the clear pixels, which a true-3D draw keys out, so the first
// colour of a prop does not vanish when it stands in a set in 3D.
TEST(SpriteWriter, RgbaAlphaZeroIsClearAndColoursFormThePalette) {
    const uint8_t rgba[] = {10, 20, 30, 255, 0, 0, 0, 0, 10, 20, 30, 1, 1, 2, 3, 128};
    SpritePicture p;
    std::string why;
    ASSERT_TRUE(sprite_picture_from_rgba(rgba, 2, 2, &p, &why)) << why;
    EXPECT_EQ(p.opaque, (std::vector<uint8_t>{1, 0, 1, 1}));
    EXPECT_EQ(p.index[0], 1);
    EXPECT_EQ(p.index[1], 0) << "a clear pixel";
    EXPECT_EQ(p.index[2], 1);
    EXPECT_EQ(p.index[3], 2);
    EXPECT_EQ(p.palette[1], 0x0A141Eu);
    EXPECT_EQ(p.palette[2], 0x010203u);
    // Coded and decoded, no opaque pixel shows index 0.
    std::vector<uint8_t> data;
    ASSERT_TRUE(sprite_encode(p, &data, &why)) << why;
    SpritePicture back;
    ASSERT_TRUE(sprite_decode(data.data(), data.size(), &back, &why)) << why;
    for (size_t i = 0; i < back.index.size(); ++i)
        if (back.opaque[i]) { EXPECT_NE(back.index[i], 0) << i; }
    // With every one of the 256 colours in use, index 0 is one of them.
    std::vector<uint8_t> full(256 * 4, 255);
    for (int i = 0; i < 256; ++i) full[4 * i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(sprite_picture_from_rgba(full.data(), 256, 1, &p, &why)) << why;
    EXPECT_EQ(p.index[0], 0);
    EXPECT_EQ(p.index[255], 255);
    EXPECT_EQ(p.palette[255], 0xFFFFFFu);
}

TEST(SpriteWriter, RefusesWhatItCannotWrite) {
    std::vector<uint8_t> rgba(257 * 4, 255);
    for (int i = 0; i < 257; ++i) rgba[4 * i] = static_cast<uint8_t>(i), rgba[4 * i + 1] = static_cast<uint8_t>(i >> 8);
    SpritePicture p;
    std::string why;
    EXPECT_FALSE(sprite_picture_from_rgba(rgba.data(), 257, 1, &p, &why));
    EXPECT_NE(why.find("256"), std::string::npos) << why;
    EXPECT_TRUE(sprite_picture_from_rgba(rgba.data(), 256, 1, &p, &why)) << "256 colours fit";

    SpritePicture bad;
    bad.width = 3;
    bad.height = 1;
    bad.index.assign(2, 0);
    bad.opaque.assign(3, 1);
    std::vector<uint8_t> d;
    EXPECT_FALSE(sprite_encode(bad, &d, &why));
    // A literal row of 32767 pixels codes to more than 32767 bytes.
    SpritePicture wide;
    wide.width = 32767;
    wide.height = 1;
    wide.opaque.assign(32767, 1);
    for (int i = 0; i < 32767; ++i) wide.index.push_back(static_cast<uint8_t>(i * 7 + (i >> 3)));
    EXPECT_FALSE(sprite_encode(wide, &d, &why));
    EXPECT_NE(why.find("32767 bytes"), std::string::npos) << why;
}

TEST(SpriteWriter, ZeroSidesMakeValidSprites) {
    mem_init_zones();
    for (auto [w, h] : {std::pair{0, 0}, {0, 5}, {7, 0}}) {
        SpritePicture p;
        p.width = w;
        p.height = h;
        p.index.assign(static_cast<size_t>(w) * h, 0);
        p.opaque.assign(static_cast<size_t>(w) * h, 0);
        std::vector<uint8_t> d;
        std::string why;
        ASSERT_TRUE(sprite_encode(p, &d, &why)) << why;
        EXPECT_EQ(d.size(), static_cast<size_t>(SPRI_OFF_ROWS + 2 * h));
        EXPECT_EQ(sprite_check_data(d.data(), d.size()), 0);
    }
}

} // namespace
