// What the activities' shared base decides: where each event goes, which
// are marked handled, when the typed "skip" counts, and the movie and
// reward at a level's end by machine speed and by a repeat.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "activities/common/ActivityScene.h"
#include "activities/common/LevelReward.h"
#include "shell/AppGlue.h"
#include "shell/CheatMode.h"
#include "shell/GameTrace.h"
#include "SEventManager.h"
#include "../../../QorCore/qor_test_support.h"

namespace {

// An activity that records where each event went.
class RecordingActivity : public ActivityScene {
public:
    RecordingActivity(const char *name, int32_t firstStep) : ActivityScene(name, firstStep) {}
    void Setup() override {}
    void Cleanup() override {}

    // Holds one entry per hook call, in order. Comparing the whole vector therefore shows which
    // hook ran and also that no other hook ran beside it.
    std::vector<std::string> calls;
    // Becomes the return value of OnTypedSkip, from which the base decides whether the text event
    // is marked handled.
    bool takesSkip = true;
    // Step id whose trace line is held back. The default of -1 matches no step id used here, so
    // steps are traced unless a test sets it.
    int32_t untraced = -1;

private:
    void OnHotspotPress(const SString &name, int32_t x, int32_t y) override {
        calls.push_back(std::string("press ") + name.c_str() + " " + std::to_string(x) + "," + std::to_string(y));
    }
    // Records the kind as its number, since one hook serves three kinds and the tests have to tell
    // them apart.
    void OnHotspotOver(SHotspotEvent &h) override {
        calls.push_back("over " + std::to_string(h.mKind) + " " + h.mName.c_str());
    }
    bool OnTypedSkip() override {
        calls.push_back("skip");
        return takesSkip;
    }
    void OnStep(SAppEvent &a) override { calls.push_back("step " + std::to_string(a.mInt1)); }
    void OnAppEvent(SAppEvent &a) override { calls.push_back("app " + std::to_string(a.mInt1)); }
    // Holds back the trace line alone; OnStep is a separate hook and still receives the step.
    void TraceStep(const SAppEvent &a) override {
        if (a.mInt1 != untraced) ActivityScene::TraceStep(a);
    }
};

// Gives each test its own event queue and an empty, running trace. Both are reached through global
// calls, as are cheat mode and the trace switch, so TearDown puts them back for the next test.
class ActivityBaseTest : public QorHostTest {
protected:
    void SetUp() override {
        QorHostTest::SetUp();
        // APIEvents::Post has no queue argument; registering this one lets a test count what is
        // pending in it.
        SetAppEventManager(&events);
        GameTrace::Enable(true);
        GameTrace::Clear();
    }
    void TearDown() override {
        // Unregisters the queue while it still exists: the fixture's members are destroyed after
        // TearDown, and the global pointer would otherwise dangle.
        SetAppEventManager(nullptr);
        SetCheatMode(0);
        GameTrace::Clear();
        GameTrace::Enable(false);
        QorHostTest::TearDown();
    }
    SEventManager events;
};

// Probes both edges of the step range. With a first step of 3000, ids 3000 to 3998 are steps,
// while 2999 and 3999 go to OnAppEvent; with 2000 the range is 2000 to 2998. The same id can thus
// change sides: 3000 is a step for one scene and a plain app event for the other.
TEST_F(ActivityBaseTest, EachEventGoesWhereItBelongsAndOnlyStepsAreMarkedHandled) {
    struct Case {
        int32_t firstStep;
        int32_t id;
        const char *call;   // what the scene was asked
        int handled;
        const char *trace;  // "" for none
    } cases[] = {
        {3000, 2999, "app 2999", 0, ""},
        {3000, 3000, "step 3000", 1, "app 3000 in Kitchen"},
        {3000, 3998, "step 3998", 1, "app 3998 in Kitchen"},
        {3000, 3999, "app 3999", 0, ""},
        {3000, 4007, "app 4007", 0, ""},
        {3000, 5001, "app 5001", 0, ""},
        {2000, 1999, "app 1999", 0, ""},
        {2000, 2000, "step 2000", 1, "app 2000 in Kitchen"},
        {2000, 2998, "step 2998", 1, "app 2998 in Kitchen"},
        {2000, 2999, "app 2999", 0, ""},
        {2000, 3000, "app 3000", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.firstStep) + " " + std::to_string(c.id));
        RecordingActivity scene("Kitchen", c.firstStep);
        // A step handled in an earlier case leaves its line behind, which would spoil this case's
        // count.
        GameTrace::Clear();
        SAppEvent event(c.id, SString());
        // The return value is 1 for steps and other app events alike, so it says nothing about
        // handling; IsHandled does.
        EXPECT_EQ(scene.HandleEvent(event), 1);
        EXPECT_EQ(scene.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(event.IsHandled(), c.handled);
        std::vector<std::string> expected;
        if (*c.trace) expected.push_back(c.trace);
        EXPECT_EQ(GameTrace::Lines().size(), expected.size());
        // Bounded by both sizes, so a missing line fails the count above instead of being read out
        // of range.
        for (size_t i = 0; i < expected.size() && i < GameTrace::Lines().size(); ++i)
            EXPECT_NE(GameTrace::Lines()[i].find(expected[i]), std::string::npos) << GameTrace::Lines()[i];
    }
}

TEST_F(ActivityBaseTest, AnUntracedStepIsStillHandedOverAndHandled) {
    RecordingActivity scene("Pantry", 3000);
    scene.untraced = 3022;
    // The second step is the control: its line shows that tracing was on while 3022 stayed silent.
    SAppEvent quiet(3022, SString()), loud(3023, SString());
    scene.HandleEvent(quiet);
    scene.HandleEvent(loud);
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"step 3022", "step 3023"}));
    EXPECT_TRUE(quiet.IsHandled());
    ASSERT_EQ(GameTrace::Lines().size(), 1u);
    EXPECT_NE(GameTrace::Lines()[0].find("app 3023 in Pantry"), std::string::npos);
}

