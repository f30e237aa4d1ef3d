#pragma once
// Our own encoders of the three 'SOUN' codings, and the writer of whole
// 'SOUN' resources, used to make fixtures and the demo title's sounds.
#include "platform/wave_decode.h"

#include <cstdint>
#include <string>
#include <vector>

// One segment of `n` source samples (512, 1024 or 2048).
std::vector<uint8_t> sound_encode_run_segment(const int16_t *src, int n);
std::vector<uint8_t> sound_encode_delta_segment(const int16_t *src, int n);
// `index` carries the ADPCM step index from one segment to the next.
std::vector<uint8_t> sound_encode_adpcm_segment(const int16_t *src, int n, int *index);

// A whole resource (its data, from the version word on) of `count` 16-bit
// samples at `rate` (11025, 22050 or 44100); the last segment is padded with
// silence. Empty on a bad rate.
std::vector<uint8_t> sound_encode(const int16_t *samples, size_t count, int32_t rate, WaveCoding coding);

// Parses the bytes of a PCM WAV file (8 or 16 bits, mono or stereo mixed
// down to mono); path names it in *error.
bool sound_parse_wav(const std::vector<uint8_t> &bytes, const std::string &path, std::vector<int16_t> *samples,
                     int32_t *rate, std::string *error);
