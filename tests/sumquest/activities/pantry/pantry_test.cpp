// Tumbo's Pantry played as a child would, on the virtual clock: a child
// driver looks at the scene every quarter second and carries baskets onto
// jars (some onto a wrong jar first); the trace then tells what was said,
// shown and earned. Also the places of jars, lids and baskets, the moves
// of the rows and layers, presses by hotspot, the saved part, the guard on
// "skip", leaving mid-sequence, and thousands of random presses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "shell/AppGlue.h"
#include "AsbApp.h"
#include "world/ControlPanel.h"
#include "Random.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "activities/pantry/TumbosPantry.h"
#include "world/WorldScene.h"
#include "activity_test.h"

namespace {


bool InList(const std::string &clip, std::initializer_list<int32_t> numbers) {
    for (int32_t n : numbers)
        if (clip == "ytps" + std::to_string(n)) return true;
    return false;
}

const std::initializer_list<int32_t> kWrongClipNumbers[3] = {
    {1028, 1029, 1030, 1031}, {1110, 1112, 1032, 1034}, {1036, 1037, 1115, 1039}};
const std::initializer_list<int32_t> kPraiseNumbers = {1040, 1041, 1042, 1045, 1046, 1048, 1049, 1050, 1051};

class PantryTest : public ActivityTest {
protected:
    static TumbosPantry &P() { return SceneAs<TumbosPantry>(SCENE_PANTRY); }

    void SetUp() override {
        ActivityTest::SetUp();
        SetPrinter(0);
    }
    void TearDown() override {
        SetPrinter(-1);
        ActivityTest::TearDown();
    }

    // The game starts in the pantry at level, after prepare.
    void StartAt(int32_t level, std::function<void()> prepare = nullptr) {
        ActivityTest::StartAt<TumbosPantry>(SCENE_PANTRY, level, std::move(prepare));
    }

    // The child looks at the scene every 250 ms until `to` (0: to the end).
    void ChildPlays(uint32_t to) {
        ActivityTest::ChildPlays([this] { ChildStep(); }, to);
    }

    // A press on the named hotspot: its event posted, or with byMouse the
    // mouse pressed inside it as the pack's files place it (a jar's or
    // basket's on the corner of the picture it shows).
    void PressSpot(const std::string &name) {
        if (!byMouse) {
            Press(name.c_str());
            return;
        }
        bool ok = false;
        if (P().NumberStrip().IsOpen()) {
            ok = ClickHotspot("TPNumStr", name);
        } else {
            int32_t dx = 0, dy = 0;
            const int32_t slot = name.back() - '0';
            if (name.rfind("basket", 0) == 0) {
                dx = P().BasketAt(slot).GetLeft();
                dy = P().BasketAt(slot).GetTop();
            } else if (name.rfind("jar", 0) == 0) {
                dx = P().Jar(slot).GetLeft();
                dy = P().Jar(slot).GetTop();
            }
            ok = ClickHotspotIn({"actscene", "pantry"}, name, dx, dy);
        }
        if (!ok) missed.push_back(name);
    }

    // One press of a child who knows the numbers.
    void ChildStep() {
        if (ChildWaits()) return;
        if (P().NumberStrip().IsOpen()) {
            PressSpot(stripPresses.empty() ? "close" : stripPresses.front().c_str());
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
                PressSpot("basket" + std::to_string(s));
                return;
            }
            return;
        }
        // The first baskets of a wagon go onto a wrong jar first.
        if (p.GetJarsFilled() < wrongFirst && !wrongDone[held]) {
            wrongDone[held] = true;
            PressSpot("jar" + std::to_string((held + 1) % 10));
            return;
        }
        wrongDone[held] = false;
        PressSpot("jar" + std::to_string(held));
    }

    std::function<bool()> instead;
    std::vector<std::string> stripPresses;
    bool wrongDone[10] = {};
    int32_t wrongFirst = 0;
    bool byMouse = false;
    std::vector<std::string> missed;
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
    replay.balloons = {"orange balloon", "orange balloon", "pink balloon"};
    stripPresses = {"print"};
    wrongFirst = 3;
    ChildPlays(3000000);
    QuitAfterReplays(4);
    std::vector<int32_t> wagonsDoneAtOverlay;
    watchers.push_back([&](VEvent &event) {
        if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == kEventReplayOverlay)
            wagonsDoneAtOverlay.push_back(P().GetWagonsDone());
    });
    // Once the third level is replayed, "skip" ends it at once.
    instead = [&] {
        return SkipOnceWhen([] { return IsRewardEarned(22) && Trace({"post 4020"}).size() >= 3 && P().IsWagonInPlay(); });
    };
    SetFrameStep(10);
    EXPECT_EQ(Run(CheatOn() + Wait(3000000) + "close\n"), 0);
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
        if (wt.level == 0) { EXPECT_EQ(poured, expected); }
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

