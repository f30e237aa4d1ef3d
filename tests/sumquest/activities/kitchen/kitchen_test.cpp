// Nibbet's Kitchen played as a child would, on the virtual clock: a child
// driver looks at the scene every quarter second and, when commands are on,
// presses what a child who knows the answer would (sometimes a wrong
// shaker first); the trace then tells what was said and shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "shell/AppGlue.h"
#include "AsbApp.h"
#include "world/ControlPanel.h"
#include "activities/kitchen/NibbetsKitchen.h"
#include "shell/SceneMedia.h"
#include "Random.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "world/WorldScene.h"
#include "activity_test.h"

namespace {

std::string Name(const char *prefix, int32_t n) { return prefix + std::to_string(n); }
std::string Clip(int32_t n) { return "ycks" + std::to_string(n); }

// The clip the pack's tables give an equation (see pack/kitchen.txt).
std::string EquationClip(bool takeAway, int32_t first, int32_t second) {
    char name[16];
    if (takeAway) std::snprintf(name, sizeof name, "ycks9%02d%d", first, second);
    else if (first == 10) std::snprintf(name, sizeof name, "ycks99%02d", second);
    else if (first == 11) std::snprintf(name, sizeof name, "ycks81%02d", second);
    else std::snprintf(name, sizeof name, "ycks7%d%02d", first, second);
    return name;
}

bool InList(const std::string &clip, std::initializer_list<int32_t> numbers) {
    for (int32_t n : numbers)
        if (clip == Clip(n)) return true;
    return false;
}

class KitchenTest : public ActivityTest {
protected:
    static NibbetsKitchen &K() { return SceneAs<NibbetsKitchen>(SCENE_KITCHEN); }

    // The game starts in the kitchen at level, after prepare.
    void StartAt(int32_t level, std::function<void()> prepare = nullptr) {
        ActivityTest::StartAt<NibbetsKitchen>(SCENE_KITCHEN, level, std::move(prepare));
    }

    // The child looks at the scene every 250 ms until `to` (0: to the end).
    void ChildPlays(uint32_t to) {
        ActivityTest::ChildPlays([this] { ChildStep(); }, to);
    }

    void PressNumbered(const char *prefix, int32_t n) {
        std::string name = Name(prefix, n);
        presses.push_back(name);
        if (!byMouse) {
            Press(name.c_str());
            return;
        }
        // A cupcake's hotspot rides on its picture: the corner of the
        // picture shown is the hotspot's origin.
        int32_t dx = 0, dy = 0;
        if (std::string(prefix) == "cupcake")
            for (int32_t kind : {kTrayFirst, kTraySecond, kTrayTakeAway}) {
                CupcakeTray &t = K().Tray(kind);
                if (t.IsSetUp() && n >= t.GetFirstNumber() && n < t.GetFirstNumber() + t.GetCount()) {
                    dx = t.GetCupcakeLeft(n);
                    dy = t.GetCupcakeTop(n);
                }
            }
        if (!ClickHotspotIn({"actscene", "kitchen"}, name, dx, dy)) missed.push_back(name);
    }

