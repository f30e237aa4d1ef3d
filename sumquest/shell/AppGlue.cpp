/*
 * Keeps the state that scenes share, such as the commands switch, the cursor, common media
 * handles, the frame rating and the reward flags, together with event handlers that act on it.
 * Entering a hotspot reaches the cursor animator, which posts a cursor-value event through
 * gWorkEvent and, when that event comes back, sets a cursor or starts the blink timer. Turning
 * commands off keeps a hotspot event that turning them on posts, so listeners stay in step with
 * the pointer. The soft-lock probe combines the switch with the activity of gApp's managers.
 */
#include "AppGlue.h"

#include "AsbApp.h"
#include "PlatformServices.h"
#include "SAnimation.h"
#include "SCamera.h"
#include "SEventManager.h"
#include "SMovieManager.h"
#include "SPaletteManager.h"
#include "SPrinter.h"
#include "SSample.h"
#include "SSoundManager.h"
#include "GameTrace.h"

APISounds gVoiceSound;
APIAnimation gSkipAnimation;
APIMovie gMovie;
APITimer gSkipTimer;
APIAnimation gPrintingAnimation;
// Scratch event, refilled before each use here. Its contents last until the next user fills it, so
// don't rely on them afterwards.
SAppEvent gWorkEvent{SString()};
APIHotspotSet gSceneHotspots;
APIHotspotSet gWorldHotspots;
APIAnimation gSceneBackground;

namespace {

int32_t sCommandsAllowed = 0;
// Clock at the last change from on to off. Repeated off calls leave it alone, so IsSoftLocked
// measures the whole stretch.
uint32_t sCommandsOffSince = 0;
// Owned here: the kHotspotLeft event made when commands go off, or null when there is nothing to
// post.
SHotspotEvent *sKeptEvent = nullptr;
int32_t sCursorHidden = 0;
// Frames per second. The starting 475 counts as fast until a measurement replaces it.
int32_t sRating = 475;
// 0 for a colour printer, 1 for one without colour, 2 for no default printer.
int32_t sPrinterKind = 2;
int32_t sRewards[kRewardCount] = {};
int32_t sLastReward = -1;
uint32_t sMeasureFrames = 0;
uint32_t sMeasureTime = 0;

// Hotspot values 1..21 to cursors.
const int32_t kValueCursors[22] = {0,   101, 104, 105, 106, 107, 117, 118, 102, 111, 113,
                                   112, 114, 116, 115, 109, 110, 108, 121, 127, 126, 125};

// Leaves the event unhandled even after skipping something, so the same key or click still reaches
// other handlers.
class SkipHandler : public VEventHandler {
public:
    int32_t HandleEvent(VEvent &event) override;
};

class CursorAnimator : public VEventHandler {
public:
    int32_t HandleEvent(VEvent &event) override;
    APITimer m_cBlinkTimer;
    // 1 while kCursorBlinkA is the blink picture, 0 for kCursorBlinkB.
    int32_t m_nBlink = 0;
};

// Marks whatever reaches it as handled, which is why it has to come after the handlers that do
// real work.
class EventSink : public VEventHandler {
public:
    int32_t HandleEvent(VEvent &event) override {
        if (event.GetType() == kEventApp)
            DebugTrace("Unhandled app event: mInt1 = %d\n", static_cast<SAppEvent &>(event).mInt1);
        event.SetHandled();
        return 1;
    }
};

SkipHandler sSkipHandler;
CursorAnimator sCursorAnimator;
EventSink sEventSink;
bool sSkipRegistered = false, sAnimatorRegistered = false, sSinkRegistered = false;

uint32_t Now() { return GetMilliseconds(); }

int32_t SkipHandler::HandleEvent(VEvent &event) {
    bool skip = (event.GetType() == kEventKey && static_cast<SKeyEvent &>(event).GetChar() == ' ') ||
                (event.GetType() == kEventMouse && static_cast<SMouseEvent &>(event).IsButtonDown());
    if (!skip) return 1;
    // The four media are tested independently, so one press can end a picture, a voice, a movie
    // and a wait together.
    if (!gSkipAnimation.IsDone()) gSkipAnimation.Stop();
    if (!gVoiceSound.IsDone()) {
        GameTrace::Line("skip %s", gVoiceSound.GetName().c_str());
        gVoiceSound.Skip();
    }
    if (!gMovie.IsFinished()) gMovie.Skip();
    if (!gSkipTimer.IsDone()) {
        GameTrace::Line("skip timer");
        gSkipTimer.FireNow();
    }
    return 1;
}

int32_t CursorAnimator::HandleEvent(VEvent &event) {
    if (event.GetType() == kEventHotspot) {
        auto &h = static_cast<SHotspotEvent &>(event);
        if (h.mKind == kHotspotEntered) {
            // The earlier blink ends first, or its next tick would replace the cursor of the
            // hotspot just entered.
            m_cBlinkTimer.Kill();
            // The value travels as an application event and returns to this handler below, so a
            // value posted from elsewhere picks its cursor the same way.
            gWorkEvent.SetTwoInts(kEventCursorValue, h.mValue, h.mName);
            APIEvents::Post(gWorkEvent);
        } else if (h.mKind == kHotspotLeft) {
            m_cBlinkTimer.Kill();
            SetGameCursor(kCursorBee);
        }
        return 1;
    }
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    // Ids 6000 to 6999 belong to this handler and end up handled even if the id or value is
    // unknown; other ids pass on.
    if (a.mInt1 < 6000 || a.mInt1 > 6999) return 1;
    if (a.mInt1 == kEventCursorValue) {
        if (a.mInt2 == 0) {
            // Starts at 1 with picture A (119); the first tick flips it to 0 and shows B (103),
            // the next returns to A.
            m_nBlink = 1;
            gWorkEvent.Set(kEventCursorBlink, SString());
            m_cBlinkTimer.Start(80, gWorkEvent, 0);
            SetGameCursor(kCursorBlinkA);
        } else if (a.mInt2 >= 1 && a.mInt2 <= 21) {
            // Value 5 gives cursor 107 and value 19 gives 127, the red crayon. Values outside
            // 0..21 leave the cursor as it is.
            SetGameCursor(kValueCursors[a.mInt2]);
        }
    } else if (a.mInt1 == kEventCursorBlink && !m_cBlinkTimer.IsDone() && APICursor::Get() != kCursorBusy) {
        // A tick already queued when the timer was killed can still arrive; the condition above
        // drops it and also protects the busy cursor.
        m_nBlink = !m_nBlink;
        SetGameCursor(m_nBlink ? kCursorBlinkA : kCursorBlinkB);
    }
    event.SetHandled();
    return 1;
}

}  // namespace

