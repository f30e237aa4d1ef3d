// The file-system functions: splitting paths, free space (capped, 0 for an
// unknown volume), deleting (read-only, held by another process, missing,
// a deletion that fails) and listing a folder into the two name lists.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "../../support/temp_dir.h"
#include "../script/script_test_support.h"
#include "host/fileio.h"
#include "main_engine.h"
#include "platform/mem.h"
#include "platform/volume.h"
#include "save.h"

namespace {

// Read by the free-space hook, a lambda without captures, so a test sets the amount here before
// each query.
int64_t g_free_bytes;

// Script expressions run against a temporary directory mapped as the volume "Files"; tests prepare
// and check the real files through dir, beside the engine's own path handling.
class FileFunctions : public ScriptTest {
protected:
    TempDir dir;
    void SetUp() override {
        start_memory_zones();
        ScriptTest::SetUp();
        main_install_subsystems();
        wins_set_volume("Files", dir.path().c_str());
    }
    void TearDown() override {
        host_fio_set_free_space_hook(nullptr);
        // Disarms a deletion failure that a test set up but did not use up, so it cannot hit a
        // later test.
        host_fio_fail_next_unlink(0);
        save_free_name_lists();
        ScriptTest::TearDown();
    }
    // Clears the pending error but leaves the script state alone, because a text value must still
    // be taken from v. Callers that read the value do the reset themselves.
    ScriptError eval(const std::string &expr, ScriptValue *v) {
        ScriptError err = call_value("return " + expr, v);
        runt_clear_pending_error();
        return err;
    }
    std::string text(const std::string &expr) {
        ScriptValue v{};
        EXPECT_EQ(eval(expr, &v), 0) << expr;
        uint8_t out[256] = {0};
        // The text is copied out before script_idle_reset; the other way round, the value could
        // refer to a text already released.
        EXPECT_EQ(exec_take_text_value(&v, out), 0) << expr;
        script_idle_reset();
        return pstr(out);
    }
    int32_t number(const std::string &expr) {
        ScriptValue v{};
        EXPECT_EQ(eval(expr, &v), 0) << expr;
        EXPECT_EQ(val_type(&v), VAL_NUMBER) << expr;
        script_idle_reset();
        return val_int(&v);
    }
    bool exists(const std::string &rel) {
        struct stat st;
        return ::stat((dir / rel).c_str(), &st) == 0;
    }
};

TEST_F(FileFunctions, PathsSplitAtTheirSeparators) {
    // volumename takes what stands before the first colon, or the whole text if there is none.
    // filename takes what follows the last colon, slash or backslash, so a path ending in a
    // separator gives an empty name.
    struct Case {
        const char *expr, *want;
    } cases[] = {
        {"volumename(\"HD:Games:Quest:save1\")", "HD"},
        {"volumename(\"no colon here\")", "no colon here"},
        {"volumename(\":lead\")", ""},
        {"volumename(\"\")", ""},
        {"filename(\"HD:Games:save1\")", "save1"},
        {"filename(\"HD:Games:\")", ""},
        {"filename(\"C:/games\\\\quest/file.sav\")", "file.sav"},
        {"filename(\"dir\\\\x\")", "x"},
        {"filename(\"plain\")", "plain"},
    };
    for (const Case &c : cases) EXPECT_EQ(text(c.expr), c.want) << c.expr;
    ScriptValue v;
    for (const char *bad : {"volumename(3)", "filename(true)", "diskspace(1)", "indextofilename(\"1\")",
                            "indextofoldername(false)"})
        EXPECT_EQ(eval(bad, &v), SERR_BAD_ARGUMENT_TYPE) << bad;
    // These two are commands without a value, so they go through run() and not through eval(),
    // which puts "return" in front.
    EXPECT_EQ(run("deletefile(5)"), SERR_BAD_ARGUMENT_TYPE);
    EXPECT_EQ(run("buildfilenames(5)"), SERR_BAD_ARGUMENT_TYPE);
}

TEST_F(FileFunctions, FreeSpaceIsCappedAndZeroForAnUnknownVolume) {
    host_fio_set_free_space_hook([](const char *, int64_t *bytes) {
        *bytes = g_free_bytes;
        return 0;
    });
    struct Case {
        int64_t free;
        int32_t want;
    } cases[] = {{int64_t{5} << 30, 2147483647}, {2147483647, 2147483647}, {123456, 123456}, {0, 0}};
    for (const Case &c : cases) {
        g_free_bytes = c.free;
        // Only the part before the colon matters: the rest of this path does not exist, and the
        // answer is the same as for the bare volume name.
        EXPECT_EQ(number("diskspace(\"Files:anything:here\")"), c.want) << c.free;
        EXPECT_EQ(number("diskspace(\"Files\")"), c.want) << "a bare volume name";
    }
    EXPECT_EQ(number("diskspace(\"NoSuchVolume:x\")"), 0);
    // A query that fails gives the script 0 bytes, not an error.
    host_fio_set_free_space_hook([](const char *, int64_t *) { return -5; });
    EXPECT_EQ(number("diskspace(\"Files:\")"), 0) << "a failed query";
}

TEST_F(FileFunctions, DeleteFile) {
    dir.write("plain.txt", "a");
    dir.write("locked.txt", "b");
    chmod((dir / "locked.txt").c_str(), 0444);
    dir.write("stubborn.txt", "c");
    EXPECT_EQ(run("deletefile(\"Files:plain.txt\")"), 0);
    EXPECT_FALSE(exists("plain.txt"));
    EXPECT_EQ(run("deletefile(\"Files:LOCKED.TXT\")"), 0) << "read-only, found without regard to case";
    EXPECT_FALSE(exists("locked.txt"));
    EXPECT_EQ(run("deletefile(\"Files:missing.txt\")"), SERR_FILE_NOT_FOUND);
    // Makes the next deletion fail, so the file stays although the script is told 0. A script that
    // must know has to look for the file itself.
    host_fio_fail_next_unlink(1);
    EXPECT_EQ(run("deletefile(\"Files:stubborn.txt\")"), 0) << "what the deletion reports is not the script's";
    EXPECT_TRUE(exists("stubborn.txt"));
}

TEST_F(FileFunctions, AFileAnotherProcessHoldsIsNotDeleted) {
    dir.write("held.txt", "data");
    const std::string p = dir / "held.txt";
    // Two pipes, one per direction: the child reports on ready that it holds the file, and the
    // parent tells it on finish to let go.
    int ready[2], finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open(p.c_str(), O_RDWR);
        // Zeroed start and length mean a lock over the whole file, and locks of this kind also
        // require the process field to be 0.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        char ok = (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0) ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        // Blocks until the parent has tried its deletion; the lock lasts as long as the descriptor
        // stays open.
        char c;
        (void)!read(finish[0], &c, 1);
        // Leaves without running the test program's cleanup a second time in the forked copy.
        _exit(0);
    }
    char ok = 0;
    // Waiting for this byte ensures the lock is in place before the deletion is tried; 'n' would
    // mean that the child could not get it.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_EQ(run("deletefile(\"Files:held.txt\")"), SERR_FILE_OPEN);
    EXPECT_TRUE(exists("held.txt"));
    char c = 'x';
    ASSERT_EQ(write(finish[1], &c, 1), 1);
    int status = 0;
    // Once the child has ended, its descriptor is closed and the lock is gone. Without the wait,
    // the second deletion could still find the file held.
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], finish[0], finish[1]}) close(fd);
    EXPECT_EQ(run("deletefile(\"Files:held.txt\")"), 0) << "let go: deleted";
    EXPECT_FALSE(exists("held.txt"));
}

