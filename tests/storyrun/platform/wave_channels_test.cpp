// The four channels and the mixing thread on the capture back end, with the
// virtual clock stepped by the test: every step of 250 ms wakes the thread
// for exactly one pass, and the captured output is checked sample by sample.
#include "wave_sounds.h"

#include "host/audio.h"
#include "host/bytes.h"
#include "host/clock.h"
#include "host/fatal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr size_t kSeg = WAVE_SEGMENT_SAMPLES;

class WaveChannels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_clock_is_virtual());
        wave_init_sound();
        ASSERT_TRUE(wave_sound_ready());
        host_audio_capture_set_lead(256);
        settle(0);
    }
    void TearDown() override {
        wave_shutdown_sound();
        host_fatal_throw(false);
    }
    // Waits until the thread has made a pass after `before` and sleeps again.
    void settle(uint32_t before) {
        ASSERT_TRUE(wave_wait_for_pass(before, 10000));
        ASSERT_TRUE(host_clock_wait_for_sleepers(1, 10000));
    }
    // Moves the clock on by ms (at least one refill period): one pass.
    void pass(uint64_t ms = WAVE_REFILL_MS) {
        uint32_t before = wave_mixing_passes();
        host_clock_advance(ms);
        settle(before);
    }
    // The left channel of the capture from frame `first`, n frames.
    std::vector<int16_t> left(size_t first, size_t n) {
        std::vector<int16_t> both(2 * n);
        EXPECT_EQ(host_audio_capture_read(first, n, both.data()), n);
        std::vector<int16_t> l(n);
        for (size_t i = 0; i < n; ++i) l[i] = both[2 * i];
        return l;
    }
    // Checks that from frame `first` the output is segment values
    // first_value, first_value + 1, ... for `segments` segments.
    void expect_segments(size_t first, int first_value, int segments, const char *what) {
        std::vector<int16_t> l = left(first, size_t(segments) * kSeg);
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i] != segment_value(first_value + int(i / kSeg))) {
                ADD_FAILURE() << what << ": frame " << i << " is " << l[i] << ", expected segment "
                              << first_value + int(i / kSeg);
                return;
            }
    }
};

TEST_F(WaveChannels, OneShotPlaysItsSegmentsThenSilenceAndRetires) {
    auto s = make_sound(3);
    size_t start = host_audio_capture_frames();
    wave_play_theme(&s->ref);
    EXPECT_EQ(wave_is_playing(&s->ref), 1);
    EXPECT_EQ(wave_is_file_theme_playing(nullptr), 1);
    pass();  // 250 ms: the end came at about 139 ms
    expect_segments(start, 0, 3, "one-shot");
    std::vector<int16_t> after = left(start + 3 * kSeg, 11025 - 3 * kSeg);
    EXPECT_EQ(std::count(after.begin(), after.end(), 0), long(after.size()));
    EXPECT_EQ(wave_is_playing(&s->ref), 0);
    SoundChannel c = wave_channel_snapshot(2);
    EXPECT_EQ(c.active, 0);
    EXPECT_EQ(c.current, nullptr);
    pass();
    std::vector<int16_t> later = left(start + 11025, 11025);
    EXPECT_EQ(std::count(later.begin(), later.end(), 0), long(later.size()));
}

TEST_F(WaveChannels, SoundWithoutSegmentsRetiresAfterItsEnd) {
    auto s = make_sound(0);
    wave_play_voice(&s->ref);
    EXPECT_EQ(wave_voice_done(), 0);
    host_clock_advance(100);  // before the end (about 743 ms away) nothing retires
    EXPECT_EQ(wave_voice_done(), 0);
    pass(650);
    pass(250);
    EXPECT_EQ(wave_voice_done(), 1);
}

TEST_F(WaveChannels, LoopPlaysSeamlesslyAcrossRefillsUntilStopped) {
    auto s = make_sound(5);
    wave_set_loop(&s->ref, 1);
    EXPECT_EQ(wave_get_loop(&s->ref), 1);
    size_t start = host_audio_capture_frames();
    wave_play_theme(&s->ref);
    for (int i = 0; i < 12; ++i) pass();
    std::vector<int16_t> l = left(start, 3 * 44100);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_EQ(l[i], segment_value(int(i / kSeg) % 5)) << "frame " << i;
    EXPECT_EQ(wave_is_playing(&s->ref), 1);
    wave_stop_sound(&s->ref);
    EXPECT_EQ(wave_is_playing(&s->ref), 0);
    EXPECT_EQ(wave_channel_snapshot(2).current, &s->ref);  // a stopped channel keeps its sound
    size_t stopped = host_audio_capture_frames();
    pass();
    std::vector<int16_t> quiet = left(stopped, 11025);
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), 0), long(quiet.size()));
}

