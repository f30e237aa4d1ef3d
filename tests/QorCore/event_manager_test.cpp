/*
 * Checks how queued events reach registered handlers: in what order, in which pass, and what
 * adding, removing, posting or cancelling in the middle of a pass does. A test registers handlers
 * on the fixture's manager, posts events, and calls Dispatch by hand to run one pass over what is
 * queued. Handlers append to a log that the test owns, and the expected order is read from that
 * log. The fixture also installs its manager as the application's, because handlers post and
 * cancel through APIEvents, which has no manager argument.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SEventManager.h"
#include "qor_test_support.h"

namespace {

// A handler that logs what it sees and runs an optional action.
class Recorder : public VEventHandler {
public:
    // The log is held by reference, so recorders sharing one vector give a single interleaved
    // order. With marks left false, the event stays unhandled and goes on to later handlers.
    Recorder(std::string name, std::vector<std::string> &log, bool marks = false)
        : name_(std::move(name)), log_(log), marks_(marks) {}
    int32_t HandleEvent(VEvent &event) override {
        // The type is tested before the cast, since mInt1 exists only on app events; other kinds
        // are logged as -1.
        log_.push_back(name_ + ":" + std::to_string(event.GetType() == kEventApp
                                                        ? static_cast<SAppEvent &>(event).mInt1
                                                        : -1));
        // The action runs after the log entry, so an action that removes this handler still leaves
        // a trace of the call.
        if (action) action(event);
        if (marks_) event.SetHandled();
        // The answer is 1 whether or not the event was marked, so SetHandled alone tells the two
        // kinds of recorder apart.
        return 1;
    }
    std::function<void(VEvent &)> action;

private:
    std::string name_;
    std::vector<std::string> &log_;
    bool marks_;
};

class EventManagerTest : public QorHostTest {
protected:
    void SetUp() override {
        QorHostTest::SetUp();
        SetAppEventManager(&manager);
    }
    // The application's pointer is cleared here because the manager is a member and is destroyed
    // only after TearDown, so the pointer does not outlive it.
    void TearDown() override {
        SetAppEventManager(nullptr);
        QorHostTest::TearDown();
    }
    SEventManager manager;
    std::vector<std::string> log;
};

TEST_F(EventManagerTest, EqualPrioritiesKeepInsertionOrderAndLowerNumbersGoFirst) {
    // Only the last one marks the event handled, and its 10000 puts it behind the others, so A, B
    // and C see the event unhandled.
    Recorder a("A", log), b("B", log), c("C", log), all("all", log, true);
    manager.AddHandler(&a, 300);
    manager.AddHandler(&b, 300);
    manager.AddHandler(&all, 10000);
    manager.AddHandler(&c, 250);
    manager.Post(new SAppEvent(1, "x"));
    // One event offered to four handlers answers 1, so handler calls are not what is counted.
    EXPECT_EQ(manager.Dispatch(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"C:1", "A:1", "B:1", "all:1"}));
    EXPECT_EQ(a.GetPriority(), 300);
}

// Added twice (a scene's Start run again), a handler is still listed once:
// it sees each event once, and after the one removal its owner makes before
// it goes, nothing of it is left in the list.
TEST_F(EventManagerTest, AHandlerAddedAgainIsListedOnceAtItsNewPriority) {
    Recorder a("A", log), b("B", log);
    manager.AddHandler(&a, 100);
    manager.AddHandler(&b, 200);
    // Moving A from 100 to 300 takes it from before B to after it, hence B:1 then A:1.
    manager.AddHandler(&a, 300);
    manager.Post(new SAppEvent(1, "x"));
    manager.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"B:1", "A:1"}));
    EXPECT_EQ(a.GetPriority(), 300);
    {
        Recorder gone("gone", log);
        manager.AddHandler(&gone, 50);
        // The same priority is used again here, so the repeat has to be noticed by the handler
        // itself and not by a changed position.
        manager.AddHandler(&gone, 50);
        manager.RemoveHandler(&gone);
    }
    // Under ASan a second entry for the freed handler would be read here.
    manager.RemoveHandler(&b);
    log.clear();
    manager.Post(new SAppEvent(2, "y"));
    manager.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"A:2"}));
}

TEST_F(EventManagerTest, AHandlerRemovingItselfDoesNotSkipTheNext) {
    Recorder a("A", log), b("B", log), c("C", log, true);
    // The entry being visited disappears during the walk. B must still get event 1, and event 2,
    // already queued in the same pass, must start at B.
    a.action = [&](VEvent &) { manager.RemoveHandler(&a); };
    manager.AddHandler(&a, 1);
    manager.AddHandler(&b, 2);
    manager.AddHandler(&c, 3);
    manager.Post(new SAppEvent(1, "x"));
    manager.Post(new SAppEvent(2, "y"));
    manager.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"A:1", "B:1", "C:1", "B:2", "C:2"}));
    EXPECT_EQ(manager.GetHandlerCount(), 2);
}

TEST_F(EventManagerTest, EventsPostedDuringDispatchWaitForTheNextPass) {
    Recorder a("A", log, true);
    a.action = [&](VEvent &e) {
        // Only event 1 triggers a post; without the test, event 2 would post another and the final
        // Dispatch would not answer 0. The temporary dies with this statement, yet its contents
        // arrive in the second pass as A:2.
        if (static_cast<SAppEvent &>(e).mInt1 == 1) APIEvents::Post(SAppEvent(2, "later"));
    };
    manager.AddHandler(&a, 5);
    manager.Post(new SAppEvent(1, "x"));
    EXPECT_EQ(manager.Dispatch(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"A:1"}));
    EXPECT_EQ(manager.GetPendingCount(), 1);
    EXPECT_EQ(manager.Dispatch(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"A:1", "A:2"}));
    EXPECT_EQ(manager.Dispatch(), 0);
}

// While a pass runs, the events after the one being offered still wait, as
// do those posted meanwhile for the next pass; the one being offered does not.
TEST_F(EventManagerTest, TheWaitingCountHoldsTheRestOfThePassAndTheNext) {
    Recorder a("A", log, true);
    std::vector<int32_t> waiting;
    a.action = [&](VEvent &e) {
        // The count is taken before the post. Event 1 sees 2 and 3 waiting, event 2 sees 3 and the
        // new 4, event 3 sees only 4: 2, 2, 1.
        waiting.push_back(manager.GetWaitingCount());
        if (static_cast<SAppEvent &>(e).mInt1 == 1) APIEvents::Post(SAppEvent(4, "later"));
    };
    manager.AddHandler(&a, 5);
    EXPECT_EQ(manager.GetWaitingCount(), 0);
    for (int32_t id = 1; id <= 3; ++id) manager.Post(new SAppEvent(id, "x"));
    EXPECT_EQ(manager.GetWaitingCount(), 3);
    manager.Dispatch();
    EXPECT_EQ(waiting, (std::vector<int32_t>{2, 2, 1}));
    EXPECT_EQ(manager.GetWaitingCount(), 1);
    manager.Dispatch();
    EXPECT_EQ(manager.GetWaitingCount(), 0);
}

TEST_F(EventManagerTest, CancellingInsideAHandlerKeepsTheCurrentEvent) {
    std::vector<int32_t> seen;
    // A local struct cannot capture the test's variables, so it gets a pointer to the vector,
    // which must be set before the first dispatch.
    struct H : VEventHandler {
        std::vector<int32_t> *seen;
        int32_t HandleEvent(VEvent &e) override {
            seen->push_back(e.GetType() == kEventHotspot ? static_cast<SHotspotEvent &>(e).mValue : -1);
            if (seen->size() == 1) {
                // Event 9 is queued for the next pass and 2 and 3 are left in this one, so the
                // cancel has to clear both places. The key event is of another type and survives,
                // logged as -1.
                APIEvents::Post(SHotspotEvent(9, "n", "t", 0, 0, kHotspotPressed, 1));
                APIEvents::CancelPending(kEventHotspot);
            }
            // The event is still used after the cancel, so cancelling must not free the one being
            // handled.
            e.SetHandled();
            return 1;
        }
    } h;
    h.seen = &seen;
    manager.AddHandler(&h, 10);
    for (int v = 1; v <= 3; ++v) manager.Post(new SHotspotEvent(v, "n", "t", 0, 0, kHotspotEntered, 1));
    manager.Post(new SKeyEvent('a'));
    manager.Dispatch();
    EXPECT_EQ(seen, (std::vector<int32_t>{1, -1}));
    EXPECT_EQ(manager.GetPendingCount(), 0);
}

TEST_F(EventManagerTest, UnhandledEventsAreDroppedAfterOnePass) {
    Recorder a("A", log);
    manager.AddHandler(&a, 1);
    manager.Post(new SAppEvent(1, "x"));
    // The recorder does not mark the event, and the second pass still finds nothing: being offered
    // once is enough to use an event up.
    EXPECT_EQ(manager.Dispatch(), 1);
    EXPECT_EQ(manager.Dispatch(), 0);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(EventManagerTest, RemovingAnUnknownHandlerStops) {
    Recorder a("A", log);
    std::string title, text;
    EXPECT_FATAL_STOP(manager.RemoveHandler(&a), title, text);
    // The whole text is compared, so a change to the number in the message also fails this test.
    EXPECT_EQ(text, "Assert Failed: pCurr\nin TList line 317");
}

TEST_F(EventManagerTest, ClonesKeepContentsWithANewIdAndNoneIsRecognised) {
    SAppEvent e(3, 4, 5, 6, "go");
    // Marked before cloning, so that the copy can be seen to carry the handled flag over.
    e.SetHandled();
    std::unique_ptr<VEvent> c(e.Clone());
    auto &copy = static_cast<SAppEvent &>(*c);
    EXPECT_NE(copy.GetId(), e.GetId());
    EXPECT_EQ(copy.IsHandled(), 1);
    // The ids differ and the two still compare equal, so Equals does not take the id into account.
    EXPECT_EQ(copy.Equals(e), 1);
    // Refilling the event also clears its handled flag, which lets one object be used again as a
    // fresh event.
    e.SetTwoInts(3, 4, "go");
    EXPECT_EQ(e.IsHandled(), 0);
    EXPECT_EQ(copy.Equals(e), 0);
    EXPECT_TRUE(IsNoneEvent(SAppEvent("none")));
    // The text alone does not decide: the same word with a leading 1 is an ordinary event, as are
    // an empty text and a key event.
    EXPECT_FALSE(IsNoneEvent(SAppEvent(1, "none")));
    EXPECT_FALSE(IsNoneEvent(SAppEvent(SString())));
    EXPECT_FALSE(IsNoneEvent(SKeyEvent('n')));
    SMouseEvent up(0), down(1);
    EXPECT_EQ(up.IsButtonDown(), 0);
    EXPECT_EQ(down.IsButtonDown(), 1);
}

}  // namespace
