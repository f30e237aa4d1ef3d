/*
 * Supplies the three hooks of a tiny game and writes what reaches it into gLog, one line per step
 * or event, for tests to compare. Reset clears the shared globals and installs the hooks, so a
 * test sets its switches and callbacks after calling it and before the application starts.
 * Initialisation reads them and registers three handlers, and shutdown takes these out and frees
 * them.
 */
#include "stub_game.h"

#include <cstring>

#include "AsbApp.h"
#include "PMemory.h"
#include "SMemoryFile.h"

namespace StubGame {
std::vector<std::string> gLog;
int gShutdowns = 0;
std::string gHotspotBytes;
bool gQuitAtInit = false;
bool gEndlessPosting = false;
int gStyle = 0;
bool gHadOutputFrame = false;
std::function<void()> gOnInit;
std::function<void(VEvent &)> gOnEvent;
std::function<void()> gOnShutdown;

namespace {

// Indexed by the hotspot event's mKind, so the order here has to follow the values 0 to 3.
const char *kKinds[] = {"entered", "left", "pressed", "released"};

class Logger : public VEventHandler {
public:
    int32_t HandleEvent(VEvent &event) override {
        switch (event.GetType()) {
        case kEventKey: {
            int32_t ch = static_cast<SKeyEvent &>(event).GetChar();
            // An 'x' leaves no line; another key is logged by its number, so 'a' gives "KEYB 97".
            if (ch != 'x') gLog.push_back("KEYB " + std::to_string(ch));
            break;
        }
        case kEventText:
            gLog.push_back(std::string("TEXT ") + static_cast<STextEvent &>(event).GetText().c_str());
            break;
        case kEventMouse:
            gLog.push_back(static_cast<SMouseEvent &>(event).IsButtonDown() ? "MOUS down" : "MOUS up");
            break;
        case kEventHotspot: {
            auto &h = static_cast<SHotspotEvent &>(event);
            gLog.push_back(std::string("HOTS ") + kKinds[h.mKind] + " " + h.mName.c_str() + " " +
                           std::to_string(h.mX) + " v" + std::to_string(h.mValue));
            break;
        }
        case kEventApp: {
            auto &a = static_cast<SAppEvent &>(event);
            if (a.mName == "again") {
                // Each "again" handled posts the next one, so the queue does not run dry. It is
                // left out of the log, which would otherwise grow with every pass.
                APIEvents::Post(SAppEvent("again"));
                break;
            }
            // The first int is written as a character: the hotkey set up below logs "APPS hotkey
            // Q".
            gLog.push_back(std::string("APPS ") + a.mName.c_str() + " " + static_cast<char>(a.mInt1));
            break;
        }
        }
        return 1;
    }
};

class TestHandler : public VEventHandler {
public:
    int32_t HandleEvent(VEvent &event) override {
        if (gOnEvent) gOnEvent(event);
        return 1;
    }
};

class CatchAll : public VEventHandler {
public:
    int32_t HandleEvent(VEvent &event) override {
        // Runs after the other two handlers, so they have seen the event by the time it is marked
        // handled.
        event.SetHandled();
        return 1;
    }
};

Logger *sLogger = nullptr;
CatchAll *sCatchAll = nullptr;
TestHandler *sTestHandler = nullptr;
APITimer *sQuitTimer = nullptr;

int32_t CreateScenes() {
    gLog.push_back("create scenes");
    return 1;
}

int32_t InitApplication() {
    gLog.push_back("init application");
    gStyle = gApp->mFrame->GetStyleFlags();
    gHadOutputFrame = gApp->mOutputFrame != nullptr;
    sLogger = new Logger;
    sCatchAll = new CatchAll;
    APIEvents::AddHandler(sLogger, 500);
    APIEvents::AddHandler(sCatchAll, 10000);
    APIHotkeys::AddHotkey('Q', SAppEvent('Q', "hotkey"));
    if (!gHotspotBytes.empty()) {
        PMemHandle *h = PMemory::AllocHandle(static_cast<int32_t>(gHotspotBytes.size()), 0);
        std::memcpy(PMemory::Lock(h), gHotspotBytes.data(), gHotspotBytes.size());
        {
            // The inner block ends the file object before the memory it reads from is unlocked and
            // freed.
            SMemoryFile file(h);
            gApp->mHotspotManager->LoadSet(file, 1);
        }
        PMemory::Unlock(h);
        PMemory::FreeHandle(h);
        gApp->mHotspotManager->EnableSet(1);
        // A wide scene panned half way: the pan offset is -200.
        APICamera::SetSceneSize(1040, 480);
        gApp->mCamera->SetPosition(0.5f);
    }
    if (gQuitAtInit) APIApp::Quit();
    if (gEndlessPosting) APIEvents::Post(SAppEvent("again"));
    sTestHandler = new TestHandler;
    APIEvents::AddHandler(sTestHandler, 400);
    // Comes last, so a test's addition finds the handlers, the hotkey and the hotspot set in
    // place.
    if (gOnInit) gOnInit();
    return 1;
}

void ShutdownApplication() {
    ++gShutdowns;
    if (gOnShutdown) gOnShutdown();
    gLog.push_back("shutdown");
    // The pointers are null when initialisation did not run. Each handler is removed before it is
    // deleted, so the event list keeps no pointer to a freed one.
    if (sTestHandler) APIEvents::RemoveHandler(sTestHandler);
    delete sTestHandler;
    sTestHandler = nullptr;
    if (sLogger) APIEvents::RemoveHandler(sLogger);
    if (sCatchAll) APIEvents::RemoveHandler(sCatchAll);
    delete sLogger;
    delete sCatchAll;
    delete sQuitTimer;
    sLogger = nullptr;
    sCatchAll = nullptr;
    sQuitTimer = nullptr;
}

}  // namespace

void Reset() {
    gLog.clear();
    gShutdowns = 0;
    gHotspotBytes.clear();
    gQuitAtInit = false;
    gEndlessPosting = false;
    gStyle = 0;
    gHadOutputFrame = false;
    gOnInit = nullptr;
    gOnEvent = nullptr;
    gOnShutdown = nullptr;
    SetGameHooks({CreateScenes, InitApplication, ShutdownApplication});
}
}  // namespace StubGame
