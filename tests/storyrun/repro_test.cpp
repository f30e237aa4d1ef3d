// Every reproducer of a fault found with hostile inputs that concerns
// storyrun's own files, as a table: storyrun runs on it headless under the
// virtual and the real clock and must end by itself in a bounded time (none
// may hang), with the expected status and boxes, and the file a user keeps
// must be whole afterwards: a file storyrun refused is not changed, a file
// it opened still checks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "../support/child_run.h"
#include "../support/temp_dir.h"

namespace {

std::string bin(const char *name) { return std::string(getenv("STORY_BINARY_DIR")) + "/bin/" + name; }
std::string repro(const std::string &name) {
    return std::string(getenv("STORY_SOURCE_DIR")) + "/tests/storyrun/repro/" + name;
}
std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A hang shows as the limit; every run here takes well under a second alone.
const std::chrono::seconds kLimit{60};

enum Kind { FILE_COPY, FIFO, DEVICE };

struct Case {
    const char *what;
    Kind kind;
    const char *source;    // in tests/storyrun/repro (FILE_COPY)
    int status;            // expected exit status
    const char *expect;    // text expected in stderr or the box log ("" for none)
    bool opens;            // storyrun opens it as a title (it must still check after)
};

const Case kCases[] = {
    // A named boot file refused: the note names it and why, and the headless
    // run, which played nothing, ends with 1.
    // A bad record while the boot file opens: a fatal stop, which used to
    // hang headless (static destructors waiting on the running threads).
    {"bad variables record", FILE_COPY, "badvars.boot", 1, "Error message:\tBad file type", false},
    {"flipped byte in the demo", FILE_COPY, "demo.boot.flip02", 1, "Error message:\tBad file type", false},
    // Mutated boot files that once took over 15 s with no output.
    {"mutated demo w24", FILE_COPY, "demo.boot.w00024_00007fffb", 1, "The bootfile isn't valid", false},
    {"mutated demo w516", FILE_COPY, "demo.boot.w00516_00010000b", 0, "", true},
    // A boot file a full disk once broke: refused with the box, not changed.
    {"boot file broken by a full disk", FILE_COPY, "broken_perm.boot", 1, "The bootfile isn't valid", false},
    // Not regular files: refused at once instead of blocking or reading
    // without end.
    {"a FIFO", FIFO, nullptr, 1, "it is not a regular file", false},
    {"a device", DEVICE, nullptr, 1, "it is not a regular file", false},
};

TEST(Reproducers, EachEndsInTimeWithItsStatusAndLeavesTheFileWhole) {
    for (const Case &c : kCases) {
        for (const char *clock : {"virtual", "real"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + clock + " clock");
            TempDir dir;
            const std::string boot = dir / "title.boot";
            std::string before;
            if (c.kind == FILE_COPY) {
                before = read_text(repro(c.source));
                ASSERT_FALSE(before.empty()) << c.source;
                dir.write("title.boot", before);
            } else if (c.kind == FIFO) {
                ASSERT_EQ(mkfifo(boot.c_str(), 0644), 0);
            } else {
                ASSERT_EQ(symlink("/dev/zero", boot.c_str()), 0);
            }
            std::vector<std::string> env = {"HOST_VIDEO=headless", "HOST_AUDIO=capture",
                                            std::string("HOST_CLOCK=") + clock, "HOST_TEST_MODE=0",
                                            "XDG_CONFIG_HOME=" + (dir / "cfg"), "HOST_LOG=" + (dir / "log.txt")};
            // A title that runs ends with the input: a quit after a moment
            // (under the real clock nothing else would end it headless).
            // The others end by themselves.
            if (c.opens) {
                dir.write("input.txt", "wait 300\nquit\n");
                env.push_back("HOST_INPUT=" + (dir / "input.txt"));
            }
            ChildResult r = run_child({bin("storyrun"), boot}, env, kLimit);
            ASSERT_TRUE(r.finished) << "still running after " << kLimit.count() << " s:\n" << r.output;
            EXPECT_EQ(r.status, c.status) << "signal " << r.signal << "\n" << r.output;
            std::string told = r.output + read_text(dir / "log.txt");
            // Boxes are wrapped into lines: read them as one.
            for (size_t at; (at = told.find("\\n")) != std::string::npos;) told.replace(at, 2, 1, ' ');
            if (*c.expect) { EXPECT_NE(told.find(c.expect), std::string::npos) << told; }
            if (c.kind != FILE_COPY) continue;
            if (c.opens) {
                ChildResult check = run_child({bin("startool"), "check", boot}, {"HOST_VIDEO=headless"}, kLimit);
                EXPECT_EQ(check.status, 0) << check.output;
            } else {
                EXPECT_TRUE(read_text(boot) == before) << "a file storyrun refused was changed";
            }
        }
    }
}

}  // namespace
