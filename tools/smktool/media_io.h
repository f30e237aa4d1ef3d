#pragma once
// PNG pictures and WAV sounds for smktool.
#include <cstdint>
#include <string>
#include <vector>

namespace smktool {

struct RgbImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes per pixel, rows top-down
};
bool read_png(const std::string &path, RgbImage &out, std::string &error);
bool write_png(const std::string &path, const RgbImage &img, std::string &error);

struct Wave {
    uint32_t rate = 0;
    int bits = 0;      // 8 unsigned or 16 signed
    int channels = 0;  // 1 or 2
    std::vector<uint8_t> pcm;
};
bool read_wav(const std::string &path, Wave &out, std::string &error);
bool write_wav(const std::string &path, const Wave &w, std::string &error);

}  // namespace smktool
