// Random pickers and clip lists.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "shell/LevelProgress.h"
#include "Random.h"

namespace {

// With as many remembered values as there are values, the first three picks fix the order: the
// value picked longest ago is the one that comes next, pass after pass.
TEST(NoRepeatPicker, ThreeValuesWithHistoryThreeRepeatTheirOrder) {
    SeedRandom(1234);
    NoRepeatPicker p;
    p.Init(0, 2, 3);
    std::vector<int32_t> first;
    for (int i = 0; i < 3; ++i) first.push_back(p.Next());
    EXPECT_EQ(std::set<int32_t>(first.begin(), first.end()), (std::set<int32_t>{0, 1, 2}));
    for (int pass = 0; pass < 5; ++pass)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(p.Next(), first[i]) << pass;
}

// Picks 99 and 100 belong to different passes, so unique values within a pass would not keep them
// apart; the history has to.
TEST(NoRepeatPicker, AHundredValuesWithHistoryFiveNeverRepeatWithinFour) {
    for (int seed : {1, 77, 4242}) {
        SeedRandom(seed);
        NoRepeatPicker p;
        p.Init(0, 99, 5);
        std::vector<int32_t> picks;
        for (int i = 0; i < 1000; ++i) picks.push_back(p.Next());
        for (size_t i = 0; i < picks.size(); ++i) {
            ASSERT_GE(picks[i], 0);
            ASSERT_LE(picks[i], 99);
            // The second bound keeps i - k from going below zero for the first picks.
            for (size_t k = 1; k <= 4 && k <= i; ++k) ASSERT_NE(picks[i], picks[i - k]) << "seed " << seed << " at " << i;
        }
        // Each pass of 100 gives every value once.
        std::set<int32_t> pass(picks.begin() + 100, picks.begin() + 200);
        EXPECT_EQ(pass.size(), 100u);
    }
}

// The set swallows duplicates, so a name repeated within a pass leaves fewer than three. The order
// may differ between passes.
TEST(ClipList, PlaysEveryNameBeforeARepeat) {
    static const char *const kNames[] = {"ya", "yb", "yc", nullptr};
    for (int seed : {3, 9, 27}) {
        SeedRandom(seed);
        ClipList list(kNames);
        for (int pass = 0; pass < 4; ++pass) {
            std::set<std::string> names;
            for (int i = 0; i < 3; ++i) names.insert(list.NextName());
            EXPECT_EQ(names.size(), 3u) << seed;
        }
    }
}

}  // namespace
