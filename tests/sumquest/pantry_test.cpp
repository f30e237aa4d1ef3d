// Tumbo's Pantry played as a child would, on the virtual clock: a child
// driver looks at the scene every quarter second and carries baskets onto
// jars (some onto a wrong jar first); the trace then tells what was said,
// shown and earned. Also the places of jars, lids and baskets, the moves
// of the rows and layers, presses by hotspot, the saved part, the guard on
// "skip", leaving mid-sequence, and thousands of random presses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AppGlue.h"
#include "AsbApp.h"
#include "ControlPanel.h"
#include "Random.h"
#include "SOSFile.h"
#include "SceneNames.h"
#include "SceneSwitcher.h"
#include "TumbosPantry.h"
#include "WorldScene.h"
#include "host/settings.h"
#include "scenario.h"

namespace {

TumbosPantry &P() { return *static_cast<TumbosPantry *>(FindScene(SString(SCENE_PANTRY))); }

bool InList(const std::string &clip, std::initializer_list<int32_t> numbers) {
    for (int32_t n : numbers)
        if (clip == "ytps" + std::to_string(n)) return true;
    return false;
}

const std::initializer_list<int32_t> kWrongClipNumbers[3] = {
    {1028, 1029, 1030, 1031}, {1110, 1112, 1032, 1034}, {1036, 1037, 1115, 1039}};
const std::initializer_list<int32_t> kPraiseNumbers = {1040, 1041, 1042, 1045, 1046, 1048, 1049, 1050, 1051};

class PantryTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        std::filesystem::create_directories(dir.path() + "/print");
        SetPrinter(0);
    }
    void TearDown() override {
        SetPrinter(-1);
        ScenarioTest::TearDown();
    }
    // kind 0 colour, 1 black and white, 2 none, -1 the settings removed.
    void SetPrinter(int kind) {
        host_settings *s = host_settings_open(nullptr);
        std::string folder = dir.path() + "/print";
        if (kind == 0 || kind == 1) {
            host_settings_set_string(s, "Printer", "Folder", folder.c_str(), folder.size());
            host_settings_set_number(s, "Printer", "Color", kind == 0 ? 1 : 0);
        } else {
            host_settings_remove(s, "Printer", "Folder");
            host_settings_remove(s, "Printer", "Color");
        }
        host_settings_close(s);
    }
    std::vector<std::string> Pages() {
        std::vector<std::string> out;
        for (auto &e : std::filesystem::directory_iterator(dir.path() + "/print")) out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The game starts in the pantry at level, after prepare.
    void StartAt(int32_t level, std::function<void()> prepare = nullptr) {
        GameFixture::gAfterInit = [this, level, prepare] {
            startNow = GetAppNow();
            SeedRandom(4242);
            SetFastPerformance();
            P().SetLevel(level);
            if (prepare) prepare();
            GoToScene(SCENE_PANTRY, nullptr);
        };
    }

    // The child looks at the scene every 250 ms until `to` (one timer,
    // started again each time).
    void ChildPlays(uint32_t to) {
        std::function<void()> before = GameFixture::gAfterInit;
        GameFixture::gAfterInit = [this, before] {
            if (before) before();
            poll = std::make_unique<APITimer>();
            poll->Start(250, SAppEvent(kPollEvent, SString()), 1, kTestGroup);
        };
        GameFixture::gBeforeShutdown = [this] {
            if (poll) poll->Kill();
            poll.reset();
        };
        watchers.push_back([this, to](VEvent &event) {
            if (event.GetType() != kEventApp || static_cast<SAppEvent &>(event).mInt1 != kPollEvent) return;
            event.SetHandled();
            if (onPoll) onPoll();
            ChildStep();
            if (pollAlways || GetAppNow() - startNow < to)
                poll->Start(250, SAppEvent(kPollEvent, SString()), 1, kTestGroup);
        });
    }

    // One press of a child who knows the numbers.
    void ChildStep() {
        if (GetCurrentSceneName() != SString(SCENE_PANTRY)) return;
        WorldScene *world = GetWorldScene();
        if (quitAfterOverlays && Trace({"app 4025 in World"}).size() >= static_cast<size_t>(quitAfterOverlays)) {
            if (!quitting) APIApp::Quit();
            quitting = true;
            return;
        }
        if (world->m_cReplay.IsOpen()) {
            if (!replayPressed && !replayBalloons.empty()) {
                replayPressed = true;
                std::string balloon = replayBalloons.front();
                replayBalloons.erase(replayBalloons.begin());
                Press(balloon.c_str());
            }
            return;
        }
        replayPressed = false;
        if (!AreCommandsAllowed() || world->m_cPanel.IsOpen()) return;
        if (P().NumberStrip().IsOpen()) {
            Press(stripPresses.empty() ? "close" : stripPresses.front().c_str());
            if (!stripPresses.empty()) stripPresses.erase(stripPresses.begin());
            return;
        }
        if (instead && instead()) return;
        TumbosPantry &p = P();
        int32_t held = p.GetHeldBasket();
        if (held < 0) {
            for (int32_t s = 0; s < 10; ++s) {
                PantryBasket &b = p.BasketAt(s);
                if (!b.IsFullShown() || b.IsBusy()) continue;
                if (p.GetLevel() == 0 && !b.IsHighlightShown()) continue;
                Press(("basket" + std::to_string(s)).c_str());
                return;
            }
            return;
        }
        // The first baskets of a wagon go onto a wrong jar first.
        if (p.GetJarsFilled() < wrongFirst && !wrongDone[held]) {
            wrongDone[held] = true;
            Press(("jar" + std::to_string((held + 1) % 10)).c_str());
            return;
        }
        wrongDone[held] = false;
        Press(("jar" + std::to_string(held)).c_str());
    }

    static constexpr int32_t kPollEvent = 8999;
    std::unique_ptr<APITimer> poll;
    std::function<bool()> instead;
    std::function<void()> onPoll;
    uint32_t startNow = 0;
    std::vector<std::string> replayBalloons;
    std::vector<std::string> stripPresses;
    bool wrongDone[10] = {};
    int32_t wrongFirst = 0;
    bool replayPressed = false;
    int32_t quitAfterOverlays = 0;
    bool quitting = false;
    bool pollAlways = false;
};

