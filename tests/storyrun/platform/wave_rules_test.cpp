// The pure rules of the sound output: the refill's cursor cases and the
// volume and pan conversions.
#include "platform/wave.h"

#include <gtest/gtest.h>

namespace {

TEST(WaveRefill, CursorCases) {
    struct Case {
        int p, h, w;
        WaveRefillPlan expect;
    } cases[] = {
        // h >= p, w <= p: fill up to the segment being played.
        {5, 6, 2, {3, 0, 2}},
        {5, 6, 5, {0, 0, 5}},
        {0, 0, 0, {0, 0, 0}},
        // h >= p, w >= h: fill round the end of the ring.
        {5, 6, 10, {11, 0, 10}},
        {5, 6, 6, {15, 0, 6}},
        // h >= p, p < w < h: behind the write cursor: skip to h.
        {5, 9, 7, {12, 2, 9}},
        // h < p, w < h: skip to h.
        {15, 1, 0, {14, 1, 1}},
        {14, 2, 1, {12, 1, 2}},
        // h < p, h <= w <= p.
        {15, 1, 1, {14, 0, 1}},
        {15, 1, 9, {6, 0, 9}},
        {15, 1, 15, {0, 0, 15}},
        // h < p, w > p: skip round the end of the ring to h.
        {14, 2, 15, {12, 3, 2}},
    };
    for (const Case &c : cases) {
        WaveRefillPlan got = wave_refill_plan(c.p, c.h, c.w);
        SCOPED_TRACE(testing::Message() << "p " << c.p << " h " << c.h << " w " << c.w);
        EXPECT_EQ(got.n, c.expect.n);
        EXPECT_EQ(got.skipped, c.expect.skipped);
        EXPECT_EQ(got.first, c.expect.first);
        // The writer never passes the segment being played.
        EXPECT_EQ((got.first + got.n) % 16, c.p);
    }
}

TEST(WaveLevels, VolumeAndPanInMillibels) {
    struct Case {
        int16_t value;
        int32_t volume, pan;
    } cases[] = {
        {-5, -10000, -10000}, {0, -10000, -10000}, {1, -5541, -4852}, {64, -1382, -693},
        {127, -697, -7},      {128, -689, 0},      {129, -681, 7},    {192, -283, 701},
        {254, -3, 4844},      {255, 0, 10000},     {300, 0, 10000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(wave_volume_to_millibels(c.value), c.volume) << c.value;
        EXPECT_EQ(wave_pan_to_millibels(c.value), c.pan) << c.value;
    }
}

}  // namespace
