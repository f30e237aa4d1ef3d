#include "host/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/box.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/window.h"

namespace {

class HostInput : public ::testing::Test {
protected:
    void SetUp() override {
        host_init(nullptr);
        host_clock_use_virtual(true);
        host_clock_claim();
        host_input_reset();
        host_box_script_clear();
    }
    void TearDown() override {
        host_input_reset();
        host_box_script_clear();
    }
    // Every event due now.
    static std::vector<host_event> drain() {
        std::vector<host_event> v;
        host_event ev;
        while (host_poll_event(&ev)) v.push_back(ev);
        return v;
    }
};

TEST_F(HostInput, ScriptEventsArriveWhenTheClockReachesThem) {
    ASSERT_EQ(host_input_load_script_text("# a comment\n"
                                          "key press SPACE\n"
                                          "wait 100\n"
                                          "key down a ctrl\n"
                                          "mouse click left 10 20\n"
                                          "wait 50\n"
                                          "type Hello world\n"
                                          "box no\n"
                                          "quit\n"),
              0);
    EXPECT_EQ(host_box_script_left(), 1u);   // box answers are queued at once
    std::vector<host_event> now = drain();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].type, HOST_EVENT_KEY_DOWN);
    EXPECT_EQ(now[0].key, HOST_KEY_SPACE);
    EXPECT_EQ(now[1].type, HOST_EVENT_KEY_UP);
    EXPECT_FALSE(host_key_down(HOST_KEY_SPACE));
    EXPECT_EQ(host_input_next_script_time(), 100100u);

    host_clock_advance(99);
    EXPECT_TRUE(drain().empty());
    host_clock_advance(1);
    std::vector<host_event> later = drain();
    ASSERT_EQ(later.size(), 4u);
    EXPECT_EQ(later[0].key, 'A');
    EXPECT_EQ(later[0].mods, unsigned(HOST_MOD_CONTROL));
    EXPECT_EQ(later[1].type, HOST_EVENT_MOUSE_MOVE);
    EXPECT_EQ(later[2].type, HOST_EVENT_MOUSE_DOWN);
    EXPECT_EQ(later[3].type, HOST_EVENT_MOUSE_UP);
    EXPECT_EQ(later[3].button, HOST_BUTTON_LEFT);
    EXPECT_EQ(later[3].time_ms, 100100u);
    EXPECT_TRUE(host_key_down('A'));           // still held: no "key up a"
    EXPECT_FALSE(host_mouse_button_down(HOST_BUTTON_LEFT));
    int x, y;
    host_mouse_position(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);

    // The owner waiting for an event moves the clock to the next one.
    host_event ev;
    ASSERT_TRUE(host_wait_event(&ev, 1000));
    EXPECT_EQ(ev.type, HOST_EVENT_TEXT);
    EXPECT_STREQ(ev.text, "Hello world");
    EXPECT_EQ(host_clock_ms(), 100150u);
    ASSERT_TRUE(host_poll_event(&ev));
    EXPECT_EQ(ev.type, HOST_EVENT_QUIT);
    EXPECT_EQ(host_input_next_script_time(), 0u);
    EXPECT_FALSE(host_wait_event(&ev, 30));
    EXPECT_EQ(host_clock_ms(), 100180u);
}

// The script ends at its last line: waits after the last command count,
// a script of waits alone ends when they are over, and a reset forgets it.
TEST_F(HostInput, TheScriptEndsAfterItsTrailingWaits) {
    EXPECT_EQ(host_input_script_end_time(), 0u) << "no script";
    const uint64_t start = host_clock_ms();
    const struct {
        const char *script;
        uint64_t length;
    } cases[] = {
        {"wait 100\nkey press A\nwait 250\n", 350},
        {"wait 3000\n", 3000},
        {"key press A\n", 0},
        {"wait 10\nwait 20\n# done\n\n", 30},
    };
    for (const auto &c : cases) {
        host_input_reset();
        ASSERT_EQ(host_input_load_script_text(c.script), 0) << c.script;
        EXPECT_EQ(host_input_script_end_time(), start + c.length) << c.script;
    }
    // A second script loaded later ends with the later of the two.
    host_input_reset();
    ASSERT_EQ(host_input_load_script_text("wait 500\n"), 0);
    host_clock_advance(100);
    ASSERT_EQ(host_input_load_script_text("wait 50\n"), 0);
    EXPECT_EQ(host_input_script_end_time(), start + 500);
    ASSERT_EQ(host_input_load_script_text("wait 900\n"), 0);
    EXPECT_EQ(host_input_script_end_time(), start + 1000);
    // A bad script loads nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(host_input_load_script_text("wait 99999\ndance\n"), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(host_input_script_end_time(), start + 1000);
    host_input_reset();
    EXPECT_EQ(host_input_script_end_time(), 0u);
}

