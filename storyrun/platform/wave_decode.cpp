// The decoders of 'SOUN' segments. They work in place in a channel's locked
// buffer, one segment per call, and never allocate.
#include "platform/wave_decode.h"

#include "host/bytes.h"

#include <cstring>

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

namespace {

// One ADPCM step for every (index, nibble): the signed change of the
// predictor and the next index, premultiplied by 16 so that it selects the
// next row directly. A sample then costs one table read on the chain from
// sample to sample instead of the index clamp and the step arithmetic.
struct AdpcmStep {
    int32_t diff;
    int32_t next_row;
};

struct AdpcmTable {
    AdpcmStep step[89 * 16];
    constexpr AdpcmTable() : step{} {
        for (int index = 0; index < 89; ++index)
            for (int nibble = 0; nibble < 16; ++nibble) {
                int32_t st = wave_adpcm_steps[index];
                int32_t diff = st >> 3;
                if (nibble & 4) diff += st;
                if (nibble & 2) diff += st >> 1;
                if (nibble & 1) diff += st >> 2;
                int next = index + wave_adpcm_index_shift[nibble];
                next = next < 0 ? 0 : next > 88 ? 88 : next;
                step[index * 16 + nibble] = {(nibble & 8) ? -diff : diff, next * 16};
            }
    }
};

constexpr AdpcmTable k_adpcm{};

inline int32_t adpcm_next(int32_t predictor, int32_t &row, int nibble) {
    const AdpcmStep &e = k_adpcm.step[row + nibble];
    row = e.next_row;
    predictor += e.diff;
    return predictor > 32767 ? 32767 : predictor < -32768 ? -32768 : predictor;
}

// Each source sample written Repeat times: the segment holds exactly
// WAVE_SEGMENT_SAMPLES / Repeat of them, so the output never overflows.
template <int Repeat>
void decode_adpcm_samples(const uint8_t *in, int samples, uint8_t *out) {
    int32_t predictor = le_load_i16(in);
    int32_t row = in[2] * 16;
    auto put = [&out](int32_t sample) {
        for (int r = 0; r < Repeat; ++r, out += 2) le_store_i16(out, static_cast<int16_t>(sample));
    };
    put(predictor);
    const uint8_t *bytes = in + 3;
    int n = 0;
    for (; n + 2 <= samples - 1; n += 2) {
        uint8_t byte = bytes[n / 2];
        predictor = adpcm_next(predictor, row, byte & 0x0F);
        put(predictor);
        predictor = adpcm_next(predictor, row, byte >> 4);
        put(predictor);
    }
    if (n < samples - 1) put(adpcm_next(predictor, row, bytes[n / 2] & 0x0F));
}

}  // namespace

int32_t wave_decode_adpcm(const uint8_t *in, size_t avail, int repeat, uint8_t *out) {
    if (repeat <= 0) return fail_silent(out);
    const int samples = WAVE_SEGMENT_SAMPLES / repeat;
    const size_t need = 3 + size_t(samples) / 2;  // header and samples - 1 nibbles
    if (avail < need || in[2] > 88) return fail_silent(out);
    switch (repeat) {
    case 1: decode_adpcm_samples<1>(in, samples, out); break;
    case 2: decode_adpcm_samples<2>(in, samples, out); break;
    case 4: decode_adpcm_samples<4>(in, samples, out); break;
    default: {
        // Rates other than these three never reach a decoder; kept general.
        Output o{out, 0, repeat};
        int32_t predictor = le_load_i16(in);
        int32_t row = in[2] * 16;
        o.put(predictor);
        for (int n = 0; n < samples - 1; ++n) {
            uint8_t byte = in[3 + n / 2];
            predictor = adpcm_next(predictor, row, (n & 1) ? byte >> 4 : byte & 0x0F);
            o.put(predictor);
        }
    }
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
