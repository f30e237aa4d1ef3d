// Sound of movies: what the player hands to its audio sink (track
// selection, volume, pan, sound off), and the host mixer playing it.
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

#include "host/audio.h"
#include "host/clock.h"
#include "smk_fixtures.h"

using namespace smktest;

namespace {

// Filled by the kCapture callbacks and keyed by track number. A track that was not opened, or was
// handed no samples, has no entry, so a test can tell "nothing delivered" from "silence
// delivered". Reading with [] adds an empty entry, which is why absence is checked with count() or
// empty() on the map.
struct Captured {
    std::map<int, uint32_t> opened;               // track -> rate
    std::map<int, std::vector<int16_t>> pcm;      // track -> stereo samples
    int closes = 0;
};
// Shared by the sink and the tests. kCapture stores its address, so it is reset by assignment and
// stays where it is.
Captured g_cap;

// The first member comes back to the callbacks as u, which they cast to Captured. The lambdas
// capture nothing, so they convert to plain function pointers.
const SmackAudioSink kCapture = {
    &g_cap,
    [](void *u, const SmackMovie *, int track, uint32_t rate) { static_cast<Captured *>(u)->opened[track] = rate; },
    [](void *u, const SmackMovie *, int track, const int16_t *pcm, size_t frames) {
        auto &v = static_cast<Captured *>(u)->pcm[track];
        // frames counts left and right pairs, hence twice as many samples. Appending joins the
        // chunks of successive calls into one run per track.
        v.insert(v.end(), pcm, pcm + 2 * frames);
    },
    [](void *u, const SmackMovie *) { ++static_cast<Captured *>(u)->closes; },
};

// The track as the sink should receive it at full volume, centred.
std::vector<int16_t> as_stereo16(const smkenc::Track &t) {
    std::vector<int16_t> out;
    // n counts sample frames, not bytes: 8 bytes of 16-bit stereo are 8 / 2 / 2 = 2 frames.
    size_t bytes = size_t(t.bits / 8), n = t.pcm.size() / bytes / size_t(t.channels);
    for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 2; ++c) {
            // k indexes the interleaved source samples. For mono both passes of c read the same
            // sample, which doubles it to left and right.
            size_t k = i * size_t(t.channels) + (t.channels == 2 ? size_t(c) : 0);
            // 16-bit samples are stored low byte first, so 0x34 0x12 becomes 0x1234. 8-bit samples
            // are unsigned around 128: 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
            out.push_back(t.bits == 16 ? int16_t(t.pcm[2 * k] | (t.pcm[2 * k + 1] << 8))
                                       : int16_t((int(t.pcm[k]) - 128) * 256));
        }
    }
    return out;
}

// A sound-only movie: a tiny still picture carrying two tracks.
Movie sound_movie() {
    Movie m;
    m.width = 4;
    m.height = 4;
    for (int f = 0; f < 6; ++f)
        m.frames.push_back({std::vector<uint8_t>(16, 3), ramp_palette()});
    // The order of these calls sets the track numbers: 8-bit mono is track 0 and 16-bit stereo is
    // track 1, so both conversions in as_stereo16 are exercised.
    m.tracks.push_back(tone(8000, 8, 1, true, 4000, 1));
    m.tracks.push_back(tone(11025, 16, 2, false, 5000, 2));
    return m;
}

class SmackerSound : public ::testing::Test {
protected:
    void SetUp() override {
        g_cap = Captured{};
        smack_set_audio_sink(&kCapture);
    }
    // Puts the mixer back, so that later tests in the same process don't play into g_cap.
    void TearDown() override { smack_set_audio_sink(smack_mixer_sink()); }
};

TEST_F(SmackerSound, SoundOnlyMoviePlaysWithoutABuffer) {
    Movie mv = sound_movie();
    std::vector<uint8_t> file = encode(mv);
    SmackMovie *m = smack_open_memory(file.data(), file.size(), SMACK_TRACKS);
    ASSERT_NE(m, nullptr);
    // Checked before the first frame is decoded: the tracks are announced to the sink while the
    // movie is being opened.
    EXPECT_EQ(g_cap.opened, (std::map<int, uint32_t>{{0, 8000u}, {1, 11025u}}));
    for (uint32_t f = 0; f < m->frames; ++f) {
        ASSERT_EQ(smack_do_frame(m), 0);  // no smack_to_buffer: nothing drawn, sound still played
        smack_do_frame(m);                // the same frame again plays nothing more
        smack_next_frame(m);
    }
    smack_close(m);
    // One close for the movie, although two tracks were opened.
    EXPECT_EQ(g_cap.closes, 1);
    // Whole-vector equality also checks the length, so a chunk played twice by the repeated
    // smack_do_frame would fail here.
    EXPECT_EQ(g_cap.pcm[0], as_stereo16(mv.tracks[0]));
    EXPECT_EQ(g_cap.pcm[1], as_stereo16(mv.tracks[1]));
}

TEST_F(SmackerSound, OpenFlagsSelectTheTracks) {
    std::vector<uint8_t> file = encode(sound_movie());
    SmackMovie *m = smack_open_memory(file.data(), file.size(), SMACK_TRACK(1));
    ASSERT_NE(m, nullptr);
    smack_do_frame(m);
    smack_close(m);
    EXPECT_EQ(g_cap.opened.count(0), 0u);
    EXPECT_EQ(g_cap.pcm.count(0), 0u);
    // Just one frame was decoded, so the test asks for some sound and not for the whole track.
    EXPECT_FALSE(g_cap.pcm[1].empty());
}

