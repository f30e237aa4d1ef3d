// smktool: a movie decoded to PNG frames and WAV tracks and encoded again
// from them plays the same pictures and sound; and audio chunks whose lane
// trees are left out decode as constant sound.
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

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