// ---- commands ---------------------------------------------------------------

void CommandsInit() {
    // Pretends commands were on, so the call below sees a change and stamps sCommandsOffSince.
    sCommandsAllowed = 1;
    SetCommandsAllowed(0);
}

void SetCommandsAllowed(int32_t allowed) {
    if (!allowed && sCommandsAllowed) sCommandsOffSince = GetMilliseconds();
    sCommandsAllowed = allowed;
    // Must come before the posts below, which are hotspot events too and would otherwise be
    // cancelled with the stale ones.
    APIEvents::CancelPending(kEventHotspot);
    APIApp::FlushInput();
    int32_t x = APIMouse::GetX(), y = APIMouse::GetY();
    SString name;
    // Name and value are taken at the pointer's present position, for use in either branch.
    APIHotspots::NameAt(x, y, name);
    int32_t value = APIHotspots::ValueAt(x, y);
    StopCursorAnimation();
    if (allowed) {
        if (sKeptEvent) {
            // Listeners first hear that the old hotspot was left. If the pointer is still on the
            // same name, an entered event follows, which also brings back its cursor.
            APIEvents::Post(*sKeptEvent);
            if (sKeptEvent->mName == name)
                APIEvents::Post(SHotspotEvent(value, name, SString("CommandsAllowedChange"), 0, 0, kHotspotEntered, 0));
            delete sKeptEvent;
            sKeptEvent = nullptr;
        }
        // Runs even when there was no kept event, so a repeated on call enables the hotspots again
        // but posts nothing.
        APIHotspots::EnableAll();
        GameTrace::Line("commands on");
        DebugTrace("Commands enabled\n");
    } else {
        // A second off call replaces the kept event with one for the hotspot now under the
        // pointer.
        delete sKeptEvent;
        sKeptEvent = new SHotspotEvent(value, name, SString("CommandsAllowedChange"), 0, 0, kHotspotLeft, 0);
        SetBusyCursor();
        APIHotspots::DisableAll();
        GameTrace::Line("commands off");
        DebugTrace("Commands disabled\n");
    }
}

