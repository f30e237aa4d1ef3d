// The menu handshake with a fake engine loop on the test's thread and the
// real event thread: a command is delivered only at the engine's next idle
// pump, a second one during a pending delivery is dropped, destroying a
// window waits out a delivery. A deadlock shows as the CTest time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/input.h"
#include "host/menubar.h"
#include "host/window.h"
#include "platform/heap.h"
#include "platform/pevt.h"
#include "platform/puti.h"
#include "pstring.h"
#include "../../support/eventually.h"

namespace {

void press_ctrl(int key) {
    host_event e{};
    e.type = HOST_EVENT_KEY_DOWN;
    e.key = key;
    e.mods = HOST_MOD_CONTROL;
    host_post_event(&e);
    e.type = HOST_EVENT_KEY_UP;
    host_post_event(&e);
}

int32_t g_hook_calls = 0;
int32_t count_hook(EventRecord *) {
    ++g_hook_calls;
    return 0;
}

class HandshakeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pevt_reset_queue();
        host_input_reset();
        bar = puti_new_menu(2, 128);
        puti_append_menu_item(bar, PStr("Open"), 'O');
        puti_append_menu_item(bar, PStr("Quit"), 'Q');
        puti_install_menu_bar(bar);
        heap_enter_lock(pevt_engine_lock());   // the engine runs
        pevt_start_event_thread();
    }
    void TearDown() override {
        pevt_stop_event_thread();
        heap_leave_lock(pevt_engine_lock());
        puti_dispose_menu(bar);
        pevt_reset_queue();
    }
    int32_t command_taken() {
        EventRecord e;
        return pevt_get_event(EVT_MENU_COMMAND, &e) ? static_cast<int32_t>(e.data[0]) : 0;
    }
    MenuRecord *bar = nullptr;
};

TEST_F(HandshakeTest, ACommandArrivesOnlyAtTheNextIdlePumpAndASecondOneIsDropped) {
    press_ctrl('Q');
    ASSERT_TRUE(eventually([] { return pevt_menu_pending(); }));
    // The event thread keeps taking input meanwhile; the engine is busy, so
    // nothing is queued yet.
    const int32_t passes = pevt_thread_passes();
    press_ctrl('O');   // arrives while the first delivery waits
    ASSERT_TRUE(eventually([&] { return pevt_thread_passes() > passes; }));
    EXPECT_EQ(command_taken(), 0);
    g_hook_calls = 0;
    pevt_idle_pump(count_hook);
    EXPECT_FALSE(pevt_menu_pending());
    EXPECT_TRUE(heap_lock_held(pevt_engine_lock())) << "the engine has its lock back";
    EXPECT_EQ(g_hook_calls, 1) << "the command passed through the hook";
    EXPECT_EQ(command_taken(), 128 * 256 + 2);
    // The second shortcut was dropped, not kept for later.
    pevt_idle_pump(nullptr);
    EXPECT_EQ(command_taken(), 0);
}

TEST_F(HandshakeTest, RequestsAreServedWhileADeliveryWaits) {
    press_ctrl('O');
    ASSERT_TRUE(eventually([] { return pevt_menu_pending(); }));
    host_window_spec spec{"doc", 0, 0, 40, 30, HOST_WINDOW_HIDDEN, nullptr, nullptr};
    host_window *w = pevt_create_window(&spec);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(pevt_menu_pending());
    // Destroying a window waits out the delivery first.
    pevt_destroy_window(w);
    EXPECT_FALSE(pevt_menu_pending());
    EXPECT_TRUE(heap_lock_held(pevt_engine_lock()));
    EXPECT_EQ(command_taken(), 128 * 256 + 1);
}

TEST_F(HandshakeTest, AnIdlePumpWithNothingPendingReturnsAtOnce) {
    pevt_idle_pump(nullptr);
    EXPECT_TRUE(heap_lock_held(pevt_engine_lock()));
    g_hook_calls = 41;
    EXPECT_EQ(pevt_run_on_event_thread([](void *d) -> int32_t { return *static_cast<int32_t *>(d) + 1; },
                                       &g_hook_calls),
              42);
}

TEST_F(HandshakeTest, AMenuClickedWhileAScriptRunsOpensAtTheNextIdlePumpAndItsChoiceAtTheOneAfter) {
    host_window_spec spec{"frame", 0, 0, 320, 200, 0, nullptr, nullptr};
    host_window *frame = pevt_create_window(&spec);
    ASSERT_NE(frame, nullptr);
    pevt_set_frame_window(frame);
    host_window_set_menu(frame, puti_build_menu(bar));
    host_rect title;
    ASSERT_TRUE(host_menubar_title_rect(pevt_menu_tracker(), 1, &title));   // "Quit", a command title
    auto mouse = [&](host_event_type type) {
        host_event e{};
        e.type = type;
        e.window = frame;
        e.button = HOST_BUTTON_LEFT;
        e.x = title.x + title.w / 2;
        e.y = title.y + title.h / 2;
        host_post_event(&e);
    };
    mouse(HOST_EVENT_MOUSE_DOWN);
    ASSERT_TRUE(eventually([] { return pevt_menu_pending(); }));
    EventRecord e;
    EXPECT_EQ(pevt_get_event(EVT_MENU_INIT, &e), 0) << "the engine is busy: nothing is told yet";
    pevt_idle_pump(nullptr);
    EXPECT_EQ(pevt_get_event(EVT_MENU_INIT, &e), 1);
    // The release lands on the opened title and chooses it; the command
    // waits for the engine's next idle pump in turn.
    mouse(HOST_EVENT_MOUSE_UP);
    ASSERT_TRUE(eventually([] { return pevt_menu_pending(); }));
    EXPECT_EQ(command_taken(), 0);
    pevt_idle_pump(nullptr);
    EXPECT_EQ(command_taken(), 128 * 256 + 2);
    ASSERT_TRUE(eventually([] { return !host_menubar_active(pevt_menu_tracker()); }));
    pevt_set_frame_window(nullptr);
    pevt_destroy_window(frame);
}

} // namespace

// Starting the event thread waits until it runs. The thread told so without
// the lock the starter waits under, so a start could miss it and wait for
// ever (storyrun then hung before its first window, with no output). Many
// starts in a row; a lost wake-up shows as the CTest time-out.
TEST_F(HandshakeTest, StartingTheEventThreadAgainAndAgainNeverHangs) {
    pevt_stop_event_thread();
    for (int i = 0; i < 1000; ++i) {
        pevt_start_event_thread();
        ASSERT_TRUE(pevt_event_thread_handle() != nullptr);
        pevt_stop_event_thread();
    }
    pevt_start_event_thread();
}
