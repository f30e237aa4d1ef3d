// The player wheel (reached as the Intro's balloon mode reaches it) and the
// sign-in panel (opened by the test, as nothing in the game opens it).
#include <gtest/gtest.h>

#include <memory>

#include "world/IntroScene.h"
#include "shell/PlayerFiles.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "GameScenes.h"
#include "shell/StandInScene.h"
#include "world/SignInPanel.h"
#include "scenario.h"

namespace {

std::string NameFor(int i) {
    std::string name = "P";
    for (int k = i; k > 0 || name.size() == 1; k /= 26) name += static_cast<char>('A' + k % 26);
    return name;
}

class WheelTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // The Garden, where the road leads on, is a stand-in here: these
        // tests end where it is entered.
        SetSceneFactory(2, []() -> GameScene * { return new StandInScene(SCENE_GARDEN, "gn"); });
    }
    // Runs the title, then the balloon mode with players, and opens the
    // wheel with the blue balloon; the script goes on from there.
    // The wheel is open and takes clicks from kReady ms on.
    static constexpr uint32_t kReady = 18500;
    int RunWheel(int players, const std::string &script) {
        actions["balloons"] = [players] {
            GetSaveSlots().Reset();
            for (int i = 0; i < players; ++i) GetSaveSlots().Add(SString(NameFor(i).c_str()));
            Post(3009);
        };
        actions["blue"] = [] { Press("blue balloon"); };
        // Typed words reach the wheel too (Enter chooses): none once it is open.
        return Run("mouse move 630 470\nwait 9000\n" + Do("balloons", 5500) + Do("blue", 100) +
                   "wait " + std::to_string(kReady - 14700) + "\n" + script + "close\n");
    }
    static PlayerWheel &Wheel() { return static_cast<IntroScene *>(FindScene(SString(SCENE_INTRO)))->Wheel(); }
    static std::string HitAt(int x, int y) {
        SString name;
        APIHotspots::NameAt(x, y, name);
        return name.c_str();
    }
    // Rows whose first letter shows, as digits.
    static std::string RowsShown() {
        std::string out;
        for (int row = 0; row < Wheel().GetPlayerCount(); ++row) {
            APIAnimation &first = Wheel().Letter(row, 0);
            if (first.GetObject() && first.IsVisible() && first.GetY() < 480) out += std::to_string(row);
        }
        return out;
    }
    static std::string Click(int x, int y) {
        return "mouse move " + std::to_string(x) + " " + std::to_string(y) + "\nmouse down left " + std::to_string(x) +
               " " + std::to_string(y) + "\nwait 30\nmouse up left " + std::to_string(x) + " " + std::to_string(y) +
               "\nwait 100\n";
    }
    static int SlotY(int k) { return 115 + 52 * k + 20; }
};

TEST_F(WheelTest, ThreePlayersLeaveTheLastTwoSlotsDead) {
    std::string slots;
    int32_t step = -1;
    At(kReady, [&] {
        for (int k = 0; k < 5; ++k) slots += HitAt(400, SlotY(k)) + "|";
        step = Wheel().GetKnobStep();
    });
    EXPECT_EQ(RunWheel(3, Wait(200)), 0);
    EXPECT_EQ(slots, "graphic slot 0|graphic slot 1|graphic slot 2|background|background|");
    EXPECT_EQ(step, 0);
    EXPECT_EQ(Trace({"hot + ywbovrly.hot"}).size(), 1u);
}

TEST_F(WheelTest, WithSevenPlayersTheKnobRestsAtThreePlacesShowingFiveRowsEach) {
    std::vector<std::string> seen;
    auto look = [&] {
        seen.push_back(std::to_string(Wheel().GetKnobY()) + " " + std::to_string(Wheel().GetTopRow()) + " " +
                       RowsShown());
    };
    // Each drag takes 600 ms; a look follows each.
    auto drag = [](int fromY, int toY) {
        return "mouse move 180 " + std::to_string(fromY) + "\nmouse down left 180 " + std::to_string(fromY) +
               "\nwait 50\nmouse move 180 " + std::to_string(toY) + "\nwait 300\nmouse up left 180 " +
               std::to_string(toY) + "\nwait 250\n";
    };
    for (uint32_t k = 0; k < 4; ++k) At(kReady + 100 + 600 * k, look);
    EXPECT_EQ(RunWheel(7, Wait(200) + drag(118, 225) + drag(221, 330) + drag(324, 100) + Wait(200)), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"104 0 01234", "207 1 12345", "310 2 23456", "104 0 01234"}));
}

