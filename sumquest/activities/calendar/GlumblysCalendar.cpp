/*
 * Drives the calendar lesson as a chain of step events. HandleEvent passes a step to DispatchStep,
 * or sets it aside while an overlay is open; the step's method runs, and a step that arrives with
 * kPhaseDone pulls the next one from the queue. The playback helpers keep the chain moving by
 * attaching a step event to the end of an animation, sound or movie. Hotspots, panel choices and
 * cheat words feed the same chain, mostly by clearing the queue and filling it again. Setup must
 * run before steps can work on a board, and Cleanup undoes it.
 */
#include "GlumblysCalendar.h"

#include <cstdlib>
#include <cstring>

#include "shell/AppGlue.h"
#include "AsbApp.h"
#include "shell/CheatMode.h"
#include "world/ControlPanel.h"
#include "shell/GameTrace.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"

GlumblysCal2 *gCalendarBoard = nullptr;

namespace {
constexpr int32_t kNone = kNotGiven;
constexpr uint32_t kClickCatcherMs = 3600000;
}  // namespace

GlumblysCalendar::GlumblysCalendar() {
    for (int32_t kind = 0; kind < 4; ++kind)
        for (int32_t level = 0; level < kCalendarLevels; ++level)
            m_cPromptLists[kind][level].SetNames(kCalendarPromptClips[kind][level]);
    ResetState();
}

GlumblysCalendar::~GlumblysCalendar() {
    // Cleanup clears m_bRegistered, so the handlers are removed here only when a visit was never
    // cleaned up and the event manager still exists.
    if (m_bRegistered && GetAppEventManager()) {
        APIEvents::RemoveHandler(&m_cPrompter);
        APIEvents::RemoveHandler(this);
    }
    delete m_pBoard;
    if (gCalendarBoard == m_pBoard) gCalendarBoard = nullptr;
}

void GlumblysCalendar::Serialize() {
    LevelProgress::Serialize();
    SerializeWordBlock(m_nRound, 3);
    // A round read from a file that no row has (the steps index the digit
    // tables by it) starts that row afresh.
    if (IsReading())
        for (int32_t &round : m_nRound)
            if (round < 0 || round >= kCalendarRounds) round = 0;
}

// The rounds are left alone, since they are saved progress. A number of -1 makes DispatchStep
// ignore stroke steps until a number is set, and the null animation name makes the next
// PlayAnimStep set its animation afresh.
void GlumblysCalendar::ResetState() {
    m_cQueue.clear();
    m_cDeferred.clear();
    m_nCurrentStep = 2001;
    m_nInputStep = 2001;
    m_nNumber = -1;
    m_nCurrentStroke = 0;
    m_bOverlayOpen = 0;
    m_bDemoShown = 0;
    m_bTensFlag = 0;
    m_pStepAnimName = nullptr;
}

// ---- visit -------------------------------------------------------------------

void GlumblysCalendar::Setup() {
    SetMoviePriority(0);
    ResetState();
    // Added before the hotspot files and pictures are asked for by bare name; Cleanup takes the
    // paths away in reverse order.
    for (const char *path : {"Calendar", "GC"}) {
        GameTrace::Line("path + %s", path);
        gAPIResources.AddSearchPath(SString(path));
    }
    gSceneHotspots.Load(SString("actscene.hot"));
    gSceneHotspots.Load(SString("ygcscene.hot"));
    GameTrace::Line("hot + ygcscene.hot");
    for (StrokeSlot &slot : m_cSlots) slot.loaded = slot.enabled = 0;
    m_bOverlayOpen = 0;
    gSceneBackground.Set(SString("ygcb1000"), 10000);
    gSceneBackground.ShowFrame();
    GameTrace::Line("show ygcb1000");
    m_cPage.Set(SString("ygca2029"));
    delete m_pBoard;
    m_pBoard = new GlumblysCal2();
    gCalendarBoard = m_pBoard;
    m_cPrompter.Enable();
    APIEvents::AddHandler(&m_cPrompter, 300);
    APIEvents::AddHandler(this, 400);
    m_bRegistered = true;
    PostStep(0, 2002, 0, Level(), Round());
    uint32_t mask = 0;
    // One bit per finished day, ten bits a level: rounds 3, 0 and 1 set bits 0 to 2 and bit 20,
    // giving 0x100007. The board gets the mask before the page step is posted.
    for (int32_t level = 0; level < kCalendarLevels; ++level)
        for (int32_t day = 0; day < m_nRound[level]; ++day) mask |= 1u << (10 * level + day);
    m_pBoard->m_nDayMask = mask;
    PostStep(0, 2004, kPhaseBegin, 0, 0);
}

