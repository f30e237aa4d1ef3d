// The calendar's lesson steps around the writing of the digits: greeting
// and introductions, the page, the round, praise, a number or a row done,
// and the level's reward. Each step ends by posting its own phase 2066,
// which starts the next queued step.
#include "activities/common/LevelReward.h"
#include "shell/AppGlue.h"
#include "world/ControlPanel.h"
#include "shell/GameTrace.h"
#include "GlumblysCalendar.h"
#include "Random.h"

namespace {
constexpr int32_t kNone = kNotGiven;
// Both the cheer's animation and its sound must end (step 2025); one
// completion of the reward movie counts (step 2027).
int32_t sCheerCount = 0;
// Set by the first stopped message of the reward movie and put back to 0 when step 2027 begins, so
// one reward posts its done phase once.
int32_t sRewardGuard = 0;
}  // namespace

// The course of a step that says one clip on the voice: it begins (after
// delay ms; at once done when skipped), speaks the clip chosen then, and is
// done when the clip ends or is cut short.
void GlumblysCalendar::SpeakingStep(const CalendarEvent &e, int32_t delay, bool skipped, bool stopVoice,
                                    const std::function<const char *()> &clip) {
    const int32_t id = e.mInt1;
    switch (e.mInt2) {
    case kPhaseBegin:
        // A skipped step never calls clip(), so a choice with side effects, such as the visited
        // mark in StepLevelIntro, is not made either.
        if (skipped) PostStep(0, id, kPhaseDone);
        else PostStep(delay, id, kPhaseSound);
        break;
    case kPhaseSound:
        // clip() runs here, after the delay, so the level, the round and random picks are those of
        // the moment of speaking.
        StreamClipStep(gVoiceSound, clip(), id, kPhaseSoundDone, 0, 0);
        break;
    case kPhaseCut:
    case kPhaseSoundDone:
        if (stopVoice) gVoiceSound.Stop();
        PostStep(0, id, kPhaseDone);
        break;
    default:
        break;
    }
}

void GlumblysCalendar::StepStartLesson(const CalendarEvent &e) {
    if (e.mInt2 != kPhaseBegin) return;
    // Steps left over from an interrupted course must go before the new ones are queued, or they
    // would run ahead of the lesson. The queue is filled before the done phase is posted because
    // that phase starts the first of them.
    ClearQueuedSteps();
    for (int32_t id : {2006, 2007, 2008}) QueueStep(id, kPhaseBegin);
    QueueStep(2013, 0);
    for (int32_t id : {2009, 2010, 2011}) QueueStep(id, kPhaseBegin);
    PostStep(0, 2001, kPhaseDone);
    // While this is set the introductory clips are passed over, so a skip in an earlier lesson
    // must not carry over. StepYourTurn kills the click catcher started here.
    m_bIntroSkipped = 0;
    StartClickCatcher();
}

void GlumblysCalendar::StepSetRound(const CalendarEvent &e) {
    if (e.mInt2 != kPhaseBegin) return;
    m_cPrompter.KillTimers();
    // The level comes first: LoadRoundHotspots reads Level() both to store the round and to work
    // out the number.
    SetLevel(e.mInt3);
    LoadRoundHotspots(e.mInt4);
    PostStep(0, 2002, kPhaseDone);
}

// Acts on the animation or sound that the event carries, either of which may be null. It posts no
// done phase, so it does not move the queue on.
void GlumblysCalendar::StepFinishPlayback(const CalendarEvent &e) {
    switch (e.mInt2) {
    case kPhaseAnimDone:
    case kPhaseSecondAnimDone:
        if (e.m_pAnimation) e.m_pAnimation->Release();
        break;
    case kPhaseSoundDone:
    case kPhaseNextDone:
        if (e.m_pSound) e.m_pSound->Stop();
        break;
    default:
        break;
    }
}

void GlumblysCalendar::StepShowPage(const CalendarEvent &e) {
    if (e.mInt2 != kPhaseBegin) return;
    m_cPage.ShowFrame(8011, m_nNumber);
    m_cPage.Show();
    GameTrace::Line("page %d", m_nNumber);
    ShowLevelRow();
    PostStep(0, 2004, kPhaseDone);
}