// The text must equal "skip" exactly, case included, and cheat mode must be on before the hook is
// asked at all. A hook that declines, as in the second case, leaves the event unhandled.
TEST_F(ActivityBaseTest, TheTypedSkipCountsOnlyInCheatModeAndIsHandledWhenTaken) {
    struct Case {
        int cheat;
        const char *text;
        bool takes;
        bool asked;
        int handled;
    } cases[] = {
        {1, "skip", true, true, 1},   {1, "skip", false, true, 0}, {0, "skip", true, false, 0},
        {1, "skip1", true, false, 0}, {1, "ski", true, false, 0},  {1, "SKIP", true, false, 0},
        {1, "", true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " cheat " + std::to_string(c.cheat));
        SetCheatMode(c.cheat);
        RecordingActivity scene("Well", 2000);
        scene.takesSkip = c.takes;
        STextEvent event{SString(c.text)};
        scene.HandleEvent(event);
        EXPECT_EQ(scene.calls, c.asked ? std::vector<std::string>{"skip"} : std::vector<std::string>{});
        EXPECT_EQ(event.IsHandled(), c.handled);
    }
}

TEST_F(ActivityBaseTest, APressGoesToThePressHandlingAndTheOtherKindsToTheHover) {
    RecordingActivity scene("Kitchen", 3000);
    // Keeps the events alive past the loop so their handled marks can be read at the end.
    std::vector<std::unique_ptr<SHotspotEvent>> hotspots;
    for (int32_t kind : {kHotspotPressed, kHotspotEntered, kHotspotLeft, kHotspotReleased})
        hotspots.push_back(std::make_unique<SHotspotEvent>(0, SString("exit scene"), SString(), 10, 20, kind, 1));
    for (auto &e : hotspots) scene.HandleEvent(*e);
    EXPECT_EQ(scene.calls, (std::vector<std::string>{"press exit scene 10,20", "over 0 exit scene",
                                                      "over 1 exit scene", "over 3 exit scene"}));
    for (auto &e : hotspots) EXPECT_FALSE(e->IsHandled());
}