void GlumblysCalendar::Cleanup() {
    gWorldHotspots.EnableHotspot(SString("CHP"));
    // Both lists are emptied first, so nothing left from this visit can follow the release steps
    // below.
    ClearQueuedSteps();
    DropDeferredSteps();
    // DispatchStep ignores this one when no number has been set, as there is then no stroke to
    // release.
    RunStepNow(2019, kPhaseRelease, 0, 0);
    RunStepNow(2027, kPhaseRelease, 0, 0);
    ReleaseRound();
    delete m_pBoard;
    m_pBoard = nullptr;
    gCalendarBoard = nullptr;
    KillGroup(2);
    APIMovies::StopAll();
    // A timer left running would deliver its event after the visit, so the timers stop before the
    // handlers go.
    m_cRetryTimer.Kill();
    m_cClickCatcher.Kill();
    m_cPrompter.KillTimers();
    if (m_bRegistered) {
        APIEvents::RemoveHandler(&m_cPrompter);
        APIEvents::RemoveHandler(this);
    }
    m_bRegistered = false;
    gSceneHotspots.Unload();
    GameTrace::Line("hot - ygcscene.hot");
    for (const char *path : {"GC", "Calendar"}) {
        GameTrace::Line("path - %s", path);
        gAPIResources.RemoveSearchPath(SString(path));
    }
}

// ---- sequencer -----------------------------------------------------------------

void GlumblysCalendar::PostStep(int32_t delay, int32_t id, int32_t int2, int32_t int3, int32_t int4,
                                const char *name) {
    // Id 0 means that no step follows, which lets callers pass their own id through unchecked.
    if (id == 0) return;
    // Phase 0 stands for the start of a step, so PostStep(0, 2002, 0, ...) arrives with
    // kPhaseBegin. Ids outside the step range keep their 0.
    if (id >= 2000 && id <= 2998 && int2 == 0) int2 = kPhaseBegin;
    gCalendarEvent.Set(id, int2, int3, int4, SString(name));
    if (delay == 0) {
        APIEvents::Post(gCalendarEvent);
    } else {
        // One delayed step at a time: a click or the space bar brings it at
        // once, and a later delayed post replaces it.
        gSkipTimer.Start(static_cast<uint32_t>(delay), gCalendarEvent);
    }
}

// The step has run by the time this returns. It bypasses the overlay check in HandleEvent and the
// phase default in PostStep, so the caller must give a real phase, and it still changes
// m_nCurrentStep.
void GlumblysCalendar::RunStepNow(int32_t id, int32_t int2, int32_t int3, int32_t int4) {
    CalendarEvent event(id, int2, int3, int4);
    DispatchStep(event);
}

void GlumblysCalendar::QueueStep(int32_t id, int32_t int2, int32_t int3, int32_t int4) {
    m_cQueue.push_back(std::make_unique<CalendarEvent>(id, int2, int3, int4));
}

std::unique_ptr<CalendarEvent> GlumblysCalendar::PopQueuedStep() {
    if (m_cQueue.empty()) return nullptr;
    std::unique_ptr<CalendarEvent> first = std::move(m_cQueue.front());
    m_cQueue.pop_front();
    return first;
}

void GlumblysCalendar::ClearQueuedSteps() { m_cQueue.clear(); }

