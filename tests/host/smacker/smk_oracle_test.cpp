// Our decoder against ffmpeg's on movies made by our encoder: the logical
// frames must be identical pixel for pixel, the audio sample for sample.
#include <functional>
#include <map>
#include <gtest/gtest.h>

#include "smk_fixtures.h"

using namespace smktest;

namespace {

// The palette stays the same throughout, so frames differ only where the square left or arrived.
Movie moving(uint32_t w, uint32_t h, int frames) {
    Movie m;
    m.width = w;
    m.height = h;
    for (int f = 0; f < frames; ++f)
        m.frames.push_back({gradient_with_square(w, h, f), ramp_palette()});
    return m;
}

Movie zoo(uint32_t w, uint32_t h, int frames, bool smk4) {
    Movie m;
    m.width = w;
    m.height = h;
    m.options.smk4 = smk4;
    for (int f = 0; f < frames; ++f)
        m.frames.push_back({block_zoo(w, h, f), ramp_palette()});
    return m;
}

// The name is used three times, as map key, file name and test name, so it must be unique and hold
// only letters, digits and underscores. make defers the building of the movie until fixture needs
// it.
struct VideoCase {
    const char *name;
    std::function<Movie()> make;
};

const VideoCase kVideoCases[] = {
    {"still", [] {
         // Three equal frames: nothing changes after the first.
         Movie m = moving(32, 16, 1);
         m.frames.push_back(m.frames[0]);
         m.frames.push_back(m.frames[0]);
         return m;
     }},
    {"moving", [] { return moving(64, 48, 10); }},
    {"palette_cycling", [] {
         Movie m = moving(32, 32, 1);
         for (int f = 1; f < 6; ++f) {
             // Pixels stay those of frame 0 while the palette moves on: with shift f, entry i
             // takes the colour that entry i + 1 had with shift f - 1, wrapping at 255.
             smkenc::Frame fr{m.frames[0].pixels, ramp_palette(f)};
             // Changes the red of entries 10, 47, 84, 121, 158 and 195; entry 10 goes from 13 to
             // 34, and the mask keeps sums within 6 bits.
             if (f == 3)  // a few single entries set, the rest skipped
                 for (int i = 10; i < 200; i += 37)
                     fr.palette[3 * size_t(i)] = uint8_t((fr.palette[3 * size_t(i)] + 21) & 63);
             // fr is not in the list yet, so back() is still frame 3: entries 0 to 39 take the
             // colours of its entries 5 to 44.
             if (f == 4)  // a copy from a higher range, overlapping the entries it replaces
                 for (int i = 0; i < 40; ++i)
                     for (int c = 0; c < 3; ++c)
                         fr.palette[3 * size_t(i) + size_t(c)] = m.frames.back().palette[3 * size_t(i + 5) + size_t(c)];
             m.frames.push_back(fr);
         }
         return m;
     }},
    {"ring", [] {
         Movie m = moving(32, 24, 4);
         m.options.ring = true;
         // The last frame ends on other colours than the first starts with, so looping has a
         // palette to restore as well as pixels.
         m.frames[3].palette = ramp_palette(9);
         return m;
     }},
    {"odd_101x37", [] { return moving(101, 37, 4); }},
    {"odd_zoo_6x7", [] { return zoo(6, 7, 3, false); }},
    {"blocks_smk2", [] { return zoo(64, 32, 4, false); }},
    {"blocks_smk4", [] { return zoo(64, 32, 4, true); }},
    {"keyframes", [] {
         Movie m = zoo(48, 32, 6, true);
         m.options.keyframe_interval = 2;
         return m;
     }},
    {"no_cache", [] {
         Movie m = zoo(48, 32, 3, false);
         m.options.use_cache = false;
         return m;
     }},
    {"full_blocks_only", [] {
         Movie m = moving(32, 16, 3);
         m.options.use_mono = m.options.use_solid = m.options.use_void = false;
         return m;
     }},
    {"long_runs", [] {
         // Large solid areas give runs of 128 and more blocks.
         Movie m;
         m.width = 640;
         m.height = 64;
         // A row has 160 blocks. The ramp lies in block row 10 in both frames (pixel rows 40 and
         // 41), so 1600 one-colour blocks come before it and 800 after it.
         for (int f = 0; f < 2; ++f) {
             std::vector<uint8_t> px(size_t(m.width) * m.height, uint8_t(5 + f));
             for (uint32_t x = 0; x < m.width; ++x)
                 px[size_t(40 + f) * m.width + x] = uint8_t(x);
             m.frames.push_back({px, ramp_palette()});
         }
         return m;
     }},
    {"y_flags_and_fine_rate", [] {
         Movie m = moving(24, 16, 3);
         // The flag does not alter the decoded size: the test still expects 24 by 16 pixels a
         // frame.
         m.options.extra_flags = SMACK_FLAG_Y_INTERLACE;
         // Negative rates count units of 10 microseconds, so this is 66.67 ms a frame.
         m.options.rate_field = -6667;
         return m;
     }},
};

class SmackerOracleVideo : public ::testing::TestWithParam<VideoCase> {};

// Every fixture is written and given to ffmpeg once, on first use.
struct Decoded {
    Movie movie;
    std::string path;
    std::vector<uint8_t> theirs;
};
// The static map is filled by the first caller and not touched afterwards, so the returned
// reference stays valid to the end of the program; an unknown name makes at() throw.
const Decoded &fixture(const char *name) {
    static std::map<std::string, Decoded> all = [] {
        std::map<std::string, Decoded> m;
        std::vector<std::string> paths;
        for (const VideoCase &c : kVideoCases) {
            Decoded &d = m[c.name];
            d.movie = c.make();
            d.path = write_file(std::string(c.name) + ".smk", encode(d.movie));
            paths.push_back(d.path);
        }
        std::vector<std::vector<uint8_t>> out = ffmpeg_video(paths);
        size_t i = 0;
        // ffmpeg's results come in the order of paths, which is the order of kVideoCases; walking
        // the map would go by name and mix them up.
        for (const VideoCase &c : kVideoCases)
            m[c.name].theirs = std::move(out[i++]);
        return m;
    }();
    return all.at(name);
}

TEST_P(SmackerOracleVideo, LogicalFramesEqualFfmpegs) {
    // The skip comes before fixture(), which would otherwise start ffmpeg.
    if (!have_ffmpeg())
        GTEST_SKIP() << "ffmpeg not installed";
    const VideoCase &c = GetParam();
    const Decoded &d = fixture(c.name);
    const Movie &m = d.movie;
    const std::string &path = d.path;
    const std::vector<uint8_t> &theirs = d.theirs;

    SmackMovie *movie = smack_open(path.c_str(), SMACK_TRACKS, 0);
    ASSERT_NE(movie, nullptr) << smack_last_error();
    const uint32_t frames = uint32_t(m.frames.size());
    const size_t frame_bytes = size_t(m.width) * m.height * 3;
    // ffmpeg also outputs the ring frame.
    ASSERT_EQ(theirs.size(), frame_bytes * (frames + (m.options.ring ? 1 : 0)));
    std::vector<uint8_t> ours = our_video(movie, frames);
    smack_close(movie);
    // std::mismatch gets no end for the second range, so both sizes are settled before it runs.
    ASSERT_EQ(ours.size(), frame_bytes * frames);
    for (uint32_t f = 0; f < frames; ++f) {
        size_t at = f * frame_bytes;
        auto [a, b] = std::mismatch(ours.begin() + long(at), ours.begin() + long(at + frame_bytes),
                                    theirs.begin() + long(at));
        // Bytes are turned into a pixel number counted along the rows: a first difference at byte
        // 100 of the frame is pixel 33.
        EXPECT_TRUE(a == ours.begin() + long(at + frame_bytes))
            << "frame " << f << " differs at pixel " << (a - ours.begin() - long(at)) / 3;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SmackerOracleVideo, ::testing::ValuesIn(kVideoCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct AudioCase {
    const char *name;
    std::vector<smkenc::Track> tracks;
};

std::vector<AudioCase> audio_cases() {
    return {
        {"raw_and_dpcm_seven_tracks",
         {tone(11025, 8, 1, false, 3000, 1), tone(11025, 8, 2, false, 3000, 2), tone(22050, 16, 1, false, 6000, 3),
          tone(22050, 16, 2, false, 6000, 4), tone(11025, 8, 1, true, 3000, 5), tone(11025, 8, 2, true, 3000, 6),
          tone(22050, 16, 1, true, 6000, 7)}},
        {"dpcm_stereo_16_and_silence",
         {tone(44100, 16, 2, true, 12000, 8),
          [] {
              smkenc::Track t;  // all deltas 0: the lane's tree is left out
              t.rate = 8000;
              t.bits = 8;
              t.channels = 1;
              t.dpcm = true;
              // 0x80 is the middle of the unsigned 8-bit range, so this is 2000 samples of
              // silence.
              t.pcm.assign(2000, 0x80);
              return t;
          }()}},
    };
}

class SmackerOracleAudio : public ::testing::TestWithParam<AudioCase> {};

TEST_P(SmackerOracleAudio, TracksEqualFfmpegsPcm) {
    if (!have_ffmpeg())
        GTEST_SKIP() << "ffmpeg not installed";
    const AudioCase &c = GetParam();
    // Five small frames carry the sound; the pieces taken from them, joined in frame order, must
    // give back each whole track.
    Movie m = moving(16, 8, 5);
    m.tracks = c.tracks;
    std::string path = write_file(std::string(c.name) + ".smk", encode(m));

    SmackMovie *movie = smack_open(path.c_str(), SMACK_TRACKS, 0);
    ASSERT_NE(movie, nullptr) << smack_last_error();
    std::vector<std::vector<uint8_t>> ours(c.tracks.size());
    for (uint32_t f = 0; f < movie->frames; ++f) {
        ASSERT_EQ(smack_do_frame(movie), 0);
        for (size_t t = 0; t < c.tracks.size(); ++t) {
            const uint8_t *data;
            size_t n = smack_frame_audio(movie, int(t), &data);
            // The frame's audio must be collected before smack_next_frame moves on.
            ours[t].insert(ours[t].end(), data, data + n);
        }
        smack_next_frame(movie);
    }
    std::vector<int> bits;
    for (const smkenc::Track &t : c.tracks)
        bits.push_back(t.bits);
    std::vector<std::vector<uint8_t>> theirs = ffmpeg_audio(path, bits);
    ASSERT_EQ(theirs.size(), c.tracks.size());
    for (size_t t = 0; t < c.tracks.size(); ++t) {
        const SmackTrackInfo &ti = movie->tracks[t];
        EXPECT_EQ(ti.rate, c.tracks[t].rate);
        EXPECT_EQ(ti.bits, c.tracks[t].bits);
        EXPECT_EQ(ti.channels, c.tracks[t].channels);
        EXPECT_EQ(ti.compressed, c.tracks[t].dpcm ? 1 : 0);
        // What we decode is what was encoded, and what ffmpeg decodes.
        EXPECT_EQ(ours[t], c.tracks[t].pcm) << "track " << t;
        EXPECT_EQ(ours[t], theirs[t]) << "track " << t;
    }
    smack_close(movie);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SmackerOracleAudio, ::testing::ValuesIn(audio_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