TEST_F(WheelTest, WithNinetyNinePlayersTheBalloonsDoNotAnswer) {
    std::string balloons;
    At(kReady, [&] { balloons = HitAt(560, 60); });
    EXPECT_EQ(RunWheel(99, Wait(200)), 0);
    EXPECT_EQ(balloons, "background");
}

TEST_F(WheelTest, TheDeleteButtonAnswersOnlyAfterCtrlP) {
    int32_t count = -1;
    At(kReady + 900, [&] { count = GetSaveSlots().GetCount(); });
    EXPECT_EQ(RunWheel(3, Click(70, 40) + Wait(900) + "key press P ctrl\nwait 100\n" + Click(70, 40) + Wait(700)), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Trace({"wheel delete", "player"}),
              (std::vector<std::string>{"wheel delete unlocked", "player 0 deleted"}));
}

TEST_F(WheelTest, DeletingTheMarkedLastMarksTheNewLastAndDeletingTheOnlyPlayerChoosesNone) {
    int32_t marked = -1, count = -1;
    At(kReady + 1200, [&] {
        marked = Wheel().GetMarkedRow();
        count = Wheel().GetPlayerCount();
    });
    EXPECT_EQ(RunWheel(3, Click(400, SlotY(2)) + "key press P ctrl\nwait 100\n" + Click(70, 40) + Wait(1500)), 0);
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(count, 2);
    GameTrace::Clear();
    timed.clear();
    EXPECT_EQ(RunWheel(1, "key press P ctrl\nwait 100\n" + Click(70, 40) + Wait(4000)), 0);
    EXPECT_EQ(TraceFrom("player 0 deleted", {"post 3018", "movie", "enter"}),
              (std::vector<std::string>{"post 3018", "movie ytta2001", "enter Garden"}));
}

TEST_F(WheelTest, EnterChoosesTheMarkedPlayer) {
    EXPECT_EQ(RunWheel(3, Click(400, SlotY(1)) + "key press return\nwait 1500\n"), 0);
    EXPECT_EQ(TraceFrom("test blue", {"player", "post 301"}),
              (std::vector<std::string>{"player 1 chosen", "post 3018", "post 3015"}));
}

// ---- sign-in ------------------------------------------------------------------------

class SignInTest : public ScenarioTest {
protected:
    // The panel takes every key, so the test acts at set times instead of
    // typed words: it opens at 2 s, keys follow from 2.3 s.
    void SetUp() override {
        ScenarioTest::SetUp();
        // The panel opens over the Garden's stand-in.
        SetSceneFactory(2, []() -> GameScene * { return new StandInScene(SCENE_GARDEN, "gn"); });
        GameFixture::gAfterInit = [] { GoToScene(SCENE_GARDEN, nullptr); };
        panel = std::make_unique<SignInPanel>();
        At(2000, [this] { panel->Open(); });
    }
    int RunPanel(const std::string &script) { return Run("mouse move 630 470\nwait 2300\n" + script + "close\n"); }
    static std::string Type(const std::string &keys) { return "type " + keys + "\nwait 100\n"; }
    void LookAt(uint32_t ms) {
        At(ms, [this] { names.push_back(panel->GetTypedName().c_str()); });
    }
    void PlayersAt(uint32_t ms) {
        At(ms, [this] {
            players.clear();
            for (int i = 0; i < GetSaveSlots().GetCount(); ++i) players.push_back(GetSaveSlots().GetName(i).c_str());
        });
    }

