// One-shot, looping and streamed voices: rates, formats, loop counts and
// end-of-sample callbacks.
#include "audio_fixture.h"

namespace {

// Plays small known sample buffers through one-shot, looping and streamed voices and compares the
// mixed frames with expected values or with another voice's output. The tests register voices with
// track, so the fixture destroys them afterwards, and run mixes and returns interleaved frames:
// frame i's left sample is out[2 * i]. Data sizes and positions are in bytes, two per mono 16-bit
// frame. Callbacks count into an Ends passed as the user pointer, which shows an end reported
// twice or not at all.
struct Ends {
    int starts = 0, ends = 0;
};
void on_start(host_voice *, void *user) { ++static_cast<Ends *>(user)->starts; }
void on_end(host_voice *, void *user) { ++static_cast<Ends *>(user)->ends; }

TEST_F(CaptureTest, OneShotPlaysOnceThenCallsBackAndFallsSilent) {
    std::vector<int16_t> data(100, 1000);
    host_voice_format f{HOST_AUDIO_RATE, 1, HOST_PCM_S16};
    host_voice *v = track(host_voice_create());
    EXPECT_EQ(host_voice_get_status(v), HOST_VOICE_FREE);
    host_voice_set_data(v, &f, data.data(), 200);
    Ends ends;
    host_voice_set_callbacks(v, on_start, on_end, &ends);
    EXPECT_EQ(host_voice_get_status(v), HOST_VOICE_STOPPED);
    host_voice_start(v);
    EXPECT_EQ(host_audio_active_voices(), 1);
    std::vector<int16_t> out = run(150);
    EXPECT_EQ(out[2 * 99], 1000);
    EXPECT_EQ(out[2 * 100], 0);
    EXPECT_EQ(host_voice_get_status(v), HOST_VOICE_DONE);
    EXPECT_EQ(ends.starts, 1);
    EXPECT_EQ(ends.ends, 1);
    // Mixing on past the end must not report it again.
    run(50);
    EXPECT_EQ(ends.ends, 1);
    EXPECT_EQ(host_audio_active_voices(), 0);
}

TEST_F(CaptureTest, LoopCountsAndStopResume) {
    struct Case {
        uint32_t loops;
        // The buffer holds 100 frames, so 3 loops sound for 300; a count of 0 repeats without end
        // and fills all 500.
        size_t sounding;  // frames of sound out of 500
    } cases[] = {{1, 100}, {3, 300}, {0, 500}};
    std::vector<int16_t> data(100, 7);
    host_voice_format f{HOST_AUDIO_RATE, 1, HOST_PCM_S16};
    for (const Case &c : cases) {
        host_voice *v = track(host_voice_create());
        host_voice_set_data(v, &f, data.data(), 200);
        host_voice_set_loop_count(v, c.loops);
        host_voice_start(v);
        std::vector<int16_t> out = run(500);
        size_t n = 0;
        for (size_t i = 0; i < 500; ++i) n += out[2 * i] == 7;
        EXPECT_EQ(n, c.sounding) << "loops " << c.loops;
        EXPECT_EQ(host_voice_get_status(v), c.loops ? HOST_VOICE_DONE : HOST_VOICE_PLAYING);
        // The endless voice would otherwise keep sounding in later runs.
        host_voice_end(v);
    }

    // The last case's voice, the endless one; the wrap checked at the end relies on that case
    // staying last.
    host_voice *v = voices_.back();
    host_voice_start(v);
    run(30);
    host_voice_stop(v);
    // 30 frames of 2 bytes.
    EXPECT_EQ(host_voice_position(v), 60u);
    EXPECT_EQ(run(10)[0], 0);
    host_voice_resume(v);
    std::vector<int16_t> out = run(10);
    EXPECT_EQ(out[0], 7);
    // 60 + 20: the 10 frames mixed while stopped did not move the position.
    EXPECT_EQ(host_voice_position(v), 80u);
    // Byte 198 is the last frame, so the second frame mixed is frame 0 again and the position ends
    // at 2.
    host_voice_set_position(v, 198);
    out = run(2);
    EXPECT_EQ(out[2], 7);
    EXPECT_EQ(host_voice_position(v), 2u);  // looped round
}

TEST_F(CaptureTest, RatesAndFormatsAreConvertedToTheOutput) {
    // A ramp at half the output rate: every other output frame interpolates.
    int16_t ramp[] = {0, 100, 200, 300};
    host_voice_format half{HOST_AUDIO_RATE / 2, 1, HOST_PCM_S16};
    host_voice *v = track(host_voice_create());
    host_voice_set_data(v, &half, ramp, sizeof ramp);
    host_voice_start(v);
    std::vector<int16_t> out = run(10);
    // Four samples last eight output frames. The last one has no successor to blend with, so 300
    // is held for a second frame before silence.
    int expect[] = {0, 50, 100, 150, 200, 250, 300, 300, 0, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[2 * i], expect[i]) << i;
    EXPECT_EQ(host_voice_rate(v), uint32_t(HOST_AUDIO_RATE / 2));
    host_voice_end(v);

    // 8-bit unsigned stereo, and signed 8-bit mono.
    uint8_t u8[] = {0x80 + 10, 0x80 - 20};
    host_voice_format fu{HOST_AUDIO_RATE, 2, HOST_PCM_U8};
    host_voice *s = track(host_voice_create());
    host_voice_set_data(s, &fu, u8, 2);
    host_voice_start(s);
    out = run(2);
    EXPECT_EQ(out[0], 10 * 256);
    EXPECT_EQ(out[1], -20 * 256);
    EXPECT_EQ(out[2], 0);

    int8_t s8[] = {-5};
    host_voice_format fs{HOST_AUDIO_RATE, 1, HOST_PCM_S8};
    host_voice_set_data(s, &fs, s8, 1);
    host_voice_start(s);
    out = run(1);
    EXPECT_EQ(out[0], -5 * 256);
    EXPECT_EQ(out[1], -5 * 256);

    // Doubling the rate of a playing voice skips every other sample.
    int16_t seq[] = {1, 2, 3, 4, 5, 6};
    host_voice_format mono{HOST_AUDIO_RATE, 1, HOST_PCM_S16};
    host_voice_set_data(s, &mono, seq, sizeof seq);
    // Set after the data, whose format brings a rate of its own. Reading at 0, 2 and 4 gives 1, 3
    // and 5; the fourth frame is past the end.
    host_voice_set_rate(s, 2 * HOST_AUDIO_RATE);
    host_voice_start(s);
    out = run(4);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[4], 5);
    EXPECT_EQ(out[6], 0);
}

