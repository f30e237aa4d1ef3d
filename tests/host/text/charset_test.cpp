// UTF-8 and the two 8-bit character sets.
#include "host/text.h"

#include <gtest/gtest.h>

namespace {

// The cases are NUL-terminated literals, so an embedded zero byte can't be tested in this table.
TEST(HostUtf8, ValidityTable) {
    struct Case {
        const char *bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"\xc3", false},              // cut short
        {"\xe2\x82", false},
        {"\xc0\xaf", false},          // overlong '/'
        {"\xe0\x80\xaf", false},      // overlong
        {"\xed\xa0\x80", false},      // surrogate half
        {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\x80", false},              // lone continuation
        {"\xff", false},
        {"caf\xe9", false},           // Windows-1252, not UTF-8
    };
    for (const Case &c : cases) EXPECT_EQ(host_utf8_valid(c.bytes), c.valid) << c.bytes;
}

TEST(HostUtf8, DecodeReplacesMalformedBytesOneByOne) {
    // 0xE9 would lead a three-byte sequence, but 0xC3 does not continue it. One U+FFFD stands for
    // that byte alone and decoding resumes at 0xC3, so the following e acute survives.
    std::string text = "a\xe9\xc3\xa9\xf0\x9f\x98\x80";
    // host_utf8_next moves pos past what it has read. The loop ends only because malformed input
    // also advances it.
    size_t pos = 0;
    std::vector<uint32_t> got;
    while (pos < text.size()) got.push_back(host_utf8_next(text, &pos));
    EXPECT_EQ(got, (std::vector<uint32_t>{'a', 0xFFFD, 0xE9, 0x1F600}));

    std::string out;
    // The last two values, a surrogate and one beyond U+10FFFF, have no UTF-8 form and are each
    // written as U+FFFD, the bytes EF BF BD.
    for (uint32_t cp : {0x41u, 0xE9u, 0x20ACu, 0x1F600u, 0xD800u, 0x110000u}) host_utf8_append(&out, cp);
    EXPECT_EQ(out, "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(HostCharset, KnownBytes) {
    struct Case {
        HostCharset set;
        uint8_t byte;
        uint32_t code_point;
    } cases[] = {
        {HOST_CHARSET_WINDOWS_1252, 'A', 'A'},
        {HOST_CHARSET_WINDOWS_1252, 0x80, 0x20AC},  // euro
        {HOST_CHARSET_WINDOWS_1252, 0x81, 0x0081},  // unassigned: the C1 control
        {HOST_CHARSET_WINDOWS_1252, 0x92, 0x2019},
        {HOST_CHARSET_WINDOWS_1252, 0x9F, 0x0178},
        {HOST_CHARSET_WINDOWS_1252, 0xE9, 0x00E9},
        {HOST_CHARSET_MAC_ROMAN, 0x0D, 0x000D},
        {HOST_CHARSET_MAC_ROMAN, 0x80, 0x00C4},
        {HOST_CHARSET_MAC_ROMAN, 0x8E, 0x00E9},
        {HOST_CHARSET_MAC_ROMAN, 0xA5, 0x2022},
        {HOST_CHARSET_MAC_ROMAN, 0xC9, 0x2026},
        {HOST_CHARSET_MAC_ROMAN, 0xCA, 0x00A0},
        {HOST_CHARSET_MAC_ROMAN, 0xDB, 0x20AC},
        {HOST_CHARSET_MAC_ROMAN, 0xF0, 0xF8FF},
        {HOST_CHARSET_MAC_ROMAN, 0xFF, 0x02C7},
    };
    // Each row is checked in both directions, so a row needs a code point that maps back to the
    // same byte.
    for (const Case &c : cases) {
        EXPECT_EQ(host_charset_to_unicode(c.set, c.byte), c.code_point) << int(c.byte);
        EXPECT_EQ(host_charset_from_unicode(c.set, c.code_point), c.byte) << int(c.byte);
    }
}

TEST(HostCharset, EveryByteRoundTripsThroughUtf8) {
    std::string all;
    // Includes byte 0, so the conversions must go by the string's length and not stop at a NUL.
    for (int b = 0; b < 256; b++) all.push_back(static_cast<char>(b));
    for (HostCharset set : {HOST_CHARSET_WINDOWS_1252, HOST_CHARSET_MAC_ROMAN}) {
        std::string utf8 = host_charset_to_utf8(set, all);
        EXPECT_TRUE(host_utf8_valid(utf8));
        std::string back;
        // Needs a distinct code point for each byte. Unassigned Windows-1252 bytes such as 0x81
        // therefore pass through as C1 controls instead of U+FFFD.
        ASSERT_TRUE(host_charset_from_utf8(set, utf8, &back));
        EXPECT_EQ(back, all);
    }
}

TEST(HostCharset, ConvertsBetweenTheSets) {
    // The space before the 5 matters: a hex escape takes in all hex digits that follow it.
    EXPECT_EQ(host_cp1252_to_utf8("Caf\xe9 \x80 5"), "Caf\xc3\xa9 \xe2\x82\xac 5");
    EXPECT_EQ(host_macroman_to_utf8("Caf\x8e \xdb 5"), "Caf\xc3\xa9 \xe2\x82\xac 5");
    std::string mac;
    // Goes through Unicode: 0x93 becomes U+201C and then 0xD2, and 0xE9 becomes U+00E9 and then
    // 0x8E.
    ASSERT_TRUE(host_utf8_to_macroman(host_cp1252_to_utf8("\x93quoted\x94 \xe9"), &mac));
    EXPECT_EQ(mac, "\xd2quoted\xd3 \x8e");
}

TEST(HostCharset, TextWithoutAFormIsRefusedAndLeftAlone) {
    struct Case {
        HostCharset set;
        const char *utf8;
    } cases[] = {
        {HOST_CHARSET_WINDOWS_1252, "\xe2\x88\x9e"},    // infinity: Mac OS Roman only
        {HOST_CHARSET_MAC_ROMAN, "\xc2\xbd"},           // one half: Windows-1252 only
        {HOST_CHARSET_MAC_ROMAN, "\xc5\xa0"},           // S caron
        {HOST_CHARSET_WINDOWS_1252, "\xe4\xb8\xad"},    // CJK
        {HOST_CHARSET_WINDOWS_1252, "ok \xe9"},         // not UTF-8 at all
    };
    for (const Case &c : cases) {
        // A marker value shows that a failed conversion writes nothing, not even the convertible
        // "ok " at the start of the last case.
        std::string out = "unchanged";
        EXPECT_FALSE(host_charset_from_utf8(c.set, c.utf8, &out)) << c.utf8;
        EXPECT_EQ(out, "unchanged");
    }
}

}  // namespace
