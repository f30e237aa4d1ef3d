/*
 * Turns digit clip records into the 16.16 steps and per-frame tables that drive a traced stroke.
 * FiguresOf builds one stroke's figures on TrailStep and TrailRatio, while StopDistances and
 * SoundZones each return a table of w[9] + 1 entries. Nothing is kept between calls.
 */
#include "CrayonTrail.h"

int32_t TrailFrame(int32_t position) {
    // In 64 bits: rounding a position near either end must not overflow.
    int64_t x = position;
    // The shift rounds down, so 1.5 gives 2 and -0.25 gives -1, not 0.
    return static_cast<int32_t>(x >= 0 ? (x + 0x8000) >> 16 : (x - 0x8000) >> 16);
}

int32_t TrailStep(int32_t frames, int32_t segments) {
    if (segments < 1) segments = 1;
    return static_cast<int32_t>(((int64_t(frames) << 16) + segments / 2) / segments);
}

int32_t TrailRatio(int32_t span, int32_t crayonFrames) {
    if (crayonFrames < 1) crayonFrames = 1;
    return static_cast<int32_t>(((int64_t(span) << 16) + crayonFrames / 2) / crayonFrames);
}

StrokeFigures FiguresOf(const DigitClipRecord &s, const DigitClipRecord &m, const DigitClipRecord &g, int32_t b,
                        int32_t polygons) {
    const int32_t segments = polygons - 2;
    StrokeFigures f;
    f.crayonStart = s.w[3 * b + 1] << 16;
    // The + 1 counts both end frames: frames 1 to 20 over 5 segments give a step of 4.0.
    f.crayonStep = TrailStep(s.w[3 * b + 3] - s.w[3 * b + 1] + 1, segments);
    f.trailStart = m.w[3 * b + 1] << 16;
    f.trailRatio = TrailRatio(m.w[3 * b + 3] - m.w[3 * b + 1], s.w[3 * b + 2] - s.w[3 * b + 1]);
    f.lineStart = g.w[3 * b + 1] << 16;
    f.lineStep = TrailStep(g.w[3 * b + 3] - g.w[3 * b + 1] + 1, segments);
    return f;
}

std::vector<int32_t> StopDistances(const DigitClipRecord &s, const std::vector<int32_t> &given, int32_t level) {
    const int32_t frameCount = s.w[9] + 1;
    std::vector<int32_t> marks(frameCount, 0);
    for (int32_t i = 0; i < frameCount && i < static_cast<int32_t>(given.size()); ++i) marks[i] = given[i];
    const int32_t marker = level == 1 ? 0 : 1;
    auto set = [&](int32_t frame) {
        if (frame >= 0 && frame < frameCount) marks[frame] = marker;
    };
    if (s.w[6]) {
        set(s.w[6]);
        set(s.w[5] + 1);
    }
    if (s.w[3]) {
        set(s.w[3]);
        set(s.w[2] + 1);
    }
    std::vector<int32_t> distances(frameCount, 0);
    int32_t count = 0;
    // Walking backwards lets a frame count up from the stop after it: with six frames and only
    // frame 3 a stop, entries 1 to 5 become 2, 1, 0, 1, 0. The last frame counts as a stop too,
    // and entry 0 stays 0.
    for (int32_t i = frameCount - 1; i >= 1; --i) {
        if (marks[i] == marker) count = 0;
        distances[i] = count++;
    }
    return distances;
}

std::vector<int32_t> SoundZones(const DigitClipRecord &s, const std::vector<int32_t> zoneMarks[3], bool tens,
                                int32_t level, int32_t round) {
    const int32_t frameCount = s.w[9] + 1;
    std::vector<int32_t> zones(frameCount, 0);
    // A frame marked in several animations takes the highest zone, and the fills below replace
    // these zones with 4.
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t i = 1; i < frameCount && i < static_cast<int32_t>(zoneMarks[k].size()); ++i)
            if (zoneMarks[k][i]) zones[i] = k + 1;
    auto fill = [&](int32_t from, int32_t to) {  // from .. to - 1
        for (int32_t i = from < 0 ? 0 : from; i < to && i < frameCount; ++i) zones[i] = 4;
    };
    const bool second = HasStroke(s, 1);
    if (second) fill(s.w[2], s.w[4]);
    const int32_t e = second ? s.w[5] : s.w[2];
    if (tens) {
        fill(e, s.w[9]);
    } else {
        if (round == 5 || round == 7 || round == 9) fill(e, s.w[7]);
        if (level > 0 || round == 9) fill(0, s.w[1]);
    }
    return zones;
}
