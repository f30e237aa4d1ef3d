// The player: going to frames, changed rectangles, palette timing, drawing
// into buffers, movies inside bigger files, waiting on the host clock.
#include <fcntl.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

#include "host/clock.h"
#include "smk_fixtures.h"

using namespace smktest;

namespace {

// Frames with palette changes on some of them and keyframes every third.
Movie changing_movie(bool ring = false) {
    // Frames 4 and 6 have palettes of their own and the rest share shift 0, so the colours change
    // at frames 4, 5, 6 and 7. The tests below count on that.
    Movie m;
    m.width = 48;
    m.height = 32;
    m.options.smk4 = true;
    m.options.keyframe_interval = 3;
    m.options.ring = ring;
    for (int f = 0; f < 8; ++f)
        m.frames.push_back({block_zoo(48, 32, f), ramp_palette(f == 4 || f == 6 ? f : 0)});
    return m;
}

struct Shown {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
};

// Copies both arrays, since the movie goes on changing them as it plays. Call it after
// smack_do_frame and before smack_next_frame, which already switches the palette.
Shown shown(SmackMovie *m) {
    const uint8_t *px = smack_frame_pixels(m);
    return {std::vector<uint8_t>(px, px + size_t(m->width) * m->height),
            std::vector<uint8_t>(m->palette, m->palette + 768)};
}

// Plays from the start without jumps; entry i of the result is frame i, and tests use it as the
// reference for other ways of reaching that frame.
std::vector<Shown> play_through(const std::vector<uint8_t> &file, uint32_t count) {
    SmackMovie *m = smack_open_memory(file.data(), file.size(), 0);
    EXPECT_NE(m, nullptr);
    std::vector<Shown> out;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(smack_do_frame(m), 0);
        out.push_back(shown(m));
        smack_next_frame(m);
    }
    smack_close(m);
    return out;
}

// The encoder takes 6-bit components while the movie shows 8-bit ones. Repeating the top two bits
// at the bottom maps the ends exactly: 0 stays 0, 63 becomes 252 | 3 = 255, and 32 becomes 130.
std::vector<uint8_t> widen(const std::array<uint8_t, 768> &p6) {
    std::vector<uint8_t> p(768);
    for (size_t i = 0; i < 768; ++i)
        p[i] = uint8_t((p6[i] << 2) | (p6[i] >> 4));
    return p;
}

TEST(SmackerPlayer, GoingToAFrameAndContinuingMatchesPlayingThrough) {
    Movie mv = changing_movie();
    std::vector<uint8_t> file = encode(mv);
    std::vector<Shown> ref = play_through(file, 8);
    SmackMovie *m = smack_open_memory(file.data(), file.size(), 0);
    ASSERT_NE(m, nullptr);
    // Forward, backward, onto a keyframe, onto the current frame, to the start.
    for (uint32_t target : {5u, 2u, 6u, 6u, 0u, 7u, 3u}) {
        smack_goto(m, target);
        EXPECT_EQ(m->frame_num, target);
        // Each jump must report a new palette, even one whose colours match those already set.
        EXPECT_NE(m->new_palette, 0u);
        EXPECT_EQ(std::vector<uint8_t>(m->palette, m->palette + 768), ref[target].palette) << "before decoding";
        // Playing on to the last frame shows that the jump restored what later frames build on,
        // not just the target's own pixels.
        for (uint32_t f = target; f < 8; ++f) {
            ASSERT_EQ(smack_do_frame(m), 0);
            Shown s = shown(m);
            EXPECT_EQ(s.pixels, ref[f].pixels) << "goto " << target << ", frame " << f;
            EXPECT_EQ(s.palette, ref[f].palette) << "goto " << target << ", frame " << f;
            smack_next_frame(m);
        }
    }
    smack_goto(m, 8);  // out of range: ignored
    EXPECT_EQ(m->frame_num, 0u);
    smack_close(m);
}

