// The SDL2 output on SDL's dummy audio driver (no sound card needed): after
// a stretch with no voice playing the device is put down, so its thread
// stops waking, and a voice started then is heard: the device comes back
// and mixes it to its end. The dummy driver pulls buffers in real time on
// its own thread; every wait below is for a condition (with a long limit),
// never a measured time.
#include "host/audio.h"
#include "host/host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "../../support/eventually.h"

namespace {

std::atomic<int> g_ended{0};

void on_end(host_voice *, void *) { g_ended.fetch_add(1); }

class SdlIdle : public ::testing::Test {
protected:
    void SetUp() override {
        host_init(nullptr);
        if (host_audio_backend() != HOST_AUDIO_SDL) GTEST_SKIP() << "runs with HOST_AUDIO=sdl";
        host_audio_set_idle_suspend_ms(50);
        ASSERT_EQ(host_audio_open(), HOST_AUDIO_OK);
        g_ended = 0;
    }
    void TearDown() override {
        if (voice_) host_voice_destroy(voice_);
        if (host_audio_is_open()) host_audio_close();
        host_audio_set_idle_suspend_ms(0);
    }
    // A voice holding a tenth of a second of a constant.
    host_voice *short_sample() {
        samples_.assign(HOST_AUDIO_RATE / 10, 1000);
        host_voice_format f{HOST_AUDIO_RATE, 1, HOST_PCM_S16};
        voice_ = host_voice_create();
        host_voice_set_data(voice_, &f, samples_.data(), static_cast<uint32_t>(samples_.size() * 2));
        host_voice_set_callbacks(voice_, nullptr, on_end, nullptr);
        return voice_;
    }
    std::vector<int16_t> samples_;
    host_voice *voice_ = nullptr;
};

TEST_F(SdlIdle, SilencePutsTheDeviceDownAndTheNextPlayIsHeardWhole) {
    const uint32_t downs = host_audio_device_suspends(), ups = host_audio_device_resumes();
    ASSERT_TRUE(eventually([] { return !host_audio_device_up(); })) << "silence left the device up";
    EXPECT_EQ(host_audio_device_suspends(), downs + 1);
    EXPECT_TRUE(host_audio_is_open()) << "the output stays open for its user";

    // Twice, so that a device brought back can be put down and back again.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        host_voice *v = voice_ ? voice_ : short_sample();
        host_voice_start(v);
        ASSERT_TRUE(eventually([&] { return g_ended.load() == round; })) << "the sound after silence never ended";
        EXPECT_EQ(host_voice_get_status(v), HOST_VOICE_DONE);
        EXPECT_GE(host_audio_device_resumes(), ups + static_cast<uint32_t>(round));
        ASSERT_TRUE(eventually([] { return !host_audio_device_up(); }));
    }
}

TEST_F(SdlIdle, AVoiceStartedAsTheDeviceGoesDownStillPlays) {
    // Start voices at once, again and again, while silence puts the device
    // down: whichever way each race goes, every sound ends (is mixed whole).
    host_voice *v = short_sample();
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(eventually([] { return host_audio_device_suspends() > 0; }));
        host_voice_start(v);
        ASSERT_TRUE(eventually([&] { return g_ended.load() == round; }));
    }
}

TEST_F(SdlIdle, ClosingWhileTheDeviceIsDownAndOpeningAgainWork) {
    ASSERT_TRUE(eventually([] { return !host_audio_device_up(); }));
    host_audio_close();
    EXPECT_FALSE(host_audio_is_open());
    ASSERT_EQ(host_audio_open(), HOST_AUDIO_OK);
    EXPECT_TRUE(host_audio_device_up());
    host_voice_start(short_sample());
    ASSERT_TRUE(eventually([] { return g_ended.load() == 1; }));
}

}  // namespace
