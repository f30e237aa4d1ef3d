// UTF-8 decoding and encoding.
#include "host/text.h"

#include <gtest/gtest.h>

namespace {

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
    // E9 announces a three-byte sequence, but C3 is no continuation byte, so E9 alone becomes
    // U+FFFD and decoding resumes at C3, which with A9 gives U+00E9. Skipping more than the bad
    // byte would lose that letter.
    std::string text = "a\xe9\xc3\xa9\xf0\x9f\x98\x80";
    size_t pos = 0;
    std::vector<uint32_t> got;
    while (pos < text.size()) got.push_back(host_utf8_next(text, &pos));
    EXPECT_EQ(got, (std::vector<uint32_t>{'a', 0xFFFD, 0xE9, 0x1F600}));

    std::string out;
    // U+D800 is a surrogate and U+110000 lies past the last code point, so neither has a UTF-8
    // form. Each is written as U+FFFD, the bytes EF BF BD, instead of being dropped.
    for (uint32_t cp : {0x41u, 0xE9u, 0x20ACu, 0x1F600u, 0xD800u, 0x110000u}) host_utf8_append(&out, cp);
    EXPECT_EQ(out, "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace
