/*
 * Runs the slide show as a chain of application events that it posts to itself. Time up or the end
 * of the sound steps to another row and starts a fade-out; the end of that fade swaps the picture
 * and fades in; the end of the fade-in starts the row's sound, if it has one, and its display
 * timer. m_bBusy covers each change of picture, so that presses and late sound ends cannot step
 * the show twice, and m_bEnding shuts the chain off once a key ends the show. The end event calls
 * Cleanup itself and then posts the quit.
 */
#include "SlideShowScene.h"

#include "shell/AppGlue.h"
#include "shell/CheatMode.h"
#include "ControlPanel.h"
#include "shell/GameTrace.h"
#include "shell/SceneMedia.h"
#include "SPaletteManager.h"
#include "shell/SceneSwitcher.h"

namespace {

// The ids lie between 3000 and 3998, the range HandleEvent marks as handled; a new one has to stay
// inside it.
enum : int32_t {
    kTimeUp = 3001,
    kAudioDone = 3002,
    kFadedOut = 3003,
    kShownWithAudio = 3006,
    kShownSilent = 3007,
    kEnd = 3010,
};

// Turns a null cell into an empty string, so callers can build an SString from it or read its
// first character without a test.
const char *Cell(const SSimpleTable &table, const char *column, int32_t row) {
    const char *text = table.GetStr(column, row);
    return text ? text : "";
}

}  // namespace

SlideShowScene::SlideShowScene() = default;

