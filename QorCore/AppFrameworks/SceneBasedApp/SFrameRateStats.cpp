#include "SFrameRateStats.h"

#include <cstdio>
#include <cstring>

void SFrameRateStats::Enter(uint32_t now) {
    uint32_t dt = now - mPrevious;
    bool first = !mStarted;
    mStarted = true;
    mPrevious = now;
    // Frames of half a second or more (and the first, which has no previous
    // frame) leave the rates as they are.
    if (first || dt >= kLongFrame) return;
    mRing[mIndex] = dt;
    // The slots filled before this frame; this frame counts from the next.
    uint32_t sum = 0, worst = 0;
    for (int32_t i = 0; i < mCount; ++i) {
        sum += mRing[i];
        if (mRing[i] > worst) worst = mRing[i];
    }
    if (worst == dt) mBlink ^= 1;
    if (sum == 0) sum = 1;
    if (worst == 0) worst = 1;
    mAverage = static_cast<int32_t>(static_cast<uint32_t>(mCount) * 1000 / sum);
    mWorst = static_cast<int32_t>(1000 / worst);
    mIndex = (mIndex + 1) % kSlots;
    if (mCount < kMaxCounted) ++mCount;
}

std::string FormatStatsLine(const char *hotspotName, int32_t mouseX, int32_t mouseY, int32_t averageRate,
                            int32_t worstRate, int32_t blink, const char *typedLine) {
    const char *name = hotspotName && *hotspotName ? hotspotName : " ";
    const char *typed = typedLine && *typedLine ? typedLine : " ";
    size_t length = std::strlen(typed);
    if (length > 20) typed += length - 20;
    char line[256];
    std::snprintf(line, sizeof line, "%-20s (%03ld, %03ld) mouse [%04ld, %04ld %c]glps  %20s", name,
                  static_cast<long>(mouseX), static_cast<long>(mouseY), static_cast<long>(averageRate),
                  static_cast<long>(worstRate), blink == 0 ? '*' : ' ', typed);
    return line;
}
