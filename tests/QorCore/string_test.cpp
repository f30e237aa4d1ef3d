/*
 * Checks a string class whose copies share one text until a copy is changed, and whose changes
 * must leave the other holders as they were. The tests also separate a string without text, whose
 * GetText is null, from one holding text of length zero, and they fix how substring ranges are
 * clamped and where Format cuts its output. Each test builds its own strings, so their order does
 * not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "SString.h"

TEST(SString, CopyOnWriteSharesUntilAChange) {
    SString a("abc");
    SString b(a);
    EXPECT_TRUE(b.SharesWith(a));
    EXPECT_EQ(a.GetRefCount(), 2);
    b.AppendText("d");
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(b, "abcd");
    EXPECT_FALSE(b.SharesWith(a));
    // Back from 2 to 1: when b took a text of its own for the change, it also had to give up its
    // hold on the shared one.
    EXPECT_EQ(a.GetRefCount(), 1);

    SString c;
    c = a;
    c.MakeUpper();
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(c, "ABC");
    SString d(a);
    d.AppendChar('!');
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(d, "abc!");
    SString e(a);
    e.Empty();
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(e.GetText(), nullptr);
}

TEST(SString, AssigningToItselfAndAppendingItself) {
    SString a("xy");
    SString &alias = a;
    a = alias;
    EXPECT_EQ(a, "xy");
    a.AppendString(alias);
    EXPECT_EQ(a, "xyxy");
    // The source is the second half of "xyxy", so it must be copied out before the old buffer is
    // freed or overwritten.
    a.AssignText(a.c_str() + 2);  // text inside its own buffer
    EXPECT_EQ(a, "xy");
}

TEST(SString, EmptyRules) {
    // A valid pointer with length 0 still gives no text, while AssignText("") below gives text of
    // length zero.
    SString none, fromNull(static_cast<const char *>(nullptr)), fromBuffer("abc", 0), assigned;
    assigned.AssignText("");
    EXPECT_EQ(none.GetText(), nullptr);
    EXPECT_EQ(fromNull.GetText(), nullptr);
    EXPECT_EQ(fromBuffer.GetText(), nullptr);
    ASSERT_NE(assigned.GetText(), nullptr);
    EXPECT_EQ(assigned.GetLength(), 0);
    // A string without text equals only another string without text.
    EXPECT_TRUE(none == fromNull);
    EXPECT_FALSE(none == assigned);
    EXPECT_FALSE(none == "");
    EXPECT_TRUE(assigned == "");
    EXPECT_STREQ(none.c_str(), "");
    EXPECT_EQ(none.Find(""), -1);
    EXPECT_EQ(none.Find("a"), -1);
    // Comparisons are byte for byte, case-sensitive.
    EXPECT_FALSE(SString("Color") == SString("color"));
    EXPECT_TRUE(SString("color") != "colour");
}

TEST(SString, Substrings) {
    SString abc("abc");
    struct Case {
        SString got;
        const char *expected;
    } cases[] = {
        {abc.Left(100), "abc"}, {abc.Right(2), "bc"},      {abc.Mid(1, 100), "bc"}, {abc.Mid(-3, 2), "ab"},
        {abc.Mid(1, -1), ""},   {abc.MidFrom(2), "c"},     {abc.Left(-1), ""},      {abc.Right(0), ""},
        {abc.Left(0), ""},      {abc.Right(100), "abc"},
    };
    // c_str answers "" for both kinds of empty string, so this comparison does not tell them
    // apart.
    for (const Case &c : cases) EXPECT_STREQ(c.got.c_str(), c.expected);
    EXPECT_EQ(abc.Mid(5, 1).GetText(), nullptr);
    EXPECT_EQ(abc.GetRefCount(), 1);  // substrings never share or touch the source
}

TEST(SString, BuildersAndSearch) {
    EXPECT_EQ(SString(-42), "-42");
    EXPECT_EQ(SString('q'), "q");
    SString upper("a1z");
    upper.MakeUpper();
    EXPECT_EQ(upper, "A1Z");
    SString text("hello world");
    EXPECT_EQ(text.Find("o"), 4);
    EXPECT_EQ(text.Find("world"), 6);
    EXPECT_EQ(text.Find("x"), -1);
    EXPECT_EQ(ConcatText(SString("rd"), ".pod"), "rd.pod");
    EXPECT_EQ(ConcatString(SString("a"), SString()), "a");
    SString f;
    f.Format("%s%03d", "cel", 7);
    EXPECT_EQ(f, "cel007");
    std::string big(3000, 'z');
    f.Format("%s", big.c_str());
    // The 3000 characters are cut to 2047; too long a result is no error.
    EXPECT_EQ(f.GetLength(), 2047);
}