// Each step goes through here, whether posted or run at once. The order matters: the step's method
// runs first, then a finished help clip resumes the activity, and last the input step is recorded
// or the queue moves on.
void GlumblysCalendar::DispatchStep(const CalendarEvent &e) {
    const int32_t id = e.mInt1;
    // Showing, awaiting and tracing a number's strokes and what follows its
    // last one need the number. Such a step arriving before this visit has
    // set one was left queued by the visit before (a jump back into the
    // scene stopped its sounds and animations mid-stroke): it belongs to
    // nothing here.
    if (id >= 2013 && id <= 2021 && m_nNumber < 1) {
        GameTrace::Line("ignored step %d %d", id, e.mInt2);
        return;
    }
    // Step 2003 only finishes playback. Were it recorded, a help clip started afterwards would
    // report its end to 2003 instead of the lesson step that was interrupted.
    if (id != 2003) m_nCurrentStep = id;
    if (e.mName.GetLength() > 0) GameTrace::Line("step %d %d %s", id, e.mInt2, e.mName.c_str());
    else GameTrace::Line("step %d %d", id, e.mInt2);
    bool taken = true;
    switch (id) {
    case 2001: StepStartLesson(e); break;
    case 2002: StepSetRound(e); break;
    case 2003: StepFinishPlayback(e); break;
    case 2004: StepShowPage(e); break;
    case 2006: StepGreeting(e); break;
    case 2007: {
        const CalendarLevelInfo &info = kCalendarLevelInfo[Level()];
        StepLevelAnim(e, info.anim2007, info.sound2007, 0, 8010);
        break;
    }
    case 2008: {
        const CalendarLevelInfo &info = kCalendarLevelInfo[Level()];
        StepLevelAnim(e, info.anim2008, info.sound2008, 1, 8003);
        break;
    }
    case 2009: StepLevelIntro(e); break;
    case 2010: StepCalendarBlink(e); break;
    case 2011: StepYourTurn(e); break;
    case 2012: StepPraise(e); break;
    // The stroke steps come in pairs four apart: 2013 to 2015 serve the tens digit, 2017 to 2019
    // the ones.
    case 2013:
    case 2017: StepShowStroke(id == 2013 ? 1 : 0, e); break;
    case 2014:
    case 2018:
        // Kept after the step ends, because HandleAppEvent reads it to choose between the start
        // prompt and the new-stroke prompt.
        m_bTensFlag = id == 2014 ? 1 : 0;
        StepAwaitStroke(id == 2014 ? 1 : 0, e);
        break;
    case 2015:
    case 2019: StepTraceStroke(id == 2015 ? 1 : 0, e); break;
    case 2016: StepTensDone(e); break;
    case 2020: StepNumberDone(e); break;
    case 2021: StepReplayNumber(e); break;
    case 2022: StepLevelAnimC(e); break;
    case 2023: StepReleaseRound(e); break;
    case 2024: StepRowDone(e); break;
    case 2025: StepCheer(e); break;
    case 2026: StepRowAnim(e); break;
    case 2027: StepLevelReward(e); break;
    default: taken = false; break;
    }
    // The end of a help clip reaches the step that was current when the
    // panel opened; only the stroke steps resume the activity on it, so for
    // any other step the activity resumes here (the panel opened with
    // commands on and closed with them off).
    if (e.mInt2 == kPhaseHelpDone && id != 2014 && id != 2015 && id != 2018 && id != 2019) {
        ResumeActivity();
        SetCommandsAndCursor(1);
    }
    // An unknown id has already become the current step, but it neither takes input nor moves the
    // queue on.
    if (!taken) return;
    // OnHotspot sends later hotspot entries to this step, even after other steps have become
    // current.
    if (e.mInt2 == kPhaseInput) m_nInputStep = id;
    // One finished step releases one queued step. With an empty queue the chain rests until
    // something posts a step. The queued event's name is not passed on.
    if (e.mInt2 == kPhaseDone) {
        if (std::unique_ptr<CalendarEvent> next = PopQueuedStep())
            PostStep(0, next->mInt1, next->mInt2, next->mInt3, next->mInt4, "");
    }
}

// ---- playback -------------------------------------------------------------------