TEST_F(HostInput, BadScriptLinesAreRefusedWholeWithTheirLineNumber) {
    const char *bad[] = {
        "wait\n", "wait -5\n", "key hold A\n", "key down NOSUCHKEY\n", "key down A meta\n",
        "mouse click side 1 2\n", "mouse move 1\n", "mouse move 1 99999\n", "box maybe\n",
        "dance\n", "type\n", "wheel lots\n", "key\n", "menu\n", "menu   \n", "wait soon\n",
    };
    for (const char *line : bad) {
        std::string script = std::string("key press A\n") + line;
        testing::internal::CaptureStderr();
        EXPECT_EQ(host_input_load_script_text(script.c_str()), -1) << line;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("line 2"), std::string::npos) << err;
        EXPECT_EQ(host_input_next_script_time(), 0u) << line;   // nothing of it was loaded
    }
}

// "wait ready" holds what follows until the program takes input, has taken
// every event before it and waits for more; the rest then keeps its spacing
// from that moment, however late it came.
TEST_F(HostInput, WaitReadyHoldsTheRestUntilTheProgramTakesInputAndWaits) {
    host_input_set_ready(false);
    ASSERT_EQ(host_input_load_script_text("mouse click left 1 2\nwait ready\nwait 100\nmouse click left 3 4\n"), 0);
    const uint64_t start = host_clock_ms();
    host_event ev;
    // The first click is queued; the gate holds while it waits to be taken.
    ASSERT_TRUE(host_poll_event(&ev));
    EXPECT_EQ(ev.type, HOST_EVENT_MOUSE_MOVE);
    host_input_set_ready(true);
    ASSERT_TRUE(host_wait_event(&ev, 0));
    EXPECT_EQ(ev.type, HOST_EVENT_MOUSE_DOWN);
    ASSERT_TRUE(host_wait_event(&ev, 0));
    EXPECT_EQ(ev.type, HOST_EVENT_MOUSE_UP);
    // Everything taken, but the program does not take input: held, with no
    // time of its own, however long.
    host_input_set_ready(false);
    host_clock_advance(5000);
    EXPECT_FALSE(host_wait_event(&ev, 0));
    EXPECT_EQ(host_input_next_script_time(), UINT64_MAX);
    // Ready again: a poll outside a wait does not pass the gate...
    host_input_set_ready(true);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(host_input_next_script_time(), UINT64_MAX);
    // ...the program waiting for events does, and the second click keeps its
    // 100 ms from then.
    EXPECT_FALSE(host_wait_event(&ev, 0));
    EXPECT_EQ(host_input_next_script_time(), start + 5000 + 100);
    host_clock_advance(99);
    EXPECT_TRUE(drain().empty());
    host_clock_advance(1);
    std::vector<host_event> later = drain();
    ASSERT_EQ(later.size(), 3u);
    EXPECT_EQ(later[1].type, HOST_EVENT_MOUSE_DOWN);
    EXPECT_EQ(later[1].x, 3);
    EXPECT_EQ(host_input_next_script_time(), 0u);
}

// A gate the program meets ready, waiting and with nothing queued costs no
// time: a script's timing is kept where the program is ready in time.
TEST_F(HostInput, WaitReadyMetReadyKeepsTheTimes) {
    ASSERT_EQ(host_input_load_script_text("wait 50\nwait ready\nkey press A\n"), 0);
    const uint64_t start = host_clock_ms();
    host_event ev;
    ASSERT_TRUE(host_wait_event(&ev, 1000));
    EXPECT_EQ(ev.type, HOST_EVENT_KEY_DOWN);
    EXPECT_EQ(host_clock_ms(), start + 50);
}

