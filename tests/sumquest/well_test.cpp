// The Wishing Well played as a child would, on the virtual clock: a child
// driver looks at the scene every quarter second and, when commands are on,
// clicks a character without a granted wish, then drags the set with the
// wished number into the well (sometimes a wrong one first); the trace
// tells what was said and shown. Smaller cases check the well's rules
// directly: the turn order, the sets, the placing of a granted set, the
// introduction kinds and the waits for fidgeting characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "APIShuffle.h"
#include "AppGlue.h"
#include "AsbApp.h"
#include "ControlPanel.h"
#include "Random.h"
#include "SOSFile.h"
#include "SceneMedia.h"
#include "SceneNames.h"
#include "SceneSwitcher.h"
#include "WishingWell.h"
#include "WorldScene.h"
#include "scenario.h"

namespace {

const char *const kNames[5] = {"fennick", "pim", "nibbet", "bouncel", "glumbly"};
const std::string kCheat = "wait 100\ntype plumtreegoldfinchy\nkey press RETURN\n";

std::string SetName(int32_t n) { return "set of " + std::to_string(n); }

class WellTest : public ScenarioTest {
protected:
    static WishingWell &W() { return *static_cast<WishingWell *>(FindScene(SString(SCENE_WISHING_WELL))); }

    // The game starts in the scene (the well unless given) at level, after
    // prepare.
    void StartAt(int32_t level, std::function<void()> prepare = nullptr, const char *scene = SCENE_WISHING_WELL) {
        GameFixture::gAfterInit = [level, prepare, scene] {
            SeedRandom(4242);
            SetFastPerformance();
            W().SetLevel(level);
            if (prepare) prepare();
            GoToScene(scene, nullptr);
        };
    }

    // The child looks at the scene every 250 ms on one timer started again
    // each time (timers started long before they are due would sort behind
    // later short ones).
    void ChildPlays() {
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
        watchers.push_back([this](VEvent &event) {
            if (event.GetType() != kEventApp || static_cast<SAppEvent &>(event).mInt1 != kPollEvent) return;
            event.SetHandled();
            if (onPoll) onPoll();
            ChildStep();
            poll->Start(250, SAppEvent(kPollEvent, SString()), 1, kTestGroup);
        });
    }

    void Pressed(const std::string &name) {
        presses.push_back(name);
        Press(name.c_str());
    }

