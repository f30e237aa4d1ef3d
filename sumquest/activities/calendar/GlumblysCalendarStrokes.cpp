// How the child writes one number: the round's digit hotspot files, then,
// tens digit first, each stroke shown by the crayon, awaited at its start
// hotspot and traced along its numbered segments while the crayon
// animation, the trail movie and the crayon-line movie follow.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/AppGlue.h"
#include "CrayonTrail.h"
#include "shell/GameTrace.h"
#include "GlumblysCalendar.h"
#include "PlatformServices.h"
#include "Random.h"

namespace {

constexpr int32_t kNone = kNotGiven;

// The marked frames of an animation: entry i is 1 when frame i has a
// picture (entry 0 is never marked); empty without a name.
std::vector<int32_t> LoadFrameMask(const char *name) {
    std::vector<int32_t> marks;
    if (!name) return marks;
    APIAnimation animation;
    animation.Set(SString(name));
    animation.Load();
    const int32_t last = animation.GetLastFrame();
    marks.assign(last > 0 ? last + 1 : 1, 0);
    for (int32_t i = 1; i <= last; ++i) marks[i] = animation.GetFrameHeight(i) > 0 ? 1 : 0;
    animation.Release();
    return marks;
}

// A table entry for a frame, 0 outside the table.
int32_t EntryAt(const std::vector<int32_t> &table, int32_t frame) {
    return frame >= 0 && frame < static_cast<int32_t>(table.size()) ? table[frame] : 0;
}

// A hotspot of a stroke path: "number" + stroke digit + "." + segment. The
// name that is exactly "number" (the digit's outline) is none.
bool ParseSegment(const SString &name, int32_t *stroke, int32_t *segment) {
    const char *text = name.c_str();
    // The shortest valid name has 9 characters: "number0.3" gives stroke 0 and segment 3,
    // "number1.12" stroke 1 and segment 12. The stroke must stay a single digit, since the segment
    // is read from character 8 on.
    if (std::strncmp(text, "number", 6) != 0 || name.GetLength() < 9) return false;
    *stroke = std::atoi(text + 6);
    *segment = std::atoi(text + 8);
    return true;
}

}  // namespace

// digit is 1 for the tens and 0 for the ones, and the parameter a of the steps below means the
// same. The row follows m_nNumber, so the record is that of the round loaded last.
const DigitClipRecord &GlumblysCalendar::StrokeRecord(int32_t digit) const {
    return digit ? kTensStrokeAnims[TensRowOf(m_nNumber)] : kOnesStrokeAnims[OnesRowOf(m_nNumber)];
}
const DigitClipRecord &GlumblysCalendar::TrailRecord(int32_t digit) const {
    return digit ? kTensTrailMovies[TensRowOf(m_nNumber)] : kOnesTrailMovies[OnesRowOf(m_nNumber)];
}
const DigitClipRecord &GlumblysCalendar::LineRecord(int32_t digit) const {
    return digit ? kTensLineMovies[TensRowOf(m_nNumber)] : kOnesLineMovies[OnesRowOf(m_nNumber)];
}
const char *GlumblysCalendar::MarkAnimation(int32_t digit, int32_t mark) const {
    return digit ? kTensMarkAnims[TensRowOf(m_nNumber)][mark] : kOnesMarkAnims[OnesRowOf(m_nNumber)][mark];
}