// "wait ready" also holds while the program has work of its own due (a
// timer that fell due, an event it posted to itself): a program starved by a
// loaded machine does that first, and the rest keeps its spacing from the
// moment it waits with nothing due.
TEST_F(HostInput, WaitReadyHoldsWhileTheProgramHasWorkDue) {
    ASSERT_EQ(host_input_load_script_text("wait ready\nwait 100\nkey press A\n"), 0);
    const uint64_t start = host_clock_ms();
    host_event ev;
    // Due now: held through the whole wait, with no time of its own.
    host_input_set_due(start);
    EXPECT_FALSE(host_wait_event(&ev, 500));
    EXPECT_EQ(host_clock_ms(), start + 500);
    EXPECT_EQ(host_input_next_script_time(), UINT64_MAX);
    // Due later, but that time passed before the program came to wait (it
    // was not running): still held.
    host_input_set_due(host_clock_ms() + 20);
    host_clock_advance(20);
    EXPECT_FALSE(host_wait_event(&ev, 0));
    EXPECT_EQ(host_input_next_script_time(), UINT64_MAX);
    // The work done and the next due ahead: the gate passes, the key keeps
    // its 100 ms from then.
    const uint64_t passed = host_clock_ms();
    host_input_set_due(passed + 1000);
    EXPECT_FALSE(host_wait_event(&ev, 0));
    EXPECT_EQ(host_input_next_script_time(), passed + 100);
    ASSERT_TRUE(host_wait_event(&ev, 1000));
    EXPECT_EQ(ev.type, HOST_EVENT_KEY_DOWN);
    EXPECT_EQ(host_clock_ms(), passed + 100);
    // A reset forgets the program's due time: the next gate passes at once.
    host_input_set_due(0);
    host_input_reset();
    ASSERT_EQ(host_input_load_script_text("wait ready\nkey press B\n"), 0);
    ASSERT_TRUE(host_wait_event(&ev, 0));
    EXPECT_EQ(ev.type, HOST_EVENT_KEY_DOWN);
}

// "wait busy" holds what follows until the program does not take input (a
// scene that took it has ended, however late on a slow machine); the rest
// keeps its spacing from then.
TEST_F(HostInput, WaitBusyHoldsTheRestUntilTheProgramStopsTakingInput) {
    ASSERT_EQ(host_input_load_script_text("wait busy\nwait 100\nkey press A\n"), 0);
    host_input_set_ready(true);
    host_clock_advance(3000);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(host_input_next_script_time(), UINT64_MAX);
    host_input_set_ready(false);
    const uint64_t passed = host_clock_ms();
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(host_input_next_script_time(), passed + 100);
    host_clock_advance(100);
    std::vector<host_event> later = drain();
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].type, HOST_EVENT_KEY_DOWN);
    EXPECT_EQ(later[0].key, 'A');
}

TEST_F(HostInput, AMenuLineCarriesItsPathAsTyped) {
    ASSERT_EQ(host_input_load_script_text("menu  File > Save &As...\n"), 0);
    host_event ev;
    ASSERT_TRUE(host_poll_event(&ev));
    EXPECT_EQ(ev.type, HOST_EVENT_MENU_CHOICE);
    EXPECT_STREQ(ev.text, "File > Save &As...");
}

TEST_F(HostInput, LinesOfOnlyOddBlanksAreSkipped) {
    ASSERT_EQ(host_input_load_script_text("\v\t\n\f\nquit\n"), 0);
    host_event ev;
    ASSERT_TRUE(host_poll_event(&ev));
    EXPECT_EQ(ev.type, HOST_EVENT_QUIT);
}

