// The event queue's rules: update union per port, the replacement kinds,
// overflow, take and peek with masks and origin translation, and messages
// that keep their text once taken.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/pdra.h"
#include "platform/pevt.h"
#include "pstring.h"

namespace {

// Checks the queue by posting hand-made records and then counting, peeking at or taking what is
// left. Two zeroed ports, a and b, stand in for windows and matter mainly by their addresses,
// which tell events of different ports apart. Their origins are zero, so coordinates come back as
// posted unless a test sets an origin. The queue is global and its records point at these ports,
// so it is emptied before the fixture goes away.
class QueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pevt_reset_queue();
        std::memset(&a, 0, sizeof a);
        std::memset(&b, 0, sizeof b);
    }
    void TearDown() override { pevt_reset_queue(); }
    DrawPort a, b;
};

EventRecord make(DrawPort *port, int32_t kind, int16_t v = 0, int16_t h = 0, intptr_t d0 = 0, intptr_t d1 = 0) {
    EventRecord e;
    // Clears the fields not set below, so no record carries stray bytes. Point takes the vertical
    // coordinate first, as do the arguments.
    std::memset(&e, 0, sizeof e);
    e.port = port;
    e.kind = kind;
    e.where = Point{v, h};
    e.data[0] = d0;
    e.data[1] = d1;
    return e;
}

EventRecord update(DrawPort *port, Rect r) {
    EventRecord e = make(port, EVT_UPDATE);
    // The rectangle goes in through pevt_set_event_rect and is read back with pevt_event_rect, so
    // the tests do not depend on how the record stores it.
    pevt_set_event_rect(&e, &r);
    return e;
}

std::string text_of(const EventRecord &e) {
    // The record holds only a pointer to the length-prefixed text, so this reads whatever that
    // storage contains at the time of the call.
    const PString *p = reinterpret_cast<const PString *>(e.data[0]);
    return std::string(reinterpret_cast<const char *>(p + 1), p[0]);
}

TEST_F(QueueTest, UpdatesOfOnePortMergeIntoTheirUnionAndOthersStaySeparate) {
    EventRecord e = update(&a, Rect{10, 10, 20, 20});
    pevt_post_event(&e);
    e = update(&b, Rect{0, 0, 5, 5});
    pevt_post_event(&e);
    // Rect lists top, left, bottom, right. The union with the first update takes the smaller top
    // and left (10 and 5) and the larger bottom and right (30 and 20). The update for b in between
    // does not stop the merge.
    e = update(&a, Rect{15, 5, 30, 12});
    pevt_post_event(&e);
    ASSERT_EQ(pevt_queue_count(), 2);
    EventRecord out;
    // The merged update keeps the place of a's first one, so it comes out ahead of b's.
    ASSERT_EQ(pevt_get_event(EVT_ALL, &out), 1);
    Rect r;
    pevt_event_rect(&out, &r);
    EXPECT_EQ(out.port, &a);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.bottom, 30);
    EXPECT_EQ(r.right, 20);
}

TEST_F(QueueTest, ReplacementKindsOverwriteInPlaceOthersAppend) {
    struct Case {
        int32_t kind;
        bool replaced;
    };
    const Case cases[] = {
        {EVT_KEY_REPEAT, true},   {EVT_ACTIVATE, true},   {EVT_MOUSE_MOVED, true}, {EVT_WINDOW_MOVED, true},
        {EVT_CLOSE_BOX, true},    {EVT_SCROLLED, true},   {EVT_MOUSE_DOWN, false}, {EVT_MOUSE_UP, false},
        {EVT_KEY_DOWN, false},    {EVT_KEY_UP, false},    {EVT_MENU_COMMAND, false}, {EVT_WINDOW_COMMAND, false},
    };
    for (const Case &c : cases) {
        // The previous case leaves events queued, which would upset the counts below.
        pevt_reset_queue();
        EventRecord first = make(&a, c.kind, 1, 1, 7);
        // An event of another port sits between the two, so the take shows whether the newer
        // record took the older one's place or went to the end.
        EventRecord other = make(&b, EVT_MOUSE_DOWN);
        EventRecord second = make(&a, c.kind, 2, 2, 8);
        pevt_post_event(&first);
        pevt_post_event(&other);
        pevt_post_event(&second);
        EventRecord out;
        ASSERT_EQ(pevt_get_event(EVT_ALL, &out), 1);
        // One event has been taken by now: a replaced pair leaves only b's event, an appended pair
        // leaves b's and the second.
        if (c.replaced) {
            EXPECT_EQ(pevt_queue_count(), 1) << c.kind;
            EXPECT_EQ(out.data[0], 8) << "the newer record, in the older one's place; kind " << c.kind;
            EXPECT_EQ(out.where.v, 2);
        } else {
            EXPECT_EQ(pevt_queue_count(), 2) << c.kind;
            EXPECT_EQ(out.data[0], 7) << c.kind;
        }
    }
}

