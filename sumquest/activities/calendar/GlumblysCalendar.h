#pragma once
// Glumbly's Calendar: the child writes the numbers 1 to 30 on a calendar
// page, a row of ten days a level. The crayon shows each stroke of each
// digit, the child traces it along a path of numbered hotspots while a
// trail and a crayon line follow, then the day is marked and spoken.
//
// Everything runs as numbered steps (2001..2027) of a step sequencer: a
// step event's id is the step, its second int the phase. A step ends with
// its phase 2066, which starts the first step waiting in the queue; the
// lesson's scripts fill that queue.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "APIAnimation.h"
#include "APIMovie.h"
#include "CalendarBoard.h"
#include "CalendarData.h"
#include "CalendarEvent.h"
#include "CalendarIdlePrompter.h"
#include "shell/GameScene.h"
#include "shell/LevelProgress.h"
#include "SHotspots.h"
#include "STimers.h"

// Phases of a step event.
enum : int32_t {
    kPhaseBegin = 2030,
    kPhaseTrailSetUp = 2031,
    kPhaseLineAdvance = 2032,
    kPhaseMovieStopped = 2034,
    kPhaseTrailStart = 2035,
    kPhaseTrailFollow = 2036,
    kPhaseTrailReached = 2038,
    kPhaseAnimate = 2039,
    kPhaseCrayonAdvance = 2040,
    kPhaseAnimDone = 2042,
    kPhaseSecondAnimDone = 2046,
    kPhaseSound = 2047,
    kPhaseCut = 2049,
    kPhaseSoundDone = 2050,
    kPhaseNext = 2051,
    kPhaseNextDone = 2054,
    kPhaseBlinkWait = 2055,
    kPhaseBlinkOn = 2056,
    kPhaseBlinkOff = 2057,
    kPhaseBlinkEnd = 2058,
    kPhaseInput = 2059,
    kPhaseEntered = 2062,
    kPhaseHelpDone = 2063,
    kPhaseTables = 2064,
    kPhaseRelease = 2065,
    kPhaseDone = 2066,
};

class GlumblysCalendar : public GameScene, public LevelProgress {
public:
    GlumblysCalendar();
    ~GlumblysCalendar() override;

    int32_t HandleEvent(VEvent &event) override;
    void Setup() override;
    void Cleanup() override;
    MPersistent &GetPersistentPart() override { return *this; }
    void Serialize() override;

    void ResetState();

    // The sequencer.
    void PostStep(int32_t delay, int32_t id, int32_t int2 = 0, int32_t int3 = kNotGiven, int32_t int4 = kNotGiven,
                  const char *name = "");
    void RunStepNow(int32_t id, int32_t int2, int32_t int3 = 0, int32_t int4 = 0);
    void QueueStep(int32_t id, int32_t int2, int32_t int3 = 0, int32_t int4 = 0);
    // The first queued step, or null.
    std::unique_ptr<CalendarEvent> PopQueuedStep();
    void ClearQueuedSteps();
    void DispatchStep(const CalendarEvent &event);

    // Playback that ends with a step event (id 0: no step, the completion
    // only releases or stops what played). A missing name plays nothing and
    // posts the completion at once.
    void PlayAnimStep(APIAnimation &animation, const char *name, int32_t depth, int32_t id, int32_t int2,
                      int32_t int3, int32_t int4, int32_t first, int32_t last, int32_t count);
    void ReleaseStepAnim(APIAnimation &animation);
    void PlayClipStep(APISounds &sound, const char *name, int32_t id, int32_t loopCount, int32_t int2, int32_t int3,
                      int32_t int4);
    void StreamClipStep(APISounds &sound, const char *name, int32_t id, int32_t int2, int32_t int3, int32_t int4);
    void PlayMovieStep(APIMovie &movie, const DigitClipRecord &record, int32_t depth, int32_t id, int32_t int2,
                       int32_t int3, int32_t int4, int32_t start, int32_t stop, int32_t offscreen);

    void SetCommandsAndCursor(int32_t allowed);
    void SetLevelCursor();
    void PauseActivity();
    void ResumeActivity();
    void ReleaseRound();
    void HandleHotspotPress(const SString &name);
    void HandleAppEvent(SAppEvent &event);

    // The round's digit hotspot files.
    void LoadRoundHotspots(int32_t round);

