#pragma once
// The frame statistics of the debug output window: the average and worst
// frame rates over the last 500 frames, and a blink that toggles whenever a
// frame is as slow as the slowest of them.
#include <cstdint>
#include <string>

class SFrameRateStats {
public:
    enum { kSlots = 501, kMaxCounted = 500, kLongFrame = 500 };

    // Enters the frame that began at now; the first call only notes the time.
    void Enter(uint32_t now);

    int32_t GetAverageRate() const { return mAverage; }
    int32_t GetWorstRate() const { return mWorst; }
    int32_t GetBlink() const { return mBlink; }

private:
    uint32_t mPrevious = 0;
    bool mStarted = false;
    uint32_t mRing[kSlots] = {};
    int32_t mIndex = 0;
    int32_t mCount = 0;
    int32_t mBlink = 0;
    int32_t mAverage = 0;
    int32_t mWorst = 0;
};

// The output window's line: the hotspot under the mouse, the mouse, the two
// rates with the blink, and the end of the typed line.
std::string FormatStatsLine(const char *hotspotName, int32_t mouseX, int32_t mouseY, int32_t averageRate,
                            int32_t worstRate, int32_t blink, const char *typedLine);
