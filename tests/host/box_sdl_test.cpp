// Message boxes on a real (virtual-framebuffer) display, where the system's
// box cannot show (no core fonts): our window system draws them like our
// dialogs, Enter presses the default button and Esc the one that ends the
// operation, also for a box asked for off the video thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "host/box.h"
#include "host/host.h"
#include "host/input.h"
#include "host/log.h"
#include "host/window.h"

namespace {

class DrawnBoxTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        host_init_options o = {"boxes", "Storyloom 5.0", HOST_CHARSET_MAC_ROMAN};
        ASSERT_EQ(host_init(&o), 0);
    }
    void SetUp() override {
        ASSERT_FALSE(host_is_headless());
        ASSERT_FALSE(host_test_mode()) << "a box on screen waits for its user";
        host_box_script_clear();
    }
    void TearDown() override { EXPECT_EQ(host_window_count(), 0) << "the box's window is gone"; }
    // Script times count from the box window's creation.
    static void script(const char *text) { ASSERT_EQ(host_input_load_script_text(text), 0); }
    static std::string last_log() {
        char line[1024] = "";
        if (host_log_count()) host_log_entry(host_log_count() - 1, line, sizeof line);
        return line;
    }
};

TEST_F(DrawnBoxTest, EnterPressesTheDefaultButtonAndEscTheEndingOne) {
    struct Case {
        host_box_buttons buttons;
        int default_button;
        const char *key;
        host_box_answer expected;
    } cases[] = {
        {HOST_BOX_OK, 0, "RETURN", HOST_ANSWER_OK},
        {HOST_BOX_OK_CANCEL, 0, "RETURN", HOST_ANSWER_OK},
        {HOST_BOX_OK_CANCEL, 0, "ESCAPE", HOST_ANSWER_CANCEL},
        {HOST_BOX_YES_NO, 1, "RETURN", HOST_ANSWER_NO},
        {HOST_BOX_YES_NO_CANCEL, 0, "ESCAPE", HOST_ANSWER_CANCEL},
        {HOST_BOX_ABORT_RETRY_IGNORE, 1, "RETURN", HOST_ANSWER_RETRY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(host_box_buttons_name(c.buttons)) + " " + c.key);
        script(("wait 300\nkey press " + std::string(c.key) + "\n").c_str());
        host_box_spec spec{"Storyloom 5.0", "Can't find the default bootfile.  Please\rlocate the bootfile.",
                           c.buttons, HOST_BOX_ICON_INFO, c.default_button, nullptr};
        EXPECT_EQ(host_box_show(&spec), c.expected);
        EXPECT_EQ(last_log(), std::string("box\tStoryloom 5.0\tCan't find the default bootfile.  Please\\rlocate the "
                                          "bootfile.\t") +
                                  host_box_buttons_name(c.buttons) + "\t" + host_box_answer_name(c.expected) + "\tuser");
    }
}

// Asked for by another thread, the box is drawn by the video thread as it
// waits for events, and the asking thread gets the answer.
TEST_F(DrawnBoxTest, ABoxAskedOffTheVideoThreadIsShownByIt) {
    std::atomic<int> answer{-1};
    script("wait 300\nkey press RETURN\n");
    std::thread asker([&] {
        answer.store(host_box("Error", "Disk write error.", HOST_BOX_RETRY_CANCEL, HOST_BOX_ICON_ERROR));
    });
    while (answer.load() < 0) {
        host_event e;
        host_wait_event(&e, 50);
    }
    asker.join();
    EXPECT_EQ(answer.load(), HOST_ANSWER_RETRY);
}

}  // namespace
