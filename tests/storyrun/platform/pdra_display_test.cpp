// The display format and display changes under the program: the depth
// changed while windowed asks the user to change it back, a change of
// resolution alone is handled silently, full screen waits for the display
// to come back, sound pauses and resumes around it, and displays the engine
// cannot use are refused.
#include <gtest/gtest.h>

#include "display_fixture.h"
#include "fatal_expect.h"
#include "platform/pdra_depth.h"
#include "platform/puti.h"
#include "platform/puti_prefs.h"
#include "platform/wins.h"

namespace {

using DisplayChange = DisplayFixture;

host_display_mode desktop() {
    host_display_mode m;
    host_display_current(&m);
    return m;
}

int count_of(const std::string &all, const std::string &what) {
    int n = 0;
    for (size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + 1)) ++n;
    return n;
}

TEST_F(DisplayChange, WindowedFormatIsTheFramesDrawingArea) {
    int16_t w = 0, h = 0, depth = 0, layout = -1;
    ASSERT_EQ(pwin_get_display_format(&w, &h, &depth, &layout), ERR_NONE);
    int fw = 0, fh = 0;
    host_window_size(frame, &fw, &fh);
    const int menu = puti_menu_bar_shown() ? PWIN_MENU_BAR_HEIGHT : 0;
    EXPECT_EQ(w, fw);
    EXPECT_EQ(h, fh - menu - PWIN_STATUS_BAR_HEIGHT - 3);
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(layout, DISPLAY_LAYOUT_565);
    EXPECT_EQ(pdra_display_pixel_format(), HOST_PIXEL_XRGB8888);
}

TEST_F(DisplayChange, DepthChangedUnderTheWindowedProgramIsAskedBackUntilRestored) {
    const host_display_mode start = desktop();
    host_display_mode sixteen{start.width, start.height, 16};
    host_display_inject_change(&sixteen);
    // The user answers OK twice; the second time the depth is back.
    host_display_queue_change(&sixteen);
    host_display_queue_change(&start);
    host_box_script_push(HOST_ANSWER_OK);
    host_box_script_push(HOST_ANSWER_OK);
    int16_t w, h, depth, layout;
    ASSERT_EQ(pwin_get_display_format(&w, &h, &depth, &layout), ERR_NONE);
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(host_box_script_left(), 0u);
    const std::string boxes = logged_boxes();
    EXPECT_EQ(count_of(boxes, "Video Mode Changed"), 2) << boxes;
    EXPECT_NE(boxes.find("bit-depth back"), std::string::npos);
    // Paused once for the whole wait, resumed once.
    EXPECT_EQ(sound_calls(), (std::vector<std::string>{"pause", "resume"}));
    EXPECT_EQ(pdra_take_surface_lost_flag(), 1);
    EXPECT_EQ(pdra_take_surface_lost_flag(), 0);
    // Nothing more once restored.
    ASSERT_EQ(pwin_get_display_format(&w, &h, &depth, &layout), ERR_NONE);
    EXPECT_EQ(count_of(logged_boxes(), "Video Mode Changed"), 2);
    EXPECT_EQ(pdra_take_surface_lost_flag(), 0);
}