void GlumblysCalendar::LoadRoundHotspots(int32_t round) {
    m_nRound[Level()] = round;
    m_nNumber = CalendarNumber(Level(), round);
    GameTrace::Line("number %d", m_nNumber);
    auto load = [&](int32_t digit, int32_t stroke, int32_t fileDigit, int32_t fileStroke, int32_t offset) {
        StrokeSlot &slot = Slot(digit, stroke);
        if (slot.loaded) slot.set.Unload();
        char file[32];
        std::snprintf(file, sizeof file, "%s%d%d.hot", "ygchst", fileDigit, fileStroke);
        slot.set.Load(SString(file));
        GameTrace::Line("hot + %s", file);
        // The crayon and line steps divide by the segment count, n - 2.
        if (slot.set.GetCount() < 3) {
            std::string text = std::string("Hotspot file ") + file + " has fewer than 3 polygons";
            ShowFatalError(0, text.c_str());
        }
        // The files belong to digits, not to numbers, so the polygons are shifted sideways to
        // where this number has the digit.
        slot.set.MoveAll(offset, 0);
        slot.loaded = 1;
        // Hotspots stay off until StepAwaitStroke enables the stroke's own set, so nothing counts
        // while the stroke is being shown.
        slot.set.Disable();
        slot.enabled = 0;
    };
    // Number 24 takes its tens digit from ygchst20.hot, and its ones digit from ygchst40.hot and,
    // for a second stroke, ygchst41.hot. The tens file's last digit is 0 for either stroke.
    if (m_nNumber > 9)
        for (int32_t s = 0; s < 2 && HasStroke(StrokeRecord(1), s); ++s)
            load(1, s, m_nNumber / 10, 0, kTensHotspotOffsets[m_nNumber - 1]);
    for (int32_t s = 0; s < 2 && HasStroke(StrokeRecord(0), s); ++s)
        load(0, s, m_nNumber % 10, s, kOnesHotspotOffsets[m_nNumber - 1]);
    m_bDemoShown = 0;
}

// ---- showing a stroke -------------------------------------------------------------

void GlumblysCalendar::StepShowStroke(int32_t a, const CalendarEvent &e) {
    const int32_t id = a ? 2013 : 2017;
    const int32_t b = e.mInt3;
    // Stroke b is shown from w[3b] to w[3b+1]; tracing then runs on to w[3b+3], which is where
    // stroke b+1 begins. For b = 1 these are w[3], w[4] and w[6]. A b past the last stroke plays
    // the closing part instead.
    const DigitClipRecord &s = StrokeRecord(a);
    const bool stroke = HasStroke(s, b);
    // The closing part after the last stroke: the ones digit's up to w7,
    // the tens digit's up to the animation's end.
    const int32_t last = stroke ? s.w[3 * b + 1] : a ? s.w[9] : s.w[7];
    switch (e.mInt2) {
    case kPhaseBegin:
        if (a && Level() == 0 && m_nRound[0] < 9) {
            PostStep(0, 2017, 0, 0, 0);  // 1..9 have no tens digit
            break;
        }
        m_nCurrentStroke = b;
        // The tables cover the whole digit, so they are made once, before its first stroke.
        if (b == 0) RunStepNow(a ? 2015 : 2019, kPhaseTables, 0, 0);
        PostStep(0, id, kPhaseAnimate, b, 0);
        break;
    case kPhaseAnimate:
        // CrayonReached sets this when it has already run the crayon into the ones digit; then
        // just the last frame is shown.
        if (m_bDemoShown) {
            PostStep(0, id, kPhaseAnimDone, b, 0);
        } else {
            const int32_t first = s.w[3 * b];
            PlayAnimStep(m_cStepAnim, s.name, 8003, id, 0, b, 0, first, last, 1);
            if (last - first >= 6)
                PlayClipStep(m_cSound, kCalendarScribbleClips[Level()][9], id, Level() == 2 ? 1 : 0,
                             kPhaseSoundDone, 0, 0);
            m_bDemoShown = !a && b == 0 ? 1 : 0;
        }
        // Started once per digit and held at frame 1; from there the trace step moves it to its
        // stops.
        if (b == 0) PlayMovieStep(m_cTrailMovie[a], TrailRecord(a), 8006, 0, 0, 0, 0, 1, 1, 1);
        break;
    case kPhaseAnimDone:
        m_cSound.Stop();
        m_cStepAnim.ShowFrame(8003, last);
        PostStep(0, id, kPhaseDone, b, 0);
        break;
    case kPhaseDone:
        // A shown stroke is then awaited, and the tens digit's closing part leads on to the ones
        // digit. After the ones digit's closing part nothing is queued here, because
        // StepTraceStroke has queued step 2020 already.
        if (stroke) QueueStep(a ? 2014 : 2018, 0, b, 0);
        else if (a) QueueStep(2017, 0, 0, 0);
        break;
    default:
        break;
    }
}

// ---- waiting for the stroke's start ------------------------------------------------

