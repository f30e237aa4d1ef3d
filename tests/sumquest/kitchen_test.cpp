// Nibbet's Kitchen played as a child would, on the virtual clock: a child
// driver looks at the scene every quarter second and, when commands are on,
// presses what a child who knows the answer would (sometimes a wrong
// shaker first); the trace then tells what was said and shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "AppGlue.h"
#include "AsbApp.h"
#include "ControlPanel.h"
#include "NibbetsKitchen.h"
#include "Random.h"
#include "SceneNames.h"
#include "SceneSwitcher.h"
#include "WorldScene.h"
#include "scenario.h"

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

class KitchenTest : public ScenarioTest {
protected:
    static NibbetsKitchen &K() { return *static_cast<NibbetsKitchen *>(FindScene(SString(SCENE_KITCHEN))); }

    // The game starts in the kitchen at level, after prepare.
    void StartAt(int32_t level, std::function<void()> prepare = nullptr) {
        GameFixture::gAfterInit = [this, level, prepare] {
            startNow = GetAppNow();
            SeedRandom(4242);
            SetFastPerformance();
            K().SetLevel(level);
            if (prepare) prepare();
            GoToScene(SCENE_KITCHEN, nullptr);
        };
    }

    // The child looks at the scene every 250 ms until `to`. One timer,
    // started again each time: timers started long before they are due
    // would sort behind later short ones.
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
            ChildStep();
            if (GetAppNow() - startNow < to) poll->Start(250, SAppEvent(kPollEvent, SString()), 1, kTestGroup);
        });
    }

    void PressNumbered(const char *prefix, int32_t n) {
        std::string name = Name(prefix, n);
        presses.push_back(name);
        Press(name.c_str());
    }

    // One press of a child who knows the answer.
    void ChildStep() {
        if (GetCurrentSceneName() != SString(SCENE_KITCHEN)) return;
        WorldScene *world = GetWorldScene();
        if (quitAfterMovies &&
            Trace({"app 4025 in World"}).size() >= static_cast<size_t>(quitAfterMovies)) {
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
        if (!AreCommandsAllowed() || K().IsPaused() || world->m_cPanel.IsOpen()) return;
        if (skipAfterReward && IsRewardEarned(skipAfterReward) && !skipped &&
            static_cast<int32_t>(Trace({"post 4020"}).size()) >= 3) {
            skipped = true;
            APIEvents::Post(STextEvent(SString("skip")));
            return;
        }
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

    static constexpr int32_t kPollEvent = 8999;
    std::unique_ptr<APITimer> poll;
    uint32_t startNow = 0;
    std::vector<std::string> presses;
    std::vector<std::string> replayBalloons;
    std::vector<std::pair<int32_t, int32_t>> wrongPicks;
    bool replayPressed = false;
    int32_t skipAfterReward = 0;
    int32_t quitAfterMovies = 0;
    bool skipped = false;
    bool quitting = false;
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
    replayBalloons = {"orange balloon", "orange balloon", "pink balloon"};
    ChildPlays(1500000);
    // Once the third level is replayed, "skip" ends it at once: the movie
    // of a level done before; the game closes after it.
    skipAfterReward = 13;
    quitAfterMovies = 4;
    EXPECT_EQ(Run("wait 100\ntype plumtreegoldfinchy\nkey press return\n" + Wait(1500000) + "close\n"), 0);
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

}  // namespace