    // What tests look at.
    int32_t GetNumber() const { return m_nNumber; }
    int32_t GetRound(int32_t level) const { return m_nRound[level]; }
    void SetRound(int32_t level, int32_t round) { m_nRound[level] = round; }
    int32_t GetCurrentStep() const { return m_nCurrentStep; }
    int32_t GetInputStep() const { return m_nInputStep; }
    int32_t IsOverlayOpen() const { return m_bOverlayOpen; }
    int32_t GetCurrentStroke() const { return m_nCurrentStroke; }
    int32_t GetNextSegment() const { return m_cTrail.nextSegment; }
    int32_t IsTracing() const { return m_cTrail.accepting; }
    size_t GetQueuedCount() const { return m_cQueue.size(); }
    size_t GetDeferredCount() const { return m_cDeferred.size(); }
    int32_t IsStrokeEnabled(int32_t digit, int32_t stroke) const { return Slot(digit, stroke).enabled; }
    APIHotspotSet &StrokeSet(int32_t digit, int32_t stroke) { return Slot(digit, stroke).set; }
    APIMovie &TrailMovie(int32_t digit) { return m_cTrailMovie[digit]; }
    APIMovie &LineMovie(int32_t digit) { return m_cLineMovie[digit]; }
    APIAnimation &StepAnimation() { return m_cStepAnim; }
    GlumblysCal2 *Board() const { return m_pBoard; }

private:
    // Digit a: 1 the tens, 0 the ones.
    struct StrokeSlot {
        APIHotspotSet set;
        int32_t loaded = 0;
        int32_t enabled = 0;
    };
    StrokeSlot &Slot(int32_t digit, int32_t stroke) { return m_cSlots[(digit ? 2 : 0) + stroke]; }
    const StrokeSlot &Slot(int32_t digit, int32_t stroke) const { return m_cSlots[(digit ? 2 : 0) + stroke]; }
    const DigitClipRecord &StrokeRecord(int32_t digit) const;
    const DigitClipRecord &TrailRecord(int32_t digit) const;
    const DigitClipRecord &LineRecord(int32_t digit) const;
    const char *MarkAnimation(int32_t digit, int32_t mark) const;
    int32_t Level() const { return GetLevel(); }
    int32_t Round() const { return m_nRound[GetLevel()]; }
    uint32_t RowBits(int32_t level) const { return 0x3FFu << (10 * level); }
    void ShowLevelRow();
    void StartClickCatcher();
    void QueueLessonAfterRound(bool withIntroductions);
    void StartOver(int32_t level, bool withIntroductions);
    void PlayAgain();
    void CheatSkip();
    void CheatNumber(const SString &text);
    void OnHotspot(SHotspotEvent &hotspot);
    void OnChoice(int32_t choice, int32_t value);
    void DropDeferredSteps() { m_cDeferred.clear(); }
    void StartClipStep(APISounds &sound, const char *name, int32_t id, int32_t loopCount, int32_t int2, int32_t int3,
                       int32_t int4, bool stream);

    // Lesson steps.
    void SpeakingStep(const CalendarEvent &e, int32_t delay, bool skipped, bool stopVoice,
                      const std::function<const char *()> &clip);
    void StepStartLesson(const CalendarEvent &e);
    void StepSetRound(const CalendarEvent &e);
    void StepFinishPlayback(const CalendarEvent &e);
    void StepShowPage(const CalendarEvent &e);
    void StepGreeting(const CalendarEvent &e);
    void StepLevelAnim(const CalendarEvent &e, const char *animation, const char *sound, int32_t loopCount,
                       int32_t depth);
    void StepLevelIntro(const CalendarEvent &e);
    void StepCalendarBlink(const CalendarEvent &e);
    void StepYourTurn(const CalendarEvent &e);
    void StepPraise(const CalendarEvent &e);
    void StepTensDone(const CalendarEvent &e);
    void StepNumberDone(const CalendarEvent &e);
    void StepReplayNumber(const CalendarEvent &e);
    void StepLevelAnimC(const CalendarEvent &e);
    void StepReleaseRound(const CalendarEvent &e);
    void StepRowDone(const CalendarEvent &e);
    void StepCheer(const CalendarEvent &e);
    void StepRowAnim(const CalendarEvent &e);
    void StepLevelReward(const CalendarEvent &e);
    // Stroke steps (digit 1 the tens, 0 the ones).
    void StepShowStroke(int32_t digit, const CalendarEvent &e);
    void StepAwaitStroke(int32_t digit, const CalendarEvent &e);
    void StepTraceStroke(int32_t digit, const CalendarEvent &e);
    void PrepareFrameTables(int32_t digit, int32_t stroke);
    void AdvanceCrayon(int32_t digit, const CalendarEvent &e);
    void CrayonReached(int32_t digit, const CalendarEvent &e);
    void FollowTrail(int32_t digit, const CalendarEvent &e);
    void AdvanceLine(int32_t digit, const CalendarEvent &e);
    void CrayonSound(int32_t digit, const CalendarEvent &e);
    void EnterSegment(int32_t digit, const CalendarEvent &e);

    int32_t m_nNumber = -1;
    APIAnimation m_cPage;
    APIAnimation m_cRewardPicture;
    APIAnimation m_cStepAnim;
    APIMovie m_cTrailMovie[2];  // ones, tens
    APIMovie m_cLineMovie[2];
    int32_t m_nRound[3] = {0, 0, 0};
    std::deque<std::unique_ptr<CalendarEvent>> m_cQueue;
    int32_t m_nCurrentStep = 2001;
    int32_t m_nInputStep = 2001;
    StrokeSlot m_cSlots[4];
    int32_t m_nCurrentStroke = 0;
    int32_t m_bOverlayOpen = 0;
    APITimer m_cClickCatcher;
    int32_t m_bIntroSkipped = 0;
    const char *m_pStepAnimName = nullptr;
    int32_t m_bDemoShown = 0;
    int32_t m_bTensFlag = 0;
    CalendarIdlePrompter m_cPrompter;
    ClipList m_cPromptLists[4][3];
    // Step events that arrived while an overlay was open, in order; posted
    // again when the activity resumes.
    std::vector<std::unique_ptr<CalendarEvent>> m_cDeferred;
    // Brings back the crayon line's end while the crayon still draws.
    APITimer m_cRetryTimer;
    GlumblysCal2 *m_pBoard = nullptr;
    bool m_bRegistered = false;

    // The stroke being traced. Positions are frames in 16.16 fixed point.
    struct CrayonTrailState {
        int32_t crayonTarget = 0, crayonStep = 0, retard = 0;
        int32_t trailTarget = 0, trailRatio = 0;
        int32_t lineTarget = 0, lineStep = 0;
        int32_t nextSegment = 1;
        int32_t drawing = 0, accepting = 0;
        // Per frame of the crayon animation: frames to the next stop frame
        // (empty: no stops) and the crayon sound zone 0..4.
        std::vector<int32_t> stopDistances, soundZones;
        int32_t jumped = 0;
    } m_cTrail;
};

// The board of the current visit (null outside the calendar).
extern GlumblysCal2 *gCalendarBoard;
