// The slide-movie player in whole engine runs: frames, timing, actions and
// notes, hotspots, calls and returns, sections and files, keys, triggers
// and voice jumps, against golden traces.
#include "move_fixture.h"
#include "platform/virt.h"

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
    EXPECT_EQ(trace_without({"stop"}), (Trace{"0 frame m 0:0 type 17", "10 frame m 0:1 type 17", "10 action frame 1",
                                              "30 frame m 0:2 type 17", "30 status 0"}));
    EXPECT_EQ(count("action frame 1 seen"), 1);
    EXPECT_EQ(count("action frame 2 seen"), 0);
    EXPECT_EQ(count("played"), 1);
    EXPECT_FALSE(g_input_ended);
}

// playmovie reaches the player itself through the sprite table, with the
// engine's own hooks: 'RUNT' 74 then holds the bits of the action frames
// shown, which actionframe() reads.
TEST_F(Movie, PlaymovieReachesThePlayerAndTheEnginesHookSetsTheBits) {
    move_hooks = SlideMovieHooks{};
    view_install_services();
    ASSERT_EQ(sprite_services.play_movie, move_play);
    movie("m", "section main\n  rect 0 0 60 100\n  action1 c\n  action2 b\n"
               "  frame a\n    picture solid 112233\n    time 2\n    action next\n"
               "  frame b\n    picture solid 445566\n    time 2\n    action end\n"
               "  frame c\n    picture solid 778899\n    time 2\n    action end\n");
    play("m");
    EXPECT_EQ(runt_state.movie_flags, 2);
    EXPECT_EQ(count("action frame 1 seen"), 0);
    EXPECT_EQ(count("action frame 2 seen"), 1);
    EXPECT_EQ(count("played"), 1);
}

// A section of frames a, b, c of 30 ticks; frame a's lines come from the
// test.
std::string three_frames(const std::string &header, const std::string &frame_a) {
    return "section main\n  rect 0 0 60 100\n  at 8 4\n" + header +
           "  frame a\n    picture solid 112233\n    time 30\n" + frame_a +
           "  frame b\n    picture solid 445566\n    time 30\n    action end\n"
           "  frame c\n    picture solid 778899\n    time 30\n    action end\n";
}

TEST_F(Movie, BuiltInFramesCountOnFromTheDeadlineAndStopOnTheLastFrame) {
    movie("m",
          "section main\n  rect 0 0 60 100\n  min-time 5\n"
          "  frame a\n    picture solid 112233\n    time 10\n    action next\n"
          "  frame b\n    builtin\n"
          "  frame c\n    builtin\n");
    play("m", "box ok\nwait 100\n");
    EXPECT_EQ(trace_without({"stop"}),
              (Trace{"0 frame m 0:0 type 17", "10 frame m 0:1 type 16", "15 frame m 0:2 type 16",
                     "15 note Can't go to next frame.", "15 status 0"}));
    EXPECT_TRUE(logged("Can't go to next frame."));
}

// Action 1 ends the section at once (no deadline is awaited); with a next
// header the movie goes on there at frame 0.
TEST_F(Movie, EndOfSectionGoesOnToTheNextHeaderOnlyWhenThereIsOne) {
    struct Case {
        const char *next;
        Trace expected;
    } cases[] = {
        {"", {"0 frame m 0:0 type 17", "0 status 0"}},
        {"  next second\n", {"0 frame m 0:0 type 17", "0 frame m 6:0 type 17", "0 status 0"}},
    };
    for (const Case &c : cases) {
        g_trace.clear();
        movie("m", std::string("section first\n  rect 0 0 60 100\n") + c.next +
                       "  frame a\n    picture solid 112233\n    time 10\n    action end\n"
                       "section second\n  rect 0 0 60 100\n"
                       "  frame b\n    picture solid 445566\n    time 10\n    action end\n");
        play("m");
        EXPECT_EQ(trace_without({"stop"}), c.expected) << c.next;
    }
}

