// The calendar's tables, the crayon trail's arithmetic, the board and the
// printed page.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "APIResources.h"
#include "shell/AppGlue.h"
#include "activities/calendar/CalendarBoard.h"
#include "activities/calendar/CalendarData.h"
#include "activities/calendar/CrayonTrail.h"
#include "SRegistryKey.h"
#include "host/settings.h"
#include "scenario.h"

namespace {

struct Digit {
    const DigitClipRecord *crayon, *trail, *line;
    bool tens;
    int32_t n;  // the number (the first of the tens row's numbers)
};

// Every digit record: the 30 ones rows and the 5 tens rows in use.
std::vector<Digit> AllDigits() {
    std::vector<Digit> out;
    for (int32_t n = 1; n <= kCalendarNumbers; ++n)
        out.push_back({&kOnesStrokeAnims[n - 1], &kOnesTrailMovies[n - 1], &kOnesLineMovies[n - 1], false, n});
    const int32_t firstOfRow[kCalendarTensRows] = {0, 10, 11, 20, 21, 30};
    for (int32_t t = 1; t < kCalendarTensRows; ++t)
        out.push_back({&kTensStrokeAnims[t], &kTensTrailMovies[t], &kTensLineMovies[t], true, firstOfRow[t]});
    return out;
}

std::string Label(const Digit &d) { return std::string(d.tens ? "tens of " : "ones of ") + std::to_string(d.n); }

TEST(CalendarDataTest, FrameRangesAreOrderedInEveryRecord) {
    std::vector<Digit> digits = AllDigits();
    ASSERT_EQ(digits.size(), 35u);
    for (const Digit &d : digits) {
        SCOPED_TRACE(Label(d));
        const int16_t *w = d.crayon->w;
        ASSERT_NE(d.crayon->name, nullptr);
        EXPECT_TRUE(HasStroke(*d.crayon, 0));
        EXPECT_LE(1, w[0]);
        EXPECT_LE(w[0], w[1]);
        EXPECT_LT(w[1], w[2]);
        EXPECT_LE(w[2], w[3]);
        if (d.tens) {
            EXPECT_LE(w[3], w[9]);
        } else {
            EXPECT_LE(w[3], w[7]);
            EXPECT_LE(w[7], w[8]);
            EXPECT_LE(w[8], w[9]);
        }
        if (HasStroke(*d.crayon, 1)) {
            EXPECT_LE(w[3], w[4]);
            EXPECT_LT(w[4], w[5]);
            EXPECT_LE(w[5], w[6]);
            EXPECT_LE(w[6], w[7]);
        }
        for (int32_t b = 0; b < 2; ++b) {
            if (!HasStroke(*d.crayon, b)) continue;
            for (const DigitClipRecord *movie : {d.trail, d.line}) {
                ASSERT_NE(movie->name, nullptr);
                EXPECT_LE(1, movie->w[3 * b + 1]);
                EXPECT_LT(movie->w[3 * b + 1], movie->w[3 * b + 3]);
            }
        }
    }
    // The names the tens and ones of 10, 20, 30 share are one text.
    EXPECT_STREQ(kTensStrokeAnims[1].name, kOnesStrokeAnims[9].name);
    EXPECT_STREQ(kTensStrokeAnims[3].name, kOnesStrokeAnims[19].name);
    EXPECT_STREQ(kTensStrokeAnims[5].name, kOnesStrokeAnims[29].name);
    // Only 4, 5, 14, 15, 24 and 25 have a second stroke.
    std::vector<int32_t> two;
    for (int32_t n = 1; n <= kCalendarNumbers; ++n)
        if (HasStroke(kOnesStrokeAnims[n - 1], 1)) two.push_back(n);
    EXPECT_EQ(two, (std::vector<int32_t>{4, 5, 14, 15, 24, 25}));
}

// Every 16.16 value the trail computes for any record, for any hotspot
// file of 3 to 200 polygons, fits 32 bits: computed here in 64 bits.
TEST(CalendarDataTest, EveryTrailIntermediateFitsThirtyTwoBits) {
    auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    for (const Digit &d : AllDigits()) {
        SCOPED_TRACE(Label(d));
        const DigitClipRecord &s = *d.crayon, &m = *d.trail, &g = *d.line;
        for (int32_t b = 0; b < 2; ++b) {
            if (!HasStroke(s, b)) continue;
            for (int32_t n = 3; n <= 200; ++n) {
                const int64_t seg = n - 2;
                int64_t crayonFrames = s.w[3 * b + 3] - s.w[3 * b + 1] + 1;
                int64_t crayonNum = (crayonFrames << 16) + seg / 2;
                int64_t lineFrames = g.w[3 * b + 3] - g.w[3 * b + 1] + 1;
                int64_t lineNum = (lineFrames << 16) + seg / 2;
                int64_t d2 = s.w[3 * b + 2] - s.w[3 * b + 1];
                int64_t ratioNum = (int64_t(m.w[3 * b + 3] - m.w[3 * b + 1]) << 16) + d2 / 2;
                ASSERT_TRUE(fits(crayonNum) && fits(lineNum) && fits(ratioNum));
                StrokeFigures f = FiguresOf(s, m, g, b, n);
                EXPECT_EQ(f.crayonStep, crayonNum / seg);
                EXPECT_EQ(f.lineStep, lineNum / seg);
                EXPECT_EQ(f.trailRatio, ratioNum / d2);
                // The crayon target: lead-in, every step, a retard of up to
                // the whole animation, before it is capped.
                int64_t lead = 0;
                for (int32_t v : kTrailLeadFrames) lead = std::max<int64_t>(lead, v);
                int64_t target = (int64_t(s.w[3 * b + 1]) << 16) + (lead << 16) + seg * f.crayonStep +
                                 (int64_t(s.w[9]) << 16);
                EXPECT_TRUE(fits(target));
                // The trail target and its held-back frame.
                int64_t trail = (int64_t(m.w[3 * b + 1]) << 16) + int64_t(s.w[9]) * f.trailRatio;
                EXPECT_TRUE(fits(trail));
                // The line target after every segment and the segment test.
                EXPECT_TRUE(fits((int64_t(g.w[3 * b + 1]) << 16) + seg * f.lineStep));
                EXPECT_TRUE(fits(seg * f.lineStep));
            }
        }
    }
}

// A position at or above zero rounds to the nearest frame, half up; one
// below zero takes the frame below it minus a half.
TEST(CalendarDataTest, TheFrameOfAPositionOfEitherSign) {
    struct Case {
        int32_t position, frame;
    } cases[] = {
        {0, 0},          {0x7fff, 0},      {0x8000, 1},       {0x10000, 1},      {0x17fff, 1},
        {0x18000, 2},    {3 << 16, 3},     {-1, -1},          {-0x8000, -1},     {-0x8001, -2},
        {-0x10000, -2},  {-0x18000, -2},   {-0x18001, -3},    {-(3 << 16), -4},  {INT32_MAX, 32768},
        {INT32_MIN, -32769},
    };
    for (const Case &c : cases) EXPECT_EQ(TrailFrame(c.position), c.frame) << std::hex << c.position;
}

// Stop distances count down to the next stop: a marked frame (an unmarked
// one on level 1), each stroke's end and the frame after its line.
TEST(CalendarDataTest, StopDistancesCountDownToTheNextStop) {
    DigitClipRecord r = {"test", 0, 0, {1, 2, 5, 7, 0, 0, 0, 7, 8, 9}};
    std::vector<int32_t> marks(10, 0);
    marks[3] = 1;
    // Stops at 3 (marked), 6 (after the line) and 7 (the stroke's end).
    EXPECT_EQ(StopDistances(r, marks, 0), (std::vector<int32_t>{0, 2, 1, 0, 2, 1, 0, 0, 1, 0}));
    // Level 1: the unmarked frames stop (4), the marked ones run on; the
    // stroke's end (7) and the frame after its line (6) stop all the same.
    std::vector<int32_t> all(10, 1);
    all[4] = 0;
    EXPECT_EQ(StopDistances(r, all, 1), (std::vector<int32_t>{0, 3, 2, 1, 0, 1, 0, 0, 1, 0}));
    // A mark animation shorter than the crayon's leaves the rest unmarked.
    EXPECT_EQ(StopDistances(r, {0, 0}, 0), (std::vector<int32_t>{0, 5, 4, 3, 2, 1, 0, 0, 1, 0}));
}

TEST(CalendarDataTest, SoundZonesByMarkStrokeAndPlace) {
    const std::vector<int32_t> none[3];
    auto zone4 = [](const std::vector<int32_t> &zones) {
        std::vector<int32_t> out;
        for (size_t i = 0; i < zones.size(); ++i)
            if (zones[i] == 4) out.push_back(static_cast<int32_t>(i));
        return out;
    };
    // 7: level 0, round 6, one stroke: no frame in zone 4.
    EXPECT_EQ(zone4(SoundZones(kOnesStrokeAnims[6], none, false, 0, 6)), std::vector<int32_t>{});
    // 14: between the strokes (w2..w4 - 1) and the lead-in (level 1).
    const DigitClipRecord &s14 = kOnesStrokeAnims[13];
    std::vector<int32_t> z14 = SoundZones(s14, none, false, 1, 3);
    for (int32_t i = 0; i < s14.w[1]; ++i) EXPECT_EQ(z14[i], 4) << i;
    for (int32_t i = s14.w[2]; i < s14.w[4]; ++i) EXPECT_EQ(z14[i], 4) << i;
    EXPECT_EQ(z14[s14.w[1]], 0);
    EXPECT_EQ(z14[s14.w[4]], 0);
    // 6 (round 5): the closing part from the line's end.
    const DigitClipRecord &s6 = kOnesStrokeAnims[5];
    std::vector<int32_t> z6 = SoundZones(s6, none, false, 0, 5);
    EXPECT_EQ(z6[s6.w[2]], 4);
    EXPECT_EQ(z6[s6.w[7] - 1], 4);
    EXPECT_EQ(z6[s6.w[7]], 0);
    // Tens: from the line's end to the last frame; marks set zones 1..3,
    // the later mark winning.
    const DigitClipRecord &t = kTensStrokeAnims[2];
    std::vector<int32_t> marks[3] = {std::vector<int32_t>(40, 0), {}, std::vector<int32_t>(40, 0)};
    marks[0][30] = marks[0][31] = 1;
    marks[2][31] = 1;
    std::vector<int32_t> zt = SoundZones(t, marks, true, 1, 0);
    EXPECT_EQ(zt[30], 1);
    EXPECT_EQ(zt[31], 3);
    EXPECT_EQ(zt[t.w[2]], 4);
    EXPECT_EQ(zt[t.w[9] - 1], 4);
    EXPECT_EQ(zt[t.w[9]], 0);
}

TEST(CalendarDataTest, ClipsAndLevelTables) {
    EXPECT_STREQ(CalendarNumberClip(1), "ygcs1080");
    EXPECT_STREQ(CalendarNumberClip(30), "ygcs1109");
    EXPECT_EQ(CalendarNumberClip(0), nullptr);
    EXPECT_EQ(CalendarNumberClip(31), nullptr);
    const int32_t rewards[3] = {19, 18, 17};
    for (int32_t level = 0; level < kCalendarLevels; ++level) {
        EXPECT_EQ(kCalendarLevelInfo[level].reward, rewards[level]);
        EXPECT_EQ(kCalendarLevelInfo[level].rewardPageFrame, level + 1);
        for (int32_t kind = 0; kind < 4; ++kind) {
            int32_t count = 0;
            while (kCalendarPromptClips[kind][level][count]) ++count;
            EXPECT_GE(count, 4) << kind << " " << level;
        }
    }
}

// The board and the printed pages, in the running game.
class CalendarBoardTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        GameFixture::gAfterInit = [] { gAPIResources.AddSearchPath(SString("Calendar")); };
    }
    void TearDown() override {
        host_settings *s = host_settings_open(nullptr);
        host_settings_remove(s, "Printer", "Folder");
        host_settings_close(s);
        ScenarioTest::TearDown();
    }
};

