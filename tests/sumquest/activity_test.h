#pragma once
// Play-throughs of an activity on the virtual clock, as a child would play.
//
// A test derives from ActivityTest (a ScenarioTest: Run, Do, Wait, Press,
// Trace, actions and watchers are all there) and says where the game starts
// and what the child does at each look:
//
//   StartAt<TumbosPantry>(SCENE_PANTRY, 1);        // the scene, at level 1
//   replay.balloons = {"orange balloon"};           // answers to the replay overlay
//   QuitAfterReplays(1);                            // the game closes after one
//   ChildPlays([&] { if (!ChildWaits()) Press("jar0"); });   // a look every 250 ms
//   EXPECT_EQ(Run(CheatOn() + Wait(600000) + "close\n"), 0);
//
// SceneAs<T>(name) is the scene object; Every(period, fn) runs fn inside the
// game every period ms (ChildPlays is Every(250) with onLook first). Give
// the test PER_CASE in tests/sumquest/CMakeLists.txt: the game's state
// lives for the process, one case a process.
//
// ChildWaits() answers true when the child has nothing to do at this look:
// another scene is current, the game is closing, the replay overlay is open
// (its next balloon is then pressed, once an opening), commands are off or
// the control panel is open. SkipOnceWhen posts the typed "skip" once a
// condition holds.
//
// The random-input soak: Soak(scene, jump, act) looks every 60 ms: the
// soft-lock probe first (commands off with nothing that could turn them on,
// or off for ten minutes), a mouse button left down is let go, the quit
// overlay is declined, outside the scene the cheat word `jump` brings the
// child back, and in it act() does one random thing (Pick, ClickAnywhere,
// MoveAnywhere; a hotspot pressed by act counts in soakPresses).
// ExpectSoakHeld(status) then checks the run: status 0, no soft lock, more
// than 2000 presses, no fatal box.
//
// One timer, started again at each look: the timer list serves a timer
// started long before it is due behind later short ones, so a repeating
// look would fall behind the game's own timers, and, always running, would
// count as something due and hide every soft lock from the probe. Keep frames 10 or 20 ms
// apart (SetFrameStep) in long play-throughs so that they stay fast under
// the sanitizers.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "shell/AppGlue.h"
#include "AsbApp.h"
#include "world/ControlPanel.h"
#include "PScreen.h"
#include "PlatformServices.h"
#include "shell/PlayerFiles.h"
#include "Random.h"
#include "SOSFile.h"
#include "shell/SceneSwitcher.h"
#include "GameScenes.h"
#include "world/WorldScene.h"
#include "host/settings.h"
#include "hot_click.h"
#include "scenario.h"

class ActivityTest : public ScenarioTest {
protected:
    // The activity of that name, whatever its class.
    template <class Scene>
    static Scene &SceneAs(const char *name) {
        return *static_cast<Scene *>(FindScene(SString(name)));
    }

    // The game goes straight to the scene at level (after prepare), the
    // game's random numbers seeded and the machine taken as fast.
    template <class Scene>
    void StartAt(const char *scene, int32_t level, std::function<void()> prepare = nullptr) {
        GameFixture::gAfterInit = [this, scene, level, prepare] {
            startNow = GetAppNow();
            SeedRandom(4242);
            SetFastPerformance();
            SceneAs<Scene>(scene).SetLevel(level);
            if (prepare) prepare();
            GoToScene(scene, nullptr);
        };
        activity = scene;
    }

    // Calls look every period ms of the virtual clock inside the game,
    // until `until` ms after the start (0: to the end).
    void Every(uint32_t period, std::function<void()> look, uint32_t until = 0) {
        int32_t id = kLookEvent + static_cast<int32_t>(looks.size());
        looks.push_back(std::make_unique<Looker>());
        Looker *l = looks.back().get();
        l->look = std::move(look);
        std::function<void()> before = GameFixture::gAfterInit;
        GameFixture::gAfterInit = [l, before, id, period] {
            if (before) before();
            l->start = GetAppNow();
            l->timer = std::make_unique<APITimer>();
            l->timer->Start(period, SAppEvent(id, SString()), 1, kTestGroup);
        };
        std::function<void()> shutdown = GameFixture::gBeforeShutdown;
        GameFixture::gBeforeShutdown = [l, shutdown] {
            if (shutdown) shutdown();
            if (l->timer) l->timer->Kill();
            l->timer.reset();
        };
        watchers.push_back([l, id, period, until](VEvent &event) {
            if (event.GetType() != kEventApp || static_cast<SAppEvent &>(event).mInt1 != id) return;
            event.SetHandled();
            l->look();
            if (until == 0 || GetAppNow() - l->start < until)
                l->timer->Start(period, SAppEvent(id, SString()), 1, kTestGroup);
        });
    }