TEST_F(HostInput, PostedEventsAndTheStateSetByTests) {
    host_input_set_key(HOST_KEY_ESCAPE, true);
    host_input_set_key(HOST_KEY_SHIFT, true);
    EXPECT_TRUE(host_key_down(HOST_KEY_ESCAPE));
    EXPECT_EQ(host_modifiers(), unsigned(HOST_MOD_SHIFT));
    host_input_set_mouse_button(HOST_BUTTON_RIGHT, true);
    EXPECT_TRUE(host_mouse_button_down(HOST_BUTTON_RIGHT));
    EXPECT_FALSE(host_key_down(-1));
    EXPECT_FALSE(host_key_down(HOST_KEY_COUNT));

    host_event ev{};
    ev.type = HOST_EVENT_KEY_UP;
    ev.key = HOST_KEY_ESCAPE;
    host_post_event(&ev);
    host_event got;
    ASSERT_TRUE(host_poll_event(&got));
    EXPECT_EQ(got.time_ms, host_clock_ms());
    EXPECT_FALSE(host_key_down(HOST_KEY_ESCAPE));
    EXPECT_FALSE(host_poll_event(&got));
}

// The mirror keeps the pointer in the pixels of the window its last event
// came from; any other window hears it in its own client pixels. Scripted
// input skips a backdrop, which takes none.
TEST_F(HostInput, ThePointerIsToldInTheClientPixelsOfAnyWindow) {
    auto make = [](int x, int y, int w, int h, unsigned flags, host_window *parent) {
        host_window_spec spec = {"w", x, y, w, h, flags, parent, nullptr};
        return host_window_create(&spec);
    };
    host_window *backdrop = make(0, 0, 1024, 768, HOST_WINDOW_BORDERLESS | HOST_WINDOW_BACKDROP, nullptr);
    host_window *a = make(100, 50, 300, 200, 0, nullptr);
    host_window *b = make(500, 400, 200, 100, 0, nullptr);
    host_window *child = make(20, 30, 50, 50, 0, a);
    ASSERT_TRUE(backdrop && a && b && child);
    auto in = [](const host_window *w) {
        int x = -1, y = -1;
        host_mouse_position_in(w, &x, &y);
        return std::vector<int>{x, y};
    };
    ASSERT_EQ(host_input_load_script_text("mouse move 10 20\n"), 0);
    std::vector<host_event> got = drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().window, a);
    EXPECT_EQ(in(a), (std::vector<int>{10, 20}));
    EXPECT_EQ(in(nullptr), (std::vector<int>{10, 20}));
    EXPECT_EQ(in(b), (std::vector<int>{100 + 10 - 500, 50 + 20 - 400}));
    EXPECT_EQ(in(child), (std::vector<int>{10 - 20, 20 - 30}));
    EXPECT_EQ(in(backdrop), (std::vector<int>{110, 70}));

    host_event ev{};
    ev.type = HOST_EVENT_MOUSE_MOVE;
    ev.window = b;
    ev.x = 5;
    ev.y = 6;
    host_post_event(&ev);
    drain();
    EXPECT_EQ(in(b), (std::vector<int>{5, 6}));
    EXPECT_EQ(in(a), (std::vector<int>{500 + 5 - 100, 400 + 6 - 50}));
    host_window_set_position(b, 510, 400);  // the window moves under a still pointer
    EXPECT_EQ(in(a), (std::vector<int>{510 + 5 - 100, 400 + 6 - 50}));
    // A window that goes no longer places the pointer; nor does a position
    // set directly.
    host_window_destroy(b);
    EXPECT_EQ(in(a), (std::vector<int>{5, 6}));
    host_input_set_mouse_position(1, 2);
    EXPECT_EQ(in(child), (std::vector<int>{1, 2}));
    host_window_destroy(child);
    host_window_destroy(a);
    host_window_destroy(backdrop);
}

TEST(HostKeyNames, NamesRoundTrip) {
    for (int key : {int(HOST_KEY_SPACE), int(HOST_KEY_ESCAPE), int('A'), int('7'), int(HOST_KEY_F12),
                    int(HOST_KEY_PAGE_DOWN), int(HOST_KEY_CONTROL)})
        EXPECT_EQ(host_key_from_name(host_key_name(key)), key) << key;
    EXPECT_EQ(host_key_from_name("ctrl"), HOST_KEY_CONTROL);
    EXPECT_EQ(host_key_from_name("z"), 'Z');
    EXPECT_EQ(host_key_from_name("nope"), HOST_KEY_NONE);
}

}  // namespace