void GlumblysCalendar::StepGreeting(const CalendarEvent &e) {
    // A round above 0 wins over the first visit: a lesson that starts in round 3 opens with
    // ygcs8003 whatever m_nFirstVisit says.
    SpeakingStep(e, 0, m_bIntroSkipped, false,
                 [this] { return Round() > 0 ? "ygcs8003" : m_nFirstVisit ? "ygcs8001" : "ygcs8002"; });
}

// Steps 2007 and 2008: a level animation with its sound (the sound of 2007
// repeats until the animation ends), then its last frame stays.
void GlumblysCalendar::StepLevelAnim(const CalendarEvent &e, const char *animation, const char *sound,
                                     int32_t loopCount, int32_t depth) {
    const int32_t id = e.mInt1;
    switch (e.mInt2) {
    case kPhaseBegin:
        PostStep(0, id, kPhaseAnimate);
        break;
    case kPhaseAnimate:
        PlayAnimStep(m_cStepAnim, animation, 8003, id, kPhaseAnimDone, 0, 0, kNone, kNone, 1);
        // The clip reports to step id 0, so this step waits for the animation alone and has to
        // stop the sound itself.
        PlayClipStep(m_cSound, sound, 0, loopCount, kPhaseSoundDone, 0, 0);
        break;
    case kPhaseAnimDone:
        m_cSound.Stop();
        m_cStepAnim.ShowFrame(depth, m_cStepAnim.GetLastFrame());
        PostStep(0, id, kPhaseDone);
        break;
    default:
        break;
    }
}

void GlumblysCalendar::StepLevelIntro(const CalendarEvent &e) {
    SpeakingStep(e, 1000, m_bIntroSkipped, false, [this] {
        const CalendarLevelInfo &info = kCalendarLevelInfo[Level()];
        // The first introduction needs both an unvisited level and round 0. The level is marked in
        // the same call, so the callback must run once per step, as SpeakingStep does.
        if (WasVisited(Level()) || Round() != 0) return info.introLater;
        MarkVisited(Level());
        return info.introFirst;
    });
}

// Five seconds into "ygcs1023" the whole calendar flashes three times while
// the clip plays; a blink step that finds the clip ended does nothing.
void GlumblysCalendar::StepCalendarBlink(const CalendarEvent &e) {
    const bool speaking = !gVoiceSound.IsDone();
    switch (e.mInt2) {
    case kPhaseBegin:
        if (!m_bIntroSkipped && m_nFirstVisit && Level() == 0 && m_nRound[0] == 0)
            PostStep(0, 2010, kPhaseSound);
        else
            PostStep(0, 2010, kPhaseDone);
        break;
    case kPhaseSound:
        StreamClipStep(gVoiceSound, "ygcs1023", 2010, kPhaseSoundDone, 0, 0);
        // This wait runs beside the clip. The blinking never holds the step up, which ends when
        // the clip does.
        PostStep(5000, 2010, kPhaseBlinkWait);
        break;
    case kPhaseCut:
    case kPhaseSoundDone:
        PostStep(0, 2010, kPhaseDone);
        break;
    case kPhaseBlinkWait:
        // mInt3 counts the flashes left: on with 3, off with 2, on with 2, off with 1, on with 1,
        // off with 0, then the end. At 500 ms for each half, the end comes 3 seconds after the
        // first flash began.
        if (speaking) PostStep(0, 2010, kPhaseBlinkOn, 3, 0);
        break;
    case kPhaseBlinkOn:
        if (!speaking) break;
        GameTrace::Line("blink on");
        if (m_pBoard) m_pBoard->ShowRow(-2, (1u << kCalendarNumbers) - 1);
        PostStep(500, 2010, kPhaseBlinkOff, e.mInt3 - 1, 0);
        break;
    case kPhaseBlinkOff:
        if (!speaking) break;
        GameTrace::Line("blink off");
        if (m_pBoard) m_pBoard->ShowRow(-1, 0);
        PostStep(500, 2010, e.mInt3 != 0 ? kPhaseBlinkOn : kPhaseBlinkEnd, e.mInt3, 0);
        break;
    case kPhaseBlinkEnd:
        if (speaking) ShowLevelRow();
        break;
    case kPhaseDone:
        // Whatever blink state the clip's end left on the board, the level's own row comes back
        // here.
        ShowLevelRow();
        break;
    default:
        break;
    }
}

