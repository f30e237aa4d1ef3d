#pragma once
// Sounds for the tests of the channels: 'SOUN' data made by our encoder and
// SoundRef records that point at it, as a load would leave them.
#include "platform/wave.h"
#include "platform/wave_decode.h"
#include "sound_encode.h"

#include <cstring>
#include <memory>
#include <vector>

struct TestSound {
    std::vector<uint8_t> data;
    SoundRef ref{};
};

// A delta-coded sound at 44100 Hz whose segment k holds the constant
// sample value segment_value(k), so captured output tells which segment
// plays.
inline int16_t segment_value(int k) { return static_cast<int16_t>(512 * (k % 60 + 1)); }

inline std::unique_ptr<TestSound> make_sound(int segments, int32_t priority = 0, const char *name = "snd",
                                             int first_value = 0, WaveCoding coding = WAVE_CODING_DELTA) {
    std::vector<int16_t> samples(size_t(segments) * WAVE_SEGMENT_SAMPLES);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = segment_value(first_value + int(i / WAVE_SEGMENT_SAMPLES));
    auto s = std::make_unique<TestSound>();
    s->data = sound_encode(samples.data(), samples.size(), 44100, coding);
    uint8_t pname[16] = {0};
    pname[0] = static_cast<uint8_t>(std::strlen(name));
    std::memcpy(pname + 1, name, pname[0]);
    wave_prepare_sound(priority, pname, &s->ref);
    s->ref.priority = priority;
    s->ref.data = s->data.data();
    s->ref.data_size = static_cast<int32_t>(s->data.size());
    return s;
}
