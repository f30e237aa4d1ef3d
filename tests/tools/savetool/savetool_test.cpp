// savetool from the command line: dump describes a saved game, patch
// changes its bytes in place and refuses bytes outside a resource; wrong
// calls end with 2, failures with 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../support/temp_dir.h"
#include "host/bytes.h"
#include "platform/mem.h"
#include "save_format.h"
#include "savetool_ops.h"

namespace {

// Result of one command: status is the exit code, or -1 when the shell did not exit normally, and
// out holds stdout and stderr mixed.
struct ToolRun {
    int status;
    std::string out;
};

// Runs savetool with the arguments, in the folder cwd when one is given.
ToolRun run(const std::string &args, const std::string &cwd = "") {
    // The cd happens in the child shell, so the test process keeps its own working folder, and &&
    // keeps the tool from running when the cd fails. SAVETOOL must be set in the environment to
    // the program to run.
    const std::string cmd = (cwd.empty() ? "" : "cd '" + cwd + "' && ") + std::string(std::getenv("SAVETOOL")) + " " +
                            args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    ToolRun r{-1, ""};
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Each test gets its own folder in dir. game() builds equal resources on every call, so a test can
// call it again to get the expected contents after a change.
class Savetool : public ::testing::Test {
protected:
    TempDir dir;
    static void SetUpTestSuite() { mem_init_zones(); }
    // A saved game's resources: a header naming one open file, and tables.
    SaveResources game() {
        SaveHeader h{};
        // The strings are stored with a length byte in front, and the copied size counts that
        // byte: 5 letters make 6 bytes here, and \x11 is 17 for the 17 characters of the path, so
        // 18 bytes are copied. A changed text needs both numbers changed.
        std::memcpy(h.game, "\x05Quest", 6);
        std::memcpy(h.volumes[0], "\x08HD:Game:", 9);
        h.files.push_back(SaveOpenFile{});
        h.files[0].key = 7;
        std::memcpy(h.files[0].path, "\x11HD:Game:crew.cast", 18);
        SaveResources r;
        r.push_back(save_header_to_bytes(h));
        r.push_back(std::vector<uint8_t>(612, 0));
        r.push_back(save_table_to_bytes(fourcc("ACT*"), 0, 258, nullptr));
        // 2 rows of 158 bytes need 316 bytes of data. The temporary vector lives until the end of
        // the whole statement, so its pointer stays valid during the call.
        r.push_back(save_table_to_bytes(fourcc("LOO*"), 2, 158, std::vector<uint8_t>(316, 0).data()));
        return r;
    }
};

TEST_F(Savetool, DumpDescribesTheResourcesAndTheHeader) {
    std::string why;
    ASSERT_TRUE(savetool_write(dir / "g.sav", game(), &why)) << why;
    const ToolRun r = run("dump " + dir / "g.sav");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("0\tSAVE\t3116 bytes\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2\tACT*\t32 bytes\t0 x 258\n"), std::string::npos) << r.out;
    // 348 bytes are 316 of rows and 32 in front of them, the same 32 that the table without rows
    // above has as its whole size.
    EXPECT_NE(r.out.find("3\tLOO*\t348 bytes\t2 x 158\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("game\tQuest\n"), std::string::npos);
    EXPECT_NE(r.out.find("volume 0\tHD:Game:\n"), std::string::npos);
    EXPECT_NE(r.out.find("file 7\tHD:Game:crew.cast\n"), std::string::npos);
}

TEST_F(Savetool, RelativePathsNameFilesFromTheWorkingFolder) {
    std::string why;
    ASSERT_TRUE(savetool_write(dir / "mysave.SAVE", game(), &why)) << why;
    for (const char *name : {"mysave.SAVE", "./mysave.SAVE"}) {
        const ToolRun r = run(std::string("dump ") + name, dir.path());
        EXPECT_EQ(r.status, 0) << name << "\n" << r.out;
        EXPECT_NE(r.out.find("file 7\tHD:Game:crew.cast\n"), std::string::npos) << name << "\n" << r.out;
    }
    // The bytes are given in file order, so 05 00 00 00 reads back as the little-endian number 5.
    ASSERT_EQ(run("patch mysave.SAVE 3 24 05000000", dir.path()).status, 0);
    SaveResources back;
    ASSERT_TRUE(savetool_read(dir / "mysave.SAVE", &back, nullptr, &why)) << why;
    EXPECT_EQ(le_load_i32(back[3].data() + 24), 5) << "the patch reached the file in the working folder";
}

TEST_F(Savetool, PatchPutsBytesInsideAResourceOnly) {
    std::string why;
    ASSERT_TRUE(savetool_write(dir / "g.sav", game(), &why)) << why;
    // The single quotes keep the blank inside one shell argument; the tool has to accept blanks
    // between hex digits.
    ASSERT_EQ(run("patch " + dir / "g.sav 3 24 '0100 0000'").status, 0);
    SaveResources back;
    ASSERT_TRUE(savetool_read(dir / "g.sav", &back, nullptr, &why)) << why;
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(le_load_i32(back[3].data() + 24), 1);
    // The expected value is a fresh game with the same four bytes stored, so comparing all
    // resources also catches a stray write to another one.
    SaveResources want = game();
    le_store_i32(want[3].data() + 24, 1);
    EXPECT_EQ(back, want) << "nothing else changed";
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"patch " + dir / "g.sav 3 347 0000", 1},   // one byte past the end
        {"patch " + dir / "g.sav 9 0 00", 1},       // no such resource
        {"patch " + dir / "g.sav 0 0 0", 2},        // odd hex
        {"patch " + dir / "g.sav 0 0 zz", 2},
        {"patch " + dir / "g.sav 0 -1 00", 2},
        {"patch " + dir / "g.sav 0 0", 2},
        {"dump", 2},
        {"frobnicate x", 2},
        {"dump " + dir / "missing.sav", 1},
    };
    for (const Case &c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    }
    // Read again after all the refused calls: a call that failed with the right status but had
    // already written would show here.
    SaveResources after;
    ASSERT_TRUE(savetool_read(dir / "g.sav", &after, nullptr, &why));
    EXPECT_EQ(after, want) << "a refused patch changes nothing";
}

}  // namespace
