/*
 * Builds the inputs of the movie tests and the reference data they are checked against. Pictures,
 * palettes and audio tracks come from plain arithmetic and a small seeded generator, so the same
 * arguments give the same bytes on every run. encode turns them into a movie, and write_file puts
 * it in a folder shared by the whole process. ffmpeg_video and ffmpeg_audio then decode such files
 * in one external run each, while our_video plays an opened movie into the same rgb24 layout, so
 * that the two can be compared byte by byte.
 */
#include "smk_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace smktest {

// All components stay within 0 to 63, and the index wraps: entry 255 with shift 1 uses j = 0 and
// becomes (0, 7, 63).
std::array<uint8_t, 768> ramp_palette(int shift) {
    std::array<uint8_t, 768> p{};
    for (int i = 0; i < 256; ++i) {
        int j = (i + shift) & 255;
        p[3 * i] = uint8_t(j & 63);
        p[3 * i + 1] = uint8_t((j * 3 + 7) & 63);
        p[3 * i + 2] = uint8_t(63 - (j >> 2));
    }
    return p;
}

// A linear congruential step; the low eight bits are dropped because they repeat after short
// periods. The state is the caller's, so equal seeds replay equal sequences.
uint32_t next_random(uint32_t &s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

std::vector<uint8_t> gradient_with_square(uint32_t w, uint32_t h, int frame) {
    std::vector<uint8_t> px(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            px[size_t(y) * w + x] = uint8_t((x * 7 + y * 3) & 0xFF);
    // The square moves 3 right and 2 down a frame and wraps before leaving the picture: at 40 by
    // 24, frame 2 puts it at (6, 4). Small pictures use the modulus 1, which avoids dividing by
    // zero and pins the square to the edge, where the loops clip it.
    uint32_t sx = uint32_t(frame * 3) % (w > 10 ? w - 10 : 1), sy = uint32_t(frame * 2) % (h > 8 ? h - 8 : 1);
    for (uint32_t y = sy; y < sy + 8 && y < h; ++y)
        for (uint32_t x = sx; x < sx + 10 && x < w; ++x)
            px[size_t(y) * w + x] = 200;
    return px;
}

std::vector<uint8_t> block_zoo(uint32_t w, uint32_t h, int frame) {
    std::vector<uint8_t> px(size_t(w) * h);
    uint32_t rnd = 12345u + uint32_t(frame) * 977u;
    for (uint32_t by = 0; by * 4 < h; ++by) {
        for (uint32_t bx = 0; bx * 4 < w; ++bx) {
            // Only some blocks change from frame to frame, so void blocks appear.
            uint32_t kind = (bx + by * 3 + ((bx + by) % 3 == 0 ? uint32_t(frame) : 0)) % 6;
            uint8_t a = uint8_t(next_random(rnd)), b = uint8_t(next_random(rnd));
            // The two colours must differ, or the two-colour block would be a solid one; 255 wraps
            // to 0, which still differs.
            if (a == b)
                ++b;
            for (uint32_t r = 0; r < 4; ++r) {
                for (uint32_t c = 0; c < 4; ++c) {
                    uint32_t x = bx * 4 + c, y = by * 4 + r;
                    // Sizes that are no multiple of 4 cut the last blocks off: 6 by 7 has two
                    // blocks each way, the outer ones partly outside.
                    if (x >= w || y >= h)
                        continue;
                    uint8_t v;
                    switch (kind) {
                    case 0: v = a; break;                                            // solid
                    case 1: v = ((r * 4 + c) * 5 + bx) % 7 < 3 ? a : b; break;       // two colours
                    case 2: v = uint8_t(next_random(rnd)); break;                    // noise
                    case 3: v = uint8_t(a + (r / 2) * 2 + (c / 2)); break;           // 2x2 cells
                    // Rows 0 and 1 are equal, as are rows 2 and 3: offsets 0, 3, 6, 9 above and
                    // 17, 20, 23, 26 below.
                    case 4: v = uint8_t(a + (r / 2) * 17 + c * 3); break;            // row pairs
                    default: v = uint8_t(a ^ (r * 4 + c)); break;                    // full
                    }
                    px[size_t(y) * w + x] = v;
                }
            }
        }
    }
    return px;
}

smkenc::Track tone(uint32_t rate, int bits, int channels, bool dpcm, uint32_t samples, int seed) {
    smkenc::Track t;
    t.rate = rate;
    t.bits = bits;
    t.channels = channels;
    t.dpcm = dpcm;
    uint32_t rnd = uint32_t(seed) * 7919u + 1;
    for (uint32_t i = 0; i < samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            int32_t tri = int32_t((i * (37 + 11 * c + seed)) % 512) - 256;
            // tri runs from -256 to 255, so v stays between -23072 and 22981 and fits 16 bits; for
            // 8 bits, v >> 8 added to 128 gives 37 to 217.
            int32_t v = tri * 90 + int32_t(next_random(rnd) % 64) - 32;
            if (i % 100 < 5)
                v = 0;  // short runs of silence
            if (bits == 16) {
                t.pcm.push_back(uint8_t(v));
                t.pcm.push_back(uint8_t(uint32_t(v) >> 8));
            } else {
                t.pcm.push_back(uint8_t(128 + (v >> 8)));
            }
        }
    }
    return t;
}

std::vector<uint8_t> encode(const Movie &m) {
    std::string error;
    std::vector<uint8_t> out = smkenc::encode(m.width, m.height, m.frames, m.tracks, m.options, &error);
    EXPECT_FALSE(out.empty()) << error;
    return out;
}

std::string temp_dir() {
    static std::string dir;
    if (dir.empty()) {
        const char *base = std::getenv("STORY_BINARY_DIR");
        std::string t = std::string(base ? base : "/tmp") + "/smacker-test-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so it needs a writable copy with a closing zero.
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back(0);
        char *d = mkdtemp(buf.data());
        dir = d ? d : "/tmp";
    }
    return dir;
}

std::string write_file(const std::string &name, const std::vector<uint8_t> &data) {
    std::string path = temp_dir() + "/" + name;
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
    return path;
}

bool have_ffmpeg() {
    static const bool found = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
    return found;
}

namespace {
std::vector<uint8_t> run(const std::string &cmd) {
    std::vector<uint8_t> out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.insert(out.end(), buf, buf + n);
    int status = pclose(p);
    EXPECT_EQ(status, 0) << cmd;
    return out;
}
}  // namespace

std::vector<std::vector<uint8_t>> ffmpeg_video(const std::vector<std::string> &paths) {
    // One run for all the movies: ffmpeg's start-up is most of its time here.
    std::string cmd = "ffmpeg -v error -nostdin -y";
    for (const std::string &p : paths)
        cmd += " -i '" + p + "'";
    // Input i goes to its own output file, and passthrough keeps ffmpeg from repeating or dropping
    // frames to even out the rate.
    for (size_t i = 0; i < paths.size(); ++i)
        cmd += " -map " + std::to_string(i) + ":v -fps_mode passthrough -f rawvideo -pix_fmt rgb24 '" + paths[i] +
               ".rgb'";
    run(cmd + " 2>/dev/null");
    std::vector<std::vector<uint8_t>> result;
    for (const std::string &p : paths) {
        std::ifstream f(p + ".rgb", std::ios::binary);
        result.emplace_back((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    return result;
}

// Each stream is written in the sample format it is stored in, so no conversion gets in the way of
// a byte by byte comparison.
std::vector<std::vector<uint8_t>> ffmpeg_audio(const std::string &path, const std::vector<int> &bits) {
    // One run writes every stream to a file of its own.
    std::string cmd = "ffmpeg -v error -nostdin -y -i '" + path + "'";
    std::vector<std::string> outs;
    for (size_t s = 0; s < bits.size(); ++s) {
        outs.push_back(path + ".a" + std::to_string(s) + ".pcm");
        cmd += " -map 0:a:" + std::to_string(s) + (bits[s] == 16 ? " -c:a pcm_s16le -f s16le '" : " -c:a pcm_u8 -f u8 '") +
               outs.back() + "'";
    }
    run(cmd + " 2>/dev/null");
    std::vector<std::vector<uint8_t>> result;
    for (const std::string &o : outs) {
        std::ifstream f(o, std::ios::binary);
        result.emplace_back((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    return result;
}

std::vector<uint8_t> our_video(SmackMovie *m, uint32_t count) {
    std::vector<uint8_t> out;
    const size_t n = size_t(m->width) * m->height;
    for (uint32_t f = 0; f < count; ++f) {
        EXPECT_EQ(smack_do_frame(m), 0) << "frame " << f;
        const uint8_t *px = smack_frame_pixels(m);
        for (size_t i = 0; i < n; ++i)
            out.insert(out.end(), m->palette + 3 * px[i], m->palette + 3 * px[i] + 3);
        // The step comes after the colours are looked up, because it already switches m->palette
        // to the next frame's.
        smack_next_frame(m);
    }
    return out;
}

}  // namespace smktest
