// The movie statements in whole engine runs on clips made by ffmpeg: where
// the video shows, the range each player plays, the player names, the
// texts and boxes of failures, and the abort modes with injected input.
#include "../../host/movie/movie_fixtures.h"
#include "coma_hooks.h"
#include "engine_fixture.h"
#include "platform/pmed.h"
#include "platform/prim.h"

#include <thread>

namespace {

using movietest::make_clip;

// What the video window showed: its place in the stage window's client
// area, its size, and the positions of the frames shown.
struct Shown {
    int x = 0, y = 0, width = 0, height = 0;
    int stage_width = 0, stage_height = 0;
    int origin_h = 0, origin_v = 0;
    bool parent_is_stage = false;
    std::vector<int64_t> positions;
    int windows_after = -1;  // children of the stage window after the play
};
Shown g_shown;

void note_frame(host_window *video, int64_t position) {
    Shown &s = g_shown;
    if (s.positions.empty()) {
        host_window_position(video, &s.x, &s.y);
        host_window_size(video, &s.width, &s.height);
        host_window_size(runt_stage_port->window, &s.stage_width, &s.stage_height);
        s.origin_h = runt_stage_port->origin.h;
        s.origin_v = runt_stage_port->origin.v;
        s.parent_is_stage = host_window_parent(video) == runt_stage_port->window;
    }
    s.positions.push_back(position);
}

class Movies : public Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        pmed_frame_hook = note_frame;
        g_shown = Shown{};
    }
    void TearDown() override {
        pmed_frame_hook = nullptr;
        Engine::TearDown();
    }
    // Runs `statement` in boot() of a title beside the clips; notes the
    // stage window's children afterwards and the result text.
    std::string play(const std::string &statement, const std::string &input = "wait 10\n") {
        g_shown = Shown{};
        g_messages.clear();
        host_log_clear();
        post_open(boot_file("movie.boot", "code boot()\n" + statement +
                                              "\nmessage(\"done\")\nendcode\n"));
        main_hooks.walks_stop = [] {
            g_shown.windows_after = host_window_child_count(runt_stage_port->window);
        };
        run(input);
        PString *r = coma_result_text();
        return std::string(reinterpret_cast<const char *>(r + 1), r[0]);
    }
    static int32_t packed(int v, int h) { return prim_point_to_long(Point{int16_t(v), int16_t(h)}); }
    void SetUpClips() {}
};

class MovieClips : public Movies {
protected:
    static inline TempDir *clips;
    static void SetUpTestSuite() {
        Engine::SetUpTestSuite();
        clips = new TempDir;
    }
    static void TearDownTestSuite() {
        delete clips;
        clips = nullptr;
    }
    void SetUp() override {
        Movies::SetUp();
        // The clips lie beside the boot file: 2 s of MPEG-2 with a tone and
        // a file that is no movie.
        if (!std::filesystem::exists(*clips / "clip.mpg")) {
            ASSERT_TRUE(make_clip(*clips / "clip.mpg", "mpeg2video", 96, 64, 2.0));
        }
        std::filesystem::copy_file(*clips / "clip.mpg", dir / "clip.mpg");
        dir.write("bad.mpg", "no movie in here\n");
    }
};

