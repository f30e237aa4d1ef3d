/*
 * Feeds message boxes and dialogs from a queue of answers instead of a user, then checks what they
 * return, what they log and what they print on stderr; the last tests check how host_fatal stops
 * the program. Answers are pushed before the call and taken in order. A box that finds no usable
 * answer returns one that gives the operation up and counts a test failure. Queue, log and failure
 * count belong to the process, so the fixture clears them before a test, and a test that provokes
 * failures must take them before TearDown looks.
 */
#include "host/box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "host/dialog.h"
#include "host/fatal.h"
#include "host/host.h"
#include "host/log.h"

namespace {

class HostBox : public ::testing::Test {
protected:
    void SetUp() override {
        host_init(nullptr);
        host_box_script_clear();
        host_log_clear();
        // With no buffer the count is dropped without its text, so failures left by an earlier
        // test are not charged to this one.
        host_take_test_failures(nullptr, 0);
    }
    void TearDown() override { EXPECT_EQ(host_test_failures(), 0u); }
    static std::string entry(size_t i) {
        char buf[1024];
        // A missing entry turns into a readable value, so the comparison fails with a clear
        // message instead of reading an unfilled buffer.
        return host_log_entry(i, buf, sizeof buf) ? buf : "(none)";
    }
};

TEST_F(HostBox, ScriptedAnswerIsReturnedAndLogged) {
    ASSERT_TRUE(host_is_headless());
    host_box_script_push(HOST_ANSWER_NO);
    host_box_script_push(HOST_ANSWER_RETRY);
    EXPECT_EQ(host_box("Storyloom", "Save changes?\nReally", HOST_BOX_YES_NO_CANCEL, HOST_BOX_ICON_QUESTION), HOST_ANSWER_NO);
    EXPECT_EQ(host_box("Disk", "Read error", HOST_BOX_ABORT_RETRY_IGNORE, HOST_BOX_ICON_ERROR), HOST_ANSWER_RETRY);
    EXPECT_EQ(host_box_script_left(), 0u);
    ASSERT_EQ(host_log_count(), 2u);
    // The newline in the text is logged as a backslash and an n, which keeps an entry on one line
    // and its fields apart by tabs.
    EXPECT_EQ(entry(0), "box\tStoryloom\tSave changes?\\nReally\tyes-no-cancel\tno\tscripted");
    EXPECT_EQ(entry(1), "box\tDisk\tRead error\tabort-retry-ignore\tretry\tscripted");
}

TEST_F(HostBox, NoAnswerLeftEndsTheOperationAndFailsTheTest) {
    ASSERT_TRUE(host_test_mode());
    // The expected answer gives up: cancel where there is such a button, otherwise abort or no. A
    // lone OK box leaves nothing but ok.
    struct Case {
        host_box_buttons buttons;
        int default_button;
        host_box_answer expected;
    } cases[] = {
        {HOST_BOX_ABORT_RETRY_IGNORE, 1, HOST_ANSWER_ABORT},
        {HOST_BOX_OK_CANCEL, 0, HOST_ANSWER_CANCEL},
        {HOST_BOX_YES_NO_CANCEL, 0, HOST_ANSWER_CANCEL},
        {HOST_BOX_YES_NO, 0, HOST_ANSWER_NO},
        {HOST_BOX_RETRY_CANCEL, 0, HOST_ANSWER_CANCEL},
        {HOST_BOX_OK, 0, HOST_ANSWER_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(host_box_buttons_name(c.buttons));
        // Cleared per case, so that entry 0 and the count of 1 below belong to this box.
        host_log_clear();
        host_box_spec spec = {"Title", "Nobody answers", c.buttons, HOST_BOX_ICON_WARNING, c.default_button, nullptr};
        EXPECT_EQ(host_box_show(&spec), c.expected);
        char last[256];
        // Taking the failure also resets the count, so the next case sees 1 again and TearDown
        // sees 0.
        EXPECT_EQ(host_take_test_failures(last, sizeof last), 1u);
        EXPECT_NE(std::string(last).find("Nobody answers"), std::string::npos) << last;
        ASSERT_EQ(host_log_count(), 1u);
        EXPECT_EQ(entry(0), std::string("box\tTitle\tNobody answers\t") + host_box_buttons_name(c.buttons) + "\t" +
                                host_box_answer_name(c.expected) + "\tunanswered");
    }
}

// Headless, nobody sees a box or a dialog: each is told on stderr in one
// line with its title, text, the answer taken and how it was taken.
TEST_F(HostBox, HeadlessBoxesAndDialogsAreToldOnStderrOneLineEach) {
    ASSERT_TRUE(host_is_headless());
    // One answer of each kind serves two boxes and two dialogs, so the second of each goes
    // unanswered and is told as "defaulted".
    host_box_script_push(HOST_ANSWER_YES);
    host_dialog_script_push(true, "/tmp/a b.boot");
    testing::internal::CaptureStderr();
    host_box("Storyloom", "Save changes?\nReally", HOST_BOX_YES_NO, HOST_BOX_ICON_QUESTION);
    host_box("Note", "Can't find it", HOST_BOX_OK_CANCEL, HOST_BOX_ICON_INFO);
    host_dialog_spec open{HOST_DIALOG_OPEN_FILE, "Open", "Boot files (*.boot)", nullptr, nullptr, nullptr};
    std::string path;
    host_dialog_run(&open, &path);
    host_dialog_run(&open, &path);
    const std::string all = testing::internal::GetCapturedStderr();
    host_take_test_failures(nullptr, 0);   // the unanswered ones
    const std::string program = host_program_name();
    // Test mode adds its own lines about the unanswered ones.
    std::string err;
    for (size_t at = 0, end; at < all.size(); at = end + 1) {
        end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(at, end - at);
        // rfind with position 0 is a "starts with" test. The second half matters when the program
        // itself is called "host", as the failure lines would then pass the first.
        if (line.rfind(program + ": ", 0) == 0 && line.rfind("host: test failure", 0) != 0) err += line + "\n";
    }
    EXPECT_EQ(err, program + ": box \"Storyloom\": \"Save changes?\\nReally\" -> yes (scripted)\n" +
                       program + ": box \"Note\": \"Can't find it\" -> cancel (defaulted)\n" +
                       program + ": open dialog \"Open\": \"Boot files (*.boot)\" -> ok \"/tmp/a b.boot\" (scripted)\n" +
                       program + ": open dialog \"Open\": \"Boot files (*.boot)\" -> cancel (defaulted)\n");
}

TEST_F(HostBox, ScriptedAnswerThatIsNotAButtonIsUsedUpAndEndsTheOperation) {
    // Retry-cancel has no yes button: the YES is consumed, the box falls back to cancel, and the
    // OK stays queued.
    host_box_script_push(HOST_ANSWER_YES);
    host_box_script_push(HOST_ANSWER_OK);
    EXPECT_EQ(host_box("T", "Retry?", HOST_BOX_RETRY_CANCEL, HOST_BOX_ICON_NONE), HOST_ANSWER_CANCEL);
    EXPECT_EQ(host_take_test_failures(nullptr, 0), 1u);
    EXPECT_EQ(host_box_script_left(), 1u);   // the next box gets the next answer
    EXPECT_EQ(host_box("T", "Note", HOST_BOX_OK, HOST_BOX_ICON_INFO), HOST_ANSWER_OK);
    EXPECT_EQ(host_test_failures(), 0u);
}

TEST_F(HostBox, ProgramTextsReachTheLogAsUtf8) {
    host_init_options o = {"box-test", nullptr, HOST_CHARSET_MAC_ROMAN};
    host_init(&o);
    host_box_script_push(HOST_ANSWER_OK);
    // In Mac Roman 0x8E is an accented e, C3 A9 in UTF-8; 0xD2 and 0xD3 are curly quotes of three
    // bytes each.
    host_box("Caf\x8e", "\xd2quoted\xd3", HOST_BOX_OK, HOST_BOX_ICON_INFO);
    EXPECT_EQ(entry(0), "box\tCaf\xc3\xa9\t\xe2\x80\x9cquoted\xe2\x80\x9d\tok\tok\tscripted");
    o.charset = HOST_CHARSET_UTF8;
    host_init(&o);
}

TEST_F(HostBox, LogFileNamedByHostLogGetsEveryLine) {
    const char *path = getenv("HOST_LOG");
    ASSERT_TRUE(path && *path) << "registered with HOST_LOG";
    host_box_script_push(HOST_ANSWER_YES);
    host_box("File", "Line one\tand tab", HOST_BOX_YES_NO, HOST_BOX_ICON_QUESTION);
    // Read straight after the box returns, so its line must have reached the file by then. Earlier
    // tests may have written there too, hence the last line is compared.
    std::ifstream f(path);
    std::string line, last;
    while (std::getline(f, line)) last = line;
    EXPECT_EQ(last, "box\tFile\tLine one\\tand tab\tyes-no\tyes\tscripted");
}

TEST(HostFatal, ThrowingHookMakesTheStopAssertable) {
    host_fatal_throw(true);
    try {
        host_fatal("Error", "Memory error");
        // Without this, a host_fatal that returned would skip the catch block and the test would
        // pass with nothing checked.
        FAIL() << "host_fatal returned";
    } catch (const host_fatal_error &e) {
        EXPECT_EQ(e.title, "Error");
        EXPECT_STREQ(e.what(), "Memory error");
    }
    host_fatal_throw(false);
}

TEST(HostFatalDeathTest, WithoutHookTheProcessEndsWithStatusOneAndTheTextOnStderr) {
    host_fatal_throw(false);
    // The call runs in a child process, so the exit ends that child and not the test run. The hook
    // must be off, or an exception would take the place of the exit.
    EXPECT_EXIT(host_fatal("Error", "Bad lock use count"), ::testing::ExitedWithCode(1), "Error: Bad lock use count");
}

}  // namespace