TEST_F(CalendarBoardTest, ShowRowShowsTheRowsMarkerTheHeadersAndTheWrittenDays) {
    struct Case {
        int32_t row;
        uint32_t mask;
        bool header2;
    } cases[] = {{1, 0x7fff, false}, {-2, 0x3fffffff, true}, {-1, 0, false}, {0, 0x5, false}};
    std::vector<std::string> seen, expected;
    actions["look"] = [&] {
        GlumblysCal2 board;
        for (const Case &c : cases) {
            board.ShowRow(c.row, c.mask);
            std::string s = std::string(board.m_cHeader1.IsVisible() ? "H" : "-") +
                            (board.m_cHeader2.IsVisible() ? "H" : "-");
            for (APIAnimation &marker : board.m_cRowMarkers) s += marker.IsVisible() ? "R" : "-";
            for (APIAnimation &day : board.m_cDays) s += day.IsVisible() ? "d" : "-";
            seen.push_back(s);
            std::string e = std::string("H") + (c.header2 ? "H" : "-");
            for (int32_t r = 0; r < 3; ++r) e += r == c.row ? "R" : "-";
            for (int32_t k = 0; k < 30; ++k) e += (c.mask >> k) & 1 ? "d" : "-";
            expected.push_back(e);
        }
        board.HideAll();
        std::string hidden;
        for (APIAnimation &day : board.m_cDays) hidden += day.IsVisible() ? "d" : "-";
        seen.push_back(hidden);
        expected.push_back(std::string(30, '-'));
    };
    EXPECT_EQ(Run(Wait(1000) + Do("look") + "close\n"), 0);
    EXPECT_EQ(seen, expected);
}