void GlumblysCalendar::StepAwaitStroke(int32_t a, const CalendarEvent &e) {
    const int32_t id = a ? 2014 : 2018;
    const int32_t b = e.mInt3;
    switch (e.mInt2) {
    case kPhaseBegin: {
        SetCommandsAndCursor(1);
        StrokeSlot &slot = Slot(a, b & 1);
        slot.set.Enable();
        slot.enabled = 1;
        RunStepNow(id, kPhaseInput, b, 0);
        break;
    }
    case kPhaseEntered: {
        int32_t stroke, segment;
        // Only segment 0 of the awaited stroke starts the tracing; for b = 1 that is "number1.0".
        if (!ParseSegment(e.mName, &stroke, &segment) || stroke != b || segment != 0) break;
        // The start: what is still said is cut short.
        RunStepNow(a ? 2012 : 2016, kPhaseCut, 0, 0);
        Slot(a, b & 1).set.DisableHotspot(e.mName);
        PostStep(0, id, kPhaseDone, b, 0);
        break;
    }
    case kPhaseHelpDone:
        ResumeActivity();
        SetCommandsAndCursor(1);
        break;
    case kPhaseDone:
        QueueStep(a ? 2015 : 2019, 0, b, 0);
        break;
    default:
        break;
    }
}

// ---- tracing -----------------------------------------------------------------------

void GlumblysCalendar::StepTraceStroke(int32_t a, const CalendarEvent &e) {
    const int32_t id = a ? 2015 : 2019;
    const int32_t b = e.mInt3;
    const DigitClipRecord &s = StrokeRecord(a);
    const DigitClipRecord &m = TrailRecord(a);
    const DigitClipRecord &g = LineRecord(a);
    // In the sound phases mInt3 is the last clip picked, -1 to 2, and not a stroke. The test still
    // stays inside the record: -1 reads w[1], and 2 stops at b < 1.
    const bool more = b < 1 && s.w[3 * b + 4] != 0;
    CrayonTrailState &t = m_cTrail;
    switch (e.mInt2) {
    case kPhaseBegin:
        t.nextSegment = 1;
        t.drawing = 0;
        t.accepting = 1;
        t.crayonTarget = t.crayonStep = t.retard = 0;
        t.trailTarget = t.trailRatio = 0;
        t.lineTarget = t.lineStep = 0;
        t.jumped = 0;
        // A retry still pending from the stroke before would otherwise end this one early.
        m_cRetryTimer.Kill();
        RunStepNow(id, kPhaseInput, b, 0);
        // The order matters: the first three phases set the targets and step sizes that the three
        // after them use. The 1 in mInt4 marks a first advance, which for the crayon means the
        // lead-in and for the line no step yet.
        PostStep(0, id, kPhaseAnimate, b, 0);
        PostStep(0, id, kPhaseTrailStart, b, 0);
        PostStep(0, id, kPhaseTrailSetUp, b, 0);
        PostStep(0, id, kPhaseCrayonAdvance, b, 1);
        PostStep(0, id, kPhaseTrailFollow, b, 0);
        PostStep(0, id, kPhaseLineAdvance, b, 1);
        break;
    case kPhaseAnimate: {
        const StrokeFigures f = FiguresOf(s, m, g, b, Slot(a, b & 1).set.GetCount());
        t.retard = 0;
        t.crayonTarget = f.crayonStart;
        t.crayonStep = f.crayonStep;
        break;
    }
    case kPhaseTrailStart:
        // Targets are frames in 16.16 fixed point: frame 12 is stored as 786432, and fractions of
        // a frame add up across the segments.
        t.trailTarget = m.w[3 * b + 1] << 16;
        m_cTrailMovie[a].GoToFrame(m.w[3 * b + 1]);
        t.trailRatio = TrailRatio(m.w[3 * b + 3] - m.w[3 * b + 1], s.w[3 * b + 2] - s.w[3 * b + 1]);
        break;
    case kPhaseTrailSetUp: {
        if (b == 0) PlayMovieStep(m_cLineMovie[a], g, 8005, 0, 0, 0, 0, 1, 1, 1);
        const StrokeFigures f = FiguresOf(s, m, g, b, Slot(a, b & 1).set.GetCount());
        t.lineTarget = f.lineStart;
        m_cLineMovie[a].GoToFrame(g.w[3 * b + 1]);
        t.lineStep = f.lineStep;
        break;
    }
    case kPhaseCrayonAdvance:
        AdvanceCrayon(a, e);
        break;
    case kPhaseAnimDone:
        CrayonReached(a, e);
        break;
    case kPhaseTrailFollow:
        FollowTrail(a, e);
        break;
    case kPhaseLineAdvance:
        AdvanceLine(a, e);
        break;
    case kPhaseMovieStopped:
        // AdvanceLine puts the stop frame in mInt4; a stop short of the line's end means a segment
        // is done, not the stroke.
        if (e.mInt4 < g.w[3 * b + 3]) break;
        if (t.drawing) {
            // The line is complete but the crayon still draws: ask again
            // later, on a timer of its own.
            m_cRetryTimer.Start(500, e, kNone, 2);
        } else {
            PostStep(0, id, kPhaseDone, b, 0);
            // After the last stroke the spoken step is queued before the posted done phase is
            // handled, so it stands ahead of what the closing part queues.
            if (!more) QueueStep(a ? 2016 : 2020, kPhaseBegin, 0, 0);
        }
        break;
    case kPhaseSound:
        CrayonSound(a, e);
        break;
    case kPhaseSoundDone:
        m_cSound.Stop();
        PostStep(0, id, kPhaseSound, e.mInt3, 0);
        break;
    case kPhaseEntered:
        EnterSegment(a, e);
        break;
    case kPhaseHelpDone:
        ResumeActivity();
        SetCommandsAndCursor(1);
        break;
    case kPhaseTables:
        PrepareFrameTables(a, b);
        break;
    case kPhaseRelease:
        t.stopDistances.clear();
        t.soundZones.clear();
        break;
    case kPhaseDone: {
        t.drawing = 0;
        t.accepting = 0;
        StrokeSlot &slot = Slot(a, b & 1);
        if (slot.loaded) slot.set.Disable();
        slot.enabled = 0;
        // Both strokes of a digit read the tables, so they go after the last one.
        if (!more) RunStepNow(id, kPhaseRelease, 0, 0);
        PostStep(0, a ? 2013 : 2017, 0, b + 1, 0);
        break;
    }
    default:
        break;
    }
}

