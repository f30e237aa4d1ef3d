// Gains, pan, saturation, master volume and the ring voices' cursors.
#include "audio_fixture.h"

#include "host/clock.h"
#include "host/host.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <cmath>

namespace {

TEST_F(CaptureTest, VolumeAndPanFollowMillibels) {
    struct Case {
        int32_t volume, pan;
        double left, right;  // expected gains
        int32_t stored_volume, stored_pan;
    } cases[] = {
        {0, 0, 1.0, 1.0, 0, 0},
        {-600, 0, 0.501187, 0.501187, -600, 0},
        {-2000, 0, 0.1, 0.1, -2000, 0},
        {0, 600, 0.501187, 1.0, 0, 600},      // pan right lowers the left only
        {0, -2000, 1.0, 0.1, 0, -2000},       // pan left lowers the right only
        {-600, -600, 0.501187, 0.251189, -600, -600},
        {500, 0, 1.0, 1.0, 0, 0},             // above 0 dB is clamped to 0
        {-20000, 0, 0.0, 0.0, -10000, 0},     // clamped to -10000 (a gain of 1e-5)
        {0, 20000, 0.0, 1.0, 0, 10000},       // clamped to 10000: left silent
        {0, -10001, 1.0, 0.0, 0, -10000},
    };
    host_voice *v = constant_ring(20000);
    for (const Case &c : cases) {
        host_voice_set_volume(v, c.volume);
        host_voice_set_pan(v, c.pan);
        std::vector<int16_t> out = run(64);
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        EXPECT_NEAR(out[0], 20000 * c.left, 2.0);
        EXPECT_NEAR(out[1], 20000 * c.right, 2.0);
        EXPECT_EQ(out[126], out[0]);
        EXPECT_EQ(host_voice_volume(v), c.stored_volume);
        EXPECT_EQ(host_voice_pan(v), c.stored_pan);
    }
}

TEST_F(CaptureTest, SumSaturatesAndMasterAppliesLast) {
    host_voice *a = constant_ring(30000);
    host_voice *b = constant_ring(30000);
    std::vector<int16_t> out = run(16);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], 32767);

    // 60000 halved is 30000; clipping first would have given 16383.
    host_audio_set_master(HOST_AUDIO_MASTER_MAX / 2 + 1);
    out = run(16);
    EXPECT_NEAR(out[0], 30000, 1);

    host_audio_set_master(0);
    out = run(16);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(host_audio_master(), 0u);

    host_audio_set_master(HOST_AUDIO_MASTER_MAX);
    host_voice_stop(a);
    host_voice_stop(b);
    constant_ring(-30000);
    constant_ring(-30000);
    out = run(16);
    EXPECT_EQ(out[0], -32768);  // 30000 - 60000
}

TEST_F(CaptureTest, MasterVolumeStartsFullAndSurvivesReopen) {
    host_audio_set_master(1234);
    host_audio_close();
    ASSERT_EQ(host_audio_open(), HOST_AUDIO_OK);
    EXPECT_EQ(host_audio_master(), 1234u);
    host_audio_set_master(HOST_AUDIO_MASTER_MAX + 10);
    EXPECT_EQ(host_audio_master(), uint32_t(HOST_AUDIO_MASTER_MAX));
}

TEST_F(CaptureTest, RingCursorsTrailTheMixerByTheLead) {
    host_audio_capture_set_lead(100);
    host_voice *v = constant_ring(1);
    uint32_t play, write;
    host_voice_cursors(v, &play, &write);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);

    run(40);  // less than the lead has been taken so far
    host_voice_cursors(v, &play, &write);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 80u);

    run(32768 - 40 + 10);  // wraps the 65536-byte ring
    host_voice_cursors(v, &play, &write);
    EXPECT_EQ(write, 20u);
    EXPECT_EQ(play, (65536u + 20 - 200) % 65536);

    // Stopping leaves the play cursor where the listener was.
    host_voice_stop(v);
    host_voice_cursors(v, &play, &write);
    EXPECT_EQ(play, 65356u);
    EXPECT_EQ(write, 65356u);
    run(100);
    host_voice_cursors(v, &play, &write);
    EXPECT_EQ(play, 65356u);

    host_voice_set_position(v, 4096);
    host_voice_play_looping(v);
    run(10);
    host_voice_cursors(v, &play, &write);
    EXPECT_EQ(play, 4096u);
    EXPECT_EQ(write, 4116u);
}

