#pragma once
// The Tracks fixture: a World whose title folder gets sound-track files
// made by the track writer, with sounds of constant sample values so that
// captured output tells which sound plays, and the mixing thread stepped by
// the virtual clock one refill pass at a time.
#include <string>
#include <vector>

#include "host/audio.h"
#include "host/clock.h"
#include "platform/wave_decode.h"
#include "sound_encode.h"
#include "track_writer.h"
#include "world/idle.h"
#include "world/soun.h"
#include "world/soun_internal.h"
#include "world_fixture.h"

// 'SOUN' data of `segments` channel segments at 44100 Hz whose every sample
// is `value` (a multiple of 512, which the delta coding keeps exactly).
inline std::vector<uint8_t> tracks_tone(int segments, int16_t value, int32_t rate = 44100) {
    const size_t per = size_t(WAVE_SEGMENT_SAMPLES) / size_t(wave_rate_repeat(rate));
    std::vector<int16_t> samples(size_t(segments) * per, value);
    return sound_encode(samples.data(), samples.size(), rate, WAVE_CODING_DELTA);
}

class Tracks : public World {
protected:
    void SetUp() override {
        World::SetUp();
        idle_clear_crickets();
        blocks_before = soun_live_blocks();
        ASSERT_TRUE(wave_sound_ready());
        host_audio_capture_set_lead(256);
        // The mixing thread waits for the clock between its passes.
        ASSERT_TRUE(host_clock_wait_for_sleepers(1, 20000));
    }
    void TearDown() override {
        World::TearDown();
        idle_clear_crickets();
        EXPECT_EQ(soun_live_blocks(), blocks_before) << "a track's SoundRef block was not freed";
    }

    // Writes a track file of that name into the title's folder.
    void track_file(const std::string &file, const TrackFileSpec &spec, const std::vector<std::string> &patches = {}) {
        std::vector<std::vector<uint8_t>> resources;
        std::string error;
        ASSERT_TRUE(title_build_track_file(spec, &resources, &error)) << error;
        for (const std::string &p : patches) ASSERT_TRUE(title_apply_patch(p, &resources, &error)) << error;
        ASSERT_TRUE(title_write_star_file(dir / file, fourcc("TRAK"), fourcc("S5RT"), resources, &error)) << error;
    }

    // A track of themes whose theme k (from 1) has theme_segments[k - 1]
    // segments of the value level(k), and sounds of one segment each.
    static TrackFileSpec music(const std::string &name, const std::vector<int> &theme_segments,
                               const std::vector<int16_t> &order, int32_t loop_back,
                               const std::vector<std::string> &sounds = {}) {
        TrackFileSpec s;
        s.name = name;
        s.order = order;
        s.loop_back = loop_back;
        for (size_t k = 0; k < theme_segments.size(); k++)
            s.themes.push_back({"theme" + std::to_string(k + 1), tracks_tone(theme_segments[k], level(int(k) + 1))});
        for (size_t j = 0; j < sounds.size(); j++)
            s.sounds.push_back({sounds[j], tracks_tone(1, static_cast<int16_t>(-512 * int(j + 1))), false});
        return s;
    }
    static int16_t level(int theme) { return static_cast<int16_t>(2048 * theme); }

    TrackRecord track(int32_t i) {
        TrackRecord t{};
        soun_get_track(i, &t);
        return t;
    }

    // The mixing thread has made a pass after `before` and sleeps again.
    static void settle(uint32_t before) {
        ASSERT_TRUE(wave_wait_for_pass(before, 20000));
        ASSERT_TRUE(host_clock_wait_for_sleepers(1, 20000));
    }
    // The clock moves on by one refill period: one pass.
    static void pass() {
        const uint32_t before = wave_mixing_passes();
        host_clock_advance(WAVE_REFILL_MS);
        settle(before);
    }
    // The left channel of the capture from frame `first`, n frames.
    static std::vector<int16_t> left(size_t first, size_t n) {
        std::vector<int16_t> both(2 * n);
        EXPECT_EQ(host_audio_capture_read(first, n, both.data()), n);
        std::vector<int16_t> l(n);
        for (size_t i = 0; i < n; ++i) l[i] = both[2 * i];
        return l;
    }
    // The captured output from `first` as one letter per channel segment:
    // the theme whose level it holds ('1', '2', ...), '.' for silence, '?'
    // for anything else (a part of one segment and of another).
    static std::string segments(size_t first, int count) {
        const std::vector<int16_t> l = left(first, size_t(count) * WAVE_SEGMENT_SAMPLES);
        std::string out;
        for (int s = 0; s < count; s++) {
            const int16_t v = l[size_t(s) * WAVE_SEGMENT_SAMPLES];
            bool same = true;
            for (size_t i = 0; i < WAVE_SEGMENT_SAMPLES; i++) same = same && l[size_t(s) * WAVE_SEGMENT_SAMPLES + i] == v;
            char c = '?';
            if (same && v == 0) c = '.';
            for (int k = 1; k <= 9; k++)
                if (same && v == level(k)) c = char('0' + k);
            out += c;
        }
        return out;
    }

    int32_t blocks_before = 0;
};