void GlumblysCalendar::PlayAnimStep(APIAnimation &animation, const char *name, int32_t depth, int32_t id,
                                    int32_t int2, int32_t int3, int32_t int4, int32_t first, int32_t last,
                                    int32_t count) {
    if (int2 == 0) int2 = kPhaseAnimDone;
    // Without a step of its own, the completion goes to 2003, which gets the animation through the
    // event so that it can finish the playback.
    if (id == 0) {
        id = 2003;
        int2 = kPhaseAnimDone;
    }
    // A table entry without an animation must still report its end, or the steps waiting behind it
    // would never start.
    if (!name || !*name) {
        PostStep(0, id, int2, int3, int4, "");
        return;
    }
    // Every name is one constant of the tables, so the same text means the
    // same animation: it goes on from the frame it shows.
    if (!m_pStepAnimName || std::strcmp(m_pStepAnimName, name) != 0) {
        ReleaseStepAnim(animation);
        animation.Set(SString(name), depth, kNone, kNone, kNone, kNone, kNone, kNone, kNone, -1.0f, 0);
        m_pStepAnimName = name;
    }
    if (first == kNone) GameTrace::Line("anim %s", name);
    else GameTrace::Line("anim %s %d-%d", name, first, last);
    gCalendarEvent.Set(id, int2, int3, int4, SString(), &animation, nullptr);
    animation.Start(gCalendarEvent, depth, first, last, count);
}

// The name is forgotten together with the animation. Otherwise PlayAnimStep would take the same
// name as still loaded and start a released animation.
void GlumblysCalendar::ReleaseStepAnim(APIAnimation &animation) {
    animation.Release();
    m_pStepAnimName = nullptr;
}

void GlumblysCalendar::PlayClipStep(APISounds &sound, const char *name, int32_t id, int32_t loopCount,
                                    int32_t int2, int32_t int3, int32_t int4) {
    StartClipStep(sound, name, id, loopCount, int2, int3, int4, false);
}

void GlumblysCalendar::StreamClipStep(APISounds &sound, const char *name, int32_t id, int32_t int2, int32_t int3,
                                      int32_t int4) {
    StartClipStep(sound, name, id, kNone, int2, int3, int4, true);
}

// Shared by playing and streaming, with the same rules as PlayAnimStep: id 0 ends in 2003 and a
// missing name completes at once. The loop count matters only when playing.
void GlumblysCalendar::StartClipStep(APISounds &sound, const char *name, int32_t id, int32_t loopCount, int32_t int2,
                                     int32_t int3, int32_t int4, bool stream) {
    if (int2 == 0) int2 = kPhaseSoundDone;
    if (id == 0) {
        id = 2003;
        int2 = kPhaseSoundDone;
    }
    if (!name || !*name) {
        PostStep(0, id, int2, int3, int4, "");
        return;
    }
    sound.SetName(SString(name));
    GameTrace::Line("%s %s", stream ? "stream" : "play", name);
    gCalendarEvent.Set(id, int2, int3, int4, SString(), nullptr, &sound);
    if (stream) sound.Stream(gCalendarEvent);
    else sound.Play(gCalendarEvent, kNone, kNone, loopCount);
}

void GlumblysCalendar::PlayMovieStep(APIMovie &movie, const DigitClipRecord &record, int32_t depth, int32_t id,
                                     int32_t int2, int32_t int3, int32_t int4, int32_t start, int32_t stop,
                                     int32_t offscreen) {
    // Unlike animations and sounds, a movie with id 0 sends no event at all; it is not turned into
    // step 2003.
    if (int2 == 0) int2 = kPhaseMovieStopped;
    if (start == kNone) start = 1;
    if (!record.name || !*record.name) {
        PostStep(0, id, int2, int3, int4, "");
        return;
    }
    movie.Set(SString(record.name), depth, kNone, record.x, record.y, 0x400, offscreen, kNone, -1);
    if (&movie != &gMovie) movie.Open();
    if (stop != kNone) GameTrace::Line("movie %s at %d,%d held at %d", record.name, record.x, record.y, stop);
    else GameTrace::Line("movie %s at %d,%d", record.name, record.x, record.y);
    if (id) gCalendarEvent.Set(id, int2, int3, int4, SString());
    // The step event goes to just one of the two calls: to the stop frame when there is one, else
    // to the end of the movie. A held movie therefore reports when it reaches its frame, and Play
    // gets the none event.
    if (stop != kNone) movie.StopAtFrame(stop, id ? static_cast<const VEvent &>(gCalendarEvent) : gNoneEvent);
    if (id && stop == kNone) movie.Play(gCalendarEvent);
    else movie.Play(gNoneEvent);
    movie.GoToFrame(start);
}

// ---- commands, pausing, the round -----------------------------------------------------

void GlumblysCalendar::SetCommandsAndCursor(int32_t allowed) {
    // The permission is set only when it changes, but the level's cursor is restored in either
    // case.
    if (AreCommandsAllowed() != allowed) SetCommandsAllowed(allowed);
    StopCursorAnimation();
    SetLevelCursor();
}