TEST_F(CaptureTest, RingPlaysWhatWasWrittenAndLockSplitsAtTheWrap) {
    host_voice_format f{HOST_AUDIO_RATE, 1, HOST_PCM_S16};
    host_voice *v = track(host_voice_create_ring(&f, 64));
    void *a, *b;
    uint32_t na, nb;
    ASSERT_TRUE(host_voice_lock(v, 48, 32, &a, &na, &b, &nb));
    EXPECT_EQ(na, 16u);
    EXPECT_EQ(nb, 16u);
    EXPECT_EQ(b, static_cast<void *>(static_cast<uint8_t *>(a) - 48));
    for (int i = 0; i < 8; ++i) static_cast<int16_t *>(a)[i] = int16_t(100 + i);
    for (int i = 0; i < 8; ++i) static_cast<int16_t *>(b)[i] = int16_t(200 + i);
    host_voice_unlock(v);

    EXPECT_FALSE(host_voice_lock(v, 64, 2, &a, &na, &b, &nb));  // offset past the end
    EXPECT_FALSE(host_voice_lock(v, 0, 66, &a, &na, &b, &nb));  // more than the ring
    EXPECT_FALSE(host_voice_lock(v, 0, 0, &a, &na, &b, &nb));

    host_voice_play_looping(v);
    std::vector<int16_t> out = run(64);  // two rounds of 32 frames
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[2 * i], 200 + i);
        EXPECT_EQ(out[2 * (24 + i)], 100 + i);
        EXPECT_EQ(out[2 * (32 + 24 + i) + 1], 100 + i);
    }
    EXPECT_EQ(out[2 * 10], 0);
}

TEST_F(CaptureTest, CaptureAdvancesWithTheVirtualClock) {
    ASSERT_TRUE(host_clock_is_virtual());
    constant_ring(5);
    size_t before = host_audio_capture_frames();
    host_clock_advance(10);
    EXPECT_EQ(host_audio_capture_frames() - before, 441u);
    host_clock_advance(1000);
    EXPECT_EQ(host_audio_capture_frames() - before, 441u + 44100u);
    int16_t last[2];
    ASSERT_EQ(host_audio_capture_read(before + 44540, 1, last), 1u);
    EXPECT_EQ(last[0], 5);
}

TEST(HostAudioOpen, InjectedFailureIsReportedOnceThenOpenWorks) {
    bool was_open = host_audio_is_open();  // other tests' output may hold it
    host_audio_fail_next_open(HOST_AUDIO_BAD_FORMAT);
    EXPECT_EQ(host_audio_open(), HOST_AUDIO_BAD_FORMAT);
    EXPECT_EQ(host_audio_is_open(), was_open);
    ASSERT_EQ(host_audio_open(), HOST_AUDIO_OK);
    EXPECT_TRUE(host_audio_is_open());
    host_audio_close();
    EXPECT_EQ(host_audio_is_open(), was_open);
}

TEST(HostAudioOpen, NoneBackEndHasNoDriverAndOutputIsDropped) {
    std::string saved = getenv("HOST_AUDIO") ? getenv("HOST_AUDIO") : "";
    host_shutdown();
    setenv("HOST_AUDIO", "none", 1);
    host_init_options options{"audiotest", nullptr, HOST_CHARSET_UTF8};
    host_init(&options);
    EXPECT_EQ(host_audio_backend(), HOST_AUDIO_NONE);
    EXPECT_EQ(host_audio_open(), HOST_AUDIO_NO_DRIVER);
    EXPECT_FALSE(host_audio_is_open());
    int16_t frames[4] = {1, 2, 3, 4};
    host_audio_output(frames, 2);
    EXPECT_FALSE(host_audio_is_open());
    host_shutdown();
    setenv("HOST_AUDIO", saved.c_str(), 1);
    host_init(&options);
    EXPECT_EQ(host_audio_backend(), HOST_AUDIO_CAPTURE);
}

