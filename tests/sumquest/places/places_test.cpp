// The places: clickable things, ambients and the woods hubs, on the
// virtual clock over the placeholder pack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "places/CyclicAnimation.h"
#include "shell/CheatMode.h"
#include "shell/PlayerFiles.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "places/WoodsHub.h"
#include "scenario.h"

namespace {

class PlacesTest : public ScenarioTest {
protected:
    void StartIn(const char *scene) {
        std::string name = scene;
        GameFixture::gAfterInit = [name] { GoToScene(name.c_str(), nullptr); };
    }
    static WoodsHub &Hub(const char *name) { return *static_cast<WoodsHub *>(FindScene(SString(name))); }
};

// On screen 1.5 s after the start; the mouse rests away from every hotspot.
const std::string kStart = "mouse move 630 470\nwait 2000\n";

// ---- clickable things ------------------------------------------------------------

TEST_F(PlacesTest, AThreeStepThingCyclesAcrossClicksAndAGameStateRoundTrip) {
    StartIn(SCENE_EAST_WOODS);
    const std::string saved = dir.path() + "/state.sav";
    actions["totter"] = [] { Press("Teeter Totter"); };
    actions["save"] = [&] { EXPECT_EQ(SaveGameState(SString(saved.c_str())), 1); };
    EXPECT_EQ(Run(kStart + Do("totter", 2500) + Do("totter", 2500) + Do("save") + "close\n"), 0);
    EXPECT_EQ(Trace({"clickable Teeter Totter step"}),
              (std::vector<std::string>{"clickable Teeter Totter step 0: yewa3001 yewx3001",
                                        "clickable Teeter Totter step 1: yewa3002 yewx3002"}));
    // A new run from the saved game goes on where the cycle stopped.
    GameTrace::Clear();
    GameFixture::gAfterInit = [&] {
        LoadGameState(SString(saved.c_str()));
        GoToScene(SCENE_EAST_WOODS, nullptr);
    };
    EXPECT_EQ(Run(kStart + Do("totter", 2500) + Do("totter", 2500) + "close\n"), 0);
    EXPECT_EQ(Trace({"clickable Teeter Totter step"}),
              (std::vector<std::string>{"clickable Teeter Totter step 2: yewa3003 yewx3003",
                                        "clickable Teeter Totter step 0: yewa3001 yewx3001"}));
}

TEST_F(PlacesTest, ASavedStepOutsideTheCycleComesBackIntoItAndRandomOverwritesIt) {
    StartIn(SCENE_EAST_WOODS);
    int32_t steps[3] = {-1, -1, -1}, savedRandom = -1;
    GameFixture::gAfterInit = [] {
        CyclicAnimation &things = static_cast<WoodsHub *>(FindScene(SString(SCENE_EAST_WOODS)))->Clickables();
        things.SetSavedStep(0, 7);    // three steps: 7 is step 1
        things.SetSavedStep(2, 9);    // "random": overwritten
        things.SetSavedStep(1, -2);   // one step
        GoToScene(SCENE_EAST_WOODS, nullptr);
    };
    actions["look"] = [&] {
        CyclicAnimation &things = Hub(SCENE_EAST_WOODS).Clickables();
        for (int i = 0; i < 3; ++i) steps[i] = things.GetStep(i);
        savedRandom = things.GetSavedStep(2);
    };
    EXPECT_EQ(Run(kStart + Do("look") + "close\n"), 0);
    EXPECT_EQ(steps[0], 1);
    EXPECT_EQ(steps[1], 0);
    EXPECT_TRUE(steps[2] == 0 || steps[2] == 1) << steps[2];
    EXPECT_EQ(savedRandom, steps[2]);
}

TEST_F(PlacesTest, AStepEndsAtItsSoundWithAPlayEventAndAfterBothWithout) {
    struct Case {
        const char *scene, *thing;
        int32_t step;
        const char *stepLine;
        bool withEvent;
    } cases[] = {
        // Both steps: a 2 s animation and a 0.8 s sound.
        {SCENE_EAST_WOODS, "Teeter Totter", 1, "clickable Teeter Totter step 1: yewa3002 yewx3002", true},
        {SCENE_WEST_WOODS, "Nibbet's Tree", 0, "clickable Nibbet's Tree step 0: ywwa3001 ywwx3001", false},
    };
    for (const Case &c : cases) {
        GameTrace::Clear();
        StartIn(c.scene);
        std::string scene = c.scene;
        int32_t step = c.step;
        GameFixture::gAfterInit = [scene, step] {
            static_cast<WoodsHub *>(FindScene(SString(scene.c_str())))->Clickables().SetSavedStep(0, step);
            GoToScene(scene.c_str(), nullptr);
        };
        std::string thing = c.thing;
        actions["press"] = [thing] { Press(thing.c_str()); };
        EXPECT_EQ(Run(kStart + Do("press", 3000) + "close\n"), 0);
        long started = TimeOf(c.stepLine);
        ASSERT_GE(started, 0) << c.thing;
        long done = TimeOf(std::string("clickable ") + c.thing + " done");
        if (c.withEvent) {
            // The sound (0.8 s) ends the step; the scene hears 3008 once.
            EXPECT_LT(done - started, 1500);
            EXPECT_EQ(TimesOf("app 3008 in East Woods").size(), 1u);
        } else {
            EXPECT_GE(done - started, 1900);
            EXPECT_EQ(TimesOf("app 3008 in West Woods").size(), 0u);
        }
        // Commands off for the step, on at its end.
        EXPECT_EQ(TraceFrom(c.stepLine, {"commands"}), (std::vector<std::string>{"commands on"}));
    }
}

TEST_F(PlacesTest, MovieStepsPlayTheirMovieOffScreenWithABang) {
    StartIn(SCENE_EAST_WOODS);
    GameFixture::gAfterInit = [] {
        // "Patch of Grass" step 1 is a plain movie step.
        static_cast<WoodsHub *>(FindScene(SString(SCENE_EAST_WOODS)))->Clickables().SetSavedStep(3, 1);
        GoToScene(SCENE_EAST_WOODS, nullptr);
    };
    actions["tree"] = [] { Press("Broken Off Tree"); };
    actions["grass"] = [] { Press("Patch of Grass"); };
    EXPECT_EQ(Run(kStart + Do("tree", 2000) + Do("grass", 2000) + "close\n"), 0);
    EXPECT_EQ(Trace({"clickable"}),
              (std::vector<std::string>{"clickable Broken Off Tree movie yewa3504 off-screen",
                                        "clickable Broken Off Tree done", "clickable Patch of Grass movie yewa3508",
                                        "clickable Patch of Grass done"}));
    // Each movie step reports its end to the scene once.
    EXPECT_EQ(TimesOf("app 3008 in East Woods").size(), 2u);
    // After the movie, the next step (an animation with "showfirstframe")
    // shows its first frame.
    EXPECT_EQ(TraceFrom("clickable Patch of Grass movie yewa3508", {"show yewa3007"}).size(), 1u);
}

TEST_F(PlacesTest, ANonBlockingThingLeavesCommandsOnAndAPressDuringAStepIsIgnored) {
    StartIn(SCENE_EAST_WOODS);
    actions["free"] = [] { Hub(SCENE_EAST_WOODS).Clickables().SetNonBlocking(0); };
    actions["totter"] = [] { Press("Teeter Totter"); };
    EXPECT_EQ(Run(kStart + Do("free") + Do("totter", 100) + Do("totter", 2500) + "close\n"), 0);
    EXPECT_EQ(TraceFrom("test free", {"commands"}), std::vector<std::string>{});
    // The second press came while the first step played: one step only.
    EXPECT_EQ(Trace({"clickable Teeter Totter step"}).size(), 1u);
    EXPECT_EQ(TimesOf("app 3008 in East Woods").size(), 1u);
}

TEST_F(PlacesTest, UnloadingEndsAPlayingStepAndMoreThingsThanTheCapacityIsAnAssertion) {
    StartIn(SCENE_EAST_WOODS);
    int32_t playing = -1, done = -1;
    std::string title, text;
    actions["totter"] = [] { Press("Teeter Totter"); };
    actions["unload"] = [&] {
        CyclicAnimation &things = Hub(SCENE_EAST_WOODS).Clickables();
        things.Unload();
        playing = things.IsPlaying();
        done = CyclicAnimation::GetDoneCount();
        things.LoadTable("DudeEast.txt");
    };
    actions["small"] = [&] {
        CyclicAnimation small(3);
        EXPECT_FATAL_STOP(small.LoadTable("DudeEast.txt"), title, text);
    };
    EXPECT_EQ(Run(kStart + Do("totter", 300) + Do("unload") + Do("small") + "close\n"), 0);
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(title, "Assertion");
    EXPECT_NE(text.find("DudeEast.txt"), std::string::npos) << text;
}

// ---- ambients ----------------------------------------------------------------------

TEST_F(PlacesTest, AmbientsComeAfterTenSecondsWithoutAPressAndAPressRestartsTheWait) {
    struct Case {
        const char *input;
        long after;  // ms from the scene's 4007 to the first ambient
    } cases[] = {{"wait 12500\nclose\n", 10000},
                 {"wait 6500\nmouse down left 630 470\nwait 50\nmouse up left 630 470\nwait 11000\nclose\n", 15000}};
    for (const Case &c : cases) {
        GameTrace::Clear();
        StartIn(SCENE_WEST_WOODS);
        EXPECT_EQ(Run(std::string("mouse move 630 470\n") + c.input), 0);
        std::vector<std::string> lines = Trace({"ambient"});
        ASSERT_FALSE(lines.empty()) << c.input;
        long on = TimeOf("app 4007 in West Woods");
        long first = -1;
        for (const std::string &line : GameTrace::Lines())
            if (line.find(" ambient ") != std::string::npos) {
                first = std::stol(line);
                break;
            }
        EXPECT_NEAR(first - on, c.after, 150) << c.input;
    }
}

TEST_F(PlacesTest, AnimatedAmbientsTurnCommandsOffAndNotifySoundOnlyOnesDoNot) {
    // The East Woods' two rows alternate: one animated, one sound only.
    StartIn(SCENE_EAST_WOODS);
    EXPECT_EQ(Run(kStart + Wait(24000) + "close\n"), 0);
    std::vector<std::string> lines = Trace({"ambient", "post 300", "app 300", "commands"});
    std::vector<std::string> animated = {"ambient 0: yewa4001 yewx4001", "commands off", "post 3006",
                                         "app 3006 in East Woods", "post 3007", "commands on",
                                         "app 3007 in East Woods"};
    std::vector<std::string> soundOnly = {"ambient 1:  yewx4002"};
    // From the first ambient on: both kinds, each as it should be.
    auto at = std::find(lines.begin(), lines.end(), animated[0]);
    ASSERT_NE(at, lines.end());
    std::vector<std::string> a(at, at + std::min<long>(animated.size(), lines.end() - at));
    EXPECT_EQ(a, animated);
    auto so = std::find(lines.begin(), lines.end(), soundOnly[0]);
    ASSERT_NE(so, lines.end());
    // Nothing follows a sound-only ambient until the next ambient.
    EXPECT_TRUE(so + 1 == lines.end() || (so + 1)->rfind("ambient", 0) == 0) << *(so + 1);
}

TEST_F(PlacesTest, AOneRowTablePlaysThatRowEveryTime) {
    StartIn(SCENE_WEST_WOODS);
    EXPECT_EQ(Run(kStart + Wait(24000) + "close\n"), 0);
    EXPECT_EQ(Trace({"ambient"}), (std::vector<std::string>{"ambient 0: ywwa4001 ywwx4001",
                                                            "ambient 0: ywwa4001 ywwx4001"}));
}

// Leaving by a jump while an animated ambient plays, after one of its
// halves ended, cuts the other short; back in the place the ambients come
// every ten seconds as before.
TEST_F(PlacesTest, AmbientsComeAgainAfterLeavingInTheMiddleOfOne) {
    GameFixture::gAfterInit = [] {
        SetCheatMode(1);
        GoToScene(SCENE_WEST_WOODS, nullptr);
    };
    // Looks every 50 ms around the first ambient (about 10 s after the scene
    // is on screen): 700 ms into it, its animation (6 frames at 12 a
    // second) has ended and its sound (0.9 s) not; the child jumps to the
    // East Woods and, later, back.
    bool jumped = false;
    uint32_t seen = 0;
    for (uint32_t t = 10000; t < 15000; t += 50)
        At(t, [&] {
            if (jumped || Trace({"ambient 0"}).size() != 1) return;
            if (!seen) seen = GetAppNow();
            if (GetAppNow() - seen < 700) return;
            jumped = true;
            GameTrace::Line("test jump");
            APIEvents::Post(STextEvent(SString("ew")));
        });
    actions["back"] = [] { APIEvents::Post(STextEvent(SString("ww"))); };
    EXPECT_EQ(Run("mouse move 630 470\nwait 16000\n" + Do("back") + Wait(25000) + "close\n"), 0);
    ASSERT_TRUE(jumped);
    EXPECT_EQ(TraceFrom("test jump", {"cheat jump"}),
              (std::vector<std::string>{"cheat jump East Woods", "cheat jump West Woods"}));
    // Back in the West Woods at about 16 s: ambients at about 10 s and 20 s
    // after it is on screen again.
    std::vector<std::string> after = TraceFrom("cheat jump West Woods", {"ambient 0"});
    EXPECT_EQ(after, (std::vector<std::string>{"ambient 0: ywwa4001 ywwx4001", "ambient 0: ywwa4001 ywwx4001"}));
}

TEST_F(PlacesTest, ARegisteredAmbientManagerMarksItsRangeBeforeTheSceneSeesIt) {
    StartIn(SCENE_WEST_WOODS);
    std::vector<std::string> seen;
    watchers.push_back([&](VEvent &event) {
        if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == 5006)
            seen.push_back(Hub(SCENE_WEST_WOODS).Ambients().IsRegistered() ? "registered" : "idle");
    });
    actions["post"] = [] { Post(5006); };
    // Before the scene is on screen the manager is idle: the event passes.
    EXPECT_EQ(Run("mouse move 630 470\nwait 300\n" + Do("post") + Wait(2000) + Do("post") + "close\n"), 0);
    EXPECT_EQ(seen, std::vector<std::string>{"idle"});
}

}  // namespace

