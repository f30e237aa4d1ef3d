// The PNG reader of tools and tests: alpha kept, 16-bit grey kept, palettes
// and low depths expanded, interlaced files read, bad files refused with a
// reason; and the surface reader built on it.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "host/surface.h"

namespace {

// Writes a PNG with libpng directly: rows of raw samples in the file's own
// layout (16-bit samples big-endian, as PNG stores them).
struct PngSpec {
    int width, height, color_type, bit_depth;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<png_byte> palette_alpha;
    std::vector<uint8_t> samples;  // height rows of png_get_rowbytes bytes
};

void write_png(const std::string &path, const PngSpec &p) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
    png_init_io(png, f);
    png_set_IHDR(png, info, p.width, p.height, p.bit_depth, p.color_type,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
    if (!p.palette_alpha.empty())
        png_set_tRNS(png, info, p.palette_alpha.data(), static_cast<int>(p.palette_alpha.size()), nullptr);
    png_write_info(png, info);
    const size_t row = p.samples.size() / p.height;
    std::vector<png_bytep> rows(p.height);
    for (int y = 0; y < p.height; ++y) rows[y] = const_cast<png_bytep>(p.samples.data() + row * y);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

std::vector<uint8_t> rgba_of(const host_png_image &im) {
    return std::vector<uint8_t>(im.rgba, im.rgba + static_cast<size_t>(im.width) * im.height * 4);
}

TEST(PngRead, KeepsAlphaOfRgbaAndGreyAlpha) {
    TempDir dir;
    const std::string rgba = dir / "rgba.png", ga = dir / "ga.png";
    write_png(rgba, {2, 1, PNG_COLOR_TYPE_RGBA, 8, false, {}, {}, {10, 20, 30, 0, 40, 50, 60, 128}});
    write_png(ga, {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, {7, 0, 200, 255}});
    host_png_image im;
    ASSERT_EQ(host_png_load(rgba.c_str(), &im, nullptr, 0), 0);
    EXPECT_EQ(im.format, HOST_PNG_RGBA8);
    EXPECT_EQ(rgba_of(im), (std::vector<uint8_t>{10, 20, 30, 0, 40, 50, 60, 128}));
    host_png_free(&im);
    EXPECT_EQ(im.rgba, nullptr);
    ASSERT_EQ(host_png_load(ga.c_str(), &im, nullptr, 0), 0);
    EXPECT_EQ(rgba_of(im), (std::vector<uint8_t>{7, 7, 7, 0, 200, 200, 200, 255}));
    host_png_free(&im);
}

TEST(PngRead, SixteenBitGreyStaysSixteenBit) {
    TempDir dir;
    const std::string path = dir / "depth.png";
    // 0x0102, 0xFFFE, 0x8000 big-endian, in a 3 x 1 picture.
    write_png(path, {3, 1, PNG_COLOR_TYPE_GRAY, 16, false, {}, {}, {0x01, 0x02, 0xFF, 0xFE, 0x80, 0x00}});
    host_png_image im;
    ASSERT_EQ(host_png_load(path.c_str(), &im, nullptr, 0), 0);
    ASSERT_EQ(im.format, HOST_PNG_GREY16);
    ASSERT_NE(im.grey, nullptr);
    EXPECT_EQ(im.rgba, nullptr);
    EXPECT_EQ(im.grey[0], 0x0102);
    EXPECT_EQ(im.grey[1], 0xFFFE);
    EXPECT_EQ(im.grey[2], 0x8000);
    host_png_free(&im);
    // The surface reader keeps the high byte.
    host_surface *s = host_png_read(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(host_surface_get_rgb(s, 0, 0), 0x010101u);
    EXPECT_EQ(host_surface_get_rgb(s, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(host_surface_get_rgb(s, 2, 0), 0x808080u);
    host_surface_destroy(s);
}

TEST(PngRead, ExpandsPalettesLowDepthsAndSixteenBitColour) {
    TempDir dir;
    struct Case {
        const char *name;
        PngSpec spec;
        std::vector<uint8_t> want;
    } cases[] = {
        {"palette with transparency",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {{255, 0, 0}, {0, 0, 255}}, {0}, {1, 0}},
         {0, 0, 255, 255, 255, 0, 0, 0}},
        {"1-bit grey", {3, 1, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, {0xA0}}, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"16-bit RGB", {1, 1, PNG_COLOR_TYPE_RGB, 16, false, {}, {}, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}},
         {0x12, 0x56, 0x9A, 255}},
        {"interlaced RGB",
         {2, 2, PNG_COLOR_TYPE_RGB, 8, true, {}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
    };
    for (const Case &c : cases) {
        const std::string path = dir / "case.png";
        write_png(path, c.spec);
        host_png_image im;
        ASSERT_EQ(host_png_load(path.c_str(), &im, nullptr, 0), 0) << c.name;
        EXPECT_EQ(im.format, HOST_PNG_RGBA8) << c.name;
        EXPECT_EQ(rgba_of(im), c.want) << c.name;
        EXPECT_EQ(im.indexes != nullptr, c.spec.color_type == PNG_COLOR_TYPE_PALETTE) << c.name;
        host_png_free(&im);
    }
}

// A palette-indexed file keeps its indexes beside the colours, whatever its
// bit depth; an index beyond the palette is opaque black.
TEST(PngRead, PaletteFilesKeepTheirIndexes) {
    TempDir dir;
    const std::string path = dir / "indexed.png";
    // 4-bit indexes 2, 0, 1, 3 in a 4 x 1 picture, entry 3 missing from the palette.
    write_png(path, {4, 1, PNG_COLOR_TYPE_PALETTE, 4, false, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}, {255, 0},
                     {0x20, 0x13}});
    host_png_image im;
    ASSERT_EQ(host_png_load(path.c_str(), &im, nullptr, 0), 0);
    ASSERT_NE(im.indexes, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(im.indexes, im.indexes + 4), (std::vector<uint8_t>{2, 0, 1, 3}));
    EXPECT_EQ(rgba_of(im), (std::vector<uint8_t>{70, 80, 90, 255, 10, 20, 30, 255, 40, 50, 60, 0, 0, 0, 0, 255}));
    host_png_free(&im);
    EXPECT_EQ(im.indexes, nullptr);
}

TEST(PngRead, RefusesMissingDamagedAndHugeFilesWithAReason) {
    TempDir dir;
    const std::string text = dir / "text.png", cut = dir / "cut.png", good = dir / "good.png";
    dir.write("text.png", "not a png at all");
    write_png(good, {4, 4, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, std::vector<uint8_t>(48, 9)});
    {
        FILE *in = fopen(good.c_str(), "rb");
        std::vector<uint8_t> bytes(4096);
        size_t n = fread(bytes.data(), 1, bytes.size(), in);
        fclose(in);
        FILE *out = fopen(cut.c_str(), "wb");
        fwrite(bytes.data(), 1, n - 20, out);  // the image data cut short
        fclose(out);
    }
    // A header that claims 100000 x 1 pixels.
    const std::string huge = dir / "huge.png";
    {
        FILE *in = fopen(good.c_str(), "rb");
        std::vector<uint8_t> bytes(4096);
        size_t n = fread(bytes.data(), 1, bytes.size(), in);
        fclose(in);
        // IHDR's width at offset 16, its CRC after the 13 data bytes; libpng
        // checks the CRC, so set it from the changed bytes.
        bytes[16] = 0, bytes[17] = 0x01, bytes[18] = 0x86, bytes[19] = 0xA0;
        uint32_t crc = static_cast<uint32_t>(crc32(0, bytes.data() + 12, 17));
        bytes[29] = crc >> 24, bytes[30] = crc >> 16, bytes[31] = crc >> 8, bytes[32] = crc;
        FILE *out = fopen(huge.c_str(), "wb");
        fwrite(bytes.data(), 1, n, out);
        fclose(out);
    }
    // Not regular files: a FIFO with no writer must not block the reader.
    const std::string fifo = dir / "fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string &path : {std::string(dir / "none.png"), text, cut, huge, fifo, dir.path()}) {
        host_png_image im;
        char why[256] = "";
        EXPECT_EQ(host_png_load(path.c_str(), &im, why, sizeof why), -1) << path;
        EXPECT_EQ(im.rgba, nullptr);
        EXPECT_EQ(im.grey, nullptr);
        EXPECT_EQ(std::string(why).rfind(path + ": ", 0), 0u) << why;
        EXPECT_GT(std::string(why).size(), path.size() + 2) << why;
        EXPECT_EQ(host_png_read(path.c_str()), nullptr) << path;
    }
    // A caller's own bound is checked from the header too.
    host_png_image im;
    char why[256] = "";
    EXPECT_EQ(host_png_load_bounded(good.c_str(), 3, &im, why, sizeof why), -1);
    EXPECT_NE(std::string(why).find("picture of 4x4 is empty or larger than 3x3"), std::string::npos) << why;
    ASSERT_EQ(host_png_load_bounded(good.c_str(), 4, &im, why, sizeof why), 0) << why;
    host_png_free(&im);
}

}  // namespace