// A level played with the mouse: every basket, jar and button of the number
// strip pressed at a point inside its hotspot as the pack's files place it,
// through the game's own hit test; a wrong jar first for three baskets of
// each wagon; the strip printed; the replay overlay's balloon likewise.
// Level 1 (the highlighted basket first) and level 3 (any order).
TEST_F(PantryTest, ALevelPlayedWithTheMouseOnThePacksHotspots) {
    struct Case {
        int32_t level, reward;
    } cases[] = {{0, 20}, {2, 22}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        ResetPlay();
        for (const std::string &page : Pages()) std::filesystem::remove(page);
        StartAt(c.level);
        byMouse = true;
        missed.clear();
        stripPresses = {"print"};
        wrongFirst = 3;
        replay.byMouse = true;
        replay.balloons = {"pink balloon"};
        ChildPlays(1200000);
        QuitAfterAnswers(1);
        SetFrameStep(10);
        EXPECT_EQ(Run(CheatOn() + Wait(1200000) + "close\n"), 0);
        SetFrameStep(2);
        EXPECT_TRUE(missed.empty()) << missed.front();
        EXPECT_TRUE(replay.clicked);
        // Three wagons before the overlay's answer.
        std::vector<WagonTrace> wagons = Wagons(TraceUntil("post 4020", {""}));
        ASSERT_EQ(wagons.size(), 3u);
        for (const WagonTrace &wt : wagons) {
            size_t poured = 0, wrong = 0;
            for (const std::string &line : wt.lines) {
                poured += line.rfind("pour basket ", 0) == 0;
                wrong += line == "app 3023 in Pantry";
            }
            EXPECT_EQ(poured, 10u);
            EXPECT_EQ(wrong, 3u);
        }
        EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward " + std::to_string(c.reward)}));
        EXPECT_EQ(Trace({"number strip open"}).size(), 1u);
        EXPECT_EQ(Pages().size(), 1u);
        EXPECT_EQ(Trace({"post 4020"}), std::vector<std::string>{"post 4020 4027"});
    }
}

// ---- presses ------------------------------------------------------------------

// What a press does by hotspot and by whether a basket (slot 3) is carried,
// at level 2 (any order): pick up, take home (with or without the drop
// sound), pour, a wrong drop, or nothing (names whose number selects no
// basket or jar among them).
TEST_F(PantryTest, APressActsByHotspotAndCarriedBasket) {
    struct Case {
        const char *name;
        bool carry;
        int32_t held;      // the carried basket afterwards
        bool dropSound;    // "ynvx001" after the press
        bool wrong;        // 3023 after the press
        bool pour;
    } cases[] = {
        {"basket3", false, 3, false, false, false},  {"basket5", true, -1, true, false, false},
        {"jar3", true, -1, false, false, true},      {"jar4", true, -1, true, true, false},
        {"wagon", true, -1, false, false, false},    {"exit scene", true, -1, true, true, false},
        {"CHP", true, -1, true, true, false},        {"jar3", false, -1, false, false, false},
        {"basket12", true, 3, false, false, false},  {"jar12", true, 3, false, false, false},
        {"basket12", false, -1, false, false, false}, {"wagon", false, -1, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.carry ? ", carrying" : ""));
        GameTrace::Clear();
        StartAt(1);
        actions["carry"] = [&] {
            if (c.carry) P().HandleHotspot(SString("basket3"), 100, 300);
        };
        actions["press"] = [&] { Press(c.name); };
        int32_t held = -2, commands = -1;
        bool cursorHidden = false;
        actions["look"] = [&] {
            held = P().GetHeldBasket();
            commands = AreCommandsAllowed();
            cursorHidden = IsGameCursorHidden() != 0;
        };
        EXPECT_EQ(Run(Wait(10000) + Do("carry", 300) + Do("press", 3500) + Do("look") + "close\n"), 0);
        EXPECT_EQ(held, c.held);
        EXPECT_EQ(cursorHidden, c.held >= 0);
        std::vector<std::string> after = TraceFrom("test press", {"play ynvx001", "app 3023", "pour basket", "play ynvs5001"});
        EXPECT_EQ(std::count(after.begin(), after.end(), "play ynvx001"), c.dropSound ? 1 : 0);
        EXPECT_EQ(std::count(after.begin(), after.end(), "app 3023 in Pantry"), c.wrong ? 1 : 0);
        EXPECT_EQ(std::count(after.begin(), after.end(), "pour basket 4"), c.pour ? 1 : 0);
        EXPECT_EQ(std::count(after.begin(), after.end(), "play ynvs5001"), !c.carry && c.held >= 0 ? 1 : 0);
        // Nothing under way leaves the child without clicks.
        if (c.held < 0) { EXPECT_EQ(commands, 1); }
        EXPECT_EQ(Trace({"box"}), std::vector<std::string>{});
    }
}