void GlumblysCalendar::StepYourTurn(const CalendarEvent &e) {
    SpeakingStep(e, 500, m_bIntroSkipped, false, [] { return "ygcs1214"; });
    // The first visit ends here and not earlier, since StepGreeting and StepCalendarBlink choose
    // by m_nFirstVisit. SpeakingStep ignores the done phase but posts it for a skipped clip too,
    // so this runs in either case.
    if (e.mInt2 == kPhaseDone) {
        m_nFirstVisit = 0;
        m_cClickCatcher.Kill();
    }
}

void GlumblysCalendar::StepPraise(const CalendarEvent &e) {
    SpeakingStep(e, 1000, false, true, [this] { return kCalendarPraiseClips[Level()][PickRandom(0, 5)]; });
}

void GlumblysCalendar::StepTensDone(const CalendarEvent &e) {
    if (e.mInt2 == kPhaseBegin) {
        m_cTrailMovie[1].Stop();
        if (Round() < 9) {
            // 11..19 and 21..29: the written tens digit stays on the page.
            const int32_t frame = kCalendarLevelInfo[Level()].tensDoneFrame;
            m_cRewardPicture.Set(SString("ygca2008"), 8004, frame, frame);
            m_cRewardPicture.ShowFrame(8004, frame);
            GameTrace::Line("show ygca2008 %d", frame);
            m_cLineMovie[1].Stop();
        }
    }
    SpeakingStep(e, 0, false, true, [this] {
        // The wider pick serves level 2 alone, so that level's clip list has to cover the wider
        // range; the other levels use the first pick.
        const int32_t first = PickRandom(0, 2);
        const int32_t second = PickRandom(0, 6);
        return kCalendarTensDoneClips[Level()][Level() == 2 ? second : first];
    });
}

void GlumblysCalendar::StepNumberDone(const CalendarEvent &e) {
    switch (e.mInt2) {
    case kPhaseBegin:
        m_cTrailMovie[0].Stop();
        PostStep(0, 2020, kPhaseSound);
        break;
    case kPhaseSound:
        StreamClipStep(gVoiceSound, CalendarNumberClip(m_nNumber), 2020, kPhaseSoundDone, 0, 0);
        break;
    case kPhaseSoundDone:
        PostStep(500, 2020, kPhaseNext);
        break;
    case kPhaseNext:
        // The bit is 10 * level + round: level 1, round 4 sets bit 14, which the trace reports as
        // day 15. It goes in before ShowLevelRow draws the row.
        if (m_pBoard) m_pBoard->m_nDayMask |= 1u << (10 * Level() + Round());
        GameTrace::Line("day %d", 10 * Level() + Round() + 1);
        ShowLevelRow();
        gCalendarEvent.Set(2020, kPhaseNextDone);
        PlayNavEffect006(gCalendarEvent);
        break;
    case kPhaseNextDone:
        PostStep(0, 2020, kPhaseDone);
        break;
    case kPhaseDone:
        ClearQueuedSteps();
        QueueStep(2021, kPhaseBegin);
        QueueStep(2022, kPhaseBegin);
        // Rounds 0 to 8 lead to another round, round 9 ends the row. Round 8, for example, queues
        // step 2002 with the level and 9. The release in step 2023 stands before 2002, which loads
        // the next round's hotspots.
        if (Round() <= 8) {
            QueueStep(2023, kPhaseBegin);
            QueueStep(2002, 0, Level(), Round() + 1);
            for (int32_t id : {2004, 2025, 2008}) QueueStep(id, kPhaseBegin);
            QueueStep(2013, 0);
            QueueStep(2012, kPhaseBegin);
        } else {
            for (int32_t id : {2024, 2026, 2023, 2027}) QueueStep(id, kPhaseBegin);
        }
        break;
    default:
        break;
    }
}

