// Choosing the back ends from the environment at start-up.
#include "host/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/clock.h"

namespace {

void set_or_unset(const char *name, const char *value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

// A bad name gives -1 and a message, yet back ends are still chosen: "vga" falls back to headless,
// and "beeper" to no audio, not to the capture used when the variable is unset. These headless
// cases get a virtual clock unless HOST_CLOCK asks for "real".
TEST(HostStart, BackEndsFollowTheEnvironment) {
    // No display here: the defaults are headless video and capture audio.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    struct Case {
        const char *video, *audio, *clock;
        int result;
        host_video_kind want_video;
        host_audio_kind want_audio;
        bool want_virtual;
    } cases[] = {
        {nullptr, nullptr, nullptr, 0, HOST_VIDEO_HEADLESS, HOST_AUDIO_CAPTURE, true},
        {"headless", "none", nullptr, 0, HOST_VIDEO_HEADLESS, HOST_AUDIO_NONE, true},
        {"headless", "capture", "real", 0, HOST_VIDEO_HEADLESS, HOST_AUDIO_CAPTURE, false},
        {"vga", nullptr, nullptr, -1, HOST_VIDEO_HEADLESS, HOST_AUDIO_CAPTURE, true},
        {"headless", "beeper", nullptr, -1, HOST_VIDEO_HEADLESS, HOST_AUDIO_NONE, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.video ? c.video : "-") + "/" + (c.audio ? c.audio : "-"));
        // The variables are read at start-up, so each case shuts the host down before changing
        // them.
        host_shutdown();
        set_or_unset("HOST_VIDEO", c.video);
        set_or_unset("HOST_AUDIO", c.audio);
        set_or_unset("HOST_CLOCK", c.clock);
        host_init_options o = {"start-test", nullptr, HOST_CHARSET_UTF8};
        testing::internal::CaptureStderr();
        EXPECT_EQ(host_init(&o), c.result);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.empty(), c.result == 0) << err;
        EXPECT_EQ(host_video_backend(), c.want_video);
        EXPECT_EQ(host_audio_backend(), c.want_audio);
        EXPECT_EQ(host_is_headless(), c.want_video == HOST_VIDEO_HEADLESS);
        EXPECT_EQ(host_clock_is_virtual(), c.want_virtual);
        EXPECT_STREQ(host_program_name(), "start-test");
    }
    host_shutdown();
    // Leaves a headless host running for the tests after this one in the same process.
    setenv("HOST_VIDEO", "headless", 1);
    setenv("HOST_AUDIO", "capture", 1);
    unsetenv("HOST_CLOCK");
    host_init(nullptr);
}

TEST(HostStart, TestModeFailuresAreCountedUntilTaken) {
    ASSERT_TRUE(host_test_mode());
    host_test_failure("first");
    host_test_failure("second");
    EXPECT_EQ(host_test_failures(), 2u);
    char last[32];
    // Taking hands over the count and the latest message, then sets the count to 0. Left untaken,
    // these two failures would make the whole run end with status 1.
    EXPECT_EQ(host_take_test_failures(last, sizeof last), 2u);
    EXPECT_STREQ(last, "second");
    EXPECT_EQ(host_test_failures(), 0u);
}

TEST(HostStartDeathTest, FailuresNotTakenEndTheRunWithStatusOne) {
    // The block runs in a child process, so its failure is not counted in this one. The child asks
    // for status 0 and still ends with 1.
    EXPECT_EXIT(
        {
            host_test_failure("left behind");
            exit(0);
        },
        ::testing::ExitedWithCode(1), "left behind");
}

}  // namespace