TEST(SmackerPlayer, PaletteIsKnownFromOpenAndNextBeforeDecoding) {
    Movie mv = changing_movie();
    std::vector<uint8_t> file = encode(mv);
    SmackMovie *m = smack_open_memory(file.data(), file.size(), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(m->palette, m->palette + 768), widen(mv.frames[0].palette));
    EXPECT_NE(m->new_palette, 0u);
    // smack_next_frame already brings the palette of frame f, before its pixels are decoded, and
    // new_palette is set only if it differs from the one before: at f = 4 to 7 here.
    for (uint32_t f = 1; f < 8; ++f) {
        smack_do_frame(m);
        smack_next_frame(m);
        bool changes = mv.frames[f].palette != mv.frames[f - 1].palette;
        EXPECT_EQ(m->new_palette != 0, changes) << "frame " << f;
        EXPECT_EQ(std::vector<uint8_t>(m->palette, m->palette + 768), widen(mv.frames[f].palette)) << "frame " << f;
    }
    smack_close(m);
}

// Empties the list of changed rectangles of the frame just decoded. Each call overwrites the
// last_rect fields, so they are copied before the next one.
std::vector<smk::Rect> rects_of(SmackMovie *m) {
    std::vector<smk::Rect> r;
    while (smack_to_buffer_rect(m, 0))
        r.push_back({m->last_rect_x, m->last_rect_y, m->last_rect_w, m->last_rect_h});
    return r;
}

bool covered(const std::vector<smk::Rect> &rs, int x, int y) {
    for (const smk::Rect &r : rs)
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
            return true;
    return false;
}

// One rectangle of the movie's full size at the given corner; the same area cut into several does
// not count.
bool whole(const std::vector<smk::Rect> &rs, SmackMovie *m, int left = 0, int top = 0) {
    return rs.size() == 1 && rs[0].x == left && rs[0].y == top && rs[0].w == int(m->width) &&
           rs[0].h == int(m->height);
}

TEST(SmackerPlayer, ChangedRectanglesCoverEveryChangedPixel) {
    Movie mv = changing_movie();
    // Only the pictures are replaced. The palettes of changing_movie remain, so frames 4 to 7 take
    // the palette branch and frames 1 to 3 are left to check single pixels.
    for (int f = 0; f < 8; ++f)  // a square moving over a still picture
        mv.frames[size_t(f)].pixels = gradient_with_square(48, 32, f);
    std::vector<uint8_t> file = encode(mv);
    std::vector<Shown> ref = play_through(file, 8);
    SmackMovie *m = smack_open_memory(file.data(), file.size(), 0);
    ASSERT_NE(m, nullptr);
    std::vector<uint8_t> buf(48 * 32);
    smack_to_buffer(m, 0, 0, 48, 32, buf.data(), 0);
    smack_do_frame(m);
    EXPECT_TRUE(whole(rects_of(m), m)) << "first frame";
    bool some_partial = false;
    for (uint32_t f = 1; f < 8; ++f) {
        smack_next_frame(m);
        bool palette = m->new_palette != 0;
        smack_do_frame(m);
        std::vector<smk::Rect> rs = rects_of(m);
        // New colours touch pixels whose index stayed the same, so the whole picture has to be
        // reported.
        if (palette) {
            EXPECT_TRUE(whole(rs, m)) << "palette change at frame " << f;
            continue;
        }
        // Without this, a player that reported the whole picture each time would pass the coverage
        // check.
        some_partial = some_partial || !whole(rs, m);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x)
                if (ref[f].pixels[size_t(y) * 48 + x] != ref[f - 1].pixels[size_t(y) * 48 + x]) {
                    EXPECT_TRUE(covered(rs, x, y)) << "frame " << f << " pixel " << x << "," << y;
                }
        // The buffer holds the frame: what the rectangles left alone was right.
        EXPECT_EQ(buf, ref[f].pixels) << "frame " << f;
    }
    EXPECT_TRUE(some_partial) << "the fixture should have frames that change only in part";
    // After going to a frame, and with a new buffer, the whole frame again.
    smack_goto(m, 2);
    smack_do_frame(m);
    EXPECT_TRUE(whole(rects_of(m), m)) << "after goto";
    smack_next_frame(m);
    // The memory and its layout are the same as before, yet setting a buffer must make the player
    // report the whole next frame.
    smack_to_buffer(m, 0, 0, 48, 32, buf.data(), 0);
    smack_do_frame(m);
    EXPECT_TRUE(whole(rects_of(m), m)) << "after a new buffer";
    smack_close(m);
}

// left and top place the movie in the buffer and may be negative; pitch and height are the
// buffer's.
struct Placement {
    const char *name;
    int32_t left, top;
    uint32_t pitch, height;
    bool bottom_up;
};

