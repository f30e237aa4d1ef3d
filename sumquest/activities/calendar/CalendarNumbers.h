#pragma once
// Where a calendar number lives: the level (row of the board) and round
// (day within the row) of each number 1..30, the rows of the digit tables
// its ones and tens digits use, and the typed "num" jump of cheat mode.
#include <cstdint>

enum : int32_t { kCalendarLevels = 3, kCalendarRounds = 10, kCalendarNumbers = 30 };

// N = 10 x level + round + 1.
inline int32_t CalendarNumber(int32_t level, int32_t round) { return 10 * level + round + 1; }
// The ones tables' row of a number (10 x level + round).
inline int32_t CalendarOnesRow(int32_t level, int32_t round) { return 10 * level + round; }
// The tens tables' row: 0 for 1..9 (no tens digit), 1 for 10, 2 for 11..19,
// 3 for 20, 4 for 21..29, 5 for 30.
inline int32_t CalendarTensRow(int32_t level, int32_t round) { return 2 * level + (round >= 9 ? 1 : 0); }

struct CalendarPlace {
    int32_t level = 0;
    int32_t round = 0;
};

// The place a cheat line "num<n>" jumps to, or false when the line does not
// begin with "num". n is the decimal number after "num" (0 without digits);
// the place wraps with unsigned arithmetic on n - 1, so 0 and 31 land
// inside the board like any other number: level ((n - 1) / 10) mod 3,
// round (n - 1) mod 10.
bool ParseCalendarJump(const char *line, CalendarPlace *place);