// Mono 16-bit data at another rate has a path of its own: it must sound
// exactly as the same data as stereo (the general path), looping included,
// at several rates and gains.
TEST_F(CaptureTest, ResampledMonoMatchesTheGeneralPathExactly) {
    std::vector<int16_t> mono(997), stereo(2 * 997);
    uint32_t seed = 7;
    // A fixed seed gives the same noise on every run; neighbouring samples differ widely, so a
    // slip in position or blending shows.
    for (size_t i = 0; i < mono.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        mono[i] = static_cast<int16_t>(seed >> 16);
        stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    }
    for (uint32_t rate : {8000u, 11025u, 22050u, 30001u, 96000u}) {
        SCOPED_TRACE(rate);
        host_voice_format fm{rate, 1, HOST_PCM_S16}, fs{rate, 2, HOST_PCM_S16};
        host_voice *a = track(host_voice_create());
        host_voice_set_data(a, &fm, mono.data(), uint32_t(mono.size() * 2));
        host_voice_set_loop_count(a, 3);
        host_voice_set_volume(a, -600);
        host_voice_start(a);
        // Long enough for a loop wrap at every rate: at 8000 Hz one pass of 997 samples lasts
        // about 5496 frames. At 22050 Hz and above the end of the third pass falls inside too.
        std::vector<int16_t> one = run(6000);
        // At the low rates the voice is still playing here and would mix into the second
        // recording.
        host_voice_end(a);
        host_voice *b = track(host_voice_create());
        host_voice_set_data(b, &fs, stereo.data(), uint32_t(stereo.size() * 2));
        host_voice_set_loop_count(b, 3);
        host_voice_set_volume(b, -600);
        host_voice_start(b);
        std::vector<int16_t> other = run(6000);
        host_voice_end(b);
        EXPECT_EQ(one, other);
    }
}

TEST_F(CaptureTest, StreamPlaysInOrderWaitsWhenDryAndEndsOnRequest) {
    host_voice_format f{HOST_AUDIO_RATE, 1, HOST_PCM_S16};
    host_voice *v = track(host_voice_create_stream(&f, false));
    Ends ends;
    host_voice_set_callbacks(v, nullptr, on_end, &ends);
    std::vector<int16_t> chunk(3000);
    // Values start at 1, so a 0 in the output can only be silence.
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = int16_t(i + 1);
    ASSERT_TRUE(host_voice_stream_write(v, chunk.data(), 6000));
    host_voice_start(v);
    std::vector<int16_t> out = run(2000);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2 * 1999], 2000);
    // 1000 samples left, in bytes.
    EXPECT_EQ(host_voice_stream_queued(v), 2000u);
    ASSERT_TRUE(host_voice_stream_write(v, chunk.data(), 6000));  // wraps and grows the queue
    // The 1000 samples left (2001 to 3000) come first, then the new 3000, then 1000 frames of
    // silence.
    out = run(5000);
    EXPECT_EQ(out[0], 2001);
    EXPECT_EQ(out[2 * 1000], 1);
    EXPECT_EQ(out[2 * 3999], 3000);
    EXPECT_EQ(out[2 * 4000], 0);  // dry: silence, still playing
    EXPECT_EQ(host_voice_get_status(v), HOST_VOICE_PLAYING);
    EXPECT_EQ(ends.ends, 0);
    // With the queue already dry, the end is reported at once, without another run, and later
    // writes are refused.
    host_voice_stream_end(v);
    EXPECT_EQ(host_voice_get_status(v), HOST_VOICE_DONE);
    EXPECT_EQ(ends.ends, 1);
    EXPECT_FALSE(host_voice_stream_write(v, chunk.data(), 2));

    // Created with true, the stream ends by itself once its 10 frames have played; the shared
    // count goes from 1 to 2.
    host_voice *w = track(host_voice_create_stream(&f, true));
    host_voice_set_callbacks(w, nullptr, on_end, &ends);
    host_voice_stream_write(w, chunk.data(), 20);
    host_voice_start(w);
    run(20);
    EXPECT_EQ(host_voice_get_status(w), HOST_VOICE_DONE);
    EXPECT_EQ(ends.ends, 2);
}

}  // namespace
