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

#include "activities/bugs/BugCollecting.h"
#include "AsbApp.h"
#include "shell/CheatMode.h"
#include "world/ControlPanel.h"
#include "PScreen.h"
#include "PlatformServices.h"
#include "shell/PlayerFiles.h"
#include "SMemoryFile.h"
#include "shell/AppGlue.h"
#include "shell/SceneMedia.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "GameScenes.h"
#include "shell/StandInScene.h"
#include "world/WorldScene.h"
#include "host/settings.h"
#include "host/surface.h"
#include "activity_test.h"

namespace {

BugCollecting &Scene() { return *static_cast<BugCollecting *>(FindScene(SString(SCENE_BUGS))); }

class BugTest : public ActivityTest {
protected:
    void SetUp() override {
        ActivityTest::SetUp();
        SetSceneFactory(1, []() -> GameScene * { return new StandInScene("Intro", "in"); });
        SetCurrentDate(1999, 2, 5);  // 5 March 1999 (months from 0)
        SetPrinter(0);
    }
    void TearDown() override {
        SetPrinter(-1);
        SetCurrentDate(0, 0, 0);
        ActivityTest::TearDown();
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
        activity = SCENE_BUGS;
    }
    static bool IsBugsCurrent() { return GetCurrentSceneName() == SCENE_BUGS; }
};

// A child who sorts every bug right, answers wrong a given number of times
// in chosen rounds and closes the certificate (printing it when asked); a
// look of ChildPlays, after ChildWaits.
struct Player {
    std::map<std::pair<int, int>, int> wrong;  // (level, round) -> wrong answers first
    bool print = false;
    bool skipRounds = false;                   // "skip" once a level's first round is done
    int pressed = 0;
    int lastLevelSkipped = -1;
    std::vector<std::string> problems;
    // How a hotspot is pressed; unset: its event posted by name.
    std::function<void(const char *)> press;