TEST_F(CaptureTest, OutputFramesAreKeptInOrderAndTaken) {
    host_audio_capture_take(nullptr, host_audio_captured());
    int16_t frames[6] = {10, -10, 20, -20, 30, -30};
    host_audio_output(frames, 2);
    host_audio_output(frames + 4, 1);
    host_audio_capture_run(4);
    ASSERT_EQ(host_audio_captured(), 4u);
    int16_t got[8];
    EXPECT_EQ(host_audio_capture_take(got, 2), 2u);
    EXPECT_EQ(got[0], 10);
    EXPECT_EQ(got[3], -20);
    EXPECT_EQ(host_audio_capture_take(got, 8), 2u);
    EXPECT_EQ(got[0], 30);
    EXPECT_EQ(got[1], -30);
    EXPECT_EQ(got[2], 0);
    EXPECT_EQ(host_audio_captured(), 0u);
}

}  // namespace

TEST_F(CaptureTest, MutedOutputIsSilentWhileVoicesStillAdvance) {
    host_voice_format f{HOST_AUDIO_RATE, 1, HOST_PCM_S16};
    std::vector<int16_t> data(441, 8000);
    host_voice *v = track(host_voice_create());
    host_voice_set_data(v, &f, data.data(), uint32_t(data.size() * 2));
    host_voice_start(v);
    host_audio_set_muted(true);
    EXPECT_TRUE(host_audio_is_muted());
    std::vector<int16_t> muted = run(300);
    host_audio_set_muted(false);
    for (int16_t s : muted) ASSERT_EQ(s, 0);
    // The voice went on under the mute: what is left of it plays now.
    std::vector<int16_t> after = run(200);
    EXPECT_EQ(after[0], 8000);
    EXPECT_EQ(after[2 * 140], 8000);
    EXPECT_EQ(after[2 * 141], 0);
    EXPECT_EQ(host_voice_get_status(v), HOST_VOICE_DONE);
}

TEST(HostAudioOpen, EveryStatusHasAText) {
    EXPECT_STREQ(host_audio_status_text(HOST_AUDIO_OK), "");
    for (host_audio_status s : {HOST_AUDIO_NO_DRIVER, HOST_AUDIO_DEVICE_BUSY, HOST_AUDIO_NO_OUTPUT, HOST_AUDIO_BAD_FORMAT})
        EXPECT_GT(std::strlen(host_audio_status_text(s)), 10u) << s;
    EXPECT_STRNE(host_audio_status_text(HOST_AUDIO_DEVICE_BUSY), host_audio_status_text(HOST_AUDIO_NO_OUTPUT));
}

TEST(HostAudioOpen, OneDeviceWithTheFourMonoFormatsWhileOpen) {
    bool was_open = host_audio_is_open();
    ASSERT_EQ(host_audio_open(), HOST_AUDIO_OK);
    EXPECT_EQ(host_audio_device_count(), 1);
    EXPECT_EQ(host_audio_device_formats(), uint32_t(HOST_AUDIO_FORMATS_ALL));
    host_audio_set_device_formats(HOST_AUDIO_FORMAT_22K_8 | HOST_AUDIO_FORMAT_11K_16);
    EXPECT_EQ(host_audio_device_formats(), uint32_t(HOST_AUDIO_FORMAT_22K_8 | HOST_AUDIO_FORMAT_11K_16));
    host_audio_set_device_formats(HOST_AUDIO_FORMATS_ALL);
    host_audio_close();
    if (!was_open) {
        EXPECT_EQ(host_audio_device_count(), 0);
        EXPECT_EQ(host_audio_device_formats(), 0u);
    }
}

