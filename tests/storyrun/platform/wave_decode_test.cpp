// The three 'SOUN' decoders, our encoders, and the kind check of raw data.
#include "sound_encode.h"
#include "platform/wave_decode.h"

#include "host/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Runs one decoder on one segment and returns the output as host integers, read from little-endian
// bytes. `used` receives the decoder's own result: the number of input bytes consumed, or -1 when
// the segment can't be decoded. The output buffer starts uninitialised, so the tests that expect
// silence after a failure also depend on the decoder writing the whole buffer itself.
std::vector<int16_t> decode_samples(int32_t (*decoder)(const uint8_t *, size_t, int, uint8_t *),
                                    const std::vector<uint8_t> &in, int repeat, int32_t *used = nullptr) {
    uint8_t out[WAVE_SEGMENT_BYTES];
    int32_t n = decoder(in.data(), in.size(), repeat, out);
    if (used) *used = n;
    std::vector<int16_t> s(WAVE_SEGMENT_SAMPLES);
    for (int i = 0; i < WAVE_SEGMENT_SAMPLES; ++i) s[i] = le_load_i16(out + 2 * i);
    return s;
}

// Run codes that pad a segment of `have` source samples up to `total`.
void pad_with_runs(std::vector<uint8_t> *codes, int have, int total) {
    // One code repeats the last level for 1 to 64 samples, with the length less one in its low six
    // bits. Padding from 4 to 2048 leaves 2044 samples: 31 codes of 0xFF cover 1984 and a final
    // 0xFB covers the other 60.
    for (int left = total - have; left > 0;) {
        int n = std::min(left, 64);
        codes->push_back(static_cast<uint8_t>(0xC0 | (n - 1)));
        left -= n;
    }
}

TEST(WaveDecode, RunCodeVectors) {
    struct Case {
        int repeat;
    } cases[] = {{1}, {2}, {4}};
    for (const Case &c : cases) {
        std::vector<uint8_t> codes = {0x40, 0xC2};  // level 64, then a run of 3
        // Codes count source samples, before repetition, so at repeat 4 a segment is full after
        // 2048 / 4 = 512 of them.
        pad_with_runs(&codes, 4, WAVE_SEGMENT_SAMPLES / c.repeat);
        int32_t used;
        std::vector<int16_t> s = decode_samples(wave_decode_run, codes, c.repeat, &used);
        EXPECT_EQ(used, int32_t(codes.size()));
        for (int i = 0; i < 4 * c.repeat; ++i) EXPECT_EQ(s[i], 0) << i;
    }
    // 127 plus a delta of 1 wraps to 0: 32256 jumps to -32768.
    std::vector<uint8_t> wrap = {0x7F, 0x80, 0x10, 0x05};
    // The four bytes make four source samples: literal 127, then 0x80 announcing one delta byte,
    // whose high nibble adds 1 and low nibble adds 0, then literal 5. Levels are therefore 127, 0,
    // 0, 5, and a level becomes a sample as (level - 64) * 512.
    pad_with_runs(&wrap, 4, WAVE_SEGMENT_SAMPLES);
    std::vector<int16_t> s = decode_samples(wave_decode_run, wrap, 1);
    EXPECT_EQ(s[0], 32256);
    EXPECT_EQ(s[1], -32768);
    EXPECT_EQ(s[2], -32768);
    EXPECT_EQ(s[3], (5 - 64) * 512);  // a literal
    EXPECT_EQ(s[4], (5 - 64) * 512);  // the padding run repeats it
}

TEST(WaveDecode, RunCodesThatDoNotFillTheSegmentExactlyGiveSilence) {
    std::vector<uint8_t> over = {0x40};
    pad_with_runs(&over, 1, WAVE_SEGMENT_SAMPLES);
    // One literal leaves 2047 samples, which is 31 runs of 64 and one of 63, so the last code is
    // 0xFE. Adding 1 makes it 0xFF, still a run but of 64, for 2049 samples in total. Had the last
    // run been 64 long already, the addition would have wrapped to a literal 0.
    over.back() = static_cast<uint8_t>(over.back() + 1);  // one sample too many
    // Without its last run the segment stops at 1 + 31 * 64 = 1985 samples.
    std::vector<uint8_t> short_codes(over.begin(), over.end() - 1);
    std::vector<uint8_t> cut_deltas = {0x40, 0xBF, 0x11};  // 64 delta bytes promised, one given
    for (const auto &codes : {over, short_codes, cut_deltas}) {
        int32_t used;
        std::vector<int16_t> s = decode_samples(wave_decode_run, codes, 1, &used);
        EXPECT_EQ(used, -1);
        EXPECT_EQ(std::count(s.begin(), s.end(), 0), WAVE_SEGMENT_SAMPLES);
    }
}