    void Tick() {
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
                char name[16];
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
        if (press) return press(name);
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
    replay.balloons = {"orange balloon", "orange balloon", "pink balloon"};
    player.skipRounds = false;
    actions["fast"] = [&] { player.skipRounds = true; };
    activity = SCENE_BUGS;  // entered by the cheat jump
    ChildPlays([&] {
        if (!ChildWaits()) player.Tick();
    });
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

namespace {

// The intro skipped with the space bar (the line it starts is ended, so
// that the next typed word stands alone); sorting starts (3010) soon after.
const std::string kSkipIntro = "wait 2500\ntype  \nkey press RETURN\nwait 3000\n";

struct PromptCase {
    const char *what;
    std::string script;       // after kSkipIntro
    const char *voiceAt;      // a test word that streams a long clip, or null
    const char *line;         // the trace line expected
    const char *from;         // the line its time is measured from
    long after;               // ms
    long slack;               // ms it may come later
};

class BugPromptTest : public BugTest, public ::testing::WithParamInterface<int> {};

TEST_P(BugPromptTest, PromptsAndRemindersFallDueOnTime) {
    // A click on an empty spot of the scene, marked in the trace.
    const std::string kClick = "mouse down left 320 312\ntype mark\nkey press RETURN\nwait 40\nmouse up left 320 312\n";
    const PromptCase cases[] = {
        // No click since sorting started: the before-sorting prompt.
        {"prompt after sorting starts", Wait(12000), nullptr, "prompt 5002", "app 3010 in Bug Collecting", 9500, 30},
        // A click restarts the wait.
        {"prompt after a click", kClick + Wait(12000), nullptr, "prompt 5002", "test mark", 9500, 60},
        // A clip on the voice sound when it falls due: a period later.
        {"prompt waits for the voice", Wait(4000) + Do("voice") + Wait(20000), "voice", "prompt 5002",
         "app 3010 in Bug Collecting", 19000, 30},
        // Thirty seconds without the mouse moving: the first reminder.
        {"reminder", Wait(33000), nullptr, "stream ybcs6005", "app 3010 in Bug Collecting", 30000, 30},
        // When it has ended (its clip's length later), 9.5 s to the next.
        {"still there", Wait(45000), nullptr, "reminder in 9500", "stream ybcs6005", 0, 1500},
        // Ten seconds without a click: an ambient clip falls due, but the
        // before-sorting prompt fell due half a second earlier and its clip
        // still plays on the voice sound, so the ambient waits a whole
        // period more: 20 s. An ambient that plays over the prompt (10 s)
        // or never comes fails here.
        {"ambient waits out the prompt", Wait(22000), nullptr, "play ynvs505", "app 3010 in Bug Collecting", 20000,
         30},
        // The same with nothing playing when it falls due: the prompt has
        // had its one turn and its clip has ended when a click restarts the
        // ambient's period, so the ambient comes 10 s after the click (its
        // button going up, 40 ms after the mark, restarts the period too).
        {"ambient after a click", Wait(15000) + kClick + Wait(12000), nullptr, "play ynvs505", "test mark", 10000, 60},
    };
    const PromptCase &c = cases[GetParam()];
    SCOPED_TRACE(c.what);
    StartInBugs();
    actions["voice"] = [] { StreamClip(gVoiceSound, "ybcs1039", nullptr); };
    actions["mark"] = [] {};
    EXPECT_EQ(Run(kSkipIntro + c.script + "close\n"), 0);
    long from = TimeOf(c.from);
    ASSERT_GE(from, 0) << c.from;
    long at = -1;
    for (const std::string &line : GameTrace::Lines()) {
        size_t s = line.find_first_not_of(' '), sp = line.find(' ', s);
        long t = std::stol(line.substr(s, sp - s));
        if (t >= from && line.substr(sp + 1).rfind(c.line, 0) == 0) {
            at = t;
            break;
        }
    }
    ASSERT_GE(at, 0) << c.line;
    EXPECT_GE(at - from, c.after);
    EXPECT_LE(at - from, c.after + c.slack);
    if (std::string(c.line) == "prompt 5002") { EXPECT_EQ(Trace({"prompt 5002"}).size(), 1u); }
    if (std::string(c.line) == "reminder in 9500") {
        // The still-there clip follows 9.5 s after the reminder ended.
        long still = -1;
        for (const char *name : {"ybcs1541", "ybcs1542", "ybcs1543", "ybcs1544", "ybcs1545", "ybcs1546"}) {
            long t = TimeOf(std::string("stream ") + name);
            if (t >= 0 && (still < 0 || t < still)) still = t;
        }
        EXPECT_GE(still - at, 9500);
        EXPECT_LE(still - at, 9500 + 10500);  // or deferred by one ambient
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BugPromptTest, ::testing::Range(0, 7));

// Presses that must not act: a bug name past the round's bugs, a bug in a
// tray, a malformed name; the typed "skip" with a bug held, an overlay or
// the certificate open, or commands off.
TEST_F(BugTest, PressesAndSkipActOnlyWhereAClickCould) {
    StartInBugs();
    std::vector<std::string> seen;
    auto state = [] {
        BugCollecting &bc = Scene();
        return "held " + std::to_string(bc.GetHeldBug()) + " round " + std::to_string(bc.GetRound()) +
               " cert " + std::to_string(bc.Certificate().IsOpen());
    };
    actions["past"] = [] { Press("bug19"); };
    actions["bad"] = [] { Press("bugs"); };
    actions["to tray"] = [] {
        BugCollecting &bc = Scene();
        Press(bc.Bug(bc.GetHeldBug()).BelongsToPim() ? "traypim" : "traybouncel");
    };
    actions["trayed"] = [] {
        BugCollecting &bc = Scene();
        for (int i = 0; i < bc.GetTotal(); ++i)
            if (bc.Bug(i).IsInTray()) Press(("bug" + std::to_string(i)).c_str());
    };
    actions["hold"] = [] {
        BugCollecting &bc = Scene();
        for (int i = 0; i < bc.GetTotal(); ++i)
            if (bc.Bug(i).IsAtHome()) {
                Press(("bug" + std::to_string(i)).c_str());
                break;
            }
    };
    actions["drop"] = [] { Press("exit scene"); };
    actions["panel"] = [] { Press("CHP"); };
    actions["look"] = [&] { seen.push_back(state()); };
    EXPECT_EQ(Run(kSkipIntro + Do(GetCheatWord().c_str()) + Do("past") + Do("look") + Do("bad") + Do("look") +
                  Do("hold") + Do("to tray", 3000) + Do("trayed") + Do("look") + Do("hold") + Do("skip") + Do("look") +
                  Do("drop", 1500) + Do("panel", 1500) + Do("skip") + Do("look") + "close\n"),
              0);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], "held -1 round 0 cert 0");
    EXPECT_EQ(seen[1], "held -1 round 0 cert 0");
    EXPECT_EQ(seen[2], "held -1 round 0 cert 0");
    EXPECT_NE(seen[3].find("round 0 cert 0"), std::string::npos);
    EXPECT_EQ(seen[3].find("held -1"), std::string::npos);
    EXPECT_EQ(seen[4], "held -1 round 0 cert 0");
    // Only the one real press picked a bug up before the held one.
    EXPECT_EQ(Trace({"pick"}).size(), 2u);
    EXPECT_TRUE(Trace({"level 0 done"}).empty());
    EXPECT_TRUE(Trace({"closed certificate"}).empty());
}

// "skip" with commands on ends the level at once: certificate and reward.
TEST_F(BugTest, SkipEndsTheLevelWithCertificateAndReward) {
    StartInBugs();
    bool closed = false;
    watchers.push_back([&](VEvent &event) {
        if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == 4025) closed = true;
    });
    Player player;
    Every(300, [&] {
        if (Scene().Certificate().IsOpen() && AreCommandsAllowed()) player.ScenarioTest_Press("cancel");
    });
    EXPECT_EQ(Run(kSkipIntro + Do(GetCheatWord().c_str()) + Do("skip", 12000) + "close\n"), 0);
    EXPECT_EQ(Trace({"level 0 done"}).size(), 1u);
    EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward 14"}));
    EXPECT_EQ(Trace({"movie"}), (std::vector<std::string>{"movie ybca2000"}));
    EXPECT_TRUE(closed);
}

// Leaving by a cheat jump mid-sequence (a bug carried, then the
// certificate open) leaves nothing registered or posting: the next visit
// plays on normally.
TEST_F(BugTest, LeavingMidSequenceLeavesNothingBehind) {
    StartInBugs();
    actions["hold"] = [] {
        BugCollecting &bc = Scene();
        for (int i = 0; i < bc.GetTotal(); ++i)
            if (bc.Bug(i).IsAtHome()) {
                Press(("bug" + std::to_string(i)).c_str());
                break;
            }
    };
    actions["certificate"] = [] { Scene().Certificate().Show(SAppEvent(3036, SString()), 0); };
    std::vector<std::string> seen;
    actions["look"] = [&] {
        BugCollecting &bc = Scene();
        int registered = 0;
        for (int i = 0; i < 20; ++i) registered += bc.Bug(i).IsRegistered();
        seen.push_back("registered " + std::to_string(registered) + " cert " +
                       std::to_string(bc.Certificate().IsOpen()) + " held " + std::to_string(bc.GetHeldBug()) +
                       " cursor hidden " + std::to_string(IsGameCursorHidden()));
    };
    EXPECT_EQ(Run(kSkipIntro + Do(GetCheatWord().c_str()) + Do("hold", 300) + Do("nw", 3000) + Do("look") +
                  Do("bc", 3000) + "type  \nkey press RETURN\n" + Wait(4000) + Do("certificate", 1500) + Do("nw", 3000) +
                  Do("look") + Do("bc", 3000) + "type  \nkey press RETURN\n" + Wait(4000) + Do("hold", 2000) + "close\n"),
              0);
    EXPECT_EQ(seen, (std::vector<std::string>{"registered 0 cert 0 held -1 cursor hidden 0",
                                              "registered 0 cert 0 held -1 cursor hidden 0"}));
    // Nothing of the left visits came back: no movie, no stray return.
    EXPECT_TRUE(Trace({"movie"}).empty());
    EXPECT_TRUE(Trace({"app 3016", "app 3036"}).empty());
    EXPECT_EQ(Trace({"pick"}).size(), 2u);
}

// Level 0 played with the mouse: every bug, tray, head, certificate button
// and balloon is pressed at a point inside its hotspot as the pack's files
// place it (a bug's on its big picture, the trays and heads moved with the
// tray picture), through the game's own hit test. Two wrong answers, one
// on a head; all five rounds; the reward, the certificate closed by its
// button and the next level chosen on the replay overlay.
TEST_F(BugTest, ALevelPlayedWithTheMouseOnThePacksHotspots) {
    Player player;
    player.wrong[{0, 0}] = 2;
    replay.balloons = {"orange balloon"};
    replay.byMouse = true;
    std::vector<std::string> missed;
    player.press = [&](const char *name) {
        BugCollecting &bc = Scene();
        std::string n = name;
        bool ok = false;
        if (n == "print" || n == "cancel") {
            ok = ClickHotspot("BCCertif", n);
        } else if (n.rfind("bug", 0) == 0) {
            APIAnimation &big = bc.Bug(std::stoi(n.substr(3))).m_cBig;
            ok = ClickHotspot("BCScene", n, big.GetLeft(), big.GetTop());
        } else {
            ok = ClickHotspot("BCScene", n, bc.TrayPicture().GetX(), 0);
        }
        if (!ok) missed.push_back(n);
    };
    activity = SCENE_BUGS;
    ChildPlays([&] {
        if (!ChildWaits()) player.Tick();
    });
    std::vector<int32_t> choices;
    watchers.push_back([&](VEvent &event) {
        if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == 4020)
            choices.push_back(static_cast<SAppEvent &>(event).mInt2);
    });
    QuitAfterAnswers(1);
    SetFrameStep(10);
    int status = Run(kCheat + Enter("bc") + "wait 600000\nclose\n");
    SetFrameStep(2);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(missed.empty()) << missed.front();
    EXPECT_TRUE(replay.clicked);
    // Five rounds of bugs, each sorted into its trays by clicks.
    // What the level did before the overlay's answer (play again deals anew).
    int dealt = 0;
    for (const std::string &deal : TraceUntil("post 4020", {"deal"})) {
        int pim = 0, bouncel = 0;
        ASSERT_EQ(std::sscanf(deal.c_str(), "deal pim %d bouncel %d", &pim, &bouncel), 2);
        dealt += pim + bouncel;
    }
    EXPECT_EQ(TraceUntil("post 4020", {"deal"}).size(), 5u);
    EXPECT_EQ(TraceUntil("post 4020", {"pick"}).size(), static_cast<size_t>(dealt));
    EXPECT_EQ(TraceUntil("post 4020", {"tray"}).size(), static_cast<size_t>(dealt));
    EXPECT_TRUE(Trace({"home"}).empty());
    EXPECT_EQ(Trace({"level 0 done"}).size(), 1u);
    EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward 14"}));
    EXPECT_EQ(Trace({"movie"}), (std::vector<std::string>{"movie ybca2000"}));
    EXPECT_EQ(Trace({"certificate "}), (std::vector<std::string>{"certificate 0"}));
    EXPECT_EQ(Trace({"answer"}).size(), 7u);  // two wrong, five right
    EXPECT_EQ(choices, std::vector<int32_t>{kChoiceNextLevel});
}

}  // namespace

