#include "host/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/box.h"
#include "host/clock.h"
#include "host/host.h"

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

TEST_F(HostInput, BadScriptLinesAreRefusedWholeWithTheirLineNumber) {
    const char *bad[] = {
        "wait\n", "wait -5\n", "key hold A\n", "key down NOSUCHKEY\n", "key down A meta\n",
        "mouse click side 1 2\n", "mouse move 1\n", "mouse move 1 99999\n", "box maybe\n",
        "dance\n", "type\n", "wheel lots\n", "key\n", "menu\n", "menu   \n",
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

TEST(HostKeyNames, NamesRoundTrip) {
    for (int key : {int(HOST_KEY_SPACE), int(HOST_KEY_ESCAPE), int('A'), int('7'), int(HOST_KEY_F12),
                    int(HOST_KEY_PAGE_DOWN), int(HOST_KEY_CONTROL)})
        EXPECT_EQ(host_key_from_name(host_key_name(key)), key) << key;
    EXPECT_EQ(host_key_from_name("ctrl"), HOST_KEY_CONTROL);
    EXPECT_EQ(host_key_from_name("z"), 'Z');
    EXPECT_EQ(host_key_from_name("nope"), HOST_KEY_NONE);
}

}  // namespace