int32_t AreCommandsAllowed() { return sCommandsAllowed; }

// After this, the next switch to on posts neither the left nor the entered event.
void DeleteKeptCommandsEvent() {
    delete sKeptEvent;
    sKeptEvent = nullptr;
}

void SetMoviePriority(int32_t on) {
    if (gApp) gApp->mMoviePriority = on;
}

// ---- groups -----------------------------------------------------------------

void KillGroup(int32_t group) {
    // Movies are outside these groups; a caller that wants silence must stop gMovie itself, as the
    // cheat jump does.
    APIAnimations::KillGroup(group);
    APITimers::KillGroup(group);
    APISounds::KillGroup(group);
}

void PauseGroup(int32_t group) {
    APIAnimations::PauseGroup(group);
    APITimers::PauseGroup(group);
    APISounds::PauseGroup(group);
}

void ResumeGroup(int32_t group) {
    APIAnimations::ResumeGroup(group);
    APITimers::ResumeGroup(group);
    APISounds::ResumeGroup(group);
}

void SetCurrentGroup(int32_t group) {
    APIAnimations::SetDefaultGroup(group);
    APITimers::SetDefaultGroup(group);
    APISounds::SetDefaultGroup(group);
}

// The same group that GameScene::Enter selects.
void UseSceneGroup() { SetCurrentGroup(2); }

// ---- cursors ----------------------------------------------------------------

void SetGameCursor(int32_t id) {
    // Traces changes only, though the cursor is set every time.
    if (APICursor::Get() != id) GameTrace::Line("cursor %d", id);
    APICursor::Set(id);
}

void HideGameCursor() {
    // The flag pairs the calls: two hides in a row reach APICursor once, so one show is enough to
    // undo them.
    if (sCursorHidden) return;
    APICursor::Hide();
    sCursorHidden = 1;
}

void ShowGameCursor() {
    if (!sCursorHidden) return;
    APICursor::Show();
    sCursorHidden = 0;
}

int32_t IsGameCursorHidden() { return sCursorHidden; }
void SetBusyCursor() { SetGameCursor(kCursorBusy); }
void SetNetCursor() { SetGameCursor(kCursorNet); }
void SetRedCrayonCursor() { SetGameCursor(kCursorRedCrayon); }
void SetBlueCrayonCursor() { SetGameCursor(kCursorBlueCrayon); }
void SetGreenCrayonCursor() { SetGameCursor(kCursorGreenCrayon); }
void StopCursorAnimation() { sCursorAnimator.m_cBlinkTimer.Kill(); }
int32_t IsCursorBlinking() { return !sCursorAnimator.m_cBlinkTimer.IsDone(); }

// Answers from the animator's table without touching the cursor.
int32_t CursorForHotspotValue(int32_t value) {
    if (value == 0) return 0;
    if (value >= 1 && value <= 21) return kValueCursors[value];
    return -1;
}

// ---- handlers ---------------------------------------------------------------

void RegisterSkipHandler() {
    APIEvents::AddHandler(&sSkipHandler, 1);
    sSkipRegistered = true;
}

void RegisterCursorAnimator() {
    APIEvents::AddHandler(&sCursorAnimator, 900);
    sAnimatorRegistered = true;
}