// Three events wait: two hotspot events around app event 3017. A hover leaves all three, while a
// press removes both hotspot events, giving 3 - 2 = 1.
TEST_F(ActivityBaseTest, APressDropsTheHotspotEventsQueuedBehindItOnly) {
    RecordingActivity scene("Kitchen", 3000);
    APIEvents::Post(SHotspotEvent(0, SString("cupcake01"), SString(), 1, 2, kHotspotPressed, 1));
    APIEvents::Post(SAppEvent(3017, SString()));
    APIEvents::Post(SHotspotEvent(0, SString("cupcake02"), SString(), 1, 2, kHotspotEntered, 1));
    ASSERT_EQ(events.GetPendingCount(), 3);
    SHotspotEvent hover(0, SString("plus"), SString(), 1, 2, kHotspotEntered, 1);
    scene.HandleEvent(hover);
    EXPECT_EQ(events.GetPendingCount(), 3);
    SHotspotEvent press(0, SString("plus"), SString(), 1, 2, kHotspotPressed, 1);
    scene.HandleEvent(press);
    EXPECT_EQ(events.GetPendingCount(), 1);
}

TEST_F(ActivityBaseTest, KeysAndMouseButtonsPassBy) {
    RecordingActivity scene("Kitchen", 3000);
    SKeyEvent key(' ');
    SMouseEvent mouse(1);
    scene.HandleEvent(key);
    scene.HandleEvent(mouse);
    EXPECT_TRUE(scene.calls.empty());
    EXPECT_FALSE(key.IsHandled());
    EXPECT_FALSE(mouse.IsHandled());
    EXPECT_TRUE(GameTrace::Lines().empty());
}

constexpr int32_t kNone = -1000;
// The fields are the fast machine's movie, the slow machine's movie, x and y. The y of kNone has
// to come back unchanged in the choice.
const RewardMovie kLevelMovie = {"ycka2010", "yckl2010", 78, kNone};
const RewardMovie kReplay = {"ycka2012", "yckl2012", 60, 240};

// The repeat flag picks between the two records and the speed picks the name within the record. A
// repeat also turns the reward from 12 into -1.
TEST_F(ActivityBaseTest, TheLevelEndMovieFollowsSpeedAndRepeat) {
    struct Case {
        bool completedBefore, fast;
        const char *movie;
        int32_t x, y, reward;
    } cases[] = {
        {false, true, "ycka2010", 78, kNone, 12},
        {false, false, "yckl2010", 78, kNone, 12},
        {true, true, "ycka2012", 60, 240, -1},
        {true, false, "yckl2012", 60, 240, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.completedBefore ? "repeat" : "first") + (c.fast ? " fast" : " slow"));
        LevelEndChoice end = ChooseLevelEnd(kLevelMovie, kReplay, 12, c.completedBefore, c.fast);
        EXPECT_STREQ(end.movie, c.movie);
        EXPECT_EQ(end.x, c.x);
        EXPECT_EQ(end.y, c.y);
        EXPECT_EQ(end.reward, c.reward);
    }
}

TEST_F(ActivityBaseTest, TheRewardIsEarnedOnceAndOnlyForTheLevelCompleted) {
    // Starts from an unearned flag, so the 1 read below can only come from CompleteLevel.
    SetRewardFlag(12, 0);
    // CompleteLevel has no speed argument; it goes by this global setting, which is put back to
    // fast at the end.
    SetFastPerformance();
    LevelProgress progress;
    // Level 0 is already done, to show that finishing a different level does not turn level 1 into
    // a repeat.
    progress.MarkCompleted(0);
    LevelEndChoice first = CompleteLevel(progress, 1, kLevelMovie, kReplay, 12);
    EXPECT_STREQ(first.movie, "ycka2010");
    EXPECT_EQ(first.reward, 12);
    EXPECT_EQ(progress.IsCompleted(1), 1);
    EXPECT_EQ(progress.IsCompleted(2), 0);
    EXPECT_EQ(IsRewardEarned(12), 1);
    ASSERT_EQ(GameTrace::Lines().size(), 1u);
    EXPECT_NE(GameTrace::Lines()[0].find("reward 12"), std::string::npos);

    // The repeat, on a slow machine: the replay movie, and no reward again
    // even when the flag was taken away meanwhile.
    SetRewardFlag(12, 0);
    SetSlowPerformance();
    // The same progress object still has level 1 marked by the first call, which is what makes
    // this one a repeat.
    LevelEndChoice again = CompleteLevel(progress, 1, kLevelMovie, kReplay, 12);
    EXPECT_STREQ(again.movie, "yckl2012");
    EXPECT_EQ(again.reward, -1);
    EXPECT_EQ(IsRewardEarned(12), 0);
    EXPECT_EQ(GameTrace::Lines().size(), 1u);
    SetFastPerformance();
}

}  // namespace