    // One press of a child who knows the answer.
    void ChildStep() {
        if (ChildWaits() || K().IsPaused()) return;
        if (instead && instead()) return;
        if (skipAfterReward && SkipOnceWhen([this] {
                return IsRewardEarned(skipAfterReward) && static_cast<int32_t>(Trace({"post 4020"}).size()) >= 3;
            }))
            return;
        NibbetsKitchen &k = K();
        KitchenCounts n = k.GetCounts();
        int32_t phase = k.GetPhase();
        if (phase != kCountAll && phase != kCountLeft) pickedWrong = false;
        if (phase == kCountFirst || phase == kCountTray) {
            if (!counting) ++problemsSeen;
            counting = true;
        } else {
            counting = false;
        }
        auto first = [&](int32_t tray, int32_t from, int32_t count, auto done) {
            for (int32_t i = from; i < from + count; ++i)
                if (!done(k.Tray(tray), i) && !k.Tray(tray).IsCupcakeEaten(i)) return i;
            return -1;
        };
        int32_t i = -1;
        switch (phase) {
        case kCountFirst:
            i = first(kTrayFirst, 0, n.a, [](CupcakeTray &t, int32_t c) { return t.IsCupcakePopped(c) != 0; });
            break;
        case kCountSecond:
            i = first(kTraySecond, n.a, n.b, [](CupcakeTray &t, int32_t c) { return t.IsCupcakePopped(c) != 0; });
            break;
        case kCountTray:
            i = first(kTrayTakeAway, 0, n.c, [](CupcakeTray &t, int32_t c) { return t.IsCupcakePopped(c) != 0; });
            break;
        case kCountAll:
        case kCountLeft: {
            int32_t correct = k.Answer() - 1;
            // The second problem of a level first tries one too few, the
            // third one too many.
            int32_t wrong = problemsSeen % 5 == 2 ? correct - 1 : problemsSeen % 5 == 3 ? correct + 1 : -1;
            if (!pickedWrong && wrong >= 0 && wrong < 12) {
                pickedWrong = true;
                wrongPicks.push_back({wrong, correct});
                PressNumbered("shaker", wrong);
            } else {
                PressNumbered("shaker", correct);
            }
            return;
        }
        case kTopSum:
            i = first(kTrayFirst, 0, n.a, [](CupcakeTray &t, int32_t c) { return t.HasTopping(c) != 0; });
            if (i < 0) i = first(kTraySecond, n.a, n.b, [](CupcakeTray &t, int32_t c) { return t.HasTopping(c) != 0; });
            break;
        case kTopLeft:
            i = first(kTrayTakeAway, 0, n.c, [](CupcakeTray &t, int32_t c) { return t.HasTopping(c) != 0; });
            break;
        default:
            break;
        }
        if (i >= 0) PressNumbered("cupcake", i);
    }

