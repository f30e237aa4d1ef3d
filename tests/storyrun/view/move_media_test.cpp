// What slide movies show and play: the window's frame area after each frame
// in each pixel format, with and without a colour node; delta pictures
// decoded in order; a late movie uniting its changes; the music's play
// order, loop-back, sections with and without themes and the timed ring.
#include "../platform/pdra_ports.h"
#include "move_fixture.h"
#include "platform/pdra_draw.h"

namespace {

using Trace = std::vector<std::string>;

// The colour of column x of a frame's picture ("bars" split the width).
struct Shown {
    std::vector<uint32_t> bars;
};
std::vector<Shown> g_pictures;
std::vector<std::string> g_pixel_faults;
int g_checked;

// After each frame: every pixel of the frame area equals the picture's
// colour in the port's format.
void check_pixels(int32_t frame) {
    DrawPort *port = g_window;
    void *address = nullptr;
    int32_t pitch = 0;
    if (pdra_lock_pixels(port, &address, &pitch) != 0) {
        g_pixel_faults.push_back("cannot lock");
        return;
    }
    const host_pixel_format f = port->surface->format;
    const int bytes = host_pixel_bytes(f);
    const Shown &s = g_pictures[static_cast<size_t>(frame)];
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 100; x++) {
            const uint8_t *p = static_cast<const uint8_t *>(address) + (y + 4) * pitch + (x + 8) * bytes;
            const uint32_t got = bytes == 4 ? *reinterpret_cast<const uint32_t *>(p) & 0xFFFFFF
                                            : *reinterpret_cast<const uint16_t *>(p);
            const uint32_t colour = s.bars[static_cast<size_t>(x) * s.bars.size() / 100];
            const uint32_t want = pdra_color_to_pixel(f, colour) & (bytes == 4 ? 0xFFFFFF : 0xFFFF);
            if (got != want && g_pixel_faults.size() < 5)
                g_pixel_faults.push_back("frame " + std::to_string(frame) + " at " + std::to_string(x) + "," +
                                         std::to_string(y) + ": " + std::to_string(got) + " for " +
                                         std::to_string(want));
        }
    pdra_unlock_pixels(port, address);
    g_checked++;
}

class MovieMedia : public Movie {};

TEST_F(MovieMedia, TheFrameAreaShowsEachPictureInEveryFormatWithAndWithoutANode) {
    g_pictures = {{{0x102030}}, {{0x102030, 0xC04080}}, {{0x30F020, 0x102030, 0xC04080, 0x0000FF}},
                  {{0x30F020, 0x102030, 0xC04080, 0x0000FF}}};
    for (host_pixel_format format : kPortFormats)
        for (bool plain : {true, false}) {
            TestPort window(format, 80, 140);
            g_window = &window.port;
            g_node_override = plain;
            g_node = -1;
            g_checked = 0;
            g_pixel_faults.clear();
            move_hooks.move_frame_hook = check_pixels;
            movie("m", "section main\n  rect 0 0 60 100\n  at 8 4\n"
                       "  frame a\n    picture solid 102030\n    time 2\n    action next\n"
                       "  frame b\n    picture bars 102030 C04080 delta\n    time 2\n    transition 10\n    action next\n"
                       "  frame c\n    picture bars 30F020 102030 C04080 0000FF\n    time 3\n    transition 18\n"
                       "    action next\n"
                       "  frame d\n    change none\n    time 2\n    transition 16\n    action end\n");
            play("m");
            EXPECT_EQ(g_checked, 4) << format_name(format);
            EXPECT_EQ(g_pixel_faults, std::vector<std::string>{}) << format_name(format) << (plain ? " plain" : " node");
            g_window = nullptr;
        }
}