TEST(WaveDecode, DeltaCodeVectors) {
    // A set high bit means an absolute value, the low seven bits as a signed number times 512; a
    // clear one means a signed seven-bit step times 32. The zeros that fill the rest are steps of
    // nothing, so they hold the last value.
    std::vector<uint8_t> codes(WAVE_SEGMENT_SAMPLES, 0);
    codes[0] = 0x81;
    codes[1] = 0x01;
    codes[2] = 0x7F;  // -1 x 32
    codes[3] = 0xC0;  // absolute -64 x 512
    codes[4] = 0x40;  // -64 x 32 wraps round in 16 bits
    std::vector<int16_t> s = decode_samples(wave_decode_delta, codes, 1);
    EXPECT_EQ(s[0], 512);
    EXPECT_EQ(s[1], 544);
    EXPECT_EQ(s[2], 512);
    EXPECT_EQ(s[3], -32768);
    // -32768 - 2048 is -34816, which comes back as 30720 in 16 bits.
    EXPECT_EQ(s[4], int16_t(uint16_t(-32768 - 2048)));
    EXPECT_EQ(s[5], s[4]);
}

TEST(WaveDecode, AdpcmAtHalfRateDecodes1023NibblesEachTwice) {
    // A segment is a 16-bit start sample, a step index and then the nibbles, low one first. At
    // repeat 2 it makes 1024 source samples; the start sample is the first of them, so just 1023
    // of the 1024 nibbles in the 512 bytes are needed.
    std::vector<uint8_t> seg(3 + 512, 0x77);
    le_store_i16(seg.data(), 100);
    seg[2] = 0;
    seg.back() = 0xF7;  // the high nibble of the last byte is not decoded
    int32_t used;
    std::vector<int16_t> s = decode_samples(wave_decode_adpcm, seg, 2, &used);
    EXPECT_EQ(used, 515);
    EXPECT_EQ(s[0], 100);
    EXPECT_EQ(s[1], 100);
    EXPECT_EQ(s[2], 111);  // step 7: 0 + 7 + 3 + 1
    EXPECT_EQ(s[3], 111);
    EXPECT_EQ(s[4], 141);  // index 8, step 16: 2 + 16 + 8 + 4
    // Nibble 7 is the largest upward step, so a steady stream of them ends pinned at the top of
    // the sample range.
    EXPECT_EQ(s[2046], 32767);
    EXPECT_EQ(s[2047], 32767);
    // Changing just the spare high nibble from F to 0 must leave the output as it was.
    seg.back() = 0x07;
    EXPECT_EQ(decode_samples(wave_decode_adpcm, seg, 2), s);

    seg[2] = 89;  // step index out of range: silence
    s = decode_samples(wave_decode_adpcm, seg, 2, &used);
    EXPECT_EQ(used, -1);
    EXPECT_EQ(std::count(s.begin(), s.end(), 0), WAVE_SEGMENT_SAMPLES);
}

