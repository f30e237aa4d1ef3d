/*
 * Pins the random helpers to exact numbers or to properties, and the byte-order helpers to small
 * arrays. The random functions share one hidden state: SeedRandom sets it and a draw moves it on,
 * so a test that expects a given value seeds again right before the call. Where the drawn value is
 * not named in advance, the checks are on the bounds or on the set of values left after a shuffle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "APIShuffle.h"
#include "ByteOrder.h"
#include "Random.h"

TEST(Random, GeneratorSequence) {
    SeedRandom(1);
    // 1 x 25173 + 13849 = 39022. The answer is also the state for the next draw, cut to 16 bits,
    // which the following check relies on.
    EXPECT_EQ(RandomNext(), 39022);
    EXPECT_EQ(RandomNext(), static_cast<uint16_t>(39022u * 25173u + 13849u));
    SeedRandom(0x12345);  // only 16 bits are kept
    uint16_t a = RandomNext();
    SeedRandom(0x2345);
    EXPECT_EQ(RandomNext(), a);
}

TEST(Random, RangesInEitherOrder) {
    struct Case {
        int a, b, lo, hi;
    } cases[] = {{5, 3, 3, 5}, {3, 5, 3, 5}, {4, 4, 4, 4}, {-2, 2, -2, 2}, {1, 5, 1, 5}, {5, 1, 1, 5}};
    for (const Case &c : cases) {
        SeedRandom(7);
        std::vector<int> hits(static_cast<size_t>(c.hi - c.lo + 1));
        for (int i = 0; i < 2000; ++i) {
            int r = RandomRange(c.a, c.b);
            // These two are ASSERTs because r becomes an index into `hits` below.
            ASSERT_GE(r, c.lo);
            ASSERT_LE(r, c.hi);
            ++hits[static_cast<size_t>(r - c.lo)];
        }
        for (int h : hits) EXPECT_GT(h, 0) << c.a << ".." << c.b;
    }
    // The formula: lo + (next x span) >> 16.
    SeedRandom(1);
    // 390220 >> 16 is 5, so the top of the product picks the value.
    EXPECT_EQ(PickRandom(0, 9), static_cast<int>((39022u * 10u) >> 16));
}

TEST(Random, PickRandomExceptMovesRepeatsOn) {
    // Find seeds whose first draw in 1..3 is 3 and 2.
    for (int want : {3, 2}) {
        int seed = 0;
        for (; seed < 65536; ++seed) {
            SeedRandom(seed);
            if (RandomRange(1, 3) == want) break;
        }
        // The search used up the draw it was looking for, so the seed is set again. A drawn 3 is
        // the excluded value and wraps round to 1; a drawn 2 stands.
        SeedRandom(seed);
        EXPECT_EQ(PickRandomExcept(1, 3, 3), want == 3 ? 1 : 2);
    }
    SeedRandom(99);
    for (int i = 0; i < 500; ++i) EXPECT_NE(PickRandomExcept(1, 3, 3), 3);
}

TEST(Random, RangePickerCountsOrDraws) {
    SRangePicker counter(4, 6, 0);
    EXPECT_EQ(counter.Next(), 4);
    EXPECT_EQ(counter.Next(), 5);
    EXPECT_EQ(counter.Next(), 6);
    EXPECT_EQ(counter.Next(), 7);  // no wrap at hi
    SRangePicker drawn(4, 6, 1);
    for (int i = 0; i < 100; ++i) {
        int v = drawn.Next();
        EXPECT_TRUE(v >= 4 && v <= 6);
    }
}

TEST(Random, ShufflesArePermutations) {
    std::vector<int32_t> v{1, 2, 3, 4, 5, 6};
    APIShuffle(v.data(), 6, 0);
    EXPECT_EQ(v, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    SeedRandom(3);
    APIShuffle(v.data(), 6, 1);
    std::vector<int32_t> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));

    std::vector<int32_t> out(7);
    APIFillShuffled(7, 3, 1, out.data(), 0);
    EXPECT_EQ(out, (std::vector<int32_t>{1, 2, 3, 1, 2, 3, 1}));
    SeedRandom(11);
    // Seven slots take two whole passes of 1 to 3 and one value of a third, checked last.
    APIFillShuffled(7, 1, 3, out.data(), 1);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int32_t> block(out.begin() + pass * 3, out.begin() + pass * 3 + 3);
        std::sort(block.begin(), block.end());
        EXPECT_EQ(block, (std::vector<int32_t>{1, 2, 3})) << "pass " << pass;
    }
    EXPECT_TRUE(out[6] >= 1 && out[6] <= 3);
}

TEST(ByteOrder, SwapHelpers) {
    uint8_t words[6] = {1, 2, 3, 4, 5, 6};
    SwapWordBytes(words, 3);  // pairs of words: the third is left alone
    EXPECT_EQ(std::vector<uint8_t>(words, words + 6), (std::vector<uint8_t>{2, 1, 4, 3, 5, 6}));
    SwapWordBytes(words, 1);  // below one step: nothing
    EXPECT_EQ(words[0], 2);
    uint8_t bytes[7] = {1, 2, 3, 4, 5, 6, 7};
    SwapWordBytesInBytes(bytes, 7);
    // The swap goes in steps of four bytes: of seven, the first four change and the last three
    // stay, and a count of 3 changes nothing.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 7), (std::vector<uint8_t>{2, 1, 4, 3, 5, 6, 7}));
    SwapWordBytesInBytes(bytes, 3);
    EXPECT_EQ(bytes[0], 2);
    uint8_t longs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapLongs(longs, 2);
    EXPECT_EQ(std::vector<uint8_t>(longs, longs + 8), (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5}));
    SwapLongs(longs, 0);
    EXPECT_EQ(longs[0], 4);
}

TEST(ByteOrder, AIFFSampleRates) {
    // The first word holds the sign and an exponent biased by 0x3FFF, the second the top of the
    // mantissa. 0x400C is 13 above the bias, so 0xAC44 (44100) is shifted right by 15 - 13 = 2 and
    // gives 11025. One half, 0x3FFE, comes out as 0, and so does a negative rate.
    struct Case {
        uint16_t words[3];
        int32_t hz;
    } cases[] = {
        {{0x400C, 0xAC44, 0}, 11025},  {{0x400D, 0xAC44, 0}, 22050}, {{0x400E, 0xAC44, 0}, 44100},
        {{0x400B, 0xFA00, 0}, 8000},   {{0x400E, 0xBB80, 0}, 48000}, {{0x3FFF, 0x8000, 0}, 1},
        {{0x3FFE, 0x8000, 0}, 0},      {{0xC00E, 0xAC44, 0}, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(AIFFRateToHz(c.words), c.hz) << std::hex << c.words[0];
}
