// The QorCore 2D demo run as a user runs it, with inputs it must not trip
// over: a frames folder that cannot be made, and a block pod whose cel
// origin lies at the end of the int32 range.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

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
