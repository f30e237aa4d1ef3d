/*
 * Holds the calendar's constant tables and one lookup function. A number finds its records through
 * OnesRowOf and TensRowOf: ones tables have 30 rows in number order, tens tables six rows shared
 * between numbers. One row index picks a digit's crayon record, both of its movies and its mark
 * animations, so those tables have to stay aligned; the later tables go by level or by number. The
 * header has to be included here, because its extern declarations give these const arrays the
 * external linkage they would otherwise lack.
 */
#include "CalendarData.h"

#include <cstdio>

// The digit records of the calendar numbers, by N (ones) and tens index.
const DigitClipRecord kOnesStrokeAnims[kCalendarNumbers] = {
    {"ygca2032", 0, 0, {1, 22, 85, 110, 0, 0, 0, 110, 126, 150}},
    {"ygca2033", 0, 0, {1, 16, 152, 167, 0, 0, 0, 167, 183, 201}},
    {"ygca2034", 0, 0, {1, 15, 147, 167, 0, 0, 0, 172, 188, 204}},
    {"ygca2035", 0, 0, {1, 17, 122, 148, 148, 236, 258, 258, 274, 296}},
    {"ygca2036", 0, 0, {1, 17, 145, 175, 175, 203, 225, 225, 241, 264}},
    {"ygca2037", 0, 0, {1, 15, 228, 241, 0, 0, 0, 241, 257, 258}},
    {"ygca2038", 0, 0, {1, 18, 121, 127, 0, 0, 0, 127, 143, 168}},
    {"ygca2039", 0, 0, {3, 21, 269, 297, 0, 0, 0, 297, 313, 313}},
    {"ygca2040", 0, 0, {1, 21, 243, 274, 0, 0, 0, 274, 290, 312}},
    {"ygca2041", 0, 0, {136, 136, 356, 375, 0, 0, 0, 376, 392, 407}},
    {"ygca2063", 0, 0, {1, 36, 93, 109, 0, 0, 0, 109, 123, 143}},
    {"ygca2064", 0, 0, {1, 23, 108, 111, 0, 0, 0, 111, 124, 152}},
    {"ygca2065", 0, 0, {1, 23, 129, 137, 0, 0, 0, 137, 151, 159}},
    {"ygca2066", 0, 0, {1, 29, 100, 126, 127, 185, 202, 202, 216, 230}},
    {"ygca2067", 0, 0, {1, 29, 120, 142, 143, 162, 169, 170, 183, 214}},
    {"ygca2068", 0, 0, {1, 32, 133, 145, 0, 0, 0, 145, 158, 158}},
    {"ygca2069", 0, 0, {1, 23, 88, 101, 0, 0, 0, 102, 116, 136}},
    {"ygca2070", 0, 0, {1, 30, 144, 154, 0, 0, 0, 154, 167, 198}},
    {"ygca2071", 0, 0, {1, 30, 142, 162, 0, 0, 0, 162, 176, 190}},
    {"ygca2072", 0, 0, {116, 116, 215, 222, 0, 0, 0, 222, 236, 247}},
    {"ygca2093", 0, 0, {1, 24, 48, 62, 0, 0, 0, 64, 105, 119}},
    {"ygca2094", 0, 0, {1, 8, 99, 113, 0, 0, 0, 113, 154, 166}},
    {"ygca2095", 0, 0, {1, 11, 135, 144, 0, 0, 0, 147, 188, 197}},
    {"ygca2096", 0, 0, {1, 28, 80, 107, 107, 142, 157, 159, 200, 214}},
    {"ygca2097", 0, 0, {1, 28, 113, 131, 133, 152, 159, 166, 207, 218}},
    {"ygca2098", 0, 0, {1, 29, 115, 123, 0, 0, 0, 125, 166, 167}},
    {"ygca2099", 0, 0, {1, 20, 80, 86, 0, 0, 0, 88, 129, 143}},
    {"ygca2100", 0, 0, {1, 19, 123, 151, 0, 0, 0, 152, 193, 194}},
    {"ygca2101", 0, 0, {1, 19, 129, 143, 0, 0, 0, 145, 186, 200}},
    {"ygca2102", 0, 0, {162, 162, 245, 256, 0, 0, 0, 256, 297, 308}},
};
// Row 0 serves 1..9, which have no tens digit: its zero w1 and w4 make HasStroke false for both
// strokes, and its name is null. Rows 1, 3 and 5 name the same animation as the ones rows of 10,
// 20 and 30, and the two records divide it between the digits. For 10, the tens record of
// "ygca2041" ends at frame 136 and the ones record starts at 136, so moving that boundary means
// changing both tables. Rows 2 and 4 serve 11..19 and 21..29.
const DigitClipRecord kTensStrokeAnims[kCalendarTensRows] = {
    {nullptr, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"ygca2041", 0, 0, {1, 16, 100, 135, 0, 0, 0, 0, 0, 136}},
    {"ygca2062", 0, 0, {1, 24, 81, 86, 0, 0, 0, 0, 0, 87}},
    {"ygca2072", 0, 0, {1, 9, 93, 113, 0, 0, 0, 0, 0, 116}},
    {"ygca2092", 0, 0, {1, 10, 101, 101, 0, 0, 0, 0, 0, 102}},
    {"ygca2102", 0, 0, {1, 10, 134, 161, 0, 0, 0, 0, 0, 162}},
};
// Movies fill only w1, w3, w4 and w6. Number 4 has frames 20..122 for its first stroke and
// 152..233 for its second; a digit with one stroke keeps w4 and w6 at 0. The rows with a second
// stroke are 4, 5, 14, 15, 24 and 25, the same as in kOnesStrokeAnims, so a stroke that HasStroke
// finds there has its range here.
const DigitClipRecord kOnesTrailMovies[kCalendarNumbers] = {
    {"ygca2042", 282, 148, {0, 23, 0, 85, 0, 0, 0, 0, 0, 0}},
    {"ygca2043", 222, 150, {0, 20, 0, 149, 0, 0, 0, 0, 0, 0}},
    {"ygca2044", 220, 148, {0, 20, 0, 147, 0, 0, 0, 0, 0, 0}},
    {"ygca2045", 209, 147, {0, 20, 0, 122, 152, 0, 233, 0, 0, 0}},
    {"ygca2046", 209, 143, {0, 20, 0, 145, 178, 0, 202, 0, 0, 0}},
    {"ygca2047", 206, 146, {0, 20, 0, 228, 0, 0, 0, 0, 0, 0}},
    {"ygca2048", 222, 145, {0, 20, 0, 121, 0, 0, 0, 0, 0, 0}},
    {"ygca2049", 218, 150, {0, 21, 0, 261, 0, 0, 0, 0, 0, 0}},
    {"ygca2050", 210, 150, {0, 21, 0, 243, 0, 0, 0, 0, 0, 0}},
    {"ygca2051", 188, 143, {0, 137, 0, 354, 0, 0, 0, 0, 0, 0}},
    {"ygca2074", 351, 150, {0, 36, 0, 93, 0, 0, 0, 0, 0, 0}},
    {"ygca2075", 269, 145, {0, 23, 0, 108, 0, 0, 0, 0, 0, 0}},
    {"ygca2076", 273, 147, {0, 23, 0, 129, 0, 0, 0, 0, 0, 0}},
    {"ygca2077", 262, 152, {0, 23, 0, 101, 127, 0, 185, 0, 0, 0}},
    {"ygca2078", 267, 147, {0, 29, 0, 120, 143, 0, 162, 0, 0, 0}},
    {"ygca2079", 260, 147, {0, 29, 0, 133, 0, 0, 0, 0, 0, 0}},
    {"ygca2080", 285, 146, {0, 23, 0, 87, 0, 0, 0, 0, 0, 0}},
    {"ygca2081", 273, 146, {0, 30, 0, 144, 0, 0, 0, 0, 0, 0}},
    {"ygca2082", 270, 148, {0, 30, 0, 142, 0, 0, 0, 0, 0, 0}},
    {"ygca2083", 129, 144, {0, 116, 0, 215, 0, 0, 0, 0, 0, 0}},
    {"ygca2104", 373, 150, {0, 24, 0, 48, 0, 0, 0, 0, 0, 0}},
    {"ygca2105", 314, 146, {0, 8, 0, 99, 0, 0, 0, 0, 0, 0}},
    {"ygca2106", 306, 143, {0, 11, 0, 135, 0, 0, 0, 0, 0, 0}},
    {"ygca2107", 304, 147, {0, 28, 0, 80, 107, 0, 142, 0, 0, 0}},
    {"ygca2108", 300, 144, {0, 28, 0, 113, 133, 0, 152, 0, 0, 0}},
    {"ygca2109", 302, 145, {0, 29, 0, 115, 0, 0, 0, 0, 0, 0}},
    {"ygca2110", 317, 145, {0, 20, 0, 80, 0, 0, 0, 0, 0, 0}},
    {"ygca2111", 311, 144, {0, 19, 0, 127, 0, 0, 0, 0, 0, 0}},
    {"ygca2112", 305, 143, {0, 19, 0, 129, 0, 0, 0, 0, 0, 0}},
    {"ygca2113", 123, 142, {0, 162, 0, 245, 0, 0, 0, 0, 0, 0}},
};
// These movies have their own frame counts: number 4 has its strokes at 1..107 and 108..195 here,
// so a frame from kOnesTrailMovies can't be used with them. The rows of 10, 20 and 30 start late,
// at 88, 136 and 178, because the frames before belong to the tens digit in kTensLineMovies.
const DigitClipRecord kOnesLineMovies[kCalendarNumbers] = {
    {"ygca2120", 279, 137, {0, 1, 0, 87, 0, 0, 0, 0, 0, 0}},
    {"ygca2121", 205, 141, {0, 1, 0, 134, 0, 0, 0, 0, 0, 0}},
    {"ygca2122", 213, 143, {0, 1, 0, 175, 0, 0, 0, 0, 0, 0}},
    {"ygca2123", 207, 139, {0, 1, 0, 107, 108, 0, 195, 0, 0, 0}},
    {"ygca2124", 207, 142, {0, 1, 0, 153, 154, 0, 190, 0, 0, 0}},
    {"ygca2125", 201, 143, {0, 1, 0, 214, 0, 0, 0, 0, 0, 0}},
    {"ygca2126", 212, 143, {0, 1, 0, 120, 0, 0, 0, 0, 0, 0}},
    {"ygca2127", 209, 142, {0, 1, 0, 258, 0, 0, 0, 0, 0, 0}},
    {"ygca2128", 201, 142, {0, 1, 0, 220, 0, 0, 0, 0, 0, 0}},
    {"ygca2129", 184, 139, {0, 88, 0, 307, 0, 0, 0, 0, 0, 0}},
    {"ygca2131", 348, 139, {0, 1, 0, 87, 0, 0, 0, 0, 0, 0}},
    {"ygca2132", 263, 139, {0, 1, 0, 134, 0, 0, 0, 0, 0, 0}},
    {"ygca2133", 270, 142, {0, 1, 0, 175, 0, 0, 0, 0, 0, 0}},
    {"ygca2134", 260, 138, {0, 1, 0, 106, 108, 0, 195, 0, 0, 0}},
    {"ygca2135", 264, 142, {0, 1, 0, 153, 155, 0, 190, 0, 0, 0}},
    {"ygca2136", 256, 143, {0, 1, 0, 214, 0, 0, 0, 0, 0, 0}},
    {"ygca2137", 272, 143, {0, 1, 0, 120, 0, 0, 0, 0, 0, 0}},
    {"ygca2138", 268, 143, {0, 1, 0, 258, 0, 0, 0, 0, 0, 0}},
    {"ygca2139", 267, 141, {0, 1, 0, 220, 0, 0, 0, 0, 0, 0}},
    {"ygca2140", 120, 139, {0, 136, 0, 349, 0, 0, 0, 0, 0, 0}},
    {"ygca2142", 372, 139, {0, 1, 0, 87, 0, 0, 0, 0, 0, 0}},
    {"ygca2143", 302, 139, {0, 1, 0, 134, 0, 0, 0, 0, 0, 0}},
    {"ygca2144", 307, 143, {0, 1, 0, 175, 0, 0, 0, 0, 0, 0}},
    {"ygca2145", 304, 139, {0, 1, 0, 106, 108, 0, 195, 0, 0, 0}},
    {"ygca2146", 299, 142, {0, 1, 0, 153, 155, 0, 190, 0, 0, 0}},
    {"ygca2147", 300, 143, {0, 1, 0, 214, 0, 0, 0, 0, 0, 0}},
    {"ygca2148", 302, 141, {0, 1, 0, 120, 0, 0, 0, 0, 0, 0}},
    {"ygca2149", 306, 142, {0, 1, 0, 258, 0, 0, 0, 0, 0, 0}},
    {"ygca2150", 299, 141, {0, 1, 0, 220, 0, 0, 0, 0, 0, 0}},
    {"ygca2151", 124, 140, {0, 178, 0, 396, 0, 0, 0, 0, 0, 0}},
};
// Rows 1, 3 and 5 repeat the movie and place of the ones rows for 10, 20 and 30 with an earlier
// range: in "ygca2051" the tens digit of 10 has frames 21..100 and its ones digit 137..354. No
// tens digit has a second stroke, so w4 and w6 stay 0.
const DigitClipRecord kTensTrailMovies[kCalendarTensRows] = {
    {nullptr, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"ygca2051", 188, 143, {0, 21, 0, 100, 0, 0, 0, 0, 0, 0}},
    {"ygca2073", 187, 151, {0, 23, 0, 81, 0, 0, 0, 0, 0, 0}},
    {"ygca2083", 129, 144, {0, 9, 0, 93, 0, 0, 0, 0, 0, 0}},
    {"ygca2103", 132, 145, {0, 9, 0, 100, 0, 0, 0, 0, 0, 0}},
    {"ygca2113", 123, 142, {0, 10, 0, 134, 0, 0, 0, 0, 0, 0}},
};
// For 20, "ygca2140" holds the tens digit in frames 1..134 and the ones digit in 136..349. The
// place of such a shared movie is stored in both line tables and has to be changed in both.
const DigitClipRecord kTensLineMovies[kCalendarTensRows] = {
    {nullptr, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"ygca2129", 184, 139, {0, 1, 0, 87, 0, 0, 0, 0, 0, 0}},
    {"ygca2130", 184, 139, {0, 1, 0, 87, 0, 0, 0, 0, 0, 0}},
    {"ygca2140", 120, 139, {0, 1, 0, 134, 0, 0, 0, 0, 0, 0}},
    {"ygca2141", 120, 139, {0, 1, 0, 134, 0, 0, 0, 0, 0, 0}},
    {"ygca2151", 124, 140, {0, 1, 0, 176, 0, 0, 0, 0, 0, 0}},
};
// Null entries are normal, so a name has to be tested before use: 11, 15, 16 and 18 have no stop
// frames. Which sound zone is filled depends on the level: none for 1..10, column 1 for 11..20 and
// column 3 for 21..30. The digits in a name match the crayon animation, as "ygc_2064" and
// "ygct2064" go with "ygca2064".
const char *const kOnesMarkAnims[kCalendarNumbers][kCalendarMarks] = {
    {"ygc_2032", nullptr, nullptr, nullptr},
    {"ygc_2033", nullptr, nullptr, nullptr},
    {"ygc_2034", nullptr, nullptr, nullptr},
    {"ygc_2035", nullptr, nullptr, nullptr},
    {"ygc_2036", nullptr, nullptr, nullptr},
    {"ygc_2037", nullptr, nullptr, nullptr},
    {"ygc_2038", nullptr, nullptr, nullptr},
    {"ygc_2039", nullptr, nullptr, nullptr},
    {"ygc_2040", nullptr, nullptr, nullptr},
    {"ygc_2041", nullptr, nullptr, nullptr},
    {nullptr, "ygct2063", nullptr, nullptr},
    {"ygc_2064", "ygct2064", nullptr, nullptr},
    {"ygc_2065", "ygct2065", nullptr, nullptr},
    {"ygc_2066", "ygct2066", nullptr, nullptr},
    {nullptr, "ygct2067", nullptr, nullptr},
    {nullptr, "ygct2068", nullptr, nullptr},
    {"ygc_2069", "ygct2069", nullptr, nullptr},
    {nullptr, "ygct2070", nullptr, nullptr},
    {"ygc_2071", "ygct2071", nullptr, nullptr},
    {"ygc_2072", "ygct2072", nullptr, nullptr},
    {"ygc_2093", nullptr, nullptr, "ygcj2093"},
    {"ygc_2094", nullptr, nullptr, "ygcj2094"},
    {"ygc_2095", nullptr, nullptr, "ygcj2095"},
    {"ygc_2096", nullptr, nullptr, "ygcj2096"},
    {"ygc_2097", nullptr, nullptr, "ygcj2097"},
    {"ygc_2098", nullptr, nullptr, "ygcj2098"},
    {"ygc_2099", nullptr, nullptr, "ygcj2099"},
    {"ygc_2100", nullptr, nullptr, "ygcj2100"},
    {"ygc_2101", nullptr, nullptr, "ygcj2101"},
    {"ygc_2102", nullptr, nullptr, "ygcj2102"},
};
// Rows 1, 3 and 5 name the same marks as the ones rows of 10, 20 and 30, since those digits share
// one crayon animation.
const char *const kTensMarkAnims[kCalendarTensRows][kCalendarMarks] = {
    {nullptr, nullptr, nullptr, nullptr},
    {"ygc_2041", nullptr, nullptr, nullptr},
    {"ygc_2062", "ygct2062", nullptr, nullptr},
    {"ygc_2072", "ygct2072", nullptr, nullptr},
    {"ygc_2092", nullptr, nullptr, "ygcj2092"},
    {"ygc_2102", nullptr, nullptr, "ygcj2102"},
};