// The last two cases clip. At (-5, -4) the 96 by 33 buffer holds exactly what remains of the 101
// by 37 movie; at (10, 8) the 104 by 40 buffer takes its first 94 columns and 32 rows.
const Placement kPlacements[] = {
    {"stride_104", 0, 0, 104, 37, false},
    {"offset", 2, 3, 110, 45, false},
    {"bottom_up", 1, 2, 104, 40, true},
    {"clipped_left_top", -5, -4, 96, 33, false},
    {"clipped_right_bottom", 10, 8, 104, 40, true},
};

class SmackerPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(SmackerPlacement, FramesLandWhereAskedAndNowhereElse) {
    const Placement &p = GetParam();
    Movie mv;
    mv.width = 101;
    mv.height = 37;
    for (int f = 0; f < 3; ++f)
        mv.frames.push_back({gradient_with_square(101, 37, f), ramp_palette()});
    for (auto &fr : mv.frames)  // no index 0 in the picture, so untouched bytes stand out
        for (uint8_t &v : fr.pixels)
            v = v ? v : 1;
    std::vector<uint8_t> file = encode(mv);
    SmackMovie *m = smack_open_memory(file.data(), file.size(), 0);
    ASSERT_NE(m, nullptr);
    std::vector<uint8_t> buf(size_t(p.pitch) * p.height, 0);
    smack_to_buffer(m, p.left, p.top, p.pitch, p.height, buf.data(),
                    p.bottom_up ? uint32_t(SMACK_BUFFER_BOTTOM_UP) : 0u);
    for (int f = 0; f < 3; ++f) {
        smack_do_frame(m);
        for (const smk::Rect &r : rects_of(m)) {  // destination coordinates, inside the buffer
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LE(r.x + r.w, int(p.pitch));
            EXPECT_LE(r.y + r.h, int(p.height));
            // The first frame is reported whole, so its rectangle starts at the movie's corner,
            // moved to 0 where the movie begins outside. y counts from the top of the picture in
            // bottom-up buffers too.
            if (f == 0) {
                EXPECT_EQ(r.x, std::max(p.left, 0));
                EXPECT_EQ(r.y, std::max(p.top, 0));
            }
        }
        const uint8_t *px = smack_frame_pixels(m);
        for (uint32_t y = 0; y < p.height; ++y) {
            // In a bottom-up buffer the top row is last in memory: with height 40, row 2 lies at
            // memory row 37.
            const uint8_t *row = buf.data() + size_t(p.bottom_up ? p.height - 1 - y : y) * p.pitch;
            for (uint32_t x = 0; x < p.pitch; ++x) {
                int mx = int(x) - p.left, my = int(y) - p.top;
                bool inside = mx >= 0 && my >= 0 && mx < 101 && my < 37;
                // The block grid leaves the last columns and rows of an odd size at 0.
                uint8_t want = inside ? px[size_t(my) * 101 + size_t(mx)] : 0;
                ASSERT_EQ(row[x], want) << "frame " << f << " at " << x << "," << y;
            }
        }
        smack_next_frame(m);
    }
    smack_close(m);
}

INSTANTIATE_TEST_SUITE_P(Buffers, SmackerPlacement, ::testing::ValuesIn(kPlacements),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SmackerPlayer, MovieInsideABiggerFileThroughItsHandle) {
    Movie mv = changing_movie();
    std::vector<uint8_t> movie = encode(mv);
    std::vector<uint8_t> file(777, 0xAB);
    file.resize(777 + movie.size());
    std::copy(movie.begin(), movie.end(), file.begin() + 777);
    file.insert(file.end(), 500, 0xCD);  // other data after the movie
    std::string path = write_file("inside.pod", file);
    std::vector<Shown> ref = play_through(movie, 8);

    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The movie is taken to start where the handle stands, so the seek must come before the open.
    ASSERT_EQ(lseek(fd, 777, SEEK_SET), 777);
    SmackMovie *m = smack_open_fd(fd, SMACK_TRACKS | SMACK_FILE_HANDLE, 0xFFFFFFFF);
    ASSERT_NE(m, nullptr) << smack_last_error();
    for (uint32_t f = 0; f < 8; ++f) {
        ASSERT_EQ(smack_do_frame(m), 0);
        EXPECT_EQ(shown(m).pixels, ref[f].pixels);
        smack_next_frame(m);
    }
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 777) << "the handle's position is the caller's";
    smack_close(m);
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the handle stays open";
    close(fd);

    // A movie whose extent runs past the end of the file is refused.
    std::vector<uint8_t> cut(file.begin(), file.begin() + long(777 + movie.size() - 4));
    // The cut file ends four bytes before the movie does and drops the data behind it, so reading
    // the movie's full length would pass the end of the file.
    std::string cut_path = write_file("cut.pod", cut);
    fd = open(cut_path.c_str(), O_RDONLY);
    ASSERT_EQ(lseek(fd, 777, SEEK_SET), 777);
    EXPECT_EQ(smack_open_fd(fd, 0, 0), nullptr);
    close(fd);
}

