// The quit and replay overlays over an activity's stand-in, on the virtual
// clock.
#include <gtest/gtest.h>

#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "GameScenes.h"
#include "shell/StandInScene.h"
#include "world/WorldScene.h"
#include "scenario.h"

namespace {

class OverlayTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // The activity's slot holds a stand-in, which turns commands on once
        // shown and does nothing else.
        SetSceneFactory(8, []() -> GameScene * { return new StandInScene(SCENE_BUGS, "bc"); });
        GameFixture::gAfterInit = [] { GoToScene(SCENE_BUGS, nullptr); };
        actions["quit"] = [] { Post(kEventQuitOverlay); };
    }
};

const std::string kStart = "mouse move 320 470\nwait 2000\n";

TEST_F(OverlayTest, QuitSpeaksItsPromptAfter100MsAndAgainAfterTenStillSeconds) {
    EXPECT_EQ(Run(kStart + Do("quit", 12000) + "close\n"), 0);
    long opened = TimeOf("hot + Quit.hot");
    std::vector<long> prompts = TimesOf("stream ynvd1024");
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_NEAR(prompts[0] - opened, 100, 20);
    // The second comes ten seconds after the first has ended (1002).
    EXPECT_NEAR(prompts[1] - TimeOf("app 1002 in Quit"), 10000, 30);
    // Counted over the whole run: 1003 comes once, not once for each of the two prompts.
    EXPECT_EQ(TimesOf("app 1003 in Quit").size(), 1u);
}

TEST_F(OverlayTest, ABalloonsNameFollowsHalfASecondOfRestOrWaitsForTheClip) {
    struct Case {
        int enterAfter;  // ms after the overlay opened
        const char *balloon, *clip;
    } cases[] = {{2000, "yellow balloon", "stream ypsd1033"}, {2000, "purple balloon", "stream ypsd1032"},
                 {200, "yellow balloon", "stream ypsd1033"}};
    for (const Case &c : cases) {
        // The trace carries over from one Run to the next, so without this the size checks would
        // also count the previous case's lines.
        GameTrace::Clear();
        actions["enter"] = [&] { Hotspot(c.balloon, kHotspotEntered); };
        EXPECT_EQ(Run(kStart + Do("quit", c.enterAfter - 50) + Do("enter", 2000) + "close\n"), 0);
        std::vector<long> said = TimesOf(c.clip);
        ASSERT_EQ(said.size(), 1u) << c.clip;
        std::vector<long> tries = TimesOf("app 1001 in Quit");
        ASSERT_FALSE(tries.empty());
        // The clip starts in the very 1001 that let it through, and no further 1001 follows.
        EXPECT_EQ(said[0], tries.back());
        if (c.enterAfter >= 1000) {
            // At rest, once: half a second after the mouse came.
            EXPECT_EQ(tries.size(), 1u);
            EXPECT_NEAR(said[0] - TimeOf("test enter"), 500, 20) << c.balloon;
        } else {
            // Over the prompt: retried (250 ms on) until it has ended (1002).
            ASSERT_GE(tries.size(), 2u);
            for (size_t i = 1; i < tries.size(); ++i) EXPECT_GE(tries[i] - tries[i - 1], 250);
            EXPECT_GE(said[0], TimeOf("app 1002 in Quit"));
            // The last try but one still fell within the prompt, so the clip came on the first try
            // after 1002. The size check above keeps this index in range.
            EXPECT_LT(tries[tries.size() - 2], TimeOf("app 1002 in Quit"));
        }
    }
}

TEST_F(OverlayTest, PurpleReturnsToTheSceneWithCommandsOn) {
    actions["purple"] = [] { Press("purple balloon"); };
    EXPECT_EQ(Run(kStart + Do("quit", 500) + Do("purple", 2500) + "close\n"), 0);
    // Commands stay off while the balloon's animation and clip run. The overlay's hotspots go
    // before the choice is posted, and commands come back last.
    EXPECT_EQ(TraceFrom("test purple", {"show", "play", "stream", "post", "hot -", "commands"}),
              (std::vector<std::string>{"commands off", "show ynvf002", "play ynvx007", "stream ynvd1051",
                                        "hot - Quit.hot", "post 4020 4021 0", "commands on"}));
}