TEST_F(QueueTest, SameKindForAnotherPortIsNotReplaced) {
    EventRecord e1 = make(&a, EVT_MOUSE_MOVED), e2 = make(&b, EVT_MOUSE_MOVED);
    pevt_post_event(&e1);
    pevt_post_event(&e2);
    EXPECT_EQ(pevt_queue_count(), 2);
}

TEST_F(QueueTest, OverflowDropsTheNewestRepeatOrMoveFirst) {
    // 255 clicks with one pointer movement in the middle, then a full queue.
    for (int i = 0; i < PEVT_QUEUE_SIZE; ++i) {
        // Presses never replace each other, so each pass adds one record and the loop fills the
        // queue exactly.
        EventRecord e = i == 100 ? make(&a, EVT_MOUSE_MOVED) : make(&a, EVT_MOUSE_DOWN, 0, 0, i);
        pevt_post_event(&e);
    }
    ASSERT_EQ(pevt_queue_count(), PEVT_QUEUE_SIZE);
    EventRecord extra = make(&a, EVT_MOUSE_UP, 0, 0, 999);
    pevt_post_event(&extra);
    EXPECT_EQ(pevt_queue_count(), PEVT_QUEUE_SIZE);
    EventRecord out;
    EXPECT_EQ(pevt_peek_event(EVT_MOUSE_MOVED, &out), 0) << "the movement made room";
    EXPECT_EQ(pevt_peek_event(EVT_MOUSE_UP, &out), 1);
    EXPECT_EQ(out.data[0], 999);
}

TEST_F(QueueTest, OverflowWithoutRepeatsOverwritesTheNewestQueuedEvent) {
    for (int i = 0; i < PEVT_QUEUE_SIZE; ++i) {
        EventRecord e = make(&a, EVT_MOUSE_DOWN, 0, 0, i);
        pevt_post_event(&e);
    }
    // Nothing queued is a repeat or a movement, so the last record gives way: 0 to 255 becomes 0
    // to 254 followed by 1000.
    EventRecord extra = make(&a, EVT_MOUSE_DOWN, 0, 0, 1000);
    pevt_post_event(&extra);
    EXPECT_EQ(pevt_queue_count(), PEVT_QUEUE_SIZE);
    EventRecord out;
    int last = -1;
    bool saw_255 = false;
    // Events come out oldest first, so last ends up with the value at the tail.
    while (pevt_get_event(EVT_ALL, &out)) {
        if (out.data[0] == 255) saw_255 = true;
        last = static_cast<int>(out.data[0]);
    }
    EXPECT_FALSE(saw_255) << "the newest queued event was lost";
    EXPECT_EQ(last, 1000);
}

TEST_F(QueueTest, TakeAndPeekHonourTheMaskAndLeaveOutUntouchedWhenNone) {
    EventRecord k = make(&a, EVT_KEY_DOWN, 0, 0, 1), m = make(&a, EVT_MOUSE_DOWN, 0, 0, 2);
    pevt_post_event(&k);
    pevt_post_event(&m);
    // An arbitrary kind, used to notice any write to out when no event matches.
    EventRecord out = make(nullptr, 12345);
    EXPECT_EQ(pevt_get_event(EVT_UPDATE | EVT_MESSAGE, &out), 0);
    EXPECT_EQ(out.kind, 12345) << "out stays as it was";
    // The mask skips the older key event, so a match need not be at the head of the queue.
    EXPECT_EQ(pevt_peek_event(EVT_MOUSE_DOWN, &out), 1);
    EXPECT_EQ(out.data[0], 2);
    EXPECT_EQ(pevt_queue_count(), 2) << "peek leaves it queued";
    EXPECT_EQ(pevt_get_event(EVT_MOUSE_DOWN, &out), 1);
    EXPECT_EQ(pevt_queue_count(), 1);
    EXPECT_EQ(pevt_get_event(EVT_ALL, &out), 1);
    EXPECT_EQ(out.kind, EVT_KEY_DOWN);
    EXPECT_EQ(pevt_get_event(EVT_ALL, &out), 0);
}

