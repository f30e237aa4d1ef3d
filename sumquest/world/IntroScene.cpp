/*
 * Runs the start scene as a chain of numbered app events: HandleEvent does one step, and the
 * movie, sound, fade, slide or timer it starts carries the event of the next step. Setup picks the
 * logo pictures or the balloon screen by m_bIntroDone, and the chain begins when the scene switch
 * reports kEventTransitionDone. The sign slider and the balloons are event handlers of their own,
 * driven by their own timers; the slider reports back by posting the completion event it was
 * given. The shared skip timer is re-armed with a new event as the scene moves on. Cleanup has to
 * stop both helpers and undo the search paths that Setup added.
 */
#include "IntroScene.h"

#include "APIResources.h"
#include "shell/AppGlue.h"
#include "AsbApp.h"
#include "shell/GameTrace.h"
#include "MainCommander.h"
#include "shell/PlayerFiles.h"
#include "Random.h"
#include "shell/SceneMedia.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"

namespace {

// All app events share one number space, so each handler here has its own range: 3000 to 3998 for
// the scene, 5000 to 5999 for the slider, 2000 to 2998 for the balloons. Each marks its range as
// handled, so a new step must get a number inside the range of the handler that serves it.
enum : int32_t {
    kMeasured = 3002,
    kLogoEnd = 3003,
    kLogoFadedOut = 3004,
    kTitleFadedIn = 3005,
    kTitleAnimDone = 3006,
    kLogoSoundDone = 3007,
    kTitleEnd = 3008,
    kToBalloons = 3009,
    kAsk = 3010,
    kSignDown = 3011,
    kWaitForChoice = 3012,
    kAskAgain = 3013,
    kRedSlideDone = 3014,
    kToGarden = 3015,
    kGoodbyeDone = 3016,
    kBlueSlideDone = 3017,
    kSlideStep = 5001,
    kSlideEnd = 5002,
    kBalloonLaunch = 2001,
    kBalloonRise = 2002,
};

}  // namespace

// ---- the sign slider --------------------------------------------------------------

IntroSlider::~IntroSlider() {
    // The handler is removed only while an event manager exists, since this object may be
    // destroyed when there is none.
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    delete m_pCompletion;
}

// Stores the path; nothing moves until Start. The end is tested for equality in both axes, so the
// distance must be a whole number of steps, or the picture runs past its end.
void IntroSlider::Configure(const char *name, int32_t depth, int32_t x, int32_t y, int32_t stepX, int32_t stepY,
                            int32_t endX, int32_t endY, int32_t periodMs) {
    m_sName = SString(name);
    m_nDepth = depth;
    m_nX = x;
    m_nY = y;
    m_nStepX = stepX;
    m_nStepY = stepY;
    m_nEndX = endX;
    m_nEndY = endY;
    m_nPeriod = periodMs;
}

// Keeps its own clone of the completion event, deleted here, in Stop, in the destructor or once it
// is posted. Starting again during a slide drops the earlier completion without posting it.
void IntroSlider::Start(const SAppEvent &completion) {
    delete m_pCompletion;
    m_pCompletion = completion.Clone();
    m_cPicture.Set(m_sName, m_nDepth, kNotGiven, kNotGiven, 0, kNotGiven, m_nX, m_nY);
    m_cPicture.Start(gNoneEvent, m_nDepth, kNotGiven, kNotGiven, 0);
    if (m_nStepX != 0 || m_nStepY != 0) {
        // The flag keeps a restarted slide from adding the handler a second time.
        if (!m_bRegistered) APIEvents::AddHandler(this, 399);
        m_bRegistered = true;
        m_cStepTimer.Start(m_nPeriod, SAppEvent(kSlideStep, SString()), 0);
    }
    // An hour is far longer than any slide; the timer is there so that a skip can bring kSlideEnd
    // early.
    gSkipTimer.Start(3600000, SAppEvent(kSlideEnd, SString()));
}

void IntroSlider::Stop() {
    m_cPicture.Release();
    m_cStepTimer.Kill();
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
    delete m_pCompletion;
    m_pCompletion = nullptr;
}