// The decoder works from a table of whole steps; this is the step worked
// out sample by sample, for random segments at each rate, from every start
// index, so clamping at both ends of the index and the sample range is met.
TEST(WaveDecode, AdpcmMatchesTheStepComputedSampleBySample) {
    // The fixed seed gives the same bytes on each run, so a failing repeat and start index can be
    // reproduced.
    std::mt19937 rng(20);
    for (int repeat : {1, 2, 4}) {
        const int samples = WAVE_SEGMENT_SAMPLES / repeat;
        for (int start = 0; start <= 88; ++start) {
            std::vector<uint8_t> seg(3 + samples / 2);
            for (uint8_t &b : seg) b = static_cast<uint8_t>(rng());
            // Loud segments run into the clamps; quiet ones stay low.
            if (start % 2) for (size_t i = 3; i < seg.size(); ++i) seg[i] &= 0x33;
            // Set after the random fill, which would otherwise leave an index above 88 in the
            // header and make the decoder refuse the segment.
            seg[2] = static_cast<uint8_t>(start);
            std::vector<int16_t> expect;
            int32_t predictor = le_load_i16(seg.data());
            int index = start;
            // The start sample is output as it stands, before a nibble is read, which is why the
            // loop below runs one time fewer than there are samples.
            expect.insert(expect.end(), repeat, static_cast<int16_t>(predictor));
            for (int n = 0; n < samples - 1; ++n) {
                int nibble = (n & 1) ? seg[3 + n / 2] >> 4 : seg[3 + n / 2] & 0x0F;
                int32_t step = wave_adpcm_steps[index];
                // Each part is shifted down and truncated on its own, and the sum must not be
                // folded into one multiplication. Step 7 with nibble 7 gives 0 + 7 + 3 + 1 = 11,
                // while 15 * 7 / 8 would give 13.
                int32_t diff = step >> 3;
                if (nibble & 4) diff += step;
                if (nibble & 2) diff += step >> 1;
                if (nibble & 1) diff += step >> 2;
                predictor = std::clamp(predictor + ((nibble & 8) ? -diff : diff), -32768, 32767);
                // The index moves after the step has been used, so a nibble affects the step size
                // from the next sample on.
                index = std::clamp(index + wave_adpcm_index_shift[nibble], 0, 88);
                expect.insert(expect.end(), repeat, static_cast<int16_t>(predictor));
            }
            int32_t used = 0;
            ASSERT_EQ(decode_samples(wave_decode_adpcm, seg, repeat, &used), expect) << repeat << " " << start;
            EXPECT_EQ(used, static_cast<int32_t>(seg.size()));
        }
    }
}

using SegmentEncoder = std::vector<uint8_t> (*)(const int16_t *, int);
using SegmentDecoder = int32_t (*)(const uint8_t *, size_t, int, uint8_t *);

TEST(WaveDecode, RoundTripsOnTheGridAndWithin511Elsewhere) {
    struct Case {
        const char *name;
        SegmentEncoder encode;
        SegmentDecoder decode;
        int repeat;
    } cases[] = {
        {"run", sound_encode_run_segment, wave_decode_run, 1},
        {"run", sound_encode_run_segment, wave_decode_run, 2},
        {"run", sound_encode_run_segment, wave_decode_run, 4},
        {"delta", sound_encode_delta_segment, wave_decode_delta, 1},
        {"delta", sound_encode_delta_segment, wave_decode_delta, 2},
        {"delta", sound_encode_delta_segment, wave_decode_delta, 4},
    };
    std::mt19937 rng(7);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " x" << c.repeat);
        const int n = WAVE_SEGMENT_SAMPLES / c.repeat;
        std::vector<int16_t> grid(n), noise(n);
        int level = 64;
        for (int i = 0; i < n; ++i) {
            // Levels that wander (runs, small steps) and jump (literals).
            int r = rng() % 10;
            // Three draws in ten hold the level, five move it by -7 to 7 and two jump anywhere.
            // The remainder is cast to int before 7 is taken off, since the unsigned result of
            // rng() would wrap below zero.
            level = r < 3 ? level : r < 8 ? std::clamp(level + int(rng() % 15) - 7, 0, 127) : int(rng() % 128);
            grid[i] = static_cast<int16_t>((level - 64) * 512);
            // The subtraction is unsigned and may wrap, but the cast keeps the low 16 bits: 0
            // becomes -32768 and 65535 becomes 32767.
            noise[i] = static_cast<int16_t>(rng() % 65536 - 32768);
        }
        // The worst case for the bound: the highest level is 63 * 512 = 32256, which is 511 below
        // 32767. The next sample then asks for a fall across the whole range.
        noise[0] = 32767;
        noise[1] = -32768;
        std::vector<int16_t> out = decode_samples(c.decode, c.encode(grid.data(), n), c.repeat);
        for (int i = 0; i < WAVE_SEGMENT_SAMPLES; ++i) ASSERT_EQ(out[i], grid[i / c.repeat]) << i;
        out = decode_samples(c.decode, c.encode(noise.data(), n), c.repeat);
        for (int i = 0; i < WAVE_SEGMENT_SAMPLES; ++i)
            ASSERT_LE(std::abs(out[i] - noise[i / c.repeat]), 511) << i;
    }
}

