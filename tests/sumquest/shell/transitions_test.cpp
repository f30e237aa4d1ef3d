// Scene switching on the virtual clock, seen through the game's trace.
#include <gtest/gtest.h>

#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "GameScenes.h"
#include "shell/StandInScene.h"
#include "game_fixture.h"

namespace {

class TransitionTest : public ShellTest {
protected:
    // Time of the text's first line at or after the line "enter scene".
    long After(const std::string &scene, const std::string &text) {
        const auto &lines = GameTrace::Lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find("enter " + scene) != std::string::npos) return TimeOf(text, i);
        return -1;
    }
};

// Frames come every few milliseconds; two frames of slack at most.
constexpr long kSlack = 10;

TEST_F(TransitionTest, WithoutAClipTheStepsComeEvery500Ms) {
    EXPECT_EQ(Run("wait 2500\nclose\n"), 0);
    long start = TimeOf("enter Intro");
    ASSERT_GE(start, 0);
    long t7002 = TimeOf("app 7002"), t7003 = TimeOf("app 7003"), t7004 = TimeOf("app 7004");
    EXPECT_NEAR(t7002 - start, 500, kSlack);
    EXPECT_NEAR(t7003 - start, 1000, 2 * kSlack);
    EXPECT_NEAR(t7004 - start, 1500, 3 * kSlack);
    EXPECT_GE(TimeOf("commands on"), t7004);
    // The first switch turns nothing off: commands were already off, and the
    // only "commands off" is the start's.
    EXPECT_EQ(Trace({"commands", "present", "fade", "app 40"}),
              (std::vector<std::string>{"commands off", "present 0", "fade out 500", "present 1", "fade in 500",
                                        "app 4007 in Intro", "commands on"}));
}

TEST_F(TransitionTest, AClipHoldsThePictureUntilItEndsOrSpaceIsPressed) {
    // The clip is "ynvs5001" (1.2 s); space at +300 ms skips it.
    struct Case {
        const char *input;
        long lo, hi;  // 7002 after the switch
    } cases[] = {
        {"wait 4000\nclose\n", 1150, 1300},
        {"wait 1800\ntype  \nkey press RETURN\nwait 2500\nclose\n", 250, 350},
    };
    for (const Case &c : cases) {
        GameTrace::Clear();
        long switchAt = -1;
        // Once the Intro is on screen, on to the Garden with a clip.
        bool switched = false;
        GameFixture::gProbe = [&](VEvent &event) {
            if (!switched && event.GetType() == kEventApp &&
                static_cast<SAppEvent &>(event).mInt1 == kEventTransitionDone) {
                switched = true;
                GoToScene(SCENE_GARDEN, "ynvs5001");
            }
        };
        EXPECT_EQ(Run(c.input), 0);
        switchAt = TimeOf("enter Garden");
        long t7002 = -1;
        // The Garden's own 7002 (the Intro's timer also fires).
        const auto &lines = GameTrace::Lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find("app 7002") != std::string::npos) t7002 = TimeOf("app 7002", i);
        ASSERT_GE(switchAt, 0);
        EXPECT_GE(t7002 - switchAt, c.lo) << c.input;
        EXPECT_LE(t7002 - switchAt, c.hi) << c.input;
    }
}

TEST_F(TransitionTest, ThePresentFlagIsOffFromTheSwitchUntil7003) {
    std::vector<std::string> seen;
    GameFixture::gProbe = [&](VEvent &event) {
        if (event.GetType() == kEventApp)
            seen.push_back(std::to_string(static_cast<SAppEvent &>(event).mInt1) + " " +
                           std::to_string(gApp->mInitialised));
    };
    EXPECT_EQ(Run("wait 2000\nclose\n"), 0);
    // 7002..7004 are the switcher's own (handled before the probe); 4007 comes
    // with the picture presented again.
    EXPECT_EQ(seen, (std::vector<std::string>{"4007 1"}));
    EXPECT_EQ(Trace({"present"}), (std::vector<std::string>{"present 0", "present 1"}));
    EXPECT_LT(TimeOf("present 0"), TimeOf("app 7003"));
    EXPECT_EQ(TimeOf("present 1"), TimeOf("app 7003"));
}

TEST_F(TransitionTest, TheRaindancePosts4033BetweenFadeOutAndTheEnd) {
    GameFixture::gAfterInit = [] { GoToScene(SCENE_RAINDANCE, nullptr); };
    EXPECT_EQ(Run("wait 2500\nclose\n"), 0);
    // The raindance's first step follows 4033 at once.
    EXPECT_EQ(Trace({"app 70", "post 40", "post 3001 3002"}),
              (std::vector<std::string>{"app 7002", "app 7003", "post 4033", "post 3001 3002", "app 7004", "post 4007"}));
}

TEST_F(TransitionTest, SwitchingToTheCurrentSceneRunsCleanupAndSetupAgain) {
    GameFixture::gAfterInit = [] {};
    EXPECT_EQ(Run("wait 2000\ntype plumtreegoldfinchy\nkey press RETURN\nwait 100\ntype in\nkey press RETURN\n"
                  "wait 2000\nclose\n"),
              0);
    EXPECT_EQ(Trace({"enter", "leave", "show"}),
              (std::vector<std::string>{"show ypsf002", "enter Intro", "show yinb1000", "leave Intro", "enter Intro",
                                        "show yinb1000"}));
    // The second switch turned commands off and back on at its 4007.
    EXPECT_EQ(Trace({"commands"}),
              (std::vector<std::string>{"commands off", "commands on", "commands off", "commands on"}));
}

TEST_F(TransitionTest, AnUnknownSceneNameIsAnAssertionNamingIt) {
    std::string title, text;
    GameFixture::gAfterInit = [&] { EXPECT_FATAL_STOP(SetCurrentScene(SString("Atlantis")), title, text); };
    // The Intro stays current: the unknown name is refused before it is left.
    EXPECT_EQ(Run("wait 100\nclose\n"), 0);
    EXPECT_EQ(title, "Assertion");
    EXPECT_NE(text.find("Atlantis"), std::string::npos) << text;
    EXPECT_EQ(Trace({"leave"}), std::vector<std::string>{});
}

}  // namespace