int32_t IntroSlider::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 == kSlideStep) {
        // The test comes before the move, so the end position stays on screen for one full period
        // before the slide is finished.
        if (m_nX == m_nEndX && m_nY == m_nEndY) {
            m_cStepTimer.Kill();
            APIEvents::Post(SAppEvent(kSlideEnd, SString()));
        } else {
            m_nX += m_nStepX;
            m_nY += m_nStepY;
            m_cPicture.SetX(m_nX);
            m_cPicture.SetY(m_nY);
        }
    } else if (a.mInt1 == kSlideEnd) {
        gSkipTimer.Kill();
        // Both the last step and a skip lead to kSlideEnd. Emptying the member first means that a
        // second kSlideEnd finds null and posts nothing, so the scene moves on once per slide.
        VEvent *completion = m_pCompletion;
        m_pCompletion = nullptr;
        m_cPicture.Release();
        m_cStepTimer.Kill();
        if (m_bRegistered) APIEvents::RemoveHandler(this);
        m_bRegistered = false;
        if (completion) APIEvents::Post(*completion);
        delete completion;
    }
    if (a.mInt1 >= 5000 && a.mInt1 <= 5999) event.SetHandled();
    return 1;
}

// ---- the rising balloons -----------------------------------------------------------

IntroBalloons::~IntroBalloons() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

// On a fast machine the balloons rise one after another; on a slow one they are placed at random,
// no handler or timer is started, and they stay still.
void IntroBalloons::Start() {
    for (int32_t i = 0; i < 7; ++i) {
        SString name;
        name.Format("ytte%03d", i + 1);
        m_cBalloons[i].Set(name, 91, kNotGiven, kNotGiven, kNotGiven, kNotGiven, 640, 480);
        m_cBalloons[i].ShowFrame();
    }
    m_nRating = GetPerformanceRating();
    if (IsFastMachine()) {
        // Stop kills the rise timers but leaves the flags of balloons in flight at 0, so each
        // start has to free all seven.
        for (int32_t &f : m_bFree) f = 1;
        if (!m_bRegistered) APIEvents::AddHandler(this, 401);
        m_bRegistered = true;
        // The first balloon goes up at once, without waiting four seconds for the launch timer.
        Launch(0);
        StartPerformanceMeasure();
        m_cLaunch.Start(4000, SAppEvent(kBalloonLaunch, SString()), 0);
        return;
    }
    for (int32_t i = 0; i < 7; ++i) {
        APIAnimation &b = m_cBalloons[i];
        int32_t w = b.GetFrameWidth(1), h = b.GetFrameHeight(1);
        int32_t x, y;
        // Four balloons share the left edge in bands 120 high and three the right edge in bands
        // 160 high; both fill 480 lines, and the middle stays clear. Balloon 5 with a height of
        // 100 gets a y between 160 and 220, so balloons in one column don't overlap.
        if (i < 4) {
            x = PickRandom(-(w / 2), 180 - w);
            y = PickRandom(120 * i, 120 * i + 120 - h);
        } else {
            x = PickRandom(460, 639 - w / 2);
            y = PickRandom(160 * (i - 4), 160 * (i - 4) + 160 - h);
        }
        b.ShowFrame(91, 1, PickRandom(50, 100), x, y);
    }
}

void IntroBalloons::Stop() {
    for (APITimer &t : m_cRise) t.Kill();
    m_cLaunch.Kill();
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
}

// Puts the balloon just below the 480-line screen, at the left or right edge by chance, and starts
// its rise timer. The balloon's index travels in the event's second number.
void IntroBalloons::Launch(int32_t i) {
    m_bFree[i] = 0;
    APIAnimation &b = m_cBalloons[i];
    int32_t w = b.GetFrameWidth(1);
    int32_t x = PickRandom(0, 1) == 0 ? PickRandom(-(w / 2), 180 - w) : PickRandom(460, 639 - w / 2);
    b.SetX(x);
    b.SetY(480);
    // The period grows with the index, from 85 ms for balloon 0 to 97 ms for balloon 6, so the
    // balloons climb at slightly different speeds.
    m_cRise[i].Start(85 + 2 * i, SAppEvent(kBalloonRise, i, kNotGiven, kNotGiven, SString()), 0);
}

