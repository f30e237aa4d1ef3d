#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "STimers.h"
#include "host/input.h"
#include "qor_test_support.h"

namespace {

// Marks every event handled and records the application events' first int.
class Sink : public VEventHandler {
public:
    int32_t HandleEvent(VEvent &event) override {
        if (event.GetType() == kEventApp) seen.push_back(static_cast<SAppEvent &>(event).mInt1);
        event.SetHandled();
        return 1;
    }
    std::vector<int32_t> seen;
};

class TimersTest : public QorHostTest {
protected:
    void SetUp() override {
        QorHostTest::SetUp();
        host_input_reset();
        SetAppEventManager(&events);
        SetAppTimerManager(&timers);
        events.AddHandler(&sink, 10000);
        APITimers::SetDefaultGroup(0);
        APITimers::SetDefaultRepeats(1);
    }
    void TearDown() override {
        SetAppTimerManager(nullptr);
        SetAppEventManager(nullptr);
        host_input_reset();
        QorHostTest::TearDown();
    }
    // One frame at time t: ticks the timers, then dispatches what they posted.
    void Frame(uint32_t t) {
        SetAppNow(t);
        timers.Tick(t);
        events.Dispatch();
    }
    // Frames every step ms from `from` to `to` inclusive; answers the times of
    // the frames in which an event was seen.
    std::vector<uint32_t> Run(uint32_t from, uint32_t to, uint32_t step) {
        std::vector<uint32_t> fired;
        for (uint32_t t = from; t <= to; t += step) {
            size_t before = sink.seen.size();
            Frame(t);
            for (size_t i = before; i < sink.seen.size(); ++i) fired.push_back(t);
        }
        return fired;
    }
    SEventManager events;
    STimerManager timers;
    Sink sink;
};

TEST_F(TimersTest, RepeatCounts) {
    struct Case {
        int32_t repeats;
        size_t fires;
    } cases[] = {{1, 1}, {3, 3}, {kNotGiven, 1}, {0, 9}};
    for (const Case &c : cases) {
        sink.seen.clear();
        APITimer timer;
        SetAppNow(1000);
        timer.Start(100, SAppEvent(7, "tick"), c.repeats);
        // Started at 1100; fires at 1200, 1300, ... 2000 at most.
        Run(1100, 2000, 100);
        EXPECT_EQ(sink.seen.size(), c.fires) << "repeats " << c.repeats;
        EXPECT_EQ(timer.IsDone(), c.repeats == 0 ? 0 : 1) << "repeats " << c.repeats;
        timer.Kill();
        Frame(5000);
    }
}

TEST_F(TimersTest, APeriodCountsFromTheNextFrameAndFromTheFiringFrame) {
    APITimer timer;
    Frame(10000);
    timer.Start(1000, SAppEvent(1, "t"), 2);
    // Next frame at 10030: due at 11030; frames every 70 ms reach 11080
    // first, and the second period counts from there (due 12080, frame 12130).
    std::vector<uint32_t> fired = Run(10030, 13000, 70);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], 11080u);
    EXPECT_EQ(fired[1], 12130u);
}

TEST_F(TimersTest, IdleTimerWaitsForTheMouseToRest) {
    APITimer timer;
    host_input_set_mouse_position(10, 10);
    Frame(1000);
    timer.StartIdle(1000, SAppEvent(1, "idle"));
    uint32_t t = 1000;
    for (int i = 0; i < 30; ++i) {  // three seconds of movement
        t += 100;
        host_input_set_mouse_position(10 + i, 10);
        Frame(t);
    }
    EXPECT_TRUE(sink.seen.empty());
    // At rest since t: fires in the first frame 1000 ms later.
    std::vector<uint32_t> fired = Run(t + 100, t + 2000, 100);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], t + 1000);
}

TEST_F(TimersTest, ClickResetIgnoresMovementAndMoveResetIgnoresButtons) {
    struct Case {
        bool click;
        bool move;
        bool buttonHeld;
        bool expectFire;
    } cases[] = {
        {true, true, false, true},   // click-reset: movement does not restart it
        {true, false, true, false},  // click-reset: a held button restarts it
        {false, true, false, false}, // move-reset: movement restarts it
        {false, false, true, true},  // move-reset: a held button does not
    };
    uint32_t t = 1000;
    for (const Case &c : cases) {
        sink.seen.clear();
        host_input_reset();
        APITimer timer;
        Frame(t);
        if (c.click) timer.StartClickReset(500, SAppEvent(1, "c"));
        else timer.StartMoveReset(500, SAppEvent(1, "m"));
        for (int i = 0; i < 20; ++i) {
            t += 100;
            if (c.move) host_input_set_mouse_position(i * 3, i);
            host_input_set_mouse_button(HOST_BUTTON_LEFT, c.buttonHeld);
            Frame(t);
        }
        EXPECT_EQ(!sink.seen.empty(), c.expectFire) << c.click << c.move << c.buttonHeld;
        timer.Kill();
        t += 100;
        Frame(t);
    }
}

