// The decoders of 'SOUN' segments. They work in place in a channel's locked
// buffer, one segment per call, and never allocate.
#include "platform/wave_decode.h"

#include "host/bytes.h"

#include <cstring>

const int16_t wave_adpcm_steps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int8_t wave_adpcm_index_shift[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

namespace {

constexpr int32_t kSoundKind = 0x534F554E;  // 'SOUN'

// Writes one source sample `repeat` times; false when it would pass the end.
struct Output {
    uint8_t *out;
    int filled = 0;
    int repeat;
    bool put(int32_t sample) {
        if (filled + repeat > WAVE_SEGMENT_SAMPLES) return false;
        for (int r = 0; r < repeat; ++r) le_store_i16(out + 2 * filled++, static_cast<int16_t>(sample));
        return true;
    }
};

int32_t fail_silent(uint8_t *out) {
    std::memset(out, 0, WAVE_SEGMENT_BYTES);
    return -1;
}

}  // namespace

int wave_rate_repeat(int32_t rate) {
    switch (rate) {
    case 11025: return 4;
    case 22050: return 2;
    case 44100: return 1;
    default: return 0;
    }
}

WaveCoding wave_coding_of(const uint8_t *data) {
    if (le_load_i16(data + WAVE_OFF_SAMPLE_SIZE) == 1) return WAVE_CODING_RUN;
    return le_load_i16(data + WAVE_OFF_ADPCM) != 0 ? WAVE_CODING_ADPCM : WAVE_CODING_DELTA;
}

int32_t wave_segment_count(const uint8_t *data) { return le_load_i32(data + WAVE_OFF_COUNT); }

int32_t wave_decode_run(const uint8_t *in, size_t avail, int repeat, uint8_t *out) {
    Output o{out, 0, repeat};
    if (repeat <= 0 || avail == 0) return fail_silent(out);
    size_t at = 0;
    int32_t s = in[at++] & 0x7F;
    if (!o.put((s - 64) * 512)) return fail_silent(out);
    while (o.filled < WAVE_SEGMENT_SAMPLES) {
        if (at >= avail) return fail_silent(out);
        uint8_t b = in[at++];
        if (b < 0x80) {
            s = b;
            if (!o.put((s - 64) * 512)) return fail_silent(out);
        } else if (b >= 0xC0) {
            for (int k = (b & 0x3F) + 1; k > 0; --k)
                if (!o.put((s - 64) * 512)) return fail_silent(out);
        } else {
            int pairs = (b & 0x3F) + 1;
            if (avail - at < size_t(pairs)) return fail_silent(out);
            for (int k = 0; k < pairs; ++k) {
                uint8_t d = in[at++];
                s = (s + (int8_t(d) >> 4)) & 0x7F;
                if (!o.put((s - 64) * 512)) return fail_silent(out);
                s = (s + (int8_t(uint8_t(d << 4)) >> 4)) & 0x7F;
                if (!o.put((s - 64) * 512)) return fail_silent(out);
            }
        }
    }
    return static_cast<int32_t>(at);
}

int32_t wave_decode_adpcm(const uint8_t *in, size_t avail, int repeat, uint8_t *out) {
    if (repeat <= 0) return fail_silent(out);
    const int samples = WAVE_SEGMENT_SAMPLES / repeat;
    const size_t need = 3 + size_t(samples) / 2;  // header and samples - 1 nibbles
    if (avail < need || in[2] > 88) return fail_silent(out);
    Output o{out, 0, repeat};
    int32_t predictor = le_load_i16(in);
    int index = in[2];
    o.put(predictor);
    for (int n = 0; n < samples - 1; ++n) {
        uint8_t byte = in[3 + n / 2];
        int nibble = (n & 1) ? byte >> 4 : byte & 0x0F;
        int32_t step = wave_adpcm_steps[index];
        int32_t diff = step >> 3;
        if (nibble & 4) diff += step;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 1) diff += step >> 2;
        predictor += (nibble & 8) ? -diff : diff;
        if (predictor > 32767) predictor = 32767;
        if (predictor < -32768) predictor = -32768;
        o.put(predictor);
        index += wave_adpcm_index_shift[nibble];
        if (index < 0) index = 0;
        if (index > 88) index = 88;
    }
    return static_cast<int32_t>(need);
}

