// Full screen on the headless display: entering and leaving both modes
// gives the windowed state back, page flips, the frame bracket, the
// frames-per-second overlay, system dialogs over full screen and closing
// the port that owns the screen.
#include <gtest/gtest.h>

#include <cstring>

#include "display_fixture.h"
#include "fatal_expect.h"
#include "host/text.h"
#include "platform/wins.h"

namespace {

using FullScreen = DisplayFixture;

// Returns the stored pixel word, not an RGB colour: an XRGB8888 surface gives 32 bits with the top
// byte included, and other formats are read as 16 bits. Rows are found through pitch, which counts
// bytes, so the cast to the pixel type comes after the row offset. x and y must lie inside the
// surface.
uint32_t pixel_of(host_surface *s, int x, int y) {
    host_surface_lock(s);
    uint32_t v = s->format == HOST_PIXEL_XRGB8888
                     ? reinterpret_cast<uint32_t *>(s->pixels + static_cast<size_t>(y) * s->pitch)[x]
                     : reinterpret_cast<uint16_t *>(s->pixels + static_cast<size_t>(y) * s->pitch)[x];
    host_surface_unlock(s);
    return v;
}

// Covers the whole surface in one colour given as 0xRRGGBB. On a 16-bit page the stored word
// differs from rgb, so pixel_of gives back the same number only on 32-bit pages.
void fill(host_surface *s, uint32_t rgb) {
    host_rect all{0, 0, s->width, s->height};
    host_surface_lock(s);
    host_surface_fill_rect(s, &all, rgb);
    host_surface_unlock(s);
}

// The cases run one after another on the same stage and frame, so each one also depends on the
// previous leave having put everything back. The check that the depth is 32 at the top of the loop
// stops the test if it did not.
TEST_F(FullScreen, EnteringAndLeavingEitherModeGivesTheWindowedStateBack) {
    struct Case {
        const char *name;
        ResultCode (*enter)(DrawPort *, int16_t, int16_t, int16_t);
        void (*leave)(void);
        int16_t depth;
        host_pixel_format format;
        // Page flipping gives the port the size of the mode. The single page leaves the port at
        // its windowed size, although the frame still becomes 640 x 480.
        bool port_resized;
    };
    const Case cases[] = {
        {"page flipping 16", pwin_enter_double_buffer, pwin_leave_double_buffer, 16, HOST_PIXEL_RGB565, true},
        {"page flipping 32", pwin_enter_double_buffer, pwin_leave_double_buffer, 32, HOST_PIXEL_XRGB8888, true},
        {"single page 16", pwin_enter_single_buffer, pwin_leave_single_buffer, 16, HOST_PIXEL_RGB565, false},
        {"single page 32", pwin_enter_single_buffer, pwin_leave_single_buffer, 32, HOST_PIXEL_XRGB8888, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FrameGeometry before = geometry_of(frame);
        // Entering replaces stage.window with the frame, so the port's own window has to be
        // remembered here to check that it is hidden and later handed back.
        host_window *own = stage.window;
        const int16_t w = stage.width, h = stage.height;
        ASSERT_EQ(stage.depth, 32);

        ASSERT_EQ(c.enter(&stage, 640, 480, c.depth), ERR_NONE);
        EXPECT_TRUE(platform_seams.in_full_screen());
        EXPECT_EQ(pwin_full_screen_port(), &stage);
        EXPECT_EQ(stage.window, frame);
        EXPECT_EQ(stage.width, c.port_resized ? 640 : w);
        EXPECT_EQ(stage.height, c.port_resized ? 480 : h);
        EXPECT_FALSE(host_window_visible(own));
        EXPECT_FALSE(host_window_visible(console.window));
        EXPECT_EQ(host_window_menu(frame), nullptr);
        EXPECT_TRUE(host_window_flags(frame) & HOST_WINDOW_FULLSCREEN);
        int fw = 0, fh = 0;
        host_window_size(frame, &fw, &fh);
        EXPECT_EQ(fw, 640);
        EXPECT_EQ(fh, 480);
        // Every port follows the display's depth; the owner draws on the page.
        EXPECT_EQ(stage.depth, c.depth);
        // The console was not passed to enter, yet its depth changes too: with a 16-bit mode both
        // ports go from 32 to 16, and leaving brings both back.
        EXPECT_EQ(console.depth, c.depth);
        ASSERT_NE(pwin_screen_surface(), nullptr);
        EXPECT_EQ(pwin_screen_surface(), host_display_page(HOST_PAGE_DRAWING));
        EXPECT_EQ(pwin_screen_surface()->format, c.format);
        Rect area;
        pwin_full_screen_area(&area);
        EXPECT_EQ(area.bottom, 480);
        EXPECT_EQ(area.right, 640);
        // Starting at -1 makes a layout that the call fails to write show up in the check below.
        int16_t fmt_w, fmt_h, depth, layout = -1;
        ASSERT_EQ(pwin_get_display_format(&fmt_w, &fmt_h, &depth, &layout), ERR_NONE);
        EXPECT_EQ(fmt_w, 640);
        EXPECT_EQ(fmt_h, 480);
        EXPECT_EQ(depth, c.depth);
        // The 565 layout is also the answer for the 32-bit cases, where it says nothing about the
        // page's real format.
        EXPECT_EQ(layout, DISPLAY_LAYOUT_565);

        c.leave();
        EXPECT_FALSE(platform_seams.in_full_screen());
        EXPECT_EQ(pwin_full_screen_port(), nullptr);
        EXPECT_EQ(pwin_double_buffer_state(), 0);
        EXPECT_EQ(pwin_single_buffer_state(), 0);
        EXPECT_EQ(geometry_of(frame), before);
        EXPECT_EQ(stage.window, own);
        EXPECT_EQ(stage.width, w);
        EXPECT_EQ(stage.height, h);
        EXPECT_TRUE(host_window_visible(own));
        EXPECT_TRUE(host_window_visible(console.window));
        EXPECT_EQ(stage.depth, 32);
        EXPECT_EQ(console.depth, 32);
        // The pages exist only during full screen. A surface pointer taken from them must not be
        // used after leaving.
        EXPECT_EQ(pwin_screen_surface(), nullptr);
        EXPECT_EQ(host_display_page(HOST_PAGE_DRAWING), nullptr);
        // The same variable still holds 480 and 640 from the call above, so the zeros show that
        // the call writes the rectangle outside full screen as well.
        pwin_full_screen_area(&area);
        EXPECT_EQ(area.bottom, 0);
        EXPECT_EQ(area.right, 0);
    }
}

TEST_F(FullScreen, EnteringOneModeLeavesTheOther) {
    const FrameGeometry before = geometry_of(frame);
    // The two modes use different sizes, so a frame restored to the placement of a mode instead of
    // the windowed one would fail the geometry check at the end.
    ASSERT_EQ(pwin_enter_single_buffer(&stage, 800, 600, 32), ERR_NONE);
    EXPECT_EQ(pwin_single_buffer_state(), 1);
    EXPECT_EQ(pwin_double_buffer_state(), 0);
    ASSERT_EQ(pwin_enter_double_buffer(&stage, 640, 480, 16), ERR_NONE);
    EXPECT_EQ(pwin_single_buffer_state(), 0);
    // The state functions answer 0 when their mode is off, but their values when on differ: 1 for
    // the single page, 2 for page flipping.
    EXPECT_EQ(pwin_double_buffer_state(), 2);
    EXPECT_NE(host_display_page(HOST_PAGE_VISIBLE), host_display_page(HOST_PAGE_DRAWING));
    ASSERT_EQ(pwin_enter_single_buffer(&stage, 800, 600, 16), ERR_NONE);
    EXPECT_EQ(pwin_double_buffer_state(), 0);
    // With a single page both page names give the same surface, so drawing goes straight to the
    // visible page.
    EXPECT_EQ(host_display_page(HOST_PAGE_VISIBLE), host_display_page(HOST_PAGE_DRAWING));
    pwin_leave_single_buffer();
    // The frame goes back to where it was before the first mode, not to the
    // placement of the mode left in between.
    EXPECT_EQ(geometry_of(frame), before);
    // Page flipping had set the port to 640 x 480 in between. Getting 320 x 240 back shows that
    // the windowed size outlives a change from one mode to the other.
    EXPECT_EQ(stage.width, 320);
    EXPECT_EQ(stage.height, 240);
}

TEST_F(FullScreen, SizesNoDisplayCanHaveAreRefusedAndChangeNothing) {
    const FrameGeometry before = geometry_of(frame);
    // Each pair has one side that is zero or negative and one that is valid, so width and height
    // are each tested alone.
    const int16_t bad[][2] = {{0, 480}, {640, 0}, {-640, 480}, {640, -1}};
    for (const auto &s : bad) {
        EXPECT_EQ(pwin_enter_double_buffer(&stage, s[0], s[1], 16), ERR_MEMORY);
        EXPECT_EQ(pwin_enter_single_buffer(&stage, s[0], s[1], 32), ERR_MEMORY);
    }
    // Checked once after all eight refusals, so a change left behind by a single one of them would
    // still be seen.
    EXPECT_FALSE(platform_seams.in_full_screen());
    EXPECT_EQ(geometry_of(frame), before);
    EXPECT_TRUE(host_window_visible(stage.window));
}

TEST_F(FullScreen, ARefusedModeLeavesFullScreenAndAnswersTheFailure) {
    const FrameGeometry before = geometry_of(frame);
    host_window *own = stage.window;
    // The size and depth asked for are valid here. The fault makes the display itself refuse,
    // which is a later failure than a bad size but is answered with the same ERR_MEMORY.
    host_display_set_faults(HOST_DISPLAY_FAULT_FULL_SCREEN);
    EXPECT_EQ(pwin_enter_double_buffer(&stage, 640, 480, 16), ERR_MEMORY);
    EXPECT_EQ(pwin_enter_single_buffer(&stage, 640, 480, 32), ERR_MEMORY);
    // Cleared before the state is checked. The two calls above use EXPECT, which carries on after
    // a failure, so a wrong answer does not leave the fault switched on.
    host_display_set_faults(0);
    EXPECT_FALSE(platform_seams.in_full_screen());
    EXPECT_EQ(geometry_of(frame), before);
    EXPECT_EQ(stage.window, own);
    EXPECT_EQ(stage.depth, 32);
    EXPECT_TRUE(host_window_visible(own));
}

// Follows two things apart: the surface records front and back, which keep their roles, and the
// page ids, which change places at a flip. After one flip the same front pointer therefore reads
// the memory that was drawn on through back.
TEST_F(FullScreen, PagesFlipAtTheOuterEndOfNestedFrames) {
    ASSERT_EQ(pwin_enter_double_buffer(&stage, 64, 48, 32), ERR_NONE);
    host_surface *front = host_display_page(HOST_PAGE_VISIBLE);
    host_surface *back = host_display_page(HOST_PAGE_DRAWING);
    ASSERT_NE(front, back);
    EXPECT_EQ(wins_gdi_page_shown(), 1);
    const int first_id = host_display_visible_page_id();

    pwin_begin_frame(0);
    pwin_begin_frame(0);
    fill(back, 0x112233);
    pwin_end_frame();
    // The inner end only lowers the nesting depth. The visible page still holds the 0 it started
    // with, and the flip waits for the outer end.
    EXPECT_EQ(host_display_flips(), 0u);
    EXPECT_EQ(pixel_of(front, 5, 5), 0u);
    pwin_end_frame();
    EXPECT_EQ(host_display_flips(), 1u);
    EXPECT_NE(host_display_visible_page_id(), first_id);
    EXPECT_EQ(wins_gdi_page_shown(), 0);
    // The records stay; what was drawn is now shown, and shown on the frame.
    EXPECT_EQ(host_display_page(HOST_PAGE_DRAWING), back);
    EXPECT_EQ(pixel_of(front, 5, 5), 0x112233u);
    EXPECT_EQ(host_surface_get_rgb(host_window_surface(frame), 5, 5), 0x112233u);

    // The next frame starts from the shown picture.
    pwin_begin_frame(0);
    // After the flip the drawing record stands for the other page, which was still black. It holds
    // 0x112233 only because beginning with 0 copies the shown picture into it.
    EXPECT_EQ(pixel_of(back, 5, 5), 0x112233u);
    fill(back, 0x445566);
    pwin_end_frame();
    // There are two pages, so the second flip brings back the one that was visible on entry, which
    // is also the system's page.
    EXPECT_EQ(host_display_visible_page_id(), first_id);
    EXPECT_EQ(wins_gdi_page_shown(), 1);
    EXPECT_EQ(pixel_of(front, 0, 0), 0x445566u);

    // With the no-copy flag the drawing page keeps what it holds.
    pwin_begin_frame(1);
    // The visible page holds 0x445566 by now. The drawing page still has the picture from one flip
    // earlier, since the argument 1 left out the copy.
    EXPECT_EQ(pixel_of(back, 0, 0), 0x112233u);
    pwin_end_frame();
    EXPECT_EQ(host_display_flips(), 3u);
    pwin_leave_double_buffer();
}

// Drawing into the port that owns the screen is a frame of its own: the
// lock starts from the shown picture, the unlock flips; other window ports
// may not be drawn meanwhile.
TEST_F(FullScreen, LockingTheFullScreenPortIsAFrame) {
    ASSERT_EQ(pwin_enter_double_buffer(&stage, 64, 48, 32), ERR_NONE);
    host_surface *front = host_display_page(HOST_PAGE_VISIBLE);
    host_surface *back = host_display_page(HOST_PAGE_DRAWING);
    // Gives the visible page a known colour, so that finding it through the locked address proves
    // the copy was made.
    fill(front, 0x010203);
    const uint64_t flips = host_display_flips();
    void *address = nullptr;
    int32_t pitch = 0;
    ASSERT_EQ(pdra_lock_pixels(&stage, &address, &pitch), ERR_NONE);
    EXPECT_EQ(pwin_frame_depth(), 1);
    EXPECT_EQ(pitch, back->pitch);
    EXPECT_EQ(address, static_cast<void *>(back->pixels));
    // The page has 32 bits a pixel, so index 10 is the pixel at x = 10 in the top row.
    EXPECT_EQ(reinterpret_cast<uint32_t *>(address)[10], 0x010203u);
    reinterpret_cast<uint32_t *>(address)[0] = 0x00ABCDEF;
    pdra_unlock_pixels(&stage, address);
    EXPECT_EQ(pwin_frame_depth(), 0);
    EXPECT_EQ(host_display_flips(), flips + 1);
    EXPECT_EQ(pixel_of(front, 0, 0), 0x00ABCDEFu);
    void *other = nullptr;
    // The stage is already unlocked and no frame is open, so full screen alone is enough for the
    // console to be refused.
    EXPECT_NE(pdra_lock_pixels(&console, &other, &pitch), ERR_NONE);
    // A result of 1 means refused and 0 means granted. Only the granted call after leaving is
    // paired with a release.
    EXPECT_EQ(pdra_get_dc(&console), 1);
    pwin_leave_double_buffer();
    EXPECT_EQ(pdra_get_dc(&console), 0);
    pdra_release_dc(&console);
}

TEST_F(FullScreen, SinglePageNeitherCopiesNorFlipsButShowsWhatWasDrawn) {
    ASSERT_EQ(pwin_enter_single_buffer(&stage, 64, 48, 16), ERR_NONE);
    host_surface *page = host_display_page(HOST_PAGE_VISIBLE);
    EXPECT_EQ(pwin_screen_surface(), page);
    // Counted after entering, so the difference below comes from the frame bracket alone.
    const uint64_t presents = host_display_presents();
    pwin_begin_frame(0);
    fill(page, 0xFF0000);
    pwin_end_frame();
    EXPECT_EQ(host_display_flips(), 0u);
    EXPECT_EQ(host_display_presents(), presents + 1);
    // Pure red has all five red bits set and nothing else, so it passes through the 16-bit page
    // and comes back as exactly 0xFF0000.
    EXPECT_EQ(host_surface_get_rgb(host_window_surface(frame), 3, 3), 0xFF0000u);
    pwin_leave_single_buffer();
}

TEST_F(FullScreen, EndingAFrameThatWasNeverBegunIsAFatalLogicError) {
    ASSERT_EQ(pwin_frame_depth(), 0);
    EXPECT_FATAL_WITH(pwin_end_frame(), "Logic error");
    // A matched pair must still work after the refused end, and it must use up its own begin, so
    // that one more end is fatal again. No mode is entered, so the depth is kept for a windowed
    // frame too.
    pwin_begin_frame(0);
    pwin_end_frame();
    EXPECT_FATAL_WITH(pwin_end_frame(), "Logic error");
}

TEST_F(FullScreen, PresentationIgnoresTheTopByteAndBit15) {
    struct Case {
        int layout_555;
        int16_t depth;
        uint32_t raw;
        uint32_t shown;
    };
    // In the 555 cases bit 15 carries no colour: 0x8000 | 0x7C00 must look like 0x7C00, full red.
    // In 565 the same bit is the top bit of red, so 0xF800 has to keep it.
    const Case cases[] = {
        {0, 32, 0xFF00FF00, 0x00FF00},
        {0, 32, 0x80123456, 0x123456},
        {1, 16, 0x8000 | 0x7C00, 0xFF0000},
        {1, 16, 0x8000 | 0x001F, 0x0000FF},
        {0, 16, 0xF800, 0xFF0000},
    };
    for (const Case &c : cases) {
        // Set before entering, because the format of the new pages follows it. It matters only at
        // depth 16.
        host_display_set_16_layout(c.layout_555);
        ASSERT_EQ(pwin_enter_double_buffer(&stage, 16, 16, c.depth), ERR_NONE);
        int16_t w, h, depth, layout;
        ASSERT_EQ(pwin_get_display_format(&w, &h, &depth, &layout), ERR_NONE);
        EXPECT_EQ(layout, c.depth == 16 && c.layout_555 ? DISPLAY_LAYOUT_555 : DISPLAY_LAYOUT_565);
        host_surface *back = host_display_page(HOST_PAGE_DRAWING);
        EXPECT_EQ(back->format, c.depth == 32         ? HOST_PIXEL_XRGB8888
                                : c.layout_555 ? HOST_PIXEL_RGB555
                                               : HOST_PIXEL_RGB565);
        // The loop writes every pixel of the page, so copying the shown picture first would be
        // wasted.
        pwin_begin_frame(1);
        host_surface_lock(back);
        for (int y = 0; y < back->height; ++y)
            for (int x = 0; x < back->width; ++x) {
                uint8_t *row = back->pixels + static_cast<size_t>(y) * back->pitch;
                if (c.depth == 32)
                    reinterpret_cast<uint32_t *>(row)[x] = c.raw;
                else
                    reinterpret_cast<uint16_t *>(row)[x] = static_cast<uint16_t>(c.raw);
            }
        host_surface_unlock(back);
        pwin_end_frame();
        host_surface *shown = host_window_surface(frame);
        // Reading the raw word matters here: 0xFF00FF00 must arrive on the window as 0x0000FF00,
        // and a read that drops the top byte could not tell the two apart.
        EXPECT_EQ(pixel_of(shown, 7, 9), c.shown) << std::hex << c.raw;
        pwin_leave_double_buffer();
    }
    // Back to 565, which the other 16-bit tests in this fixture expect.
    host_display_set_16_layout(0);
}

TEST_F(FullScreen, ClosingThePortThatOwnsTheScreenLeavesFullScreenFirst) {
    const FrameGeometry before = geometry_of(frame);
    // Taken before entering, while stage.window is still the port's own window and not the frame.
    host_window *parent = host_window_parent(stage.window);
    const int windows = host_window_child_count(parent);
    ASSERT_EQ(pwin_enter_double_buffer(&stage, 640, 480, 16), ERR_NONE);
    // At this moment stage.window is the frame. Full screen has to be left first so that the port
    // has its own window back; otherwise the close would act on the frame.
    pdra_close_port(&stage);
    EXPECT_FALSE(platform_seams.in_full_screen());
    EXPECT_EQ(pwin_full_screen_port(), nullptr);
    // The port's own window went, the frame stayed and is as before.
    EXPECT_EQ(host_window_child_count(parent), windows - 1);
    EXPECT_EQ(geometry_of(frame), before);
    EXPECT_TRUE(host_window_visible(console.window));
    EXPECT_EQ(console.depth, 32);
    Rect r{10, 20, 250, 340};
    // Opens the stage again so that the fixture is not left with a closed port at the end of the
    // test.
    pdra_open_window(&r, PStr("Runtime"), 11, PORT_KIND_DOCUMENT, &stage);
}

// The frame was drawn on the page the system shows once a dialog is up, and
// both pages hold the picture of the last frame.
TEST_F(FullScreen, ASystemDialogIsShownOnTheSystemsPageAndFramesGoOnAfterIt) {
    // Runs with the system's page visible and then with it hidden before the frame. The frame
    // flips once, so the dialog begins with that page hidden in the first pass and already visible
    // in the second.
    for (int start_shown = 1; start_shown >= 0; --start_shown) {
        SCOPED_TRACE(start_shown);
        ASSERT_EQ(pwin_enter_double_buffer(&stage, 32, 32, 32), ERR_NONE);
        const int gdi_page = host_display_visible_page_id();
        if (!start_shown) {
            pwin_begin_frame(0);
            pwin_end_frame();
        }
        ASSERT_EQ(wins_gdi_page_shown(), start_shown);
        pwin_begin_frame(0);
        fill(host_display_page(HOST_PAGE_DRAWING), 0x00AA00);
        pwin_end_frame();

        // Queues the OK answer for the one box shown in this pass.
        host_box_script_push(HOST_ANSWER_OK);
        wins_begin_system_dialog();
        EXPECT_EQ(wins_gdi_page_shown(), 1);
        EXPECT_EQ(host_display_visible_page_id(), gdi_page);
        EXPECT_EQ(pixel_of(host_display_page(HOST_PAGE_VISIBLE), 1, 1), 0x00AA00u);
        // Both pages need the same picture, because ending the bracket shows the other page and
        // the screen must not change by it.
        EXPECT_EQ(pixel_of(host_display_page(HOST_PAGE_DRAWING), 1, 1), 0x00AA00u);
        // A box inside the bracket nests without flipping.
        const uint64_t flips = host_display_flips();
        wins_error_box("Title", "A note shown over full screen.");
        EXPECT_EQ(host_display_flips(), flips);
        EXPECT_EQ(wins_system_dialog_depth(), 1);
        wins_end_system_dialog();
        EXPECT_EQ(wins_system_dialog_depth(), 0);
        // This holds in both passes, even in the second, where beginning the dialog found the
        // system's page already in front.
        EXPECT_EQ(wins_gdi_page_shown(), 0);
        EXPECT_NE(host_display_visible_page_id(), gdi_page);
        EXPECT_EQ(pixel_of(host_display_page(HOST_PAGE_VISIBLE), 1, 1), 0x00AA00u);
        // The next frame draws on the system's page and shows it.
        pwin_begin_frame(0);
        pwin_end_frame();
        EXPECT_EQ(host_display_visible_page_id(), gdi_page);
        EXPECT_EQ(wins_gdi_page_shown(), 1);
        pwin_leave_double_buffer();
    }
    EXPECT_NE(logged_boxes().find("A note shown over full screen."), std::string::npos);
}

TEST_F(FullScreen, DialogBracketOutsideFullScreenDoesNothingAndUnbalancedEndStops) {
    // Outside full screen the begin is not counted, so the depth stays 0 and the matching end is
    // accepted. Inside full screen an end at depth 0 is fatal, as the lambda below shows.
    wins_begin_system_dialog();
    EXPECT_EQ(wins_system_dialog_depth(), 0);
    wins_end_system_dialog();
    ASSERT_EQ(pwin_enter_single_buffer(&stage, 32, 32, 16), ERR_NONE);
    std::string text = fatal_text_of([] { wins_end_system_dialog(); });
    EXPECT_NE(text.find("wins"), std::string::npos) << text;
    pwin_leave_single_buffer();
}

TEST_F(FullScreen, MovieWindowsFlipToTheSystemsPageAndBack) {
    ASSERT_EQ(pwin_enter_double_buffer(&stage, 32, 32, 16), ERR_NONE);
    // One frame moves the system's page out of view. Without it the first flip below would have
    // nothing to do.
    pwin_begin_frame(0);
    pwin_end_frame();
    ASSERT_EQ(wins_gdi_page_shown(), 0);
    const uint64_t flips = host_display_flips();
    wins_flip_to_gdi_page();
    EXPECT_EQ(wins_gdi_page_shown(), 1);
    // Asking again for the page already shown must not flip: four calls in this test add up to two
    // flips.
    wins_flip_to_gdi_page();
    EXPECT_EQ(host_display_flips(), flips + 1);
    wins_flip_back_from_gdi_page();
    EXPECT_EQ(wins_gdi_page_shown(), 0);
    wins_flip_back_from_gdi_page();
    EXPECT_EQ(host_display_flips(), flips + 2);
    pwin_leave_double_buffer();
}

class Overlay : public DisplayFixture {
  protected:
    // Switches the overlay on for the tests of this class through the fixture's virtual function.
    int16_t overlay() const override { return 1; }
};

// The overlay as the page must show it: rendered on its own with the same
// font onto black.
bool overlay_shows(host_surface *page, int32_t fps, int32_t frames) {
    char text[64];
    pwin_overlay_text(fps, frames, text, sizeof text);
    host_font *font = host_font_open("System", 16, HOST_FONT_CELL_PIXELS, HOST_FONT_BOLD);
    const host_text_extent e = host_text_measure(font, text);
    // Made in the page's own format, so both pictures go through the same colour rounding, and
    // just as large as the measured text, with the baseline at e.ascent.
    host_surface *want = host_surface_create(page->format, e.advance, e.ascent + e.descent);
    host_text_draw(want, nullptr, font, 0, e.ascent, text, 0xFFFFFF);
    // white guards against an empty match: if no text were drawn, a black picture would equal a
    // black page and same alone would be true.
    bool same = true, white = false;
    for (int y = 0; y < want->height && same; ++y)
        for (int x = 0; x < want->width; ++x) {
            const uint32_t v = host_surface_get_rgb(want, x, y);
            white |= v == 0xFFFFFF;
            // The wanted picture is compared at the same coordinates, so the overlay has to sit in
            // the top left corner of the page.
            if (v != host_surface_get_rgb(page, x, y)) {
                same = false;
                break;
            }
        }
    host_surface_destroy(want);
    host_font_close(font);
    return same && white;
}

TEST(OverlayText, TwoAndFiveDigitFields) {
    char text[64];
    // Two and five digits are minimum widths filled with zeros. Longer numbers are not cut, as 120
    // and 123456 show.
    pwin_overlay_text(7, 42, text, sizeof text);
    EXPECT_STREQ(text, "FPS 07 Frame 00042");
    pwin_overlay_text(120, 123456, text, sizeof text);
    EXPECT_STREQ(text, "FPS 120 Frame 123456");
}

TEST_F(Overlay, DrawnEveryOuterFrameAndMeasuredOnlyAfterMoreThanHalfASecond) {
    ASSERT_EQ(pwin_enter_double_buffer(&stage, 320, 64, 16), ERR_NONE);
    host_surface *front = host_display_page(HOST_PAGE_VISIBLE);
    // The first measure of this mode: one frame in two seconds.
    host_clock_advance(2000);
    pwin_begin_frame(0);
    pwin_end_frame();
    const int32_t before = pwin_frames_per_second();
    // 1 frame in 2000 ms is 0.5 a second; adding 0.5 and cutting gives 1.
    EXPECT_EQ(before, 1);

    // 30 frames within 30 ms: nothing is measured, every frame shows the
    // overlay with the count before it.
    for (int i = 1; i <= 30; ++i) {
        host_clock_advance(1);
        // Read before the frame, because the overlay is drawn with the count before the outer end
        // raises it. The nested pair must raise it by one, not two.
        const int32_t count = pwin_frame_counter();
        pwin_begin_frame(0);
        pwin_begin_frame(0);
        pwin_end_frame();
        pwin_end_frame();
        EXPECT_EQ(pwin_frame_counter(), count + 1);
        ASSERT_TRUE(overlay_shows(front, before, count)) << "frame " << i;
        EXPECT_EQ(pwin_frames_per_second(), before);
    }
    // The 31st frame at 1000 ms after the measure: 31 frames a second.
    host_clock_advance(1000 - 30);
    pwin_begin_frame(0);
    pwin_end_frame();
    // The 30 frames of the loop count as well: 31 frames in 1000 ms, and 31.5 is cut to 31.
    EXPECT_EQ(pwin_frames_per_second(), 31);

    // Exactly 500 ms is not more than half a second.
    host_clock_advance(500);
    // This frame is not measured but still counted. It is the first of the 2 frames in the measure
    // that follows.
    pwin_begin_frame(0);
    pwin_end_frame();
    EXPECT_EQ(pwin_frames_per_second(), 31);
    host_clock_advance(1);
    const int32_t count = pwin_frame_counter();
    pwin_begin_frame(0);
    pwin_end_frame();
    // 2 frames in 501 ms: 3.99 + 0.5 cut to 4.
    EXPECT_EQ(pwin_frames_per_second(), 4);
    // The figure drawn was the one before this measure.
    EXPECT_TRUE(overlay_shows(front, 31, count));
    pwin_begin_frame(0);
    pwin_end_frame();
    EXPECT_TRUE(overlay_shows(front, 4, count + 1));
    pwin_leave_double_buffer();
}

TEST_F(Overlay, NotDrawnWhenWindowed) {
    host_surface *s = host_window_surface(frame);
    host_surface_lock(s);
    // Paints the corner where the overlay would appear. The probe at (2, 8) lies inside it, and
    // the frame bracket must leave its colour alone although this fixture has the overlay on.
    host_rect r{0, 0, 200, 20};
    host_surface_fill_rect(s, &r, 0x123456);
    host_surface_unlock(s);
    pwin_begin_frame(0);
    pwin_end_frame();
    EXPECT_EQ(host_surface_get_rgb(s, 2, 8), 0x123456u);
}

} // namespace