TEST_F(WaveChannels, ChainPlaysEachSoundInTurnThenRetires) {
    auto a = make_sound(2, 0, "a", 0);
    auto empty = make_sound(0, 0, "e");
    auto b = make_sound(3, 0, "b", 20);
    a->ref.next = &empty->ref;  // a sound without segments is passed over
    empty->ref.next = &b->ref;
    EXPECT_EQ(wave_get_loop(&a->ref), 1);
    size_t start = host_audio_capture_frames();
    wave_play_voice(&a->ref);
    pass();
    expect_segments(start, 0, 2, "first sound");
    expect_segments(start + 2 * kSeg, 20, 3, "second sound");
    std::vector<int16_t> after = left(start + 5 * kSeg, 11025 - 5 * kSeg);
    EXPECT_EQ(std::count(after.begin(), after.end(), 0), long(after.size()));
    EXPECT_EQ(wave_is_playing(&b->ref), 1);  // ends at about 232 ms: retires at the next pass
    pass();
    EXPECT_EQ(wave_voice_done(), 1);
    EXPECT_EQ(wave_is_playing(&b->ref), 0);
}

TEST_F(WaveChannels, ChainOfSoundsWithoutSegmentsEndsInSilence) {
    auto a = make_sound(0, 0, "a");
    auto b = make_sound(0, 0, "b");
    a->ref.next = &b->ref;
    b->ref.next = &a->ref;  // a cycle with no data at all must not hang the writer
    size_t start = host_audio_capture_frames();
    wave_play_theme(&a->ref);
    for (int i = 0; i < 4; ++i) pass();
    std::vector<int16_t> l = left(start, 44100);
    EXPECT_EQ(std::count(l.begin(), l.end(), 0), long(l.size()));
    EXPECT_EQ(wave_is_file_theme_playing(nullptr), 0);
}

TEST_F(WaveChannels, LatePassRestartsFromTheNextUnwrittenSegment) {
    auto s = make_sound(60);
    wave_play_theme(&s->ref);
    pass();
    int32_t next = wave_channel_snapshot(2).position;
    pass(1000);  // the thread wakes long after its deadline
    size_t restart = host_audio_capture_frames();
    SoundChannel c = wave_channel_snapshot(2);
    EXPECT_EQ(c.position, next + 16);
    EXPECT_EQ(c.write_segment, 0);
    pass();
    expect_segments(restart, next, 4, "after the restart");
}

TEST_F(WaveChannels, PauseSilencesAndResumeGoesOnAfterTheLastWrittenSegment) {
    auto s = make_sound(60);
    wave_play_theme(&s->ref);
    pass();
    wave_pause_all();
    size_t paused = host_audio_capture_frames();
    int32_t next = wave_channel_snapshot(2).position;
    pass();
    pass();
    EXPECT_EQ(wave_channel_snapshot(2).position, next);  // no refills while paused
    EXPECT_EQ(wave_is_playing(&s->ref), 1);
    std::vector<int16_t> quiet = left(paused, 22050);
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), 0), long(quiet.size()));
    wave_resume_all();
    pass();
    size_t resumed = host_audio_capture_frames();
    pass();
    // The restart happened at the pass: its output starts where that pass left the capture.
    (void)resumed;
    std::vector<int16_t> l = left(paused + 3 * 11025, kSeg);
    EXPECT_EQ(l[0], segment_value(next));
}

TEST_F(WaveChannels, RestartingATheme) {
    auto first = make_sound(40, 0, "first", 0);
    auto second = make_sound(40, 0, "second", 30);
    wave_play_theme(&first->ref);
    pass();
    size_t cut = host_audio_capture_frames();
    wave_play_theme(&second->ref);  // cuts the old theme at once, from the start
    pass();
    expect_segments(cut, 30, 3, "new theme");
}

TEST_F(WaveChannels, EffectAllocationByPriority) {
    enum Mode { PLAY, RESTART };
    struct Case {
        int32_t p0, p1;  // priorities on channels 0 and 1; -1: inactive
        int32_t s;
        Mode mode;
        int expect;  // channel that takes the new sound, -1 none
    } cases[] = {
        {7, 5, 9, PLAY, 0},     {7, 5, 9, RESTART, 1},  {7, 5, 4, PLAY, -1},    {7, 5, 4, RESTART, -1},
        {7, 5, 5, PLAY, -1},    {7, 5, 5, RESTART, 1},  {7, 5, 7, PLAY, -1},    {7, 5, 7, RESTART, 0},
        {7, -1, 3, PLAY, 1},    {7, -1, 3, RESTART, 1}, {-1, -1, 3, PLAY, 0},   {7, 7, 9, RESTART, 1},
        {7, 7, 9, PLAY, 0},     {-5, 5, -4, PLAY, 0},   {-5, 5, -6, RESTART, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.p0 << "/" << c.p1 << " new " << c.s << (c.mode == PLAY ? " play" : " restart"));
        wave_stop_channels(1, 1, 0, 0);
        auto a = make_sound(4, c.p0, "a");
        auto b = make_sound(4, c.p1, "b");
        auto s = make_sound(4, c.s, "s");
        a->ref.next = &a->ref;
        b->ref.next = &b->ref;
        if (c.p0 >= -50 && c.p0 != -1) wave_play_effect(&a->ref);
        if (c.p1 != -1) {
            if (c.p1 == c.p0) b->ref.priority = c.p0 - 1;  // placed first, renumbered after
            wave_play_effect(&b->ref);
            wave_set_priority(&b->ref, c.p1);
        }
        ASSERT_EQ(wave_channel_snapshot(0).active, c.p0 != -1);
        ASSERT_EQ(wave_channel_snapshot(1).active, c.p1 != -1);
        if (c.mode == PLAY)
            wave_play_effect(&s->ref);
        else
            wave_play_effect_restart(&s->ref);
        int got = wave_channel_snapshot(0).current == &s->ref ? 0 : wave_channel_snapshot(1).current == &s->ref ? 1 : -1;
        EXPECT_EQ(got, c.expect);
        wave_stop_channels(1, 1, 0, 0);
    }
}

