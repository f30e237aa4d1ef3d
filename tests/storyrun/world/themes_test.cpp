// Theme orders played on the capture back end: every theme holds one
// sample value, so the captured output, read one channel segment at a time,
// spells the themes as they were heard. The virtual clock moves one refill
// pass at a time; the mixing thread follows the chains while the main
// thread relinks them (also run under ThreadSanitizer).
#include "tracks_fixture.h"

namespace {

// prefix, then cycle repeated, cut to n letters.
std::string heard(const std::string &prefix, const std::string &cycle, size_t n) {
    std::string s = prefix;
    while (s.size() < n) s += cycle;
    return s.substr(0, n);
}

class Themes : public Tracks {
protected:
    // Opens the track file made from spec and runs `script` in the same
    // instant; gives the capture frame at which it ran.
    size_t start(const TrackFileSpec &spec, const std::string &script, const std::string &more = "") {
        track_file("music.trak", spec);
        title("code t()\nopentrackfile(\"music\")\nendcode\ncode go()\n" + script +
              "\nendcode\ncode u()\nforceupdate()\nendcode\n" + more +
              "code ask()\nmessage(themeorder(\"Music\", 3))\nmessage(currenttheme(1))\n"
              "message(currenttheme(2))\nendcode\n");
        EXPECT_EQ(send("t()"), 0);
        const size_t at = host_audio_capture_frames();
        EXPECT_EQ(send("go()"), 0);
        return at;
    }
    static void passes(int n) {
        for (int i = 0; i < n; i++) pass();
    }
};

TEST_F(Themes, AnOrderPlaysOnceThenRepeatsFromItsLoopBackWithoutGaps) {
    const struct {
        std::vector<int> themes;  // segments of each theme
        std::vector<int16_t> order;
        int32_t loop_back;
        const char *prefix, *cycle;
    } cases[] = {
        {{2, 3}, {2, 1}, 1, "222", "11"},       // 2, 1, 1, 1, ...
        {{2, 3}, {2, 1}, 0, "", "22211"},       // 2, 1, 2, 1, ...
        {{1, 2, 3}, {2, 1}, 5, "22", "1"},      // past the themes: the last entry
        {{2, 1, 3}, {1, 3, 2, 3}, 2, "11333", "2333"},
    };
    for (const auto &c : cases) {
        const size_t at = start(music("Music", c.themes, c.order, c.loop_back), "playtheme(\"Music\")");
        passes(6);
        EXPECT_EQ(segments(at, 28), heard(c.prefix, c.cycle, 28)) << "loop-back " << c.loop_back;
        close_title();
    }
}

TEST_F(Themes, TheThreeModesSwitchWhereTheySay) {
    // Order 1,2 (11222 ...) switched to 3 (3333 ...) in the instant it
    // starts: the channel has just written 16 segments ahead, three rounds
    // and the first segment of theme 1.
    const std::string ahead = heard("", "11222", 16);
    const struct {
        int mode;
        std::string expected;
    } cases[] = {
        {0, heard("", "3333", 40)},                      // at once
        {1, heard(ahead + "1", "3333", 40)},             // at the end of the piece
        {2, heard(ahead + "1" + "222", "3333", 40)},     // at the end of the order
    };
    for (const auto &c : cases) {
        const size_t at = start(music("Music", {2, 3, 4}, {1, 2}, 0),
                                "playtheme(\"Music\")\nthemeorder(\"Music\", \"3\", 0, " + std::to_string(c.mode) + ")");
        passes(8);
        EXPECT_EQ(segments(at, 40), c.expected) << "mode " << c.mode;
        // The channel is on the new chain: the update drops the old one.
        ASSERT_EQ(send("u()"), 0);
        EXPECT_EQ(track(0).previous, nullptr) << "mode " << c.mode;
        close_title();
    }
}

TEST_F(Themes, TheOldChainStaysUntilTheChannelLeavesIt) {
    const size_t at = start(music("Music", {2, 3, 4}, {1, 2}, 0),
                            "playtheme(\"Music\")\nthemeorder(\"Music\", \"3\", 0, 2)");
    ASSERT_EQ(send("u()"), 0);
    ASSERT_EQ(send("ask()"), 0);
    EXPECT_EQ(messages(), "False|theme1|Music") << "the channel is still on the old order";
    EXPECT_NE(track(0).previous, nullptr);
    g_world_messages.clear();
    passes(2);
    ASSERT_EQ(send("u()"), 0);
    ASSERT_EQ(send("ask()"), 0);
    EXPECT_EQ(messages(), "True|theme3|Music");
    EXPECT_EQ(track(0).previous, nullptr);
    passes(5);
    EXPECT_EQ(segments(at, 36), heard(heard("", "11222", 16) + "1222", "3333", 36));
}

TEST_F(Themes, ASecondChangeWhileTheFirstIsPendingMovesTheChannelOn) {
    // The first change waits for the end of the order; the second, made
    // while the channel still plays the oldest chain, takes the channel to
    // the chain in between and frees the oldest, then switches at once.
    const size_t at = start(music("Music", {2, 3, 4}, {1, 2}, 0),
                            "playtheme(\"Music\")\nthemeorder(\"Music\", \"3\", 0, 2)\nthemeorder(\"Music\", \"1\", 0, 0)");
    passes(6);
    EXPECT_EQ(segments(at, 30), heard("", "1", 30));
    ASSERT_EQ(send("u()"), 0);
    EXPECT_EQ(track(0).previous, nullptr);
}

TEST_F(Themes, AnUnchangedOrderLeavesThePlayingChainAlone) {
    const size_t at = start(music("Music", {2, 3}, {1, 2}, 0), "playtheme(\"Music\")",
                            "code same()\nthemeorder(\"Music\", \"1,2\", 0, 0)\nendcode\n");
    pass();
    const TrackRecord before = track(0);
    ASSERT_EQ(send("same()"), 0);
    passes(6);
    EXPECT_EQ(segments(at, 36), heard("", "11222", 36)) << "no restart, no gap";
    EXPECT_EQ(track(0).chain, before.chain);
}

TEST_F(Themes, WhatPlaysOnEachChannel) {
    TrackFileSpec spec = music("Music", {40}, {1}, 0, {"click", "ding", "speech"});
    track_file("music.trak", spec);
    title("code t()\nopentrackfile(\"music\")\nplaytheme(\"Music\")\nsinglesound(\"click\")\n"
          "singlesound(\"ding\")\nvoicesound(\"speech\")\nendcode\n"
          "code ask()\nmessage(currentsound(1))\nmessage(currentsound(2))\nmessage(currentsound(3))\n"
          "message(currentvoice())\nmessage(currenttheme(1))\nmessage(currenttheme(2))\n"
          "message(sounddone())\nmessage(voicedone())\nendcode\n"
          "code halt()\nhaltsound(3)\nhaltvoice()\nhalttheme()\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    using Texts = std::vector<std::string>;
    ASSERT_EQ(send("ask()"), 0);
    // The later sound of a track ranks higher.
    EXPECT_EQ(g_world_messages, (Texts{"click", "ding", "ding", "speech", "theme1", "Music", "False", "False"}));
    g_world_messages.clear();
    ASSERT_EQ(send("halt()"), 0);
    ASSERT_EQ(send("ask()"), 0);
    EXPECT_EQ(g_world_messages, (Texts{"", "", "", "", "", "", "True", "True"}));

    // A theme played from a file no open track holds answers its own name.
    auto foreign = std::make_unique<std::vector<uint8_t>>(tracks_tone(4, 512));
    SoundRef other{};
    wave_prepare_sound(9, reinterpret_cast<const uint8_t *>("\7foreign"), &other);
    other.data = foreign->data();
    other.data_size = static_cast<int32_t>(foreign->size());
    wave_play_theme(&other);
    g_world_messages.clear();
    ASSERT_EQ(send("ask()"), 0);
    EXPECT_EQ(g_world_messages, (Texts{"", "", "", "", "foreign", "foreign", "True", "True"}));
    wave_stop_sound(&other);
}

}  // namespace
