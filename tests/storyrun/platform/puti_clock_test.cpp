/*
 * Checks the engine's tick and millisecond counters, its waiting and its key queries against the
 * host layer. The fixture puts the host on a virtual clock, so time passes only when a test
 * advances it or a wait does, and the results are exact.
 */
#include <gtest/gtest.h>

#include "host/clock.h"
#include "host/input.h"
#include "platform/puti.h"

namespace {

struct ClockFixture : testing::Test {
    void SetUp() override {
        host_clock_use_virtual(true);
        host_clock_claim();
        puti_reset_clock_base();
    }
};

TEST_F(ClockFixture, TicksAreSixtiethsOfTheElapsedMilliseconds) {
    EXPECT_EQ(puti_get_ticks(), 0); // the first query sets the base
    // Ticks are rounded down from the total, not summed step by step: 16 ms is 0.96 of a tick and
    // gives 0, and 50 ms gives 3.
    const struct {
        uint64_t advance;
        int32_t ms;
        Ticks ticks;
    } steps[] = {{16, 16, 0}, {34, 50, 3}, {950, 1000, 60}, {1, 1001, 60}};
    for (const auto &s : steps) {
        host_clock_advance(s.advance);
        EXPECT_EQ(puti_get_milliseconds(), s.ms);
        EXPECT_EQ(puti_get_ticks(), s.ticks);
    }
}

TEST_F(ClockFixture, MillisecondsWrapButTicksComeFromTheFullCount) {
    puti_get_milliseconds();
    host_clock_advance(uint64_t{1} << 32); // about 49.7 days
    host_clock_advance(10);
    EXPECT_EQ(puti_get_milliseconds(), 10);
    // The millisecond result keeps only the low 32 bits and is back at 10. Ticks worked out from
    // that would be 0, so they have to be taken from the 64-bit count before it is narrowed.
    EXPECT_EQ(puti_get_ticks(), static_cast<Ticks>(static_cast<uint32_t>(((uint64_t{1} << 32) + 10) * 3 / 50)));
}

TEST_F(ClockFixture, WaitTicksSleepsToTheDeadline) {
    // One tick is 16.67 ms and is waited as 16; zero and negative counts return at once.
    const struct {
        int32_t ticks;
        uint64_t ms;
    } cases[] = {{3, 50}, {0, 0}, {-4, 0}, {1, 16}, {60, 1000}};
    for (const auto &c : cases) {
        uint64_t before = host_clock_ms();
        puti_wait_ticks(c.ticks);
        EXPECT_EQ(host_clock_ms() - before, c.ms) << c.ticks;
    }
}

TEST_F(ClockFixture, KeysFollowTheHostState) {
    host_input_reset();
    EXPECT_FALSE(puti_is_space_down());
    host_input_set_key(HOST_KEY_SPACE, true);
    host_input_set_key(HOST_KEY_SHIFT, true);
    EXPECT_TRUE(puti_is_space_down());
    EXPECT_TRUE(puti_is_shift_down());
    EXPECT_FALSE(puti_is_escape_down());
    EXPECT_FALSE(puti_is_control_down());
    host_input_set_key(HOST_KEY_ESCAPE, true);
    host_input_set_key(HOST_KEY_CONTROL, true);
    EXPECT_TRUE(puti_is_escape_down());
    EXPECT_TRUE(puti_is_control_down());
    host_input_reset();
    EXPECT_FALSE(puti_is_space_down());
}

} // namespace