TEST(WaveDecode, AdpcmFollowsASineWithinTheStatedBound) {
    // Stated bound for IMA ADPCM on a 1 kHz sine of amplitude 16384: after
    // the step size has adapted (the first 32 samples of the sound) every
    // sample is within 1/16 of full scale (2048).
    for (int repeat : {1, 2, 4}) {
        const int n = WAVE_SEGMENT_SAMPLES / repeat;
        const int32_t rate = 44100 / repeat;
        // Exactly three full segments, so no padding enters the comparison.
        std::vector<int16_t> sine(3 * n);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = static_cast<int16_t>(std::lround(16384 * std::sin(2 * M_PI * 1000.0 * i / rate)));
        std::vector<uint8_t> data = sound_encode(sine.data(), sine.size(), rate, WAVE_CODING_ADPCM);
        ASSERT_EQ(wave_check_sound_data(data.data(), data.size()), 0);
        int worst = 0;
        for (int seg = 0; seg < 3; ++seg) {
            uint8_t out[WAVE_SEGMENT_BYTES];
            ASSERT_EQ(wave_decode_segment(data.data(), data.size(), seg, out), WAVE_DECODED);
            for (int i = 0; i < WAVE_SEGMENT_SAMPLES; ++i) {
                // Maps an output sample to its source: at repeat 2, sample 5 of segment 1 comes
                // from 1024 + 2 = 1026.
                size_t src = size_t(seg) * n + i / repeat;
                // The allowance covers the start of the sound, not of each segment. Segments 1 and
                // 2 must meet the bound from their first sample, so their headers have to carry a
                // step index that has already adapted.
                if (src >= 32) worst = std::max(worst, std::abs(le_load_i16(out + 2 * i) - sine[src]));
            }
        }
        EXPECT_LE(worst, 2048) << "x" << repeat;
    }
}

TEST(WaveDecode, WholeSoundsDecodeSegmentBySegmentAndOddRatesPlaySilence) {
    std::vector<int16_t> grid(3000);
    // Each level lasts seven samples and then rises by one, wrapping after 128 levels, so the
    // values lie on the grid that both codings reproduce exactly.
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<int16_t>(((i / 7) % 128 - 64) * 512);
    for (WaveCoding coding : {WAVE_CODING_RUN, WAVE_CODING_DELTA}) {
        std::vector<uint8_t> data = sound_encode(grid.data(), grid.size(), 22050, coding);
        ASSERT_EQ(wave_check_sound_data(data.data(), data.size()), 0);
        EXPECT_EQ(wave_segment_count(data.data()), 3);
        EXPECT_EQ(wave_coding_of(data.data()), coding);
        uint8_t out[WAVE_SEGMENT_BYTES];
        // At 22050 Hz a segment holds 1024 source samples, so 3000 need three segments, and the
        // last starts at sample 2048 with 952 real ones. Played twice each, they fill output
        // samples 0 to 1903; padding starts at 1904. The last real sample is -10240, so the drop
        // to 0 is a real change.
        ASSERT_EQ(wave_decode_segment(data.data(), data.size(), 2, out), WAVE_DECODED);
        EXPECT_EQ(le_load_i16(out), grid[2048]);
        EXPECT_EQ(le_load_i16(out + 2 * (2 * (3000 - 2048) - 1)), grid[2999]);
        EXPECT_EQ(le_load_i16(out + 2 * 2 * (3000 - 2048)), 0);  // padding

        // The rate is changed in place while the codes stay valid, so the silence can come from
        // nothing but the rate. The result has its own value, distinct from a decoded segment.
        le_store_i32(data.data() + WAVE_OFF_RATE, 32000);
        std::memset(out, 0x55, sizeof out);  // stale contents must not play
        EXPECT_EQ(wave_decode_segment(data.data(), data.size(), 0, out), WAVE_DECODE_SILENT);
        EXPECT_EQ(std::count(out, out + sizeof out, 0), WAVE_SEGMENT_BYTES);
    }
}

