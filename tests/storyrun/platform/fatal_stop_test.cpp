// A fatal stop ends the process with status 1, whichever thread stops and
// whichever clock runs, while every other kind of thread is alive and
// waiting (on the clock, on a condition, on input). The probe program
// starts those threads and stops on the named one.
#include <gtest/gtest.h>

#include <string>

#include "../../support/child_run.h"

namespace {

std::string probe() { return std::string(getenv("STORY_BINARY_DIR")) + "/bin/storyrun_fatal_probe"; }

// A hang shows as the limit; a stop that works takes a fraction of it even
// on a loaded machine.
constexpr std::chrono::seconds kLimit{60};

TEST(FatalStop, EndsTheProcessFromEveryThreadUnderEitherClock) {
    for (const char *clock : {"virtual", "real"}) {
        for (const char *thread : {"main", "event", "mixer", "reader", "plain"}) {
            SCOPED_TRACE(std::string(thread) + " thread, " + clock + " clock");
            ChildResult r = run_child({probe(), thread},
                                      {"HOST_VIDEO=headless", "HOST_AUDIO=capture", std::string("HOST_CLOCK=") + clock},
                                      kLimit);
            ASSERT_TRUE(r.finished) << "still running after " << kLimit.count() << " s:\n" << r.output;
            EXPECT_EQ(r.status, 1) << "signal " << r.signal << "\n" << r.output;
            EXPECT_NE(r.output.find("Error message:\tLogic error"), std::string::npos) << r.output;
            // The mixing thread stops where it meets the bad segment.
            std::string where = std::string(thread) == "mixer" ? "wave.cpp" : thread;
            EXPECT_NE(r.output.find("Source file:\t" + where), std::string::npos) << r.output;
        }
    }
}

}  // namespace