void GlumblysCalendar::SetLevelCursor() {
    switch (Level()) {
    case 0: SetRedCrayonCursor(); break;
    case 1: SetBlueCrayonCursor(); break;
    default: SetGreenCrayonCursor(); break;
    }
}

void GlumblysCalendar::PauseActivity() {
    PauseGroup(1);
    PauseGroup(2);
    gSceneHotspots.Disable();
    for (int32_t digit : {1, 0})
        for (int32_t stroke = 0; stroke < 2; ++stroke) {
            StrokeSlot &slot = Slot(digit, stroke);
            if (!slot.loaded) continue;
            // slot.enabled is left as it was, so that ResumeActivity can tell which sets were
            // active and enable only those.
            slot.set.Disable();
            m_cTrailMovie[digit].Pause();
            m_cLineMovie[digit].Pause();
        }
}

void GlumblysCalendar::ResumeActivity() {
    ResumeGroup(1);
    ResumeGroup(2);
    gSceneHotspots.Enable();
    for (int32_t digit : {1, 0}) {
        for (int32_t stroke = 0; stroke < 2; ++stroke) {
            StrokeSlot &slot = Slot(digit, stroke);
            if (slot.loaded && slot.enabled) slot.set.Enable();
        }
        for (APIMovie *movie : {&m_cTrailMovie[digit], &m_cLineMovie[digit]})
            if (!movie->IsStoppedAtFrame()) movie->Resume();
    }
    // The steps that came while the overlay was open, in their order.
    std::vector<std::unique_ptr<CalendarEvent>> deferred;
    // Swapped out before posting, so a step set aside again meanwhile lands in a fresh list and
    // not in the one being walked.
    deferred.swap(m_cDeferred);
    for (const std::unique_ptr<CalendarEvent> &event : deferred) APIEvents::Post(*event);
}

// Unloads the stroke hotspots and stops the movies of both digits. Cleared slots are skipped by
// PauseActivity and ResumeActivity, and a second call finds no set to unload.
void GlumblysCalendar::ReleaseRound() {
    for (int32_t digit : {1, 0}) {
        for (int32_t stroke = 0; stroke < 2; ++stroke) {
            StrokeSlot &slot = Slot(digit, stroke);
            if (!slot.loaded) continue;
            slot.set.Unload();
            slot.loaded = 0;
            slot.enabled = 0;
        }
        for (APIMovie *movie : {&m_cTrailMovie[digit], &m_cLineMovie[digit]})
            if (!movie->IsFinished()) movie->Stop();
    }
    m_cRewardPicture.Release();
    // The round's stroke is over: a crayon-line end still waiting for the
    // crayon must not finish a stroke of the next number.
    m_cRetryTimer.Kill();
    m_cTrail.drawing = 0;
    m_cTrail.accepting = 0;
}

void GlumblysCalendar::ShowLevelRow() {
    // The mask holds all three rows, so it is cut to the level's ten bits; level 1 keeps bits 10
    // to 19.
    if (m_pBoard) m_pBoard->ShowRow(Level(), m_pBoard->m_nDayMask & RowBits(Level()));
}

// The timer runs for an hour because it is there to be fired early: a click or the space bar in
// HandleEvent calls FireNow, and event 3001 then sets m_bIntroSkipped.
void GlumblysCalendar::StartClickCatcher() {
    gCalendarEvent.Set(3001);
    m_cClickCatcher.Start(kClickCatcherMs, gCalendarEvent);
}

// ---- events ----------------------------------------------------------------------

