/*
 * Builds the movie in memory from the frame number and a generator with a fixed seed, so equal
 * arguments give equal pixels on each run. The generator's state carries on from the background
 * through the frames, which makes the noise change from one to the next.
 */
#pragma once
// The Smacker benchmarks' movie: a textured still background, a noisy window
// moving over it, and solid and two-colour shapes moving across: every
// block type, partial changes.
#include <array>
#include <cstdint>
#include <vector>

#include "smk_encoder.h"

inline uint32_t bench_rnd(uint32_t &s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// kW must exceed 200 and kH 150, or the position arithmetic divides by zero or wraps.
inline std::vector<smkenc::Frame> bench_smacker_frames(uint32_t kW, uint32_t kH, uint32_t kFrames) {
    std::vector<uint8_t> background(size_t(kW) * kH);
    uint32_t s = 7;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
            background[size_t(y) * kW + x] = uint8_t(((x / 4 + y / 4) % 2 ? 40 : 90) + (x * 3 + y) % 16 + bench_rnd(s) % 3);
    std::array<uint8_t, 768> palette{};
    for (int i = 0; i < 256; ++i) {
        palette[size_t(3 * i)] = uint8_t(i & 63);
        palette[size_t(3 * i + 1)] = uint8_t((i * 5) & 63);
        palette[size_t(3 * i + 2)] = uint8_t(63 - (i >> 2));
    }
    std::vector<smkenc::Frame> frames;
    for (uint32_t f = 0; f < kFrames; ++f) {
        std::vector<uint8_t> px = background;
        // The modulus keeps the window inside the picture: at width 640, wx stays below 440, and
        // frame 120 gives 480 % 440 = 40.
        uint32_t wx = (f * 4) % (kW - 200), wy = (f * 3) % (kH - 150);
        for (uint32_t y = wy; y < wy + 150; ++y)
            for (uint32_t x = wx; x < wx + 200; ++x)
                px[size_t(y) * kW + x] = uint8_t(150 + bench_rnd(s) % 40);
        for (uint32_t k = 0; k < 6; ++k) {
            // Shapes 0 and 3 move only sideways, as k % 3 is zero.
            uint32_t sx = (f * (3 + k) + k * 97) % (kW - 64), sy = (k * 70 + f * (k % 3)) % (kH - 48);
            for (uint32_t y = sy; y < sy + 48; ++y)
                for (uint32_t x = sx; x < sx + 64; ++x)
                    px[size_t(y) * kW + x] = uint8_t(k % 2 ? 200 + k : ((x / 2 + y) % 3 ? 210 : 220));
        }
        frames.push_back({std::move(px), palette});
    }
    return frames;
}