TEST_F(FileFunctions, AFolderIsListedIntoFileAndFolderNames) {
    dir.mkdir("list/sub");
    dir.write("list/one.sav", "1");
    dir.write("list/two.sav", "2");
    // Names starting with a dot are left out, for files and folders alike, and so is a name with a
    // colon, which is the separator in the engine's paths. Two files and one folder remain.
    dir.write("list/.hidden", "3");
    dir.mkdir("list/.dotfolder");
    dir.write("list/bad:name", "4");
    for (const char *folder : {"Files:list:", "Files:list"}) {
        SCOPED_TRACE(folder);
        ASSERT_EQ(run(std::string("buildfilenames(\"") + folder + "\")"), 0);
        EXPECT_EQ(number("countfilenames()"), 2);
        EXPECT_EQ(number("countfoldernames()"), 1);
        // Compared as a set, because the order in which a folder is listed is not fixed.
        const std::set<std::string> files{text("indextofilename(1)"), text("indextofilename(2)")};
        EXPECT_EQ(files, (std::set<std::string>{"one.sav", "two.sav"}));
        EXPECT_EQ(text("indextofoldername(1)"), "sub");
        ScriptValue v;
        // Indexes count from 1, so 0 and -1 fail just as one past the end does.
        for (const char *out : {"indextofilename(3)", "indextofilename(0)", "indextofilename(-1)",
                                "indextofoldername(2)"})
            EXPECT_EQ(eval(out, &v), SERR_NO_OBJECT) << out;
    }
    // A missing or empty folder leaves both lists empty and succeeds.
    dir.mkdir("empty");
    // The lists still hold the names from above, so counts of 0 also show that a new listing
    // replaces the old one.
    for (const char *folder : {"Files:missing:", "Files:empty:"}) {
        ASSERT_EQ(run(std::string("buildfilenames(\"") + folder + "\")"), 0) << folder;
        EXPECT_EQ(number("countfilenames()"), 0);
        EXPECT_EQ(number("countfoldernames()"), 0);
    }
    // Many names: the lists grow as needed.
    dir.mkdir("many");
    for (int i = 0; i < 300; i++) dir.write("many/f" + std::to_string(i), "");
    ASSERT_EQ(run("buildfilenames(\"Files:many:\")"), 0);
    EXPECT_EQ(number("countfilenames()"), 300);
    // Freeing leaves empty lists that can still be counted, and TearDown frees them once more.
    save_free_name_lists();
    EXPECT_EQ(number("countfilenames()"), 0);
}

}  // namespace
