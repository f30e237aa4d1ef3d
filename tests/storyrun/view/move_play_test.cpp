// The slide-movie player in whole engine runs: frames, timing, actions and
// notes, hotspots, calls and returns, sections and files, keys, triggers
// and voice jumps, against golden traces.
#include "move_fixture.h"

namespace {

using Trace = std::vector<std::string>;

// Three frames of 10, 20 and 5 ticks, each going on to the next; the last
// ends the section.
const char *k_three =
    "section main\n"
    "  rect 0 0 60 100\n"
    "  at 8 4\n"
    "  action1 two\n"
    "  frame one\n    picture solid 112233\n    time 10\n    action next\n"
    "  frame two\n    picture solid 445566\n    time 20\n    action next\n"
    "  frame three\n    picture solid 778899\n    time 5\n    action end\n";

TEST_F(Movie, FramesFollowTheirTimesAndTheActionFrameIsSeen) {
    movie("m", k_three);
    play("m");
    EXPECT_EQ(trace_without({"stop"}), (Trace{"0 frame 0:0 type 17", "10 frame 0:1 type 17", "10 action frame 1",
                                              "30 frame 0:2 type 17", "30 status 0"}));
    EXPECT_EQ(count("action frame 1 seen"), 1);
    EXPECT_EQ(count("action frame 2 seen"), 0);
    EXPECT_EQ(count("played"), 1);
    EXPECT_FALSE(g_input_ended);
}

}  // namespace