TEST_F(WaveChannels, EffectSoundReportsTheHigherPriority) {
    auto a = make_sound(40, 3, "low");
    auto b = make_sound(40, 8, "high");
    wave_play_effect(&a->ref);
    wave_play_effect(&b->ref);
    uint8_t name[256];
    VirtualFile *file = reinterpret_cast<VirtualFile *>(1);
    ResourceId id = -1;
    wave_get_effect_sound(name, &file, &id);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), "high");
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(id, 8);
    wave_get_channel0_sound(name, &file, &id);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), "low");
    wave_get_voice_sound(name, &file, &id);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(id, 0);
}

TEST_F(WaveChannels, VolumeAndPanOfAPlayingSound) {
    auto s = make_sound(40);
    wave_play_voice(&s->ref);
    wave_set_volume(&s->ref, 64);
    wave_set_pan(&s->ref, 255);  // hard right: the left side is silent
    EXPECT_EQ(wave_get_volume(&s->ref), 64);
    EXPECT_EQ(wave_get_pan(&s->ref), 255);
    size_t at = host_audio_capture_frames();
    pass();
    int16_t frame[2];
    ASSERT_EQ(host_audio_capture_read(at + 100, 1, frame), 1u);
    EXPECT_EQ(frame[0], 0);
    EXPECT_NEAR(frame[1], segment_value(0) * std::pow(10.0, -1382 / 2000.0), 2.0);
}

TEST_F(WaveChannels, MasterVolumeScaleOfNine) {
    EXPECT_EQ(wave_get_master_volume(), 9);
    for (int16_t level = 0; level <= 9; ++level) {
        wave_set_master_volume(level);
        EXPECT_EQ(wave_get_master_volume(), level);
        EXPECT_EQ(host_audio_master(), uint32_t(65535.0 * level / 9 + 0.5));
    }
    wave_set_master_volume(12);
    EXPECT_EQ(wave_get_master_volume(), 9);
    auto s = make_sound(40);
    wave_play_theme(&s->ref);
    wave_set_master_volume(3);
    size_t at = host_audio_capture_frames();
    pass();
    int16_t frame[2];
    ASSERT_EQ(host_audio_capture_read(at + 10, 1, frame), 1u);
    EXPECT_NEAR(frame[0], segment_value(0) / 3.0, 1.0);
    wave_set_master_volume(9);
}

TEST_F(WaveChannels, UndecodableSegmentOnTheThreadStopsTheChannelAndIsReported) {
    auto s = make_sound(30, 0, "run", 0, WAVE_CODING_RUN);
    ASSERT_EQ(wave_check_sound_data(s->data.data(), s->data.size()), 0);
    // Spoil segment 20 after the check: its last code now runs past the end.
    uint32_t next_offset = le_load_u32(s->data.data() + WAVE_OFF_TABLE + 4 * 21);
    s->data[next_offset - 1] = 0xFF;
    ASSERT_EQ(wave_check_sound_data(s->data.data(), s->data.size()), 111);
    host_fatal_throw(true);
    wave_play_theme(&s->ref);  // segments 0..15 are fine
    pass();                    // the thread meets segment 20
    pass();
    EXPECT_THROW(wave_is_playing(&s->ref), host_fatal_error);
    EXPECT_EQ(wave_is_playing(&s->ref), 0);  // reported once; the channel stopped
    EXPECT_EQ(wave_channel_snapshot(2).active, 0);
}

TEST_F(WaveChannels, UndecodableSegmentAtAStartStopsOnTheMainThread) {
    auto s = make_sound(4, 0, "run", 0, WAVE_CODING_RUN);
    uint32_t next_offset = le_load_u32(s->data.data() + WAVE_OFF_TABLE + 4 * 3);
    s->data[next_offset - 1] = 0xFF;
    host_fatal_throw(true);
    EXPECT_THROW(wave_play_theme(&s->ref), host_fatal_error);
    EXPECT_EQ(wave_channel_snapshot(2).active, 0);
}

}  // namespace