void GlumblysCalendar::StepReplayNumber(const CalendarEvent &e) {
    // The table starts with number 1, so 15 is row 14. Frames w[7] to w[8] - 1 repeat under the
    // voice, and w[8] to the end is the closing part played after it.
    const DigitClipRecord &o = kOnesStrokeAnims[m_nNumber - 1];
    const int32_t level = Level();
    switch (e.mInt2) {
    case kPhaseBegin:
        PlayAnimStep(m_cStepAnim, o.name, 8003, 2021, kPhaseAnimDone, 0, 0, o.w[7], o.w[8] - 1,
                     kCalendarLevelInfo[level].count2021);
        StreamClipStep(gVoiceSound, kCalendarLevelInfo[level].voice2021, 2021, kPhaseSoundDone, 0, 0);
        break;
    case kPhaseAnimDone:
        // This still frame holds until the voice ends; it is the voice, not the animation, that
        // moves the step on.
        m_cStepAnim.ShowFrame(8003, o.w[8]);
        break;
    case kPhaseSoundDone:
        if (level == 0) PlayClipStep(m_cSound, kCalendarScribbleClips[0][7], 2021, 1, kPhaseNextDone, 0, 0);
        else PostStep(0, 2021, kPhaseNextDone);
        break;
    case kPhaseNextDone:
        PlayAnimStep(m_cStepAnim, o.name, 8003, 2021, kPhaseSecondAnimDone, 0, 0, o.w[8], kNone, 1);
        // A closing part of fewer than 6 frames stays silent: w[8] = 40 and w[9] = 45 give 5, so
        // no scribble starts.
        if (o.w[9] - o.w[8] >= 6) PlayClipStep(m_cSound, kCalendarScribbleClips[level][9], 0, 0, kPhaseSoundDone, 0, 0);
        break;
    case kPhaseSecondAnimDone:
        m_cSound.Stop();
        PostStep(0, 2021, kPhaseDone);
        break;
    default:
        break;
    }
}

void GlumblysCalendar::StepLevelAnimC(const CalendarEvent &e) {
    const CalendarLevelInfo &info = kCalendarLevelInfo[Level()];
    switch (e.mInt2) {
    case kPhaseBegin:
        PostStep(0, 2022, kPhaseAnimate);
        break;
    case kPhaseAnimate:
        PlayAnimStep(m_cStepAnim, info.anim2022, 8003, 2022, kPhaseAnimDone, 0, 0, kNone, kNone, 1);
        PlayClipStep(m_cSound, info.sound2022, 2022, 1, kPhaseSoundDone, 0, 0);
        break;
    case kPhaseAnimDone:
        m_cStepAnim.ShowFrame(8010, m_cStepAnim.GetLastFrame());
        PostStep(0, 2022, kPhaseDone);
        break;
    case kPhaseSoundDone:
        // Level 0 adds a second clip. It reports to step id 0; under id 2022 its end would come
        // back to this phase and start it again and again.
        if (Level() == 0) PlayClipStep(m_cSound, kCalendarScribbleClips[0][7], 0, 1, kPhaseSoundDone, 0, 0);
        break;
    case kPhaseDone:
        m_cSound.Stop();
        break;
    default:
        break;
    }
}

void GlumblysCalendar::StepReleaseRound(const CalendarEvent &e) {
    if (e.mInt2 != kPhaseBegin) return;
    ReleaseRound();
    PostStep(0, 2023, kPhaseDone);
}

void GlumblysCalendar::StepRowDone(const CalendarEvent &e) {
    SpeakingStep(e, 0, false, false, [] { return kCalendarRowDoneClips[PickRandom(0, 5)]; });
    if (e.mInt2 == kPhaseDone) {
        // The finished row is wound back to round 0 and its day bits leave the board's mask. This
        // waits for the done phase, so the days stay marked while the clip is spoken.
        m_nRound[Level()] = 0;
        if (m_pBoard) m_pBoard->m_nDayMask &= ~RowBits(Level());
    }
}

