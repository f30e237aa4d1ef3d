#pragma once
// 'SOUN' sound resources: layout, the kind check on raw data, and the three
// decoders that turn one coded segment into one 4096-byte channel segment of
// 16-bit mono samples at 44100 Hz.
#include <cstddef>
#include <cstdint>

enum {
    WAVE_SEGMENT_BYTES = 4096,
    WAVE_SEGMENT_SAMPLES = 2048,
    WAVE_SOUN_VERSION = 0x50000,
    // Offsets in the resource data.
    WAVE_OFF_ADPCM = 24,
    WAVE_OFF_SAMPLE_SIZE = 26,
    WAVE_OFF_RATE = 28,
    WAVE_OFF_LENGTH = 36,
    WAVE_OFF_COUNT = 40,
    WAVE_OFF_TABLE = 44,
};

enum WaveCoding { WAVE_CODING_RUN, WAVE_CODING_ADPCM, WAVE_CODING_DELTA };

enum WaveDecodeResult {
    WAVE_DECODED = 0,
    WAVE_DECODE_SILENT,   // the segment cannot be decoded: the output is silence
    WAVE_DECODE_OVERRUN,  // run codes pass the end of the segment: silence too
};

// How many times each source sample is written at a rate: 4 at 11025 Hz,
// 2 at 22050 Hz, 1 at 44100 Hz, 0 for any other rate.
int wave_rate_repeat(int32_t rate);
WaveCoding wave_coding_of(const uint8_t *data);
int32_t wave_segment_count(const uint8_t *data);

// The three decoders over `avail` coded bytes; each writes 2048 samples
// (little-endian 16-bit) to out and answers the coded bytes used, or -1 when
// the data cannot fill the segment exactly (run codes that overrun or end
// early, a short segment, an ADPCM step index above 88). On -1 the output
// holds silence.
int32_t wave_decode_run(const uint8_t *in, size_t avail, int repeat, uint8_t *out);
int32_t wave_decode_adpcm(const uint8_t *in, size_t avail, int repeat, uint8_t *out);
int32_t wave_decode_delta(const uint8_t *in, size_t avail, int repeat, uint8_t *out);

// Decodes segment `segment` of a sound whose data (`size` bytes, already
// accepted by wave_check_sound_data) starts at data, into the 4096 bytes at
// out. Whatever cannot be decoded plays as silence.
WaveDecodeResult wave_decode_segment(const uint8_t *data, size_t size, int32_t segment, uint8_t *out);

// The kind check on raw resource data: 111 for a wrong kind or a malformed
// table or segment, 112 for a wrong version, 0 when every segment decodes.
int16_t wave_check_sound_data(const uint8_t *data, size_t size);

// IMA ADPCM tables, shared with the encoder of the tools.
inline constexpr int16_t wave_adpcm_steps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
inline constexpr int8_t wave_adpcm_index_shift[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
