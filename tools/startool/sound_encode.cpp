/*
 * Encodes 16-bit mono samples as a 'SOUN' resource and gets such samples out of WAV bytes.
 * sound_encode writes the header, cuts the samples into segments of equal length, codes each with
 * one of the three segment encoders and enters its offset in a table ahead of the coded data. Run
 * and delta segments start afresh, while ADPCM segments share a step index and so must be coded in
 * order. The encoders measure each step from the value already coded, not from the source, so
 * rounding errors do not add up.
 */
#include "sound_encode.h"

#include "host/bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Run codes hold 7-bit levels: level = sample / 512 + 64, rounded.
int run_level(int16_t x) { return std::clamp((int(x) + 32768 + 256) / 512, 0, 127); }

// The step between two 7-bit levels modulo 128, as -64..63: from 127 to 0 it is +1, not -127.
int wrap_delta(int from, int to) { return ((to - from + 64) & 0x7F) - 64; }

}  // namespace

// The first level is stored as it is; then each turn of the loop tries a run, then pairs of steps,
// then a plain level. The top bits tell the codes apart: below 0x80 a level, 0x80 to 0xBF pairs,
// from 0xC0 a run. n must be at least 1.
std::vector<uint8_t> sound_encode_run_segment(const int16_t *src, int n) {
    std::vector<int> q(n);
    for (int i = 0; i < n; ++i) q[i] = run_level(src[i]);
    std::vector<uint8_t> out;
    int s = q[0];
    out.push_back(static_cast<uint8_t>(s));
    int i = 1;
    while (i < n) {
        int run = 0;
        while (i + run < n && q[i + run] == s && run < 64) ++run;
        if (run > 0) {
            out.push_back(static_cast<uint8_t>(0xC0 | (run - 1)));
            i += run;
            continue;
        }
        // Pairs of small steps.
        int pairs = 0, t = s;
        // A pair needs two samples left and both steps within -8..7, the range of a signed nibble.
        // t runs ahead here while s stays at the last level coded, where the writing loop starts.
        while (pairs < 64 && i + 2 * pairs + 1 < n) {
            int d1 = wrap_delta(t, q[i + 2 * pairs]);
            int d2 = wrap_delta(q[i + 2 * pairs], q[i + 2 * pairs + 1]);
            if (d1 < -8 || d1 > 7 || d2 < -8 || d2 > 7) break;
            t = q[i + 2 * pairs + 1];
            ++pairs;
        }
        if (pairs > 0) {
            out.push_back(static_cast<uint8_t>(0x80 | (pairs - 1)));
            for (int k = 0; k < pairs; ++k) {
                int a = q[i + 2 * k], b = q[i + 2 * k + 1];
                int d1 = wrap_delta(s, a), d2 = wrap_delta(a, b);
                out.push_back(static_cast<uint8_t>(((d1 & 0x0F) << 4) | (d2 & 0x0F)));
                s = b;
            }
            i += 2 * pairs;
            continue;
        }
        s = q[i++];
        out.push_back(static_cast<uint8_t>(s));
    }
    return out;
}

// Each byte is either a step of d * 32 from acc or, with the top bit set, an absolute level of v *
// 512, whichever lands nearer; a tie takes the step. From acc 0, x = 1000 gives d = 31 (992, off
// by 8) against v = 2 (1024, off by 24), so 0x1F is stored. x = 5000 is beyond the largest step,
// 2016, so v = 10 is stored as 0x8A and acc becomes 5120.
std::vector<uint8_t> sound_encode_delta_segment(const int16_t *src, int n) {
    std::vector<uint8_t> out(n);
    int acc = 0;
    for (int i = 0; i < n; ++i) {
        int x = src[i];
        int v = std::clamp((x + 32768 + 256) / 512 - 64, -64, 63);
        int d = (x - acc) >= 0 ? (x - acc + 16) / 32 : -((acc - x + 16) / 32);
        d = std::clamp(d, -64, 63);
        int by_delta = acc + d * 32;
        bool delta_ok = by_delta >= -32768 && by_delta <= 32767;
        if (delta_ok && std::abs(by_delta - x) <= std::abs(v * 512 - x)) {
            out[i] = static_cast<uint8_t>(d & 0x7F);
            acc = by_delta;
        } else {
            out[i] = static_cast<uint8_t>(0x80 | (v & 0x7F));
            acc = v * 512;
        }
    }
    return out;
}

// Three bytes hold the first sample and the step index, then n - 1 nibbles follow, the low half of
// a byte first. With n = 512 that is 259 bytes, and the last high half stays zero.
std::vector<uint8_t> sound_encode_adpcm_segment(const int16_t *src, int n, int *index) {
    std::vector<uint8_t> out(3 + n / 2, 0);
    le_store_i16(out.data(), src[0]);
    out[2] = static_cast<uint8_t>(*index);
    int predictor = src[0];
    for (int k = 0; k < n - 1; ++k) {
        int step = wave_adpcm_steps[*index];
        int diff = src[k + 1] - predictor;
        int nibble = 0;
        if (diff < 0) {
            nibble = 8;
            diff = -diff;
        }
        // Mirror the decoder exactly so the predictors stay in step.
        int delta = step >> 3;
        // With step 16 and diff 20: delta starts at 2, bit 4 makes it 18 and leaves diff 4, bit 2
        // fails against 8, bit 1 adds 4. The nibble is 5 and the predictor moves by 22, not 20;
        // the next diff makes up for it.
        if (diff >= step) nibble |= 4, diff -= step, delta += step;
        if (diff >= step >> 1) nibble |= 2, diff -= step >> 1, delta += step >> 1;
        if (diff >= step >> 2) nibble |= 1, delta += step >> 2;
        predictor = std::clamp(predictor + ((nibble & 8) ? -delta : delta), -32768, 32767);
        *index = std::clamp(*index + wave_adpcm_index_shift[nibble], 0, 88);
        out[3 + k / 2] |= static_cast<uint8_t>((k & 1) ? nibble << 4 : nibble);
    }
    return out;
}