int32_t IntroBalloons::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 == kBalloonLaunch) {
        // The machine is rated anew at every launch tick. If it has become slow, no further
        // balloon is launched, but those in flight go on rising.
        PerformanceRating();
        if (IsFastMachine()) {
            // Takes the first free balloon; if all seven are in flight, this tick launches none.
            for (int32_t i = 0; i < 7; ++i)
                if (m_bFree[i]) {
                    Launch(i);
                    break;
                }
        }
        StartPerformanceMeasure();
    } else if (a.mInt1 == kBalloonRise && a.mInt2 >= 0 && a.mInt2 < 7) {
        APIAnimation &b = m_cBalloons[a.mInt2];
        // A balloon is free again once its lower edge is above the screen. With a height of 100 it
        // rises by 3 from 480 to -102, which takes 194 ticks, and the next tick frees it.
        if (b.GetY() + b.GetFrameHeight(1) < 0) {
            m_cRise[a.mInt2].Kill();
            m_bFree[a.mInt2] = 1;
        } else {
            b.SetY(b.GetY() - 3);
        }
    }
    if (a.mInt1 >= 2000 && a.mInt1 <= 2998) event.SetHandled();
    return 1;
}

// ---- the scene ------------------------------------------------------------------------

IntroScene::IntroScene() = default;

IntroScene::~IntroScene() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

void IntroScene::Refresh() {
    if (gApp && gApp->mCommander) gApp->mCommander->OnActivate();
}

void IntroScene::Setup() {
    Refresh();
    APIAnimations::HideGroup(3);
    gWorldHotspots.Disable();
    SetCurrentGroup(2);
    // The search paths must be in place before the pictures are loaded by name; Cleanup removes
    // them in reverse order.
    for (const char *path : {"Intro", "Tt"}) {
        GameTrace::Line("path + %s", path);
        gAPIResources.AddSearchPath(SString(path));
    }
    APIEvents::AddHandler(this, 400);
    m_bRegistered = true;
    if (!m_bIntroDone) {
        m_cLogo.Set(SString("ybpe001"), 100);
        m_cLogoMovie.Set(SString("ybpa001"), 90, kNotGiven, 160, 119, 0x400, 0, 732000, -1);
        m_cLogoSound.SetName(SString("ybpz001"));
        m_cTitleBackdrop.Set(SString("ytsb001"), 100);
        m_cTitle.Set(SString("title"), 99);
        m_cTitleAnimation.Set(SString("ytsa001"), 98);
        m_cLogo.ShowFrame();
        m_cLogo.SetY(-1);
        GameTrace::Line("show ybpe001");
    } else {
        m_cBalloonBackdrop.Set(SString("yttb001"), 100);
        m_cBalloonBackdrop.ShowFrame();
        m_cBalloons.Start();
    }
    Refresh();
}

void IntroScene::Cleanup() {
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
    // Input is switched off only if this scene switched it on, which it does at the logo and not
    // in balloon mode.
    if (m_bWaitsForWords) APIApp::SetTakingInput(false);
    m_bWaitsForWords = false;
    // The logo movie stops with its event (a cheat jump may leave during
    // it); the balloons and the sign stop rising.
    m_cLogoMovie.Stop();
    m_cBalloons.Stop();
    m_cSignSlider.Stop();
    KillGroup(2);
    for (const char *path : {"Tt", "Intro"}) {
        GameTrace::Line("path - %s", path);
        gAPIResources.RemoveSearchPath(SString(path));
    }
}

// The sign travels 403 lines in 31 steps of 13, between -406 (out of sight) and -3. One more tick
// notices the end, so a slide takes 32 ticks of 84 ms, about 2.7 seconds.
void IntroScene::SlideSign(bool down, int32_t completion) {
    if (down) m_cSignSlider.Configure("yttc002", 90, 0, -406, 0, 13, 0, -3, 84);
    else m_cSignSlider.Configure("yttc002", 90, 0, -3, 0, -13, 0, -406, 84);
    m_cSignSlider.Start(SAppEvent(completion, SString()));
}

// Each choice first turns commands off and kills the question timer, so that neither another click
// nor a repeated question cuts into the answer.
void IntroScene::OnBalloonClick(const SString &name) {
    if (name == "blue balloon" || name == "red balloon") {
        SetCommandsAllowed(0);
        m_cSignLoop.Release();
        m_cQuestionTimer.Kill();
        // Red is final, so the hotspots go now. Blue keeps them, because the wheel may be closed
        // without a choice; they are unloaded when a player is chosen.
        if (name == "red balloon") {
            gSceneHotspots.Unload();
            GameTrace::Line("hot - yttscene.hot");
        }
        SlideSign(false, name == "red balloon" ? kRedSlideDone : kBlueSlideDone);
    } else if (name == "tumbo") {
        SetCommandsAllowed(0);
        m_cQuestionTimer.Kill();
        m_cSignLoop.Release();
        gMovie.Set(SString("ytta2002"), kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, 0, kNotGiven, -1);
        GameTrace::Line("movie ytta2002");
        gMovie.Play(SAppEvent(kWaitForChoice, SString()), 90, kNotGiven, 210, 81);
    }
}