void GlumblysCalendar::PrepareFrameTables(int32_t a, int32_t b) {
    CrayonTrailState &t = m_cTrail;
    if (b == 0) {
        t.stopDistances.clear();
        t.soundZones.clear();
    }
    const DigitClipRecord &s = StrokeRecord(a);
    if (const char *stops = MarkAnimation(a, 0)) t.stopDistances = StopDistances(s, LoadFrameMask(stops), Level());
    else t.stopDistances.clear();
    std::vector<int32_t> zones[3];
    for (int32_t k = 0; k < 3; ++k) zones[k] = LoadFrameMask(MarkAnimation(a, k + 1));
    t.soundZones = SoundZones(s, zones, a != 0, Level(), Round());
}

void GlumblysCalendar::AdvanceCrayon(int32_t a, const CalendarEvent &e) {
    const int32_t id = a ? 2015 : 2019;
    const int32_t b = e.mInt3;
    const DigitClipRecord &s = StrokeRecord(a);
    CrayonTrailState &t = m_cTrail;
    const int32_t previous = TrailFrame(t.crayonTarget);
    int32_t increment;
    if (e.mInt4 != 0 && e.mInt4 != kNone) {
        // The first advance leads the crayon into the stroke.
        const int32_t v = a ? m_nNumber / 10 : m_nNumber;
        // Number 24 at level 2 uses entry 22 for its tens digit and entry 24 for its ones digit.
        increment = kTrailLeadFrames[10 * Level() + v % 10] << 16;
    } else {
        // What the last advance went ahead to reach a stop is taken off again. With a step of 4
        // from frame 10 and a stop distance of 2 at frame 14, the crayon goes to 16, and the next
        // step adds 2, reaching 18 and not 20.
        increment = t.crayonStep - (t.retard << 16);
    }
    t.crayonTarget += increment;
    if (t.crayonTarget > s.w[3 * b + 3] << 16) t.crayonTarget = s.w[3 * b + 3] << 16;
    if (m_cStepAnim.GetFrame() >= s.w[3 * b + 2]) PostStep(0, id, kPhaseSound, -1, 0);
    if (!t.stopDistances.empty()) {
        t.retard = EntryAt(t.stopDistances, TrailFrame(t.crayonTarget));
        t.crayonTarget += t.retard << 16;
    }
    const int32_t next = TrailFrame(t.crayonTarget);
    if (next > previous) {
        // The run starts at the frame on show, not at the old target, so an advance that comes
        // while the crayon still moves does not skip frames.
        int32_t first = m_cStepAnim.GetFrame();
        if (first < 1) first = previous;
        PlayAnimStep(m_cStepAnim, s.name, 8003, id, 0, b, 0, first, next, 1);
        t.drawing = 1;
        PostStep(0, id, kPhaseSound, -1, 0);
    }
    // From the first advance on, FollowTrail holds the trail back to the crayon.
    m_bDemoShown = 0;
}

