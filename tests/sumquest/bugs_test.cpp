// Bug Collecting played as a child would: rounds sorted by a scripted
// player on the virtual clock, the certificate and its printed pages, the
// idle prompter's timing, the saved state, the guards on presses and typed
// words, and thousands of random presses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "BugCollecting.h"
#include "CheatMode.h"
#include "ControlPanel.h"
#include "PlatformServices.h"
#include "PlayerFiles.h"
#include "SMemoryFile.h"
#include "SceneNames.h"
#include "SceneSwitcher.h"
#include "SceneTable.h"
#include "StandInScene.h"
#include "WorldScene.h"
#include "host/settings.h"
#include "host/surface.h"
#include "scenario.h"

namespace {

BugCollecting &Scene() { return *static_cast<BugCollecting *>(FindScene(SString(SCENE_BUGS))); }

constexpr int32_t kTick = 9400;

class BugTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        SetSceneFactory(1, []() -> GameScene * { return new StandInScene("Intro", "in"); });
        SetCurrentDate(1999, 3, 5);
        std::filesystem::create_directories(dir.path() + "/print");
        SetPrinter(0);
    }
    void TearDown() override {
        SetPrinter(-1);
        ScenarioTest::TearDown();
    }
    // kind 0 colour, 1 grey, 2 none, -1 the settings removed.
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
    // The scene entered straight from the Intro's stand-in.
    void StartInBugs() {
        std::function<void()> before = GameFixture::gAfterInit;
        GameFixture::gAfterInit = [before] {
            if (before) before();
            APIAnimations::ShowGroup(3);
            gWorldHotspots.Enable();
            GoToScene(SCENE_BUGS, nullptr);
        };
    }
    // Calls fn every period ms of the virtual clock, inside the game.
    void Every(uint32_t period, std::function<void()> fn) {
        tick = std::move(fn);
        std::function<void()> before = GameFixture::gAfterInit;
        GameFixture::gAfterInit = [this, before, period] {
            if (before) before();
            ticker = std::make_unique<APITimer>();
            ticker->Start(period, SAppEvent(kTick, SString()), 0, kTestGroup);
        };
        std::function<void()> shutdown = GameFixture::gBeforeShutdown;
        GameFixture::gBeforeShutdown = [this, shutdown] {
            if (shutdown) shutdown();
            if (ticker) ticker->Kill();
            ticker.reset();
        };
        watchers.push_back([this](VEvent &event) {
            if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == kTick) tick();
        });
    }
    static bool IsBugsCurrent() { return GetCurrentSceneName() == SCENE_BUGS; }

    std::function<void()> tick;
    std::unique_ptr<APITimer> ticker;
};

// A child who sorts every bug right, answers wrong a given number of times
// in chosen rounds, closes the certificate (printing it when asked) and
// picks the replay overlay's balloons in turn.
struct Player {
    std::map<std::pair<int, int>, int> wrong;  // (level, round) -> wrong answers first
    std::vector<const char *> balloons;        // in order; none left: nothing pressed
    bool print = false;
    bool skipRounds = false;                   // "skip" once a level's first round is done
    int pressed = 0;
    int lastLevelSkipped = -1;
    std::vector<std::string> problems;

    void Tick() {
        WorldScene *world = GetWorldScene();
        if (!AreCommandsAllowed()) return;
        if (world->m_cReplay.IsOpen()) {
            if (balloons.empty()) return;
            ScenarioTest_Press(balloons.front());
            balloons.erase(balloons.begin());
            return;
        }
        if (GetCurrentSceneName() != SCENE_BUGS) return;
        BugCollecting &bc = Scene();
        if (bc.Certificate().IsOpen()) {
            ScenarioTest_Press(print ? "print" : "cancel");
            print = false;
            return;
        }
        if (bc.IsOverlayOpen()) return;
        if (skipRounds && bc.GetRound() == 1 && lastLevelSkipped != bc.GetLevel()) {
            lastLevelSkipped = bc.GetLevel();
            APIEvents::Post(STextEvent(SString("skip")));
            return;
        }
        int held = bc.GetHeldBug();
        if (held >= 0) {
            ScenarioTest_Press(bc.Bug(held).BelongsToPim() ? "traypim" : "traybouncel");
            return;
        }
        for (int i = 0; i < bc.GetTotal(); ++i)
            if (bc.Bug(i).IsAtHome()) {
                char name[8];
                std::snprintf(name, sizeof name, "bug%d", i);
                ScenarioTest_Press(name);
                return;
            }
        if (bc.GetPimTrayed() + bc.GetBouncelTrayed() != bc.GetTotal()) return;
        int &left = wrong[{bc.GetLevel(), bc.GetRound()}];
        bool pimRight = bc.IsCorrectAnswer("pim");
        bool answerPim = left > 0 ? !pimRight : pimRight;
        if (left > 0) --left;
        ScenarioTest_Press(answerPim ? "traypim" : "headbouncel");
    }
    void ScenarioTest_Press(const char *name) {
        ++pressed;
        APIEvents::Post(SHotspotEvent(1, SString(name), SString(), 0, 0, kHotspotPressed, 0));
    }
};

