#pragma once
// The calendar's fixed tables: for each number 1..30 the crayon animation
// and the two movies that show its digits being written (with the frames
// of each stroke), the mark animations that shape the crayon's motion and
// sounds, where the digit hotspot files sit, and the clips, animations and
// pictures of each level.
#include <cstdint>

#include "CalendarNumbers.h"

enum : int32_t { kCalendarTensRows = 6, kCalendarMarks = 4 };

// A crayon animation or movie of a digit. Crayon animations: w0 the first
// frame of the demonstration; for stroke k = 0, 1: w[3k+1] its first frame
// (0: no such stroke), w[3k+2] the frame where its line is complete,
// w[3k+3] its last frame; w7 the last frame of the digit's closing part,
// w8 the first of the final part, w9 the animation's last frame. Movies:
// x, y their place; w[3k+1] and w[3k+3] the first and last frame of
// stroke k.
struct DigitClipRecord {
    const char *name;
    int32_t x;
    int32_t y;
    int16_t w[10];
};

extern const DigitClipRecord kOnesStrokeAnims[kCalendarNumbers];
extern const DigitClipRecord kTensStrokeAnims[kCalendarTensRows];
extern const DigitClipRecord kOnesTrailMovies[kCalendarNumbers];
extern const DigitClipRecord kOnesLineMovies[kCalendarNumbers];
extern const DigitClipRecord kTensTrailMovies[kCalendarTensRows];
extern const DigitClipRecord kTensLineMovies[kCalendarTensRows];
// Mark animations of a digit (null: none): 0 stop frames, 1..3 sound zones.
extern const char *const kOnesMarkAnims[kCalendarNumbers][kCalendarMarks];
extern const char *const kTensMarkAnims[kCalendarTensRows][kCalendarMarks];

// The records of number n (1..30): its ones row is n - 1; its tens row by
// CalendarTensRow.
inline int32_t OnesRowOf(int32_t n) { return n - 1; }
inline int32_t TensRowOf(int32_t n) { return CalendarTensRow((n - 1) / 10, (n - 1) % 10); }
// Whether a crayon record has stroke b.
inline bool HasStroke(const DigitClipRecord &r, int32_t b) { return b >= 0 && b < 2 && r.w[3 * b + 1] != 0; }

// Frames the crayon jumps ahead when the child starts a stroke, by
// 10 x level + the digit being traced.
extern const int32_t kTrailLeadFrames[kCalendarNumbers];
// Horizontal offsets of the digit hotspot files by number (index n - 1).
extern const int32_t kOnesHotspotOffsets[kCalendarNumbers];
extern const int32_t kTensHotspotOffsets[kCalendarNumbers];

// What each level (row of the calendar) uses; the step fields are those of
// the lesson steps of the same number.
struct CalendarLevelInfo {
    const char *exitClip;
    const char *helpClip;
    const char *introFirst, *introLater;
    const char *anim2007, *sound2007;
    const char *anim2008, *sound2008;
    const char *voice2021;
    int32_t count2021;
    const char *anim2022, *sound2022;
    const char *anim2026, *sound2026;
    const char *colourPage;
    const char *rewardFast, *rewardSlow;
    int32_t rewardX, rewardY;
    const char *repeatFast, *repeatSlow;
    int32_t repeatX, repeatY;
    int32_t reward;
    int32_t rewardPageFrame;  // of "ygca2007"
    int32_t tensDoneFrame;    // of "ygca2008"; 0: none
};
extern const CalendarLevelInfo kCalendarLevelInfo[kCalendarLevels];

// Crayon sounds by level: 0..2 ordinary, 6..8 sound zones 1..3, 9 zone 4
// and the demonstrations.
extern const char *const kCalendarScribbleClips[kCalendarLevels][10];

// The spoken number n (1..30).
const char *CalendarNumberClip(int32_t n);
// Clip lists, null-ended.
extern const char *const *const kCalendarPraiseClips[kCalendarLevels];
extern const char *const *const kCalendarTensDoneClips[kCalendarLevels];
extern const char *const kCalendarRowDoneClips[];
// Prompt lists: kind A start of a number, B off the path, C on the path
// but idle, D new stroke; by level.
enum CalendarPromptKind : int32_t { kPromptStart = 0, kPromptOffPath, kPromptIdleOnPath, kPromptNewStroke };
extern const char *const *const kCalendarPromptClips[4][kCalendarLevels];