// The column here is the digit itself and not n - 1, so digit 0 comes first in each row. The 4 of
// 14 reads index 10 x 1 + 4 = 14 and gives 20 frames; the 0 of 20, also on level 1, reads index 10
// and gives 17.
const int32_t kTrailLeadFrames[kCalendarNumbers] = {
    19, 19, 22, 22, 22, 22, 22, 17, 17, 19,  //
    17, 20, 20, 20, 20, 20, 17, 15, 17, 17,  //
    16, 8,  16, 16, 11, 16, 16, 14, 16, 16,
};

// The last entry of each row is 10, 20 or 30 and doesn't follow its neighbours: 19 has 63 but 20
// has 25, and 29 has 90 but 30 has 20.
const int32_t kOnesHotspotOffsets[kCalendarNumbers] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,   //
    68, 57, 58, 54, 59, 57, 60, 60, 63, 25,  //
    93, 94, 92, 96, 90, 90, 90, 90, 90, 20,
};
// The nine leading zeros are the numbers without a tens digit; -93 already starts at 10, the last
// entry of the first row.
const int32_t kTensHotspotOffsets[kCalendarNumbers] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   -93,  //
    -93, -93, -93, -93, -93, -93, -93, -93, -93, -90,  //
    -85, -85, -85, -85, -85, -85, -85, -85, -85, -85,
};

