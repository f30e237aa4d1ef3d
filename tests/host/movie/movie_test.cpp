// The movie player: frames against ffmpeg's own decode, sound into the
// capture buffer, start and end positions, damaged files, odd paths.
#include "host/movie.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "../../support/temp_dir.h"
#include "host/audio.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/window.h"
#include "movie_fixtures.h"

using namespace movietest;

namespace {

// Plays short generated clips through the movie player and checks pictures, sound, timing and
// errors. A test opens a clip, sets its range, output and waiting mode as needed, starts it, steps
// it until it ends and then closes it. Time is the virtual clock, which moves as play_out sleeps,
// so a clip's length can be measured exactly. The fixture keeps one window at a time and opens the
// audio whose captured samples the sound test reads back.
class Movie : public ::testing::Test {
protected:
    TempDir dir;
    host_window *window = nullptr;

    // Captured sound is cleared so that samples from an earlier test cannot be counted in this
    // one.
    void SetUp() override {
        host_init(nullptr);
        ASSERT_TRUE(host_clock_is_virtual());
        ASSERT_EQ(host_audio_open(), HOST_AUDIO_OK);
        host_audio_capture_clear();
    }
    void TearDown() override {
        // A test that destroys its window itself must set the pointer back to null, or it would be
        // destroyed twice here.
        if (window) host_window_destroy(window);
        host_audio_close();
    }
    // The pointer is simply replaced, so destroy the previous window before making another.
    host_window *make_window(int w, int h) {
        host_window_spec spec = {"Movie", 0, 0, w, h, 0, nullptr, nullptr};
        window = host_window_create(&spec);
        return window;
    }
    // Plays to the end on the virtual clock, sleeping as the player asks;
    // answers the steps taken (bounded, so a player that never ends fails).
    int play_out(host_movie *m, int max_steps = 5000) {
        host_movie_start(m);
        for (int i = 0; i < max_steps; i++) {
            int wait = host_movie_step(m);
            if (wait == HOST_MOVIE_ENDED) return i;
            // These do not stop the loop: a wait out of range is recorded as a failure and playing
            // goes on.
            EXPECT_GE(wait, 0);
            EXPECT_LE(wait, 1000);
            // A wait of 0 still sleeps 1 ms, so the clock moves on at each step and the player
            // cannot stand still in time.
            host_sleep_ms(wait > 0 ? static_cast<uint64_t>(wait) : 1);
        }
        ADD_FAILURE() << "the movie did not end";
        return max_steps;
    }
};

// Drops the top byte, which carries no colour: 0xFF123456 and 0x00123456 compare equal.
uint32_t rgb(uint32_t p) { return p & 0xFFFFFF; }

TEST_F(Movie, FramesEqualFfmpegsDecodeThroughTheSameScaler) {
    const char *codecs[] = {"mpeg1video", "mpeg2video"};
    for (const char *codec : codecs) {
        SCOPED_TRACE(codec);
        std::string clip = dir / (std::string(codec) + ".mpg");
        ASSERT_TRUE(make_clip(clip, codec, 160, 120, 1.0));
        const int w = 96, h = 72;
        std::vector<std::vector<uint32_t>> want = oracle_frames(clip, w, h);
        // One second at 25 frames a second is about 25 frames; the highest index checked below is
        // 19, so 20 are needed.
        ASSERT_GE(want.size(), 20u);
        // Starts as an error so that the check for HOST_MOVIE_OK proves the call wrote it.
        host_movie_error error = HOST_MOVIE_CANNOT_PLAY;
        host_movie *m = host_movie_open(clip.c_str(), &error);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(error, HOST_MOVIE_OK);
        EXPECT_EQ(host_movie_width(m), 160);
        EXPECT_EQ(host_movie_height(m), 120);
        EXPECT_TRUE(host_movie_has_audio(m));
        // The picture lands at (5, 3) of a bigger window; the rest stays as it was.
        make_window(w + 10, h + 6);
        host_surface_fill_rect(host_window_surface(window), nullptr, 0x123456);
        host_movie_set_output(m, window, 5, 3, w, h);
        // Without waits each step shows the next frame at once, so the number of steps taken tells
        // which frame is in the window.
        host_movie_set_frame_waits(m, false);
        host_movie_start(m);
        const size_t checked[] = {0, 1, 7, 12, 19};
        size_t frame = 0;
        for (size_t k : checked) {
            // Steps up to and including frame k. After k = 1 two frames have been shown; k = 7
            // then takes six more steps, leaving frame 7 in the window.
            while (frame <= k) {
                ASSERT_EQ(host_movie_step(m), 0);
                frame++;
            }
            host_surface *s = host_window_surface(window);
            // Counted and checked once, since a wrong frame could otherwise report up to 96 x 72 =
            // 6912 failures.
            int wrong = 0;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    if (rgb(host_surface_get_rgb(s, x + 5, y + 3)) != rgb(want[k][static_cast<size_t>(y) * w + x]))
                        wrong++;
            EXPECT_EQ(wrong, 0) << "frame " << k;
            // The picture covers x 5 to 100 and y 3 to 74, so (2, 1) and (103, 76) lie just
            // outside two opposite corners.
            EXPECT_EQ(host_surface_get_rgb(s, 2, 1), 0x123456u);
            EXPECT_EQ(host_surface_get_rgb(s, w + 7, h + 4), 0x123456u);
        }
        EXPECT_EQ(host_movie_frames_shown(m), 20u);
        host_movie_close(m);
        host_window_destroy(window);
        window = nullptr;
    }
}

// The frequency of the left channel by its upward zero crossings.
double frequency(const std::vector<int16_t> &stereo) {
    int crossings = 0, first = -1, last = -1;
    // Left samples sit at even indexes. It starts at 2 because each is compared with the left
    // sample before it, at i - 2.
    for (size_t i = 2; i < stereo.size(); i += 2) {
        if (stereo[i - 2] < 0 && stereo[i] >= 0) {
            if (first < 0) first = static_cast<int>(i / 2);
            last = static_cast<int>(i / 2);
            crossings++;
        }
    }
    // One crossing gives no period to measure, and last - first would be 0.
    if (crossings < 2) return 0;
    // N crossings enclose N - 1 periods. At a rate of 44100, crossings at samples 0, 100 and 200
    // give 2 * 44100 / 200 = 441 Hz.
    return (crossings - 1) * double(HOST_AUDIO_RATE) / (last - first);
}

TEST_F(Movie, SoundReachesTheCaptureBufferAndFramesFollowIt) {
    std::string clip = dir / "tone.mpg";
    ASSERT_TRUE(make_clip(clip, "mpeg2video", 64, 48, 1.0));
    host_movie *m = host_movie_open(clip.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    make_window(64, 48);
    host_movie_set_output(m, window, 0, 0, 64, 48);
    uint64_t began = host_clock_ms();
    play_out(m);
    uint64_t took = host_clock_ms() - began;
    // A second of movie takes about a second of the (virtual) clock.
    EXPECT_GE(took, 900u);
    EXPECT_LE(took, 1300u);
    // The clip has about 25 frames; a few may go unshown when the picture keeps up with the sound.
    EXPECT_GE(host_movie_frames_shown(m), 22u);
    EXPECT_LE(host_movie_frames_shown(m), 25u);
    host_movie_close(m);
    // The capture is counted in stereo pairs, so the buffer needs two values for each, and the
    // take is given half the buffer's size.
    std::vector<int16_t> pcm(2 * host_audio_captured());
    host_audio_capture_take(pcm.data(), pcm.size() / 2);
    // Most of the second of tone, at 440 Hz and well above silence.
    ASSERT_GT(pcm.size() / 2, size_t(HOST_AUDIO_RATE) * 8 / 10);
    // These indexes count single values, two per pair, so the range runs from 0.1 s to 0.5 s,
    // clear of the start and end of the tone. The size check above keeps it inside the buffer.
    std::vector<int16_t> middle(pcm.begin() + HOST_AUDIO_RATE / 5, pcm.begin() + HOST_AUDIO_RATE);
    EXPECT_NEAR(frequency(middle), 440.0, 3.0);
    int peak = 0;
    for (int16_t v : middle) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 2000);
    EXPECT_EQ(host_audio_active_voices(), 0);
}

TEST_F(Movie, StartAndEndPositions) {
    std::string clip = dir / "range.mpg";
    ASSERT_TRUE(make_clip(clip, "mpeg1video", 64, 48, 2.0, false));
    // Times are in milliseconds, with a frame every 40. An end of 0 means none, and a real end is
    // exclusive: with 800 the last frame shown is at 760. The two-second clip's last frame is at
    // 49 * 40 = 1960.
    struct Case {
        int64_t from, to;
        int64_t first_min, first_max;  // the first frame shown
        int64_t last_min, last_max;    // the last
    } cases[] = {
        {0, 0, 0, 0, 1920, 1960},         // the whole file
        {400, 0, 400, 400, 1920, 1960},   // from a start to the end
        {0, 800, 0, 0, 760, 760},         // to an end: the frame at 800 is not shown
        {600, 1000, 600, 600, 960, 960},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        host_movie *m = host_movie_open(clip.c_str(), nullptr);
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(host_movie_has_audio(m));
        ASSERT_TRUE(host_movie_seek(m, c.from));
        host_movie_set_end(m, c.to);
        host_movie_set_frame_waits(m, false);
        host_movie_start(m);
        int64_t first = -1;
        // The clip has about 50 frames, so 200 steps are ample; if they run out, the ended check
        // below fails.
        for (int i = 0; i < 200 && host_movie_step(m) != HOST_MOVIE_ENDED; i++)
            if (first < 0) first = host_movie_position_ms(m);
        EXPECT_TRUE(host_movie_ended(m));
        EXPECT_GE(first, c.first_min);
        EXPECT_LE(first, c.first_max);
        // After the end the position still tells the last frame shown.
        EXPECT_GE(host_movie_position_ms(m), c.last_min);
        EXPECT_LE(host_movie_position_ms(m), c.last_max);
        host_movie_close(m);
    }
}

TEST_F(Movie, FilesThatCannotPlay) {
    dir.write("notes.mpg", "this is not a movie at all\n");
    dir.write("empty.mpg", "");
    dir.mkdir("folder.mpg");
    ASSERT_TRUE(run("ffmpeg -nostdin -y -v error -f lavfi -i sine=duration=0.2 " + quoted(dir / "sound.wav")));
    struct Case {
        std::string path;
        host_movie_error error;
    } cases[] = {
        {dir / "missing.mpg", HOST_MOVIE_NOT_FOUND},
        {dir / "folder.mpg", HOST_MOVIE_NOT_FOUND},
        {dir / "notes.mpg", HOST_MOVIE_CANNOT_PLAY},
        {dir / "empty.mpg", HOST_MOVIE_CANNOT_PLAY},
        {dir / "sound.wav", HOST_MOVIE_CANNOT_PLAY},  // no picture
    };
    for (const Case &c : cases) {
        // Starts as OK, so a refusal that leaves the error unset fails the check.
        host_movie_error error = HOST_MOVIE_OK;
        EXPECT_EQ(host_movie_open(c.path.c_str(), &error), nullptr) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

TEST_F(Movie, DamagedClipsEndCleanly) {
    std::string clip = dir / "whole.mpg";
    ASSERT_TRUE(make_clip(clip, "mpeg2video", 64, 48, 1.0));
    std::ifstream in(clip, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Large enough that the 2048-byte head and the other cuts really lose data.
    ASSERT_GT(bytes.size(), 8000u);
    // Changes every step-th byte of a copy, beginning at from: garbled(0, 13) hits bytes 0, 13, 26
    // and so on. XOR with a nonzero value always alters the byte.
    auto garbled = [&](size_t from, size_t step) {
        std::string b = bytes;
        for (size_t i = from; i < b.size(); i += step) b[i] = static_cast<char>(b[i] ^ 0x5A);
        return b;
    };
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"half.mpg", bytes.substr(0, bytes.size() / 2)},
        {"head.mpg", bytes.substr(0, 2048)},
        {"cut_mid_packet.mpg", bytes.substr(0, bytes.size() / 3 + 17)},
        {"garbled_body.mpg", garbled(bytes.size() / 4, 97)},
        {"garbled_all.mpg", garbled(0, 13)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(c.name, c.bytes);
        host_movie *m = host_movie_open((dir / c.name).c_str(), nullptr);
        if (!m) continue;  // refused at open is a clean end too
        make_window(64, 48);
        host_movie_set_output(m, window, 0, 0, 64, 48);
        // Reports a failure by itself if the damaged clip has not ended within 5000 steps.
        play_out(m);
        EXPECT_TRUE(host_movie_ended(m));
        host_movie_close(m);
        host_window_destroy(window);
        window = nullptr;
    }
    EXPECT_EQ(host_audio_active_voices(), 0);
}

TEST_F(Movie, AClipInAFolderWithAnAccentedNamePlays) {
    dir.mkdir("Vidéos été");
    std::string clip = dir / "Vidéos été/clip.mpg";
    ASSERT_TRUE(make_clip(clip, "mpeg1video", 32, 24, 0.4, false));
    host_movie *m = host_movie_open(clip.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    host_movie_set_frame_waits(m, false);
    play_out(m);
    // 0.4 s at 25 frames a second is 10 frames, and without waits none is skipped.
    EXPECT_EQ(host_movie_frames_shown(m), 10u);
    host_movie_close(m);
}

}  // namespace
