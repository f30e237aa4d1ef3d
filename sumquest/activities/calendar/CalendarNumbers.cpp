/*
 * Turns a typed cheat line into a board place.
 */
#include "CalendarNumbers.h"

bool ParseCalendarJump(const char *line, CalendarPlace *place) {
    if (!line || line[0] != 'n' || line[1] != 'u' || line[2] != 'm') return false;
    uint32_t n = 0;
    for (const char *p = line + 3; *p >= '0' && *p <= '9'; ++p) n = n * 10u + static_cast<uint32_t>(*p - '0');
    // For n = 0 this wraps to 4294967295, which gives level 1, round 5.
    const uint32_t index = n - 1u;
    place->level = static_cast<int32_t>((index / 10u) % 3u);
    place->round = static_cast<int32_t>(index % 10u);
    return true;
}
