// End to end through SDL2's disk audio driver: a one-shot 1 kHz sound plays
// through a channel, the mixer and SDL into a raw file, and sox measures it.
#include "wave_sounds.h"

#include "host/bytes.h"
#include "host/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Runs sox's stat on `length` seconds of the left channel from `start`.
std::string sox_stat(const std::string &file, double start, double length) {
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd, "sox -t raw -r 44100 -e signed -b 16 -c 2 '%s' -n trim %.4f %.4f remix 1 stat 2>&1",
                  file.c_str(), start, length);
    std::string out;
    if (FILE *p = popen(cmd, "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

double stat_value(const std::string &stat, const char *label) {
    size_t at = stat.find(label);
    if (at == std::string::npos) return -1;
    at = stat.find(':', at);
    return std::atof(stat.c_str() + at + 1);
}

TEST(WaveSdlEndToEnd, OneShotSineHasItsLevelAndPitchThenSilence) {
    const char *file = std::getenv("SDL_DISKAUDIOFILE");
    ASSERT_NE(file, nullptr);
    ASSERT_FALSE(host_clock_is_virtual());
    wave_init_sound();
    ASSERT_TRUE(wave_sound_ready());

    // Half a second of a 1 kHz sine at half of full scale, ADPCM-coded.
    const size_t n = 11 * WAVE_SEGMENT_SAMPLES;
    std::vector<int16_t> sine(n);
    for (size_t i = 0; i < n; ++i) sine[i] = static_cast<int16_t>(std::lround(16384 * std::sin(2 * M_PI * 1000.0 * i / 44100)));
    TestSound sound;
    sound.data = sound_encode(sine.data(), n, 44100, WAVE_CODING_ADPCM);
    uint8_t name[] = {4, 's', 'i', 'n', 'e'};
    wave_prepare_sound(1, name, &sound.ref);
    sound.ref.data = sound.data.data();
    sound.ref.data_size = static_cast<int32_t>(sound.data.size());

    wave_play_effect(&sound.ref);
    host_sleep_ms(1500);
    EXPECT_EQ(wave_effects_done(), 1);  // retired after its end
    wave_shutdown_sound();

    std::ifstream in(file, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(raw.size(), 4u * 44100);
    size_t frames = raw.size() / 4, first = frames;
    for (size_t i = 0; i < frames; ++i) {
        int16_t l = le_load_i16(raw.data() + 4 * i);
        if (std::abs(l) > 2000) {
            first = i;
            break;
        }
    }
    ASSERT_LT(first, frames) << "no sound in the output";
    double start = first / 44100.0;

    std::string playing = sox_stat(file, start + 0.1, 0.3);
    double rms = stat_value(playing, "RMS     amplitude");
    double freq = stat_value(playing, "Rough   frequency");
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.01 * 0.5 / std::sqrt(2.0)) << playing;
    EXPECT_NEAR(freq, 1000, 20) << playing;

    std::string after = sox_stat(file, start + 0.6, 0.5);
    EXPECT_LT(stat_value(after, "Maximum amplitude"), 0.0001) << after;
}

}  // namespace