// Number 16 prints frame 6 of the level's colour page on a colour printer,
// frame 16 of the monochrome page on a monochrome one, nothing without.
TEST_F(CalendarBoardTest, APrintedPageByPrinterKind) {
    struct Case {
        int32_t kind;
        std::vector<std::string> traced;
        size_t pages;
    } cases[] = {{0, {"print ygca1006 6"}, 1}, {1, {"print ygca1008 16"}, 1}, {2, {}, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        GameTrace::Clear();
        std::string folder = dir.path() + "/pages" + std::to_string(c.kind);
        std::filesystem::create_directories(folder);
        host_settings *s = host_settings_open(nullptr);
        host_settings_set_string(s, "Printer", "Folder", folder.c_str(), folder.size());
        host_settings_close(s);
        actions["print"] = [&] {
            SetPrinterKind(c.kind);
            PrintCalendarPage(1, 5);
        };
        EXPECT_EQ(Run(Wait(1000) + Do("print") + "close\n"), 0);
        EXPECT_EQ(Trace({"print "}), c.traced);
        size_t pages = 0;
        for (auto &entry : std::filesystem::directory_iterator(folder))
            pages += entry.path().extension() == ".png" ? 1 : 0;
        EXPECT_EQ(pages, c.pages);
    }
}

}  // namespace