int32_t GlumblysCalendar::HandleEvent(VEvent &event) {
    switch (event.GetType()) {
    case kEventApp: {
        auto &a = static_cast<SAppEvent &>(event);
        if (a.mInt1 >= 2000 && a.mInt1 <= 2998) {
            auto *own = dynamic_cast<CalendarEvent *>(&a);
            std::unique_ptr<CalendarEvent> copy;
            // A step can also arrive as a plain app event. It is rebuilt as a CalendarEvent, so
            // that DispatchStep and the deferred list deal with one type.
            if (!own) {
                copy = std::make_unique<CalendarEvent>(a.mInt1, a.mInt2, a.mInt3, a.mInt4, a.mName);
                own = copy.get();
            }
            if (m_bOverlayOpen) {
                // Kept in order until the activity resumes.
                m_cDeferred.push_back(std::unique_ptr<CalendarEvent>(static_cast<CalendarEvent *>(own->Clone())));
            } else {
                DispatchStep(*own);
            }
            event.SetHandled();
        } else {
            // These events are not held back by an open overlay. They include the one that reports
            // the overlay closed, which has to get through to end the waiting.
            HandleAppEvent(a);
        }
        break;
    }
    case kEventHotspot:
        OnHotspot(static_cast<SHotspotEvent &>(event));
        break;
    case kEventKey:
        // The key press is not marked as handled, and FireNow is called only while the click
        // catcher is still waiting.
        if (static_cast<SKeyEvent &>(event).GetChar() == ' ' && !m_cClickCatcher.IsDone()) m_cClickCatcher.FireNow();
        break;
    case kEventMouse:
        if (static_cast<SMouseEvent &>(event).IsButtonDown() && !m_cClickCatcher.IsDone()) m_cClickCatcher.FireNow();
        break;
    case kEventText:
        if (IsCheatMode()) {
            const SString &text = static_cast<STextEvent &>(event).GetText();
            if (text == "skip") {
                CheatSkip();
                event.SetHandled();
            } else if (std::strncmp(text.c_str(), "num", 3) == 0) {
                CheatNumber(text);
            }
        }
        break;
    default:
        break;
    }
    return 1;
}

namespace {
bool BeginsWith(const SString &text, const char *prefix) {
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}
}  // namespace

void GlumblysCalendar::OnHotspot(SHotspotEvent &h) {
    const bool numbered = BeginsWith(h.mName, "number") && !(h.mText == "CommandsAllowedChange");
    // Entering and leaving the path is not reported while 2018 is the input step or 2014 the
    // current one, the two steps in which a stroke is awaited.
    const bool pathWatched = m_nInputStep != 2018 && m_nCurrentStep != 2014;
    switch (h.mKind) {
    case kHotspotPressed: {
        // Hotspot events still pending are dropped, so an entry or exit from before the press
        // cannot act after it.
        APIEvents::CancelPending(kEventHotspot);
        SString name = h.mName;
        HandleHotspotPress(name);
        break;
    }
    case kHotspotEntered:
        if (AreCommandsAllowed() && !m_bOverlayOpen && !(h.mName == "exit scene") && !(h.mName == "CHP")) {
            SetLevelCursor();
            StopCursorAnimation();
            // The entry goes to the step that last asked for input, with the current stroke and
            // the hotspot's name. It is sent only while commands are allowed and no overlay is
            // open.
            PostStep(0, m_nInputStep, kPhaseEntered, m_nCurrentStroke, 0, h.mName.c_str());
            h.SetHandled();
        }
        if (pathWatched && numbered) {
            gCalendarEvent.Set(3004);
            APIEvents::Post(gCalendarEvent);
        }
        break;
    case kHotspotLeft:
        if (pathWatched && numbered) {
            gCalendarEvent.Set(3003);
            APIEvents::Post(gCalendarEvent);
        }
        h.SetHandled();
        break;
    default:
        break;
    }
}

void GlumblysCalendar::HandleHotspotPress(const SString &name) {
    GameTrace::Line("press %s in Calendar", name.c_str());
    if (name == "exit scene") {
        // Commands go off before anything else, so hotspot entries no longer post steps while the
        // scene is changing.
        SetCommandsAllowed(0);
        ClearQueuedSteps();
        GoToScene(SCENE_EAST_WOODS, kCalendarLevelInfo[Level()].exitClip);
    } else if (name == "CHP") {
        SetCommandsAllowed(0);
        GameTrace::Line("post %d %d %d", kEventPanelOpen, Level(), 1);
        PostStep(0, kEventPanelOpen, Level(), 1, kNone, "ygcs1214");
    }
}