// Frame flag 2: with no click pending the frame's own action runs at once
// (here: go to c); a pending click takes a hotspot, and a pending click on
// no hotspot leads to the frame's action too.
TEST_F(Movie, ActAtOnceUnlessAClickIsPending) {
    struct Case {
        const char *what;
        Point click;   // in the frame; v -1: none
        Trace expected;
    } cases[] = {
        {"no click", {-1, 0}, {"0 frame m 0:0 type 17", "30 frame m 0:2 type 17", "30 status 0"}},
        {"click on the hotspot", {5, 5}, {"0 frame m 0:0 type 17", "0 hotspot 0", "30 frame m 0:1 type 17", "30 status 0"}},
        {"click beside it", {40, 60}, {"0 frame m 0:0 type 17", "30 frame m 0:2 type 17", "30 status 0"}},
    };
    for (const Case &c : cases) {
        g_trace.clear();
        movie("m", three_frames("", "    flags act-at-once\n    action goto c\n    hotspot 0 0 20 20 do goto b\n"));
        static Point at;
        at = c.click;
        g_on_frame = [](int32_t frame) {
            if (frame == 0 && at.v >= 0) click(static_cast<int16_t>(at.v + 8), static_cast<int16_t>(at.h + 4));
        };
        play("m");
        EXPECT_EQ(trace_without({"stop"}), c.expected) << c.what;
    }
}

// A frame with hotspots waits for a click; one on no hotspot waits on.
TEST_F(Movie, HotspotsWaitForAClickInsideOne) {
    movie("m", three_frames("", "    action end\n    hotspot 0 0 20 20 do goto b\n    hotspot 20 20 60 100 do goto c\n"));
    g_on_frame = [](int32_t frame) {
        if (frame == 0) {
            click(8 + 50, 4 + 10);   // on none
            click(8 + 30, 4 + 50);   // on the second
        }
    };
    play("m");
    EXPECT_EQ(trace_without({"stop"}), (Trace{"0 frame m 0:0 type 17", "0 hotspot 1", "30 frame m 0:2 type 17", "30 status 0"}));
    EXPECT_FALSE(g_input_ended);
}

// A frame that waits for a click when no input is left: the run ends
// instead of waiting for ever, and says so.
TEST_F(Movie, AWaitThatOnlyInputCanEndEndsWhenTheInputIsSpent) {
    movie("m", three_frames("", "    action end\n    hotspot 0 0 20 20 do goto b\n"));
    play("m");
    EXPECT_TRUE(g_input_ended);
    EXPECT_EQ(g_status, 0);
}

// The notes of actions that cannot be carried out; each stops the movie.
TEST_F(Movie, ActionsThatCannotBeCarriedOutShowTheirNoteAndStop) {
    struct Case {
        const char *frame_a;
        const char *note;
    } cases[] = {
        {"    action goto nowhere\n", "Can't jump to frame: 'nowhere'."},
        {"    action call m nowhere\n", "Can't jump to frame: 'nowhere'."},
        {"    action return\n", "Can't pop any more frames."},
        {"    action previous\n", "Can't go to previous frame."},
    };
    for (const Case &c : cases) {
        g_trace.clear();
        movie("m", three_frames("", c.frame_a));
        play("m", "box ok\nwait 100\n");
        EXPECT_EQ(trace_without({"stop"}), (Trace{"0 frame m 0:0 type 17", std::string("0 note ") + c.note, "0 status 0"}))
            << c.frame_a;
    }
}

