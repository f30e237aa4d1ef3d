// The World scene and its control panel, seen through the game's trace on
// the virtual clock, over an activity's stand-in.
#include <gtest/gtest.h>

#include "APIMovie.h"
#include "AsbApp.h"
#include "shell/CheatMode.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "GameScenes.h"
#include "shell/StandInScene.h"
#include "world/WorldScene.h"
#include "scenario.h"

namespace {

// Each test fills actions with named steps, strings the names into a script with Do and hands it
// to Run. The steps note what they see in locals, and the test compares those and the trace once
// Run has returned.
class WorldTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // Straight on to an activity, with the tab and its hotspot back as
        // the Garden brings them back after the Intro.
        // The activity's slot holds a stand-in, which turns commands on once
        // shown and does nothing else.
        SetSceneFactory(8, []() -> GameScene * { return new StandInScene(SCENE_BUGS, "bc"); });
        GameFixture::gAfterInit = [] {
            GoToScene(SCENE_BUGS, nullptr);
            APIAnimations::ShowGroup(3);
            gWorldHotspots.Enable();
        };
    }
    // Needs the World scene to exist, so the tests call it from steps, while the game is running.
    static ControlPanel &Panel() { return GetWorldScene()->m_cPanel; }
    static std::string HitAt(int x, int y) {
        SString name;
        APIHotspots::NameAt(x, y, name);
        return name.c_str();
    }
    // Which of the three level icons show, as digits.
    static std::string IconsShown() {
        std::string out;
        for (int i = 0; i < 3; ++i) {
            APIAnimation &icon = Panel().Icon(i).m_cNormal;
            // An icon with no object counts as hidden and is not asked for its visibility. "1"
            // means the middle icon alone; two at once would give a longer string such as "02" and
            // fail the comparison.
            if (icon.GetObject() && icon.IsVisible()) out += std::to_string(i);
        }
        return out;
    }
};

// Scene on screen after 1.5 s; 2 s leaves room.
const std::string kStart = "mouse move 320 470\nwait 2000\n";

TEST_F(WorldTest, TheTabMovedByFifteenAndBackRestoresPictureAndHotspot) {
    std::vector<std::string> seen;
    auto look = [&] {
        APIAnimation &tab = Panel().m_cTab;
        // The two points tell the places apart: with the tab at 15,15, screen point 5,5 is -10,-10
        // from its corner and misses, while 70,50 is 55,35 and hits; at 0,0 it is the other way
        // round.
        seen.push_back(std::to_string(tab.GetX()) + "," + std::to_string(tab.GetY()) + " " + HitAt(5, 5) + "|" +
                       HitAt(70, 50));
    };
    actions["look"] = look;
    actions["out"] = [] { Post(kEventMoveTab, 15, 15); };
    actions["back"] = [] { Post(kEventMoveTab, -15, -15); };
    EXPECT_EQ(Run(kStart + Do("look") + Do("out") + Do("look") + Do("back") + Do("look") + "close\n"), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"0,0 CHP|", "15,15 |CHP", "0,0 CHP|"}));
}

TEST_F(WorldTest, CtrlVShowsTheInformationBoxOnlyInCheatMode) {
    struct Case {
        bool cheat, preload;
        const char *text;  // null: no box
    } cases[] = {
        {false, false, nullptr},
        {true, false, "Alert: Sumquest with Tumbo\nPerformance = 475"},
        {true, true, "Alert: Sumquest with Tumbo\nPreloading movies\nPerformance = 475"},
    };
    for (const Case &c : cases) {
        // Each case starts with an empty log and one queued OK. The case without a box leaves that
        // answer unused, and it is dropped here before the next.
        host_log_clear();
        host_box_script_clear();
        host_box_script_push(HOST_ANSWER_OK);
        actions["preload"] = [] { APIMovies::SetDefaultOpenFlag(1); };
        std::string script = kStart + Do("bad");
        if (c.cheat) script += Do(GetCheatWord().c_str()) + Do("bad") + Do("good");
        if (c.preload) script += Do("preload");
        script += "key press V ctrl\nwait 100\nclose\n";
        EXPECT_EQ(Run(script), 0);
        std::vector<std::string> alerts;
        for (const auto &box : Boxes())
            if (box[0] == "Application Alert") alerts.push_back(box[1]);
        if (c.text) EXPECT_EQ(alerts, std::vector<std::string>{c.text});
        else EXPECT_TRUE(alerts.empty());
        // Put back so that the flag set by the preload case does not carry into later tests.
        APIMovies::SetDefaultOpenFlag(0);
    }
}

TEST_F(WorldTest, AnOverlayClosedWithoutAChoiceTurnsCommandsOn) {
    std::vector<int> commands;
    actions["off"] = [] { SetCommandsAllowed(0); };
    actions["none"] = [] { Post(kEventOverlayClosed, kChoiceNone, 0); };
    actions["garden"] = [] { Post(kEventOverlayClosed, kChoiceGarden, 0); };
    actions["look"] = [&] { commands.push_back(AreCommandsAllowed()); };
    // garden goes first: it must leave commands off, giving 0, before none turns them on, giving
    // 1. In the other order the 1 from none would hide whether garden changed anything.
    EXPECT_EQ(Run(kStart + Do("off") + Do("garden") + Do("look") + Do("none") + Do("look") + "close\n"), 0);
    EXPECT_EQ(commands, (std::vector<int>{0, 1}));
}