TEST_F(MovieClips, PlacementAndDefaultSizes) {
    struct Case {
        std::string statement;
        int width, height;
        bool centred;
        int v, h;  // port point when not centred
    } cases[] = {
        {"plaympeg(\"clip.mpg\")", 720, 480, true, 0, 0},
        {"playactivemovie(\"clip.mpg\")", 720, 480, true, 0, 0},
        {"playdvd(\"clip.mpg\", \"auto\")", 640, 480, true, 0, 0},     // the DVD graph
        {"playdvd(\"clip.mpg\", \"MpegVideo\")", 720, 480, true, 0, 0}, // a device
        {"plaympeg(\"clip.mpg\", 0, 2147483647, " + std::to_string(packed(30, 50)) + ", " +
             std::to_string(packed(90, 120)) + ")",
         120, 90, false, 30, 50},
        {"playdvd(\"clip.mpg\", \"mci\", 0, 2147483647, " + std::to_string(packed(-5, 7)) + ", " +
             std::to_string(packed(40, 64)) + ")",
         64, 40, false, -5, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        play(c.statement);
        ASSERT_FALSE(g_shown.positions.empty());
        const Shown &s = g_shown;
        EXPECT_TRUE(s.parent_is_stage);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        if (c.centred) {
            EXPECT_EQ(s.x, (s.stage_width - c.width) / 2);
            EXPECT_EQ(s.y, (s.stage_height - c.height) / 2);
        } else {
            EXPECT_EQ(s.x, c.h - s.origin_h);
            EXPECT_EQ(s.y, c.v - s.origin_v);
        }
        EXPECT_EQ(count("done"), 1);
        EXPECT_EQ(s.windows_after, 0) << "the video's window is gone after the play";
        EXPECT_FALSE(runt_error_pending());
    }
}

TEST_F(MovieClips, RangePerPlayer) {
    struct Case {
        std::string statement;
        int64_t first, last_min, last_max;
    } cases[] = {
        // A device: the range only when from > 0 and to > from.
        {"playdvd(\"clip.mpg\", \"mci\", 400, 1000)", 400, 960, 960},
        {"playdvd(\"clip.mpg\", \"mci\", 400, 600)", 400, 560, 560},
        {"playdvd(\"clip.mpg\", \"mci\", 0, 1000)", 0, 1920, 1960},
        {"playdvd(\"clip.mpg\", \"mci\", 800, 400)", 0, 1920, 1960},
        // MPEG: from the start to the end position.
        {"plaympeg(\"clip.mpg\", 0, 800)", 0, 760, 760},
        {"plaympeg(\"clip.mpg\", 1000, -1)", 1000, 1920, 1960},  // an end compared unsigned
        {"plaympeg(\"clip.mpg\", 1200, 2147483647)", 1200, 1920, 1960},
        // The DVD graph: whole seconds.
        {"playdvd(\"clip.mpg\", \"auto\", 900, 1900)", 0, 960, 960},
        {"playdvd(\"clip.mpg\", \"dshow\", 1500, 0)", 1000, 1920, 1960},
        // The filter graph: milliseconds.
        {"playactivemovie(\"clip.mpg\", 400, 1000)", 400, 960, 960},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        play(c.statement);
        ASSERT_FALSE(g_shown.positions.empty());
        // Frames lie 40 ms apart, the first a little after the file's start
        // (the sound starts it): within a frame of the positions named.
        EXPECT_NEAR(g_shown.positions.front(), c.first, 39);
        EXPECT_GE(g_shown.positions.back(), c.last_min - 39);
        EXPECT_LE(g_shown.positions.back(), c.last_max + 39);
        EXPECT_FALSE(runt_error_pending());
    }
}

TEST_F(MovieClips, PlayerNamesAndFailures) {
    struct Case {
        std::string statement;
        bool plays;
        std::string result;  // the result text after the statement
        const char *box;     // a box the play shows, or null
        bool error;          // the statement fails (42)
    } cases[] = {
        {"playdvd(\"clip.mpg\", \"AUTO\")", true, "", nullptr, false},
        {"playdvd(\"clip.mpg\", \"mci\")", true, "No error", nullptr, false},
        {"playdvd(\"clip.mpg\", \"\")", true, "No error", nullptr, false},  // "dvdvideo"
        {"playdvd(\"clip.mpg\", \"pcdvdVIDEO\")", true, "No error", nullptr, false},
        {"playdvd(\"clip.mpg\", \"vcr\")", false, "Unknown device", nullptr, true},
        {"playdvd(\"bad.mpg\", \"mci\")", false, "Cannot play file", nullptr, true},
        {"playdvd(\"bad.mpg\", \"auto\")", false, "Cannot play file", "Unable to RenderFile (hr = 80040265)", true},
        {"playdvd(\"bad.mpg\", \"dshow\")", false, "Cannot play file", "Unable to RenderFile (hr = 80040265)", true},
        {"plaympeg(\"bad.mpg\")", false, "", nullptr, false},
        {"playactivemovie(\"bad.mpg\")", false, "", nullptr, false},
        {"playsmacker(\"clip.mpg\")", false, "", nullptr, false},
        // A size with one side 0 has nothing to show (no window, no stop).
        {"plaympeg(\"clip.mpg\", 0, 2147483647, 0, " + std::to_string(packed(0, 100)) + ")", false, "", nullptr,
         false},
        {"playdvd(\"clip.mpg\", \"mci\", 0, 2147483647, 0, " + std::to_string(packed(100, 0)) + ")", false,
         "Cannot play file", nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        coma_set_result("");
        // The graph's box, then the script error's box (No ends the title).
        std::string answers = std::string(c.box ? "box ok\n" : "") + (c.error ? "box no\n" : "");
        std::string result = play(c.statement, answers + "wait 10\n");
        EXPECT_EQ(!g_shown.positions.empty(), c.plays);
        EXPECT_EQ(result, c.result);
        if (c.box) EXPECT_TRUE(logged(c.box));
        else EXPECT_FALSE(logged("Unable to"));
        EXPECT_EQ(logged("portplaydvd"), c.box != nullptr);
        // A failed play is script error 42, shown in the error box.
        EXPECT_EQ(count("done"), c.error ? 0 : 1);
        EXPECT_EQ(logged("Can't find file error."), c.error);
        runt_clear_pending_error();
    }
}

// The key or button let go again, so the next run starts with none down.
std::string release(std::string input) {
    input.replace(input.find(" down "), 6, " up ");
    return input;
}

TEST_F(MovieClips, AbortModes) {
    struct Case {
        int mode;
        std::string input;
        bool aborted;
    } cases[] = {
        {0, "key down escape", false},
        {0, "mouse down left 5 5", false},
        {1, "key down escape", true},
        {1, "key down space", true},
        {1, "mouse down left 5 5", false},
        {2, "mouse down left 5 5", true},
        {2, "mouse down right 5 5", true},
        {2, "key down space", true},
        {2, "key down a", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.input);
        play("plaympeg(\"clip.mpg\", 0, 2147483647, " + std::to_string(c.mode) + ")",
             "wait 700\n" + c.input + "\nwait 3000\n" + release(c.input) + "\n");
        ASSERT_FALSE(g_shown.positions.empty());
        if (c.aborted) EXPECT_LT(g_shown.positions.back(), 1500);
        else EXPECT_GE(g_shown.positions.back(), 1920);
        EXPECT_EQ(g_shown.windows_after, 0);
    }
}

}  // namespace

namespace {

// A loop that waits on the clock through the yield gets there on the
// virtual clock, 1 ms a turn, on the thread that owns the clock; elsewhere
// the clock stays with its owner.
TEST_F(Movies, YieldMovesTheVirtualClockOnItsOwnersThreadOnly) {
    ASSERT_TRUE(host_clock_is_virtual());
    ASSERT_TRUE(host_clock_is_owner());
    const uint64_t start = host_clock_ms();
    int turns = 0;
    while (host_clock_ms() < start + 25 && turns < 1000) {
        pmed_yield();
        turns++;
    }
    EXPECT_EQ(turns, 25);
    const uint64_t before = host_clock_ms();
    std::thread other([] {
        for (int i = 0; i < 10; i++) pmed_yield();
    });
    other.join();
    EXPECT_EQ(host_clock_ms(), before);
}

}  // namespace
