// The frame's placement on screens of several sizes, the remembered
// "appwindrect", the caption, and scroll-state clamping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/strtab.h"
#include "platform/pdra.h"
#include "platform/pwin.h"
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