void GlumblysCalendar::CrayonReached(int32_t a, const CalendarEvent &e) {
    const int32_t id = a ? 2015 : 2019;
    const int32_t b = e.mInt3;
    const DigitClipRecord &s = StrokeRecord(a);
    CrayonTrailState &t = m_cTrail;
    if (a && t.crayonTarget == s.w[3 * b + 3] << 16 && Round() < 9) {
        // The tens digit's stroke is done and the ones digit has its own
        // animation: the crayon goes straight on into its lead-in, and the
        // ones digit's first demonstration is left out.
        t.jumped = 1;
        const DigitClipRecord &o = kOnesStrokeAnims[OnesRowOf(m_nNumber)];
        t.crayonTarget = o.w[1] << 16;
        GameTrace::Line("jump to %s", o.name);
        PlayAnimStep(m_cStepAnim, o.name, 8003, id, 0, b, 0, 1, o.w[1], 1);
        m_cSound.Stop();
        PlayClipStep(m_cSound, kCalendarScribbleClips[Level()][9], id, Level() == 2 ? 1 : 0, kPhaseSoundDone, 0, 0);
        m_bDemoShown = 1;
        // drawing stays 1 through the lead-in, so a line that completes meanwhile waits on the
        // retry timer.
        return;
    }
    t.drawing = 0;
    m_cStepAnim.ShowFrame(8003, TrailFrame(t.crayonTarget));
    if (Level() < 2) PostStep(0, id, kPhaseSoundDone, -1, 0);
}

void GlumblysCalendar::FollowTrail(int32_t a, const CalendarEvent &e) {
    const int32_t id = a ? 2015 : 2019;
    const int32_t b = e.mInt3;
    const DigitClipRecord &s = StrokeRecord(a);
    const DigitClipRecord &m = TrailRecord(a);
    CrayonTrailState &t = m_cTrail;
    APIMovie &movie = m_cTrailMovie[a];
    if (movie.IsFinished()) return;
    t.trailTarget = (m.w[3 * b + 1] << 16) + (TrailFrame(t.crayonTarget) - s.w[3 * b + 1]) * t.trailRatio;
    if (t.trailTarget > m.w[3 * b + 3] << 16) t.trailTarget = m.w[3 * b + 3] << 16;
    if (!m_bDemoShown) {
        // The trail never runs ahead of the crayon.
        const int32_t f = m_cStepAnim.GetFrame();
        // With the trail starting at 5, the crayon at 20 and a ratio of one half (32768), crayon
        // frame 30 gives 5 + 5 = 10. A trail already past 10 is set back, one behind it is left to
        // run.
        int32_t v = m.w[3 * b + 1] + (((f - s.w[3 * b + 1]) * t.trailRatio) >> 16);
        if (v > m.w[3 * b + 3]) v = m.w[3 * b + 3];
        if (v < movie.GetCurrentFrame()) movie.GoToFrame(v);
    }
    const int32_t stop = TrailFrame(t.trailTarget);
    GameTrace::Line("trail stop %d", stop);
    gCalendarEvent.Set(id, kPhaseTrailReached, b);
    // The stop is set before the movie resumes, so it cannot run past it.
    movie.StopAtFrame(stop, gCalendarEvent);
    movie.Resume();
}

