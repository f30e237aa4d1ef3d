#pragma once
// The application shell: the one application object, its managers created,
// ticked and deleted in a fixed order, the main loop and the game's hooks.
#include <cstdint>
#include <string>

#include "MainCommander.h"
#include "SCamera.h"
#include "SCursor.h"
#include "SEventManager.h"
#include "SFrame.h"
#include "SFrameRateStats.h"
#include "SHotspots.h"
#include "SSceneManager.h"
#include "SString.h"
#include "STimers.h"
#include "host/input.h"

class SResourceManager;
class SSoundManager;
class SMovieManager;
class SPalette;
class SViewport;
class SCompositor;
class SOSBuffer;
class SPaletteManager;
class SAnimationList;

class VApp {
public:
    VApp();
    virtual ~VApp();
    virtual int32_t Init() = 0;
    virtual void Tick() = 0;
    virtual int32_t Shutdown() = 0;
    virtual int32_t PreInit() { return 1; }
    virtual void OnExit() {}
    virtual void StopSound() {}

    int32_t mRunning = 1;
    int32_t mActive = 1;
    SString mAppKey;
    SCursor *mCursor;
};

class AsbApp : public VApp {
public:
    static AsbApp *Create();
    ~AsbApp() override;
    int32_t Init() override;
    void Tick() override;
    int32_t Shutdown() override;
    int32_t PreInit() override;
    void StopSound() override;

    // The main window's messages.
    void HandleMessage(const host_event &message);
    uint32_t GetNow() const { return mNow; }
    int32_t GetFrameCount() const { return mFrameCount; }

    // Once per frame while the output window exists: the frame statistics.
    void ShowStats(int32_t originX, int32_t originY);

    SCamera *mCamera = nullptr;
    SFrame *mFrame = nullptr;
    SPalette *mWindowPalette = nullptr;  // the frame's
    MainCommander *mCommander = nullptr;
    SViewport *mViewport = nullptr;
    SCompositor *mCompositor = nullptr;
    SResourceManager *mResourceManager = nullptr;
    SEventManager *mEventManager = nullptr;
    SSceneManager *mSceneManager = nullptr;
    SOSBuffer *mBackBuffer = nullptr;
    STimerManager *mTimerManager = nullptr;
    SPaletteManager *mPaletteManager = nullptr;
    SAnimationList *mAnimationList = nullptr;
    SSoundManager *mSoundManager = nullptr;
    SHotspotManager *mHotspotManager = nullptr;
    SMovieManager *mMovieManager = nullptr;
    int32_t mInitialised = 0;
    int32_t mMoviePriority = 0;
    uint32_t mNow = 0;
    int32_t mFrameCount = 0;
    SFrame *mOutputFrame = nullptr;
    SViewport *mOutputViewport = nullptr;
    SNullCommander *mOutputCommander = nullptr;

private:
    AsbApp() = default;
    void CreateOutputWindow();
    // The managers in the order of a shutdown, and in the order of the
    // destructor, which also deletes the hotspot manager.
    void DeleteManagersAtShutdown();
    void DeleteRemainingManagers();
    bool mShutDown = false;
    SFrameRateStats mStats;
};

extern AsbApp *gApp;
AsbApp *GetApp();
void SetApp(AsbApp *app);

// The game's three hooks; the game installs them before AsbAppMain.
struct AsbGameHooks {
    int32_t (*CreateScenes)();
    int32_t (*InitApplication)();
    void (*ShutdownApplication)();
};
void SetGameHooks(const AsbGameHooks &hooks);

// The program entry: one instance, start-up, the main loop, shutdown.
// Answers the process's exit status.
int AsbAppMain();

// Milliseconds the main loop waits between frames when nothing happens (2 by
// default; the game rates the machine by frames per second).
void SetFrameStep(uint32_t ms);
uint32_t GetFrameStep();

// Headless on the virtual clock nothing but the input script can close the
// window: with this on, once the script is spent and nothing waits, the main
// loop ends as if the window had been closed (the normal shutdown). Off by
// default, for programs and tests that end by APIApp::Quit themselves.
void EndWhenInputSpent(bool on);

// The single-instance lock: a per-user lock file in $XDG_RUNTIME_DIR (else
// the temporary folder). False when another copy holds it.
bool AcquireInstanceLock();
std::string InstanceLockPath();
void ReleaseInstanceLock();

class APIApp {
public:
    static int32_t GetFrameCount();
    static void FlushInput();
    static void Quit();
    // Whether the game now waits for the player. The hotspots going on and
    // off say so (APIHotspots::EnableAll/DisableAll); a scene that waits for
    // typed words with its clicks off says so itself. An input script's
    // "wait ready" waits for it.
    static void SetTakingInput(bool taking);
};

class APIMouse {
public:
    static void Update();
    static int32_t GetX();
    static int32_t GetY();
    static int32_t GetSceneX();
    static int32_t GetSceneY();
    static int32_t sX, sY;
};

class APIHotkeys {
public:
    static void AddHotkey(int32_t character, const VEvent &event);
};

class APICursor {
public:
    static void Set(int32_t id);
    static int32_t Get();
    static void Show();
    static void Hide();
    static void Push();
    static void Pop();
};