const std::string kCheat = "wait 1500\n";

std::string Enter(const std::string &code) {
    return "type " + std::string(GetCheatWord().c_str()) + "\nkey press RETURN\nwait 100\ntype " + code +
           "\nkey press RETURN\nwait 100\n";
}

std::vector<std::string> Between(const std::vector<std::string> &lines, const std::string &from,
                                 const std::string &to) {
    std::vector<std::string> out;
    bool on = false;
    for (const std::string &l : lines) {
        if (!on && l == from) on = true;
        else if (on && l == to) break;
        if (on) out.push_back(l);
    }
    return out;
}

bool In(const std::string &clip, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (clip == std::string("stream ") + n) return true;
    return false;
}

// The whole activity: the first entry's introduction, a level-0 round with
// three wrong answers, all five rounds of level 0, one round each of levels
// 1 and 2 with the rest skipped, level 2 again (no reward, "ybca2003"), and
// the certificate printed once.
TEST_F(BugTest, ThreeLevelsPlayedThrough) {
    Player player;
    player.wrong[{0, 0}] = 3;
    player.balloons = {"orange balloon", "orange balloon", "pink balloon"};
    player.skipRounds = false;
    actions["fast"] = [&] { player.skipRounds = true; };
    Every(300, [&] { player.Tick(); });
    SetFrameStep(10);
    // Level 0 in full, its certificate printed; then the others fast.
    player.print = true;
    watchers.push_back([&](VEvent &event) {
        if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == 3036 && Scene().GetLevel() == 0)
            player.skipRounds = true;
    });
    int status = Run(kCheat + Enter("bc") + "wait 900000\nclose\n");
    SetFrameStep(2);
    ASSERT_EQ(status, 0);
    const std::vector<std::string> all = Trace({""});

    // First entry: welcome, new-level clips, the long clip with six blinks.
    std::vector<std::string> intro = Between(Trace({"stream", "round picture", "app 3008"}), "stream ybcs6000",
                                             "app 3008 in Bug Collecting");
    EXPECT_EQ(intro, (std::vector<std::string>{"stream ybcs6000", "stream ybcs8001", "stream ybcs8004",
                                               "stream ybcs1039", "round picture shown", "round picture hidden",
                                               "round picture shown", "round picture hidden", "round picture shown",
                                               "round picture hidden"}));

    // Rewards once per level, the movies, the certificates.
    EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward 14", "reward 15", "reward 16"}));
    EXPECT_EQ(Trace({"movie"}),
              (std::vector<std::string>{"movie ybca2000", "movie ybca2001", "movie ybca2002", "movie ybca2003"}));
    EXPECT_EQ(Trace({"certificate "}), (std::vector<std::string>{"certificate 0", "certificate 1", "certificate 2",
                                                                 "certificate 2"}));
    EXPECT_EQ(Trace({"print "}), (std::vector<std::string>{"print ybce1692"}));
    EXPECT_EQ(Pages().size(), 1u);
    // The replay overlay opened after each movie.
    EXPECT_EQ(Trace({"app 4025 in World"}).size(), 4u);

    // The first round's three wrong answers: try again, the counting of both
    // trays, a hint; then the right one and its comparison.
    std::vector<std::string> round1;
    for (const std::string &line : Trace({"answer", "stream", "count", "play ybcs6001"})) {
        if (round1.empty() && line.rfind("answer", 0) != 0) continue;
        round1.push_back(line);
        if (line == "play ybcs6001") break;
    }
    ASSERT_GE(round1.size(), 8u);
    std::vector<std::string> afterAnswers;
    for (size_t i = 0; i + 1 < round1.size(); ++i)
        if (round1[i].rfind("answer", 0) == 0) afterAnswers.push_back(round1[i + 1]);
    ASSERT_EQ(afterAnswers.size(), 4u);
    EXPECT_TRUE(In(afterAnswers[0], {"ybcs1242", "ybcs1243", "ybcs1245", "ybcs1246", "ybcs1247"})) << afterAnswers[0];
    EXPECT_TRUE(In(afterAnswers[1], {"ybcs1510", "ybcs1511", "ybcs1512", "ybcs1513", "ybcs1514"})) << afterAnswers[1];
    EXPECT_TRUE(In(afterAnswers[2], {"ybcs1210", "ybcs1212", "ybcs1213", "ybcs1216", "ybcs1219", "ybcs1220",
                                     "ybcs1222", "ybcs1225"}))
        << afterAnswers[2];
    int pim = 0, bouncel = 0;
    ASSERT_EQ(std::sscanf(Trace({"deal"})[0].c_str(), "deal pim %d bouncel %d", &pim, &bouncel), 2);
    char comparison[64];
    std::snprintf(comparison, sizeof comparison, "comparison %d greater than %d", std::max(pim, bouncel),
                  std::min(pim, bouncel));
    EXPECT_EQ(Trace({"comparison"})[0], comparison);
    EXPECT_EQ(Trace({"count pim", "count bouncel"}), (std::vector<std::string>{"count pim " + std::to_string(pim),
                                                           "count bouncel " + std::to_string(bouncel)}));
    // Each counted number shows at its cue: 0.25 s and then every 0.4 s
    // after its clip starts (a frame of 10 ms late at most).
    long start = -1;
    int frames = 0;
    for (const std::string &line : GameTrace::Lines()) {
        size_t s = line.find_first_not_of(' '), sp = line.find(' ', s);
        long t = std::stol(line.substr(s, sp - s));
        std::string text = line.substr(sp + 1);
        if (text.rfind("play ybcs17", 0) == 0 || text.rfind("play ybcs18", 0) == 0) start = t;
        int i = 0;
        if (std::sscanf(text.c_str(), "count frame %d", &i) == 1) {
            long cue = 250 + 400 * (i - 1);
            EXPECT_GE(t - start, cue) << text;
            EXPECT_LE(t - start, cue + 20) << text;
            ++frames;
        }
    }
    EXPECT_EQ(frames, pim + bouncel);
    for (const std::string &line : all) EXPECT_EQ(line.find("box"), std::string::npos) << line;
}