    // The child looks at the scene every 250 ms (until `until`, 0: to the
    // end); onLook runs first at each look.
    void ChildPlays(std::function<void()> step, uint32_t until = 0) {
        Every(
            250,
            [this, step] {
                if (onLook) onLook();
                step();
            },
            until);
    }

    // The game closes once the replay overlay has opened n times.
    void QuitAfterReplays(int32_t n) { quitAfterReplays = n; }
    // The game closes once n balloons were pressed and the overlay closed.
    void QuitAfterAnswers(int32_t n) { quitAfterAnswers = n; }

    // True when the child has nothing to do at this look (see the top).
    bool ChildWaits() {
        if (!activity.empty() && GetCurrentSceneName() != SString(activity.c_str())) return true;
        if (quitAfterReplays && ReplaysOpened() >= static_cast<size_t>(quitAfterReplays)) {
            if (!quitting) APIApp::Quit();
            quitting = true;
            return true;
        }
        if (replay.Step()) return true;
        if (quitAfterAnswers && replay.answered >= quitAfterAnswers) {
            if (!quitting) APIApp::Quit();
            quitting = true;
            return true;
        }
        return !AreCommandsAllowed() || GetWorldScene()->m_cPanel.IsOpen();
    }

    // Posts the typed "skip" the first time when() holds; true then.
    bool SkipOnceWhen(const std::function<bool()> &when) {
        if (skipped || !when()) return false;
        skipped = true;
        APIEvents::Post(STextEvent(SString("skip")));
        return true;
    }

    // A fresh child and game for the next case of a table (the looks, the
    // watchers and the fixture's hooks of the last run are dropped).
    void ResetPlay() {
        GameTrace::Clear();
        GameFixture::gAfterInit = nullptr;
        GameFixture::gBeforeShutdown = nullptr;
        watchers.clear();
        looks.clear();
        actions.clear();
        onLook = nullptr;
        replay = ReplayAnswers();
        probe = SoftLockProbe();
        quitAfterReplays = quitAfterAnswers = 0;
        quitting = skipped = false;
    }

    // The trace lines (without time stamps) that start with one of the
    // prefixes, before the first line that starts with `until`: what a
    // level did before the replay overlay's answer.
    static std::vector<std::string> TraceUntil(const std::string &until, const std::vector<std::string> &prefixes) {
        std::vector<std::string> out;
        for (const std::string &text : Trace({""})) {
            if (text.rfind(until, 0) == 0) break;
            for (const std::string &p : prefixes)
                if (text.rfind(p, 0) == 0) {
                    out.push_back(text);
                    break;
                }
        }
        return out;
    }

    static size_t ReplaysOpened() { return CountTrace("app 4025 in World"); }

    // The input lines that turn the cheat words on.
    static std::string CheatOn() { return "wait 100\ntype plumtreegoldfinchy\nkey press RETURN\n"; }

    // The replay overlay's answers: the next balloon pressed once an
    // opening, when commands are on; none left, nothing pressed. With
    // byMouse the mouse is pressed inside the balloon's hotspot of the file
    // the overlay's picture draws (clicked turns false when it has none).
    struct ReplayAnswers {
        std::vector<std::string> balloons;
        bool pressed = false;
        bool byMouse = false;
        bool clicked = true;
        int answered = 0;
        // True while the overlay is open.
        bool Step() {
            if (!GetWorldScene()->m_cReplay.IsOpen()) {
                pressed = false;
                return false;
            }
            if (!pressed && AreCommandsAllowed() && !balloons.empty()) {
                pressed = true;
                std::string balloon = balloons.front();
                balloons.erase(balloons.begin());
                ++answered;
                if (!byMouse) {
                    Press(balloon.c_str());
                } else {
                    const bool last = GetWorldScene()->m_cReplay.m_cFirst.GetName() == SString("ynvf008");
                    clicked = ClickHotspot(last ? "Replay3" : "Replay12", balloon) && clicked;
                }
            }
            return true;
        }
    };