TEST_F(WorldTest, LevelThreeTimesFromZeroCyclesTheIconsAndOkReportsNothing) {
    std::vector<std::string> icons;
    actions["open"] = [] { Post(kEventPanelOpen, 0, 1); };
    actions["level"] = [&] {
        Press("level");
    };
    actions["look"] = [&] { icons.push_back(IconsShown()); };
    actions["ok"] = [] { Press("ok"); };
    std::string script = kStart + Do("open", 300) + Do("look");
    for (int i = 0; i < 3; ++i) script += Do("level") + Do("look");
    EXPECT_EQ(Run(script + Do("ok", 1500) + "close\n"), 0);
    EXPECT_EQ(icons, (std::vector<std::string>{"0", "1", "2", "0"}));
    EXPECT_EQ(TraceFrom("post 1002", {"post 40", "play ynvs5009"}).size(), 0u);
    std::vector<std::string> end = TraceFrom("play ynvs5008", {"post 40", "play ynvs", "app 4020", "path - O"});
    // The order counts too: the choice is posted after ynvs5009 starts, the search paths go next,
    // and the World handles 4020 last. Three presses led back to the opening level, so ok posts
    // 4021, as cancel does in the next test.
    EXPECT_EQ(end, (std::vector<std::string>{"play ynvs5008", "play ynvs5009", "post 4020 4021 0", "path - OV",
                                             "path - Overlay", "app 4020 in World"}));
    // Closed without a choice: commands are on again.
    EXPECT_EQ(Trace({"commands"}).back(), "commands on");
}

TEST_F(WorldTest, ChoicesReportTheirIdAndTheChosenLevel) {
    // One press on level goes from 1 to 2, and ok posts that 2. A second press on song takes the
    // choice back, giving 4021, while clue replaces it. With back to woods, level has wrapped from
    // 2 to 0, yet the 2 the panel opened with is posted.
    struct Case {
        int level;
        std::vector<const char *> presses;
        const char *post;
    } cases[] = {
        {1, {"level", "ok"}, "post 4020 4018 2"},
        {0, {"song", "ok"}, "post 4020 4014 0"},
        {0, {"song", "song", "ok"}, "post 4020 4021 0"},
        {0, {"song", "clue", "ok"}, "post 4020 4015 0"},
        {2, {"level", "back to woods", "ok"}, "post 4020 4012 2"},
        {0, {"clear", "cancel"}, "post 4020 4021 0"},
        {0, {"goodbye", "ok"}, "post 4022"},
    };
    for (const Case &c : cases) {
        GameTrace::Clear();
        actions["open"] = [&] { Post(kEventPanelOpen, c.level, 1); };
        std::string script = kStart + Do("open", 300);
        for (size_t i = 0; i < c.presses.size(); ++i) {
            // Numbered words keep repeated buttons apart: song, song, ok become press0, press1 and
            // press2.
            std::string word = "press" + std::to_string(i);
            const char *name = c.presses[i];
            // name is copied into the step because it goes out of scope before Run starts; the
            // open step may refer to c, which lives until this pass of the loop ends.
            actions[word] = [name] { Press(name); };
            script += Do(word);
        }
        EXPECT_EQ(Run(script + Wait(1500) + "close\n"), 0);
        // The prefix takes in both 4020 and 4022, so the one-entry list also rules out a second
        // report.
        std::vector<std::string> posts = Trace({"post 402"});
        EXPECT_EQ(posts, std::vector<std::string>{c.post}) << c.post;
    }
}

TEST_F(WorldTest, PrintIsGreyWhenUnwantedOrWithoutAPrinter) {
    // Kind 2 is the one without a printer: it greys the button though print is wanted. Kinds 0 and
    // 1 both offer printing, and kind 1 is grey when print is not wanted.
    struct Case {
        int wanted, printerKind;
        bool grey;
    } cases[] = {{1, 2, true}, {0, 1, true}, {1, 1, false}, {1, 0, false}};
    for (const Case &c : cases) {
        GameTrace::Clear();
        // -1 is neither answer, so the comparison fails if look never ran.
        int grey = -1;
        actions["open"] = [&] {
            SetPrinterKind(c.printerKind);
            Post(kEventPanelOpen, 0, c.wanted);
        };
        actions["look"] = [&] { grey = Panel().FindButton("print")->IsGrey(); };
        actions["print"] = [] { Press("print"); };
        EXPECT_EQ(Run(kStart + Do("open", 300) + Do("look") + Do("print") + "close\n"), 0);
        EXPECT_EQ(grey, c.grey ? 1 : 0);
        // A grey button speaks its grey clip; an offered one the scene's
        // print instruction (the pack's "ypsd1102" for Bug Collecting).
        std::vector<std::string> said = TraceFrom("play ynvs5008", {"stream"});
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], c.grey ? "stream ypsd1017" : "stream ypsd1102");
    }
}