// Entries are filled by position, and many neighbouring fields are plain strings, so two swapped
// names still compile. The five numbers closing an entry are repeatX, repeatY, reward,
// rewardPageFrame and tensDoneFrame: level 1 has 0, 5, 18, 2 and 1. Level 0 ends in 0, so it has
// no tens-done frame.
const CalendarLevelInfo kCalendarLevelInfo[kCalendarLevels] = {
    {"ygcs8004", "ygcs1221", "ygcs1013", "ygcs1014", "ygca2200", "ygcs2035", "ygca2030", "ygcs2030", "ygcs2020", 2,
     "ygca2031", "ygcs2030", "ygca2201", "ygcs2035", "ygca1005", "ygca2001", "ygcl2001", 0, 6, "ygca2004", "ygcl2004",
     0, 5, 19, 1, 0},
    {"ygcs8005", "ygcs1222", "ygcs1015", "ygcs1016", "ygca2202", "ygcs2060", "ygca2060", "ygcs2060", "ygcs2021", 3,
     "ygca2061", "ygcs2060", "ygca2203", "ygcs2060", "ygca1006", "ygca2002", "ygcl2002", 0, 2, "ygca2005", "ygcl2005",
     0, 5, 18, 2, 1},
    {"ygcs8006", "ygcs1223", "ygcs1017", "ygcs1018", "ygca2204", "ygcs2090", "ygca2090", "ygcs2090", "ygcs2022", 1,
     "ygca2091", "ygcs2090", "ygca2205", "ygcs2090", "ygca1007", "ygca2003", "ygcl2003", 0, 5, "ygca2006", "ygcl2006",
     0, 5, 17, 3, 2},
};