std::vector<uint8_t> sound_encode(const int16_t *samples, size_t count, int32_t rate, WaveCoding coding) {
    int repeat = wave_rate_repeat(rate);
    if (repeat == 0) return {};
    const int per = WAVE_SEGMENT_SAMPLES / repeat;
    // Rounded up: 1025 samples at 512 a segment take 3. No samples give a header without segments,
    // so an empty result still means a bad rate.
    const size_t segments = (count + per - 1) / per;
    std::vector<uint8_t> data(WAVE_OFF_TABLE + 4 * segments, 0);
    le_store_u32(data.data(), WAVE_SOUN_VERSION);
    le_store_u32(data.data() + 4, fourcc("SOUN"));
    le_store_i16(data.data() + WAVE_OFF_ADPCM, coding == WAVE_CODING_ADPCM ? 1 : 0);
    le_store_i16(data.data() + WAVE_OFF_SAMPLE_SIZE, coding == WAVE_CODING_RUN ? 1 : 2);
    le_store_i32(data.data() + WAVE_OFF_RATE, rate);
    // The length is in bytes of decoded sound and leaves out the padding of the last segment.
    le_store_i32(data.data() + WAVE_OFF_LENGTH, static_cast<int32_t>(count * (coding == WAVE_CODING_RUN ? 1 : 2)));
    le_store_i32(data.data() + WAVE_OFF_COUNT, static_cast<int32_t>(segments));
    std::vector<int16_t> segment(per);
    int index = 0;
    for (size_t s = 0; s < segments; ++s) {
        size_t from = s * per;
        size_t n = std::min<size_t>(per, count - from);
        std::copy(samples + from, samples + from + n, segment.begin());
        std::fill(segment.begin() + n, segment.end(), 0);
        std::vector<uint8_t> coded;
        switch (coding) {
        case WAVE_CODING_RUN: coded = sound_encode_run_segment(segment.data(), per); break;
        case WAVE_CODING_DELTA: coded = sound_encode_delta_segment(segment.data(), per); break;
        case WAVE_CODING_ADPCM: coded = sound_encode_adpcm_segment(segment.data(), per, &index); break;
        }
        // The offset counts from the start of the resource and must be taken before the segment is
        // appended.
        le_store_u32(data.data() + WAVE_OFF_TABLE + 4 * s, static_cast<uint32_t>(data.size()));
        data.insert(data.end(), coded.begin(), coded.end());
    }
    return data;
}

bool sound_parse_wav(const std::vector<uint8_t> &bytes, const std::string &path, std::vector<int16_t> *samples,
                     int32_t *rate, std::string *error) {
    if (bytes.size() < 12 || le_load_u32(bytes.data()) != 0x46464952u || le_load_u32(bytes.data() + 8) != 0x45564157u) {
        *error = path + ": not a WAV file";
        return false;
    }
    int channels = 0, bits = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t id = le_load_u32(bytes.data() + at);
        uint32_t len = le_load_u32(bytes.data() + at + 4);
        size_t body = at + 8;
        // A length that runs past the end is cut to the bytes present, which keeps the reads below
        // in bounds.
        if (len > bytes.size() - body) len = static_cast<uint32_t>(bytes.size() - body);
        if (id == 0x20746D66u && len >= 16) {  // "fmt "
            if (le_load_u16(bytes.data() + body) != 1) {
                *error = path + ": only PCM WAV files are read";
                return false;
            }
            channels = le_load_u16(bytes.data() + body + 2);
            *rate = le_load_i32(bytes.data() + body + 4);
            bits = le_load_u16(bytes.data() + body + 14);
        } else if (id == 0x61746164u) {  // "data"
            // Without an earlier "fmt " chunk channels is still 0, so the data is refused here,
            // before the division by frame.
            if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) {
                *error = path + ": needs 8- or 16-bit mono or stereo PCM";
                return false;
            }
            size_t frame = size_t(channels) * bits / 8;
            size_t frames = len / frame;
            samples->resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                int sum = 0;
                for (int c = 0; c < channels; ++c) {
                    const uint8_t *p = bytes.data() + body + i * frame + c * (bits / 8);
                    sum += bits == 16 ? le_load_i16(p) : (int(*p) - 128) * 256;
                }
                (*samples)[i] = static_cast<int16_t>(sum / channels);
            }
            return true;
        }
        // Chunks are padded to an even length, and the pad byte is not counted in len.
        at = body + len + (len & 1);
    }
    *error = path + ": no sound data";
    return false;
}