// Between the sounds the output is silence, whatever the buffer held: a
// voice that ends part way through a block, then whole blocks with no voice.
TEST_F(CaptureTest, SilenceAfterAVoiceEndsFillsTheCallersBuffer) {
    host_voice_format f{HOST_AUDIO_RATE, 1, HOST_PCM_S16};
    std::vector<int16_t> data(300, -1200);
    host_voice *v = track(host_voice_create());
    host_voice_set_data(v, &f, data.data(), uint32_t(data.size() * 2));
    host_voice_start(v);
    std::vector<int16_t> out(2 * 5000, 0x5A5A);
    host_audio_render(out.data(), 5000);
    for (size_t i = 0; i < 2 * 300; ++i) ASSERT_EQ(out[i], -1200) << i;
    for (size_t i = 2 * 300; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(host_voice_get_status(v), HOST_VOICE_DONE);
    std::fill(out.begin(), out.end(), int16_t(0x5A5A));
    host_audio_render(out.data(), 5000);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

// Minutes of output are kept sample for sample, in order: a ramp voice
// heard over many capture runs reads back whole from the first frame on.
TEST_F(CaptureTest, LongCaptureIsKeptWholeAndInOrder) {
    host_voice_format f{HOST_AUDIO_RATE, 1, HOST_PCM_S16};
    std::vector<int16_t> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i * 31 - 15000);
    host_voice *v = track(host_voice_create());
    host_voice_set_data(v, &f, ramp.data(), uint32_t(ramp.size() * 2));
    host_voice_set_loop_count(v, 0);
    host_voice_start(v);
    const size_t first = host_audio_capture_frames();
    const size_t total = size_t(HOST_AUDIO_RATE) * 130;  // past several regrowths of the kept buffer
    for (size_t done = 0; done < total; done += 7919) host_audio_capture_run(std::min<size_t>(7919, total - done));
    ASSERT_GE(host_audio_capture_frames() - first, total);
    std::vector<int16_t> got(2 * 4096);
    for (size_t at : {size_t(0), size_t(4095), total / 3, total - 4096}) {
        ASSERT_EQ(host_audio_capture_read(first + at, 4096, got.data()), 4096u) << at;
        for (size_t k = 0; k < 4096; ++k) {
            const int16_t want = ramp[(at + k) % ramp.size()];
            ASSERT_EQ(got[2 * k], want) << at + k;
            ASSERT_EQ(got[2 * k + 1], want) << at + k;
        }
    }
}

// Taking from the front and keeping on: what is left stays in order while
// later output is kept after it, up to ten minutes kept at once; output
// past that is counted but not kept, the kept frames stay one unbroken
// stretch, and reads outside it give nothing. A ramp voice plays in some
// stretches and is stopped in others (silence mixes quickly), so each
// frame's value tells where it came from.
TEST_F(CaptureTest, TakingFromTheFrontKeepsTheRestInOrderUpToTenMinutes) {
    host_voice_format f{HOST_AUDIO_RATE, 1, HOST_PCM_S16};
    std::vector<int16_t> ramp(997);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i * 29 - 14000);
    host_voice *v = track(host_voice_create());
    host_voice_set_data(v, &f, ramp.data(), uint32_t(ramp.size() * 2));
    host_voice_set_loop_count(v, 0);
    host_voice_start(v);
    host_voice_stop(v);
    const size_t first = host_audio_capture_frames();
    const size_t second = size_t(HOST_AUDIO_RATE);
    // The stretches mixed: [from, to) with the ramp playing from `played`.
    struct Stretch {
        size_t from, to;
        bool playing;
        size_t played;
    };
    std::vector<Stretch> mixed;
    size_t played = 0;
    auto mix = [&](size_t frames, bool playing) {
        if (playing) host_voice_resume(v);
        else host_voice_stop(v);
        const size_t from = mixed.empty() ? 0 : mixed.back().to;
        mixed.push_back({from, from + frames, playing, played});
        for (size_t done = 0; done < frames; done += 7919) host_audio_capture_run(std::min<size_t>(7919, frames - done));
        if (playing) played += frames;
    };
    auto want = [&](size_t at) -> int16_t {
        for (const Stretch &s : mixed)
            if (at >= s.from && at < s.to) return s.playing ? ramp[(s.played + at - s.from) % ramp.size()] : 0;
        ADD_FAILURE() << "frame " << at << " was not mixed";
        return 0;
    };
    // got holds frames from `at` (counted from `first`) on; its first and
    // last 4096 frames are checked (checking minutes of frames one by one
    // would make this test slow).
    auto expect_mixed = [&](const std::vector<int16_t> &got, size_t frames, size_t at) {
        for (size_t k = 0; k < frames; k = k + 1 == 4096 && frames > 8192 ? frames - 4096 : k + 1) {
            const int16_t w = want(at + k);
            if (got[2 * k] != w || got[2 * k + 1] != w) {
                ADD_FAILURE() << "frame " << at + k << ": " << got[2 * k] << " " << got[2 * k + 1] << ", not " << w;
                return;
            }
        }
    };
    mix(60 * second, true);
    mix(300 * second, false);
    mix(40 * second, true);
    ASSERT_EQ(host_audio_captured(), 400 * second);
    // Three hundred seconds taken in odd pieces, each in order.
    std::vector<int16_t> got(2 * 100003);
    size_t taken = 0;
    while (taken < 300 * second) {
        const size_t n = std::min<size_t>(100003, 300 * second - taken);
        ASSERT_EQ(host_audio_capture_take(got.data(), n), n);
        expect_mixed(got, n, taken);
        taken += n;
    }
    EXPECT_EQ(host_audio_captured(), 100 * second);
    // 350 s more is more than is left after the kept stretch's start.
    mix(300 * second, false);
    mix(50 * second, true);
    ASSERT_EQ(host_audio_captured(), 450 * second);
    for (size_t at : {300 * second, 360 * second - 5, 399 * second + 7, 400 * second - 4096, 700 * second - 9,
                      750 * second - 4096}) {
        ASSERT_EQ(host_audio_capture_read(first + at, 4096, got.data()), 4096u) << at;
        expect_mixed(got, 4096, at);
    }
    // Past ten minutes kept, the output is no longer kept.
    mix(150 * second, false);
    mix(50 * second, true);
    EXPECT_EQ(host_audio_capture_frames() - first, 950 * second);
    ASSERT_EQ(host_audio_captured(), 600 * second);
    ASSERT_EQ(host_audio_capture_read(first + 900 * second - 4096, 4096, got.data()), 4096u);
    expect_mixed(got, 4096, 900 * second - 4096);
    EXPECT_EQ(host_audio_capture_read(first + 900 * second, 4096, got.data()), 0u);
    EXPECT_EQ(host_audio_capture_read(first + 300 * second - 1, 1, got.data()), 0u);
    // Room made by taking is not filled with output that would not follow
    // what is kept; once everything kept is taken, keeping starts again at
    // the output of then.
    ASSERT_EQ(host_audio_capture_take(got.data(), 100003), 100003u);
    expect_mixed(got, 100003, 300 * second);
    mix(second, true);
    ASSERT_EQ(host_audio_captured(), 600 * second - 100003);
    EXPECT_EQ(host_audio_capture_read(first + 900 * second, 4096, got.data()), 0u);
    while (host_audio_capture_take(got.data(), 100003) > 0) {
    }
    mix(second, true);
    ASSERT_EQ(host_audio_captured(), second);
    EXPECT_EQ(host_audio_capture_read(first + 951 * second - 1, 1, got.data()), 0u);
    ASSERT_EQ(host_audio_capture_read(first + 951 * second, 4096, got.data()), 4096u);
    expect_mixed(got, 4096, 951 * second);
}