namespace {

// The certificate page by printer kind: its clips, the print button and
// picture, the glyphs on screen, and the printed page, which must equal the
// stored one (kinds 0 and 1; SQ_UPDATE_GOLDEN=1 stores it anew).
TEST_F(BugTest, TheCertificateByPrinterKind) {
    struct Case {
        int kind;
        const char *name;
        bool printButton;
        const char *golden;  // null: nothing printed
    } cases[] = {
        {0, "AB-C D", true, "bugs_certificate_colour.png"},
        {1, "", true, "bugs_certificate_grey.png"},
        {2, "JO", false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        GameTrace::Clear();
        for (const std::string &page : Pages()) std::filesystem::remove(page);
        SetPrinter(c.kind);
        std::string name = c.name;
        GameFixture::gAfterInit = [name] { SetPlayerName(SString(name.c_str())); };
        StartInBugs();
        bool closed = false;
        watchers.clear();
        watchers.push_back([&](VEvent &event) {
            if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == 9100) closed = true;
        });
        std::string hit, printing;
        GlyphLine line;
        actions["open"] = [] { Scene().Certificate().Show(SAppEvent(9100, SString()), 1); };
        actions["look"] = [&] {
            SString at;
            APIHotspots::NameAt(391, 373, at);
            hit = at.c_str();
            printing = gPrintingAnimation.GetObject() ? "printing" : "none";
            line = Scene().Certificate().NameLine();
        };
        actions["print"] = [] { Press("print"); };
        actions["cancel"] = [] { Press("cancel"); };
        EXPECT_EQ(Run(kSkipIntro + Do("open", 4000) + Do("look") + Do(c.golden ? "print" : "cancel", 1000) +
                      "close\n"),
                  0);
        std::vector<std::string> clips = Between(Trace({"stream"}), "stream ybcs6003", "end");
        std::vector<std::string> expected = {"stream ybcs6003", "stream ybcs1548"};
        if (c.kind != 2) expected.push_back("stream ybcs1550");
        EXPECT_EQ(clips, expected);
        EXPECT_EQ(hit, c.printButton ? "print" : "certificate");
        EXPECT_EQ(printing, c.printButton ? "printing" : "none");
        EXPECT_TRUE(closed);
        // The name line as the pack's 16-pixel letters lay out: centred on
        // 320, 3 pixels apart, 10 for a blank.
        GlyphLine expect;
        BuildNameLine(c.name, expect);
        LayOutGlyphLine(expect, [](GlyphLine::Picture, int32_t) { return 16; }, 10, 320, true);
        ASSERT_EQ(line.count, expect.count);
        for (int i = 0; i < line.count; ++i) EXPECT_EQ(line.x[i], expect.x[i]) << i;
        std::vector<std::string> pages = Pages();
        if (!c.golden) {
            EXPECT_TRUE(pages.empty());
            continue;
        }
        ASSERT_EQ(pages.size(), 1u);
        std::string stored = std::string(std::getenv("STORY_SOURCE_DIR")) + "/tests/sumquest/data/" + c.golden;
        if (std::getenv("SQ_UPDATE_GOLDEN")) std::filesystem::copy_file(pages[0], stored,
                                                                       std::filesystem::copy_options::overwrite_existing);
        host_png_image got{}, want{};
        ASSERT_EQ(host_png_load(pages[0].c_str(), &got, nullptr, 0), 0);
        ASSERT_EQ(host_png_load(stored.c_str(), &want, nullptr, 0), 0) << stored;
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        if (got.width == want.width && got.height == want.height) {
            EXPECT_EQ(std::memcmp(got.rgba, want.rgba, static_cast<size_t>(got.width) * got.height * 4), 0);
        }
        host_png_free(&got);
        host_png_free(&want);
    }
}

}  // namespace

