#pragma once
// Fixture movies made with our encoder, and helpers that run ffmpeg on them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/smacker.h"
#include "smk_encoder.h"

namespace smk {
struct Rect {
    int32_t x, y, w, h;
};
}  // namespace smk

namespace smktest {

struct Movie {
    uint32_t width = 0, height = 0;
    std::vector<smkenc::Frame> frames;
    std::vector<smkenc::Track> tracks;
    smkenc::Options options;
};

// A palette of smooth ramps (6-bit components) shifted by `shift`.
std::array<uint8_t, 768> ramp_palette(int shift = 0);
// Deterministic pseudo-random bytes.
uint32_t next_random(uint32_t &state);

// Pictures: a moving square over a gradient; a picture with every kind of
// 4x4 block (uniform, two-colour, noisy, 2x2 cells, row pairs).
std::vector<uint8_t> gradient_with_square(uint32_t w, uint32_t h, int frame);
std::vector<uint8_t> block_zoo(uint32_t w, uint32_t h, int frame);

// A track of a tone with some noise in the given format.
smkenc::Track tone(uint32_t rate, int bits, int channels, bool dpcm, uint32_t samples, int seed);

std::vector<uint8_t> encode(const Movie &m);

// A private folder for files of the running test.
std::string temp_dir();
std::string write_file(const std::string &name, const std::vector<uint8_t> &data);

bool have_ffmpeg();
// ffmpeg's frames of each movie as rgb24 (every frame it outputs, back to back).
std::vector<std::vector<uint8_t>> ffmpeg_video(const std::vector<std::string> &paths);
// ffmpeg's samples of each audio stream in the stored format (u8 or s16le),
// given the bits of each stream.
std::vector<std::vector<uint8_t>> ffmpeg_audio(const std::string &path, const std::vector<int> &bits);

// Our frames as rgb24 through the movie's palette, first `count` frames.
std::vector<uint8_t> our_video(SmackMovie *m, uint32_t count);

}  // namespace smktest
