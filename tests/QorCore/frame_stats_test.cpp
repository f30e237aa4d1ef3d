#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SFrameRateStats.h"

namespace {

struct Rates {
    int32_t average, worst, blink;
};

// Enters frames of the given lengths after a start at 100,000 ms and answers
// the rates after each.
std::vector<Rates> EnterFrames(SFrameRateStats &stats, const std::vector<uint32_t> &lengths) {
    static uint32_t now;
    std::vector<Rates> out;
    if (lengths.empty()) return out;
    now = 100000;
    stats.Enter(now);
    for (uint32_t dt : lengths) {
        now += dt;
        stats.Enter(now);
        out.push_back({stats.GetAverageRate(), stats.GetWorstRate(), stats.GetBlink()});
    }
    return out;
}

TEST(FrameRateStats, RatesFollowThePreviousFramesAndSkipLongOnes) {
    struct Case {
        const char *what;
        std::vector<uint32_t> lengths;
        Rates last;
    } cases[] = {
        // A frame counts from the next one on: the first has no earlier slots
        // (sum and maximum count as 1).
        {"one frame", {20}, {0, 1000, 0}},
        {"two frames", {20, 30}, {1000 / 20, 1000 / 20, 0}},
        {"three frames", {20, 30, 10}, {2000 / 50, 1000 / 30, 0}},
        {"a long frame changes nothing", {20, 30, 10, 500}, {2000 / 50, 1000 / 30, 0}},
        {"just under half a second counts", {20, 30, 10, 499, 10}, {4000 / 559, 1000 / 499, 0}},
        // Both frames equal the maximum (0) of the frames before them.
        {"frames of no time count as one", {0, 0}, {1000, 1000, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SFrameRateStats stats;
        std::vector<Rates> r = EnterFrames(stats, c.lengths);
        EXPECT_EQ(r.back().average, c.last.average);
        EXPECT_EQ(r.back().worst, c.last.worst);
        EXPECT_EQ(r.back().blink, c.last.blink);
    }
}

TEST(FrameRateStats, TheBlinkTogglesWhenAFrameIsAsSlowAsTheSlowest) {
    SFrameRateStats stats;
    // Maxima seen: -, 20, 20, 20, 40, 40. The frames equal to them toggle.
    std::vector<Rates> r = EnterFrames(stats, {20, 20, 10, 40, 40, 40});
    std::vector<int32_t> blinks;
    for (const Rates &x : r) blinks.push_back(x.blink);
    EXPECT_EQ(blinks, (std::vector<int32_t>{0, 1, 1, 1, 0, 1}));
}

TEST(FrameRateStats, AtMostFiveHundredFramesCount) {
    SFrameRateStats stats;
    // 500 frames of 10 ms, then 600 of 20 ms: in the end the last 500
    // counted slots are all 20 ms frames.
    std::vector<uint32_t> lengths(500, 10);
    lengths.insert(lengths.end(), 600, 20);
    std::vector<Rates> r = EnterFrames(stats, lengths);
    EXPECT_EQ(r[499].average, 100);
    EXPECT_EQ(r.back().average, 50);
    EXPECT_EQ(r.back().worst, 50);
}

TEST(FrameRateStats, TheLineHasFixedColumns) {
    EXPECT_EQ(FormatStatsLine("wide", 5, 7, 62, 31, 0, "hello"),
              "wide                 (005, 007) mouse [0062, 0031 *]glps                 hello");
    // No hotspot and no typed text show a blank; the typed line shows its
    // last 20 characters; the blink's second state is a blank.
    EXPECT_EQ(FormatStatsLine("", 640, 12, 1000, 5, 1, "abcdefghijklmnopqrstuvwxyz"),
              "                     (640, 012) mouse [1000, 0005  ]glps  ghijklmnopqrstuvwxyz");
    EXPECT_EQ(FormatStatsLine(nullptr, -3, 0, 0, 0, 0, nullptr),
              std::string(21, ' ') + "(-03, 000) mouse [0000, 0000 *]glps  " + std::string(20, ' '));
}

}  // namespace
