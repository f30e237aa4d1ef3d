// Calendar numbers: board places, digit-table rows and the "num" jump.
#include <gtest/gtest.h>

#include <set>

#include "activities/calendar/CalendarNumbers.h"

namespace {

TEST(CalendarNumbers, EveryNumberHasOnePlaceAndItsDigitRows) {
    std::set<int32_t> numbers;
    for (int32_t level = 0; level < kCalendarLevels; ++level)
        for (int32_t round = 0; round < kCalendarRounds; ++round) {
            int32_t n = CalendarNumber(level, round);
            numbers.insert(n);
            // Ones rows count from zero across the whole board, so 10, 20 and 30 have rows of
            // their own: 9, 19 and 29.
            EXPECT_EQ(CalendarOnesRow(level, round), n - 1);
            // The tens row names the tens digit written before the ones.
            int32_t expectedTens = n < 10 ? 0 : n == 10 ? 1 : n < 20 ? 2 : n == 20 ? 3 : n < 30 ? 4 : 5;
            // The round tens stand apart from the numbers after them: 10 takes row 1, while 11 to
            // 19 share row 2.
            EXPECT_EQ(CalendarTensRow(level, round), expectedTens) << n;
        }
    // The set drops duplicates, so 30 distinct values between 1 and 30 leave no number missing.
    EXPECT_EQ(numbers.size(), 30u);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 30);
}

TEST(CalendarNumbers, TheNumJumpWrapsInsideTheBoard) {
    struct Case {
        const char *line;
        bool parsed;
        int32_t level, round;
    } cases[] = {
        {"num16", true, 1, 5}, {"num26", true, 2, 5}, {"num6", true, 0, 5},  {"num0", true, 1, 5},
        {"num", true, 1, 5},   {"num31", true, 0, 0}, {"num1", true, 0, 0},  {"num30", true, 2, 9},
        {"num10", true, 0, 9}, {"num7x", true, 0, 6}, {"nu", false, 0, 0},  {"gc", false, 0, 0},
        {"Num5", false, 0, 0},
    };
    // A number n lands on level (n - 1) / 10, round (n - 1) % 10: 26 gives 2 and 5. 31 wraps to 1,
    // while 0 or no digits gives the place of 16.
    for (const Case &c : cases) {
        // The -1 shows below whether a refused line left the level untouched.
        CalendarPlace place{-1, -1};
        EXPECT_EQ(ParseCalendarJump(c.line, &place), c.parsed) << c.line;
        if (!c.parsed) {
            EXPECT_EQ(place.level, -1) << c.line;
            continue;
        }
        EXPECT_EQ(place.level, c.level) << c.line;
        EXPECT_EQ(place.round, c.round) << c.line;
        EXPECT_GE(place.level, 0);
        EXPECT_LT(place.level, kCalendarLevels);
    }
    CalendarPlace place;
    EXPECT_FALSE(ParseCalendarJump(nullptr, &place));
}

}  // namespace