void GlumblysCalendar::HandleAppEvent(SAppEvent &a) {
    switch (a.mInt1) {
    case 3001:
        GameTrace::Line("app 3001 in Calendar");
        m_bIntroSkipped = 1;
        a.SetHandled();
        break;
    case 3002:
    case 3005:
    case 3006: {
        GameTrace::Line("app %d in Calendar", a.mInt1);
        // Commands stay off while the prompt speaks. Event 4003, sent when it ends, carries 1 and
        // turns them on again.
        SetCommandsAndCursor(0);
        int32_t kind = a.mInt1 == 3005 ? kPromptOffPath : a.mInt1 == 3006 ? kPromptIdleOnPath : kPromptNewStroke;
        // Event 3002 asks for a stroke. Number 7 on its first stroke gets the start prompt, and so
        // does any stroke of a tens digit. The ones digit of 14 gets the new-stroke prompt, as the
        // tens digit was its start.
        if (a.mInt1 == 3002 && ((m_nNumber < 10 && m_nCurrentStroke == 0) || m_bTensFlag)) kind = kPromptStart;
        gCalendarEvent.Set(4003, 1);
        m_cPromptLists[kind][Level()].PlayNext(&gCalendarEvent);
        a.SetHandled();
        break;
    }
    case 3003:
    case 3004:
        a.SetHandled();
        break;
    case 4003:
        SetCommandsAndCursor(a.mInt2);
        a.SetHandled();
        break;
    // The lesson's first step waits for the transition to end, although Setup has already posted
    // the round and the page.
    case kEventTransitionDone:
        GameTrace::Line("app %d in Calendar", a.mInt1);
        SetLevelCursor();
        PostStep(0, 2001, kPhaseBegin);
        a.SetHandled();
        break;
    case kEventPanelOpen:
    case kEventReplayOverlay:
        m_cPrompter.Disable();
        // Set before pausing, so that steps arriving from here on are put aside and not run on a
        // paused activity.
        m_bOverlayOpen = 1;
        PauseActivity();
        break;
    case kEventOverlayClosed:
        m_cPrompter.Enable();
        // Cleared before the choice is handled, because steps posted by OnChoice would be deferred
        // if the overlay still counted as open.
        m_bOverlayOpen = 0;
        OnChoice(a.mInt2, a.mInt3);
        break;
    default:
        break;
    }
}

// What follows the choice of a round when the lesson starts over: the page,
// the cheer, the level's animations and the first stroke; with
// introductions the level's introduction and the your-turn clip.
void GlumblysCalendar::QueueLessonAfterRound(bool withIntroductions) {
    for (int32_t id : {2004, 2025, 2007, 2008}) QueueStep(id, kPhaseBegin);
    // The phase of 0 becomes kPhaseBegin when PostStep sends the step on from the queue.
    QueueStep(2013, 0);
    if (withIntroductions) {
        QueueStep(2009, kPhaseBegin);
        QueueStep(2011, kPhaseBegin);
    }
}

// Restarts the lesson on the given level at that level's saved round. The old stroke is released
// at once and 2023 is posted for the rest of the round; the new round and the lesson wait in the
// queue until a step ends with kPhaseDone.
void GlumblysCalendar::StartOver(int32_t level, bool withIntroductions) {
    ResumeActivity();
    m_cSound.Stop();
    ReleaseStepAnim(m_cStepAnim);
    ClearQueuedSteps();
    RunStepNow(2019, kPhaseRelease);
    PostStep(0, 2023, kPhaseBegin);
    QueueStep(2002, 0, level, m_nRound[level]);
    QueueLessonAfterRound(withIntroductions);
    // Reset before the click catcher starts, so only a click from now on counts as skipping.
    m_bIntroSkipped = 0;
    StartClickCatcher();
}

// Used after a level's reward: it releases step 2027, then posts the round directly, where
// StartOver goes through 2023 first. Level and round are read here, so a caller that changes the
// level must do so beforehand.
void GlumblysCalendar::PlayAgain() {
    m_nFirstVisit = 1;
    ResumeActivity();
    ClearQueuedSteps();
    RunStepNow(2027, kPhaseRelease);
    PostStep(0, 2002, 0, Level(), Round());
    QueueLessonAfterRound(true);
    m_bIntroSkipped = 0;
    StartClickCatcher();
}