void GlumblysCalendar::AdvanceLine(int32_t a, const CalendarEvent &e) {
    const int32_t id = a ? 2015 : 2019;
    const int32_t b = e.mInt3;
    const DigitClipRecord &g = LineRecord(a);
    CrayonTrailState &t = m_cTrail;
    if (e.mInt4 == 0) t.lineTarget += t.lineStep;
    // A last step that would overshoot lands exactly on the end frame, the value StepTraceStroke
    // needs to take the line as complete.
    if (TrailFrame(t.lineTarget) >= g.w[3 * b + 3]) t.lineTarget = g.w[3 * b + 3] << 16;
    const int32_t stop = TrailFrame(t.lineTarget);
    GameTrace::Line("line stop %d", stop);
    gCalendarEvent.Set(id, kPhaseMovieStopped, b, stop);
    m_cLineMovie[a].StopAtFrame(stop, gCalendarEvent);
    m_cLineMovie[a].Resume();
}

// The crayon's sound: the sound zone of the frame it shows picks the clip,
// else one of the three ordinary ones (never the last one twice).
void GlumblysCalendar::CrayonSound(int32_t a, const CalendarEvent &e) {
    const int32_t id = a ? 2015 : 2019;
    const CrayonTrailState &t = m_cTrail;
    if (!t.drawing) return;
    const int32_t level = Level();
    int32_t pick = -1;
    const int32_t zone = EntryAt(t.soundZones, m_cStepAnim.GetFrame());
    int32_t entry;
    bool force;
    int32_t loops;
    // Zones 1 to 4 pick clips 6 to 9. force cuts off a clip still playing: at level 0 always, at
    // level 1 for zones alone, at level 2 not at all.
    if (zone >= 1 && zone <= 4) {
        entry = zone + 5;
        force = level < 2;
        loops = 1;
    } else {
        // The pick travels with the clip's end event and returns as mInt3, the one to leave out
        // next; -1 leaves out none.
        entry = pick = PickRandomExcept(0, 2, e.mInt3);
        force = level == 0;
        loops = level == 1 ? 0 : 1;
    }
    if (!force && !m_cSound.IsDone()) return;
    m_cSound.Stop();
    PlayClipStep(m_cSound, kCalendarScribbleClips[level][entry], id, loops, kPhaseSoundDone, pick, 0);
}

void GlumblysCalendar::EnterSegment(int32_t a, const CalendarEvent &e) {
    const int32_t id = a ? 2015 : 2019;
    const int32_t b = e.mInt3;
    const DigitClipRecord &g = LineRecord(a);
    CrayonTrailState &t = m_cTrail;
    int32_t stroke, k;
    if (!t.accepting || !ParseSegment(e.mName, &stroke, &k) || stroke != b) return;
    // Segments count only in their order.
    if (k != t.nextSegment) return;
    Slot(a, b & 1).set.DisableHotspot(e.mName);
    ++t.nextSegment;
    GameTrace::Line("segment %d", k);
    // With a line step of 4 frames, start 1 and end 12, segment 2 gives 8 and segment 3 gives 12,
    // which completes the line. Input goes off now, before the movies have caught up, and
    // StepAwaitStroke turns it on again.
    if (TrailFrame(k * t.lineStep) + g.w[3 * b + 1] - 1 >= g.w[3 * b + 3]) {
        // This segment completes the line.
        m_cPrompter.KillTimers();
        SetCommandsAndCursor(0);
    }
    // After the jump the crayon is already in the ones digit, so the remaining segments move the
    // trail and the line alone.
    if (!t.jumped) PostStep(0, id, kPhaseCrayonAdvance, b, 0);
    // The trail's target is worked out from the crayon's, so this comes after the crayon's
    // advance.
    PostStep(0, id, kPhaseTrailFollow, b, 0);
    PostStep(0, id, kPhaseLineAdvance, b, 0);
}
