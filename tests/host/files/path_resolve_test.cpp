#include <gtest/gtest.h>

#include <unistd.h>

#include "host/files.h"
#include "../../support/temp_dir.h"

TEST(HostPathResolve, MatchesEachComponentIgnoringCaseWithEitherSeparator) {
    TempDir t;
    t.write("Assets/Rain/RD.pod", "x");
    struct Case {
        std::string written;
        std::string expected;  // relative to the folder; empty: not found
    } cases[] = {
        {"Assets/Rain/RD.pod", "Assets/Rain/RD.pod"},
        {"assets\\rain\\rd.POD", "Assets/Rain/RD.pod"},
        {"ASSETS/rain\\Rd.pod", "Assets/Rain/RD.pod"},
        {"assets//rain/", "Assets/Rain"},
        {"assets/./rain/../Rain/rd.pod", "Assets/./Rain/../Rain/RD.pod"},
        {"assets/rain/rd.pod/more", ""},
        {"assets/snow/rd.pod", ""},
        {"assets/rain/rd.po", ""},
    };
    for (const Case &c : cases) {
        std::string native = "untouched";
        bool ok = host_path_resolve((t.path() + "\\" + c.written).c_str(), native);
        if (c.expected.empty()) {
            EXPECT_FALSE(ok) << c.written;
            EXPECT_EQ(native, "untouched") << c.written;
        } else {
            EXPECT_TRUE(ok) << c.written;
            EXPECT_EQ(native, t.path() + "/" + c.expected) << c.written;
        }
    }
}

TEST(HostPathResolve, ExactNameWinsThenFirstInByteOrder) {
    TempDir t;
    t.write("data.TXT", "a");
    t.write("Data.txt", "b");
    t.write("DATA.txt", "c");
    std::string native;
    ASSERT_TRUE(host_path_resolve((t / "Data.txt").c_str(), native));
    EXPECT_EQ(native, t / "Data.txt");
    ASSERT_TRUE(host_path_resolve((t / "data.txt").c_str(), native));
    EXPECT_EQ(native, t / "DATA.txt");  // "DATA.txt" < "Data.txt" < "data.TXT"
}

TEST(HostPathResolve, ForCreateKeepsNewNameAndMatchesExistingOne) {
    TempDir t;
    t.write("Save/Slot1.dat", "x");
    std::string native;
    ASSERT_TRUE(host_path_resolve_for_create((t / "save\\NEW.dat").c_str(), native));
    EXPECT_EQ(native, t / "Save/NEW.dat");
    ASSERT_TRUE(host_path_resolve_for_create((t / "SAVE/slot1.DAT").c_str(), native));
    EXPECT_EQ(native, t / "Save/Slot1.dat");
    EXPECT_FALSE(host_path_resolve_for_create((t / "missing/new.dat").c_str(), native));
    EXPECT_FALSE(host_path_resolve_for_create((t / "save/").c_str(), native));
    EXPECT_FALSE(host_path_resolve_for_create((t / "save/..").c_str(), native));
    EXPECT_FALSE(host_path_resolve_for_create("", native));
}

TEST(HostPathResolve, KindOfFilesFoldersAndMissingNames) {
    TempDir t;
    t.write("Dir/file.bin", "12");
    EXPECT_EQ(host_path_kind((t / "dir\\FILE.BIN").c_str()), HOST_PATH_FILE);
    EXPECT_EQ(host_path_kind((t / "DIR").c_str()), HOST_PATH_DIRECTORY);
    EXPECT_EQ(host_path_kind((t / "nothing").c_str()), HOST_PATH_MISSING);
    EXPECT_EQ(host_path_kind(""), HOST_PATH_MISSING);
    EXPECT_EQ(host_path_kind(nullptr), HOST_PATH_MISSING);
}

TEST(HostPathAbsolute, JoinsARelativePathToTheWorkingDirectory) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = std::string(cwd) == "/" ? "/" : std::string(cwd) + "/";
    struct Case {
        const char *path;
        std::string want;
    } cases[] = {
        {"/abs/x.boot", "/abs/x.boot"},
        {"title/demo.boot", here + "title/demo.boot"},
        {"./title/demo.boot", here + "title/demo.boot"},
        {"demo.boot", here + "demo.boot"},
        {"../up.boot", here + "../up.boot"},
    };
    for (const Case &c : cases) {
        std::string out = "unchanged";
        ASSERT_TRUE(host_path_absolute(c.path, out)) << c.path;
        EXPECT_EQ(out, c.want) << c.path;
    }
    std::string out = "unchanged";
    EXPECT_FALSE(host_path_absolute(nullptr, out));
    EXPECT_EQ(out, "unchanged");
}
