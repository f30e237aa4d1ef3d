#include "media_io.h"

#include <cstring>
#include <png.h>

#include "host/bytes.h"
#include "host/smacker.h"
#include "tool_files.h"

namespace smktool {

bool read_png(const std::string &path, RgbImage &out, std::string &error) {
    std::vector<uint8_t> file;
    std::string why;
    if (!tool_read_file(path, kMaxPngFile, &file, &why)) {
        error = path + ": " + why;
        return false;
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) {
        error = path + ": " + img.message;
        return false;
    }
    // The size is checked before anything is allocated for the pixels: a
    // small file can claim billions of them.
    if (img.width == 0 || img.height == 0 || img.width > SMACK_MAX_SIZE || img.height > SMACK_MAX_SIZE) {
        error = path + ": " + std::to_string(img.width) + " x " + std::to_string(img.height) +
                " pixels; a movie frame is 1 to " + std::to_string(SMACK_MAX_SIZE) + " pixels wide and high";
        png_image_free(&img);
        return false;
    }
    img.format = PNG_FORMAT_RGB;
    out.width = img.width;
    out.height = img.height;
    out.rgb.assign(PNG_IMAGE_SIZE(img), 0);
    if (!png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr)) {
        error = path + ": " + img.message;
        png_image_free(&img);
        return false;
    }
    return true;
}

bool write_png(const std::string &path, const RgbImage &in, const std::vector<std::string> &inputs,
               std::string &error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = in.width;
    img.height = in.height;
    img.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, in.rgb.data(), 0, nullptr)) {
        error = path + ": " + img.message;
        return false;
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&img, bytes.data(), &size, 0, in.rgb.data(), 0, nullptr)) {
        error = path + ": " + img.message;
        return false;
    }
    std::string why;
    if (!tool_write_file(path, inputs, bytes.data(), size, &why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

bool read_wav(const std::string &path, Wave &out, std::string &error) {
    std::vector<uint8_t> d;
    std::string why;
    if (!tool_read_file(path, kMaxWavFile, &d, &why)) {
        error = path + ": " + why;
        return false;
    }
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4)) {
        error = path + ": not a WAV file";
        return false;
    }
    bool have_fmt = false;
    for (size_t p = 12; p + 8 <= d.size();) {
        uint32_t len = le_load_u32(d.data() + p + 4);
        if (len > d.size() - p - 8) {
            error = path + ": damaged chunk";
            return false;
        }
        const uint8_t *c = d.data() + p + 8;
        if (!std::memcmp(d.data() + p, "fmt ", 4) && len >= 16) {
            if (le_load_u16(c) != 1) {
                error = path + ": only PCM sounds are supported";
                return false;
            }
            out.channels = le_load_u16(c + 2);
            out.rate = le_load_u32(c + 4);
            out.bits = le_load_u16(c + 14);
            have_fmt = true;
        } else if (!std::memcmp(d.data() + p, "data", 4)) {
            if (!have_fmt || (out.bits != 8 && out.bits != 16) || (out.channels != 1 && out.channels != 2)) {
                error = path + ": needs 8 or 16-bit mono or stereo PCM";
                return false;
            }
            out.pcm.assign(c, c + len);
            return true;
        }
        p += 8 + len + (len & 1);
    }
    error = path + ": no sound data";
    return false;
}

bool write_wav(const std::string &path, const Wave &w, const std::vector<std::string> &inputs, std::string &error) {
    std::vector<uint8_t> h(44);
    std::memcpy(h.data(), "RIFF", 4);
    le_store_u32(h.data() + 4, uint32_t(36 + w.pcm.size()));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    le_store_u32(h.data() + 16, 16);
    le_store_u16(h.data() + 20, 1);
    le_store_u16(h.data() + 22, uint16_t(w.channels));
    le_store_u32(h.data() + 24, w.rate);
    le_store_u32(h.data() + 28, w.rate * uint32_t(w.channels * w.bits / 8));
    le_store_u16(h.data() + 32, uint16_t(w.channels * w.bits / 8));
    le_store_u16(h.data() + 34, uint16_t(w.bits));
    std::memcpy(h.data() + 36, "data", 4);
    le_store_u32(h.data() + 40, uint32_t(w.pcm.size()));
    h.insert(h.end(), w.pcm.begin(), w.pcm.end());
    std::string why;
    if (!tool_write_file(path, inputs, h.data(), h.size(), &why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace smktool
