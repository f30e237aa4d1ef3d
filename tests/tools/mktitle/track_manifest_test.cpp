// Sound-track manifests: the track record they build (themes numbered in
// manifest order, the order read once all themes are known, sounds with
// their on-demand flag), the resources the writer makes of it, and the
// lines they refuse with their place.
#include <gtest/gtest.h>

#include "host/bytes.h"
#include "platform/mem.h"
#include "platform/rsrc.h"
#include "track_manifest.h"

namespace {

// A WAV path stands for its 'SOUN' data; "missing.wav" cannot be read.
TrackManifestLoaders fake_loaders() {
    TrackManifestLoaders l;
    l.sound = [](const std::string &path, std::vector<uint8_t> *out, std::string *error) {
        // A path with "missing" in it fails as an unreadable file would, and its message goes back
        // through error for the parser to prefix with the manifest's line.
        if (path.find("missing") != std::string::npos) {
            *error = path + ": No such file or directory";
            return false;
        }
        // The path's own characters become the sound data, so a test can read back which path the
        // parser asked for.
        out->assign(path.begin(), path.end());
        return true;
    };
    return l;
}

// Folds both results into one string: "" when the manifest parses, otherwise the parser's message,
// so one comparison covers success and refusal. The name dir/m.txt supplies the directory for
// relative WAV paths and the start of each message.
std::string build(const std::string &text, TrackFileSpec *spec) {
    std::string error;
    return track_manifest_parse("dir/m.txt", text, fake_loaders(), spec, &error) ? "" : error;
}

// The checks take a handle, so data is copied into a new one, which is unlocked before the check
// and disposed of after it. Returns the check's verdict, 0 meaning accepted.
int16_t check(int16_t (*c)(MemHandle, int16_t), const std::vector<uint8_t> &data) {
    MemHandle h = mem_new_handle(static_cast<int32_t>(data.size()));
    std::memcpy(mem_lock_handle(h), data.data(), data.size());
    mem_unlock_handle(h);
    const int16_t r = c(h, 0);
    mem_dispose_handle(h);
    return r;
}

}  // namespace

TEST(TrackManifest, BuildsThemesOrderAndSounds) {
    mem_init_zones();
    // A comment and a blank line may stand before trackfile without hiding it.
    EXPECT_TRUE(track_manifest_is_track_file("# music\n\ntrackfile Music\n"));
    EXPECT_FALSE(track_manifest_is_track_file("stagefile Music\n"));
    TrackFileSpec s;
    ASSERT_EQ(build("trackfile Music\n"
                    "order 2,1,2 1\n"  // before its themes: read at the end
                    "ondemand\n"
                    "theme Calm calm.wav\n"
                    "theme Storm /abs/storm.wav\n"
                    "sound Click click.wav\n"
                    "sound Bell bell.wav ondemand\n",
                    &s),
              "");
    EXPECT_EQ(s.name, "Music");
    EXPECT_TRUE(s.themes_on_demand);
    // The list before the space is the order; the number after it is the loop-back entry.
    EXPECT_EQ(s.order, (std::vector<int16_t>{2, 1, 2}));
    EXPECT_EQ(s.loop_back, 1);
    ASSERT_EQ(s.themes.size(), 2u);
    // The relative path gained the manifest's dir/, while the absolute one stays as written.
    EXPECT_EQ(std::string(s.themes[0].sound.begin(), s.themes[0].sound.end()), "dir/calm.wav");
    EXPECT_EQ(std::string(s.themes[1].sound.begin(), s.themes[1].sound.end()), "/abs/storm.wav");
    ASSERT_EQ(s.sounds.size(), 2u);
    EXPECT_FALSE(s.sounds[0].on_demand);
    EXPECT_TRUE(s.sounds[1].on_demand);

    std::vector<std::vector<uint8_t>> res;
    std::string error;
    ASSERT_TRUE(title_build_track_file(s, &res, &error)) << error;
    // The id fields read below hold indexes into res: 0 header, 1 themes, 2 sounds, 3 Calm, 4
    // Storm, 5 Click, 6 Bell.
    ASSERT_EQ(res.size(), 7u);  // header, themes, sounds, two themes' and two sounds' data
    EXPECT_EQ(check(rsrc_check_shed, res[0]), 0);
    EXPECT_EQ(check(rsrc_check_sthm, res[1]), 0);
    EXPECT_EQ(check(rsrc_check_ssnd, res[2]), 0);
    EXPECT_EQ(le_load_i32(res[0].data() + 24), 2);            // themes on demand
    EXPECT_EQ(le_load_i32(res[0].data() + 28), 1);            // the theme resource
    EXPECT_EQ(le_load_i32(res[0].data() + 32), 2);            // the sound list
    EXPECT_EQ(le_load_i32(res[1].data() + 24), 1);            // loop-back
    EXPECT_EQ(le_load_i16(res[1].data() + 28), 3);            // order count
    // Entries are 16 bits wide from byte 30, so the third is at 34. A full order of 256 would end
    // at 542, ahead of the theme count at 546.
    EXPECT_EQ(le_load_i16(res[1].data() + 30 + 2 * 2), 2);    // third entry
    EXPECT_EQ(le_load_i16(res[1].data() + 546), 2);           // theme count
    // Theme fields repeat every 26 bytes: the second theme's data id is at 554 + 26 = 580 and its
    // name's length byte at 586.
    EXPECT_EQ(le_load_i32(res[1].data() + 554 + 26), 4);      // the second theme's 'SOUN'
    EXPECT_EQ(res[1][554 + 26 + 6], 5);                       // "Storm"
    EXPECT_EQ(le_load_i32(res[2].data() + 28), 2);            // sound count
    EXPECT_EQ(res[2][32 + 26], 1);                            // Bell on demand
    EXPECT_EQ(le_load_i32(res[2].data() + 32 + 26 + 4), 6);   // its 'SOUN'
    EXPECT_EQ(std::string(res[6].begin(), res[6].end()), "dir/bell.wav");
}