TEST_F(WorldTest, ThirtyStillSecondsSpeakTheReminderButNotOverAClipOrWithCommandsOff) {
    struct Case {
        const char *before;  // typed at 29.8 s
        size_t reminders;
    } cases[] = {{"nothing", 1}, {"clip", 0}, {"off", 0}};
    for (const Case &c : cases) {
        GameTrace::Clear();
        actions["open"] = [] { Post(kEventPanelOpen, 0, 0); };
        // Does nothing, so that this case types a word at the same moment as the others; the
        // reminder it still expects shows that typing does not restart the count.
        actions["nothing"] = [] {};
        actions["clip"] = [] { PlayNavClip5001NoEvent(); };
        actions["off"] = [] { SetCommandsAllowed(0); };
        // The step comes 0.2 s before the reminder is due, and the script goes on to 31.3 s (29.8
        // + 1.5), long enough to see whether it is spoken.
        EXPECT_EQ(Run(kStart + Do("open", 29800) + Do(c.before, 1500) + "close\n"), 0);
        EXPECT_EQ(TimesOf("stream ynvs832").size(), c.reminders) << c.before;
        if (c.reminders) {
            long opened = TimeOf("play ynvs5008");
            EXPECT_NEAR(TimeOf("stream ynvs832") - opened, 30000, 60);
        }
    }
}

TEST_F(WorldTest, InTheGardenThePanelSitsAtThePanPositionTimes320) {
    // The Garden's stand-in: the test pans the camera itself.
    SetSceneFactory(2, []() -> GameScene * { return new StandInScene(SCENE_GARDEN, "gn"); });
    GameFixture::gAfterInit = [] { GoToScene(SCENE_GARDEN, nullptr); };
    int x = -1;
    std::string hit;
    actions["open"] = [] {
        // The Garden is 960 pixels wide; halfway, the view starts at 160.
        APICamera::SetSceneSize(960, 480);
        // The view can pan over 960 - 640 = 320 pixels, and 0.5 of that is 160. The camera has to
        // be in place before the event that opens the panel.
        GetAppCamera()->SetPosition(0.5f);
        Post(kEventPanelOpen, 0, 0);
    };
    int offset = -1;
    actions["look"] = [&] {
        offset = Panel().GetXOffset();
        x = Panel().m_cPanel.GetX();
        // On screen the panel's first button is where it is without a pan.
        hit = HitAt(25, 25);
    };
    EXPECT_EQ(Run(kStart + Do("open", 300) + Do("look") + "close\n"), 0);
    EXPECT_EQ(offset, 160);
    EXPECT_EQ(x, 160);
    // x is in scene coordinates but hit in screen ones: 25 on screen lies at 160 + 25 = 185 in the
    // scene.
    EXPECT_EQ(hit, "clear");
}

}  // namespace

namespace {

// A cheat jump while the panel or an overlay is open closes it first, as
// its own close does but posting no choice: opening one again in the next
// scene must work (a second search path "Overlay" would end the program).
TEST_F(WorldTest, ACheatJumpClosesAnOpenPanelOrOverlayWithoutAChoice) {
    struct Case {
        const char *name;
        std::function<void()> open;
        const char *hotFile;
    } cases[] = {
        {"panel", [] { Post(kEventPanelOpen, 0, 0); }, "CHP.hot"},
        {"quit", [] { Post(kEventQuitOverlay); }, "Quit.hot"},
        {"replay", [] { Post(kEventReplayOverlay, 1); }, "Replay12.hot"},
    };
    for (const Case &c : cases) {
        GameTrace::Clear();
        actions["open"] = c.open;
        // Starts as true so that the test cannot pass without look having run.
        bool openAfter = true;
        actions["look"] = [&] {
            WorldScene &w = *GetWorldScene();
            openAfter = w.m_cPanel.IsOpen() || w.m_cQuit.IsOpen() || w.m_cReplay.IsOpen();
        };
        std::string script = kStart + Do("open", 500) + Do(GetCheatWord().c_str()) + Do("ew", 2000) + Do("look") +
                             Do("open", 500) + "close\n";
        EXPECT_EQ(Run(script), 0) << c.name;
        EXPECT_FALSE(openAfter) << c.name;
        // The filter lets through any post 402, so a choice posted by the jump would break the
        // exact match. The last hot + comes from the second open, in the new scene.
        std::vector<std::string> jump = TraceFrom("test open", {"hot", "path - O", "post 402", "cheat jump"});
        std::string hot = c.hotFile;
        EXPECT_EQ(jump, (std::vector<std::string>{"hot + " + hot, "hot - " + hot, "path - OV", "path - Overlay",
                                                  "cheat jump East Woods", "hot + yewscene.hot", "hot + " + hot}))
            << c.name;
    }
}

}  // namespace
