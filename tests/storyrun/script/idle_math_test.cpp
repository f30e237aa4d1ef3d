// Angle and distance helpers and the vector components.
#include <gtest/gtest.h>

#include <climits>

#include "rave_vect.h"
#include "idle_math.h"

// Checks integer angle arithmetic in which a full turn is 0x1000000 units and a quarter turn
// 0x400000. Headings, differences, turn steps, lengths and vector components are compared with
// exact integers, with rows placed at the wrap through zero, the half turn and the 32-bit limits.
TEST(IdleMath, HeadingsAndDifferences) {
    struct Row {
        int64_t dx, dy;
        int32_t heading;
    } rows[] = {{10, 0, 0}, {0, 10, 0x400000}, {-10, 0, 0x800000}, {0, -10, 0xC00000}, {1, 1, 0x200000},
                {0, 0, 0}, {INT32_MAX, INT32_MIN, 0xE00000}};
    for (const Row &r : rows) EXPECT_EQ(idle_heading_of(r.dx, r.dy), r.heading) << r.dx << "," << r.dy;
    // The positions differ only at index 4, by 9 - 5 = 4, which must read as a quarter turn.
    int32_t from[6] = {0, 0, 0, 5, 5, 0}, to[6] = {0, 0, 0, 5, 9, 0};
    EXPECT_EQ(idle_heading_to(from, to), 0x400000);
    EXPECT_EQ(idle_angle_diff(0, 0xF00000), 0x100000);
    EXPECT_EQ(idle_angle_diff(0x800000, 0), 0x800000);
    EXPECT_EQ(idle_angle_diff(5, 5), 0);
}

TEST(IdleMath, RatiosLengthsAndLimits) {
    EXPECT_EQ(idle_scale_ratio(0x800000, 360, 16777216), 180);
    EXPECT_EQ(idle_scale_ratio(-90, 16777216, 360), -4194304);
    // The result exceeds 32 bits and yields INT_MIN, while a zero divisor yields 0.
    EXPECT_EQ(idle_scale_ratio(INT32_MAX, INT32_MAX, 1), INT_MIN);
    EXPECT_EQ(idle_scale_ratio(5, 5, 0), 0);
    EXPECT_EQ(idle_vector_length(3, 4, 0), 5);
    EXPECT_EQ(idle_vector_length(2, 3, 6), 7);
    EXPECT_EQ(idle_vector_length(1, 1, 0), 1);
    EXPECT_EQ(idle_vector_length(4294967295LL, 0, 0), INT_MIN);
}

// The shorter way round wins: 10 to 16777200 is 26 units down through zero, so step 5 gives 5 and
// step 100 stops on the target. An exact half turn goes down.
TEST(IdleMath, TurnStepNeverOvershoots) {
    struct Row {
        int32_t current, target;
        int64_t step;
        int32_t next;
    } rows[] = {
        {0, 100, 30, 30},           {0, 100, 300, 100},         {100, 0, 30, 70},
        {100, 0, 300, 0},           {10, 16777200, 5, 5},       {10, 16777200, 100, 16777200},
        {16777200, 10, 5, 16777205}, {16777200, 10, 20, 4},     {16777200, 10, 100, 10},
        {50, 50, 10, 50},           {0, 0x800000, 10, 0xFFFFF6}, {0, 100, 2147483648LL, 100},
    };
    for (const Row &r : rows)
        EXPECT_EQ(idle_turn_step(r.current, r.target, r.step, 0x1000000), r.next) << r.current << "->" << r.target;
}

TEST(RaveVect, ComponentsTruncateTowardZero) {
    EXPECT_EQ(rave_calc_vect_x(0, 100), 100);
    EXPECT_EQ(rave_calc_vect_y(0, 100), 0);
    EXPECT_EQ(rave_calc_vect_x(0x400000, 100), 0);
    EXPECT_EQ(rave_calc_vect_y(0x400000, 100), 100);
    // 70.7 becomes 70 and -70.7 becomes -70, where rounding down would give -71.
    EXPECT_EQ(rave_calc_vect_x(0x200000, 100), 70);
    EXPECT_EQ(rave_calc_vect_y(0xE00000, 100), -70);
    EXPECT_EQ(rave_calc_vect_x(0x800000, INT_MIN), INT_MIN);
    EXPECT_EQ(rave_calc_vect_x(0x800000, INT_MAX), -INT_MAX);
}