    // Runs before each of the child's presses; true: the child does
    // nothing else this time.
    std::function<bool()> instead;
    std::vector<std::string> presses;
    // Presses made with the mouse inside the pack's hotspots; the names it
    // could not find there.
    bool byMouse = false;
    std::vector<std::string> missed;
    std::vector<std::pair<int32_t, int32_t>> wrongPicks;
    int32_t skipAfterReward = 0;
    bool pickedWrong = false;
    bool counting = false;
    int32_t problemsSeen = 0;
};

// A problem as the trace tells it, from its "problem" line to the next.
struct ProblemTrace {
    bool takeAway = false;
    int32_t first = 0, second = 0;
    std::vector<std::string> lines;
};

std::vector<ProblemTrace> Problems(const std::vector<std::string> &trace) {
    std::vector<ProblemTrace> out;
    for (const std::string &line : trace) {
        int32_t x, y;
        if (std::sscanf(line.c_str(), "problem %d + %d", &x, &y) == 2) {
            out.push_back({false, x, y, {}});
        } else if (std::sscanf(line.c_str(), "problem %d - %d", &x, &y) == 2) {
            out.push_back({true, x, y, {}});
        } else if (!out.empty()) {
            out.back().lines.push_back(line);
        }
    }
    return out;
}

TEST_F(KitchenTest, ThreeLevelsPlayedThroughThenTheLastReplayedAndSkipped) {
    StartAt(0);
    replay.balloons = {"orange balloon", "orange balloon", "pink balloon"};
    ChildPlays(1500000);
    // Once the third level is replayed, "skip" ends it at once: the movie
    // of a level done before; the game closes after it.
    skipAfterReward = 13;
    QuitAfterReplays(4);
    // Frames 10 ms apart: the quarter of an hour passes sooner.
    SetFrameStep(10);
    EXPECT_EQ(Run("wait 100\ntype plumtreegoldfinchy\nkey press return\n" + Wait(1500000) + "close\n"), 0);
    SetFrameStep(2);
    EXPECT_TRUE(skipped);
    EXPECT_EQ(Trace({"kitchen skip"}).size(), 1u);

    std::vector<std::string> trace = Trace({""});
    std::vector<ProblemTrace> problems = Problems(trace);
    ASSERT_GE(problems.size(), 16u);
    // Five problems a level: two adding levels, then taking away.
    for (size_t p = 0; p < 15; ++p) {
        const ProblemTrace &pr = problems[p];
        SCOPED_TRACE("problem " + std::to_string(p));
        int32_t level = static_cast<int32_t>(p / 5);
        EXPECT_EQ(pr.takeAway, level == 2);
        int32_t limit = KitchenLimit(level);
        if (pr.takeAway) EXPECT_TRUE(pr.first - pr.second > 0 && pr.first <= limit);
        else EXPECT_TRUE(pr.first >= 1 && pr.second >= 1 && pr.first + pr.second <= limit);
        int32_t answer = pr.takeAway ? pr.first - pr.second : pr.first + pr.second;

        // Counting words after each pop: 1..a then 1..b, or 1..c.
        std::vector<std::string> counted, said;
        for (size_t i = 0; i + 1 < pr.lines.size(); ++i) {
            if (pr.lines[i] == "play ycks5002" && pr.lines[i + 1] == "app 3017 in Kitchen") {
                for (size_t j = i + 2; j < pr.lines.size(); ++j)
                    if (pr.lines[j].rfind("play ycks", 0) == 0) {
                        counted.push_back(pr.lines[j].substr(5));
                        break;
                    }
            }
        }
        std::vector<std::string> expected;
        auto words = [&](int32_t n) {
            for (int32_t k = 1; k <= n; ++k) expected.push_back(Clip(1219 + k));
        };
        if (pr.takeAway) {
            words(pr.first);
        } else {
            words(pr.first);
            words(pr.second);
        }
        EXPECT_EQ(counted, expected);
        // The trays' number words and the equation, in order.
        std::vector<std::string> numbers;
        auto word = [](int32_t n) { return n == 1 ? Clip(1311) : Clip(1298 + n); };
        for (const std::string &line : pr.lines)
            if (line.rfind("play ycks", 0) == 0 &&
                (line.substr(5) == word(pr.first) || line.substr(5) == word(pr.second)))
                numbers.push_back(line.substr(5));
        ASSERT_GE(numbers.size(), 2u);
        EXPECT_EQ(numbers[0], word(pr.first));
        std::string equation = "stream " + EquationClip(pr.takeAway, pr.first, pr.second);
        size_t eq = std::find(pr.lines.begin(), pr.lines.end(), equation) - pr.lines.begin();
        ASSERT_LT(eq, pr.lines.size()) << equation;
        // Toppings: one "ycks6003" per cupcake of the answer, after the
        // equation; then praise.
        size_t toppings = std::count(pr.lines.begin() + eq, pr.lines.end(), std::string("play ycks6003"));
        EXPECT_EQ(toppings, static_cast<size_t>(answer));
        bool praised = false;
        for (size_t j = eq; j < pr.lines.size() && !praised; ++j) {
            if (pr.lines[j].rfind("stream ycks", 0) != 0) continue;
            std::string clip = pr.lines[j].substr(7);
            praised = level < 2 ? InList(clip, {1059, 1060, 1061, 1062, 1063, 1064, 1065, 1071, 1072, 1073, 1075})
                                : InList(clip, {1066, 1067, 1069, 1070, 1077, 1078, 1079});
        }
        EXPECT_TRUE(praised);
    }
    // Wrong shakers: the hint says too few below the answer, too many
    // above, and the wrong one is never pressed again in its problem.
    ASSERT_GE(wrongPicks.size(), 4u);
    std::vector<std::string> hints;
    for (size_t i = 0; i < trace.size(); ++i)
        if (trace[i].rfind("wrong shaker", 0) == 0)
            for (size_t j = i + 1; j < trace.size(); ++j)
                if (trace[j].rfind("stream ycks", 0) == 0) {
                    hints.push_back(trace[j].substr(7));
                    break;
                }
    ASSERT_EQ(hints.size(), wrongPicks.size());
    for (size_t w = 0; w < hints.size(); ++w) {
        if (wrongPicks[w].first < wrongPicks[w].second)
            EXPECT_TRUE(InList(hints[w], {1044, 1045, 1048, 1052, 1103, 1104})) << hints[w];
        else
            EXPECT_TRUE(InList(hints[w], {1043, 1046, 1049, 1102, 1106, 1107, 1055, 1057})) << hints[w];
    }
    // Rewards once each, the level movies, then the repeat's movie.
    EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward 11", "reward 12", "reward 13"}));
    EXPECT_EQ(Trace({"movie"}),
              (std::vector<std::string>{"movie ycka2009", "movie ycka2010", "movie ycka2011", "movie ycka2012"}));
    EXPECT_EQ(Trace({"post 4020"}), (std::vector<std::string>{"post 4020 4028", "post 4020 4028", "post 4020 4027"}));
    EXPECT_EQ(Trace({"app 4025 in World"}).size(), 4u);
}


// How a visit starts: the first visit's explanation and three blinks of
// the progress picture, a return after a solved problem at once, a mouse
// press skipping the introduction.
// An adding level and the taking-away level played with the mouse: every
// cupcake and shaker pressed at a point inside its hotspot as the pack's
// files place it (a cupcake's on its picture), through the game's own hit
// test, and the balloon of the replay overlay likewise. Each level's five
// problems are solved (wrong shakers first in two where there is one), its
// reward earned.
TEST_F(KitchenTest, ALevelPlayedWithTheMouseOnThePacksHotspots) {
    struct Case {
        int32_t level, reward;
    } cases[] = {{0, 11}, {2, 13}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        ResetPlay();
        StartAt(c.level);
        byMouse = true;
        missed.clear();
        presses.clear();
        wrongPicks.clear();
        problemsSeen = 0;
        replay.byMouse = true;
        replay.balloons = {"pink balloon"};
        std::vector<int32_t> choices;
        watchers.push_back([&](VEvent &event) {
            if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == 4020)
                choices.push_back(static_cast<SAppEvent &>(event).mInt2);
        });
        ChildPlays(900000);
        QuitAfterAnswers(1);
        SetFrameStep(10);
        EXPECT_EQ(Run("wait 100\ntype plumtreegoldfinchy\nkey press return\n" + Wait(900000) + "close\n"), 0);
        SetFrameStep(2);
        EXPECT_TRUE(missed.empty()) << missed.front();
        EXPECT_TRUE(replay.clicked);
        // The level's problems, before the overlay's answer.
        std::vector<ProblemTrace> problems = Problems(TraceUntil("post 4020", {""}));
        EXPECT_EQ(problems.size(), 5u);
        // Each wrong shaker clicked was taken as wrong (one too few cannot
        // be picked when the answer is 0).
        EXPECT_GE(wrongPicks.size(), 1u);
        EXPECT_EQ(TraceUntil("post 4020", {"wrong shaker"}).size(), wrongPicks.size());
        EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward " + std::to_string(c.reward)}));
        EXPECT_EQ(ReplaysOpened(), 1u);
        EXPECT_EQ(choices, std::vector<int32_t>{kChoicePlayAgain});
        // Cupcakes and shakers alike went through the hit test.
        EXPECT_GT(std::count_if(presses.begin(), presses.end(),
                                [](const std::string &p) { return p.rfind("cupcake", 0) == 0; }),
                  10);
    }
}