// Level 1 lets only the highlighted basket be taken: at first the one of
// the smallest number, after its pour the next, highlighted and spoken a
// second later.
TEST_F(PantryTest, LevelOneGuidesBasketByBasket) {
    StartAt(0);
    std::vector<int32_t> highlighted;
    std::vector<int32_t> heldAfter;
    auto look = [&] {
        int32_t h = -1;
        for (int32_t s = 0; s < 10; ++s)
            if (P().BasketAt(s).IsHighlightShown()) h = s;
        highlighted.push_back(h);
        heldAfter.push_back(P().GetHeldBasket());
    };
    actions["look"] = look;
    actions["five"] = [&] { Press("basket5"); };
    actions["zero"] = [&] { Press("basket0"); };
    actions["jar0"] = [&] { Press("jar0"); };
    actions["one"] = [&] { Press("basket1"); };
    EXPECT_EQ(Run(Wait(10000) + Do("look") + Do("five", 300) + Do("look") + Do("zero", 300) + Do("look") +
                  Do("jar0", 6000) + Do("look") + Do("one", 300) + Do("look") + "close\n"),
              0);
    EXPECT_EQ(highlighted, (std::vector<int32_t>{0, 0, -1, 1, -1}));
    EXPECT_EQ(heldAfter, (std::vector<int32_t>{-1, -1, 0, -1, 1}));
    // The next basket is spoken a second after the pour's end.
    long poured = TimeOf("app 3029 in Pantry"), spoken = TimeOf("play ytps1902");
    ASSERT_GT(poured, 0);
    EXPECT_NEAR(spoken - poured, 1000, 100);
}

// A filled jar says its number when pressed or hovered, but not at
// level 3, where its number shows only once it is filled.
TEST_F(PantryTest, JarsAreSilentAtLevelThree) {
    struct Case {
        int32_t level;
        bool hover;
        bool spoken;
    } cases[] = {{1, false, true}, {1, true, true}, {2, false, false}, {2, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + (c.hover ? " hover" : " press"));
        GameTrace::Clear();
        StartAt(c.level);
        bool labelBefore = true, labelAfter = false;
        actions["pour"] = [&] {
            labelBefore = P().Jar(3).Label().GetObject() != nullptr;
            P().HandleHotspot(SString("basket3"), 100, 300);
            P().HandleHotspot(SString("jar3"), 100, 300);
        };
        actions["jar"] = [&] {
            labelAfter = P().Jar(3).Label().GetObject() != nullptr;
            if (c.hover) Hotspot("jar3", kHotspotEntered);
            else Press("jar3");
        };
        EXPECT_EQ(Run(Wait(10000) + Do("pour", 6000) + Do("jar", 3000) + "close\n"), 0);
        std::vector<std::string> said = TraceFrom("test jar", {"play ytps1904"});
        EXPECT_EQ(said.size(), c.spoken ? 1u : 0u);
        EXPECT_FALSE(labelBefore);
        EXPECT_EQ(labelAfter, c.level == 2);
    }
}