TEST_F(DisplayChange, CancelInTheVideoModeBoxEndsTheProgramNormally) {
    auto cancel = [] {
        host_display_mode m = desktop();
        m.bits = 16;
        host_display_inject_change(&m);
        host_box_script_push(HOST_ANSWER_CANCEL);
        int16_t w, h, depth, layout;
        pwin_get_display_format(&w, &h, &depth, &layout);
        std::_Exit(3);
    };
    EXPECT_EXIT(cancel(),
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DisplayChange, AResolutionChangeAloneIsHandledSilently) {
    host_display_mode bigger{1280, 1024, 32};
    host_display_inject_change(&bigger);
    int16_t w, h, depth, layout;
    ASSERT_EQ(pwin_get_display_format(&w, &h, &depth, &layout), ERR_NONE);
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(count_of(logged_boxes(), "Video Mode Changed"), 0);
    EXPECT_TRUE(sound_calls().empty());
    EXPECT_EQ(pdra_take_surface_lost_flag(), 1);
    EXPECT_EQ(pdra_take_surface_lost_flag(), 0);
}

TEST_F(DisplayChange, FullScreenWaitsForTheDisplayToComeBackWithSoundPaused) {
    ASSERT_EQ(pwin_enter_double_buffer(&stage, 320, 200, 16), ERR_NONE);
    pwin_begin_frame(0);
    pwin_end_frame();
    ASSERT_EQ(wins_gdi_page_shown(), 0);
    // Another program takes the display; it comes back at the program's
    // next yield.
    host_display_mode other{1024, 768, 32};
    host_display_inject_change(&other);
    const uint64_t flips = host_display_flips();
    pwin_begin_frame(0);
    pwin_end_frame();
    EXPECT_EQ(host_display_flips(), flips + 1);
    EXPECT_EQ(sound_calls(), (std::vector<std::string>{"pause", "resume"}));
    EXPECT_EQ(count_of(logged_boxes(), "Video Mode Changed"), 0);
    EXPECT_EQ(pdra_take_surface_lost_flag(), 1);
    // The restored screen counts as the system's page shown: the flip of
    // that frame toggled it from there.
    EXPECT_EQ(wins_gdi_page_shown(), 0);
    int16_t w, h, depth, layout;
    ASSERT_EQ(pwin_get_display_format(&w, &h, &depth, &layout), ERR_NONE);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(depth, 16);
    pwin_leave_double_buffer();
}

TEST_F(DisplayChange, LeavingFullScreenOntoA256ColourDesktopIsAFatalBox) {
    // The desktop turns 8-bit; full screen does not look at it, but the way
    // back to the windowed display cannot be made.
    host_display_mode eight = desktop();
    eight.bits = 8;
    host_display_inject_change(&eight);
    ASSERT_EQ(pwin_enter_double_buffer(&stage, 320, 200, 16), ERR_NONE);
    host_fatal_throw(true);
    std::string title;
    std::string text;
    try {
        pwin_leave_double_buffer();
        ADD_FAILURE() << "expected the fatal box";
    } catch (const host_fatal_error &e) {
        title = e.title;
        text = unwrapped(e.what());
    }
    host_fatal_throw(false);
    EXPECT_EQ(title, "DirectDraw Error");
    EXPECT_NE(text.find("16 or 32 bit video mode"), std::string::npos) << text;
    EXPECT_FALSE(platform_seams.in_full_screen());
    host_display_reset();
}

TEST_F(DisplayChange, A256ColourDisplayIsRefusedByTheFormatQuery) {
    close_frame();
    host_display_mode eight{1024, 768, 8};
    host_display_inject_change(&eight);
    int16_t w = 0, h = 0, depth = 0, layout = 77;
    EXPECT_EQ(pwin_get_display_format(&w, &h, &depth, &layout), ERR_MEMORY);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(layout, 77);
    // The frame cannot make its windowed surfaces on it.
    host_fatal_throw(true);
    std::string title;
    try {
        pwin_create_main_window(0, 1, 0);
        ADD_FAILURE() << "expected the fatal box";
    } catch (const host_fatal_error &e) {
        title = e.title;
    }
    host_fatal_throw(false);
    EXPECT_EQ(title, "DirectDraw Error");
    host_display_reset();
    if (!pwin_frame()) {
        pwin_create_main_window(0, 1, 0);
        open_ports();
    }
}

TEST_F(DisplayChange, ADisplayThatCannotStartIsAFatalBox) {
    host_display_set_faults(HOST_DISPLAY_FAULT_START);
    host_fatal_throw(true);
    std::string title, text;
    try {
        wins_start_direct_draw(1);
        ADD_FAILURE() << "expected the fatal box";
    } catch (const host_fatal_error &e) {
        title = e.title;
        text = unwrapped(e.what());
    }
    host_fatal_throw(false);
    host_display_set_faults(0);
    EXPECT_EQ(title, "DirectDraw Error");
    EXPECT_NE(text.find("thousands or millions of colors"), std::string::npos) << text;
}

TEST_F(DisplayChange, TheModeSwitchRefusesDepthsOtherThan16And32) {
    const int32_t depths[] = {8, 15, 24, 0};
    for (int32_t d : depths) {
        std::string text = fatal_text_of([&] { wins_switch_display_mode(DISPLAY_PAGE_FLIPPING, 640, 480, d); });
        EXPECT_NE(text.find("wins"), std::string::npos) << d;
    }
}

TEST_F(DisplayChange, HardwareSurfaceModesAndTheOtherBackEndAreStubs) {
    EXPECT_EQ(wins_open_3d_back_end(16), ERR_MEMORY);
    EXPECT_EQ(wins_open_3d_back_end(32), ERR_MEMORY);
    void *pixels = &pixels;
    int32_t pitch = 7;
    EXPECT_EQ(pdra_lock_backend_pixels(&stage, &pixels, &pitch, 0), ERR_MEMORY);
    pdra_unlock_backend_pixels(&stage, pixels);
    EXPECT_EQ(wins_software_device_found(), 1);
    EXPECT_EQ(wins_hardware_device_found(), 0);
}

class HardwareSurfaceMode : public DisplayFixture {
  protected:
    int16_t surface_mode() const override { return 2; }
};

TEST_F(HardwareSurfaceMode, FullScreenNeedsTheHardwareDeviceThatNeverExists) {
    const FrameGeometry before = geometry_of(frame);
    EXPECT_EQ(pwin_enter_double_buffer(&stage, 640, 480, 16), ERR_MEMORY);
    EXPECT_EQ(pwin_enter_single_buffer(&stage, 640, 480, 32), ERR_MEMORY);
    EXPECT_FALSE(platform_seams.in_full_screen());
    EXPECT_EQ(geometry_of(frame), before);
    EXPECT_EQ(stage.depth, 32);
}

TEST_F(DisplayChange, VideoCardPreferencesAreReadAtStartAndWrittenBackAtStop) {
    PStr guid_name("vidcardguid_full");
    const uint8_t guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Case {
        int32_t default_flag;
        int32_t stored_choice;
        int32_t guid_size;
        int32_t want_choice;
        bool want_guid;
    };
    const Case cases[] = {
        {0, 0, 16, 0, true},    // a card chosen by its 16-byte identifier
        {0, 0, 5, 1, false},    // a short identifier: the default card
        {0, 1, 16, 1, false},   // the default card asked for
        {1, 0, 16, 1, false},   // the default-card flag wins
    };
    for (const Case &c : cases) {
        wins_stop_direct_draw();
        puti_set_pref_number_c("vidcarddef_full", c.stored_choice);
        puti_set_pref_data(nullptr, guid_name, guid, c.guid_size);
        wins_start_direct_draw(c.default_flag);
        // Changed meanwhile by someone else; the run's own choice is written.
        puti_set_pref_number_c("vidcarddef_full", 5);
        wins_stop_direct_draw();
        EXPECT_EQ(puti_get_pref_number_c("vidcarddef_full", -1), c.want_choice);
        uint8_t got[16] = {};
        int32_t size = sizeof got;
        puti_get_pref_data(nullptr, guid_name, got, &size);
        EXPECT_EQ(size, 16);
        EXPECT_EQ(std::memcmp(got, guid, 16) == 0, c.want_guid);
        wins_start_direct_draw(1);
    }
}

} // namespace