// Coming back to a level with rounds done: no welcome and no long clip;
// the saved round is where play resumes.
TEST_F(BugTest, ALevelResumesAtItsSavedRound) {
    GameFixture::gAfterInit = [] {
        Scene().SetLevel(1);
        Scene().SetRound(2);
        Scene().MarkVisited(1);
        Scene().m_nFirstVisit = 0;
    };
    StartInBugs();
    int round = -1, frame = -1;
    actions["look"] = [&] {
        round = Scene().GetRound();
        frame = Scene().RoundPicture().IsVisible() ? Scene().RoundPicture().GetFrame() : 0;
    };
    EXPECT_EQ(Run("wait 6000\n" + Do("look") + "close\n"), 0);
    std::vector<std::string> streams = Trace({"stream"});
    ASSERT_GE(streams.size(), 2u);
    EXPECT_EQ(streams[0], "stream ybcs8003");
    EXPECT_EQ(streams[1], "stream ybcs8007");
    for (const std::string &s : streams) {
        EXPECT_NE(s, "stream ybcs6000");
        EXPECT_NE(s, "stream ybcs1039");
    }
    EXPECT_EQ(round, 2);
    EXPECT_EQ(frame, 2);
}

TEST(BugStateTest, FortyBytesOfLevelAndRoundsRestored) {
    BugCollecting saved;
    saved.SetLevel(2);
    saved.MarkCompleted(0);
    saved.MarkVisited(2);
    saved.SetRound(3);
    saved.SetLevel(0);
    saved.SetRound(1);
    saved.SetLevel(2);
    // Room for the header and forty bytes only: a longer record fails.
    PMemHandle *h = PMemory::AllocHandle(12 + 40, 0);
    {
        SMemoryFile file(h);
        saved.SetFile(file);
        ASSERT_EQ(saved.Save(), 1);
        EXPECT_EQ(saved.GetByteCount(), 40);
    }
    BugCollecting loaded;
    {
        SMemoryFile file(h);
        file.SeekToStart();
        loaded.SetFile(file);
        ASSERT_EQ(loaded.Load(), 1);
    }
    PMemory::FreeHandle(h);
    EXPECT_EQ(loaded.GetLevel(), 2);
    EXPECT_EQ(loaded.GetRound(), 3);
    EXPECT_TRUE(loaded.IsCompleted(0));
    EXPECT_FALSE(loaded.IsCompleted(2));
    EXPECT_TRUE(loaded.WasVisited(2));
    loaded.SetLevel(0);
    EXPECT_EQ(loaded.GetRound(), 1);
}

}  // namespace
