/*
 * Moves the game from one scene to another as a chain of events. Switch freezes the display,
 * starts a clip or timer and changes scene at once; 7002 then starts the fade out, 7003 unfreezes
 * and fades in, and 7004 posts the event that tells the new scene the transition is over.
 * RegisterSceneSwitcher must have run, or the chain stops at 7002 and the display stays frozen.
 * The current and previous names are shared state that only SetCurrentScene and ResetSceneSwitcher
 * change.
 */
#include "SceneSwitcher.h"

#include "AppGlue.h"
#include "AsbApp.h"
#include "GameTrace.h"
#include "PlatformServices.h"
#include "SOSBuffer.h"
#include "SPaletteManager.h"
#include "SceneNames.h"
#include "SceneTable.h"

namespace {

SString gCurrentSceneName;
SString gPreviousSceneName;
SString gStartSceneName("Intro");

class SceneSwitcher : public VEventHandler {
public:
    int32_t HandleEvent(VEvent &event) override;
    void Switch(const char *name, const char *clip);
    void PrepareSceneChange();
};

// Handles the switcher owns; built on first use so that they end after the
// handlers that might reach them.
struct SwitcherMedia {
    APITimer timer;
    APIPaletteFade fadeOut;
    APIPaletteFade fadeIn;
};
// The media object is made on the first call and not deleted, so its handles outlive static
// destruction; ResetSceneSwitcher is what stops them.
SwitcherMedia &Media() {
    static SwitcherMedia *media = new SwitcherMedia;
    return *media;
}

SceneSwitcher sSwitcher;
bool sRegistered = false;

void SceneSwitcher::Switch(const char *name, const char *clip) {
    SAppEvent done(kEventSwitchClipDone, SString());
    // Freezing comes before SetCurrentScene, so that what the scenes draw in Leave and Enter does
    // not show before the fade.
    BeginSceneTransition();
    if (clip) {
        gVoiceSound.SetName(SString(clip));
        GameTrace::Line("play %s -> 7002", clip);
        gVoiceSound.Play(done, kNotGiven, kNotGiven, kNotGiven, 3);
    } else {
        GameTrace::Line("timer 500 -> 7002");
        Media().timer.Start(500, done, kNotGiven, 3);
    }
    SetCurrentScene(SString(name));
}

void SceneSwitcher::PrepareSceneChange() {
    if (AreCommandsAllowed()) SetCommandsAllowed(0);
    if (IsGameCursorHidden()) ShowGameCursor();
}

int32_t SceneSwitcher::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 < 7000 || a.mInt1 > 7999) return 1;
    GameTrace::Line("app %d", a.mInt1);
    switch (a.mInt1) {
    case kEventSwitchClipDone:
        FadePaletteOut(SAppEvent(kEventSwitchFadedOut, SString()), 500);
        break;
    case kEventSwitchFadedOut:
        EndSceneTransition();
        FadePaletteIn(SAppEvent(kEventSwitchFadedIn, SString()), 500);
        // The raindance scene gets its own event as the fade in starts, about 500 ms before
        // kEventTransitionDone.
        if (gCurrentSceneName == SCENE_RAINDANCE) {
            gWorkEvent.Set(kEventRaindanceEntered, SString());
            GameTrace::Line("post %d", kEventRaindanceEntered);
            APIEvents::Post(gWorkEvent);
        }
        break;
    case kEventSwitchFadedIn:
        gWorkEvent.Set(kEventTransitionDone, SString());
        GameTrace::Line("post %d", kEventTransitionDone);
        APIEvents::Post(gWorkEvent);
        CopyBackBufferToWindow();
        break;
    default:
        break;
    }
    event.SetHandled();
    return 1;
}

}  // namespace

