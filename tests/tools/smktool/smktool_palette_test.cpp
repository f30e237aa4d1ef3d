// smktool encode --palette: the movie keeps the given palette on every
// frame, each pixel takes the entry of its colour (10..245 before the
// entries kept for the system), and a colour outside the palette is refused
// by name instead of being reduced.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../support/temp_dir.h"
#include "host/smacker.h"

namespace {

// 6-bit components widened as the player widens them.
uint8_t Widen(int x) { return static_cast<uint8_t>((x << 2) | (x >> 4)); }

void WriteRgbPng(const std::string &path, int w, int h, const std::vector<uint8_t> &rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) << path;
}

struct Result {
    int status;
    std::string err;
};

Result Smktool(const TempDir &dir, const std::string &args) {
    std::string cmd = std::string(std::getenv("SMKTOOL")) + " " + args + " 2>" + (dir / "err.txt");
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read("err.txt")};
}

// A palette whose entries 0..9 and 246..255 are black, as the system keeps
// them, and whose entry 10 is black as well; 11.. are distinct colours.
std::vector<uint8_t> GamePalette() {
    std::vector<uint8_t> pal(768, 0);
    for (int i = 11; i <= 245; ++i) {
        pal[i * 3] = Widen(i % 64);
        pal[i * 3 + 1] = Widen((i / 4) % 64);
        pal[i * 3 + 2] = Widen(63 - i % 64);
    }
    return pal;
}

// A 4 x 4 frame in the colours of the given palette entries, a row each.
std::vector<uint8_t> Frame(const std::vector<uint8_t> &pal, std::vector<int> entries) {
    std::vector<uint8_t> rgb;
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 4; ++x) rgb.insert(rgb.end(), &pal[entries[row] * 3], &pal[entries[row] * 3 + 3]);
    return rgb;
}

TEST(SmktoolPalette, EveryFrameKeepsTheGivenPalette) {
    TempDir dir;
    std::vector<uint8_t> pal = GamePalette();
    dir.write("game.pal", std::string(pal.begin(), pal.end()));
    // Frame 1 uses other colours than frame 0: without --palette the movie
    // would change its palette between them.
    const std::vector<std::vector<int>> entries = {{10, 11, 12, 13}, {200, 245, 10, 100}};
    for (size_t f = 0; f < entries.size(); ++f)
        WriteRgbPng(dir / ("f" + std::to_string(f) + ".png"), 4, 4, Frame(pal, entries[f]));
    Result r = Smktool(dir, "encode --fps 10 --palette " + (dir / "game.pal") + " " + (dir / "f0.png") + " " +
                             (dir / "f1.png") + " " + (dir / "out.smk"));
    ASSERT_EQ(r.status, 0) << r.err;

    smack_set_audio_sink(nullptr);
    SmackMovie *m = smack_open((dir / "out.smk").c_str(), 0, 0);
    ASSERT_NE(m, nullptr) << smack_last_error();
    ASSERT_EQ(m->frames, 2u);
    for (uint32_t f = 0; f < m->frames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ASSERT_EQ(smack_do_frame(m), 0);
        EXPECT_EQ(std::vector<uint8_t>(m->palette, m->palette + 768), pal);
        if (f > 0) { EXPECT_EQ(m->new_palette, 0u); }
        const uint8_t *px = smack_frame_pixels(m);
        // Black is entry 10, the first of the picture entries, not entry 0.
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(px[row * m->width + x], entries[f][row]) << row << "," << x;
        smack_next_frame(m);
    }
    smack_close(m);
}

TEST(SmktoolPalette, AColourOutsideThePaletteIsRefused) {
    TempDir dir;
    std::vector<uint8_t> pal = GamePalette();
    dir.write("game.pal", std::string(pal.begin(), pal.end()));
    std::vector<uint8_t> rgb = Frame(pal, {10, 11, 12, 13});
    // Pixel (2, 1): a colour 4 apart from entry 11's in red, another 6-bit value.
    rgb[(1 * 4 + 2) * 3] = static_cast<uint8_t>(rgb[(1 * 4 + 2) * 3] ^ 4);
    WriteRgbPng(dir / "f.png", 4, 4, rgb);
    Result r = Smktool(dir, "encode --fps 10 --palette " + (dir / "game.pal") + " " + (dir / "f.png") + " " +
                             (dir / "out.smk"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("f.png: pixel (2, 1) is #"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not in the palette"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.smk"));
    // A palette file of the wrong size names itself.
    dir.write("short.pal", std::string(700, '\0'));
    r = Smktool(dir, "encode --fps 10 --palette " + (dir / "short.pal") + " " + (dir / "f.png") + " " +
                         (dir / "out.smk"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("short.pal: a palette is 768 bytes"), std::string::npos) << r.err;
}

}  // namespace
