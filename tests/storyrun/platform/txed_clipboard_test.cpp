// Clipboard text: CR line ends inside, LF outside; CR LF and lone LFs that
// arrive become one CR each; no text means no paste.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/clipboard.h"
#include "platform/mem.h"
#include "platform/txed_clipboard.h"

namespace {

std::string as_string(MemHandle h, int32_t n) {
    std::string s(static_cast<const char *>(mem_lock_handle(h)), static_cast<size_t>(n));
    mem_unlock_handle(h);
    return s;
}

// First in this program: the clipboard has held nothing yet.
TEST(Clipboard, NoTextMeansNoPasteAndOutUntouched) {
    MemHandle h = reinterpret_cast<MemHandle>(0x1234);
    int32_t n = 77;
    EXPECT_FALSE(txed_paste_from_clipboard(&h, &n));
    EXPECT_EQ(h, reinterpret_cast<MemHandle>(0x1234));
    EXPECT_EQ(n, 77);
}

TEST(Clipboard, LineEndsBothWays) {
    struct Case {
        const char *outside, *inside;
    };
    const Case pastes[] = {
        {"A\r\nB\nC\r", "A\rB\rC\r"}, {"\nX", "\rX"}, {"one\n\ntwo", "one\r\rtwo"}, {"", ""}, {"caf\x8e", "caf\x8e"},
    };
    for (const Case &c : pastes) EXPECT_EQ(txed_engine_text_of(c.outside, std::strlen(c.outside)), c.inside);
    const uint8_t engine[] = {'A', '\r', 'B', '\r'};
    EXPECT_EQ(txed_clipboard_text_of(engine, 4), "A\nB\n");
}

TEST(Clipboard, CopyThenPasteGivesTheTextBack) {
    mem_init_zones();
    const uint8_t text[] = {'L', 'i', 'n', 'e', '\r', 'c', 'a', 'f', 0x8E, '\r'};
    txed_copy_to_clipboard(text, sizeof text);
    char raw[64];
    size_t len = 0;
    ASSERT_TRUE(host_clipboard_get_text(raw, sizeof raw, &len));
    EXPECT_EQ(std::string(raw, len), "Line\ncaf\x8e\n");
    MemHandle h = nullptr;
    int32_t n = -1;
    ASSERT_TRUE(txed_paste_from_clipboard(&h, &n));
    EXPECT_EQ(as_string(h, n), std::string(reinterpret_cast<const char *>(text), sizeof text));
    mem_dispose_handle(h);
    // An empty text is a text.
    txed_copy_to_clipboard(text, 0);
    ASSERT_TRUE(txed_paste_from_clipboard(&h, &n));
    EXPECT_EQ(n, 0);
    mem_dispose_handle(h);
}

} // namespace