    // A soft lock is one the probe answers at two looks in a row: a clip's
    // or movie's end event is posted after the frame's events ran, so one
    // look can fall between the two. (The look's own timer has fired by
    // then, so it never hides a lock.)
    struct SoftLockProbe {
        int looks = 2;
        int inARow = 0;
        std::string locked;  // when and where; empty: never
        // True once a lock was seen.
        bool Look() {
            if (!locked.empty()) return true;
            inARow = IsSoftLocked() ? inARow + 1 : 0;
            if (inARow >= looks) {
                locked = "soft lock at " + std::to_string(GetMilliseconds()) + " in " + GetCurrentSceneName().c_str();
                GameTrace::Line("soft lock");
            }
            return !locked.empty();
        }
    };

    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    static void PostMouse(host_event_type type, int x, int y) { PostHostMouse(type, x, y); }
    // A press at a random point (let go at the next look).
    void ClickAnywhere() {
        PostMouse(HOST_EVENT_MOUSE_MOVE, Pick(0, 639), Pick(0, 479));
        PostMouse(HOST_EVENT_MOUSE_DOWN, Pick(0, 639), Pick(0, 479));
        mouseDown = true;
        ++soakPresses;
    }
    void MoveAnywhere() { PostMouse(HOST_EVENT_MOUSE_MOVE, Pick(0, 639), Pick(0, 479)); }

    // The random-input soak (see the top); rng seeded by the test.
    void Soak(const char *scene, const char *jump, std::function<void()> act) {
        std::string name = scene, word = jump;
        Every(60, [this, name, word, act] {
            if (probe.Look()) return;
            if (mouseDown) {
                int32_t x, y, left, right;
                GetMouseState(nullptr, &x, &y, &left, &right);
                PostMouse(HOST_EVENT_MOUSE_UP, x, y);
                mouseDown = false;
                return;
            }
            // The yellow balloon would end the game: stay.
            if (GetWorldScene()->m_cQuit.IsOpen()) {
                if (AreCommandsAllowed()) Press("purple balloon");
                return;
            }
            if (GetCurrentSceneName() != SString(name.c_str())) {
                if (GetMilliseconds() - lastJump > 3000) {
                    lastJump = GetMilliseconds();
                    ++jumps;
                    APIEvents::Post(STextEvent(SString(word.c_str())));
                }
                return;
            }
            act();
        });
    }
    void ExpectSoakHeld(int status) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(probe.locked, "");
        EXPECT_GT(soakPresses, 2000);
        for (const std::string &line : Trace({""})) EXPECT_EQ(line.find("box"), std::string::npos) << line;
    }

    // The printer of the settings: kind 0 colour, 1 black and white (pages
    // as PNG files in the print folder), 2 none, -1 the settings removed.
    void SetPrinter(int kind) {
        host_settings *s = host_settings_open(nullptr);
        std::string folder = dir.path() + "/print";
        if (kind == 0 || kind == 1) {
            std::filesystem::create_directories(folder);
            host_settings_set_string(s, "Printer", "Folder", folder.c_str(), folder.size());
            host_settings_set_number(s, "Printer", "Color", kind == 0 ? 1 : 0);
        } else {
            host_settings_remove(s, "Printer", "Folder");
            host_settings_remove(s, "Printer", "Color");
        }
        host_settings_close(s);
    }
    // The pages printed so far, by name.
    std::vector<std::string> Pages() {
        std::vector<std::string> out;
        std::error_code ignored;
        for (auto &e : std::filesystem::directory_iterator(dir.path() + "/print", ignored))
            out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // A scene's saved part written to a file and read back into `in`;
    // answers the payload's byte count (0 when the write failed).
    template <class Scene>
    int32_t SaveAndLoad(Scene &out, Scene &in) {
        std::string path = dir.path() + "/scene.sav";
        if (SaveAtomically(out, SString(path.c_str())) != 1) return 0;
        SOSFile f(SString(path.c_str()), 1);
        in.SetFile(f);
        EXPECT_EQ(in.Load(), 1);
        return out.GetByteCount();
    }

    // One timed look of Every.
    struct Looker {
        std::function<void()> look;
        std::unique_ptr<APITimer> timer;
        uint32_t start = 0;
    };
    static constexpr int32_t kLookEvent = 8900;

    std::string activity;  // the scene the child plays in; empty: any
    uint32_t startNow = 0;
    std::function<void()> onLook;
    ReplayAnswers replay;
    SoftLockProbe probe;
    std::mt19937 rng;
    int soakPresses = 0, jumps = 0;
    bool mouseDown = false;
    uint32_t lastJump = 0;
    int32_t quitAfterReplays = 0;
    int32_t quitAfterAnswers = 0;
    bool quitting = false;
    bool skipped = false;
    std::vector<std::unique_ptr<Looker>> looks;
};