void RegisterEventSink() {
    // The glue handlers use 1, 900 and 10000, and the cheat handler 1000; keep the sink's number
    // the largest.
    APIEvents::AddHandler(&sEventSink, 10000);
    sSinkRegistered = true;
    gWorkEvent.Set(kEventPrintKey, SString());
    // Both letter cases are registered, so Shift or Caps Lock makes no difference.
    APIHotkeys::AddHotkey('p', gWorkEvent);
    APIHotkeys::AddHotkey('P', gWorkEvent);
    gWorkEvent.Set(kEventInfoBox, SString());
    APIHotkeys::AddHotkey('v', gWorkEvent);
    APIHotkeys::AddHotkey('V', gWorkEvent);
}

void UnregisterGlueHandlers() {
    StopCursorAnimation();
    // Without an event manager there is nothing to remove from, so just the flags are reset.
    if (!GetAppEventManager()) {
        sSkipRegistered = sAnimatorRegistered = sSinkRegistered = false;
        return;
    }
    if (sSkipRegistered) APIEvents::RemoveHandler(&sSkipHandler);
    if (sAnimatorRegistered) APIEvents::RemoveHandler(&sCursorAnimator);
    if (sSinkRegistered) APIEvents::RemoveHandler(&sEventSink);
    sSkipRegistered = sAnimatorRegistered = sSinkRegistered = false;
}

// ---- navigation clips -------------------------------------------------------

void PlayNavClip(const char *name, const SAppEvent *event) {
    // The voice handle is shared, so a clip still playing is cut off before the name changes.
    gVoiceSound.Stop();
    gVoiceSound.SetName(SString(name));
    GameTrace::Line("play %s", name);
    if (event) gVoiceSound.Play(*event);
    else gVoiceSound.Play(gNoneEvent);
}

void PlayNavClip5001(const SAppEvent &event) { PlayNavClip("ynvs5001", &event); }
void PlayNavClip5001NoEvent() { PlayNavClip("ynvs5001", nullptr); }
void PlayNavClip5002(const SAppEvent &event) { PlayNavClip("ynvs5002", &event); }
void PlayNavClip5002NoEvent() { PlayNavClip("ynvs5002", nullptr); }
void PlayNavClip5007(const SAppEvent &event) { PlayNavClip("ynvs5007", &event); }
void PlayNavClip5007NoEvent() { PlayNavClip("ynvs5007", nullptr); }
void PlayNavClip5010(const SAppEvent &event) { PlayNavClip("ynvs5010", &event); }
void PlayNavEffect001(const SAppEvent &event) { PlayNavClip("ynvx001", &event); }
void PlayNavEffect001NoEvent() { PlayNavClip("ynvx001", nullptr); }
void PlayNavEffect006(const SAppEvent &event) { PlayNavClip("ynvx006", &event); }

// ---- performance ------------------------------------------------------------

void StartPerformanceMeasure() {
    sMeasureFrames = static_cast<uint32_t>(APIApp::GetFrameCount());
    sMeasureTime = Now();
}

int32_t RateFrames(uint32_t frames, uint32_t ms) {
    // Avoids dividing by zero when no time has passed.
    if (ms < 1) ms = 1;
    // 150 frames in 400 ms give 150000 / 400 = 375. The product fits 32 bits up to 4294967 frames.
    return static_cast<int32_t>(frames * 1000u / ms);
}

void PerformanceRating() {
    // Unsigned differences stay right even if the clock wraps once between start and end.
    SetPerformanceFromCounts(static_cast<uint32_t>(APIApp::GetFrameCount()) - sMeasureFrames, Now() - sMeasureTime);
}

void SetPerformanceFromCounts(uint32_t frames, uint32_t ms) { sRating = RateFrames(frames, ms); }

int32_t GetPerformanceRating() { return sRating; }
// Strictly above: 375 itself is slow, 376 is fast.
int32_t IsFastMachine() { return sRating > 375; }
void SetSlowPerformance() { sRating = 1; }
void SetFastPerformance() { sRating = 475; }

// ---- printer ----------------------------------------------------------------

void DetectPrinterKind() {
    if (!SPrinter::HasDefaultPrinter()) sPrinterKind = 2;
    else sPrinterKind = SPrinter::IsColorPrinter() ? 0 : 1;
}