// Each level fills all ten slots, so an index 0..9 never yields null. Zone z = 1..3 is slot 5 + z:
// zone 1 on level 1 gives slot 6, "ygcs2066", and zone 3 on level 2 gives slot 8, "ygcs2090".
const char *const kCalendarScribbleClips[kCalendarLevels][10] = {
    {"ygcs2036", "ygcs2037", "ygcs2038", "ygcs2037", "ygcs2037", "ygcs2038", "ygcs2036", "ygcs2034", "ygcs2034",
     "ygcs2035"},
    {"ygcs2065", "ygcs2065", "ygcs2065", "ygcs2061", "ygcs2061", "ygcs2061", "ygcs2066", "ygcs2066", "ygcs2066",
     "ygcs2061"},
    {"ygcs2090", "ygcs2091", "ygcs2091", "ygcs2090", "ygcs2091", "ygcs2091", "ygcs2090", "ygcs2013", "ygcs2090",
     "ygcs2090"},
};

namespace {

// Indexed by n - 1, so number 10 is "ygcs1089".
const char *const kNumberClips[kCalendarNumbers] = {
    "ygcs1080", "ygcs1081", "ygcs1082", "ygcs1083", "ygcs1084", "ygcs1085", "ygcs1086", "ygcs1087", "ygcs1088",
    "ygcs1089", "ygcs1090", "ygcs1091", "ygcs1092", "ygcs1093", "ygcs1094", "ygcs1095", "ygcs1096", "ygcs1097",
    "ygcs1098", "ygcs1099", "ygcs1100", "ygcs1101", "ygcs1102", "ygcs1103", "ygcs1104", "ygcs1105", "ygcs1106",
    "ygcs1107", "ygcs1108", "ygcs1109"};

// The clip lists differ in length and leave this namespace only as pointers, which carry no size.
// The closing nullptr is therefore the only end mark, and a reader would run past a list that
// lacked it.
const char *const kPraise0[] = {"ygcs1126", "ygcs1127", "ygcs1128", "ygcs1129", "ygcs1130", "ygcs1131", nullptr};
const char *const kPraise1[] = {"ygcs1132", "ygcs1133", "ygcs1134", "ygcs1135", "ygcs1136", "ygcs1137", nullptr};
const char *const kPraise2[] = {"ygcs1138", "ygcs1139", "ygcs1140", "ygcs1141", "ygcs1142", "ygcs1143", nullptr};
const char *const kTensDone01[] = {"ygcs1162", "ygcs1165", "ygcs1171", nullptr};
const char *const kTensDone2[] = {"ygcs1163", "ygcs1164", "ygcs1166", "ygcs1167", "ygcs1168", "ygcs1169", "ygcs1170",
                                  nullptr};

const char *const kStart0[] = {"ygcs1111", "ygcs1113", "ygcs1114", "ygcs1115", "ygcs1051", "ygcs1052", "ygcs1053",
                               "ygcs1055", nullptr};
const char *const kStart1[] = {"ygcs1116", "ygcs1118", "ygcs1119", "ygcs1120", "ygcs1057", "ygcs1058", "ygcs1059",
                               "ygcs1060", nullptr};
const char *const kStart2[] = {"ygcs1121", "ygcs1122", "ygcs1123", "ygcs1124", "ygcs1062", "ygcs1063", "ygcs1065",
                               "ygcs1067", nullptr};
const char *const kOff0[] = {"ygcs1032", "ygcs1034", "ygcs1035", "ygcs1036", nullptr};
const char *const kOff1[] = {"ygcs1038", "ygcs1040", "ygcs1041", "ygcs1043", nullptr};
const char *const kOff2[] = {"ygcs1044", "ygcs1045", "ygcs1047", "ygcs1048", nullptr};
// The three idle lists begin with the same four clips and differ after them, so a change to a
// shared clip has to be made three times. kIdle1 has seven clips, the other two eight.
const char *const kIdle0[] = {"ygcs1026", "ygcs1027", "ygcs1028", "ygcs1030", "ygcs1068", "ygcs1069", "ygcs1070",
                              "ygcs1071", nullptr};
const char *const kIdle1[] = {"ygcs1026", "ygcs1027", "ygcs1028", "ygcs1030", "ygcs1072", "ygcs1074", "ygcs1075",
                              nullptr};
const char *const kIdle2[] = {"ygcs1026", "ygcs1027", "ygcs1028", "ygcs1030", "ygcs1076", "ygcs1077", "ygcs1078",
                              "ygcs1079", nullptr};
const char *const kStroke0[] = {"ygcs1144", "ygcs1145", "ygcs1146", "ygcs1147", "ygcs1148", nullptr};
const char *const kStroke1[] = {"ygcs1150", "ygcs1151", "ygcs1152", "ygcs1153", "ygcs1154", nullptr};
const char *const kStroke2[] = {"ygcs1156", "ygcs1157", "ygcs1158", "ygcs1160", "ygcs1161", nullptr};

}  // namespace

// A number outside 1..30 gives nullptr instead of a read outside the table, so a caller with an
// unchecked number has to test the result.
const char *CalendarNumberClip(int32_t n) { return n >= 1 && n <= kCalendarNumbers ? kNumberClips[n - 1] : nullptr; }

const char *const *const kCalendarPraiseClips[kCalendarLevels] = {kPraise0, kPraise1, kPraise2};
// Levels 0 and 1 point to one list, so an edit to kTensDone01 changes both.
const char *const *const kCalendarTensDoneClips[kCalendarLevels] = {kTensDone01, kTensDone01, kTensDone2};
// The header declares this array without a size, so code elsewhere has to stop at the nullptr.
const char *const kCalendarRowDoneClips[] = {"ygcs1196", "ygcs1200", "ygcs1201", "ygcs1206", "ygcs1207", "ygcs1210",
                                             nullptr};
// The outer order has to follow CalendarPromptKind: kPromptIdleOnPath is 2, so entry [2][1] is
// kIdle1.
const char *const *const kCalendarPromptClips[4][kCalendarLevels] = {
    {kStart0, kStart1, kStart2}, {kOff0, kOff1, kOff2}, {kIdle0, kIdle1, kIdle2}, {kStroke0, kStroke1, kStroke2}};