struct Level {
    const char *name;
    // Pan lowers the far side and leaves the near one at full level: 0 gives quarters 4 and 0,
    // 0x4000 gives 4 and 2, and the centre gives 4 and 4.
    int32_t volume, pan;
    bool sound_on;
    // Expected gain of left and right in 1/4 steps of the full signal.
    int left_quarters, right_quarters;
};

const Level kLevels[] = {
    {"normal", SMACK_VOLUME_NORMAL, SMACK_PAN_CENTRE, true, 4, 4},
    {"silent", 0, SMACK_PAN_CENTRE, true, 0, 0},
    {"half", 0x4000, SMACK_PAN_CENTRE, true, 2, 2},
    {"full_left", SMACK_VOLUME_NORMAL, 0, true, 4, 0},
    {"full_right", SMACK_VOLUME_NORMAL, 0x10000, true, 0, 4},
    {"quarter_right", SMACK_VOLUME_NORMAL, 0x4000, true, 4, 2},
    {"sound_off", SMACK_VOLUME_NORMAL, SMACK_PAN_CENTRE, false, -1, -1},
};

// Deriving from SmackerSound gives each row a cleared g_cap and a freshly installed capture sink.
class SmackerLevels : public SmackerSound, public ::testing::WithParamInterface<Level> {};

TEST_P(SmackerLevels, VolumeAndPanShapeThePcmHandedOver) {
    const Level &l = GetParam();
    Movie mv = sound_movie();
    std::vector<uint8_t> file = encode(mv);
    SmackMovie *m = smack_open_memory(file.data(), file.size(), SMACK_TRACKS);
    ASSERT_NE(m, nullptr);
    // Set before the first frame, so that all captured samples of track 1 carry the level. Track 0
    // is left out of the mask to show that it is unaffected.
    smack_volume_pan(m, SMACK_TRACK(1), l.volume, l.pan);
    smack_sound_on_off(m, l.sound_on);
    for (uint32_t f = 0; f < m->frames; ++f) {
        smack_do_frame(m);
        smack_next_frame(m);
    }
    smack_close(m);
    // Sound off means the sink receives no samples, not zeros. Returning here keeps the -1
    // quarters of that row from being used.
    if (!l.sound_on) {
        EXPECT_TRUE(g_cap.pcm.empty());
        return;
    }
    std::vector<int16_t> full = as_stereo16(mv.tracks[1]);
    ASSERT_EQ(g_cap.pcm[1].size(), full.size());
    for (size_t i = 0; i < full.size(); ++i) {
        // Samples are interleaved, so even indexes are left and odd ones right.
        int q = i % 2 ? l.right_quarters : l.left_quarters;
        // The tolerance of 1 allows for rounding: -5 at two quarters is -2 by this division, but
        // -3 if halved with a shift.
        EXPECT_NEAR(g_cap.pcm[1][i], full[i] * q / 4, 1) << "sample " << i;
    }
    EXPECT_EQ(g_cap.pcm[0], as_stereo16(mv.tracks[0])) << "the other track keeps its level";
}

INSTANTIATE_TEST_SUITE_P(Levels, SmackerLevels, ::testing::ValuesIn(kLevels),
                         [](const auto &info) { return std::string(info.param.name); });

// Plays a loud movie through the host mixer and answers the loudest sample
// in the capture buffer.
int loudest_captured(int32_t volume) {
    Movie mv;
    mv.width = 8;
    mv.height = 8;
    mv.options.rate_field = 100;
    for (int f = 0; f < 4; ++f)
        mv.frames.push_back({std::vector<uint8_t>(64, 1), ramp_palette()});
    // 22050 * 4 / 10 = 8820 samples, 0.4 seconds: as long as four frames of 100 ms.
    mv.tracks.push_back(tone(22050, 16, 1, true, 22050 * 4 / 10, 5));
    std::vector<uint8_t> file = encode(mv);
    host_audio_capture_clear();
    SmackMovie *m = smack_open_memory(file.data(), file.size(), SMACK_TRACKS);
    EXPECT_NE(m, nullptr);
    smack_volume_pan(m, SMACK_TRACKS, volume, SMACK_PAN_CENTRE);
    // Both marks are taken while the movie is open, so the range read back covers just the playing
    // loop.
    size_t start = host_audio_capture_frames();
    for (uint32_t f = 0; f < 4; ++f) {
        smack_do_frame(m);
        // Moves the clock on by one frame's duration, matching rate_field. It needs the virtual
        // clock, which the calling test asserts first.
        host_clock_advance(100);
        smack_next_frame(m);
    }
    size_t end = host_audio_capture_frames();
    smack_close(m);
    std::vector<int16_t> got((end - start) * 2);
    host_audio_capture_read(start, end - start, got.data());
    int loudest = 0;
    // Widened to int before taking the absolute value, since 32768 does not fit in an int16_t.
    for (int16_t s : got)
        loudest = std::max(loudest, std::abs(int(s)));
    return loudest;
}

TEST(SmackerMixer, VolumeZeroIsSilentInTheCaptureBuffer) {
    ASSERT_TRUE(host_clock_is_virtual());
    smack_set_audio_sink(smack_mixer_sink());
    // The loud run proves that sound reaches the capture buffer. Without it, the silent check
    // would also pass if nothing were captured.
    EXPECT_GT(loudest_captured(SMACK_VOLUME_NORMAL), 10000);
    EXPECT_EQ(loudest_captured(0), 0);
}

}  // namespace
