/*
 * Checks how a path written in any case and with either separator becomes the name that exists on
 * disk, along with the calls that resolve a path for creation, tell its kind and make it absolute.
 * The resolving tests lay out a small tree, ask for paths and compare the native path handed back.
 * A failed look-up has to leave the caller's string alone, so some tests start it with a marker
 * word. Look-ups must also see names added, renamed or removed since an earlier one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>

#include "host/files.h"
#include "../../support/temp_dir.h"

// Runs of separators and a trailing one are dropped, but "." and ".." stay in the result, so
// Assets/./Rain/../Rain is not shortened. A file followed by a further part fails even if that
// part is "..", and "rd.po" fails because the start of a name is no match.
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
        {"Assets/./Rain/../Rain/RD.pod", "Assets/./Rain/../Rain/RD.pod"},
        {"Assets//Rain\\", "Assets/Rain"},
        {"Assets/Rain/RD.pod/..", ""},
        {"assets/rain/rd.pod/more", ""},
        {"assets/snow/rd.pod", ""},
        {"assets/rain/rd.po", ""},
    };
    for (const Case &c : cases) {
        std::string native = "untouched";
        // The backslash here means that cases written with slashes alone also meet both
        // separators; the result is expected with slashes throughout.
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

// The three names differ only in case, so the file system must tell case apart. Data.txt exists as
// written and wins although DATA.txt sorts before it. No file is spelled data.txt, so the first in
// byte order is taken: 'D' (68) comes before 'd' (100), then 'A' (65) before 'a' (97).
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

// A name not found as written is looked for among the folder's names; a
// folder whose names change afterwards is read again, whether its change
// time was long past when it was read (the change moves it), or not yet
// settled (here: in the future) so that a change may leave it as it was.
TEST(HostPathResolve, AFolderChangedAfterALookUpIsReadAgain) {
    struct Case {
        const char *what;
        int64_t changedAgo;  // seconds before now the folder's change time is set to
        // When true, the folder's time is the same before and after a change, so comparing that
        // time alone cannot show that the names differ.
        bool kept;           // the change time is put back after each change
    } cases[] = {
        {"long settled", 3600, false},
        {"not yet settled, change time put back", -3600, true},
    };
    for (const Case &c : cases) {
        TempDir t;
        t.write("Pics/Cat.PNG", "x");
        const std::string pics = t / "Pics";
        // The first entry is the access time and the second the modification time, which is what
        // this test calls the change time. Both get the same whole second, and the array is reused
        // so that every put-back restores the same value.
        timespec when[2] = {};
        clock_gettime(CLOCK_REALTIME, &when[0]);
        // A positive changedAgo lies in the past: 3600 gives an hour ago, -3600 an hour ahead.
        when[0].tv_sec -= c.changedAgo;
        when[0].tv_nsec = 0;
        when[1] = when[0];
        // ASSERT_EQ returns from the function it stands in, so a failure ends this lambda and not
        // the whole test.
        auto set_change_time = [&] { ASSERT_EQ(utimensat(AT_FDCWD, pics.c_str(), when, 0), 0) << c.what; };
        // Has to follow the write above, since creating a file in the folder moves its time.
        set_change_time();
        // The steps run in order on one folder, each starting from what the last one left. None
        // asks for a spelling that exists, so an exact match cannot answer. CAT.png added beside
        // Cat.PNG wins by byte order; once it is renamed to dog.png, the same question gives
        // Cat.PNG again, and nothing after that is removed.
        struct Step {
            std::function<void()> change;
            const char *written;
            const char *expected;  // the name found in Pics; empty: not found
        } steps[] = {
            {nullptr, "pics/cat.png", "Cat.PNG"},
            {nullptr, "PICS/CAT.PNG", "Cat.PNG"},
            {[&] { t.write("Pics/CAT.png", "y"); }, "pics/cat.png", "CAT.png"},
            {[&] { std::filesystem::rename(t / "Pics/CAT.png", t / "Pics/dog.png"); }, "pics/cat.png", "Cat.PNG"},
            {nullptr, "pics/DOG.png", "dog.png"},
            {[&] { std::filesystem::remove(t / "Pics/Cat.PNG"); }, "pics/cat.png", ""},
            {[&] { std::filesystem::remove(t / "Pics/dog.png"); }, "pics/Dog.png", ""},
        };
        for (const Step &step : steps) {
            if (step.change) {
                step.change();
                if (c.kept) set_change_time();
            }
            std::string native = "untouched";
            const bool ok = host_path_resolve((t / step.written).c_str(), native);
            if (*step.expected) {
                EXPECT_TRUE(ok) << c.what << ": " << step.written;
                EXPECT_EQ(native, pics + "/" + step.expected) << c.what << ": " << step.written;
            } else {
                EXPECT_FALSE(ok) << c.what << ": " << step.written;
                EXPECT_EQ(native, "untouched") << c.what << ": " << step.written;
            }
        }
    }
}

// Only the last part may be new. NEW.dat keeps the case it was given, while slot1.DAT becomes the
// existing Slot1.dat, so no twin differing in case is made. A path that is empty or ends in a
// separator or ".." names no file to create and is refused.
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

// The join works on the text: a leading "./" is dropped, ".." is kept, and an absolute path comes
// back as it was.
TEST(HostPathAbsolute, JoinsARelativePathToTheWorkingDirectory) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The root already ends in a slash; adding another would make the expected path start with
    // two.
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