    // One look of a child who knows the answer.
    void ChildStep() {
        WorldScene *world = GetWorldScene();
        if (quitAfterMovies && Trace({"app 4025 in World"}).size() >= static_cast<size_t>(quitAfterMovies)) {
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
        if (GetCurrentSceneName() == SString(SCENE_EAST_WOODS) && !entered) {
            entered = true;
            Press("Wishing Well");
            return;
        }
        if (GetCurrentSceneName() != SString(SCENE_WISHING_WELL) || W().IsPaused()) return;
        if (instead && instead()) return;
        WishingWell &w = W();
        const int32_t level = w.GetLevel();
        if (w.IsCarrying()) {
            Pressed("well");
            return;
        }
        if (w.GetWisher().GetLength() == 0) {
            for (int32_t i = 0; i < 5; ++i)
                if (!w.IsGranted(level, i)) {
                    Pressed(kNames[i]);
                    return;
                }
            return;
        }
        // A wish is pending: the first wishes of the run get a wrong set
        // dragged in first.
        int32_t t = 0;
        if (wrongFirst > 0 && lastWrongCode != w.GetWishCode() + 100 * w.GetGrantedCount(level)) {
            lastWrongCode = w.GetWishCode() + 100 * w.GetGrantedCount(level);
            --wrongFirst;
            t = 1;
        }
        Pressed(SetName(w.GetSetValue(t) + 5 * level));
    }

    static constexpr int32_t kPollEvent = 8999;
    std::unique_ptr<APITimer> poll;
    std::function<bool()> instead;
    std::function<void()> onPoll;
    std::vector<std::string> presses;
    std::vector<std::string> replayBalloons;
    int32_t quitAfterMovies = 0;
    int32_t wrongFirst = 0;
    int32_t lastWrongCode = -1;
    bool replayPressed = false;
    bool quitting = false;
    bool entered = false;
};

// The lines of the trace that say a clip ("<who> says <clip>" or
// "<who> points and says <clip>"), as "<who> <clip>".
std::vector<std::string> Said(const std::vector<std::string> &lines) {
    std::vector<std::string> out;
    for (const std::string &line : lines) {
        char who[32], clip[32];
        if (std::sscanf(line.c_str(), "%31s says %31s", who, clip) == 2 ||
            std::sscanf(line.c_str(), "%31s points and says %31s", who, clip) == 2)
            out.push_back(std::string(who) + " " + clip);
    }
    return out;
}

// Entered from the East Woods' "Wishing Well", the three levels are played
// through and the last one once more: the right sets granted, wrong drops
// hinted at every second time, a reward per level exactly once, the repeat's
// movie, the first visit's lines in order.
TEST_F(WellTest, ThreeLevelsFromTheEastWoodsThenTheLastReplayed) {
    StartAt(0, nullptr, SCENE_EAST_WOODS);
    ChildPlays();
    replayBalloons = {"orange balloon", "orange balloon", "pink balloon"};
    quitAfterMovies = 4;
    wrongFirst = 5;
    SetFrameStep(10);
    EXPECT_EQ(Run(kCheat + "type ew\nkey press RETURN\n" + Wait(1500000) + "close\n"), 0);
    SetFrameStep(2);
    EXPECT_TRUE(quitting);

    std::vector<std::string> trace = Trace({""});
    // The first visit: the movie, six lines, three sets one by one, the
    // instructions, three more lines with the first visit's animation, then
    // a prompt to choose a character.
    std::vector<std::string> intro;
    for (const std::string &line : TraceFrom("app 4007 in Well", {""}))
        if (line.rfind("movie", 0) == 0 || line.rfind("set ", 0) == 0 || line.find(" says ") != std::string::npos ||
            line == "post 2019")
            intro.push_back(line);
    std::vector<std::string> expected = {
        "movie ywia2041",       "bouncel says ywis1013", "pim says ywis1014",    "glumbly says ywis1015",
        "nibbet says ywis1016", "fennick says ywis1017", "pim says ywis1018",    "set ",
        "set ",                 "set ",                  "fennick says ywis1026", "bouncel says ywis1027",
        "pim says ywis1028",    "fennick says ywis1051", "glumbly says ywis1052", "nibbet says ywis1053",
        "post 2019"};
    ASSERT_GE(intro.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(intro[i].substr(0, expected[i].size()), expected[i]) << i;

    // Every wish granted the set of the wished number, at each level the
    // numbers of one shuffled pass.
    std::vector<int32_t> wishes;
    for (const std::string &line : trace) {
        int32_t n;
        if (std::sscanf(line.c_str(), "wish %d", &n) == 1) wishes.push_back(n);
    }
    ASSERT_GE(wishes.size(), 20u);
    for (int32_t level = 0; level < 3; ++level) {
        std::multiset<int32_t> got(wishes.begin() + 5 * level, wishes.begin() + 5 * level + 5);
        if (level == 0) {
            for (int32_t v = 2; v <= 5; ++v) EXPECT_GE(got.count(v), 1u) << v;
            EXPECT_EQ(got.count(1), 0u);
        } else {
            EXPECT_EQ(got, (std::multiset<int32_t>{1, 2, 3, 4, 5})) << level;
        }
    }
    EXPECT_EQ(Trace({"granted count 5"}).size(), 4u);

    // Wrong drops 1, 3 and 5 get the wisher's hint (row 1, 3, 1 of the
    // hints), 2 and 4 only the sound.
    std::vector<std::string> hints;
    for (const std::string &s : Said(trace))
        if (s.find(" ywis4") != std::string::npos) hints.push_back(s.substr(s.size() - 1));
    EXPECT_EQ(Trace({"wrong drop"}).size(), 5u);
    EXPECT_EQ(hints, (std::vector<std::string>{"1", "3", "1"}));

    // Rewards 0, 1, 2 once each; the level movies, then the repeat's.
    EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward 0", "reward 1", "reward 2"}));
    EXPECT_EQ(Trace({"movie"}), (std::vector<std::string>{"movie ywia2041", "movie ywia2036", "movie ywia2037",
                                                          "movie ywia2038", "movie ywia2039"}));
    for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(IsRewardEarned(r), 1) << r;
    EXPECT_EQ(Trace({"app 4025 in World"}).size(), 4u);
    EXPECT_EQ(Trace({"box"}), std::vector<std::string>{});
    if (getenv("WELL_DUMP")) ADD_FAILURE();
}

}  // namespace
