/*
 * Checks the Pascal string helpers, whose length byte limits them to 255 characters, along with
 * number conversion, the square root, string loading and memory clearing. Overlong input is
 * treated in two ways: appending and converting stop with a logic error, whereas loading a string
 * cuts it short.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fatal_expect.h"
#include "host/strtab.h"
#include "platform/puti.h"
#include "pstring.h"

namespace {

TEST(PutiString, AppendUpTo255) {
    // 55 + 200 is exactly 255, the largest length the count byte can hold.
    PStr dst(std::string(55, 'a')), src(std::string(200, 'b'));
    puti_append_pstring(src, dst);
    EXPECT_EQ(dst.b[0], 255);
    EXPECT_EQ(dst.str(), std::string(55, 'a') + std::string(200, 'b'));
}

TEST(PutiString, AppendPast255StopsWithLogicError) {
    PStr dst(std::string(56, 'a')), src(std::string(200, 'b'));
    EXPECT_FATAL_WITH(puti_append_pstring(src, dst), "Logic error");
    // The length is checked before any byte is copied, so a refused append leaves the target
    // whole.
    EXPECT_EQ(dst.str(), std::string(56, 'a')); // nothing was written
}

TEST(PutiString, CopyAndConversionsToAndFromCStrings) {
    PStr src("Hello"), dst;
    puti_copy_pstring(src, dst);
    EXPECT_EQ(dst.str(), "Hello");
    // Room for 255 characters and the closing zero.
    char c[256];
    puti_cstring_from_pstring(dst, c);
    EXPECT_STREQ(c, "Hello");
    puti_pstring_from_cstring("", dst);
    EXPECT_EQ(dst.b[0], 0);
    puti_pstring_from_cstring(std::string(255, 'x').c_str(), dst);
    EXPECT_EQ(dst.b[0], 255);
    EXPECT_FATAL_WITH(puti_pstring_from_cstring(std::string(256, 'x').c_str(), dst), "Logic error");
}

TEST(PutiString, NumberToText) {
    // INT32_MIN is the hard case, as its positive value does not fit in 32 bits.
    const struct {
        int32_t n;
        const char *text;
    } cases[] = {{0, "0"}, {7, "7"}, {-7, "-7"}, {1000000000, "1000000000"},
                 {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const auto &c : cases) {
        PStr out;
        puti_number_to_pstring(c.n, out);
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(PutiString, TextToNumber) {
    // Leading blanks and one sign are accepted, and reading ends at the first character that is
    // not a digit. Text without digits gives 0.
    const struct {
        const char *text;
        int32_t n;
    } cases[] = {
        {"  -12abc", -12},
        {"abc", 0},
        {"", 0},
        {"+42", 42},
        {"\t 9 8", 9},
        {"-", 0},
        // Only the first 19 characters are read: the 25-digit text gives 123.
        {"0000000000000000123456789", 123},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"99999999999", INT32_MAX}, // past the range: its nearest end
        {"-99999999999", INT32_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(puti_pstring_to_number(PStr(c.text)), c.n) << '"' << c.text << '"';
}

TEST(PutiString, SquareRootIsTheExactFloor) {
    // The pairs sit on both sides of a change: 65535 squared is 4294836225, and one less must
    // already give 65534.
    const uint32_t cases[][2] = {{0, 0},         {1, 1},         {2, 1},          {3, 1},
                                 {4, 2},         {99, 9},        {100, 10},       {65535, 255},
                                 {65536, 256},   {268435455, 16383}, {268435456, 16384},
                                 {4294967295u, 65535}, {4294836225u, 65535}, {4294836224u, 65534}};
    for (const auto &c : cases)
        EXPECT_EQ(puti_sqrt(c[0]), static_cast<int32_t>(c[1])) << c[0];
    for (uint32_t n = 0; n < 70000; n++) {
        // With 64 bits the squares cannot overflow, and n is widened to the same signed type for
        // the comparison.
        int64_t r = puti_sqrt(n);
        ASSERT_TRUE(r * r <= n && (r + 1) * (r + 1) > n) << n;
    }
}

TEST(PutiString, LoadStringCutsAt254) {
    // The text and the table are static so that they stay valid after they are registered.
    static const std::string long_text(300, 'z');
    static const host_string_entry entries[] = {{5001, "First"}, {5002, long_text.c_str()}};
    host_strtab_register(entries, 2);
    PStr out;
    // The id is the base plus the index: 5000 + 1 finds entry 5001. An id with no entry, such as
    // 5003, gives an empty string.
    puti_load_string(5000, 1, out);
    EXPECT_EQ(out.str(), "First");
    puti_load_string(5000, 2, out);
    EXPECT_EQ(out.b[0], 254);
    puti_load_string(5000, 3, out);
    EXPECT_EQ(out.b[0], 0);
    puti_load_string(180, 6, out);
    EXPECT_EQ(out.str(), "Logic error");
}

TEST(PutiString, ZeroMemory) {
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Starting inside the array shows that the bytes on both sides of the range are left alone.
    puti_zero_memory(bytes + 2, 4);
    const uint8_t want[8] = {1, 2, 0, 0, 0, 0, 7, 8};
    EXPECT_EQ(0, std::memcmp(bytes, want, 8));
}

} // namespace