TEST_F(QueueTest, TakingAddsThePortOriginToPointAndUpdateRect) {
    // The origin is added per axis: top 1 + 10 = 11, left 2 + 20 = 22, and the point (5, 6)
    // becomes (15, 26).
    a.origin = Point{10, 20};
    EventRecord u = update(&a, Rect{1, 2, 3, 4});
    EventRecord c = make(&a, EVT_MOUSE_DOWN, 5, 6);
    pevt_post_event(&u);
    pevt_post_event(&c);
    EventRecord out;
    ASSERT_EQ(pevt_get_event(EVT_UPDATE, &out), 1);
    Rect r;
    pevt_event_rect(&out, &r);
    EXPECT_EQ(r.top, 11);
    EXPECT_EQ(r.left, 22);
    EXPECT_EQ(r.bottom, 13);
    EXPECT_EQ(r.right, 24);
    // Peeking translates the point just as taking does.
    ASSERT_EQ(pevt_peek_event(EVT_MOUSE_DOWN, &out), 1);
    EXPECT_EQ(out.where.v, 15);
    EXPECT_EQ(out.where.h, 26);
}

TEST_F(QueueTest, TwoDropsBeforeATakeLeaveOneMessageForTheSecondFile) {
    PStr first("open \"/t/one.boot\""), second("open \"/t/two.boot\"");
    pevt_post_message(nullptr, first);
    // Messages for the same port, here null, replace each other, so only the second text is left
    // to take.
    pevt_post_message(nullptr, second);
    ASSERT_EQ(pevt_queue_count(), 1);
    EventRecord out;
    ASSERT_EQ(pevt_get_event(EVT_MESSAGE, &out), 1);
    EXPECT_EQ(text_of(out), "open \"/t/two.boot\"");
}

TEST_F(QueueTest, ATakenMessageKeepsItsTextWhenAnotherIsPosted) {
    PStr first("open \"/t/one.boot\""), second("quit");
    pevt_post_message(nullptr, first);
    EventRecord out;
    ASSERT_EQ(pevt_get_event(EVT_MESSAGE, &out), 1);
    // out still points at the first text, so posting must not reuse that storage after the message
    // has been taken.
    pevt_post_message(nullptr, second);
    EXPECT_EQ(text_of(out), "open \"/t/one.boot\"");
}

TEST_F(QueueTest, FlushByMaskKeepsTheOrderOfTheRest) {
    for (int i = 0; i < 6; ++i) {
        // Odd numbers become key presses and even ones mouse presses, so flushing the keys must
        // leave 0, 2 and 4 in that order.
        EventRecord e = make(&a, i % 2 ? EVT_KEY_DOWN : EVT_MOUSE_DOWN, 0, 0, i);
        pevt_post_event(&e);
    }
    pevt_flush_events(EVT_KEY_DOWN);
    EventRecord out;
    for (int want : {0, 2, 4}) {
        ASSERT_EQ(pevt_get_event(EVT_ALL, &out), 1);
        EXPECT_EQ(out.data[0], want);
    }
    EXPECT_EQ(pevt_get_event(EVT_ALL, &out), 0);
}

// A hook installed during a menu delivery sees events and may consume them.
int32_t g_hooked = 0;
// A nonzero result consumes the event and keeps it out of the queue; zero lets it through.
int32_t consume_scrolls(EventRecord *e) {
    ++g_hooked;
    return e->kind == EVT_SCROLLED;
}

TEST_F(QueueTest, TheHookConsumesWhatItHandles) {
    g_hooked = 0;
    pevt_set_event_hook(consume_scrolls);
    EventRecord s = make(&a, EVT_SCROLLED), m = make(&a, EVT_MOUSE_DOWN);
    pevt_post_event(&s);
    pevt_post_event(&m);
    // The hook is global, so it is removed before the checks. Nothing has been taken yet, so both
    // calls counted below came from posting.
    pevt_set_event_hook(nullptr);
    EXPECT_EQ(g_hooked, 2);
    EXPECT_EQ(pevt_queue_count(), 1);
}

} // namespace