// Call pushes a return point and switches files; return pops it; the sixth
// call finds the stack full.
TEST_F(Movie, CallAndReturnAcrossFilesAndTheSixthCall) {
    movie("m", three_frames("", "    action call n c\n"));
    movie("n", "section n\n  rect 0 0 60 100\n  frame x\n    picture solid 000000\n    time 5\n    action return\n");
    play("m");
    EXPECT_EQ(trace_without({"stop"}),
              (Trace{"0 frame m 0:0 type 17", "0 frame n 0:0 type 17", "0 frame m 0:2 type 17", "0 status 0"}));

    g_trace.clear();
    movie("m", three_frames("", "    action call m a\n"));
    play("m", "box ok\nwait 100\n");
    Trace expected(6, "0 frame m 0:0 type 17");
    expected.push_back("0 note Can't push any more frames.");
    expected.push_back("0 status 0");
    EXPECT_EQ(trace_without({"stop"}), expected);
}

// A switch to another file starts it at frame 0; to a missing one returns
// the search's status (no such file: 42) once the first file is closed.
TEST_F(Movie, SwitchingFiles) {
    movie("m", three_frames("", "    action switch n\n"));
    movie("n", "section n\n  rect 0 0 60 100\n  frame x\n    picture solid 000000\n    time 5\n    action end\n");
    play("m");
    EXPECT_EQ(trace_without({"stop"}), (Trace{"0 frame m 0:0 type 17", "0 frame n 0:0 type 17", "0 status 0"}));

    g_trace.clear();
    movie("m", three_frames("", "    action switch gone\n"));
    play("m", "box yes\nwait 100\n");
    EXPECT_EQ(trace_without({"stop"}), (Trace{"0 frame m 0:0 type 17", "0 status 42"}));
    VirtualFile *f = nullptr;
    for (virt_get_first_file(&f); f; f = f->next_open)
        EXPECT_EQ(name_of(f->star.path).find("m.move"), std::string::npos) << "the movie file was left open";
}

TEST_F(Movie, AMissingMovieGivesTheSearchStatus) {
    play("nothere", "box yes\nwait 100\n");
    EXPECT_EQ(trace_without({}), (Trace{"0 status 42"}));
}

// A section header of another version: 112, after the sections before it
// played and with the file closed (it opens again at once).
TEST_F(Movie, AHeaderOfAnotherVersionGives112AfterTheFileIsClosed) {
    std::vector<std::vector<uint8_t>> res;
    std::string error;
    ASSERT_TRUE(movie_build("m.txt",
                            "section first\n  rect 0 0 60 100\n  next second\n"
                            "  frame a\n    picture solid 112233\n    time 10\n    action end\n"
                            "section second\n  rect 0 0 60 100\n"
                            "  frame b\n    picture solid 445566\n    time 10\n    action end\n",
                            MovieLoaders{}, &res, &error))
        << error;
    le_store_i32(res[6].data(), 0x40000);
    write_movie("m", res);
    post_open(boot_file("m.boot", "code boot()\nglobal again\nagain = 1\nplaymovie(\"m\")\nendcode\n"
                                  "code idle()\nglobal again\nif again = 1\nagain = 0\nplaymovie(\"m\")\nendif\nendcode\n"));
    run("box yes\nbox yes\nwait 100\n");
    const Trace once = {"0 frame m 0:0 type 17", "0 status 112"};
    Trace twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    const Trace got = trace_without({"stop"});
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(Trace(got.begin(), got.begin() + 4), twice) << "the second play opened the file again";
}