int32_t IntroScene::HandleEvent(VEvent &event) {
    if (event.GetType() == kEventHotspot) {
        auto &h = static_cast<SHotspotEvent &>(event);
        if (h.mKind == kHotspotPressed) {
            // A copy, because OnBalloonClick still compares the name after it has unloaded the
            // hotspots.
            SString name = h.mName;
            OnBalloonClick(name);
        }
        return 1;
    }
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if ((a.mInt1 >= 3000 && a.mInt1 <= 3998) || a.mInt1 == kEventTransitionDone)
        GameTrace::Line("app %d in Intro", a.mInt1);
    switch (a.mInt1) {
    case kEventTransitionDone:
        if (m_bIntroDone) {
            PostAppEvent(kAsk);
            break;
        }
        m_cLogo.Load();
        m_cLogoMovie.Open();
        m_cLogoSound.LoadResource();
        m_cTitleBackdrop.Load();
        m_cTitle.Load();
        m_cTitleAnimation.Load();
        // The title ends when both the logo sound and the title animation are done. They may
        // finish in either order: each sets its flag, and the one that finds the other's flag set
        // posts kTitleEnd.
        m_bLogoSoundDone = m_bTitleDone = 0;
        Refresh();
        GameTrace::Line("movie ybpa001");
        m_cLogoMovie.Play(SAppEvent(kLogoEnd, SString()));
        GameTrace::Line("play ybpz001");
        m_cLogoSound.Play(SAppEvent(kLogoSoundDone, SString()));
        StartPerformanceMeasure();
        m_cMeasureTimer.Start(3000, SAppEvent(kMeasured, SString()));
        // The logo is on screen: the player may type a word now.
        APIApp::SetTakingInput(true);
        m_bWaitsForWords = true;
        break;
    case kMeasured:
        PerformanceRating();
        // The default open flag for movies follows the rating: 0 on a fast machine, 1 on a slow
        // one.
        APIMovies::SetDefaultOpenFlag(IsFastMachine() ? 0 : 1);
        GameTrace::Line("rating %d, movie switch %d", GetPerformanceRating(), APIMovies::GetDefaultOpenFlag());
        // The scene arms the skip here, after the three seconds of measuring, so that a skip
        // doesn't disturb the rating.
        gSkipTimer.Start(3600000, SAppEvent(kLogoEnd, SString()));
        break;
    case kLogoEnd:
        // The movie's end and a skip both bring this event; one that arrives when the logo is
        // already done starts no second fade.
        if (!m_cLogo.IsDone()) FadePaletteOut(SAppEvent(kLogoFadedOut, SString()), 500);
        Refresh();
        break;
    case kLogoFadedOut:
        m_cLogo.Release();
        m_cLogoMovie.Stop();
        m_cTitleBackdrop.ShowFrame();
        m_cTitle.ShowFrame();
        GameTrace::Line("show ytsb001");
        // The title is copied to the window while the palette is still faded out, so the change of
        // pictures isn't seen.
        CopyBackBufferToWindow();
        FadePaletteIn(SAppEvent(kTitleFadedIn, SString()), 500);
        break;
    case kTitleFadedIn:
        GameTrace::Line("start ytsa001");
        m_cTitleAnimation.Start(SAppEvent(kTitleAnimDone, SString()));
        // From here a skip means kTitleEnd, which leaves for the Garden without waiting for the
        // sound or the animation.
        gSkipTimer.Start(3600000, SAppEvent(kTitleEnd, SString()));
        break;
    case kTitleAnimDone:
        m_cTitleAnimation.Release();
        m_cTitleAnimation.Start(gNoneEvent, 98, 42, 48, 0, 8, kNotGiven, kNotGiven, kNotGiven, kNotGiven, 6.0f);
        m_bTitleDone = 1;
        if (m_bLogoSoundDone) PostAppEvent(kTitleEnd);
        break;
    case kLogoSoundDone:
        m_bLogoSoundDone = 1;
        if (m_bTitleDone) PostAppEvent(kTitleEnd);
        break;
    case kTitleEnd:
        // Without this, the armed skip could still post kTitleEnd after the scene has been left.
        gSkipTimer.Kill();
        if (IsGameCursorHidden()) ShowGameCursor();
        GoToScene(SCENE_GARDEN, nullptr);
        break;
    case kToBalloons:
        m_cTitleBackdrop.Release();
        m_cTitle.Release();
        m_cTitleAnimation.Release();
        m_cLogoSound.Stop();
        m_bIntroDone = 1;
        m_cBalloonBackdrop.Set(SString("yttb001"), 100);
        m_cBalloonBackdrop.ShowFrame();
        if (IsGameCursorHidden()) ShowGameCursor();
        m_cBalloons.Start();
        CopyBackBufferToWindow();
        FadePaletteIn(SAppEvent(kAsk, SString()), 500);
        break;
    case kAsk:
        // With no saved player there is nobody to choose, so the scene goes straight on to the
        // Garden step.
        if (GetSaveSlots().IsFirstSlotUsed()) {
            const char *question = m_bQuestionAsked ? "ytta2002" : "ytta2000";
            m_bQuestionAsked = 1;
            gMovie.Set(SString(question), kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, 0, kNotGiven, -1);
            GameTrace::Line("movie %s", question);
            // Opened before the sign comes down, so that it is ready to play when the slide ends.
            gMovie.Open();
            SlideSign(true, kSignDown);
        } else {
            PostAppEvent(kToGarden);
        }
        break;
    case kSignDown:
        gMovie.Play(SAppEvent(kWaitForChoice, SString()), 90, kNotGiven, 211, 79);
        break;
    case kWaitForChoice:
        gSceneHotspots.Load(SString("yttscene.hot"));
        GameTrace::Line("hot + yttscene.hot");
        // The slider released its picture at the end of the slide; this loop shows the same sign
        // while the child chooses.
        m_cSignLoop.Set(SString("yttc002"));
        m_cSignLoop.Start(gNoneEvent, 90, kNotGiven, kNotGiven, 0);
        m_cSignLoop.SetFps(6.0f);
        // After ten seconds without a choice the question is repeated, and its movie leads back to
        // kWaitForChoice, so the asking goes round until a balloon is clicked.
        m_cQuestionTimer.StartClickReset(10000, SAppEvent(kAskAgain, SString()));
        SetCommandsAllowed(1);
        break;
    case kAskAgain:
        // Also reached after a closed wheel, when the click on the blue balloon has already turned
        // commands off.
        if (AreCommandsAllowed()) SetCommandsAllowed(0);
        m_cQuestionTimer.Kill();
        m_cSignLoop.Release();
        gMovie.Set(SString("ytta2002"), kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, 0, kNotGiven, -1);
        GameTrace::Line("movie ytta2002");
        gMovie.Play(SAppEvent(kWaitForChoice, SString()), 90, kNotGiven, 210, 81);
        break;
    case kRedSlideDone:
        m_cRedBalloonTimer.Start(1000, SAppEvent(kToGarden, SString()));
        break;
    case kToGarden:
        m_cQuestionTimer.Kill();
        gMovie.Set(SString("ytta2001"), kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, 0, kNotGiven, -1);
        GameTrace::Line("movie ytta2001");
        gMovie.Play(SAppEvent(kGoodbyeDone, SString()), 90, kNotGiven, 252, 0);
        break;
    case kGoodbyeDone:
        GoToScene(SCENE_GARDEN, nullptr);
        break;
    case kBlueSlideDone:
        m_cWheel.Open();
        break;
    case kEventWheelChosen:
        m_cSignLoop.Release();
        gSceneHotspots.Unload();
        GameTrace::Line("hot - yttscene.hot");
        CopyBackBufferToWindow();
        PostAppEvent(kToGarden);
        break;
    case kEventWheelClosed:
        m_cQuestionTimer.Kill();
        m_cSignLoop.Release();
        // The sign went up before the wheel opened, so it has to come down again before the
        // question is repeated.
        SlideSign(true, kAskAgain);
        break;
    default:
        break;
    }
    // Events outside the scene's range, such as the hotspot events above, aren't marked as handled
    // here.
    if (a.mInt1 >= 3000 && a.mInt1 <= 3998) event.SetHandled();
    return 1;
}