TEST(SmackerPlayer, PreloadedMovieNeedsNoFileAfterOpen) {
    std::vector<uint8_t> movie = encode(changing_movie());
    std::vector<Shown> ref = play_through(movie, 8);
    std::string path = write_file("preload.smk", movie);
    SmackMovie *m = smack_open(path.c_str(), SMACK_PRELOAD_ALL, 0);
    ASSERT_NE(m, nullptr);
    // With the file emptied, frames can only come from what the open read into memory.
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    for (uint32_t f = 0; f < 8; ++f) {
        ASSERT_EQ(smack_do_frame(m), 0);
        EXPECT_EQ(shown(m).pixels, ref[f].pixels);
        smack_next_frame(m);
    }
    smack_close(m);
}

TEST(SmackerPlayer, RingFrameBringsBackTheFirstFrame) {
    std::vector<uint8_t> file = encode(changing_movie(true));
    std::vector<Shown> ref = play_through(encode(changing_movie(false)), 8);
    SmackMovie *m = smack_open_memory(file.data(), file.size(), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->frames, 8u);
    // Twenty steps pass the end twice, at i = 8 and i = 16, and both times frame 0 must look as it
    // did at the start; the ring frame is not counted in frames.
    for (uint32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(m->frame_num, i % 8);
        ASSERT_EQ(smack_do_frame(m), 0);
        EXPECT_EQ(shown(m).pixels, ref[i % 8].pixels) << "frame " << i;
        EXPECT_EQ(shown(m).palette, ref[i % 8].palette) << "frame " << i;
        smack_next_frame(m);
    }
    smack_close(m);
}

TEST(SmackerPlayer, WaitFollowsTheHostClock) {
    // Exact waits can be compared only while time stands still between calls to
    // host_clock_advance.
    ASSERT_TRUE(host_clock_is_virtual());
    Movie mv = changing_movie();
    mv.frames.resize(3);
    mv.options.rate_field = 100;  // 100 ms a frame
    std::vector<uint8_t> file = encode(mv);
    SmackMovie *m = smack_open_memory(file.data(), file.size(), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(smack_wait(m), 0u) << "the first frame is due at once";
    for (int f = 0; f < 3; ++f) {
        smack_do_frame(m);
        EXPECT_EQ(smack_wait(m), 100u);
        host_clock_advance(40);
        EXPECT_EQ(smack_wait(m), 60u);
        host_clock_advance(60);
        EXPECT_EQ(smack_wait(m), 0u) << "frame " << f << "'s time is over";
        if (f < 2)
            smack_next_frame(m);
    }
    // Late by more than a frame: the next frame is due a whole frame after it is shown.
    smack_goto(m, 1);
    EXPECT_EQ(smack_wait(m), 0u) << "after goto";
    smack_do_frame(m);
    // 350 ms pass on a 100 ms frame. The next one is due at once, and after it is shown the wait
    // is a full 100, so the lost 250 ms are not caught up.
    host_clock_advance(350);
    smack_next_frame(m);
    EXPECT_EQ(smack_wait(m), 0u);
    smack_do_frame(m);
    EXPECT_EQ(smack_wait(m), 100u);
    smack_close(m);

    // The pre-open rate replaces the file's when the open asks for it.
    smack_set_pre_open_rate(-2500);  // 25 ms in units of 10 us
    m = smack_open_memory(file.data(), file.size(), SMACK_FRAME_RATE);
    smack_do_frame(m);
    EXPECT_EQ(smack_wait(m), 25u);
    smack_close(m);
    // Opened without SMACK_FRAME_RATE, the movie keeps the file's own 100 ms.
    m = smack_open_memory(file.data(), file.size(), 0);
    smack_do_frame(m);
    EXPECT_EQ(smack_wait(m), 100u);
    smack_close(m);
}

}  // namespace
