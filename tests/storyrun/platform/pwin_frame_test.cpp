// The frame's placement on screens of several sizes, the remembered
// "appwindrect", the caption, and scroll-state clamping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/strtab.h"
#include "platform/pdra.h"
#include "host/bytes.h"
#include "host/window.h"
#include "platform/puti_prefs.h"
#include "platform/pwin.h"
#include "platform/wins.h"
#include "pstring.h"

namespace {

TEST(FrameRect, FirstStartAndSavedRectsOnFakeScreens) {
    struct Case {
        int sw, sh;
        bool saved;
        int32_t in[4];
        int32_t out[4];
    };
    const int32_t w640 = 640 + 2 * PWIN_SIZING_FRAME;
    const int32_t h480 = 480 + PWIN_MENU_BAR_HEIGHT + PWIN_CAPTION_HEIGHT + 2 * PWIN_SIZING_FRAME;
    const Case cases[] = {
        // Two thirds of a large screen from (80, 80).
        {1280, 1024, false, {}, {80, 80, 80 + 853, 80 + 682}},
        // A small screen: 640 x 480 plus borders, cut to the screen at (0, 0).
        {640, 480, false, {}, {0, 0, 640, 480}},
        // 800 x 600: 640 x 480 plus borders is larger than two thirds and fits.
        {800, 600, false, {}, {0, 0, w640, h480 > 600 ? 600 : h480}},
        // A saved rect partly off a smaller screen is moved back onto it.
        {1024, 768, true, {900, 700, 1300, 1000}, {624, 468, 1024, 768}},
        // Negative corners become 0.
        {1024, 768, true, {-50, -20, 350, 280}, {0, 0, 350, 280}},
        // Too small: width to 120, height to 200.
        {1024, 768, true, {10, 10, 50, 60}, {10, 10, 130, 210}},
        // Larger than the screen: cut to it.
        {1024, 768, true, {0, 0, 2000, 1500}, {0, 0, 1024, 768}},
    };
    for (const Case &c : cases) {
        int32_t out[4];
        pwin_frame_rect(c.sw, c.sh, c.saved ? c.in : nullptr, out);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]) << c.sw << "x" << c.sh << " field " << i;
    }
}

// Shown maximised, the frame's drawing area is the screen; "appwindrect"
// then keeps the rectangle the frame is restored to, not the screen's. A
// frame that is not maximised keeps where the user put it.
TEST(FrameRect, AMaximisedFrameKeepsItsRestoredRectangle) {
    wins_install_seams();
    const uint8_t name[] = {11, 'a', 'p', 'p', 'w', 'i', 'n', 'd', 'r', 'e', 'c', 't'};
    auto save = [&](const int32_t r[4]) {
        uint8_t raw[16];
        for (int i = 0; i < 4; ++i) le_store_i32(raw + 4 * i, r[i]);
        puti_set_pref_data(nullptr, name, raw, sizeof raw);
    };
    auto saved = [&](int32_t out[4]) {
        uint8_t raw[16];
        int32_t size = sizeof raw;
        puti_get_pref_data(nullptr, name, raw, &size);
        ASSERT_EQ(size, 16);
        for (int i = 0; i < 4; ++i) out[i] = le_load_i32(raw + 4 * i);
    };
    const int32_t restored[4] = {100, 120, 700, 560};
    save(restored);
    pwin_create_main_window(0, 1, 1);
    int sw = 0, sh = 0, x = -1, y = -1, w = 0, h = 0;
    host_screen_size(&sw, &sh);
    host_window_position(pwin_frame(), &x, &y);
    host_window_size(pwin_frame(), &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, sw);
    EXPECT_EQ(h, sh);
    pwin_destroy_main_window();
    int32_t out[4];
    saved(out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], restored[i]) << "field " << i;

    // Not maximised: the frame at the saved rectangle, then moved.
    pwin_create_main_window(0, 1, 0);
    host_window_position(pwin_frame(), &x, &y);
    EXPECT_EQ(x, restored[0] + PWIN_SIZING_FRAME);
    host_window_set_position(pwin_frame(), x + 30, y + 40);
    pwin_destroy_main_window();
    saved(out);
    const int32_t moved[4] = {restored[0] + 30, restored[1] + 40, restored[2] + 30, restored[3] + 40};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], moved[i]) << "field " << i;
}

TEST(ScrollState, PositionsAreClampedToTheirBars) {
    DrawPort p;
    std::memset(&p, 0, sizeof p);
    struct Case {
        int16_t min, max, pos, want;
    };
    const Case cases[] = {{0, 100, 150, 100}, {0, 100, -5, 0}, {10, 20, 15, 15}, {0, 0, 3, 0}, {5, 2, 9, 5}};
    for (const Case &c : cases) {
        ScrollState s{c.min, c.min, c.max, c.max, c.pos, c.pos, 1, 1, 1, 1};
        pwin_set_scroll_state(&p, &s);
        ScrollState got;
        pwin_get_scroll_state(&p, &got);
        EXPECT_EQ(got.h_pos, c.want);
        EXPECT_EQ(got.v_pos, c.want);
    }
}

TEST(FrameCaption, LabelWithoutLeadingBlanksAndThePath) {
    host_strtab_set_caption("Storyloom 5.0");
    pwin_set_frame_caption(PStr("   Kettle"), PStr("Root:home:me:kettle.boot"));
    EXPECT_EQ(std::string(pwin_frame_caption()).rfind("Storyloom 5.0 - [Kettle", 0), 0u) << pwin_frame_caption();
    EXPECT_NE(std::string(pwin_frame_caption()).find("kettle.boot]"), std::string::npos);
    pwin_set_frame_caption(nullptr, PStr("x"));
    EXPECT_STREQ(pwin_frame_caption(), "Storyloom 5.0");
}

} // namespace