// When the first timer falls due, measured from now (the application tells
// an input script's "wait ready" so): one started since the last frame no
// sooner than its period from now (the next frame starts it), a running one
// when its period is up (below 0 when a starved frame is late), a paused or
// killed one never.
TEST_F(TimersTest, NextDueInCountsFromNowToTheFirstRunningTimer) {
    APITimer a, b, rest;
    Frame(1000);
    EXPECT_EQ(timers.NextDueIn(1000), INT32_MAX);
    a.Start(300, SAppEvent(1, "a"));
    EXPECT_EQ(timers.NextDueIn(1000), 300);
    Frame(1010);  // started: due at 1310
    EXPECT_EQ(timers.NextDueIn(1010), 300);
    EXPECT_EQ(timers.NextDueIn(1200), 110);
    EXPECT_EQ(timers.NextDueIn(1400), -90);
    b.Start(100, SAppEvent(2, "b"));
    Frame(1020);  // b due at 1120, before a
    EXPECT_EQ(timers.NextDueIn(1020), 100);
    b.GetTimer()->Pause();
    EXPECT_EQ(timers.NextDueIn(1020), 290);
    a.Kill();
    EXPECT_EQ(timers.NextDueIn(1020), INT32_MAX);
    b.Kill();
    Frame(1030);
    // A zero period (a rest timer) is due from the frame that starts it
    // until the next frame fires it.
    rest.Start(0, SAppEvent(3, "rest"));
    EXPECT_EQ(timers.NextDueIn(1030), 0);
    Frame(1040);
    EXPECT_EQ(timers.NextDueIn(1040), 0);
    EXPECT_TRUE(sink.seen.empty());
    Frame(1042);
    EXPECT_EQ(sink.seen, (std::vector<int32_t>{3}));
    EXPECT_EQ(timers.NextDueIn(1042), INT32_MAX);
}

TEST_F(TimersTest, GroupPauseResumeAndKill) {
    APITimer a, b, own;
    Frame(1000);
    a.Start(500, SAppEvent(1, "a"), kNotGiven, 2);
    b.Start(500, SAppEvent(2, "b"), kNotGiven, 3);
    own.Start(500, SAppEvent(3, "own"), kNotGiven, 2);
    Frame(1100);
    own.GetTimer()->Pause();  // the game's own pause
    APITimers::PauseGroup(2);
    Run(1200, 2000, 100);
    EXPECT_EQ(sink.seen, (std::vector<int32_t>{2}));
    APITimers::ResumeGroup(2);
    Run(2100, 3000, 100);
    // a had 100 ms behind it when paused; it fires 400 ms after resuming.
    EXPECT_EQ(sink.seen, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(own.IsDone(), 0);
    EXPECT_EQ(own.GetTimer()->IsPaused(), 1);
    APITimers::KillGroup(2);
    EXPECT_EQ(own.IsDone(), 1);
    EXPECT_EQ(own.GetTimer(), nullptr);
    Frame(3100);
    EXPECT_EQ(timers.GetRunningCount() + timers.GetPendingCount(), 0);
}

TEST_F(TimersTest, RestartBeforeFiringTakesTheNewValues) {
    APITimer timer;
    Frame(1000);
    timer.Start(500, SAppEvent(1, "old"));
    Run(1100, 1400, 100);
    timer.Start(500, SAppEvent(2, "new"));
    std::vector<uint32_t> fired = Run(1500, 3000, 100);
    EXPECT_EQ(sink.seen, (std::vector<int32_t>{2}));
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], 2000u);
}

TEST_F(TimersTest, ALongGapFiresEachTimerAtMostOnce) {
    APITimer fast, slow;
    Frame(1000);
    fast.Start(100, SAppEvent(1, "fast"), 0);
    slow.Start(300, SAppEvent(2, "slow"), 0);
    Frame(1010);
    // No frame runs for ten seconds while the application is inactive.
    Frame(11010);
    EXPECT_EQ(sink.seen.size(), 2u);
    Frame(11010);  // a further pass of the same frame
    EXPECT_EQ(sink.seen.size(), 2u);
    fast.Kill();
    slow.Kill();
}

// The running list stays ordered by when each timer is due, so the walk that
// stops at the first timer not due never passes over one that is. Here the
// 2000 ms timer waits behind a 1800 ms one, so its last tick stays at its
// start; a 1000 ms timer started in the frame at 1500 is due after it, at
// 2500, and must not be placed ahead of it.
TEST_F(TimersTest, ATimerStartedLaterNeverHoldsBackOneDueBeforeIt) {
    APITimer first, behind, later;
    Frame(0);
    first.Start(1800, SAppEvent(1, "first"));
    behind.Start(2000, SAppEvent(2, "behind"));
    Frame(100);  // both start here: due at 1900 and 2100
    std::vector<std::pair<uint32_t, int32_t>> fired;
    for (uint32_t t = 200; t <= 3000; t += 100) {
        if (t == 1500) later.Start(1000, SAppEvent(3, "later"));  // starts in this frame, due 2500
        size_t before = sink.seen.size();
        Frame(t);
        for (size_t i = before; i < sink.seen.size(); ++i) fired.push_back({t, sink.seen[i]});
    }
    EXPECT_EQ(fired, (std::vector<std::pair<uint32_t, int32_t>>{{1900, 1}, {2100, 2}, {2500, 3}}));
}

TEST_F(TimersTest, FireNowPostsAtOnceAndEmptiesTheHandle) {
    APITimer timer;
    Frame(1000);
    timer.Start(5000, SAppEvent(4, "now"));
    timer.FireNow();
    EXPECT_EQ(timer.IsDone(), 1);
    events.Dispatch();
    EXPECT_EQ(sink.seen, (std::vector<int32_t>{4}));
}

TEST_F(TimersTest, RemovingAnUnknownTimerStops) {
    SPlainTimer stray(&events, nullptr);
    std::string title, text;
    EXPECT_FATAL_STOP(timers.Remove(&stray), title, text);
    EXPECT_EQ(text, "Assert Failed: false\nin STimerManager line 102");
}

}  // namespace
