/*
 * Runs two spoken dialogs over the current scene as event handlers driven by clips, timers and
 * hotspots. Opening one adds search paths, makes group 0 current and registers the handler, after
 * which HandleEvent receives the presses and the ends of timers and clips. The next step is the
 * number put into the shared gWorkEvent just before a clip or timer starts, so that event must be
 * filled again for each use. A press stores the choice and starts a sound whose end leads on to
 * Close, which undoes the opening and posts the answer. m_bRegistered doubles as the open state.
 */
#include "Overlays.h"

#include <cstring>

#include "APIResources.h"
#include "shell/AppGlue.h"
#include "ControlPanel.h"
#include "shell/GameTrace.h"
#include "shell/SceneMedia.h"

namespace {

// Paired with RemoveOverlayPaths, which takes the same two paths off in reverse order; a path
// added to one list has to go into the other as well.
void AddOverlayPaths() {
    for (const char *path : {"Overlay", "OV"}) {
        GameTrace::Line("path + %s", path);
        gAPIResources.AddSearchPath(SString(path));
    }
}

void RemoveOverlayPaths() {
    for (const char *path : {"OV", "Overlay"}) {
        GameTrace::Line("path - %s", path);
        gAPIResources.RemoveSearchPath(SString(path));
    }
}

// The length test comes first, so the pointer never starts before the text. For "pink balloon" and
// "balloon" the lengths are 12 and 7, and the comparison starts at offset 5.
bool EndsWith(const SString &text, const char *tail) {
    size_t n = std::strlen(tail);
    size_t len = static_cast<size_t>(text.GetLength());
    return len >= n && std::strcmp(text.c_str() + len - n, tail) == 0;
}

// A picture that already has its object is shown again; otherwise ShowFrame is used, so callers
// need not know whether it was loaded before.
void ShowPicture(APIAnimation &picture) {
    if (picture.GetObject()) picture.Show();
    else picture.ShowFrame();
    GameTrace::Line("show %s", picture.GetName().c_str());
}

}  // namespace

// ---- quit ---------------------------------------------------------------------

enum : int32_t {
    // These numbers must stay within 1000 to 1999, the range HandleEvent accepts. The replay
    // overlay below reuses the same values, so a number has a meaning only together with the
    // handler that receives it.
    kQuitRollover = 1001,
    kQuitIdleWait = 1002,
    kQuitIdle = 1003,
    kQuitClearDone = 1004,
    kQuitStart = 1005,
    kQuitYes = 1006,
    kQuitNo = 1007,
    kQuitClose = 1008,
};