// Level 2 is the last: it drops the middle part, yegv902, and the orange balloon with it.
TEST_F(OverlayTest, TheReplayPromptHasThreePartsOrTwoAfterTheLastLevel) {
    struct Case {
        int level;
        std::vector<std::string> prompt;
        bool orange;
    } cases[] = {{0, {"stream yegv901", "stream yegv902", "stream yegv903"}, true},
                 {2, {"stream yegv901", "stream yegv903"}, false}};
    for (const Case &c : cases) {
        GameTrace::Clear();
        // Starts out wrong for level 2, as the empty hot does for both cases, so a look that never
        // ran would fail the test.
        bool orangeLoaded = true;
        std::string hot;
        actions["replay"] = [&] { Post(kEventReplayOverlay, c.level); };
        actions["look"] = [&] {
            orangeLoaded = GetWorldScene()->m_cReplay.m_cOrange.GetObject() != nullptr;
            SString name;
            // The orange balloon's place in the three-balloon file.
            APIHotspots::NameAt(200, 150, name);
            hot = name.c_str();
        };
        EXPECT_EQ(Run(kStart + Do("replay", 3000) + Do("look") + "close\n"), 0);
        EXPECT_EQ(Trace({"stream yegv"}), c.prompt);
        EXPECT_EQ(orangeLoaded, c.orange);
        // The same point belongs to the blue balloon when only two are offered, which shows that
        // the hotspots change along with the pictures.
        EXPECT_EQ(hot, c.orange ? "orange balloon" : "blue balloon");
    }
}

TEST_F(OverlayTest, SpaceEndsTheReplayPromptAndTheIdleWaitRepeatsItAfterTenSeconds) {
    actions["replay"] = [] { Post(kEventReplayOverlay, 0); };
    // The 11.5 s outlast the ten-second wait by enough for the prompt to start again, but not for
    // a third start.
    EXPECT_EQ(Run(kStart + Do("replay", 300) + "type  \n" + Wait(11500) + "close\n"), 0);
    std::vector<long> starts = TimesOf("stream yegv901");
    ASSERT_EQ(starts.size(), 2u);
    long skipped = TimeOf("skip timer");
    // A skip that left no trace line fails here rather than spoiling the subtraction below.
    ASSERT_GE(skipped, 0);
    EXPECT_NEAR(starts[1] - skipped, 10000, 30);
    // The first prompt's second part never started: the skip ended it.
    for (long t : TimesOf("stream yegv902")) EXPECT_GT(t, starts[1]);
}

TEST_F(OverlayTest, EachReplayBalloonReportsItsChoice) {
    struct Case {
        const char *balloon, *post;
    } cases[] = {{"pink balloon", "post 4020 4027"}, {"orange balloon", "post 4020 4028"},
                 {"blue balloon", "post 4020 4012"}};
    for (const Case &c : cases) {
        GameTrace::Clear();
        // Level 1 is not the last, so the orange balloon is there to press.
        actions["replay"] = [] { Post(kEventReplayOverlay, 1); };
        actions["press"] = [&] { Press(c.balloon); };
        EXPECT_EQ(Run(kStart + Do("replay", 300) + Do("press", 1000) + "close\n"), 0);
        // The filter is only the start of the line, so a second choice posted in the same run
        // would show up too.
        EXPECT_EQ(Trace({"post 402"}), std::vector<std::string>{c.post});
        EXPECT_EQ(Trace({"path - O"}), (std::vector<std::string>{"path - OV", "path - Overlay"}));
    }
}

}  // namespace