void GlumblysCalendar::StepCheer(const CalendarEvent &e) {
    switch (e.mInt2) {
    case kPhaseBegin:
        PostStep(0, 2025, kPhaseAnimate);
        break;
    case kPhaseAnimate:
        sCheerCount = 2;
        PlayAnimStep(m_cAnimation, "ygca2016", 8007, 2025, kPhaseAnimDone, 0, 0, kNone, kNone, 1);
        PlayClipStep(m_cSound, "ygcs2016", 2025, 1, kPhaseSoundDone, 0, 0);
        break;
    case kPhaseAnimDone:
    case kPhaseSoundDone:
        if (--sCheerCount == 0) PostStep(0, 2025, kPhaseDone);
        break;
    case kPhaseDone:
        m_cAnimation.Release();
        m_cSound.Stop();
        break;
    default:
        break;
    }
}

void GlumblysCalendar::StepRowAnim(const CalendarEvent &e) {
    const CalendarLevelInfo &info = kCalendarLevelInfo[Level()];
    switch (e.mInt2) {
    case kPhaseBegin:
        PostStep(0, 2026, kPhaseAnimate);
        break;
    case kPhaseAnimate:
        PlayAnimStep(m_cStepAnim, info.anim2026, 8003, 2026, kPhaseAnimDone, 0, 0, kNone, kNone, 1);
        // Level 0 puts a scribble ahead of sound2026, whose turn comes in kPhaseNext; the other
        // levels go there directly. Neither sound ends the step, the animation does.
        if (Level() == 0) PlayClipStep(m_cSound, kCalendarScribbleClips[0][7], 2026, 1, kPhaseSoundDone, 0, 0);
        else PostStep(0, 2026, kPhaseNext);
        break;
    case kPhaseAnimDone:
        ReleaseStepAnim(m_cStepAnim);
        PostStep(0, 2026, kPhaseDone);
        break;
    case kPhaseSoundDone:
        PostStep(0, 2026, kPhaseNext);
        break;
    case kPhaseNext:
        PlayClipStep(m_cSound, info.sound2026, 0, 1, kPhaseSoundDone, 0, 0);
        break;
    case kPhaseDone:
        m_cSound.Stop();
        break;
    default:
        break;
    }
}

void GlumblysCalendar::StepLevelReward(const CalendarEvent &e) {
    const int32_t level = Level();
    const CalendarLevelInfo &info = kCalendarLevelInfo[level];
    switch (e.mInt2) {
    case kPhaseBegin:
        PostStep(0, 2027, kPhaseTrailSetUp);
        sRewardGuard = 0;
        break;
    case kPhaseTrailSetUp: {
        m_cRewardPicture.Set(SString("ygca2007"), 8004, level + 1, level + 1);
        m_cRewardPicture.ShowFrame(8004, level + 1);
        GameTrace::Line("show ygca2007 %d", level + 1);
        const LevelEndChoice end =
            CompleteLevel(*this, level, {info.rewardFast, info.rewardSlow, info.rewardX, info.rewardY},
                          {info.repeatFast, info.repeatSlow, info.repeatX, info.repeatY}, info.reward);
        // The frame list stays all zero, because the movie is played with no first or last frame
        // given.
        const DigitClipRecord movie = {end.movie, end.x, end.y, {}};
        PlayMovieStep(gMovie, movie, 8002, 2027, 0, 0, 0, kNone, kNone, 0);
        break;
    }
    case kPhaseMovieStopped:
        if (!sRewardGuard) {
            sRewardGuard = 1;
            PostStep(0, 2027, kPhaseDone);
        }
        break;
    case kPhaseRelease:
        m_cRewardPicture.Release();
        break;
    case kPhaseDone:
        GameTrace::Line("post %d %d", kEventReplayOverlay, level);
        // The overlay's event takes the level in the place where steps carry their phase.
        PostStep(0, kEventReplayOverlay, level, 0, 0);
        break;
    default:
        break;
    }
}
