#pragma once
// PNG pictures and WAV sounds for smktool.
#include <cstdint>
#include <string>
#include <vector>

namespace smktool {

// The largest WAV file read (a movie's sizes and offsets are 32-bit).
constexpr uint64_t kMaxWavFile = 0x7FFFFFFF;

struct RgbImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes per pixel, rows top-down
};
// Frames of 1 to SMACK_MAX_SIZE pixels a side; larger ones are refused before
// their pixels are allocated.
bool read_png(const std::string &path, RgbImage &out, std::string &error);
// Outputs are written beside their place and renamed over it; one that is
// one of inputs is refused.
bool write_png(const std::string &path, const RgbImage &img, const std::vector<std::string> &inputs,
               std::string &error);

struct Wave {
    uint32_t rate = 0;
    int bits = 0;      // 8 unsigned or 16 signed
    int channels = 0;  // 1 or 2
    std::vector<uint8_t> pcm;
};
bool read_wav(const std::string &path, Wave &out, std::string &error);
bool write_wav(const std::string &path, const Wave &w, const std::vector<std::string> &inputs, std::string &error);

}  // namespace smktool