// A basket taken home posts its event once, after the move of body and
// label and the drop sound; picked up on the way, it posts nothing and
// stops listening.
TEST_F(PantryTest, APickupCutsAReturnHomeOff) {
    struct Case {
        bool cut;
        bool sound;
        size_t posts;
    } cases[] = {{false, true, 1}, {false, false, 1}, {true, true, 0}, {true, false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cut ? "cut" : "whole") + (c.sound ? " with sound" : ""));
        GameTrace::Clear();
        StartAt(1);
        watchers.clear();
        size_t posts = 0;
        bool registered = true;
        watchers.push_back([&](VEvent &event) {
            if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == 8990) ++posts;
        });
        actions["home"] = [&] {
            PantryBasket &b = P().BasketAt(3);
            b.PickUp(nullptr, 320, 240);
            SAppEvent done(8990, SString());
            b.ReturnHome(&done, c.sound ? 1 : 0);
        };
        actions["cut"] = [&] {
            if (c.cut) P().BasketAt(3).PickUp(nullptr, 320, 240);
        };
        actions["look"] = [&] { registered = P().BasketAt(3).IsRegistered(); };
        EXPECT_EQ(Run(Wait(10000) + Do("home", 100) + Do("cut", 3000) + Do("look") + "close\n"), 0);
        EXPECT_EQ(posts, c.posts);
        EXPECT_FALSE(registered);
    }
}

// ---- the level's end ---------------------------------------------------------------

