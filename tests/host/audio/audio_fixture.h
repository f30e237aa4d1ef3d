#pragma once
// Opens the capture output for a test and reads back what it mixed.
#include "host/audio.h"

#include <gtest/gtest.h>

#include <vector>

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(host_audio_open(), HOST_AUDIO_OK);
        host_audio_set_master(HOST_AUDIO_MASTER_MAX);
        host_audio_capture_clear();
        start_ = host_audio_capture_frames();
    }
    void TearDown() override {
        for (host_voice *v : voices_) host_voice_destroy(v);
        host_audio_close();
    }
    host_voice *track(host_voice *v) {
        voices_.push_back(v);
        return v;
    }
    // Mixes `frames` more frames and answers them (left, right interleaved).
    std::vector<int16_t> run(size_t frames) {
        size_t first = host_audio_capture_frames();
        host_audio_capture_run(frames);
        std::vector<int16_t> out(2 * frames);
        EXPECT_EQ(host_audio_capture_read(first, frames, out.data()), frames);
        return out;
    }
    // A playing ring voice of 16-bit mono samples all equal to `value`.
    host_voice *constant_ring(int16_t value, uint32_t bytes = 65536) {
        host_voice_format f{HOST_AUDIO_RATE, 1, HOST_PCM_S16};
        host_voice *v = track(host_voice_create_ring(&f, bytes));
        void *a, *b;
        uint32_t na, nb;
        EXPECT_TRUE(host_voice_lock(v, 0, bytes, &a, &na, &b, &nb));
        for (uint32_t i = 0; i < na / 2; ++i) static_cast<int16_t *>(a)[i] = value;
        host_voice_unlock(v);
        host_voice_play_looping(v);
        return v;
    }
    size_t start_ = 0;
    std::vector<host_voice *> voices_;
};