TEST(TrackManifest, RefusesWhatATrackCannotHoldWithItsLine) {
    // A message carries the line of the refused entry; a manifest with only a comment has no
    // entry, so its message names the file alone. The range 1..1 comes from the one theme
    // declared, which is why order 1,2 fails on its 2.
    const struct {
        const char *text, *error;
    } cases[] = {
        {"theme A a.wav\n", "dir/m.txt:1: the first entry is trackfile"},
        {"# nothing\n", "dir/m.txt: the first entry is trackfile"},
        {"trackfile A\ntrackfile B\n", "dir/m.txt:2: a file holds one track"},
        {"trackfile SixteenCharacter\n", "dir/m.txt:1: the track's name is at most 15 characters"},
        {"trackfile A\ntheme Twenty_characters_ab a.wav\n", "dir/m.txt:2: a theme's name is at most 19 characters"},
        {"trackfile A\nsound Sixteen_character a.wav\n", "dir/m.txt:2: a sound's name is at most 15 characters"},
        {"trackfile A\nsound S a.wav later\n", "dir/m.txt:2: sound NAME FILE.wav [ondemand]"},
        {"trackfile A\ntheme T missing.wav\n", "dir/m.txt:2: dir/missing.wav: No such file or directory"},
        {"trackfile A\ntheme T a.wav\norder 1,2\n",
         "dir/m.txt:3: the order is 1 to 256 theme numbers 1..1 separated by commas"},
        {"trackfile A\ntheme T a.wav\norder 1,,1\n",
         "dir/m.txt:3: the order is 1 to 256 theme numbers 1..1 separated by commas"},
        {"trackfile A\ntheme T a.wav\norder 1 -1\n", "dir/m.txt:3: the loop-back entry is 0..255"},
        {"trackfile A\ntheme T a.wav\norder 1\norder 1\n", "dir/m.txt:4: a track has one order"},
        {"trackfile A\nvolume 3\n", "dir/m.txt:2: unknown line 'volume'"},
    };
    for (const auto &c : cases) {
        TrackFileSpec s;
        EXPECT_EQ(build(c.text, &s), c.error) << c.text;
    }
    // An order of 257 entries.
    std::string order = "1";
    // Adds 256 entries to the first, 257 in all and one over the limit. Each number is 1, a valid
    // theme, so only the length can cause the refusal.
    for (int i = 1; i < 257; i++) order += ",1";
    TrackFileSpec s;
    EXPECT_EQ(build("trackfile A\ntheme T a.wav\norder " + order + "\n", &s),
              "dir/m.txt:3: the order is 1 to 256 theme numbers 1..1 separated by commas");
}