// Keys: Escape stops only a movie that may be stopped; Control-digit sets
// the volume either way.
TEST_F(Movie, KeysStopOnlyAStoppableMovieAndControlDigitsSetTheVolume) {
    struct Case {
        const char *header;
        const char *key;
        int32_t mods;
        Trace expected;
    } cases[] = {
        {"", "escape", 0, {"0 frame m 0:0 type 17", "30 frame m 0:1 type 17", "30 status 0"}},
        {"  flags stoppable\n", "escape", 0, {"0 frame m 0:0 type 17", "0 status 0"}},
        {"  flags stoppable\n", "space", 0, {"0 frame m 0:0 type 17", "0 status 0"}},
        {"  flags stoppable\n", "q", EVT_MOD_CONTROL, {"0 frame m 0:0 type 17", "0 status 0"}},
        {"  flags stoppable\n", "q", 0, {"0 frame m 0:0 type 17", "30 frame m 0:1 type 17", "30 status 0"}},
        {"", "5", EVT_MOD_CONTROL, {"0 frame m 0:0 type 17", "0 volume 5", "30 frame m 0:1 type 17", "30 status 0"}},
        {"  flags stoppable\n", "0", EVT_MOD_CONTROL,
         {"0 frame m 0:0 type 17", "0 volume 0", "30 frame m 0:1 type 17", "30 status 0"}},
    };
    for (const Case &c : cases) {
        g_trace.clear();
        movie("m", three_frames(c.header, "    action next\n"));
        static const Case *now;
        now = &c;
        g_on_frame = [](int32_t frame) {
            if (frame == 0) post(EVT_KEY_DOWN, {0, 0}, now->key, now->mods);
        };
        play("m");
        EXPECT_EQ(trace_without({"stop"}), c.expected) << c.header << c.key;
    }
}

// Header flag 3: a pending click stops the movie and stays queued for the
// script; without it the click is flushed at the section's end.
TEST_F(Movie, AnyInputStopsAndLeavesTheClickQueued) {
    struct Case {
        const char *header;
        Trace expected;
        long clicks;
    } cases[] = {
        {"  flags any-input-stops\n", {"0 frame m 0:0 type 17", "0 status 0"}, 1},
        {"", {"0 frame m 0:0 type 17", "30 frame m 0:1 type 17", "30 status 0"}, 0},
    };
    for (const Case &c : cases) {
        g_trace.clear();
        g_messages.clear();
        movie("m", three_frames(c.header, "    action next\n"));
        g_on_frame = [](int32_t frame) {
            if (frame == 0) click(20, 20);
        };
        post_open(boot_file("m.boot", "code boot()\nplaymovie(\"m\")\nendcode\n"
                                      "code mousedown(at)\nmessage(\"click\")\nendcode\n"));
        run("wait 100\n");
        EXPECT_EQ(trace_without({"stop"}), c.expected) << c.header;
        EXPECT_EQ(count("click"), c.clicks) << c.header;
    }
}

// A trigger fires its lead (here 10 ticks) before its time and jumps; the
// target's cue waits for the trigger's own time.
TEST_F(Movie, ATriggerFiresByItsTargetsLeadAndItsCueWaitsForItsTime) {
    movie("m",
          "section main\n  rect 0 0 60 100\n  lead-rate 1\n  trigger 40 c\n  cue boom tone 440 100\n"
          "  frame a\n    picture solid 112233\n    time 100\n    action next\n"
          "  frame b\n    picture solid 445566\n    time 100\n    action end\n"
          "  frame c\n    lead 171\n    cue boom\n    picture solid 778899\n    time 10\n    action end\n");
    play("m");
    EXPECT_EQ(trace_without({"stop", "load", "release"}),
              (Trace{"0 frame m 0:0 type 17", "30 frame m 0:2 type 17", "40 voice boom", "40 status 0"}));
}

// A trigger whose lead rate is a multiple of 2^22 (rate x 1024 wraps to 0
// in 32 bits): the lead reckons in 64 bits and the trigger fires at its time.
TEST_F(Movie, ATriggerWithAHugeLeadRateFiresAtItsTime) {
    movie("m",
          "section main\n  rect 0 0 60 100\n  lead-rate 4194304\n  trigger 12 c\n"
          "  frame a\n    picture solid 112233\n    time 100\n    action next\n"
          "  frame b\n    picture solid 445566\n    time 100\n    action end\n"
          "  frame c\n    lead 1000\n    picture solid 778899\n    time 10\n    action end\n");
    play("m");
    EXPECT_EQ(trace_without({"stop"}), (Trace{"0 frame m 0:0 type 17", "12 frame m 0:2 type 17", "12 status 0"}));
}

