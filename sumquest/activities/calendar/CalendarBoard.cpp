/*
 * Sets up the board from the frames of one animation, "ygca1003", and prints single calendar
 * pages. The constructor gives each picture its depth and frame once and leaves it hidden; after
 * that ShowRow and HideAll only switch visibility. PrintCalendarPage works apart from the board,
 * on an animation of its own that it loads and releases.
 */
#include "CalendarBoard.h"

#include "APIPrintJob.h"
#include "shell/AppGlue.h"
#include "CalendarData.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"

namespace {
constexpr int32_t kNone = APIAnimation::kNotGiven;

void ShowAt(APIAnimation &picture, int32_t depth, int32_t frame) {
    picture.Set(SString("ygca1003"));
    picture.ShowFrame(depth, frame);
    picture.Hide();
}
}  // namespace

// Frames 1..30 are the days, 31 and 32 the headers and 33..35 the row markers, so a day's frame
// equals its number.
GlumblysCal2::GlumblysCal2() {
    ShowAt(m_cHeader1, 8009, 31);
    ShowAt(m_cHeader2, 8008, 32);
    for (int32_t row = 0; row < kCalendarLevels; ++row) ShowAt(m_cRowMarkers[row], 8008, 33 + row);
    for (int32_t day = 0; day < kCalendarNumbers; ++day) ShowAt(m_cDays[day], 8008, day + 1);
}

void GlumblysCal2::ShowRow(int32_t row, uint32_t mask) {
    m_cHeader1.Show();
    if (row == -2) m_cHeader2.Show();
    else m_cHeader2.Hide();
    for (int32_t i = 0; i < kCalendarLevels; ++i) {
        if (i == row) m_cRowMarkers[i].Show();
        else m_cRowMarkers[i].Hide();
    }
    for (int32_t day = 0; day < kCalendarNumbers; ++day) {
        if (mask & (1u << day)) m_cDays[day].Show();
        else m_cDays[day].Hide();
    }
}

void GlumblysCal2::HideAll() {
    m_cHeader1.Hide();
    m_cHeader2.Hide();
    for (APIAnimation &marker : m_cRowMarkers) marker.Hide();
    for (APIAnimation &day : m_cDays) day.Hide();
}

void PrintCalendarPage(int32_t level, int32_t round) {
    // Has to come before kCalendarLevelInfo is indexed by level.
    if (level < 0 || level >= kCalendarLevels || round < 0 || round >= kCalendarRounds) return;
    const int32_t kind = GetPrinterKind();
    if (kind == 2) return;
    // For level 1, round 4 kind 0 prints "ygca1006" at frame 5, while the monochrome page is
    // "ygca1008" at frame 15.
    const char *name = kind == 0 ? kCalendarLevelInfo[level].colourPage : "ygca1008";
    const int32_t frame = kind == 0 ? round + 1 : CalendarNumber(level, round);
    GameTrace::Line("print %s %d", name, frame);
    APIAnimation page;
    page.Set(SString(name), kNone, frame, frame);
    page.Load();
    page.SetFrame(frame);
    // The page's own size: a loaded animation that was never started has
    // no current frame to measure.
    APIPrintJob job(page.GetFrameWidth(frame), page.GetFrameHeight(frame), 2);
    job.DrawAnimationFrame(SString(name), 0, 0, frame);
    job.Print();
    page.Release();
}
