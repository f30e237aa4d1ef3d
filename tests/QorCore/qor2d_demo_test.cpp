// The QorCore 2D demo run as a user runs it, with inputs it must not trip
// over: a frames folder that cannot be made, and a block pod whose cel
// origin lies at the end of the int32 range.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/child_run.h"
#include "qor_test_support.h"

namespace {

std::string Env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

// Runs the demo headless with its own input script; answers its stderr (and
// stdout) and sets its exit status. A demo that hangs is killed at the limit
// and fails the test rather than stalling the suite.
std::string RunDemo(const std::string &assets, const std::string &frames, int *status) {
    ChildResult r = run_child({Env("QOR2D_DEMO"), assets, frames},
                              {"HOST_VIDEO=headless", "HOST_AUDIO=none",
                               "HOST_INPUT=" + Env("STORY_SOURCE_DIR") + "/examples/qor2d/input.txt"},
                              std::chrono::seconds(120));
    EXPECT_TRUE(r.finished) << "still running after 120 s:\n" << r.output;
    *status = r.signal ? 128 + r.signal : r.status;
    return r.output;
}

std::string Assets() { return Env("STORY_BINARY_DIR") + "/examples/qor2d/assets"; }

TEST(Qor2dDemo, AFramesFolderThatCannotBeMadeOrWrittenEndsTheDemoWithItsReason) {
    struct Case {
        const char *frames, *why;
    } cases[] = {
        {"/proc/nonexistent/frames", "No such file or directory"},
        {"/proc/self/status/frames", "Not a directory"},
    };
    for (const Case &c : cases) {
        int status = -1;
        std::string out = RunDemo(Assets(), c.frames, &status);
        EXPECT_EQ(status, 1) << out;
        EXPECT_EQ(out, std::string("qor2d_demo: ") + c.frames + ": " + c.why + "\n");
    }
    // A folder that is there but takes no files: the first frame ends the run.
    int status = -1;
    std::string out = RunDemo(Assets(), "/proc/self", &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(out, "/proc/self/frame_000.png: No such file or directory\n"
                   "qor2d_demo: /proc/self/frame_000.png: frame not written\n");
}

// --help answers with the usage and status 0 before anything starts (no
// window, no media asked for, so no disc prompt); a wrong option or too many
// operands get the usage on stderr and status 2, as with every tool.
TEST(Qor2dDemo, AnswersHelpAndWrongCallsAsTheOtherProgramsDo) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *first;
    } cases[] = {
        {{"--help"}, 0, "usage: qor2d_demo [ASSETS [FRAMES]]\n"},
        {{"-h"}, 0, "usage: qor2d_demo [ASSETS [FRAMES]]\n"},
        {{"--frobnicate"}, 2, "qor2d_demo: unknown option --frobnicate\nusage: qor2d_demo"},
        {{"a", "b", "c"}, 2, "qor2d_demo: too many operands\nusage: qor2d_demo"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv{Env("QOR2D_DEMO")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // No asset folder at all: an answer that looked for media would
        // prompt for the disc.
        ChildResult r = run_child(argv, {"HOST_VIDEO=headless", "HOST_AUDIO=none", "HOST_TEST_MODE=1"},
                                  std::chrono::seconds(60));
        ASSERT_TRUE(r.finished) << c.args[0];
        EXPECT_EQ(r.signal ? 128 + r.signal : r.status, c.status) << c.args[0] << ": " << r.output;
        EXPECT_EQ(r.output.rfind(c.first, 0), 0u) << c.args[0] << ": " << r.output;
        EXPECT_EQ(r.output.find("CD-ROM"), std::string::npos) << r.output;
    }
}

// The reproducer: the demo's block.pod with a cel whose top is INT32_MIN.
// The demo runs its whole course (grabbing and dragging the block) with no
// sanitizer report and writes its frames.
TEST(Qor2dDemo, ABlockWithAnOriginAtTheEndOfTheRangeRunsThrough) {
    QorTempDir dir;
    dir.mkdir("assets");
    for (const auto &entry : std::filesystem::directory_iterator(Assets()))
        if (entry.path().filename() != "block.pod")
            std::filesystem::copy_file(entry.path(), dir / ("assets/" + entry.path().filename().string()));
    std::filesystem::copy_file(Env("QOR_TEST_DATA") + "/block.pod.flip05", dir / "assets/block.pod");
    int status = -1;
    std::string out = RunDemo(dir / "assets", dir / "frames", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(dir / "frames/frame_031.png")) << out;
}

}  // namespace
