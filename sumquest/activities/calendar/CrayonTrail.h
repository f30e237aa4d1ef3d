#pragma once
// The crayon trail's arithmetic: positions are frame numbers in 16.16 fixed
// point; the crayon animation and the crayon-line movie advance by an equal
// step per path segment the child enters, the trail movie follows the
// crayon at a fixed ratio, and per-frame tables tell how far the crayon is
// from its next stop frame and which crayon sound a frame plays.
#include <cstdint>
#include <vector>

#include "CalendarData.h"

// The frame of a 16.16 position: at or above zero the nearest, half up;
// below zero the frame below the position minus a half.
int32_t TrailFrame(int32_t position);
// The 16.16 step that covers `frames` frames in `segments` equal steps
// (segments at least 1), rounded to nearest.
int32_t TrailStep(int32_t frames, int32_t segments);
// 16.16 movie frames per crayon frame: span movie frames over `crayonFrames`
// (at least 1) crayon frames, rounded to nearest.
int32_t TrailRatio(int32_t span, int32_t crayonFrames);

// A stroke's figures for one digit record (stroke b exists) and the polygon
// count n of its hotspot set (at least 3: a start, the segments and the
// "number" outline).
struct StrokeFigures {
    int32_t crayonStart, crayonStep;
    int32_t trailStart, trailRatio;
    int32_t lineStart, lineStep;
};
StrokeFigures FiguresOf(const DigitClipRecord &crayon, const DigitClipRecord &trail, const DigitClipRecord &line,
                        int32_t stroke, int32_t polygons);

// Frames to the next stop frame, per frame of the crayon animation
// (frameCount = w9 + 1 entries). marks holds the stop-mark animation's
// marked frames (entry i for frame i; missing entries are unmarked). On
// level 1 the unmarked frames are the stops (marker 0), else the marked
// ones; each stroke's end and the frame after its line are stops too.
std::vector<int32_t> StopDistances(const DigitClipRecord &crayon, const std::vector<int32_t> &marks, int32_t level);

// The crayon sound zone 0..4 of each frame. zoneMarks[k] (k = 0..2) holds
// the marked frames of the zone k + 1 mark animation (empty: none).
std::vector<int32_t> SoundZones(const DigitClipRecord &crayon, const std::vector<int32_t> zoneMarks[3], bool tens,
                                int32_t level, int32_t round);