QuitOverlay::~QuitOverlay() {
    // The manager is tested as well as the flag, so that an overlay destroyed when there is no
    // event manager does not try to unregister.
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

void QuitOverlay::Open() {
    m_nX = OverlayXOffset();
    AddOverlayPaths();
    // The old group is read before group 0 becomes current, because Close and CloseQuietly kill
    // group 0 and then restore this value.
    m_nSavedGroup = APIAnimations::GetDefaultGroup();
    SetCurrentGroup(0);
    APIEvents::AddHandler(this, 200);
    m_bRegistered = true;
    m_cHotspots.Load(SString("Quit.hot"));
    // The hotspots are shifted by the same offset as the three pictures, so that the areas to
    // press stay on top of the balloons.
    m_cHotspots.MoveAll(m_nX, 0);
    GameTrace::Line("hot + Quit.hot");
    m_cQuestion.Set(SString("ynvf001"), 90);
    ShowPicture(m_cQuestion);
    m_cQuestion.SetX(m_nX);
    m_cStay.Set(SString("ynvf002"), 90);
    m_cStay.Load();
    m_cStay.SetX(m_nX);
    m_cQuit.Set(SString("ynvf003"), 90);
    m_cQuit.Load();
    m_cQuit.SetX(m_nX);
    m_cPress.SetName(SString("ynvx007"));
    m_cPress.LoadResource();
    gWorkEvent.Set(kQuitStart, SString());
    // The first prompt waits 100 ms for kQuitStart, and that case is also what turns commands on
    // for this overlay.
    m_cStartTimer.Start(100, gWorkEvent);
    m_nChoice = 0;
}

// Hotspot events still queued are dropped and commands turned off first, so that one press gives
// one answer. The end of the press sound brings the given event; kQuitYes and kQuitNo then speak a
// last clip before kQuitClose, where Close reads the stored choice.
void QuitOverlay::Press(APIAnimation &picture, int32_t event, int32_t choice) {
    APIEvents::CancelPending(kEventHotspot);
    SetCommandsAllowed(0);
    ShowPicture(picture);
    gWorkEvent.Set(event, SString());
    GameTrace::Line("play ynvx007");
    m_cPress.Play(gWorkEvent);
    m_nChoice = choice;
}

int32_t QuitOverlay::HandleEvent(VEvent &event) {
    if (event.GetType() == kEventHotspot) {
        auto &h = static_cast<SHotspotEvent &>(event);
        if (h.mKind == kHotspotEntered) {
            gWorkEvent.Set(kQuitRollover, h.mName);
            // Half a second of rest is needed before a balloon's name is spoken; leaving the
            // hotspot earlier kills the timer.
            m_cRolloverTimer.StartIdle(500, gWorkEvent);
        } else if (h.mKind == kHotspotLeft) {
            m_cRolloverTimer.Kill();
        } else if (h.mKind == kHotspotPressed) {
            if (h.mName == "yellow balloon") {
                Press(m_cQuit, kQuitYes, 1);
            } else if (h.mName == "purple balloon") {
                Press(m_cStay, kQuitNo, 2);
            } else if (h.mName == "clear") {
                APIEvents::CancelPending(kEventHotspot);
                SetCommandsAllowed(0);
                // Commands stay off while this clip plays. Its end brings kQuitClearDone, which
                // turns them on again and repeats the question.
                gWorkEvent.Set(kQuitClearDone, SString());
                PlayNavClip5007(gWorkEvent);
            }
        }
        return 1;
    }
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    // Numbers outside the overlay's range return before SetHandled, so they are left unmarked; an
    // unknown number inside the range is still marked as handled.
    if (a.mInt1 < 1000 || a.mInt1 > 1999) return 1;
    GameTrace::Line("app %d in Quit", a.mInt1);
    switch (a.mInt1) {
    case kQuitRollover:
        if (AreCommandsAllowed() && gVoiceSound.IsDone()) {
            if (a.mName == "purple balloon") StreamClip(gVoiceSound, "ypsd1032", nullptr);
            else if (a.mName == "yellow balloon") StreamClip(gVoiceSound, "ypsd1033", nullptr);
        } else {
            // While another voice is speaking or commands are off, the same name is sent round
            // again after 250 ms instead of talking over the clip.
            gWorkEvent.Set(kQuitRollover, a.mName);
            m_cRetryTimer.Start(250, gWorkEvent);
        }
        break;
    // The reminder is a loop: the end of the question starts a ten second idle wait, kQuitIdle
    // speaks the question again, and the end of that clip comes back here.
    case kQuitIdleWait:
        gWorkEvent.Set(kQuitIdle, SString());
        m_cIdleTimer.StartIdle(10000, gWorkEvent);
        break;
    case kQuitIdle:
        if (AreCommandsAllowed() && gVoiceSound.IsDone()) {
            gWorkEvent.Set(kQuitIdleWait, SString());
            StreamClip(gVoiceSound, "ynvd1024", &gWorkEvent);
        } else {
            // If the reminder can't be spoken now, a fresh ten second wait starts instead of the
            // clip.
            PostAppEvent(kQuitIdleWait);
        }
        break;
    case kQuitClearDone:
        SetCommandsAllowed(1);
        StreamClip(gVoiceSound, "ynvd1024", nullptr);
        break;
    case kQuitStart:
        gWorkEvent.Set(kQuitIdleWait, SString());
        StreamClip(gVoiceSound, "ynvd1024", &gWorkEvent);
        SetCommandsAllowed(1);
        break;
    case kQuitYes:
        gWorkEvent.Set(kQuitClose, SString());
        StreamClip(gVoiceSound, "ynvd1026", &gWorkEvent);
        break;
    case kQuitNo:
        gWorkEvent.Set(kQuitClose, SString());
        StreamClip(gVoiceSound, "ynvd1051", &gWorkEvent);
        break;
    case kQuitClose:
        Close();
        break;
    default:
        break;
    }
    event.SetHandled();
    return 1;
}

// Clearing the flag keeps a later call, or the destructor, from removing the handler a second
// time, and makes IsOpen report false.
void QuitOverlay::Unregister() {
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
}

void QuitOverlay::Close() {
    KillGroup(0);
    SetCurrentGroup(m_nSavedGroup);
    m_cHotspots.Unload();
    GameTrace::Line("hot - Quit.hot");
    Unregister();
    // Choice 1 was stored by the yellow balloon. Any other value, including the 0 set by Open,
    // reports the overlay as closed without a choice.
    if (m_nChoice == 1) PostAppEvent(kEventCredits);
    else PostAppEvent(kEventOverlayClosed, kChoiceNone, 0);
    RemoveOverlayPaths();
}

void QuitOverlay::CloseQuietly() {
    // Without this test a call on a closed overlay would kill group 0 and switch to a stale saved
    // group while something else might be using them.
    if (!m_bRegistered) return;
    KillGroup(0);
    SetCurrentGroup(m_nSavedGroup);
    m_cHotspots.Unload();
    GameTrace::Line("hot - Quit.hot");
    Unregister();
    RemoveOverlayPaths();
}

// ---- replay -------------------------------------------------------------------

enum : int32_t {
    kReplaySecond = 1001,
    kReplayThird = 1002,
    kReplayPromptDone = 1003,
    kReplayIdle = 1004,
    kReplayRollover = 1005,
    kReplayClose = 1006,
};

ReplayOverlay::~ReplayOverlay() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

void ReplayOverlay::Open(int32_t level) {
    AddOverlayPaths();
    m_nSavedGroup = APIAnimations::GetDefaultGroup();
    SetCurrentGroup(0);
    // The level has to be stored before HotspotFile and PlayPrompt are used, since both read it;
    // Close reads it again for its trace line.
    m_nLevel = level;
    APIEvents::AddHandler(this, 200);
    m_bRegistered = true;
    // The last level has no orange balloon: its picture is not set or loaded here, and HandleEvent
    // ignores that hotspot when m_nLevel is 2.
    bool last = level == 2;
    m_cHotspots.Load(SString(HotspotFile()));
    GameTrace::Line("hot + %s", HotspotFile());
    m_cFirst.Set(SString(last ? "ynvf008" : "ynvf004"), 90);
    m_cPink.Set(SString(last ? "ynvf003" : "ynvf007"), 90);
    if (!last) m_cOrange.Set(SString("ynvf006"), 90);
    m_cBlue.Set(SString(last ? "ynvf060" : "ynvf005"), 90);
    ShowPicture(m_cFirst);
    m_cPink.Load();
    m_cBlue.Load();
    if (!last) m_cOrange.Load();
    m_cPress.SetName(SString("ynvx007"));
    m_cPress.LoadResource();
    m_nChoice = 0;
    PlayPrompt();
    SetCommandsAllowed(1);
}

// Speaks a chain of clips. The first number names the step after this clip and the second travels
// along as the final step: levels 0 and 1 go yegv901, yegv902, yegv903, while level 2 goes from
// yegv901 straight to yegv903. The timer of 3600000 ms, one hour, carries the same final event and
// is killed when that event is handled.
void ReplayOverlay::PlayPrompt() {
    gWorkEvent.Set(kReplayPromptDone, SString());
    gSkipTimer.Start(3600000, gWorkEvent);
    gWorkEvent.SetTwoInts(m_nLevel == 2 ? kReplayThird : kReplaySecond, kReplayPromptDone, SString());
    StreamClip(m_cPrompt, "yegv901", &gWorkEvent);
}

// The choice is an index into kChoices in Close, so it must stay between 0 and 3. Unlike the quit
// overlay, the end of the press sound closes at once, with no farewell clip.
void ReplayOverlay::Press(APIAnimation &picture, int32_t choice) {
    APIEvents::CancelPending(kEventHotspot);
    SetCommandsAllowed(0);
    ShowPicture(picture);
    gWorkEvent.Set(kReplayClose, SString());
    GameTrace::Line("play ynvx007");
    m_cPress.Play(gWorkEvent);
    m_nChoice = choice;
}

int32_t ReplayOverlay::HandleEvent(VEvent &event) {
    if (event.GetType() == kEventHotspot) {
        auto &h = static_cast<SHotspotEvent &>(event);
        if (h.mKind == kHotspotEntered) {
            // Hotspots such as "clear" have no spoken name, so the rest timer is started just for
            // names ending in "balloon".
            if (EndsWith(h.mName, "balloon")) {
                gWorkEvent.Set(kReplayRollover, h.mName);
                m_cRolloverTimer.StartMoveReset(500, gWorkEvent);
            }
        } else if (h.mKind == kHotspotLeft) {
            m_cRolloverTimer.Kill();
        } else if (h.mKind == kHotspotPressed) {
            if (h.mName == "pink balloon") Press(m_cPink, 1);
            else if (h.mName == "orange balloon" && m_nLevel != 2) Press(m_cOrange, 2);
            else if (h.mName == "blue balloon") Press(m_cBlue, 3);
            else if (h.mName == "clear") {
                APIEvents::CancelPending(kEventHotspot);
                PlayNavClip5007NoEvent();
            }
        }
        return 1;
    }
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 < 1000 || a.mInt1 > 1999) return 1;
    GameTrace::Line("app %d in Replay", a.mInt1);
    switch (a.mInt1) {
    case kReplaySecond:
        gWorkEvent.SetTwoInts(kReplayThird, a.mInt2, SString());
        StreamClip(m_cPrompt, "yegv902", &gWorkEvent);
        break;
    case kReplayThird:
        // The final step carried in mInt2 since PlayPrompt becomes the main number here, so the
        // end of the third clip brings kReplayPromptDone.
        gWorkEvent.Set(a.mInt2, SString());
        StreamClip(m_cPrompt, "yegv903", &gWorkEvent);
        break;
    case kReplayPromptDone:
        gSkipTimer.Kill();
        // The event can also come from the skip timer, in which case the prompt may still be
        // playing and has to be stopped here.
        m_cPrompt.Stop();
        gWorkEvent.Set(kReplayIdle, SString());
        m_cIdleTimer.StartMoveReset(10000, gWorkEvent);
        break;
    case kReplayIdle:
        if (gVoiceSound.IsDone() && AreCommandsAllowed()) PlayPrompt();
        break;
    case kReplayRollover:
        // The prompt plays through m_cPrompt and the balloon names through gVoiceSound, so both
        // must be silent before a name is spoken.
        if (m_cPrompt.IsDone() && gVoiceSound.IsDone() && AreCommandsAllowed()) {
            if (a.mName == "pink balloon") StreamClip(gVoiceSound, "yegv904", nullptr);
            else if (a.mName == "orange balloon") StreamClip(gVoiceSound, "yegv905", nullptr);
            else if (a.mName == "blue balloon") StreamClip(gVoiceSound, "yegv906", nullptr);
        } else {
            gWorkEvent.Set(kReplayRollover, a.mName);
            m_cRetryTimer.Start(250, gWorkEvent);
        }
        break;
    case kReplayClose:
        Close();
        break;
    default:
        break;
    }
    event.SetHandled();
    return 1;
}

void ReplayOverlay::Unregister() {
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
}

void ReplayOverlay::Close() {
    // Indexed by m_nChoice: 1 for pink, 2 for orange, 3 for blue. Entry 0 covers a close before
    // any balloon was pressed.
    static const int32_t kChoices[4] = {kChoiceNone, kChoicePlayAgain, kChoiceNextLevel, kChoiceWoods};
    KillGroup(0);
    SetCurrentGroup(m_nSavedGroup);
    m_cHotspots.Unload();
    GameTrace::Line("hot - %s", HotspotFile());
    Unregister();
    PostAppEvent(kEventOverlayClosed, kChoices[m_nChoice]);
    RemoveOverlayPaths();
}

void ReplayOverlay::CloseQuietly() {
    if (!m_bRegistered) return;
    // The skip timer and prompt are ended first, so that a forced close in the middle of the
    // prompt leaves neither of them running.
    gSkipTimer.Kill();
    m_cPrompt.Stop();
    KillGroup(0);
    SetCurrentGroup(m_nSavedGroup);
    m_cHotspots.Unload();
    GameTrace::Line("hot - %s", HotspotFile());
    Unregister();
    RemoveOverlayPaths();
}