GameScene *FindScene(const SString &name) {
    // Null can mean an unknown name or a slot with no scene in it. The empty name matches no
    // entry, which is how SetCurrentScene finds nothing to leave at the first switch.
    for (int i = 0; i < kSceneCount; ++i)
        if (name == kSceneNames[i]) return GetSceneSlot(i);
    return nullptr;
}

void GoToScene(const char *name, const char *clip) { SwitchScene(name, clip); }
void SwitchScene(const char *name, const char *clip) { sSwitcher.Switch(name, clip); }

void SetCurrentScene(const SString &name) {
    GameScene *next = FindScene(name);
    // Every caller names one of the fourteen scenes; any other name is a
    // fault of the game, stopped before the current scene is left.
    if (!next) {
        SString expression = ConcatText(SString("FindScene(\""), name.c_str());
        expression.AppendText("\")");
        ShowAssertion(kAssertGeneral, expression.c_str(), "SceneSwitcher", 0);
    }
    if (GameScene *old = FindScene(gCurrentSceneName)) {
        GameTrace::Line("leave %s", gCurrentSceneName.c_str());
        old->Leave();
    }
    if (!(gCurrentSceneName == "")) sSwitcher.PrepareSceneChange();
    // The names change between Leave and Enter, so the old scene still sees itself as current
    // while it leaves, and the new one finds both names up to date.
    gPreviousSceneName = gCurrentSceneName;
    gCurrentSceneName = name;
    GameTrace::Line("enter %s", name.c_str());
    next->Enter();
}

void StartGame(const SString &startScene) {
    gStartSceneName = startScene;
    // World is set up but not made current, and this comes first so that what it prepares, such as
    // search paths, is there when the start scene is entered.
    if (GameScene *world = FindScene(SString(SCENE_WORLD))) world->Setup();
    SwitchScene(gStartSceneName.c_str(), nullptr);
}

SString GetStartSceneName() { return gStartSceneName; }
SString GetCurrentSceneName() { return gCurrentSceneName; }
SString GetPreviousSceneName() { return gPreviousSceneName; }

void BeginSceneTransition() {
    if (gApp && gApp->mPaletteManager) gApp->mPaletteManager->Freeze();
    if (gApp) gApp->mInitialised = 0;
    GameTrace::Line("present 0");
}

void EndSceneTransition() {
    if (gApp && gApp->mPaletteManager) gApp->mPaletteManager->Unfreeze();
    if (gApp) gApp->mInitialised = 1;
    GameTrace::Line("present 1");
}

void FadePaletteOut(const SAppEvent &event, int32_t ms) {
    APIPaletteFade &fade = Media().fadeOut;
    fade.Stop();
    // This and FadePaletteIn pass the same values but for the 100 and the 0, which change places.
    fade.Set(0, 0, 0, 10, 245, ms, 100, 0, 0);
    GameTrace::Line("fade out %d", ms);
    fade.Start(event);
}

void FadePaletteIn(const SAppEvent &event, int32_t ms) {
    APIPaletteFade &fade = Media().fadeIn;
    fade.Stop();
    fade.Set(0, 0, 0, 10, 245, ms, 0, 100, 0);
    GameTrace::Line("fade in %d", ms);
    fade.Start(event);
}

void CopyBackBufferToWindow() {
    if (gApp && gApp->mBackBuffer) gApp->mBackBuffer->CopyToWindow();
}

void RegisterSceneSwitcher() {
    APIEvents::AddHandler(&sSwitcher, 800);
    sRegistered = true;
}

void UnregisterSceneSwitcher() {
    // The event manager may already be gone at shutdown, so it is asked for before the handler is
    // removed.
    if (sRegistered && GetAppEventManager()) APIEvents::RemoveHandler(&sSwitcher);
    sRegistered = false;
}

void ResetSceneSwitcher() {
    Media().timer.Kill();
    Media().fadeOut.Stop();
    Media().fadeIn.Stop();
    gCurrentSceneName = SString();
    gPreviousSceneName = SString();
    gStartSceneName = SString("Intro");
}