// A well-formed delta sound of two segments at 44100 Hz, plus a way to break it.
std::vector<uint8_t> two_segment_sound(WaveCoding coding) {
    std::vector<int16_t> quiet(2 * WAVE_SEGMENT_SAMPLES, 0);
    return sound_encode(quiet.data(), quiet.size(), 44100, coding);
}

// Each case breaks one well-formed sound and expects 0 for acceptance, 112 for a wrong version and
// 111 for the other faults; the kind is judged before the version, so both wrong gives 111. The
// two offsets sit at bytes 44 and 48, so an offset of 50 points into the table itself. The count
// 0x3FFFFFFF takes 0xFFFFFFFC bytes of table, and adding 44 to that in 32 bits would wrap to 40
// and seem to fit.
TEST(WaveCheck, RefusesEveryMalformedTable) {
    struct Case {
        const char *what;
        WaveCoding coding;
        void (*spoil)(std::vector<uint8_t> *);
        int16_t expect;
    } cases[] = {
        {"well formed", WAVE_CODING_DELTA, [](std::vector<uint8_t> *) {}, 0},
        {"wrong kind", WAVE_CODING_DELTA, [](std::vector<uint8_t> *d) { le_store_u32(d->data() + 4, fourcc("SPRI")); }, 111},
        {"wrong kind and version", WAVE_CODING_DELTA,
         [](std::vector<uint8_t> *d) { le_store_u32(d->data() + 4, fourcc("SPRI")), le_store_u32(d->data(), 0x40000); }, 111},
        {"wrong version", WAVE_CODING_DELTA, [](std::vector<uint8_t> *d) { le_store_u32(d->data(), 0x40000); }, 112},
        {"header cut short", WAVE_CODING_DELTA, [](std::vector<uint8_t> *d) { d->resize(40); }, 111},
        {"negative count", WAVE_CODING_DELTA, [](std::vector<uint8_t> *d) { le_store_i32(d->data() + WAVE_OFF_COUNT, -1); }, 111},
        {"table past the end", WAVE_CODING_DELTA,
         [](std::vector<uint8_t> *d) { le_store_i32(d->data() + WAVE_OFF_COUNT, 0x3FFFFFFF); }, 111},
        {"offset inside the table", WAVE_CODING_DELTA, [](std::vector<uint8_t> *d) { le_store_u32(d->data() + 48, 50); }, 111},
        {"offset past the end", WAVE_CODING_DELTA,
         [](std::vector<uint8_t> *d) { le_store_u32(d->data() + 48, uint32_t(d->size())); }, 111},
        {"delta segment cut", WAVE_CODING_DELTA, [](std::vector<uint8_t> *d) { d->pop_back(); }, 111},
        {"adpcm segment cut", WAVE_CODING_ADPCM, [](std::vector<uint8_t> *d) { d->pop_back(); }, 111},
        {"run segment cut", WAVE_CODING_RUN, [](std::vector<uint8_t> *d) { d->pop_back(); }, 111},
        {"run segment overruns", WAVE_CODING_RUN, [](std::vector<uint8_t> *d) { d->back() = 0xFF; }, 111},
        {"offsets in any order", WAVE_CODING_DELTA,
         [](std::vector<uint8_t> *d) {
             // Both offsets are loaded before either is stored, or the swap would lose one.
             // Segments are found through the table, so their order in the data is free.
             uint32_t a = le_load_u32(d->data() + 44), b = le_load_u32(d->data() + 48);
             le_store_u32(d->data() + 44, b), le_store_u32(d->data() + 48, a);
         },
         0},
        {"no segments", WAVE_CODING_DELTA, [](std::vector<uint8_t> *d) { le_store_i32(d->data() + WAVE_OFF_COUNT, 0); }, 0},
        {"odd rate is not read", WAVE_CODING_DELTA,
         [](std::vector<uint8_t> *d) { le_store_i32(d->data() + WAVE_OFF_RATE, 8000), d->pop_back(); }, 0},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> data = two_segment_sound(c.coding);
        c.spoil(&data);
        // An exact-size copy, so ASan sees any read past the end.
        std::vector<uint8_t> exact(data);
        // Shortening a vector with pop_back or resize keeps the old bytes allocated behind its
        // end, where a stray read could go unnoticed.
        exact.shrink_to_fit();
        EXPECT_EQ(wave_check_sound_data(exact.data(), exact.size()), c.expect) << c.what;
    }
}

}  // namespace