// A level ended by "skip" after its first pour: the end movies (the slow
// machine's variants after "bad"), then the number strip by printer kind:
// the colour strip or the black one printed from its button, or no strip
// at all and the replay overlay at once.
TEST_F(PantryTest, TheNumberStripByPrinterKind) {
    struct Case {
        int kind;
        bool slow;
        const char *printed;  // null: no strip
        const char *movie;
    } cases[] = {
        {0, false, "print ytpe0245", "movie ytpa2001"},
        {1, true, "print ytpe0246", "movie ytpl2001"},
        {2, false, nullptr, "movie ytpa2001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        GameTrace::Clear();
        for (const std::string &page : Pages()) std::filesystem::remove(page);
        SetPrinter(c.kind);
        StartAt(0);
        int32_t stripHit = -1;
        std::string hit;
        actions["pour"] = [] {
            P().HandleHotspot(SString("basket0"), 100, 300);
            P().HandleHotspot(SString("jar0"), 100, 300);
        };
        actions["look"] = [&] {
            stripHit = P().NumberStrip().IsOpen();
            SString at;
            APIHotspots::NameAt(320, 100, at);
            hit = at.c_str();
        };
        actions["strip"] = [] { Press("overlay"); };
        actions["print"] = [] { Press("print"); };
        std::string script = CheatOn() +
                             std::string(c.slow ? "type bad\nkey press RETURN\n" : "") + Wait(10000) +
                             Do("pour", 6000) + Do("skip", 27000) + Do("look", 2000) + Do("strip", 500) +
                             Do("print", 3000) + "close\n";
        EXPECT_EQ(Run(script), 0);
        EXPECT_EQ(Trace({"pantry skip"}).size(), 1u);
        std::vector<std::string> movies = Trace({"movie"});
        ASSERT_EQ(movies.size(), 2u);
        EXPECT_TRUE(movies[0].rfind("movie ytpa201", 0) == 0) << movies[0];
        EXPECT_EQ(movies[1], c.movie);
        std::vector<std::string> ends = TraceFrom(movies[1], {"number strip", "print", "post 4025", "press"});
        ends.erase(std::remove_if(ends.begin(), ends.end(),
                                  [](const std::string &line) { return line.find(" in Pantry") != std::string::npos; }),
                   ends.end());
        if (c.printed) {
            // Open over the scene, commands off while it explains; a press
            // on the strip itself does nothing, the button prints and closes.
            EXPECT_EQ(stripHit, 1);
            std::vector<std::string> opening = TraceFrom("number strip open", {"commands", "stream ytpd"});
            opening.resize(3);
            EXPECT_EQ(opening, (std::vector<std::string>{"stream ytpd1134", "stream ytpd1135", "commands on"}));
            EXPECT_EQ(hit, "overlay");
            EXPECT_EQ(ends, (std::vector<std::string>{"number strip open", "press overlay on number strip",
                                                      "press print on number strip", c.printed,
                                                      "number strip closed", "post 4025 0"}));
            EXPECT_EQ(Pages().size(), 1u);
        } else {
            EXPECT_EQ(ends, (std::vector<std::string>{"number strip skipped", "post 4025 0"}));
            EXPECT_TRUE(Pages().empty());
        }
        EXPECT_EQ(Trace({"reward"}), std::vector<std::string>{"reward 20"});
    }
}

// "skip" acts only while a wagon is played and a click could act: not
// under the panel, not during the level's end or over the number strip
// (a second end would open a second strip and a second replay overlay).
TEST_F(PantryTest, SkipActsOnlyWhileAWagonIsPlayed) {
    struct Case {
        const char *name;
        std::string script;
        size_t skips, overlays;
    } cases[] = {
        {"playing", Do("skip", 15000), 1, 1},
        {"twice", Do("skip", 200) + Do("skip", 15000), 1, 1},
        {"panel open", Do("open", 1000) + Do("skip", 5000), 0, 0},
        {"carrying", Do("carry", 300) + Do("skip", 5000), 0, 0},
        // The second while the end's movies play, the third over the open
        // number strip (commands on there).
        {"level end", Do("skip", 6000) + Do("skip", 5500) + Do("skip", 3000), 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTrace::Clear();
        StartAt(1);
        actions["open"] = [] { Press("CHP"); };
        actions["carry"] = [] { P().HandleHotspot(SString("basket2"), 100, 300); };
        int32_t stripCommands = -1;
        actions["strip"] = [&] {
            if (!P().NumberStrip().IsOpen()) return;
            stripCommands = AreCommandsAllowed();
            Press("close");
        };
        EXPECT_EQ(Run(CheatOn() + Wait(10000) + c.script +
                      Do("strip", 5000) + "close\n"),
                  0);
        if (c.overlays) { EXPECT_EQ(stripCommands, 1); }
        EXPECT_EQ(Trace({"pantry skip"}).size(), c.skips);
        EXPECT_EQ(Trace({"number strip open"}).size(), c.overlays);
        EXPECT_EQ(Trace({"app 4025 in World"}).size(), c.overlays);
    }
}

// ---- the panel's choices and the prompts ---------------------------------------

// What the pantry does with each choice of the control panel, opened at
// level 2 while a wagon is played.
TEST_F(PantryTest, EachChoiceOfThePanel) {
    struct Case {
        int32_t choice, value;
        std::vector<std::string> expected;  // lines after the choice
        int32_t commands;                   // at the end; -1: not looked at
    } cases[] = {
        {kChoiceSong, 0, {"play ytps6007"}, 1},
        {kChoiceClue, 0, {"stream ytps107"}, 1},
        {kChoiceHowToPlay, 0, {"stream ytps1005"}, 1},
        {kChoicePrint, 0, {"print ytpe0245"}, 1},
        {kChoiceNone, 0, {}, 1},
        {kChoiceClear, 0, {"layers out", "wagon 0 of level 1", "layers in", "app 3013 in Pantry"}, 1},
        {kChoiceLevel, 2, {"layers out", "wagon 0 of level 2", "layers in", "stream ytps1007"}, 1},
        {kChoiceWoods, 0, {"enter West Woods"}, -1},
        {kChoiceGarden, 0, {"enter Garden"}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        GameTrace::Clear();
        for (const std::string &page : Pages()) std::filesystem::remove(page);
        StartAt(1);
        int32_t paused = -1, commands = -1, level = -1;
        actions["open"] = [] { Press("CHP"); };
        actions["close"] = [&] {
            paused = P().IsOverlayOpen();
            GetWorldScene()->m_cPanel.CloseQuietly();
            Post(kEventOverlayClosed, c.choice, c.value);
        };
        actions["look"] = [&] {
            commands = AreCommandsAllowed();
            level = P().GetLevel();
        };
        EXPECT_EQ(Run(Wait(10000) + Do("open", 1000) + Do("close", 16000) + Do("look") + "close\n"), 0);
        EXPECT_EQ(paused, 1);
        std::vector<std::string> seen;
        for (const std::string &line : TraceFrom("test close", {"play ytps6", "stream ytps10", "print", "layers", "wagon", "app 3013",
                                                                "enter"})) {
            // One line a layer's sequence, and a clue's number left open.
            if (line.rfind("layers", 0) == 0) {
                std::string kind = line.substr(0, line.find(" on "));
                if (!seen.empty() && seen.back() == kind) continue;
                seen.push_back(kind);
            } else {
                seen.push_back(line.rfind("stream ytps107", 0) == 0 ? "stream ytps107" : line);
            }
        }
        seen.resize(std::min(seen.size(), c.expected.size()));
        EXPECT_EQ(seen, c.expected);
        if (c.commands >= 0) { EXPECT_EQ(commands, c.commands); }
        EXPECT_EQ(level, c.choice == kChoiceLevel ? 2 : 1);
        EXPECT_EQ(Pages().size(), c.choice == kChoicePrint ? 1u : 0u);
    }
}

// Once a wagon is played: a reminder 10 s on and again 15 s after it ends
// (level 3 has its own), an idle prompt after 30 s without the mouse; the
// first pour of the wagon ends the reminders, not the idle prompts.
TEST_F(PantryTest, RemindersAndIdlePrompts) {
    struct Case {
        const char *name;
        int32_t level;
        bool pour;
        std::vector<std::pair<std::string, long>> due;  // clip, ms after play began
        size_t reminders;                               // within 40 s
    } cases[] = {
        {"level 2", 1, false, {{"reminder", 10000}, {"stream ytps6013", 30000}}, 2},
        {"level 3", 2, false, {{"stream ytps1104", 10000}}, 2},
        {"poured", 1, true, {{"stream ytps6013", 30000}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTrace::Clear();
        StartAt(c.level);
        actions["pour"] = [&] {
            if (!c.pour) return;
            P().HandleHotspot(SString("basket4"), 100, 300);
            P().HandleHotspot(SString("jar4"), 100, 300);
        };
        EXPECT_EQ(Run(Wait(10000) + Do("pour", 40000) + "close\n"), 0);
        long t0 = TimeOf("app 3015 in Pantry");
        ASSERT_GT(t0, 0);
        std::vector<long> reminders;
        for (const char *clip : {"stream ytps1101", "stream ytps1102", "stream ytps1104"})
            for (long t : TimesOf(clip)) reminders.push_back(t - t0);
        std::sort(reminders.begin(), reminders.end());
        while (!reminders.empty() && reminders.back() > 40000) reminders.pop_back();
        EXPECT_EQ(reminders.size(), c.reminders);
        // The second after the first's clip and 15 s.
        if (reminders.size() == 2) {
            EXPECT_TRUE(reminders[1] - reminders[0] > 15000 && reminders[1] - reminders[0] < 16500);
        }
        for (auto &d : c.due) {
            if (d.first == "reminder") {
                EXPECT_NE(std::find_if(reminders.begin(), reminders.end(),
                                       [&](long t) { return std::labs(t - d.second) <= 100; }),
                          reminders.end())
                    << d.second;
            } else {
                long t = TimeOf(d.first);
                ASSERT_GT(t, 0) << d.first;
                EXPECT_NEAR(t - t0, d.second, 100) << d.first;
            }
        }
    }
}

// ---- leaving and coming back --------------------------------------------------

// A cheat jump away in the middle of anything leaves nothing of the pantry
// listening (a jar's lid, a basket's pour, a sliding row, the layers, the
// number strip); the pantry entered again plays on.
TEST_F(PantryTest, AJumpAwayMidSequenceLeavesNothingBehind) {
    struct Case {
        const char *name;
        std::string before;  // after the cheat word and 5 s in the pantry
        std::function<bool()> busy;
    } cases[] = {
        {"pour", Do("pour", 700), [] { return P().BasketAt(0).IsRegistered() || P().Jar(0).IsRegistered(); }},
        {"layers", Do("skip", 1000), [] { return P().Layers().IsPlaying(); }},
        {"slide", Do("skip", 5000), [] { return P().FrontRow().IsSliding() || P().WaitingRow().IsSliding(); }},
        {"strip", Do("skip", 12000), [] { return P().NumberStrip().IsOpen() != 0; }},
        {"lids", "", [] {
             for (int32_t s = 0; s < 10; ++s)
                 if (P().Jar(s).IsRegistered()) return true;
             return false;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTrace::Clear();
        // The lids wobble while the first wagon's song plays.
        StartAt(0);
        actions["pour"] = [] {
            P().HandleHotspot(SString("basket0"), 100, 300);
            P().HandleHotspot(SString("jar0"), 100, 300);
        };
        bool busyBefore = false, busyAfter = true;
        int32_t registered = -1, commands = -1;
        // The first key of the jump: the pantry is still current.
        watchers.push_back([&](VEvent &event) {
            if (!busyBefore && event.GetType() == kEventKey && static_cast<SKeyEvent &>(event).GetChar() == 'w')
                busyBefore = c.busy();
        });
        actions["look"] = [&] {
            busyAfter = c.busy();
            registered = 0;
            for (int32_t s = 0; s < 10; ++s)
                registered += P().Jar(s).IsRegistered() + P().BasketAt(s).IsRegistered() + P().WaitingBasket(s).IsRegistered();
        };
        actions["back"] = [&] { commands = AreCommandsAllowed(); };
        // The lids wobble during the first song; the rest once play began.
        std::string start = CheatOn() + Wait(std::string(c.name) == "lids" ? 3900 : 10000);
        EXPECT_EQ(Run(start + c.before + "type ww\nkey press RETURN\n" + Wait(3000) + Do("look") +
                      "type tp\nkey press RETURN\n" + Wait(9000) + Do("back") + "close\n"),
                  0);
        EXPECT_TRUE(busyBefore);
        EXPECT_FALSE(busyAfter);
        EXPECT_EQ(registered, 0);
        EXPECT_EQ(commands, 1);
        EXPECT_EQ(Trace({"box"}), std::vector<std::string>{});
        EXPECT_EQ(Trace({"post 4025"}), std::vector<std::string>{});
    }
}

// The saved part: the level record and the three wagon counts, 40 bytes;
// a count no level can hold comes back as 0.
TEST_F(PantryTest, TheSavedPartIsFortyBytesAndComesBack) {
    TumbosPantry out, in;
    out.SetLevel(2);
    out.MarkCompleted(1);
    out.MarkVisited(2);
    out.SetWagonsDone(2);
    out.SetLevel(0);
    out.SetWagonsDone(7);
    out.SetLevel(1);
    out.SetWagonsDone(1);
    EXPECT_EQ(SaveAndLoad(out, in), 40);
    EXPECT_EQ(in.GetLevel(), 1);
    EXPECT_EQ(in.IsCompleted(1), 1);
    EXPECT_EQ(in.IsCompleted(0), 0);
    EXPECT_EQ(in.WasVisited(2), 1);
    EXPECT_EQ(in.GetWagonsDoneOf(0), 0);
    EXPECT_EQ(in.GetWagonsDoneOf(1), 1);
    EXPECT_EQ(in.GetWagonsDoneOf(2), 2);
}

// A child who finishes a wagon, leaves by the exit and comes back finds
// the second wagon: no song, the greeting of a level part done, the
// numbers 11 to 20 and the first marker lit.
TEST_F(PantryTest, ComingBackResumesTheWagon) {
    StartAt(1);
    ChildPlays(600000);
    bool left = false;
    instead = [&] {
        if (left || P().GetWagonsDone() != 1 || !P().IsWagonInPlay()) return false;
        left = true;
        Press("exit scene");
        return true;
    };
    std::vector<int32_t> numbers, markers;
    actions["look"] = [&] {
        for (int32_t s = 0; s < 10; ++s) numbers.push_back(P().BasketAt(s).GetNumber());
        for (int32_t i = 0; i < 3; ++i) markers.push_back(P().GetMarkerFrame(i));
    };
    EXPECT_EQ(Run(CheatOn() + Wait(80000) + "type ww\nkey press RETURN\n" +
                  Wait(3000) + "type tp\nkey press RETURN\n" + Wait(2500) + Do("look") + "close\n"),
              0);
    ASSERT_TRUE(left);
    std::vector<std::string> exits = TraceFrom("press exit scene in Pantry", {"play ytps113"});
    ASSERT_FALSE(exits.empty());
    EXPECT_TRUE(InList(exits.front().substr(5, 8), {1131, 1132, 1133})) << exits.front();
    std::vector<std::string> visits;
    for (const std::string &line : Trace({"stream ytps100", "play ytps6007"}))
        if (line == "stream ytps1000" || line == "stream ytps1001" || line == "stream ytps1002" || line == "play ytps6007")
            visits.push_back(line);
    EXPECT_EQ(visits, (std::vector<std::string>{"play ytps6007", "stream ytps1000", "stream ytps1002"}));
    EXPECT_EQ(numbers, (std::vector<int32_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(markers, (std::vector<int32_t>{2, 1, 1}));
}

// ---- random input -------------------------------------------------------------

// Presses and moves at random points (mostly over the jars and the
// wagon), space bars and waits, on a fast and on a slow machine; a way out
// is answered by a cheat jump back. No box, no soft lock (commands off
// with nothing pending, or off for ten virtual minutes).
// Even seeds play on a slow machine.
class PantryRandomInput : public PantryTest, public ::testing::WithParamInterface<int> {};

TEST_P(PantryRandomInput, NeverStopsTheChild) {
    std::mt19937 random(static_cast<uint32_t>(GetParam()));
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::string script = CheatOn();
    if (GetParam() % 2 == 0) script += "type bad\nkey press RETURN\n";
    script += "wait 3000\n";
    for (int i = 0; i < 2000; ++i) {
        int kind = pick(0, 19);
        int x, y;
        if (kind < 8) {
            x = pick(150, 530), y = pick(45, 275);  // jars
        } else if (kind < 14) {
            x = pick(30, 560), y = pick(280, 400);  // baskets and wagon
        } else {
            x = pick(0, 639), y = pick(45, 479);  // anywhere but the panel's tab
        }
        if (kind == 19) script += "key press SPACE\n";
        else if (kind >= 17) script += "mouse move " + std::to_string(x) + " " + std::to_string(y) + "\n";
        else script += "mouse click left " + std::to_string(x) + " " + std::to_string(y) + "\n";
        script += Wait(pick(0, 19) < 19 ? pick(20, 600) : pick(1000, 10000));
        if (i % 100 == 99) script += "type tp\nkey press RETURN\n" + Wait(2500);
    }
    StartAt(0);
    ChildPlays(0);
    // A child who knows the numbers takes one look in three, so that every
    // wagon and level is reached between the random presses.
    instead = [&] { return pick(0, 2) != 0; };
    for (int i = 0; i < 20; ++i)
        replay.balloons.push_back(pick(0, 1) ? "pink balloon" : pick(0, 1) ? "orange balloon" : "blue balloon");
    // The jump typed after every hundred actions starts a new visit
    // wherever the child is, which is part of what this run tries. Between
    // the last wagon's end and the replay overlay, though, the level's end
    // plays for many seconds with commands off, and a jump there ends the
    // level unfinished: on some seeds every finished level was cut so, and
    // the run never reached a level's end to check. A jump typed in that
    // stretch is held back (noted in the trace); every other one acts.
    struct LevelEndWatch : VEventHandler {
        size_t seen = 0;
        bool ending = false;
        int32_t HandleEvent(VEvent &event) override {
            const std::vector<std::string> &lines = GameTrace::Lines();
            for (; seen < lines.size(); ++seen) {
                const std::string &line = lines[seen];
                if (line.find(" wagon done, markers 2 2 2") != std::string::npos) ending = true;
                if (line.find(" app 4025 in World") != std::string::npos ||
                    line.find(" leave Tumbo's Pantry") != std::string::npos)
                    ending = false;
            }
            if (ending && event.GetType() == kEventText &&
                static_cast<STextEvent &>(event).GetText() == SString("tp")) {
                GameTrace::Line("test held tp");
                event.SetHandled();
            }
            return 1;
        }
    };
    static LevelEndWatch watch;
    watch = LevelEndWatch();
    std::function<void()> enter = GameFixture::gAfterInit, leave = GameFixture::gBeforeShutdown;
    GameFixture::gAfterInit = [enter] {
        if (enter) enter();
        APIEvents::AddHandler(&watch, 2);
    };
    GameFixture::gBeforeShutdown = [leave] {
        APIEvents::RemoveHandler(&watch);
        if (leave) leave();
    };
    onLook = [&] { probe.Look(); };
    // Frames 20 ms apart: the virtual minutes pass sooner.
    SetFrameStep(20);
    EXPECT_EQ(Run(script + "close\n"), 0);
    SetFrameStep(2);
    EXPECT_EQ(probe.locked, "");
    EXPECT_EQ(Trace({"box"}), std::vector<std::string>{});
    EXPECT_GT(Trace({"press basket"}).size(), 20u);
    EXPECT_GT(Trace({"pour basket"}).size(), 10u);
    EXPECT_GT(Trace({"app 4025 in World"}).size(), 0u);
    // Most jumps act: the run still starts visits anew in mid-play.
    EXPECT_GT(Trace({"cheat jump Tumbo's Pantry"}).size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PantryRandomInput, ::testing::Values(1, 2, 3, 4));

}  // namespace