int32_t wave_decode_delta(const uint8_t *in, size_t avail, int repeat, uint8_t *out) {
    if (repeat <= 0) return fail_silent(out);
    const int samples = WAVE_SEGMENT_SAMPLES / repeat;
    if (avail < size_t(samples)) return fail_silent(out);
    Output o{out, 0, repeat};
    uint16_t acc = 0;
    for (int n = 0; n < samples; ++n) {
        uint8_t b = in[n];
        int32_t seven = int8_t(uint8_t(b << 1)) >> 1;  // low 7 bits, signed
        if (b & 0x80)
            acc = static_cast<uint16_t>(seven * 512);
        else
            acc = static_cast<uint16_t>(acc + seven * 32);
        o.put(int16_t(acc));
    }
    return samples;
}

WaveDecodeResult wave_decode_segment(const uint8_t *data, size_t size, int32_t segment, uint8_t *out) {
    int32_t count = wave_segment_count(data);
    int repeat = wave_rate_repeat(le_load_i32(data + WAVE_OFF_RATE));
    if (segment < 0 || segment >= count || repeat == 0) {
        std::memset(out, 0, WAVE_SEGMENT_BYTES);
        return WAVE_DECODE_SILENT;
    }
    uint32_t offset = le_load_u32(data + WAVE_OFF_TABLE + 4 * size_t(segment));
    if (offset >= size) {
        std::memset(out, 0, WAVE_SEGMENT_BYTES);
        return WAVE_DECODE_SILENT;
    }
    const uint8_t *in = data + offset;
    size_t avail = size - offset;
    switch (wave_coding_of(data)) {
    case WAVE_CODING_RUN: return wave_decode_run(in, avail, repeat, out) < 0 ? WAVE_DECODE_OVERRUN : WAVE_DECODED;
    case WAVE_CODING_ADPCM: return wave_decode_adpcm(in, avail, repeat, out) < 0 ? WAVE_DECODE_SILENT : WAVE_DECODED;
    case WAVE_CODING_DELTA: return wave_decode_delta(in, avail, repeat, out) < 0 ? WAVE_DECODE_SILENT : WAVE_DECODED;
    }
    return WAVE_DECODE_SILENT;
}

int16_t wave_check_sound_data(const uint8_t *data, size_t size) {
    if (size < 8 || le_load_i32(data + 4) != kSoundKind) return 111;
    if (le_load_i32(data) != WAVE_SOUN_VERSION) return 112;
    // Everything the mixing thread will read must be inside the resource, so
    // that no data fault reaches it.
    if (size < WAVE_OFF_TABLE) return 111;
    int32_t count = wave_segment_count(data);
    if (count < 0 || uint64_t(WAVE_OFF_TABLE) + 4 * uint64_t(count) > size) return 111;
    const uint64_t table_end = WAVE_OFF_TABLE + 4 * uint64_t(count);
    int repeat = wave_rate_repeat(le_load_i32(data + WAVE_OFF_RATE));
    WaveCoding coding = wave_coding_of(data);
    uint8_t scratch[WAVE_SEGMENT_BYTES];
    for (int32_t i = 0; i < count; ++i) {
        uint32_t offset = le_load_u32(data + WAVE_OFF_TABLE + 4 * size_t(i));
        if (offset < table_end || offset >= size) return 111;
        if (repeat == 0) continue;  // another rate plays silence; nothing is read
        size_t avail = size - offset;
        size_t samples = WAVE_SEGMENT_SAMPLES / repeat;
        switch (coding) {
        case WAVE_CODING_RUN:
            if (wave_decode_run(data + offset, avail, repeat, scratch) < 0) return 111;
            break;
        case WAVE_CODING_ADPCM:
            if (avail < 3 + samples / 2) return 111;
            break;
        case WAVE_CODING_DELTA:
            if (avail < samples) return 111;
            break;
        }
    }
    return 0;
}