// Delta pictures decode against the picture shown before them: played in
// order each one shows whole.
TEST_F(MovieMedia, DeltaPicturesDecodeRightInOrder) {
    g_pictures = {{{0xFF0000}}, {{0xFF0000, 0x00FF00}}, {{0x0000FF, 0x00FF00}}, {{0x0000FF, 0x00FF00, 0xFFFFFF, 0}}};
    TestPort window(HOST_PIXEL_XRGB8888, 80, 140);
    g_window = &window.port;
    g_checked = 0;
    g_pixel_faults.clear();
    move_hooks.move_frame_hook = check_pixels;
    movie("m", "section main\n  rect 0 0 60 100\n  at 8 4\n"
               "  frame a\n    picture solid FF0000\n    time 1\n    action next\n"
               "  frame b\n    picture bars FF0000 00FF00 delta\n    time 1\n    action next\n"
               "  frame c\n    picture bars 0000FF 00FF00 delta\n    time 1\n    action next\n"
               "  frame d\n    picture bars 0000FF 00FF00 FFFFFF 000000 delta\n    time 1\n    action end\n");
    play("m");
    EXPECT_EQ(g_checked, 4);
    EXPECT_EQ(g_pixel_faults, std::vector<std::string>{});
}

// With cumulative timing a movie more than 6 ticks behind draws nothing,
// unites the changed areas, and draws them once every eighth frame.
TEST_F(MovieMedia, ALateMovieUnitesItsChangesAndDrawsEveryEighthFrame) {
    g_length["long"] = 50;
    std::string desc = "section main\n  rect 0 0 60 140\n  cue long tone 440 100\n"
                       "  frame a\n    picture solid 000000\n    cue long\n    flags wait-voice\n    time 1\n"
                       "    action next\n";
    for (int i = 1; i <= 12; i++)
        desc += "  frame f" + std::to_string(i) + "\n    picture solid " + (i % 2 ? "FFFFFF" : "808080") +
                "\n    change 0 " + std::to_string(10 * (i - 1)) + " 60 " + std::to_string(10 * i) +
                "\n    flags cumulative\n    transition 16\n    time 1\n    action " + (i == 12 ? "end" : "next") +
                "\n";
    movie("m", desc);
    g_on_frame = [](int32_t frame) {
        if (frame == 1) g_blits.clear();
    };
    play("m");
    ASSERT_EQ(g_blits.size(), 1u);
    EXPECT_EQ(rect_text(g_blits[0].first), "0,0,60,90");
    EXPECT_EQ(g_status, 0);
}

// The play order's links: positions in order, the last linked back to the
// loop-back position (kept among the themes and inside the order).
TEST_F(MovieMedia, ThePlayOrderLinksAndLoopsBack) {
    struct Case {
        const char *music;
        const char *chain;
    } cases[] = {
        {"  music loop-back 1 order 2 1\n", "theme b a a a a a"},
        {"  music loop-back 0 order 2 1\n", "theme b a b a b a"},
        {"  music loop-back 5 order 1 2 3\n", "theme a b c c c c"},
        {"  music loop-back 5 order 1 2\n", "theme a b b b b b"},
    };
    for (const Case &c : cases) {
        g_trace.clear();
        movie("m", std::string("section main\n  rect 0 0 60 100\n") + c.music +
                       "  theme a tone 220 50\n  theme b tone 330 50\n  theme c tone 440 50\n"
                       "  frame a\n    picture solid 000000\n    time 5\n    action end\n");
        play("m");
        const Trace got = trace_without({"frame", "status", "stop", "load", "release"});
        EXPECT_EQ(got, (Trace{std::string("0 ") + c.chain})) << c.music;
    }
}

// Theme numbers past the themes are held to the last one (the writer
// refuses them; a damaged file may hold them).
TEST_F(MovieMedia, ThemeNumbersAreHeldToTheThemes) {
    std::vector<std::vector<uint8_t>> res;
    std::string error;
    ASSERT_TRUE(movie_build("m.txt",
                            "section main\n  rect 0 0 60 100\n  music loop-back 0 order 1 2\n"
                            "  theme a tone 220 50\n  theme b tone 330 50\n  theme c tone 440 50\n"
                            "  frame a\n    picture solid 000000\n    time 5\n    action end\n",
                            MovieLoaders{}, &res, &error));
    le_store_i16(res[2].data() + 30, 9);
    le_store_i16(res[2].data() + 32, -3);
    write_movie("m", res);
    play("m");
    EXPECT_EQ(trace_without({"frame", "status", "stop", "load", "release"}), (Trace{"0 theme c a c a c a"}));
}

