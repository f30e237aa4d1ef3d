/*
 * Checks how message texts are wrapped, looked up by number and shown in an error box. The wrap
 * width is shared state, so the helper for the wrap cases puts the old value back after each call.
 * The error box test ties the parts together: it hooks the calls around a system dialog, queues
 * the answer in advance, and then reads the wrapped text back from the host log.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/box.h"
#include "host/log.h"
#include "host/strtab.h"
#include "platform/seams.h"
#include "platform/wins.h"

namespace {

// The text is wrapped at the given width into a local buffer, so a result has to fit in 4096 bytes
// with its terminator.
std::string wrap(const std::string &text, int width) {
    int saved = wins_get_wrap_width();
    wins_set_wrap_width(width);
    char out[4096];
    wins_wrap_text(text.c_str(), out, sizeof out);
    wins_set_wrap_width(saved);
    return out;
}

TEST(WinsText, WrapCases) {
    const std::string word50(50, 'w');
    // In the last case, at width 9, "one two" has 7 characters and adding " three" would make 13,
    // so the line breaks. "three four" would be 10, one too many, while "four five" is exactly 9
    // and stays together.
    const struct {
        const char *name;
        std::string text;
        int width;
        std::string wrapped;
    } cases[] = {
        {"blank moves the word", "aaaa bbbb", 6, "aaaa\nbbbb"},
        {"fits", "aaaa bbbb", 40, "aaaa bbbb"},
        {"full line then blank", "abcdef ghi", 6, "abcdef\nghi"},
        {"blanks after a full line are skipped", "abcdef    ghi", 6, "abcdef\nghi"},
        {"long word stays whole", word50 + " next", 40, word50 + "\nnext"},
        {"long word at the end", "x " + word50, 40, "x\n" + word50},
        {"only a long word", word50, 40, word50},
        {"line breaks restart the count", "abc\nabcdef ghi", 6, "abc\nabcdef\nghi"},
        {"full line before a line break", "abcdef\nxy", 6, "abcdef\nxy"},
        {"exactly full at the end", "abcdef", 6, "abcdef"},
        {"several lines", "one two three four five six", 9, "one two\nthree\nfour five\nsix"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wrap(c.text, c.width), c.wrapped) << c.name;
}

TEST(WinsText, WrapStaysInsideTheOutput) {
    char out[8];
    wins_wrap_text("a very long text indeed", out, sizeof out);
    // Seven characters and the terminator fill the 8 bytes exactly; the rest of the 23-character
    // text is cut off.
    EXPECT_EQ(std::string(out).size(), 7u);
}

TEST(WinsText, LoadTextFillsInTheCaption) {
    wins_register_texts();
    EXPECT_STREQ(host_strtab_caption(), WINS_PRODUCT_CAPTION);
    EXPECT_STREQ(wins_load_text(114), "Storyloom 5.0 requires DirectSound version 2.0 or later.");
    // The product's name is already filled in here, while the %d in the next text stays in place
    // for the error code.
    EXPECT_STREQ(wins_load_text(107),
                 "Storyloom 5.0 has encountered a disc read error (code %d).  Be sure your Storyloom 5.0 CD is in "
                 "your computer's CD-ROM drive and that it is clean and free of scratches.");
    // This id gives an empty string and not a null pointer, which EXPECT_STREQ would tell apart.
    EXPECT_STREQ(wins_load_text(112), "");
    EXPECT_STREQ(wins_load_text(232), "Ran out of handles");
    EXPECT_STREQ(wins_load_text(270), "Insufficient video memory for operation");
}

// The opening hook adds 1 and the closing hook adds 10, so 11 means that each ran once, while 1 or
// 10 would show that its partner was missed.
int g_brackets;
void begin_dialog() { g_brackets++; }
void end_dialog() { g_brackets += 10; }

TEST(WinsText, ErrorBoxIsWrappedLoggedAndBracketed) {
    platform_seams.begin_system_dialog = begin_dialog;
    platform_seams.end_system_dialog = end_dialog;
    g_brackets = 0;
    host_log_clear();
    host_box_script_push(HOST_ANSWER_OK);
    wins_error_box("Disc Read Error", "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii");
    // The hooks are taken out before the first check, so that a failed ASSERT cannot leave them in
    // place for later tests.
    platform_seams_reset();
    EXPECT_EQ(g_brackets, 11);
    ASSERT_EQ(host_log_count(), 1u);
    char line[1024];
    ASSERT_TRUE(host_log_entry(0, line, sizeof line));
    // Eight words of four letters with their blanks make 39 characters and the ninth would make
    // 44, so the break falls before "iiii". The log writes that break as a backslash and an n,
    // which keeps the entry on one line.
    EXPECT_NE(std::string(line).find("Disc Read Error\taaaa bbbb cccc dddd eeee ffff gggg hhhh\\niiii\tok\tok"),
              std::string::npos)
        << line;
}

} // namespace
