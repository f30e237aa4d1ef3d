#pragma once
// The calendar board: the page's headers, a marker for the row being
// written and a cell per day, each shown only when it should be; and the
// printing of a calendar page.
#include <cstdint>

#include "APIAnimation.h"
#include "CalendarNumbers.h"

class GlumblysCal2 {
public:
    GlumblysCal2();
    GlumblysCal2(const GlumblysCal2 &) = delete;
    GlumblysCal2 &operator=(const GlumblysCal2 &) = delete;

    // row 0..2 shows its marker; -1 and -2 show none (-2 also shows the
    // second header). Day k + 1 shows when bit k of mask is set.
    void ShowRow(int32_t row, uint32_t mask);
    void HideAll();

    // Bit k set: day k + 1 is written.
    uint32_t m_nDayMask = 0;
    APIAnimation m_cHeader1;
    APIAnimation m_cHeader2;
    APIAnimation m_cRowMarkers[kCalendarLevels];
    APIAnimation m_cDays[kCalendarNumbers];
};

// Prints the page of the number at (level, round): on a colour printer the
// level's colour page at frame round + 1, on a monochrome one "ygca1008" at
// the number's frame; without a printer nothing.
void PrintCalendarPage(int32_t level, int32_t round);
