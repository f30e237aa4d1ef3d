/*
 * Checks how a four-character type and a title become a file name, how names and paths are taken
 * apart, and what machine is reported. The table-driven tests make new strings for each case, so
 * no result can be carried over from the case before. Dialog filter codes have no extension and
 * must stop the program.
 */
#include <gtest/gtest.h>

#include <string>

#include "fatal_expect.h"
#include "host/bytes.h"
#include "platform/puti.h"
#include "pstring.h"

namespace {

// Packs the first four bytes with the first one highest, so the string must hold at least four
// characters.
FourCharCode code(const char *four) { return be_load_u32(four); }

TEST(PutiFiles, TypeToExtension) {
    // Trailing spaces are dropped but inner ones stay, so "A B " gives ".a b", and four spaces
    // leave just the dot. The byte 0x8E passes through unchanged; its literal is split because A
    // and B would otherwise be read as further hex digits.
    const struct {
        FourCharCode type;
        const char *ext;
    } cases[] = {
        {fourcc("TXT "), ".txt"}, {fourcc("Boot"), ".boot"}, {fourcc("SAVE"), ".save"},
        {fourcc("A B "), ".a b"}, {fourcc("    "), "."},      {fourcc("\x8e" "AB1"), ".\x8e" "ab1"},
    };
    for (const auto &c : cases) {
        PStr out;
        puti_type_to_extension(c.type, out);
        EXPECT_EQ(out.str(), c.ext);
    }
}

TEST(PutiFiles, DialogFilterCodesAreNotFileTypes) {
    for (const char *filter : {"!!!I", "!!!S", "!!!P", "!!!T"}) {
        PStr out;
        EXPECT_FATAL_WITH(puti_type_to_extension(code(filter), out), "Fatal error") << filter;
    }
}

TEST(PutiFiles, MakeFileName) {
    // Spaces and punctuation are removed before the cut to 12 characters, so the spaced alphabet
    // still yields twelve letters. A title with nothing left becomes "untitled".
    const struct {
        const char *title;
        const char *type;
        const char *name;
    } cases[] = {
        {"My Game: Part 2?", "SAVE", "MyGamePart2.save"},
        {"...", "SAVE", "untitled.save"},
        {"", "Boot", "untitled.boot"},
        {"abcdefghijklmnopqrst", "SAVE", "abcdefghijkl.save"},
        {"a/b\\c.d e:f?g", "TXT ", "abcdefg.txt"},
        {"  a b c d e f g h i j k l m n", "SAVE", "abcdefghijkl.save"},
    };
    for (const auto &c : cases) {
        PStr out;
        puti_make_file_name(PStr(c.title), code(c.type), out);
        EXPECT_EQ(out.str(), c.name) << c.title;
    }
}

TEST(PutiFiles, GetExtension) {
    // The text after the last dot counts unless it is empty or all digits: "001" is no extension,
    // "1a" is one.
    const struct {
        const char *path;
        const char *ext;
    } cases[] = {
        {"a.b.txt", ".txt"}, {"scene.001", ""}, {"name.", ""}, {"noext", ""},
        {"x.1a", ".1a"},     {".boot", ".boot"},
    };
    for (const auto &c : cases) {
        // Starting from a filled string proves that a missing extension empties the output.
        PStr out("garbage");
        puti_get_extension(PStr(c.path), out);
        EXPECT_EQ(out.str(), c.ext) << c.path;
    }
}

TEST(PutiFiles, PathComponents) {
    // The last component starts after a colon, slash or backslash, but the volume ends only at the
    // first colon.
    const struct {
        const char *path;
        const char *last;
        const char *volume;
    } cases[] = {
        {"Disk:Folder:File", "File", "Disk"},
        {"File", "File", "File"},
        {"a/b\\c", "c", "a/b\\c"},
        {"Disk:", "", "Disk"},
        {":x", "x", ""},
    };
    for (const auto &c : cases) {
        PStr p(c.path);
        puti_keep_last_component(p);
        EXPECT_EQ(p.str(), c.last) << c.path;
        // A second copy is needed because the first call shortened its string in place.
        PStr q(c.path);
        puti_cut_at_colon(q);
        EXPECT_EQ(q.str(), c.volume) << c.path;
    }
}

TEST(PutiFiles, MachineAndProcessor) {
    PStr out;
    puti_get_machine_type(out);
    EXPECT_EQ(out.str(), "WIN");
    EXPECT_EQ(puti_get_processor_type(), 586);
}

} // namespace
