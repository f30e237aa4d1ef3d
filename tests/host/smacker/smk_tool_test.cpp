// smktool: a movie decoded to PNG frames and WAV tracks and encoded again
// from them plays the same pictures and sound; and audio chunks whose lane
// trees are left out decode as constant sound.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <png.h>

#include "smk_fixtures.h"

using namespace smktest;

namespace {

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct Played {
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> audio;
};

Played play(const std::vector<uint8_t> &file) {
    Played p;
    SmackMovie *m = smack_open_memory(file.data(), file.size(), SMACK_TRACKS);
    EXPECT_NE(m, nullptr) << smack_last_error();
    if (!m)
        return p;
    for (uint32_t f = 0; f < m->frames; ++f) {
        smack_do_frame(m);
        const uint8_t *px = smack_frame_pixels(m);
        for (size_t i = 0; i < size_t(m->width) * m->height; ++i)
            p.rgb.insert(p.rgb.end(), m->palette + 3 * px[i], m->palette + 3 * px[i] + 3);
        const uint8_t *a;
        size_t n = smack_frame_audio(m, 0, &a);
        p.audio.insert(p.audio.end(), a, a + n);
        smack_next_frame(m);
    }
    smack_close(m);
    return p;
}

TEST(SmackerTool, DecodeThenEncodeKeepsPicturesAndSound) {
    Movie mv;
    mv.width = 32;
    mv.height = 16;
    mv.options.rate_field = 100;
    for (int f = 0; f < 4; ++f)
        mv.frames.push_back({gradient_with_square(32, 16, f), ramp_palette()});
    mv.tracks.push_back(tone(8000, 16, 2, true, 3200, 4));
    std::vector<uint8_t> original = encode(mv);
    std::string in = write_file("tool_in.smk", original);
    std::string dir = temp_dir() + "/tool_out", out = temp_dir() + "/tool_again.smk";
    std::string tool = std::string(std::getenv("STORY_BINARY_DIR")) + "/bin/smktool";

    ASSERT_EQ(std::system((tool + " decode '" + in + "' '" + dir + "'").c_str()), 0);
    std::string frames;
    for (int f = 0; f < 4; ++f)
        frames += " '" + dir + "/frame_000" + std::to_string(f) + ".png'";
    ASSERT_EQ(std::system((tool + " encode --fps 10 --smk4 --dpcm --audio '" + dir + "/track_0.wav'" + frames + " '" +
                           out + "'")
                              .c_str()),
              0);
    Played a = play(original), b = play(read_file(out));
    EXPECT_EQ(a.rgb, b.rgb);
    EXPECT_EQ(a.audio, b.audio);
    EXPECT_EQ(a.audio, mv.tracks[0].pcm);

    // Wrong use gives the usage and a failure status.
    EXPECT_NE(std::system((tool + " encode '" + out + "' 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((tool + " decode /nonexistent.smk '" + dir + "' 2>/dev/null").c_str()), 0);
}

// Frames each with a palette of its own (200 colours apiece, 400 in all):
// the movie changes its palette where a frame needs it, and our decoder and
// ffmpeg's show the same pictures, each the frame's own colours at 6 bits.
TEST(SmackerTool, FramesWithTheirOwnPalettes) {
    const uint32_t w = 16, h = 16;
    // Colour c of palette p: 200 distinct colours at 6 bits, the two sets apart.
    auto colour = [](int p, int c) {
        return std::array<uint8_t, 3>{uint8_t(4 * (c % 64)), uint8_t(4 * (c / 64) + (p ? 128 : 0)), uint8_t(p ? 252 : 0)};
    };
    // Frames 0 and 2 use palette 0, frame 1 palette 1; frame 3 palette 0
    // again in another order.
    const int use[] = {0, 1, 0, 0};
    std::vector<std::vector<uint8_t>> sources;
    std::string frames, dir = temp_dir();
    for (int f = 0; f < 4; ++f) {
        std::vector<uint8_t> rgb;
        for (uint32_t i = 0; i < w * h; ++i) {
            int c = f == 3 ? int(199 - i % 200) : int((i + uint32_t(f)) % 200);
            auto px = colour(use[f], c);
            rgb.insert(rgb.end(), px.begin(), px.end());
        }
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = w;
        image.height = h;
        image.format = PNG_FORMAT_RGB;
        std::string path = dir + "/palettes_" + std::to_string(f) + ".png";
        ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr));
        frames += " '" + path + "'";
        sources.push_back(rgb);
    }
    std::string out = dir + "/palettes.smk";
    std::string tool = std::string(std::getenv("STORY_BINARY_DIR")) + "/bin/smktool";
    ASSERT_EQ(std::system((tool + " encode --fps 10" + frames + " '" + out + "'").c_str()), 0);

    Played ours = play(read_file(out));
    ASSERT_EQ(ours.rgb.size(), 4u * w * h * 3);
    for (int f = 0; f < 4; ++f)
        for (size_t i = 0; i < size_t(w) * h * 3; ++i)
            ASSERT_EQ(ours.rgb[size_t(f) * w * h * 3 + i] >> 2, sources[size_t(f)][i] >> 2) << "frame " << f << " byte " << i;
    if (!have_ffmpeg())
        GTEST_SKIP() << "ffmpeg is not installed: the oracle comparison is skipped";
    std::vector<std::vector<uint8_t>> theirs = ffmpeg_video({out});
    ASSERT_EQ(theirs.size(), 1u);
    ASSERT_EQ(theirs[0].size(), ours.rgb.size());
    for (int f = 0; f < 4; ++f) {
        size_t n = size_t(w) * h * 3, at = size_t(f) * n;
        EXPECT_TRUE(std::equal(ours.rgb.begin() + at, ours.rgb.begin() + at + n, theirs[0].begin() + at))
            << "frame " << f;
    }
}

TEST(SmackerTool, AbsentLaneTreesDecodeAsConstantSound) {
    Movie mv;
    mv.width = 4;
    mv.height = 4;
    for (int f = 0; f < 3; ++f)
        mv.frames.push_back({std::vector<uint8_t>(16, 1), ramp_palette()});
    smkenc::Track t;
    t.rate = 8000;
    t.bits = 16;
    t.channels = 1;
    t.dpcm = true;
    for (int i = 0; i < 2400; ++i) {  // a constant level: every delta is 0
        t.pcm.push_back(0x34);
        t.pcm.push_back(0x12);
    }
    mv.tracks.push_back(t);
    mv.options.absent_audio_trees = true;
    Played p = play(encode(mv));
    EXPECT_EQ(p.audio, t.pcm);
}

}  // namespace