// A cue with a frame name jumps there once another sound (or none) is on
// the voice channel.
TEST_F(Movie, AVoiceCueJumpsWhenItHasLeftTheVoiceChannel) {
    g_length["hello"] = 20;
    movie("m",
          "section main\n  rect 0 0 60 100\n  cue hello tone 440 100 jump c\n"
          "  frame a\n    cue hello\n    picture solid 112233\n    time 100\n    action next\n"
          "  frame b\n    picture solid 445566\n    time 100\n    action end\n"
          "  frame c\n    picture solid 778899\n    time 10\n    action end\n");
    play("m");
    EXPECT_EQ(trace_without({"stop", "load", "release"}),
              (Trace{"0 frame m 0:0 type 17", "0 voice hello", "20 frame m 0:2 type 17", "20 status 0"}));
}

// Frame flags 1 and 4: leaving the frame waits for the voice and for the
// effects, also after an action that awaits no deadline.
TEST_F(Movie, LeavingAFrameWaitsForTheVoiceAndTheEffects) {
    g_length["speak"] = 40;
    g_length["bang"] = 50;
    movie("m",
          "section main\n  rect 0 0 60 100\n  cue speak tone 440 100\n  cue bang tone 220 100 effect\n"
          "  frame a\n    cue speak\n    flags wait-voice\n    picture solid 112233\n    time 10\n    action next\n"
          "  frame b\n    cue bang\n    flags wait-effects\n    picture solid 445566\n    time 10\n    action end\n");
    play("m");
    EXPECT_EQ(trace_without({"stop", "load", "release"}),
              (Trace{"0 frame m 0:0 type 17", "0 voice speak", "40 frame m 0:1 type 17", "40 effect 0 bang",
                     "90 status 0"}));
}

}  // namespace

namespace {

// A fatal stop of the player ends the process with its box naming module
// "move" (a death test: the engine is left as the stop found it).
class MovieDeathTest : public Movie {};

// A return point taken in a later section of its file: the file starts at
// its first section, which has fewer frames; the player stops instead of
// reading past its frame table.
TEST_F(MovieDeathTest, AReturnIntoALaterSectionStopsThroughTheFatalReporter) {
    movie("m", "section one\n  rect 0 0 60 100\n  next two\n"
               "  frame a\n    picture solid 112233\n    time 1\n    action end\n"
               "section two\n  rect 0 0 60 100\n"
               "  frame x\n    picture solid 112233\n    time 1\n    action next\n"
               "  frame y\n    picture solid 112233\n    time 1\n    action call n z\n"
               "  frame z\n    picture solid 112233\n    time 1\n    action end\n");
    movie("n", "section n\n  rect 0 0 60 100\n  frame q\n    picture solid 000000\n    time 1\n    action return\n");
    post_open(boot_file("m.boot", "code boot()\nplaymovie(\"m\")\nendcode\n"));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run("wait 100\n"), testing::ExitedWithCode(1), "Logic error.*Source file:.move");
}

// A frame record whose hotspot count runs past its data is refused by its
// check as it is read, and the player stops through the fatal reporter.
TEST_F(MovieDeathTest, AMalformedFrameRecordStopsThroughTheFatalReporter) {
    std::vector<std::vector<uint8_t>> res;
    std::string error;
    ASSERT_TRUE(movie_build("m.txt", three_frames("", "    action next\n"), MovieLoaders{}, &res, &error)) << error;
    le_store_i32(res[6].data() + 90, 3);   // frame b's record: three hotspots in none
    write_movie("m", res);
    post_open(boot_file("m.boot", "code boot()\nplaymovie(\"m\")\nendcode\n"));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run("wait 100\n"), testing::ExitedWithCode(1), "Bad file type.*Source file:.move");
}

}  // namespace
