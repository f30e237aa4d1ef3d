/*
 * Pins down the numbers that a seed produces, from the state's words through raw draws to values
 * in a range. Drawing advances the state, so each sequence starts with a fresh seed. Some tests
 * use a state of their own; puti_random_range and puti_init_utilities work on the global
 * puti_random_state.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/puti.h"

namespace {

TEST(PutiRandom, SeedFillsTheWordsByTheRecurrence) {
    RandomState s;
    // Each word is the one before it times 31 plus 1, modulo 65535: 1, 32, 993, 30784, then 954305
    // - 14 x 65535 = 36815.
    puti_seed_random(&s, 1);
    EXPECT_EQ(s.words[0], 1u);
    EXPECT_EQ(s.words[1], 32u);
    EXPECT_EQ(s.words[2], 993u);
    EXPECT_EQ(s.words[3], 30784u);
    EXPECT_EQ(s.words[4], 36815u); // 954305 modulo 65535
    EXPECT_EQ(s.words[5], 27171u);
    EXPECT_EQ(s.position, 0);
    for (int i = 1; i < 55; i++)
        EXPECT_LT(s.words[i], 65535u);
}

TEST(PutiRandom, SeedProductWrapsBeforeTheRemainder) {
    // word[0] is kept unreduced; word[1] = (seed x 31 + 1) mod 2^32 mod 65535.
    RandomState s;
    puti_seed_random(&s, -1);
    EXPECT_EQ(s.words[0], 0xFFFFFFFFu);
    // The product wraps to 4294967266, which leaves 65506. Without the wrap the remainder would
    // differ.
    EXPECT_EQ(s.words[1], (0xFFFFFFFFu * 31u + 1u) % 65535u);
}

// The sequence is part of the network protocol: machines in a session must
// draw the same numbers, so it is checked against a recorded run.
TEST(PutiRandom, SequenceOfSeedOneMatchesTheRecord) {
    const char *source = std::getenv("STORY_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream in(std::string(source) + "/tests/storyrun/platform/data/random_seed1.txt");
    ASSERT_TRUE(in.good());
    std::vector<uint32_t> want;
    for (uint32_t v; in >> v;)
        want.push_back(v);
    ASSERT_EQ(want.size(), 1000u);

    RandomState s;
    puti_seed_random(&s, 1);
    for (size_t i = 0; i < want.size(); i++) {
        uint32_t v = puti_next_random(&s);
        ASSERT_EQ(v, want[i]) << "value " << i;
        // Neither half of a draw may be 0xFFFF, in line with words that are remainders of a
        // division by 65535.
        ASSERT_NE(v >> 16, 0xFFFFu);
        ASSERT_NE(v & 0xFFFFu, 0xFFFFu);
    }
}

TEST(PutiRandom, RangeGivesOneToN) {
    // A fixed seed makes the spread over 1 to 6 the same on every run.
    puti_seed_random(&puti_random_state, 77);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(puti_random_range(1), 1);
    EXPECT_EQ(puti_random_range(0), 0);
    EXPECT_EQ(puti_random_range(-5), 0);
    // Seven slots let the values 1 to 6 serve as indexes; slot 0 stays unused.
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 700; i++) {
        int32_t r = puti_random_range(6);
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 6);
        seen[r]++;
    }
    for (int k = 1; k <= 6; k++)
        EXPECT_GT(seen[k], 0) << k;

    // The range draws from the global state exactly as puti_next_random.
    RandomState copy;
    puti_seed_random(&puti_random_state, 5);
    puti_seed_random(&copy, 5);
    EXPECT_EQ(static_cast<uint32_t>(puti_random_range(1000)), puti_next_random(&copy) % 1000 + 1);
}

TEST(PutiRandom, InitUtilitiesSeedsFromTheClock) {
    puti_init_utilities();
    RandomState a = puti_random_state;
    EXPECT_EQ(a.position, 0);
    EXPECT_LT(a.words[1], 65535u);
    // Word 0 holds the seed unreduced, so these two checks bound the clock's seed itself, which
    // may be negative.
    EXPECT_LT(static_cast<int32_t>(a.words[0]), 65535);
    EXPECT_GT(static_cast<int32_t>(a.words[0]), -65535);
}

} // namespace