// ---- places -------------------------------------------------------------------

// Jars and lids stand by kind and slot; a basket's place follows its row
// from where the row waits to the front; the layers stand on their end
// frames.
TEST_F(PantryTest, JarsLidsBasketsAndLayersStandWhereTheyShould) {
    struct JarCase {
        int32_t kind, slot, x, y, lidX, lidY;
    } jars[] = {
        {1, 7, 306, 183, 308, 158}, {0, 0, 156, 70, 157, 49},   {2, 4, 452, 70, 457, 49},
        {0, 9, 456, 183, 457, 162}, {1, 2, 306, 70, 308, 45},   {2, 5, 152, 183, 157, 162},
    };
    StartAt(1);
    std::vector<std::vector<int32_t>> seen;
    actions["jars"] = [&] {
        for (const JarCase &c : jars) {
            PantryJar &jar = P().Jar(c.slot);
            jar.SetUp(c.kind, c.slot, 0);
            seen.push_back({jar.GetX(), jar.GetY(), jar.Lid().GetX(), jar.Lid().GetY()});
        }
    };
    // The next wagon waits at -1024 within a level, at -832 before a
    // replay; its baskets come to their places with it.
    struct RowCase {
        int32_t from;
        std::vector<std::pair<int32_t, int32_t>> homes;  // slot order
    } rows[] = {{-1024, {}}, {-832, {}}};
    int32_t current = 0;
    actions["row"] = [&] {
        TumbosPantry &p = P();
        PantrySlidingRow &waiting = p.WaitingRow();
        if (!waiting.IsLoaded()) waiting.Load();
        waiting.SetX(rows[current].from);
        p.SetUpNextWagon();
        for (int32_t s = 0; s < 10; ++s) p.WaitingBasket(s).Shift(-192, rows[current].from, 300);
    };
    actions["homes"] = [&] {
        for (int32_t s = 0; s < 10; ++s) {
            PantryBasket &b = P().WaitingBasket(s);
            EXPECT_EQ(b.GetX(), b.GetHomeX()) << s;
            rows[current].homes.push_back({b.GetHomeX(), b.GetHomeY()});
        }
        ++current;
    };
    int32_t outA = -1, outB = -1, inA = -1, inB = -1;
    actions["out"] = [&] { P().Layers().PlayOut(SAppEvent(8990, SString())); };
    actions["in"] = [&] { P().Layers().PlayIn(SAppEvent(8991, SString())); };
    watchers.push_back([&](VEvent &event) {
        if (event.GetType() != kEventApp) return;
        int32_t id = static_cast<SAppEvent &>(event).mInt1;
        if (id == 8990) outA = P().Layers().LayerA().GetFrame(), outB = P().Layers().LayerB().GetFrame();
        if (id == 8991) inA = P().Layers().LayerA().GetFrame(), inB = P().Layers().LayerB().GetFrame();
    });
    EXPECT_EQ(Run(Wait(3000) + Do("jars") + Do("row", 1000) + Do("homes") + Do("row", 1000) + Do("homes") +
                  Do("out", 8000) + Do("in", 8000) + "close\n"),
              0);
    ASSERT_EQ(seen.size(), std::size(jars));
    for (size_t i = 0; i < seen.size(); ++i) {
        const JarCase &c = jars[i];
        EXPECT_EQ(seen[i], (std::vector<int32_t>{c.x, c.y, c.lidX, c.lidY})) << "kind " << c.kind << " slot " << c.slot;
    }
    std::set<std::pair<int32_t, int32_t>> places;
    for (int32_t i = 0; i < 10; ++i) places.insert({kPantryPlaceX[i], kPantryPlaceY[i]});
    for (const RowCase &r : rows) {
        SCOPED_TRACE(r.from);
        std::set<std::pair<int32_t, int32_t>> homes(r.homes.begin(), r.homes.end());
        EXPECT_EQ(homes, places);
    }
    EXPECT_EQ(outA, 1);
    EXPECT_EQ(outB, 20);
    EXPECT_EQ(inA, 39);
    EXPECT_EQ(inB, 57);
}