TEST_F(KitchenTest, TheIntroductionByVisitAndItsSkip) {
    struct Case {
        const char *name;
        int32_t solved, firstVisit;
        bool space;
        std::vector<std::string> clips;
        size_t blinks;
    } cases[] = {
        {"first visit", 0, 1, false, {"stream ycks1000", "stream ycks1022"}, 6},
        {"solved before", 2, 1, false, {"stream ycks1002"}, 0},
        {"visited", 0, 0, false, {"stream ycks1001"}, 0},
        {"mouse press", 0, 1, true, {"stream ycks1000"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTrace::Clear();
        StartAt(0, [&c] {
            K().SetSolvedCount(c.solved);
            K().m_nFirstVisit = c.firstVisit;
        });
        int32_t progressFrame = -1;
        actions["look"] = [&] { progressFrame = K().Progress().IsVisible() ? K().Progress().GetFrame() : 0; };
        EXPECT_EQ(Run(std::string(c.space ? "wait 2200\nmouse click left 600 470\n" : "") + Wait(c.space ? 10000 : 12200) +
                      Do("look") + "close\n"),
                  0);
        EXPECT_EQ(TraceFrom("app 4007 in Kitchen", {"stream ycks10", "problem"}).size(), c.clips.size() + 1);
        std::vector<std::string> clips = TraceFrom("app 4007 in Kitchen", {"stream ycks10"});
        clips.resize(std::min(clips.size(), c.clips.size()));
        EXPECT_EQ(clips, c.clips);
        EXPECT_EQ(Trace({"blink"}).size(), c.blinks);
        if (c.blinks) {
            // 500 ms on, 500 ms off.
            std::vector<long> on = TimesOf("blink on"), off = TimesOf("blink off");
            ASSERT_EQ(on.size(), 3u);
            for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(off[i] - on[i], 500, 40);
        }
        if (c.space) { EXPECT_EQ(Trace({"skip timer"}).size(), 1u); }
        EXPECT_EQ(progressFrame, c.solved);
        EXPECT_EQ(Trace({"problem"}).size(), 1u);
    }
}

// The panel's choices in the first counting phase of level 1.
TEST_F(KitchenTest, ThePanelsChoices) {
    struct Case {
        int32_t choice, value;
        std::vector<std::string> expected;  // trace lines after the choice
        int32_t commands;                   // after it; -1: not looked at
    } cases[] = {
        {kChoiceClear, 0, {"post 3061 3064 -1", "tray 0 slides out", "app 3064 in Kitchen", "problem"}, -1},
        {kChoiceLevel, 2, {"post 3061 3065 2", "tray 0 slides out", "app 3065 in Kitchen", "problem"}, -1},
        {kChoiceClue, 0, {"stream ycks1084"}, 1},
        {kChoiceHowToPlay, 0, {"stream ycks8001"}, 1},
        {kChoiceSong, 0, {}, 1},
        {kChoicePrint, 0, {}, 1},
        {kChoiceNone, 0, {}, 1},
        {kChoiceWoods, 0, {"enter West Woods"}, -1},
        {kChoiceGarden, 0, {"enter Garden"}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        GameTrace::Clear();
        StartAt(0);
        int32_t commands = -1, paused = -1, level = -1;
        actions["open"] = [] { Press("CHP"); };
        actions["close"] = [&] {
            paused = K().IsPaused();
            GetWorldScene()->m_cPanel.CloseQuietly();
            Post(kEventOverlayClosed, c.choice, c.value);
        };
        actions["look"] = [&] {
            commands = AreCommandsAllowed();
            level = K().GetLevel();
        };
        EXPECT_EQ(Run(Wait(12200) + Do("open", 1000) + Do("close", 4000) + Do("look") + "close\n"), 0);
        EXPECT_EQ(paused, 1);
        std::vector<std::string> prefixes = {"post 3061", "tray 0 slides out", "app 3064", "app 3065", "problem",
                                             "stream ycks1084", "stream ycks8001", "enter"};
        std::vector<std::string> seen = TraceFrom("test close", prefixes);
        for (std::string &line : seen)
            if (line.rfind("problem", 0) == 0) line = "problem";
        EXPECT_EQ(seen, c.expected);
        if (c.commands >= 0) { EXPECT_EQ(commands, c.commands); }
        if (c.choice == kChoiceLevel) {
            EXPECT_EQ(level, 2);
            EXPECT_NE(Trace({"problem"}).back().find(" - "), std::string::npos);
        }
    }
}

// The prompter: the first-tray prompt 9.5 s after control passes to the
// child; the first press replaces it by the keep-counting prompt, later
// presses change nothing; a prompt due while a clip plays waits a period;
// the reminder after 30 s without the mouse; ambients every 10 s.
TEST_F(KitchenTest, PromptsByKindAndTheirTiming) {
    struct Case {
        const char *name;
        std::vector<std::pair<int, const char *>> acts;  // ms after control passes
        std::vector<std::pair<std::string, long>> due;   // prompt line, ms after control passes
    } cases[] = {
        {"no press", {}, {{"prompt 5001 5002", 9500}, {"prompt 5008 5009", 30000}}},
        {"presses", {{2000, "press0"}, {4000, "press1"}}, {{"prompt 5001 5006", 11500}}},
        {"talking", {{9300, "talk"}}, {{"prompt 5001 5002", 19000}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTrace::Clear();
        StartAt(0);
        actions["press0"] = [] { Press("cupcake0"); };
        actions["press1"] = [] { Press("cupcake1"); };
        actions["talk"] = [] { StreamClip(gVoiceSound, "ycks1000", nullptr); };
        // Control passes at the first 3028, about 10.6 s in; the acts are
        // timed from then.
        EXPECT_EQ(Run(Wait(10622) + [&] {
                          std::string s;
                          int last = 0;
                          for (auto &a : c.acts) {
                              s += Wait(a.first - last) + "type " + a.second + "\nkey press RETURN\n";
                              last = a.first;
                          }
                          return s + Wait(45000);
                      }() + "close\n"),
                  0);
        long t0 = TimeOf("app 3028 in Kitchen");
        ASSERT_GT(t0, 0);
        for (auto &d : c.due) {
            long t = TimeOf(d.first);
            ASSERT_GT(t, 0) << d.first;
            EXPECT_NEAR(t - t0, d.second, 150) << d.first;
        }
        if (std::string(c.name) == "presses") {
            EXPECT_EQ(Trace({"prompt 5001 5002"}).size(), 0u);
            EXPECT_EQ(Trace({"prompt 5001 5006"}).size(), 1u);
        }
        if (std::string(c.name) == "no press") {
            EXPECT_EQ(TraceFrom("prompt 5001 5002", {"stream"}).front(), "stream ycks1096");
            EXPECT_EQ(TraceFrom("prompt 5008 5009", {"stream"}).front(), "stream ycks6005");
        }
    }
}

// At level 3 before the eating, some ambient turns show a character with
// the other index's sound; the rest play an ambient clip.
TEST_F(KitchenTest, ALevelThreeAmbientAnimationSoundsTheOtherIndex) {
    StartAt(2);
    EXPECT_EQ(Run(Wait(200000) + "close\n"), 0);
    std::vector<std::string> turns = TraceFrom("", {"ambient", "play ycks200", "play ynvs505"});
    size_t animations = 0, clips = 0;
    for (size_t i = 0; i < turns.size(); ++i) {
        if (turns[i] == "ambient ycka2003") {
            ++animations;
            ASSERT_LT(i + 1, turns.size());
            EXPECT_EQ(turns[i + 1], "play ycks2002");
        } else if (turns[i] == "ambient ycka2002") {
            ++animations;
            ASSERT_LT(i + 1, turns.size());
            EXPECT_EQ(turns[i + 1], "play ycks2003");
        } else if (turns[i].rfind("play ynvs505", 0) == 0) {
            ++clips;
        }
    }
    EXPECT_GT(animations, 0u);
    EXPECT_GT(clips, 0u);
}

// A tray posts its event once, after both the sound and the move (a stray
// completion counts as one of the two); the card after its three; one
// released mid-slide posts nothing and stops listening.
TEST_F(KitchenTest, TraysAndTheCardPostTheirEventOnce) {
    struct Case {
        const char *name;
        int stray;     // completions delivered at the start
        bool release;  // released 300 ms in
        bool card;
        size_t posts;
    } cases[] = {
        {"tray", 0, false, false, 1}, {"tray, stray first", 1, false, false, 1},
        {"tray released", 0, true, false, 0}, {"card", 0, false, true, 1},
        {"card, stray first", 2, false, true, 1}, {"card released", 0, true, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTrace::Clear();
        StartAt(0);
        watchers.clear();
        auto tray = std::make_shared<CupcakeTray>();
        auto card = std::make_shared<KitchenSnap>();
        size_t posts = 0;
        int32_t sliding = -1;
        watchers.push_back([&](VEvent &event) {
            if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == 8990) ++posts;
        });
        actions["slide"] = [&] {
            SAppEvent done(8990, SString());
            if (c.card) {
                card->Show("ycka1005", 3);
                card->SnapIn(done);
                for (int i = 0; i < c.stray; ++i) {
                    SAppEvent stray(1501, SString());
                    card->HandleEvent(stray);
                }
            } else {
                tray->SetUp(kTraySecond, "ycka1005", "ycks1302", 2, 10);
                tray->SlideIn(done);
                for (int i = 0; i < c.stray; ++i) {
                    SAppEvent stray(2001, SString());
                    tray->HandleEvent(stray);
                }
            }
        };
        actions["release"] = [&] {
            if (!c.release) return;
            if (c.card) card->Release();
            else tray->Release();
        };
        actions["look"] = [&] {
            sliding = c.card ? card->IsSliding() : tray->IsSliding();
            tray->Release();
            card->Release();
        };
        EXPECT_EQ(Run(Wait(12200) + Do("slide", 300) + Do("release", 3000) + Do("look") + "close\n"), 0);
        EXPECT_EQ(posts, c.posts);
        EXPECT_EQ(sliding, 0);
    }
}

// The saved part: the level record and the three solved counts, 40 bytes;
// a count no level can hold comes back as 0.
TEST_F(KitchenTest, TheSavedPartIsFortyBytesAndComesBack) {
    NibbetsKitchen out, in;
    out.SetLevel(1);
    out.MarkCompleted(0);
    out.MarkVisited(1);
    out.SetSolvedCount(3);
    out.SetLevel(2);
    out.SetSolvedCount(9);
    out.SetLevel(1);
    EXPECT_EQ(SaveAndLoad(out, in), 40);
    EXPECT_EQ(in.GetLevel(), 1);
    EXPECT_EQ(in.IsCompleted(0), 1);
    EXPECT_EQ(in.WasVisited(1), 1);
    EXPECT_EQ(in.GetSolvedCountOf(0), 0);
    EXPECT_EQ(in.GetSolvedCountOf(1), 3);
    EXPECT_EQ(in.GetSolvedCountOf(2), 0);
}

// A child who solves a problem, leaves by the exit and comes back finds
// the problem count kept: the return's greeting and the progress picture.
TEST_F(KitchenTest, ComingBackKeepsTheProblemCount) {
    StartAt(0);
    ChildPlays(600000);
    bool left = false;
    instead = [&] {
        if (left || K().GetSolvedCount() != 1) return false;
        left = true;
        Press("exit scene");
        return true;
    };
    int32_t solved = -1;
    actions["ck"] = [] {};
    actions["look"] = [&] { solved = K().GetSolvedCount(); };
    // Back by cheat jump once the child is in the West Woods.
    EXPECT_EQ(Run("wait 100\ntype plumtreegoldfinchy\nkey press RETURN\n" + Wait(60000) + "type ww\nkey press RETURN\n" +
                  Wait(3000) + "type ck\nkey press RETURN\n" + Wait(2500) + Do("look") + "close\n"),
              0);
    EXPECT_TRUE(left);
    EXPECT_EQ(solved, 1);
    std::vector<std::string> exits = TraceFrom("press exit scene in Kitchen", {"play ycks108"});
    ASSERT_FALSE(exits.empty());
    EXPECT_TRUE(InList(exits.front().substr(5, 8), {1080, 1081, 1082, 1083})) << exits.front();
    std::vector<std::string> greetings;
    for (const std::string &line : Trace({"stream ycks100"}))
        if (line == "stream ycks1000" || line == "stream ycks1001" || line == "stream ycks1002") greetings.push_back(line);
    ASSERT_EQ(greetings.size(), 2u);
    EXPECT_EQ(greetings[0], "stream ycks1000");
    EXPECT_EQ(greetings[1], "stream ycks1002");
}

// "skip" acts only when a click could: not over the open panel, not during
// a level end (a second replay overlay would open over the first).
TEST_F(KitchenTest, SkipActsOnlyWhenAClickCould) {
    struct Case {
        const char *name;
        std::string script;
        size_t skips, overlays;
    } cases[] = {
        {"playing", Do("skip", 6000), 1, 1},
        {"panel open", Do("open", 1000) + Do("skip", 2000), 0, 0},
        {"twice", Do("skip", 400) + Do("skip", 6000), 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTrace::Clear();
        StartAt(0);
        actions["open"] = [] { Press("CHP"); };
        EXPECT_EQ(Run("wait 100\ntype plumtreegoldfinchy\nkey press RETURN\n" + Wait(12100) + c.script + "close\n"),
                  0);
        EXPECT_EQ(Trace({"kitchen skip"}).size(), c.skips);
        EXPECT_EQ(Trace({"app 4025 in World"}).size(), c.overlays);
    }
}

// A cheat jump away while a tray slides in leaves no tray listening; the
// kitchen entered again plays on.
TEST_F(KitchenTest, AJumpAwayMidSlideLeavesNoTrayBehind) {
    StartAt(0, [] { K().SetSolvedCount(1); });
    int32_t slidingBefore = -1, sliding = -1, commands = -1;
    watchers.push_back([&](VEvent &event) {
        if (slidingBefore < 0 && event.GetType() == kEventKey && static_cast<SKeyEvent &>(event).GetChar() == 'w')
            slidingBefore = K().Tray(kTrayFirst).IsSliding();
        if (event.GetType() == kEventText && static_cast<STextEvent &>(event).GetText() == "ww")
            sliding = K().Tray(kTrayFirst).IsSliding();
    });
    actions["look"] = [&] { commands = AreCommandsAllowed(); };
    // The return greeting is short: the tray slides in about 1.5 s after
    // the kitchen shows.
    EXPECT_EQ(Run("wait 100\ntype plumtreegoldfinchy\nkey press RETURN\n" + Wait(2300) + "type ww\nkey press RETURN\n" +
                  Wait(3000) + "type ck\nkey press RETURN\n" + Wait(6000) + Do("look") + "close\n"),
              0);
    EXPECT_EQ(slidingBefore, 1);
    EXPECT_EQ(sliding, 0);
    EXPECT_EQ(Trace({"tray 0 slides in"}).size(), 2u);
    EXPECT_EQ(commands, 1);
}


// Random input: presses and moves at random points (mostly over the trays,
// shelf and signs), space bars and waits; a way out is answered by a cheat
// jump back. No box, no soft lock (commands off with nothing pending, or
// off for ten virtual minutes).
class KitchenRandomInput : public KitchenTest, public ::testing::WithParamInterface<int> {};

TEST_P(KitchenRandomInput, NeverStopsTheChild) {
    std::mt19937 random(static_cast<uint32_t>(GetParam()));
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::string script = "wait 100\ntype plumtreegoldfinchy\nkey press RETURN\nwait 3000\n";
    for (int i = 0; i < 2000; ++i) {
        int kind = pick(0, 19);
        int x, y;
        if (kind < 8) {
            x = pick(20, 620), y = pick(236, 360);  // trays and card
        } else if (kind < 12) {
            x = pick(30, 600), y = pick(35, 100);  // shelf
        } else if (kind < 14) {
            x = pick(240, 520), y = pick(190, 230);  // signs
        } else {
            x = pick(0, 639), y = pick(45, 479);  // anywhere but the panel's tab
        }
        if (kind == 19) script += "key press SPACE\n";
        else if (kind == 18) script += "mouse move " + std::to_string(x) + " " + std::to_string(y) + "\n";
        else script += "mouse click left " + std::to_string(x) + " " + std::to_string(y) + "\n";
        script += Wait(pick(0, 19) < 19 ? pick(20, 600) : pick(1000, 10000));
        if (i % 100 == 99) script += "type ck\nkey press RETURN\n" + Wait(2500);
    }
    StartAt(0);
    ChildPlays(0);
    // A child who knows the answers takes one look in three, so that every
    // phase and level is reached between the random presses.
    instead = [&] { return pick(0, 2) != 0; };
    for (int i = 0; i < 20; ++i)
        replay.balloons.push_back(pick(0, 1) ? "pink balloon" : pick(0, 1) ? "orange balloon" : "blue balloon");
    onLook = [&] { probe.Look(); };
    // Frames 20 ms apart: the virtual minutes pass sooner.
    SetFrameStep(20);
    EXPECT_EQ(Run(script + "close\n"), 0);
    SetFrameStep(2);
    EXPECT_EQ(probe.locked, "");
    EXPECT_EQ(Trace({"box"}), std::vector<std::string>{});
    EXPECT_GT(Trace({"press cupcake"}).size(), 20u);
    EXPECT_GT(Trace({"press shaker"}).size(), 2u);
    EXPECT_GT(Trace({"app 4025 in World"}).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, KitchenRandomInput, ::testing::Values(1, 2, 3));


// A tray whose count has no row in the cupcake places ends in the fatal
// box naming the table and the key (never row 0's places).
TEST_F(KitchenTest, ATrayWithoutPlacesEndsInTheFatalBox) {
    StartAt(0);
    CupcakeTray tray;
    actions["tray"] = [&] { tray.SetUp(kTrayFirst, "ycka1005", "ycks1310", 12, 0); };
    std::string title, text;
    EXPECT_FATAL_STOP(Run(Wait(3000) + Do("tray") + "close\n"), title, text);
    EXPECT_EQ(title, "Fatal Error, Program Must Abort");
    EXPECT_NE(text.find("CKCupCor.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("\"12\""), std::string::npos) << text;
    EndStoppedApp();
}

}  // namespace