namespace {

// Thousands of presses at random points and on the scene's hotspots, moves,
// the space bar and pauses, from three seeds; leaving by a random press
// (the exit, the panel's ways out) comes back by the cheat jump. Never an
// assertion, a fatal box or a soft lock (commands off with nothing that
// could turn them on, or off for ten minutes).
class BugRandomTest : public BugTest, public ::testing::WithParamInterface<int> {};

TEST_P(BugRandomTest, RandomPressesNeverStopOrLockTheGame) {
    rng.seed(static_cast<unsigned>(GetParam()));
    StartInBugs();
    GameFixture::gAfterInit = [previous = GameFixture::gAfterInit] {
        if (previous) previous();
        SetCheatMode(1);
    };
    Soak(SCENE_BUGS, "bc", [&] {
        int what = Pick(0, 99);
        if (what < 40) {
            ClickAnywhere();
        } else if (what < 70 && AreCommandsAllowed() && !Scene().IsOverlayOpen() &&
                   !Scene().Certificate().IsOpen()) {
            // A hotspot of the scene, as a click on it would press it.
            BugCollecting &bc = Scene();
            int slot = Pick(0, 19);
            static const char *const kSpots[] = {"traypim", "traybouncel", "headpim", "headbouncel", "CHP"};
            if (slot < bc.GetTotal() && bc.Bug(slot).IsAtHome() && bc.GetHeldBug() < 0) {
                Press(("bug" + std::to_string(slot)).c_str());
            } else {
                Press(kSpots[Pick(0, 4)]);
            }
            ++soakPresses;
        } else if (what < 80) {
            MoveAnywhere();
        } else if (what < 85) {
            APIEvents::Post(SKeyEvent(' '));
        } else if (what < 86) {
            // Now and then the level ends at once: certificates, movies and
            // the replay overlay under random presses too.
            APIEvents::Post(STextEvent(SString("skip")));
        }
    });
    SetFrameStep(10);
    int status = Run(kSkipIntro + Wait(480000) + "close\n");
    SetFrameStep(2);
    ExpectSoakHeld(status);
    EXPECT_GT(Trace({"certificate "}).size(), 0u);
    std::printf("presses %d, jumps back %d, certificates %zu\n", soakPresses, jumps, Trace({"certificate "}).size());
}

INSTANTIATE_TEST_SUITE_P(Seeds, BugRandomTest, ::testing::Values(1, 2, 3));

}  // namespace
