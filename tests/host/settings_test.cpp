/*
 * Checks that named stores of strings, numbers and byte blocks, grouped by key, keep their
 * contents when written to a file and read back. A test opens a store through the fixture, sets
 * values, and usually reloads so that the later reads come from the file and not from memory.
 * Other tests append broken lines by hand or look at the raw text and the folder. The fixture
 * holds the opened stores and, after each test, deletes their files and closes them.
 */
#include "host/settings.h"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "host/host.h"

namespace {

// The process id keeps test runs going on at the same time off each other's files. Within one
// process the same argument gives the same name, so a test can work out the expected file name
// again.
std::string unique_program(const char *what) {
    return std::string("settings-test-") + what + "-" + std::to_string(getpid());
}

// Binary mode keeps the bytes as stored, so newlines can be counted exactly. A file that can't be
// opened gives an empty string.
std::string file_text(const char *path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class HostSettings : public ::testing::Test {
protected:
    void SetUp() override { host_init(nullptr); }
    void TearDown() override {
        for (host_settings *s : opened) {
            // The path is asked of the store, so this must come before the close. A file that is
            // already gone makes unlink fail, which does no harm here.
            unlink(host_settings_file(s));
            host_settings_close(s);
        }
    }
    // The fixture owns the returned store: a test must not close it, or TearDown would close it a
    // second time.
    host_settings *open(const char *what) {
        host_settings *s = host_settings_open(unique_program(what).c_str());
        opened.push_back(s);
        return s;
    }
    // A second store reads the file the first one saved.
    static void reread(host_settings *s) { host_settings_reload(s); }
    std::vector<host_settings *> opened;
};

TEST_F(HostSettings, FolderFollowsXdgConfigHomeOrIsPrivateWhenHeadless) {
    const char *xdg = getenv("XDG_CONFIG_HOME");
    std::string folder = host_settings_folder();
    // An empty variable counts as unset, so both lead to the private folder.
    if (xdg && *xdg) {
        EXPECT_EQ(folder, std::string(xdg) + "/storyloom");
    } else {
        ASSERT_TRUE(host_is_headless());
        EXPECT_EQ(folder.rfind("/tmp/storyloom-settings-", 0), 0u) << folder;
    }
    host_settings *s = open("folder");
    EXPECT_EQ(std::string(host_settings_file(s)), folder + "/" + unique_program("folder") + ".settings");
    ASSERT_EQ(host_settings_set_number(s, "K", "n", 1), 0);
    // No save call comes in between: setting a value is itself enough to put the file on disk.
    EXPECT_EQ(access(host_settings_file(s), R_OK), 0);
}

TEST_F(HostSettings, EveryKindRoundTripsThroughTheFile) {
    host_settings *s = open("kinds");
    const char text[] = "caf\x8e \"quoted\"\twith tab";
    // Besides 0 and 0xFF these are newline, '=' and '[', which have a meaning in the file's own
    // syntax.
    const unsigned char bytes[] = {0, 1, 0xFF, '\n', '=', '['};
    ASSERT_EQ(host_settings_set_string(s, "Storyloom 5.0", "title", text, strlen(text)), 0);
    // The smallest value has no positive counterpart in 64 bits, so reading the digits first and
    // negating afterwards would overflow.
    ASSERT_EQ(host_settings_set_number(s, "Storyloom 5.0", "big", INT64_MIN), 0);
    ASSERT_EQ(host_settings_set_number(s, "Storyloom 5.0", "small", -42), 0);
    ASSERT_EQ(host_settings_set_bytes(s, "Other\\Key", "blob", bytes, sizeof bytes), 0);
    ASSERT_EQ(host_settings_set_bytes(s, "Other\\Key", "empty", bytes, 0), 0);
    ASSERT_EQ(host_settings_set_string(s, "Storyloom 5.0", "nothing", "", 0), 0);
    reread(s);

    char out[64];
    size_t len = 0;
    ASSERT_TRUE(host_settings_get_string(s, "Storyloom 5.0", "title", out, sizeof out, &len));
    EXPECT_EQ(std::string(out, len), std::string(text));
    int64_t n = 0;
    ASSERT_TRUE(host_settings_get_number(s, "Storyloom 5.0", "big", &n));
    EXPECT_EQ(n, INT64_MIN);
    ASSERT_TRUE(host_settings_get_number(s, "Storyloom 5.0", "small", &n));
    EXPECT_EQ(n, -42);
    unsigned char got[16];
    ASSERT_TRUE(host_settings_get_bytes(s, "Other\\Key", "blob", got, sizeof got, &len));
    ASSERT_EQ(len, sizeof bytes);
    EXPECT_EQ(memcmp(got, bytes, sizeof bytes), 0);
    ASSERT_TRUE(host_settings_get_bytes(s, "Other\\Key", "empty", got, sizeof got, &len));
    EXPECT_EQ(len, 0u);
    ASSERT_TRUE(host_settings_get_string(s, "Storyloom 5.0", "nothing", out, sizeof out, &len));
    EXPECT_STREQ(out, "");
    EXPECT_EQ(host_settings_kind(s, "Storyloom 5.0", "title"), HOST_SETTING_STRING);
    EXPECT_EQ(host_settings_kind(s, "Storyloom 5.0", "big"), HOST_SETTING_NUMBER);
    EXPECT_EQ(host_settings_kind(s, "Other\\Key", "blob"), HOST_SETTING_BYTES);
    // "title" exists, but under the other key: a lookup has to match key and name together.
    EXPECT_EQ(host_settings_kind(s, "Other\\Key", "title"), HOST_SETTING_MISSING);
}

TEST_F(HostSettings, ReadsOfAnotherKindOrTooLargeGiveFalseAndLeaveTheOutputAlone) {
    host_settings *s = open("mismatch");
    ASSERT_EQ(host_settings_set_number(s, "K", "num", 7), 0);
    ASSERT_EQ(host_settings_set_string(s, "K", "text", "abcdef", 6), 0);
    // Marker values: "keep" and 99 show whether a failed read touched the outputs.
    char out[8] = "keep";
    size_t len = 99;
    EXPECT_FALSE(host_settings_get_string(s, "K", "num", out, sizeof out, &len));
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(len, 99u);
    int64_t n = 5;
    EXPECT_FALSE(host_settings_get_number(s, "K", "text", &n));
    EXPECT_EQ(n, 5);
    // "abcdef" needs 7 bytes with its 0: 6 is too small, 7 fits.
    EXPECT_FALSE(host_settings_get_string(s, "K", "text", out, 6, &len));
    // When only the room is lacking, the length is still reported, without the closing 0, so a
    // caller can size a buffer as length + 1. A read of the wrong kind left it at 99.
    EXPECT_EQ(len, 6u);
    EXPECT_STREQ(out, "keep");
    EXPECT_TRUE(host_settings_get_string(s, "K", "text", out, 7, &len));
    EXPECT_STREQ(out, "abcdef");
    // Bytes get no closing 0, so three of them need a buffer of exactly 3, and 2 is one short.
    unsigned char b[2];
    ASSERT_EQ(host_settings_set_bytes(s, "K", "three", "xyz", 3), 0);
    EXPECT_FALSE(host_settings_get_bytes(s, "K", "three", b, 2, &len));
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(host_settings_remove(s, "K", "three"), 0);
    EXPECT_EQ(host_settings_kind(s, "K", "three"), HOST_SETTING_MISSING);
}

// Names, keys and values written by a script must not be able to make
// another entry appear, whatever bytes they hold.
TEST_F(HostSettings, NoNameOrValueCanForgeAnotherEntry) {
    // Each case aims at an entry "b" under "K". Written raw, the first value would end its line
    // after "x" and leave "b=number:1" as a line of its own.
    struct Case {
        const char *key, *name, *value;
    } cases[] = {
        {"K", "a", "x\nb=number:1"},
        {"K", "a\nb", "y"},
        {"K", "a=string:evil\n[K]\nb", "z"},
        {"K\n[K]", "b", "w"},
        {"K]\nb=string:v\n[K", "c", "v"},
        {"K", "a", "x\r\nb=string:q"},
        {"K", "%62", "percent"},   // the escape of 'b' written literally
        {"K", "#b", "comment"},
        {"K", "\"b\"", "quotes \" and '"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("key=") + c.key + " name=" + c.name);
        host_settings *s = open("forge");
        ASSERT_EQ(host_settings_set_string(s, c.key, c.name, c.value, strlen(c.value)), 0);
        reread(s);
        EXPECT_EQ(host_settings_kind(s, "K", "b"), HOST_SETTING_MISSING);
        char out[64];
        size_t len;
        ASSERT_TRUE(host_settings_get_string(s, c.key, c.name, out, sizeof out, &len));
        EXPECT_STREQ(out, c.value);
        // The file holds exactly one entry line besides the comment and key.
        std::string text = file_text(host_settings_file(s));
        int lines = 0;
        for (char ch : text) lines += ch == '\n';
        // A newline let through from the first case would make this 4.
        EXPECT_EQ(lines, 3) << text;
        // The cases share one file, so an entry left behind could add to the next case's line
        // count.
        host_settings_remove(s, c.key, c.name);
    }
}

TEST_F(HostSettings, SaveReplacesTheFileWholeAndLeavesNoTemporaryBehind) {
    host_settings *s = open("atomic");
    for (int i = 0; i < 20; ++i) {
        char name[8];
        snprintf(name, sizeof name, "n%d", i);
        ASSERT_EQ(host_settings_set_number(s, "K", name, i), 0);
    }
    std::string path = host_settings_file(s);
    std::string dir = path.substr(0, path.rfind('/'));
    std::string base = path.substr(path.rfind('/') + 1);
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        // A prefix match, so a temporary name with anything after ".tmp" is caught too.
        EXPECT_FALSE(name.rfind(base + ".tmp", 0) == 0) << name;
    }
    closedir(d);
    reread(s);
    int64_t n = 0;
    ASSERT_TRUE(host_settings_get_number(s, "K", "n19", &n));
    EXPECT_EQ(n, 19);
}

TEST_F(HostSettings, DamagedLinesAreSkippedAndGoodOnesKept) {
    host_settings *s = open("damaged");
    ASSERT_EQ(host_settings_set_number(s, "K", "good", 1), 0);
    {
        // Appending puts these lines after the saved "K" section, so the first ones belong to that
        // key. The inner block closes the stream, which flushes it before the reload.
        std::ofstream f(host_settings_file(s), std::ios::app);
        // "12x" must be dropped whole, not read as 12, and an '=' standing raw in a value spoils
        // its line. "[K" lacks its bracket, so "f" must not fall back to the earlier "K".
        f << "bad line\nb=number:12x\nc=bytes:abc\nd=strange:1\ne=string:raw=equals\n[K\nf=number:3\n";
        f << "[L]\ng=string:ok%0Aline\n";
    }
    reread(s);
    int64_t n = 0;
    EXPECT_TRUE(host_settings_get_number(s, "K", "good", &n));
    for (const char *name : {"b", "c", "d", "e"}) EXPECT_EQ(host_settings_kind(s, "K", name), HOST_SETTING_MISSING) << name;
    // After a broken key line no entry belongs to any key.
    EXPECT_EQ(host_settings_kind(s, "K", "f"), HOST_SETTING_MISSING);
    char out[32];
    // "[L]" is well formed, so reading recovers there, and %0A comes back as a newline. The length
    // may be left out by passing null.
    ASSERT_TRUE(host_settings_get_string(s, "L", "g", out, sizeof out, nullptr));
    EXPECT_STREQ(out, "ok\nline");
}

}  // namespace