// ---- play-through ------------------------------------------------------------

// The wagons of a play as the trace tells them: from a "wagon" line to the
// next.
struct WagonTrace {
    int32_t wagon = 0, level = 0;
    std::vector<std::string> lines;
};

std::vector<WagonTrace> Wagons(const std::vector<std::string> &trace) {
    std::vector<WagonTrace> out;
    for (const std::string &line : trace) {
        int32_t w, l;
        if (std::sscanf(line.c_str(), "wagon %d of level %d", &w, &l) == 2) out.push_back({w, l, {}});
        else if (!out.empty()) out.back().lines.push_back(line);
    }
    return out;
}

// The three levels played through (the first two wagons of each with
// three wrong drops), the colour strip printed after the first; then the
// last level again, by "skip": the repeat's movie, no new reward.
TEST_F(PantryTest, ThreeLevelsPlayedThroughThenTheLastReplayed) {
    StartAt(0);
    replayBalloons = {"orange balloon", "orange balloon", "pink balloon"};
    stripPresses = {"print"};
    wrongFirst = 3;
    ChildPlays(3000000);
    quitAfterOverlays = 4;
    std::vector<int32_t> wagonsDoneAtOverlay;
    watchers.push_back([&](VEvent &event) {
        if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == kEventReplayOverlay)
            wagonsDoneAtOverlay.push_back(P().GetWagonsDone());
    });
    // Once the third level is replayed, "skip" ends it at once.
    bool skipped = false;
    instead = [&] {
        if (skipped || !IsRewardEarned(22) || Trace({"post 4020"}).size() < 3 || !P().IsWagonInPlay()) return false;
        skipped = true;
        APIEvents::Post(STextEvent(SString("skip")));
        return true;
    };
    SetFrameStep(10);
    EXPECT_EQ(Run("wait 100\ntype plumtreegoldfinchy\nkey press return\n" + Wait(3000000) + "close\n"), 0);
    SetFrameStep(2);
    EXPECT_TRUE(skipped);
    EXPECT_EQ(Trace({"pantry skip"}).size(), 1u);

    std::vector<WagonTrace> wagons = Wagons(Trace({""}));
    ASSERT_GE(wagons.size(), 10u);
    for (size_t w = 0; w < 9; ++w) {
        const WagonTrace &wt = wagons[w];
        SCOPED_TRACE("wagon " + std::to_string(w));
        EXPECT_EQ(wt.level, static_cast<int32_t>(w / 3));
        EXPECT_EQ(wt.wagon, static_cast<int32_t>(w % 3));
        // Every basket into the jar of its number, each once.
        std::vector<int32_t> poured;
        for (const std::string &line : wt.lines) {
            int32_t n;
            if (std::sscanf(line.c_str(), "pour basket %d", &n) == 1) poured.push_back(n);
        }
        std::vector<int32_t> sorted = poured;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int32_t> expected;
        for (int32_t n = 1; n <= 10; ++n) expected.push_back(n + 10 * wt.wagon);
        EXPECT_EQ(sorted, expected);
        // Level 1 in order of the numbers.
        if (wt.level == 0) EXPECT_EQ(poured, expected);
        // Three wrong drops: a hint after the second only.
        size_t wrong = 0, hints = 0, praise = 0;
        for (size_t i = 0; i < wt.lines.size(); ++i) {
            if (wt.lines[i] == "app 3023 in Pantry") {
                ++wrong;
                for (size_t j = i + 1; j < wt.lines.size() && wt.lines[j].rfind("app ", 0) != 0; ++j)
                    if (wt.lines[j].rfind("stream ", 0) == 0 && InList(wt.lines[j].substr(7), kWrongClipNumbers[wt.level]))
                        ++hints;
            }
            if (wt.lines[i].rfind("stream ", 0) == 0 && InList(wt.lines[i].substr(7), kPraiseNumbers)) ++praise;
        }
        EXPECT_EQ(wrong, 3u);
        EXPECT_EQ(hints, 1u);
        // A praise after the third, sixth and ninth jar.
        EXPECT_EQ(praise, 3u);
        // The number of each filled jar is said.
        for (int32_t n : expected) {
            char clip[32];
            std::snprintf(clip, sizeof clip, "play ytps%d", 1900 + n);
            EXPECT_NE(std::find(wt.lines.begin(), wt.lines.end(), clip), wt.lines.end()) << clip;
        }
    }
    // Markers: wagon w lit as it ends, those before it too.
    std::vector<std::string> markers = Trace({"wagon done"});
    ASSERT_GE(markers.size(), 9u);
    for (size_t w = 0; w < 9; ++w)
        EXPECT_EQ(markers[w], w % 3 == 0   ? "wagon done, markers 2 1 1"
                              : w % 3 == 1 ? "wagon done, markers 2 2 1"
                                           : "wagon done, markers 2 2 2")
            << w;
    EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward 20", "reward 21", "reward 22"}));
    EXPECT_EQ(Trace({"movie ytpa200", "movie ytpl200"}),
              (std::vector<std::string>{"movie ytpa2001", "movie ytpa2002", "movie ytpa2003", "movie ytpa2004"}));
    // Back to the first wagon after each level.
    EXPECT_EQ(wagonsDoneAtOverlay, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(Trace({"post 4020"}), (std::vector<std::string>{"post 4020 4028", "post 4020 4028", "post 4020 4027"}));
    EXPECT_EQ(Trace({"number strip open"}).size(), 4u);
    EXPECT_EQ(Trace({"print"}), std::vector<std::string>{"print ytpe0245"});
    EXPECT_EQ(Pages().size(), 1u);
}

}  // namespace