int32_t GetPrinterKind() { return sPrinterKind; }
void SetPrinterKind(int32_t kind) { sPrinterKind = kind; }

void ShowPrintingAnimation(int32_t depth, int32_t x, int32_t y) {
    gPrintingAnimation.Set(SString("ynvf154"));
    gPrintingAnimation.ShowFrame();
    gPrintingAnimation.SetDepth(depth);
    gPrintingAnimation.SetX(x);
    gPrintingAnimation.SetY(y);
}

void HidePrintingAnimation() { gPrintingAnimation.Release(); }

// ---- rewards ----------------------------------------------------------------

void ClearRewards() {
    for (int32_t &flag : sRewards) flag = 0;
    sLastReward = -1;
}

void EarnReward(int32_t i) {
    // The index is used as given, so callers must pass 0..25.
    sRewards[i] = 1;
    sLastReward = i;
}

int32_t IsRewardEarned(int32_t i) { return sRewards[i]; }

void SetRewardFlag(int32_t i, int32_t earned) {
    // Out-of-range indexes are ignored, and a nonzero value is stored as 1.
    if (i >= 0 && i < kRewardCount) sRewards[i] = earned ? 1 : 0;
}
int32_t GetLastReward() { return sLastReward; }
void SetLastReward(int32_t reward) { sLastReward = reward; }

char ToUpperChar(int32_t c) {
    // Keeps the low byte; only a to z change, so 'q' (113) becomes 113 - 97 + 65 = 81, 'Q'.
    char ch = static_cast<char>(c & 0xff);
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// ---- soft-lock probe --------------------------------------------------------

bool IsSoftLocked() {
    if (sCommandsAllowed || !gApp) return false;
    // Off for ten minutes however busy the scene is: the child cannot click.
    if (GetMilliseconds() - sCommandsOffSince >= kSoftLockMs) return true;
    // An event still to come may turn them on (a sound's end posted in this
    // frame waits behind the event now dispatched).
    if (gApp->mEventManager && gApp->mEventManager->GetWaitingCount() > 0) return false;
    if (gApp->mTimerManager) {
        int32_t timers = gApp->mTimerManager->GetRunningCount() + gApp->mTimerManager->GetPendingCount();
        // The blink never turns commands on, so one timer that is just the blink counts as 0.
        if (IsCursorBlinking()) --timers;
        if (timers > 0) return false;
    }
    if (gApp->mSoundManager) {
        if (gApp->mSoundManager->GetActiveCount() > 0) return false;
        // A sound still to end posts its event when it does: one playing or
        // about to start, also after its last audible sample (a Smacker
        // track waits out its last frame and a tail over the frames that
        // follow, with nothing left on the mixer's voices).
        for (auto *n = gApp->mSoundManager->GetSamples().GetHead(); n; n = n->next) {
            // A sound that was merely named, with no start pending, does not hold the answer back.
            int32_t state = n->data->GetState();
            if (state == kSamplePlaying || (state == kSampleNotStarted && n->data->IsStartPending())) return false;
        }
    }
    if (gApp->mMovieManager && gApp->mMovieManager->HasMovies()) return false;
    if (gApp->mPaletteManager && gApp->mPaletteManager->GetEffectCount() > 0) return false;
    if (gApp->mCamera && gApp->mCamera->IsTweening()) return false;
    if (gApp->mAnimationList) {
        for (auto *n = gApp->mAnimationList->GetAnimations().GetHead(); n; n = n->next) {
            VAnimation *a = n->data;
            // A playing animation that will end (and post its event) is due.
            if (!a->IsPaused() && !a->IsFinished() && !a->IsReleased() && a->GetFps() > 0.0f &&
                a->GetLast() != a->GetFirst())
                return false;
            // So is a picture on a timed move (a tray sliding onto a table).
            if (auto *cels = dynamic_cast<SAnimationCels *>(a)) {
                // Pausing is not tested here, so a paused picture still counts while its move is
                // requested or running.
                int32_t state = cels->GetMover().GetState();
                if (!a->IsReleased() && (state == SMover::kMoveRequested || state == SMover::kMoving)) return false;
            }
        }
    }
    return true;
}
