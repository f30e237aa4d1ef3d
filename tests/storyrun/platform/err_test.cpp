/*
 * Checks the text of the fatal error box and how a stop ends. The first tests format the box
 * through a helper without stopping, and find the message or the source lines in it by their
 * labels. The later ones call err_fatal itself: once with the host's throwing hook on, so that the
 * stop arrives as an exception, and once with the hook off in a child process, which must exit
 * with status 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fatal_expect.h"
#include "platform/err.h"
#include "platform/wins.h"

namespace {

std::string box_text(int16_t code, int16_t message, const char *source = "puti.c", int32_t line = 1,
                     int32_t system_error = 0) {
    char out[WINS_ERROR_BOX_BUFFER_SIZE];
    err_format_box_text(code, message, source, line, system_error, out, sizeof out);
    return out;
}

// Returns what follows the label up to the end of its line. The 15 is the label's length: 14
// characters and the tab. Without the label the result is empty, which matches none of the
// expected texts in the table.
std::string message_line(const std::string &text) {
    size_t at = text.find("Error message:\t");
    if (at == std::string::npos)
        return "";
    size_t end = text.find('\n', at);
    return text.substr(at + 15, end - at - 15);
}

struct CodeCase {
    int16_t code;
    int16_t message;
    const char *shown;
};

// Among these codes only ERR_HEAP lets the message number pick the text. A heap number without a
// text gets the heap's own fallback, while a code without one, such as 4242, gets the general
// wording.
TEST(ErrFatal, BoxTextNamesTheMessageOfEachCode) {
    const CodeCase cases[] = {
        {0, 0, "Fatal error"},
        {ERR_NO_RECORD, 0, "Fatal error"},
        {ERR_BAD_STAR_SIZE, 0, "Bad star file size"},
        {ERR_MEMORY, 0, "Memory error"},
        {ERR_VIRTUAL_CACHE, 0, "Virtual cache error"},
        {ERR_PACK_USE_COUNT, 0, "Bad pack use count"},
        {ERR_TEXT, 0, "Text error"},
        {ERR_BAD_STAR_VERSION, 0, "Bad star file version"},
        {ERR_FILE, 0, "File error"},
        {ERR_LOCK_USE_COUNT, 0, "Bad lock use count"},
        {ERR_VELX, 0, "Velx error"},
        {ERR_LOGIC, 1144, "Logic error"}, // the message number is ignored outside the heap
        {ERR_BAD_FILE_TYPE, 0, "Bad file type"},
        {ERR_BAD_VERSION, 0, "Fatal error"},
        {ERR_VIDEO_MEMORY, 0, "Insufficient video memory for operation"},
        {ERR_HEAP, 232, "Ran out of handles"},
        {ERR_HEAP, 268, "Not enough memory to allocate pointer"},
        {ERR_HEAP, 150, "Undefined heap error"},
        {ERR_HEAP, 260, "Undefined heap error"},
        {ERR_HEAP, 299, "Undefined heap error"}, // a heap number with no text
        {4242, 0, "Fatal error"},
    };
    for (const CodeCase &c : cases)
        EXPECT_EQ(message_line(box_text(c.code, c.message)), c.shown) << "code " << c.code << " message " << c.message;
}

TEST(ErrFatal, BoxTextHasModuleLineAndSystemError) {
    std::string text = box_text(ERR_FILE, 0, "/home/me/src/storyrun/platform/Pfil.cpp", 1234, 2);
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix.
    EXPECT_EQ(text.rfind("Sorry, a non-recoverable error has occured. Please consult the ReadMe file for more "
                         "information.\n\n",
                         0),
              0u);
    EXPECT_NE(text.find("Source file:\tPfil.cpp\nSource line:\t1234\n"), std::string::npos);
    EXPECT_NE(text.find("The last Windows system error was: " + std::string(std::strerror(2)) + " (code 2)"),
              std::string::npos);
    EXPECT_NE(text.find("\n\nChoose \"OK\" to return to Windows."), std::string::npos);
}

TEST(ErrFatal, ModuleNameIsTheLastComponentCutTo15) {
    const struct {
        const char *source;
        const char *module;
    } cases[] = {
        {"C:\\src\\engine\\STAR.c", "STAR.c"},
        {"Disk:Folder:Virt.c", "Virt.c"},
        {"a/b/c/abcdefghijklmnopqrst.c", "abcdefghijklmno"},
        {"heap.cpp", "heap.cpp"},
    };
    for (const auto &c : cases) {
        std::string text = box_text(ERR_LOGIC, 0, c.source, 7);
        // The line break and the next label pin the end of the name: a name left longer than 15
        // characters would not match.
        EXPECT_NE(text.find(std::string("Source file:\t") + c.module + "\nSource line"), std::string::npos)
            << c.source;
    }
}

TEST(ErrFatal, StopThroughTheHookShowsTheWrappedBoxUnderError) {
    host_fatal_throw(true);
    try {
        err_fatal(ERR_MEMORY, 0, "mem.cpp", 42);
        FAIL() << "err_fatal returned";
    } catch (const host_fatal_error &e) {
        EXPECT_EQ(e.title, "Error");
        std::string text = e.what();
        EXPECT_NE(text.find("Memory error"), std::string::npos);
        // Wrapped at 60 characters: no line is longer, and the width is
        // back at 40 afterwards.
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            EXPECT_LE(nl - start, 60u) << text.substr(start, nl - start);
    }
    // The hook is global, so it is switched off again before the tests that follow.
    host_fatal_throw(false);
    EXPECT_EQ(wins_get_wrap_width(), WINS_DEFAULT_WRAP_WIDTH);
}

TEST(ErrFatalDeathTest, EndsWithStatusOneAndTextOnStderr) {
    // The threadsafe style runs the test binary afresh for the child instead of going on from a
    // bare fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            host_fatal_throw(false);
            err_fatal(ERR_BAD_FILE_TYPE, 0, "src/Virt.cpp", 99);
        },
        testing::ExitedWithCode(1), "Bad file type");
}

} // namespace