    std::unique_ptr<SignInPanel> panel;
    std::vector<std::string> names;
    std::vector<std::string> players;
};

TEST_F(SignInTest, TypedKeysMakeAnUpperCaseNameAndEnterAddsIt) {
    LookAt(3000);
    PlayersAt(4500);
    EXPECT_EQ(RunPanel(Type("bee") + Wait(700) + "key press return\nwait 2000\n"), 0);
    EXPECT_EQ(names, std::vector<std::string>{"BEE"});
    EXPECT_EQ(players, std::vector<std::string>{"BEE"});
    EXPECT_EQ(Trace({"post 3012"}).size(), 1u);
}

TEST_F(SignInTest, ANameStopsBelow160UnitsOrAt13Characters) {
    struct Case {
        const char *keys, *name, *refused;
    } cases[] = {
        {"wwwwwwwww", "WWWWWWWW", "name too long 152"},            // 8 x 19; a ninth makes 171
        {"iiiiiiiiiiiiii", "IIIIIIIIIIIII", "name too long 52"},  // thirteen fit
        {" a b-", "A B-", nullptr},                               // a first space is ignored
    };
    LookAt(4500);
    for (const Case &c : cases) {
        GameTrace::Clear();
        names.clear();
        EXPECT_EQ(RunPanel(Type(c.keys) + Wait(2500)), 0);
        EXPECT_EQ(names, std::vector<std::string>{c.name});
        std::vector<std::string> refused = Trace({"name too long"});
        if (c.refused) EXPECT_EQ(refused, std::vector<std::string>{c.refused});
        else EXPECT_TRUE(refused.empty());
    }
}

TEST_F(SignInTest, TheNameIsCentredOn520AndRisesOnePixelInEightAHyphenFiveLower) {
    std::vector<std::string> at;
    int32_t width = -1;
    At(3500, [&] {
        for (int i = 0; i < 3; ++i)
            at.push_back(std::to_string(panel->Letter(i).GetX()) + "," + std::to_string(panel->Letter(i).GetY()));
        width = panel->GetNameWidth();
    });
    EXPECT_EQ(RunPanel(Type("a-b") + Wait(1500)), 0);
    // Letter widths 16, 6, 11: the line is 17 + 6 + 12 = 35 wide, x0 = 503,
    // y0 = 166; the hyphen 5 lower than the line there (164), the B on it.
    EXPECT_EQ(at, (std::vector<std::string>{"503,166", "520,169", "527,164"}));
    EXPECT_EQ(width, 16 + 6 + 11);
}

TEST_F(SignInTest, ATakenNameIsRefusedOnceThenAdded) {
    At(2100, [] { GetSaveSlots().Add(SString("ANN")); });
    PlayersAt(9000);
    EXPECT_EQ(RunPanel(Type("ann") + "key press return\nwait 4000\n" + "key press return\nwait 3500\n"), 0);
    EXPECT_EQ(players, (std::vector<std::string>{"ANN", "ANN"}));
    std::vector<std::string> said = Trace({"stream ysis101", "post 3012"});
    ASSERT_EQ(said.size(), 3u);
    EXPECT_TRUE(said[0] == "stream ysis1014" || said[0] == "stream ysis1015") << said[0];
    EXPECT_TRUE(said[1] == "stream ysis1016" || said[1] == "stream ysis1018") << said[1];
    EXPECT_EQ(said[2], "post 3012");
}

TEST_F(SignInTest, BackspaceToAnEmptyNameWaitsThirtySecondsForThePrompt) {
    LookAt(4500);
    // After the welcome (1 s), so that its end does not start the 10 s wait.
    EXPECT_EQ(RunPanel(Wait(1500) + Type("a") + "key press backspace\nwait 100\n" + Wait(31000)), 0);
    EXPECT_EQ(names, std::vector<std::string>{""});
    std::vector<long> welcomes = TimesOf("stream ysis8001");
    ASSERT_EQ(welcomes.size(), 2u);
    EXPECT_NEAR(welcomes[1] - TimeOf("play ynvs5002"), 30000, 300);
}

}  // namespace
