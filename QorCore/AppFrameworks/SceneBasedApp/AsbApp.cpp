#include "AsbApp.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "PScreen.h"
#include "PlatformServices.h"
#include "SRegistryKey.h"
#include "SAnimation.h"
#include "SCompositor.h"
#include "SMovieManager.h"
#include "SOSBuffer.h"
#include "SPalette.h"
#include "SPaletteManager.h"
#include "SViewport.h"
#include "SResourceManager.h"
#include "SSoundManager.h"
#include "PMemory.h"
#include "host/audio.h"
#include "host/charset.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/input.h"
#include "host/window.h"

AsbApp *gApp = nullptr;
AsbApp *GetApp() { return gApp; }
void SetApp(AsbApp *app) { gApp = app; }

int32_t APIMouse::sX = 0;
int32_t APIMouse::sY = 0;

namespace {
AsbGameHooks sHooks = {nullptr, nullptr, nullptr};
uint32_t sFrameStep = 2;
bool sEndWhenInputSpent = false;

// Headless, the script has nothing more to give and no input waits.
bool InputSpent() {
    return host_is_headless() && host_clock_is_virtual() && host_input_next_script_time() == 0 && !HasMessage();
}
int sLockFd = -1;
int32_t sCursorId = 0;

void CallStopSound() {
    if (gApp) gApp->StopSound();
}

// On the way out of a crashed process only the sound is silenced, so that no
// sound plays on; the system's own handling follows. Muting is one atomic
// store: closing the output here could wait on the mixer's lock, which the
// crashed thread may hold.
void OnFatalSignal(int sig) {
    host_audio_set_muted(true);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void OnTerminate() {
    host_audio_close();
    std::abort();
}

// A second press of the same button within 500 ms and 4 pixels of the first
// is a double click (the host may also say so itself); a third press starts
// over.
bool IsDoubleClick(const host_event &m) {
    static uint64_t sLastTime = 0;
    static int sLastButton = 0, sLastX = 0, sLastY = 0;
    bool dbl = m.clicks == 2 ||
               (sLastTime && m.button == sLastButton && m.time_ms - sLastTime <= 500 &&
                std::abs(m.x - sLastX) <= 4 && std::abs(m.y - sLastY) <= 4);
    sLastTime = dbl ? 0 : m.time_ms;
    sLastButton = m.button;
    sLastX = m.x;
    sLastY = m.y;
    return dbl;
}

void OnMessage(const host_event &message, void *data) { static_cast<AsbApp *>(data)->HandleMessage(message); }

// Tells the host when the game's own work next falls due, which an input
// script's "wait ready" waits for: now while a message taken since the last
// frame, or an event the game posted to itself, waits for the next frame;
// else when the first timer falls due. An inactive game runs no frames, and
// so has nothing due.
void ReportDue(bool tookSinceFrame) {
    if (!gApp->mActive) {
        host_input_set_due(UINT64_MAX);
        return;
    }
    if (tookSinceFrame || (gApp->mEventManager && gApp->mEventManager->GetWaitingCount() > 0)) {
        host_input_set_due(0);
        return;
    }
    const int32_t in = gApp->mTimerManager ? gApp->mTimerManager->NextDueIn(static_cast<uint32_t>(host_clock_ms()))
                                           : INT32_MAX;
    if (in == INT32_MAX) host_input_set_due(UINT64_MAX);
    else host_input_set_due(in <= 0 ? 0 : host_clock_ms() + static_cast<uint64_t>(in));
}

}  // namespace

void SetGameHooks(const AsbGameHooks &hooks) { sHooks = hooks; }
void SetFrameStep(uint32_t ms) { sFrameStep = ms ? ms : 1; }
void EndWhenInputSpent(bool on) { sEndWhenInputSpent = on; }
uint32_t GetFrameStep() { return sFrameStep; }

std::string InstanceLockPath() {
    const char *dir = std::getenv("XDG_RUNTIME_DIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/Pembly-" + std::to_string(getuid()) + ".lock";
}

bool AcquireInstanceLock() {
    if (sLockFd >= 0) return true;
    std::string path = InstanceLockPath();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A lock file that cannot be made does not stop the start.
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    sLockFd = fd;
    return true;
}

void ReleaseInstanceLock() {
    if (sLockFd < 0) return;
    flock(sLockFd, LOCK_UN);
    close(sLockFd);
    sLockFd = -1;
}

VApp::VApp() : mCursor(new SCursor) {}

VApp::~VApp() {
    mRunning = 0;
    mActive = 0;
    delete mCursor;
}

AsbApp *AsbApp::Create() {
    SetApp(new AsbApp);
    return gApp;
}

int32_t AsbApp::PreInit() {
    // Raising the priority needs privileges an ordinary user lacks on Linux;
    // the game runs as well without it, so a refusal is not a failure.
    std::signal(SIGSEGV, OnFatalSignal);
    std::signal(SIGBUS, OnFatalSignal);
    std::signal(SIGFPE, OnFatalSignal);
    std::signal(SIGILL, OnFatalSignal);
    std::set_terminate(OnTerminate);
    return 1;
}

void AsbApp::StopSound() {
    // Deleting the manager stops every sample and closes the output.
    delete mSoundManager;
    mSoundManager = nullptr;
}

void AsbApp::CreateOutputWindow() {
    mOutputFrame = new SFrame;
    mOutputCommander = new SNullCommander;
    mOutputFrame->SetCommander(mOutputCommander);
    mOutputCommander->SetFrame(mOutputFrame);
    SRect rect(4, 50, 504, 70);
    if (mOutputFrame->Create(rect, "Output Window", kFrameOverlapped, 0)) {
        mOutputFrame->SetClientSize(rect);
        mOutputFrame->Show();
        mOutputViewport = new SViewport(mOutputFrame, SRect(0, 0, 500, 20));
    }
}

int32_t AsbApp::Init() {
    SetStopSoundHook(CallStopSound);
    mAppKey = "TumboSQMD";
    int32_t style = kFramePopupBackdrop;
    {
        SRegistryKey key;
        SString value;
        if (key.Open(mAppKey)) {
            if (key.GetString("Engine", "OutputWindow", value) && value == "yes") CreateOutputWindow();
            SString blackout;
            if (key.GetString("Engine", "Blackout", blackout) && blackout == "no") style = kFrameCaptioned;
        }
    }
    mCommander = new MainCommander(nullptr, nullptr);
    mFrame = new SFrame;
    mFrame->SetCommander(mCommander);
    mCommander->SetFrame(mFrame);
    SRect rect(0, 0, 640, 480);
    if (mFrame->Create(rect, mAppKey.c_str(), style, 0)) {
        mFrame->Center();
        mFrame->SetClientSize(rect);
        mFrame->Show();
    }
    mWindowPalette = mFrame->GetPalette();
    mCursor->SetWindow(mFrame->GetWindow());
    mCursor->Push();
    mCursor->Set(kCursorWait);
    SetMessageHandler(OnMessage, this);
    SetMainWindow(mFrame->GetWindow());
    mSoundManager = new SSoundManager;
    SetAppSoundManager(mSoundManager);
    mViewport = new SViewport(mFrame, rect);
    mBackBuffer = new SOSBuffer(mViewport, rect);
    mBackBuffer->Lock();
    mBackBuffer->FillRect(0, rect);
    mBackBuffer->Unlock();
    SetAppBackBuffer(mBackBuffer);
    mCompositor = new SCompositor(mBackBuffer, 32);
    SetAppCompositor(mCompositor);
    mResourceManager = new SResourceManager;
    PMemory::SetScavenger(SResourceManager::Scavenge);
    mEventManager = new SEventManager;
    SetAppEventManager(mEventManager);
    mHotspotManager = new SHotspotManager(mEventManager, mFrame);
    SetAppHotspotManager(mHotspotManager);
    mCommander->SetManagers(mEventManager, mHotspotManager);
    mCamera = new SCamera;
    SetAppCamera(mCamera);
    mCamera->AddListener(mCompositor);
    mCamera->AddListener(mHotspotManager);
    mTimerManager = new STimerManager;
    SetAppTimerManager(mTimerManager);
    mPaletteManager = new SPaletteManager(mWindowPalette);
    SetAppPaletteManager(mPaletteManager);
    mAnimationList = new SAnimationList;
    SetAppAnimationList(mAnimationList);
    mMovieManager = new SMovieManager;
    SetAppMovieManager(mMovieManager);
    mSceneManager = new SSceneManager;
    mInitialised = 1;
    mCursor->Pop();
    if (!sHooks.CreateScenes || !sHooks.CreateScenes()) return 0;
    if (!sHooks.InitApplication || !sHooks.InitApplication()) return 0;
    if (mOutputFrame) mOutputFrame->BringToTop();
    mFrame->BringToTop();
    return 1;
}

void AsbApp::Tick() {
    // The back buffer's source origin, for the rollover test.
    int32_t originX = mBackBuffer->GetSourceX(), originY = mBackBuffer->GetSourceY();
    // Never 0: camera pans, palette effects and animations take a start time
    // of 0 as "not started".
    mNow = static_cast<uint32_t>(host_clock_ms());
    if (mNow == 0) mNow = 1;
    SetAppNow(mNow);
    ++mFrameCount;
    int32_t passes = 0;
    for (;;) {
        mTimerManager->Tick(mNow);
        // With movie priority a playing movie is all that runs.
        if (!mMoviePriority) {
            mMovieManager->Service();
            mAnimationList->Tick(mNow);
        } else if (mMovieManager->HasMovies()) {
            mMovieManager->Service();
        } else {
            mAnimationList->Tick(mNow);
        }
        if (mSoundManager) mSoundManager->Service();
        ++passes;
        if (passes == 100) ShowAssertion(kAssertGeneral, "false", "AsbApp", 332);
        if (!mEventManager->Dispatch()) break;
    }
    mSceneManager->Tick(mResourceManager);
    mHotspotManager->Rollover(originX, originY, -1, -1);
    mPaletteManager->Tick(mNow);
    mPaletteManager->Apply();
    mCamera->Tick(mNow);
    mCompositor->Render();
    if (mInitialised) mCompositor->Present();
    if (mSoundManager) mSoundManager->Service();
    if (mOutputFrame) ShowStats(originX, originY);
}

void AsbApp::ShowStats(int32_t originX, int32_t originY) {
    if (!mOutputViewport) return;
    mOutputViewport->Lock();
    mStats.Enter(mNow);
    int32_t x = APIMouse::GetX() + originX, y = APIMouse::GetY() + originY;
    mOutputViewport->FillRect(255, 0, 0, 500, 20);
    const char *name = mHotspotManager ? mHotspotManager->NameAt(x, y) : nullptr;
    std::string line = FormatStatsLine(name, x, y, mStats.GetAverageRate(), mStats.GetWorstRate(), mStats.GetBlink(),
                                       mCommander ? mCommander->GetLine().c_str() : nullptr);
    mOutputViewport->DrawText(line.c_str(), 0, 0, 0);
    mOutputViewport->Unlock();
}

void AsbApp::HandleMessage(const host_event &m) {
    VCommander *c = mFrame ? mFrame->GetCommander() : nullptr;
    if (m.window && mOutputFrame && m.window == mOutputFrame->GetWindow()) c = mOutputCommander;
    switch (m.type) {
    case HOST_EVENT_WINDOW_CLOSE:
        mRunning = 0;
        break;
    case HOST_EVENT_WINDOW_FOCUS:
        mActive = 1;
        // The backdrop stays right behind the window being activated.
        if (host_window *active = m.window ? m.window : mFrame ? mFrame->GetWindow() : nullptr;
            active && GetBackdropWindow() && active != GetBackdropWindow())
            host_window_place_behind(GetBackdropWindow(), active);
        if (c) c->OnActivate();
        break;
    case HOST_EVENT_WINDOW_BLUR:
        mActive = 0;
        if (c) c->OnDeactivate();
        break;
    case HOST_EVENT_WINDOW_EXPOSE:
        if (c) c->OnPaint();
        break;
    case HOST_EVENT_KEY_DOWN: {
        // Keys that produce control characters; printable text arrives as
        // text events.
        int ch = -1;
        bool ctrl = (m.mods & HOST_MOD_CONTROL) != 0;
        if (ctrl && m.key >= 'A' && m.key <= 'Z') ch = m.key - 'A' + 1;
        else if (m.key == HOST_KEY_BACKSPACE) ch = 8;
        else if (m.key == HOST_KEY_TAB) ch = 9;
        else if (m.key == HOST_KEY_RETURN) ch = 13;
        else if (m.key == HOST_KEY_ESCAPE) ch = 27;
        if (ch < 0 || !c) break;
        if ((ch >= 1 && ch <= 26 && ch != 13) || ch == 0) c->OnChar(ch + 64, 1, 1);
        else c->OnChar(ch, 1, 0);
        break;
    }
    case HOST_EVENT_TEXT: {
        if (!c || (host_modifiers() & HOST_MOD_CONTROL)) break;
        // Each character in Windows-1252; characters it cannot hold are
        // dropped.
        const char *p = m.text;
        while (*p) {
            size_t n = 1;
            unsigned char lead = static_cast<unsigned char>(*p);
            if (lead >= 0xF0) n = 4;
            else if (lead >= 0xE0) n = 3;
            else if (lead >= 0xC0) n = 2;
            char out[8];
            size_t len = 0;
            if (host_from_utf8(HOST_CHARSET_WINDOWS_1252, p, n, out, sizeof out, &len) && len == 1)
                c->OnChar(static_cast<unsigned char>(out[0]), 1, 0);
            for (size_t i = 0; i < n && *p; ++i) ++p;
        }
        break;
    }
    case HOST_EVENT_MOUSE_MOVE:
        if (c) c->OnMouseMove(m.x, m.y);
        break;
    case HOST_EVENT_MOUSE_DOWN:
        if (!c || (m.button != HOST_BUTTON_LEFT && m.button != HOST_BUTTON_RIGHT)) break;
        if (IsDoubleClick(m)) c->OnDoubleClick(m.x, m.y, m.button == HOST_BUTTON_LEFT ? 3 : 5);
        else c->OnMouseDown(m.x, m.y, m.button == HOST_BUTTON_LEFT ? 0 : 2);
        break;
    case HOST_EVENT_MOUSE_UP:
        if (!c || (m.button != HOST_BUTTON_LEFT && m.button != HOST_BUTTON_RIGHT)) break;
        c->OnMouseUp(m.x, m.y, m.button == HOST_BUTTON_LEFT ? 0 : 2);
        break;
    default:
        break;
    }
}

namespace {
template <class T>
void Drop(T *&p) {
    delete p;
    p = nullptr;
}
}  // namespace

// Every manager that exists goes, its pointer null, and the global pointers
// that reach it are cleared first.
void AsbApp::DeleteManagersAtShutdown() {
    Drop(mMovieManager);
    SetAppAnimationList(nullptr);
    Drop(mAnimationList);
    SetAppPaletteManager(nullptr);
    Drop(mPaletteManager);
    SetAppTimerManager(nullptr);
    Drop(mTimerManager);
    SetAppEventManager(nullptr);
    if (mCommander) mCommander->SetManagers(nullptr, mHotspotManager);
    Drop(mEventManager);
    Drop(mSceneManager);
    Drop(mSoundManager);
    if (gResourceManager == mResourceManager) PMemory::SetScavenger(nullptr);
    Drop(mResourceManager);
    SetAppCamera(nullptr);
    Drop(mCamera);
    SetAppCompositor(nullptr);
    Drop(mCompositor);
    if (GetAppBackBuffer() == mBackBuffer) SetAppBackBuffer(nullptr);
    Drop(mBackBuffer);
    Drop(mViewport);
    Drop(mCommander);
    Drop(mFrame);
    mWindowPalette = nullptr;
    Drop(mOutputViewport);
    Drop(mOutputCommander);
    Drop(mOutputFrame);
}

void AsbApp::DeleteRemainingManagers() {
    Drop(mSceneManager);
    SetAppAnimationList(nullptr);
    Drop(mAnimationList);
    SetAppPaletteManager(nullptr);
    Drop(mPaletteManager);
    SetAppTimerManager(nullptr);
    Drop(mTimerManager);
    if (GetAppHotspotManager() == mHotspotManager) SetAppHotspotManager(nullptr);
    if (mCommander) mCommander->SetManagers(mEventManager, nullptr);
    Drop(mHotspotManager);
    Drop(mMovieManager);
    SetAppEventManager(nullptr);
    if (mCommander) mCommander->SetManagers(nullptr, nullptr);
    Drop(mEventManager);
    if (gResourceManager == mResourceManager) PMemory::SetScavenger(nullptr);
    Drop(mResourceManager);
    SetAppCamera(nullptr);
    Drop(mCamera);
    SetAppCompositor(nullptr);
    Drop(mCompositor);
    if (GetAppBackBuffer() == mBackBuffer) SetAppBackBuffer(nullptr);
    Drop(mBackBuffer);
    Drop(mViewport);
    Drop(mSoundManager);
    Drop(mCommander);
    Drop(mFrame);
    mWindowPalette = nullptr;
    Drop(mOutputViewport);
    Drop(mOutputCommander);
    Drop(mOutputFrame);
}

int32_t AsbApp::Shutdown() {
    if (mShutDown) return 1;
    mShutDown = true;
    // What the windows show at the end, while they still exist.
    WriteScreenshots();
    if (sHooks.ShutdownApplication) sHooks.ShutdownApplication();
    while (mCursor->GetShowCount() != 0) {
        if (mCursor->GetShowCount() > 0) mCursor->Hide();
        else mCursor->Show();
    }
    SetMessageHandler(nullptr, nullptr);
    SetMainWindow(nullptr);
    DeleteManagersAtShutdown();
    return 1;
}

AsbApp::~AsbApp() {
    DeleteRemainingManagers();
    SetStopSoundHook(nullptr);
}

int AsbAppMain() {
    if (!AcquireInstanceLock()) return 0;
    if (!AsbApp::Create()) {
        ReleaseInstanceLock();
        return 0;
    }
    int status = 0;
    if (!gApp->PreInit()) {
        gApp->OnExit();
        gApp->Shutdown();
    } else if (!gApp->Init()) {
        gApp->Shutdown();
    } else {
        bool frameRan = false;
        bool tookSinceFrame = false;
        while (gApp->mRunning) {
            host_event m;
            if (TakeMessage(&m)) {
                tookSinceFrame = true;
                // The quit message (the session ends) ends the program at
                // once, without the shutdown, as the process would end. The
                // sound alone is stopped first: the mixing thread would
                // otherwise play on while the process winds down.
                if (m.type == HOST_EVENT_QUIT) {
                    gApp->StopSound();
                    ReleaseInstanceLock();
                    return 0;
                }
                gApp->HandleMessage(m);
                continue;
            }
            if (gApp->mActive && !frameRan) {
                gApp->Tick();
                frameRan = true;
                tookSinceFrame = false;
                continue;
            }
            // Nothing waits and a frame has run: wait for input or the next
            // frame time (headless, the virtual clock moves by that step).
            if (sEndWhenInputSpent && InputSpent()) {
                gApp->mRunning = 0;
                continue;
            }
            ReportDue(tookSinceFrame);
            WaitMessage(gApp->mActive ? sFrameStep : 100);
            frameRan = false;
        }
        gApp->Shutdown();
        gApp->OnExit();
    }
    delete gApp;
    SetApp(nullptr);
    ReleaseInstanceLock();
    return status;
}

int32_t APIApp::GetFrameCount() { return gApp ? gApp->GetFrameCount() : 0; }
void APIApp::FlushInput() { FlushInputMessages(); }
void APIApp::SetTakingInput(bool taking) { host_input_set_ready(taking); }
void APIApp::Quit() {
    DebugTrace("Shutting down app\n");
    if (gApp) gApp->mRunning = 0;
}

void APIMouse::Update() {
    int32_t left, right;
    GetMouseState(gApp && gApp->mFrame ? gApp->mFrame->GetWindow() : nullptr, &sX, &sY, &left, &right);
}
int32_t APIMouse::GetX() {
    Update();
    return sX;
}
int32_t APIMouse::GetY() {
    Update();
    return sY;
}
int32_t APIMouse::GetSceneX() {
    // The pan offset with the frame's client width, as the hotspots take it,
    // so that a scene x and a hotspot's x agree in a captioned window too.
    int32_t x = GetX();
    SCamera *camera = GetAppCamera();
    if (!camera) return x;
    int32_t width = gApp && gApp->mFrame ? gApp->mFrame->GetClientWidth() : 640;
    float pos = camera->GetPosition();
    int32_t sceneWidth = gApp && gApp->mHotspotManager ? gApp->mHotspotManager->GetSceneWidth() : width;
    return x + static_cast<int32_t>(pos * static_cast<float>(sceneWidth - width));
}
int32_t APIMouse::GetSceneY() { return GetY(); }

void APIHotkeys::AddHotkey(int32_t character, const VEvent &event) {
    if (gApp && gApp->mCommander) gApp->mCommander->AddHotkey(character, event.Clone(), gApp->mEventManager);
}

void APICursor::Set(int32_t id) {
    if (gApp) gApp->mCursor->SetFromResource(id);
    sCursorId = id;
}
int32_t APICursor::Get() { return sCursorId; }
void APICursor::Show() {
    if (gApp) gApp->mCursor->Show();
}
void APICursor::Hide() {
    if (gApp) gApp->mCursor->Hide();
}
void APICursor::Push() {
    if (gApp) gApp->mCursor->Push();
}
void APICursor::Pop() {
    if (gApp) gApp->mCursor->Pop();
}