SlideShowScene::~SlideShowScene() {
    // Cleanup clears m_bRegistered, so this acts only when the scene is destroyed without it, and
    // only while there still is an event manager.
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

void SlideShowScene::Setup() {
    HideGameCursor();
    // Stays 1 until kEventTransitionDone arrives, so a press during the transition into the scene
    // does nothing.
    m_bBusy = 1;
    m_bJumping = m_bShown = m_bEnding = 0;
    m_nPictureIndex = 0;
    m_cSlides.Load(SString("slide.txt"));
    m_cEast.Set(SString("yss_ew"));
    m_cEast.Load();
    m_cNorth.Set(SString("yss_nw"));
    m_cNorth.Load();
    m_sPictureName = SString(Cell(m_cSlides, "picture", 0));
    ShowPicture(m_sPictureName);
    m_nClickTarget = m_cSlides.GetInt("on mouse click", 0);
    StartPictureTimer();
    APIAnimations::HideGroup(3);
    gWorldHotspots.DisableHotspot(SString("CHP"));
    APIEvents::AddHandler(this, 400);
    m_bRegistered = true;
}

void SlideShowScene::Cleanup() {
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
    StopMedia();
    KillGroup(2);
    m_cEast.Release();
    m_cNorth.Release();
    m_cSlides.Unload();
    // The hotspot and the cursor that Setup took away come back here; group 3, which Setup hid, is
    // not shown again by this method.
    gWorldHotspots.EnableHotspot(SString("CHP"));
    ShowGameCursor();
}

void SlideShowScene::StopMedia() {
    m_cTimer.Kill();
    if (!m_cSound.IsDone()) m_cSound.Stop();
}

void SlideShowScene::StartPictureTimer() {
    int32_t seconds = m_cSlides.GetInt("picture display time", m_nPictureIndex);
    // With -1 no timer runs, and the picture stays until its sound ends or a press or key moves
    // things on. A cell of 5 starts the timer with 5 * 1000 = 5000.
    if (seconds == -1) return;
    gWorkEvent.Set(kTimeUp, SString());
    m_cTimer.Start(static_cast<uint32_t>(seconds) * 1000u, gWorkEvent);
}

void SlideShowScene::ShowPicture(const SString &name) {
    GameTrace::Line("slide %d %s", m_nPictureIndex, name.c_str());
    if (name == "yss_ew") m_cEast.ShowFrame(10000);
    else if (name == "yss_nw") m_cNorth.ShowFrame(10000);
    else {
        gSceneBackground.Set(name, 10000);
        gSceneBackground.ShowFrame();
    }
}

// Chooses what to release by m_sPictureName, so it must run before that name is replaced by the
// next row's.
void SlideShowScene::ReleasePicture() {
    if (m_sPictureName == "yss_ew") m_cEast.Release();
    else if (m_sPictureName == "yss_nw") m_cNorth.Release();
    else gSceneBackground.Release();
}

bool SlideShowScene::Ignored(int32_t id) const {
    // Ending: only the end's own fade counts.
    if (m_bEnding) return id == kTimeUp || id == kAudioDone || id == kFadedOut || id == kShownWithAudio ||
                          id == kShownSilent;
    // An audio's end that was already on its way when a press jumped, or
    // that comes while the show fades to the next picture, would move the
    // show on a second time.
    return id == kAudioDone && m_bBusy && !m_bJumping;
}

int32_t SlideShowScene::HandleEvent(VEvent &event) {
    if (event.GetType() == kEventKey) {
        int32_t c = static_cast<SKeyEvent &>(event).GetChar();
        // Esc and the space bar end the show from the first picture on,
        // also while it changes picture: the end's fade takes the place of
        // the change's, and what the change still posts is ignored.
        if ((c == 27 || c == ' ') && m_bShown && !m_bEnding) {
            m_bBusy = 1;
            m_bEnding = 1;
            StopMedia();
            FadePaletteOut(SAppEvent(kEnd, SString()), 100);
        }
        return 1;
    }
    if (event.GetType() == kEventMouse) {
        if (static_cast<SMouseEvent &>(event).IsButtonDown() && !m_bBusy && m_nClickTarget != -1) {
            m_bBusy = 1;
            m_bJumping = 1;
            StopMedia();
            // One less than the target row, because the kAudioDone posted next adds one: for a
            // target of 7 the index is 6 here and 7 when the fade-out starts.
            m_nPictureIndex = m_nClickTarget - 1;
            PostAppEvent(kAudioDone);
        }
        return 1;
    }
    if (event.GetType() == kEventText) {
        const SString &line = static_cast<STextEvent &>(event).GetText();
        if (AreCommandsAllowed() && IsCheatMode()) {
            if (line == "pause") gSkipAnimation.Pause();
            else if (line == "go") gSkipAnimation.Resume();
        }
        return 1;
    }
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if ((a.mInt1 >= 3000 && a.mInt1 <= 3998) || a.mInt1 == kEventTransitionDone)
        GameTrace::Line("app %d in Credits", a.mInt1);
    if (Ignored(a.mInt1)) {
        GameTrace::Line("ignored %d", a.mInt1);
        event.SetHandled();
        return 1;
    }
    switch (a.mInt1) {
    // The first picture comes in by the scene transition and not by a palette fade, so it joins
    // the others here, even when its audio cell is empty.
    case kEventTransitionDone:
    case kShownWithAudio: {
        m_bShown = 1;
        CopyBackBufferToWindow();
        m_sAudioName = SString(Cell(m_cSlides, "audio", m_nPictureIndex));
        // After time up the old sound may still be playing; it is cut here, before the object
        // takes its new name.
        m_cSound.Stop();
        m_cSound.SetName(m_sAudioName);
        // gWorkEvent is shared with StartPictureTimer, which overwrites it with kTimeUp, so it is
        // filled just before the sound uses it and the timer is started afterwards.
        gWorkEvent.Set(kAudioDone, SString());
        if (m_sAudioName == "yss02") {
            GameTrace::Line("play yss02");
            m_cSound.LoadResource();
            m_cSound.Play(gWorkEvent);
        } else if (m_sAudioName.GetLength()) {
            GameTrace::Line("stream %s", m_sAudioName.c_str());
            m_cSound.Stream(gWorkEvent);
        }
        StartPictureTimer();
        m_bBusy = 0;
        break;
    }
    case kShownSilent:
        CopyBackBufferToWindow();
        StartPictureTimer();
        m_bBusy = 0;
        break;
    case kTimeUp:
    case kAudioDone:
        // If a time up was already waiting when a press jumped, it arrives first and performs the
        // jump, as the index is already set. Clearing the flag then makes Ignored drop the press's
        // own kAudioDone, so the row steps once.
        m_bJumping = 0;
        // An audio that ends first stops the display timer: left running it
        // would fire into the next picture and cut it short. Time up leaves
        // the audio to play out over the fade.
        if (a.mInt1 == kAudioDone) m_cTimer.Kill();
        ++m_nPictureIndex;
        FadePaletteOut(SAppEvent(kFadedOut, SString()), 100);
        m_bBusy = 1;
        break;
    case kFadedOut: {
        ReleasePicture();
        m_sPictureName = SString(Cell(m_cSlides, "picture", m_nPictureIndex));
        // The screen is already faded out, so kEnd is posted directly without another fade, and
        // m_bBusy stays 1 to keep presses out until it arrives.
        if (m_sPictureName == "end") {
            PostAppEvent(kEnd);
            break;
        }
        ShowPicture(m_sPictureName);
        m_nClickTarget = m_cSlides.GetInt("on mouse click", m_nPictureIndex);
        bool audio = Cell(m_cSlides, "audio", m_nPictureIndex)[0] != 0;
        FadePaletteIn(SAppEvent(audio ? kShownWithAudio : kShownSilent, SString()), 100);
        m_bBusy = 1;
        break;
    }
    case kEnd:
        gSkipTimer.Kill();
        for (int32_t i = 0; i < 256; ++i) APIPalette::SetColor(i, 0, 0, 0);
        GameTrace::Line("palette black");
        // Cleanup removes this handler, so the quit posted after it is left to the World scene,
        // which answers kEventQuit by ending the application.
        Cleanup();
        PostAppEvent(kEventQuit);
        break;
    default:
        break;
    }
    if (a.mInt1 >= 3000 && a.mInt1 <= 3998) event.SetHandled();
    return 1;
}