// A play order without themes plays nothing.
TEST_F(MovieMedia, APlayOrderWithoutThemesPlaysNothing) {
    std::vector<std::vector<uint8_t>> res;
    std::string error;
    ASSERT_TRUE(movie_build("m.txt",
                            "section main\n  rect 0 0 60 100\n"
                            "  frame a\n    picture solid 000000\n    time 5\n    action end\n",
                            MovieLoaders{}, &res, &error));
    le_store_i16(res[2].data() + 28, 2);   // an order of two, no themes
    le_store_i16(res[2].data() + 30, 1);
    le_store_i16(res[2].data() + 32, 1);
    write_movie("m", res);
    play("m");
    EXPECT_EQ(trace_without({"stop"}), (Trace{"0 frame m 0:0 type 17", "0 status 0"}));
}

// Music plays on through a section without themes and is replaced by the
// next one with themes; the file's end stops it and gives every theme back.
TEST_F(MovieMedia, MusicCarriesOverSectionsWithoutThemes) {
    movie("m",
          "section one\n  rect 0 0 60 100\n  next two\n  music order 1\n  theme x tone 220 50\n"
          "  frame a\n    picture solid 000000\n    time 5\n    action end\n"
          "section two\n  rect 0 0 60 100\n  next three\n"
          "  frame b\n    picture solid 000000\n    time 5\n    action end\n"
          "section three\n  rect 0 0 60 100\n  music order 1\n  theme y tone 330 50\n"
          "  frame c\n    picture solid 000000\n    time 5\n    action end\n");
    play("m");
    EXPECT_EQ(trace_without({"frame", "stop 0 1 3"}),
              (Trace{"0 load x", "0 theme x x x x x x", "0 stop 2", "0 release x", "0 load y",
                     "0 theme y y y y y y", "0 stop 2", "0 release y", "0 status 0"}));
}

// Ring mode: 48 themes fill the ring without a loop-back; a timed change
// for frame 1 waits for its slot to end, loads into it, loops it, and the
// slot before is linked to it. With fewer than 48 themes the record plays
// as ordinary music.
TEST_F(MovieMedia, TheTimedRingAndItsChanges) {
    std::string desc = "section main\n  rect 0 0 60 100\n  music ring order";
    for (int i = 1; i <= 48; i++) desc += " " + std::to_string(i);
    desc += "\n";
    for (int i = 1; i <= 48; i++) desc += "  theme t" + std::to_string(i) + " tone 220 20\n";
    desc += "  theme change tone 440 20 frame 1\n"
            "  frame a\n    picture solid 000000\n    time 5\n    action next\n"
            "  frame b\n    picture solid 000000\n    time 5\n    action end\n";
    movie("m", desc);
    play("m");
    const Trace got = trace_without({"stop", "release", "load t"});
    EXPECT_EQ(got, (Trace{"0 frame m 0:0 type 17", "0 theme t1 t2 t3 t4 t5 t6", "30 load change",
                          "30 link t48 -> change", "30 frame m 0:1 type 17", "30 status 0"}));

    // Three themes marked ring: ordinary music, looping back to 0.
    std::vector<std::vector<uint8_t>> res;
    std::string error;
    ASSERT_TRUE(movie_build("m.txt",
                            "section main\n  rect 0 0 60 100\n  music order 1 2 3\n"
                            "  theme a tone 220 50\n  theme b tone 330 50\n  theme c tone 440 50\n"
                            "  frame a\n    picture solid 000000\n    time 5\n    action end\n",
                            MovieLoaders{}, &res, &error));
    res[2][20] = 1;
    write_movie("m", res);
    g_trace.clear();
    play("m");
    EXPECT_EQ(trace_without({"frame", "status", "stop", "load", "release"}), (Trace{"0 theme a b c a b c"}));
}

}  // namespace