void GlumblysCalendar::OnChoice(int32_t choice, int32_t value) {
    GameTrace::Line("choice %d in Calendar", choice);
    // Leaving or starting over: what waited for the overlay is dropped.
    switch (choice) {
    case kChoiceWoods:
    case kChoiceGarden:
    case kChoiceClear:
    case kChoiceLevel:
    case kChoicePlayAgain:
    case kChoiceNextLevel:
        // Dropped before the second switch, since ResumeActivity would post these steps again into
        // the new lesson.
        DropDeferredSteps();
        break;
    default:
        break;
    }
    switch (choice) {
    case kChoiceWoods:
    case kChoiceGarden:
        // The activity is not resumed on the way out; the queue is emptied and the reward released
        // before the scene changes.
        ClearQueuedSteps();
        RunStepNow(2027, kPhaseRelease);
        GoToScene(choice == kChoiceWoods ? SCENE_EAST_WOODS : SCENE_GARDEN, kCalendarLevelInfo[Level()].exitClip);
        break;
    case kChoiceClue:
    case kChoiceHowToPlay: {
        const CalendarLevelInfo &info = kCalendarLevelInfo[Level()];
        // The activity stays paused while the help clip plays. Its end returns to the current step
        // as kPhaseHelpDone, and the resuming happens there.
        StreamClipStep(gVoiceSound, choice == kChoiceClue ? info.helpClip : info.introFirst, m_nCurrentStep,
                       kPhaseHelpDone, 0, 0);
        break;
    }
    case kChoiceClear:
    case kChoiceLevel:
        // Only a level choice uses the value, and one out of range falls back to the current
        // level. Clearing the page keeps the level and leaves out the introductions.
        StartOver(choice == kChoiceLevel && value >= 0 && value < kCalendarLevels ? value : Level(),
                  choice == kChoiceLevel);
        break;
    case kChoicePrint:
        ResumeActivity();
        PrintCalendarPage(Level(), Round());
        SetCommandsAndCursor(1);
        break;
    case kChoiceNone:
        // Commands keep the state they had, unlike after printing, where they are turned on.
        ResumeActivity();
        break;
    case kChoicePlayAgain:
        PlayAgain();
        break;
    case kChoiceNextLevel:
        // Moves the level on first, as PlayAgain reads it for the round it posts.
        NextLevel();
        PlayAgain();
        break;
    default:
        // The calendar has no song: the panel closed with commands off, so
        // the activity resumes with them on.
        ResumeActivity();
        SetCommandsAndCursor(1);
        break;
    }
}

// ---- cheat words ---------------------------------------------------------------

// The jumps act only when a click could: over an overlay or during a
// level's end they would start a second reward and a second overlay.
void GlumblysCalendar::CheatSkip() {
    if (!AreCommandsAllowed() || m_bOverlayOpen) return;
    GameTrace::Line("calendar skip");
    // Turned off at once, so a second cheat word is refused by the check above until the lesson
    // allows commands again.
    SetCommandsAllowed(0);
    m_cSound.Stop();
    gVoiceSound.Stop();
    ReleaseStepAnim(m_cStepAnim);
    ClearQueuedSteps();
    PostStep(0, 2023, kPhaseBegin);
    QueueStep(2027, kPhaseBegin);
}

void GlumblysCalendar::CheatNumber(const SString &text) {
    CalendarPlace place;
    // Parsed before anything is stopped, so text that is not a valid jump leaves the lesson as it
    // was.
    if (!ParseCalendarJump(text.c_str(), &place)) return;
    if (!AreCommandsAllowed() || m_bOverlayOpen) return;
    GameTrace::Line("calendar num %d %d", place.level, place.round);
    SetCommandsAllowed(0);
    m_cSound.Stop();
    gVoiceSound.Stop();
    // This jump queues no introductions, so there is nothing left for a click to skip.
    m_cClickCatcher.Kill();
    ReleaseStepAnim(m_cStepAnim);
    ClearQueuedSteps();
    PostStep(0, 2023, kPhaseBegin);
    QueueStep(2002, 0, place.level, place.round);
    QueueLessonAfterRound(false);
    if (m_pBoard) {
        // Only the target row is rebuilt, to show the days before the new round as done: level 1
        // with round 4 clears bits 10 to 19 and then sets 10 to 13.
        uint32_t mask = m_pBoard->m_nDayMask & ~RowBits(place.level);
        for (int32_t day = 0; day < place.round; ++day) mask |= 1u << (10 * place.level + day);
        m_pBoard->m_nDayMask = mask;
    }
}
