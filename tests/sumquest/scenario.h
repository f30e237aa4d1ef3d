#pragma once
// Scenario helpers over the game fixture: a typed word runs a test action
// inside the game (between two of its frames), hotspot presses and
// application events are posted as the game would post them, and watchers
// see every event the probe sees.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SHotspots.h"
#include "STimers.h"
#include "game_fixture.h"

class ScenarioTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        GameFixture::gProbe = [this](VEvent &event) {
            if (event.GetType() == kEventApp) {
                int32_t id = static_cast<SAppEvent &>(event).mInt1;
                if (id >= kAtEvent && id < kAtEvent + static_cast<int32_t>(timed.size())) {
                    GameTrace::Line("test at %u", timed[id - kAtEvent].first);
                    timed[id - kAtEvent].second();
                    event.SetHandled();
                }
            }
            if (event.GetType() == kEventText) {
                auto it = actions.find(static_cast<STextEvent &>(event).GetText().c_str());
                if (it != actions.end()) {
                    GameTrace::Line("test %s", it->first.c_str());
                    it->second();
                }
            }
            for (auto &watch : watchers) watch(event);
        };
    }

    // Runs fn inside the game ms after its start (on the virtual clock),
    // for scenes that take every key: a typed word would reach them too.
    void At(uint32_t ms, std::function<void()> fn) {
        if (timed.empty()) {
            std::function<void()> before = GameFixture::gAfterInit;
            GameFixture::gAfterInit = [this, before] {
                if (before) before();
                timers.clear();
                for (size_t i = 0; i < timed.size(); ++i) {
                    timers.push_back(std::make_unique<APITimer>());
                    timers.back()->Start(timed[i].first, SAppEvent(kAtEvent + static_cast<int32_t>(i), SString()), 1,
                                         kTestGroup);
                }
            };
            GameFixture::gBeforeShutdown = [this] {
                for (auto &t : timers) t->Kill();
                timers.clear();
            };
        }
        timed.emplace_back(ms, std::move(fn));
    }

    // A failed scenario shows its trace.
    void TearDown() override {
        if (HasFailure())
            for (const std::string &line : GameTrace::Lines()) std::printf("trace %s\n", line.c_str());
        GameTest::TearDown();
    }

    // The input lines that type the word.
    static std::string Do(const std::string &word, int waitMs = 50) {
        return "type " + word + "\nkey press RETURN\nwait " + std::to_string(waitMs) + "\n";
    }
    static std::string Wait(int ms) { return "wait " + std::to_string(ms) + "\n"; }

    static void Hotspot(const char *name, int32_t kind) {
        APIEvents::Post(SHotspotEvent(1, SString(name), SString(), 0, 0, kind, 0));
    }
    static void Press(const char *name) { Hotspot(name, kHotspotPressed); }
    static void Post(int32_t id, int32_t second = kNotGiven, int32_t third = kNotGiven) {
        APIEvents::Post(SAppEvent(id, second, third, kNotGiven, SString()));
    }

    // The trace lines (without time stamps) that start with prefix, from the
    // first line equal to `from` on (all lines when from is empty).
    static std::vector<std::string> TraceFrom(const std::string &from, const std::vector<std::string> &prefixes) {
        std::vector<std::string> all = Trace({""});
        std::vector<std::string> out;
        bool on = from.empty();
        for (const std::string &text : all) {
            if (!on && text == from) on = true;
            if (!on) continue;
            for (const std::string &p : prefixes)
                if (text.rfind(p, 0) == 0) {
                    out.push_back(text);
                    break;
                }
        }
        return out;
    }
    // Time stamps of every trace line equal to text.
    static std::vector<long> TimesOf(const std::string &text) {
        std::vector<long> out;
        for (const std::string &line : GameTrace::Lines()) {
            size_t start = line.find_first_not_of(' ');
            size_t space = line.find(' ', start);
            if (line.substr(space + 1) == text) out.push_back(std::stol(line.substr(start, space - start)));
        }
        return out;
    }

    // Events and the timer group of At, outside every range the game uses.
    static constexpr int32_t kAtEvent = 9000;
    static constexpr int32_t kTestGroup = 99;
    std::vector<std::pair<uint32_t, std::function<void()>>> timed;
    std::vector<std::unique_ptr<APITimer>> timers;
    std::map<std::string, std::function<void()>> actions;
    std::vector<std::function<void(VEvent &)>> watchers;
};
