/*
 * Moves pictures and sounds between PNG or WAV files and the plain byte vectors of RgbImage and
 * Wave. The readers validate what they load and fill the caller's struct; the writers build the
 * whole file in memory and then hand it to tool_write_file, so a failed PNG compression leaves
 * nothing written. The functions report failure by returning false with a message in error. A
 * struct passed to a failed read may be partly filled, since read_wav stores the format before it
 * reaches the sound data.
 */
#include "media_io.h"

#include <cstring>
#include <png.h>

#include "host/bytes.h"
#include "host/smacker.h"
#include "host/surface.h"
#include "tool_files.h"

namespace smktool {

bool read_png(const std::string &path, RgbImage &out, std::string &error) {
    // The size is checked from the header before anything is allocated for
    // the pixels: a small file can claim billions of them.
    host_png_image image;
    char why[512];
    if (host_png_load_bounded(path.c_str(), SMACK_MAX_SIZE, &image, why, sizeof why) != 0) {
        error = why;
        return false;
    }
    out.width = static_cast<uint32_t>(image.width);
    out.height = static_cast<uint32_t>(image.height);
    const size_t n = static_cast<size_t>(image.width) * image.height;
    out.rgb.assign(n * 3, 0);
    for (size_t i = 0; i < n; i++) {
        // A 16-bit grey sample keeps its high byte, copied to the three components: 0x80FF becomes
        // 80 80 80. Other formats are read as four bytes a pixel, the fourth being dropped.
        if (image.format == HOST_PNG_GREY16) {
            out.rgb[i * 3] = out.rgb[i * 3 + 1] = out.rgb[i * 3 + 2] = static_cast<uint8_t>(image.grey[i] >> 8);
        } else {
            // A frame has no alpha: colours are taken as they are.
            for (int c = 0; c < 3; c++) out.rgb[i * 3 + c] = image.rgba[i * 4 + c];
        }
    }
    host_png_free(&image);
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
    // With no buffer this call only works out the size in bytes; the second call compresses into a
    // buffer of that size. A row stride of 0 means tightly packed rows, which is how RgbImage
    // holds them.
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
        // The loop condition guarantees p + 8 <= d.size(), so this subtraction cannot wrap, while
        // adding len to p could where size_t has 32 bits.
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
            // The format must come before the data, because pcm is returned as soon as a data
            // chunk is met and later chunks are not looked at.
            if (!have_fmt || (out.bits != 8 && out.bits != 16) || (out.channels != 1 && out.channels != 2)) {
                error = path + ": needs 8 or 16-bit mono or stereo PCM";
                return false;
            }
            out.pcm.assign(c, c + len);
            return true;
        }
        // Chunks start at even offsets: one of 5 bytes advances p by 8 + 5 + 1 = 14.
        p += 8 + len + (len & 1);
    }
    error = path + ": no sound data";
    return false;
}

bool write_wav(const std::string &path, const Wave &w, const std::vector<std::string> &inputs, std::string &error) {
    std::vector<uint8_t> h(44);
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF length leaves out its own 8 bytes, hence 44 - 8 = 36 plus the sound.
    le_store_u32(h.data() + 4, uint32_t(36 + w.pcm.size()));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    le_store_u32(h.data() + 16, 16);
    le_store_u16(h.data() + 20, 1);
    le_store_u16(h.data() + 22, uint16_t(w.channels));
    le_store_u32(h.data() + 24, w.rate);
    // Bytes per second: 22050 Hz in 16-bit stereo gives 22050 * 4 = 88200.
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
