// startool from the command line: every command, and check on a broken file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct ToolRun {
    int status;
    std::string out;
};

// Gives each test a new folder under /tmp and helpers that run the tool and read or write whole
// files there.
class Startool : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp replaces the X letters in place, so the name has to be in a writable array and
        // is copied to dir only afterwards.
        char tmpl[] = "/tmp/startool-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    ToolRun run(const std::string &args) {
        std::string cmd = std::string(getenv("STARTOOL")) + " " + args + " 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        ToolRun r{-1, ""};
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
        int st = pclose(p);
        // WEXITSTATUS has a meaning only after a normal exit; -1 stands for any other end and
        // equals none of the expected codes.
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return r;
    }
    std::string file(const std::string &name) { return dir + "/" + name; }
    void put(const std::string &name, const std::string &bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the next command starts.
        std::ofstream(file(name), std::ios::binary) << bytes;
    }
    std::string get(const std::string &name) {
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(Startool, MakesListsAndChecksAFile) {
    ASSERT_EQ(run("create " + file("t.star") + " --type BOOT --creator SLRN").status, 0);
    EXPECT_EQ(std::filesystem::file_size(file("t.star")), 1536u);
    // Type and creator are each stored with their four letters reversed: BOOT becomes TOOB and
    // SLRN becomes NRLS.
    EXPECT_EQ(get("t.star").substr(32, 8), "TOOBNRLS");
    put("a", std::string(56, 'a'));
    put("b", std::string(3000, 'b'));
    ToolRun r = run("add " + file("t.star") + " " + file("a"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0\n");
    EXPECT_EQ(run("add " + file("t.star") + " " + file("b")).out, "1\n");
    // Each record takes 8 bytes more than its data: 1536 + 56 + 8 = 1600 is where the second one
    // begins.
    EXPECT_EQ(run("list " + file("t.star")).out, "number offset length\n0 1536 56\n1 1600 3000\n");
    ASSERT_EQ(run("put " + file("t.star") + " 0 " + file("b")).status, 0);
    ASSERT_EQ(run("get " + file("t.star") + " 0 " + file("out")).status, 0);
    EXPECT_EQ(get("out"), std::string(3000, 'b'));
    ASSERT_EQ(run("delete " + file("t.star") + " 1").status, 0);
    // The 3000 bytes put into record 0 did not fit its old place, so it went behind record 1, at
    // 1600 + 3000 + 8 = 4608. Deleting record 1 does not move it or change its number.
    EXPECT_EQ(run("list " + file("t.star")).out, "number offset length\n0 4608 3000\n");
    r = run("check " + file("t.star"));
    EXPECT_EQ(r.status, 0) << r.out;
    // A deleted record and a number that never existed are both failures of a well-formed call, so
    // they end with 1 and not 2.
    EXPECT_EQ(run("get " + file("t.star") + " 1 " + file("out")).status, 1);
    EXPECT_EQ(run("delete " + file("t.star") + " 7").status, 1);
}

TEST_F(Startool, CheckRefusesABrokenFile) {
    ASSERT_EQ(run("create " + file("t.star")).status, 0);
    put("a", std::string(100, 'a'));
    ASSERT_EQ(run("add " + file("t.star") + " " + file("a")).status, 0);
    std::string bytes = get("t.star");
    // 1536 is where the first record starts in a file that was empty.
    bytes[1536] = 5;  // the record's number no longer matches its slot
    put("t.star", bytes);
    ToolRun r = run("check " + file("t.star"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("record 0"), std::string::npos) << r.out;
    // 1000 bytes is less than the 1536 of an empty file, and the byte damaged above is cut off
    // too, so the complaint must come from the header.
    put("t.star", bytes.substr(0, 1000));
    r = run("check " + file("t.star"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("the header's size, capacity or index does not fit the file"), std::string::npos) << r.out;
    EXPECT_EQ(run("frobnicate").status, 2);
}

}  // namespace
