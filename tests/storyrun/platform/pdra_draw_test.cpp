// Drawing operations on offscreen ports in the three display formats: small
// pixel goldens, the pen and pattern rules, holds of the pixels and ports
// refused during another port's full screen.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "fatal_expect.h"
#include "host/clock.h"
#include "host/input.h"
#include "host/window.h"
#include "platform/pdra_draw.h"
#include "platform/pevt.h"
#include "platform/pwin.h"
#include "platform/seams.h"
#include "pdra_ports.h"
#include "pstring.h"

namespace {

// Draws into small ports, reads the stored pixels back and compares them with values worked out by
// hand. The parameterised tests repeat the same drawing in each format of kPortFormats, so the
// wanted values go through white_of and pdra_color_to_pixel or are spelled out per format. Later
// tests cover port state, nested holds, pixel locks and display-mode switches. The window tests
// share a fixture that opens a real window and undoes the hooks afterwards. Rects are written top,
// left, bottom, right, while move, line and pixel reads take x before y.
class PdraDrawFormats : public ::testing::TestWithParam<host_pixel_format> {};

// The rule is a half-open span: from y 20 to y 30 the rows 20 to 29 are painted. The pen still
// moves to the full end point, so a following line starts at y 30 and joins without painting a
// pixel twice, which matters in XOR mode.
TEST_P(PdraDrawFormats, StraightLinesLeaveOutTheirEndPoint) {
    TestPort p(GetParam(), 40, 20);
    const uint32_t w = white_of(GetParam());
    pdra_set_fore_color(p, 0xFFFFFF);
    pdra_move_to(p, 10, 20);
    pdra_line_to(p, 10, 30);
    EXPECT_EQ(p->pen.v, 30);
    EXPECT_EQ(p->pen.h, 10);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(p.at(x, y), x == 10 && y >= 20 && y < 30 ? w : 0u) << x << "," << y;
    // A line to the pen position itself draws nothing.
    pdra_line_to(p, 10, 30);
    EXPECT_EQ(p.at(10, 30), 0u);
    // Horizontal, drawn right to left: columns 2..9 of row 5.
    pdra_move_to(p, 10, 5);
    // The span is half-open from the lower coordinate whatever the direction, so here it is the
    // starting column 10 that stays unpainted, while column 2 is painted.
    pdra_line_to(p, 2, 5);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(p.at(x, 5), x >= 2 && x < 10 ? w : 0u) << x;
}

TEST_P(PdraDrawFormats, DiagonalLinesStopBeforeTheEndAndXorTwiceRestores) {
    TestPort p(GetParam(), 10, 10);
    const uint32_t w = white_of(GetParam());
    pdra_set_fore_color(p, 0xFFFFFF);
    pdra_move_to(p, 1, 1);
    pdra_line_to(p, 5, 5);
    EXPECT_EQ(p.picture(w),
              "..........\n"
              ".#........\n"
              "..#.......\n"
              "...#......\n"
              "....#.....\n"
              "..........\n"
              "..........\n"
              "..........\n"
              "..........\n"
              "..........\n");
    // XOR draws a white pen that inverts; the same line again restores.
    const Rect all = {0, 0, 10, 10};
    pdra_erase_rect(p, &all);  // white background
    // With the white foreground set above, XOR on a white pixel gives w ^ w = 0, so the line shows
    // as black. Columns 0 to 8 change and (9, 0) keeps its white.
    pdra_set_pen_mode(p, PDRA_PEN_XOR);
    pdra_move_to(p, 0, 9);
    pdra_line_to(p, 9, 0);
    EXPECT_EQ(p.at(0, 9), 0u);
    EXPECT_EQ(p.at(9, 0), w) << "end point excluded";
    // The pen was left at (9, 0) by the first line. Without this move the second call would be a
    // line to the pen's own position, would draw nothing, and the inverted pixels would stay.
    pdra_move_to(p, 0, 9);
    pdra_line_to(p, 9, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(p.at(x, y), w) << x << "," << y;
}

TEST_P(PdraDrawFormats, APenOfThreeFramesInsideTheRect) {
    TestPort p(GetParam(), 12, 12);
    const uint32_t w = white_of(GetParam());
    pdra_set_fore_color(p, 0xFFFFFF);
    // The thickness grows inwards from the Rect's edges. With edges 1 and 11, the bands take rows
    // and columns 1 to 3 and 8 to 10, which leaves a 4 x 4 hole at 4 to 7.
    pdra_set_pen_size(p, 3);
    const Rect r = {1, 1, 11, 11};
    pdra_frame_rect(p, &r);
    EXPECT_EQ(p.picture(w),
              "............\n"
              ".##########.\n"
              ".##########.\n"
              ".##########.\n"
              ".###....###.\n"
              ".###....###.\n"
              ".###....###.\n"
              ".###....###.\n"
              ".##########.\n"
              ".##########.\n"
              ".##########.\n"
              "............\n");
    // An empty Rect draws nothing.
    const Rect flat = {5, 5, 5, 9};
    pdra_set_fore_color(p, 0x000000);
    // Top and bottom are both 5, so this Rect has no rows although it is four columns wide; one
    // side of zero length is enough to make it empty.
    pdra_frame_rect(p, &flat);
    EXPECT_EQ(p.at(5, 5), 0u);
    EXPECT_EQ(p.at(6, 1), w);
}

// The pattern bit comes from the port coordinates modulo 8, with the high bit leftmost, so
// neighbouring fills join without a seam. For example, (4, 1) uses row 0xF0 and bit 3, which is 0
// and gives white. Counted from the Rect's left edge 3 it would be bit 6, which is 1 and gives
// black.
TEST_P(PdraDrawFormats, PatternFillsAreAnchoredAtThePortNotTheRect) {
    TestPort p(GetParam(), 8, 16);
    const uint32_t w = white_of(GetParam());
    // Black on white: a bit 1 shows the foreground (black), 0 the background.
    const uint8_t stripes[8] = {0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F};
    // A pattern with mixed bits clears the solid flag; eight bytes of 0xFF, as set at the end of
    // the test, turn it on again.
    pdra_set_pattern(p, stripes);
    EXPECT_EQ(p->solid, 0);
    const Rect r = {1, 3, 5, 13};
    pdra_fill_rect(p, &r);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // The Rect starts at row 1 and column 3, neither a multiple of 8, and its columns 8 to
            // 12 run into the second repeat of the pattern. An anchoring mistake therefore shows
            // up as a shifted stripe.
            const bool inside = y >= 1 && y < 5 && x >= 3 && x < 13;
            const bool bit = (stripes[y & 7] >> (7 - (x & 7))) & 1;
            ASSERT_EQ(p.at(x, y), !inside ? 0u : bit ? 0u : w) << x << "," << y;
        }
    // Setting the pattern back to solid fills with the foreground alone.
    const uint8_t solid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    pdra_set_pattern(p, solid);
    EXPECT_EQ(p->solid, 1);
}

TEST_P(PdraDrawFormats, XorFillInvertsAndMergeFillsLikeCopy) {
    TestPort p(GetParam(), 8, 8);
    const uint32_t w = white_of(GetParam());
    const uint32_t red = pdra_color_to_pixel(GetParam(), 0xFF0000);
    p.set(2, 2, red);
    pdra_set_pen_mode(p, PDRA_PEN_XOR);
    const Rect r = {1, 1, 4, 4};
    // No foreground colour is chosen before this fill, yet a zero pixel becomes full white: the
    // XOR fill flips the pixel's bits. Filling the same Rect a second time brings back both the
    // red pixel and the zeros around it.
    pdra_fill_rect(p, &r);
    EXPECT_EQ(p.at(1, 1), w);
    EXPECT_EQ(p.at(2, 2), w ^ red) << "inverted, not painted";
    EXPECT_EQ(p.at(4, 4), 0u);
    pdra_fill_rect(p, &r);
    EXPECT_EQ(p.at(2, 2), red);
    EXPECT_EQ(p.at(1, 1), 0u);
    // Merge: the brush as in copy mode (no OR with what is there).
    pdra_set_pen_mode(p, PDRA_PEN_MERGE);
    pdra_set_fore_color(p, 0x0000FF);
    // The pixel at (2, 2) is red at this point, so an OR with blue would give magenta. Pure blue
    // shows that the old value is dropped.
    pdra_fill_rect(p, &r);
    EXPECT_EQ(p.at(2, 2), pdra_color_to_pixel(GetParam(), 0x0000FF));
}

TEST_P(PdraDrawFormats, InvertKeepsTheUnusedBitsClear) {
    TestPort p(GetParam(), 8, 8);
    const Rect r = {0, 0, 2, 2};
    pdra_invert_rect(p, &r);
    // The masks cover just the bits that carry colour: 24 of 32, all 16 for 565 and the low 15 for
    // 555. A stray top bit would make an inverted pixel differ from the white that other calls
    // write, and comparisons of raw pixels would fail.
    const uint32_t want = GetParam() == HOST_PIXEL_XRGB8888 ? 0xFFFFFFu : GetParam() == HOST_PIXEL_RGB565 ? 0xFFFFu : 0x7FFFu;
    EXPECT_EQ(p.at(1, 1), want);
    EXPECT_EQ(p.at(2, 2), 0u);
}

TEST_P(PdraDrawFormats, ColourFillsTruncateAndKeepTheTopByteZero) {
    TestPort p(GetParam(), 8, 8);
    const Rect r = {0, 0, 8, 8};
    pdra_fill_rect_color(p, &r, 0x848204);  // (132, 130, 4)
    // Each field drops its low bits: 132 >> 3 = 16, 130 >> 2 = 32 in six bits or 130 >> 3 = 16 in
    // five, and 4 >> 3 = 0. Rounding to the nearest step would give 17, 33 and 1 in 565.
    const uint32_t want = GetParam() == HOST_PIXEL_RGB565   ? (16u << 11 | 32u << 5 | 0u)
                          : GetParam() == HOST_PIXEL_RGB555 ? (16u << 10 | 16u << 5 | 0u)
                                                            : 0x848204u;
    EXPECT_EQ(p.at(7, 7), want);
    // The stage view's black: 0xFF000000 writes a zero top byte.
    pdra_fill_rect_color(p, &r, 0xFF000000);
    EXPECT_EQ(p.at(3, 3), 0u);
    // Cut to the clip Rect.
    p->clip = Rect{2, 2, 4, 4};
    // The clip lets through rows and columns 2 and 3 only. The port was filled with zero just
    // before, so a zero at (4, 4) or (1, 2) means the white did not reach it.
    pdra_fill_rect_color(p, &r, 0xFFFFFF);
    EXPECT_EQ(p.at(2, 2), white_of(GetParam()));
    EXPECT_EQ(p.at(4, 4), 0u);
    EXPECT_EQ(p.at(1, 2), 0u);
}

// Test name suffixes may hold only letters, digits and underscores, so the hyphen in "32-bit"
// forces a name of its own; the other format names just get an r in front.
INSTANTIATE_TEST_SUITE_P(Formats, PdraDrawFormats, ::testing::ValuesIn(kPortFormats),
                         [](const auto &info) { return std::string(format_name(info.param)) == "32-bit" ? std::string("xrgb") : "r" + std::string(format_name(info.param)); });

// The gray frame sets its checker as the port's pattern and does not put the old one back. The
// plain fill that follows therefore paints a checker, black where x + y is even and white where it
// is odd. Code that wants a solid fill after a gray frame must set the pattern again.
TEST(PdraDraw, GrayFrameLeavesTheCheckerForTheNextFill) {
    TestPort p(HOST_PIXEL_XRGB8888, 8, 8);
    const Rect r = {0, 0, 8, 8};
    pdra_frame_rect_gray(p, &r);
    EXPECT_EQ(p->solid, 0);
    EXPECT_EQ(p.at(0, 0), 0u);         // bit 1: black foreground
    EXPECT_EQ(p.at(1, 0), 0xFFFFFFu);  // bit 0: white background
    EXPECT_EQ(p.at(3, 3), 0u) << "the frame's inside is untouched";
    pdra_fill_rect(p, &r);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(p.at(x, y), (x + y) % 2 ? 0xFFFFFFu : 0u) << x << "," << y;
}

TEST(PdraDraw, ResetStateGivesTheDefaults) {
    TestPort p(HOST_PIXEL_XRGB8888, 8, 8);
    pdra_set_fore_color(p, 0x123456);
    pdra_set_pen_mode(p, PDRA_PEN_XOR);
    pdra_set_pen_size(p, 4);
    pdra_move_to(p, 3, 4);
    pdra_set_font_size(p, 30);
    // The stale flags are cleared by hand after the setters ran, so finding them set below can
    // only be the work of the reset. They mark pen, brush and font as no longer matching the
    // port's fields.
    p->flags &= ~(PORT_FLAG_PEN_STALE | PORT_FLAG_BRUSH_STALE | PORT_FLAG_FONT_STALE);
    pdra_reset_state(p);
    EXPECT_EQ(p->fore_colour, 0u);
    EXPECT_EQ(p->back_colour, 0xFFFFFFu);
    EXPECT_EQ(p->pen_mode, PDRA_PEN_COPY);
    EXPECT_EQ(p->pen_size, 1);
    EXPECT_EQ(p->solid, 1);
    EXPECT_EQ(p->pen.h, 0);
    EXPECT_EQ(p->pen.v, 0);
    // The font name is a Pascal string: byte 0 holds the length and the characters start at byte
    // 1, with no reliance on a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(p->font_name + 1), p->font_name[0]), "System");
    EXPECT_EQ(p->font_size, 12);
    EXPECT_EQ(p->flags & (PORT_FLAG_PEN_STALE | PORT_FLAG_BRUSH_STALE | PORT_FLAG_FONT_STALE),
              PORT_FLAG_PEN_STALE | PORT_FLAG_BRUSH_STALE | PORT_FLAG_FONT_STALE);
    // A font name is kept to 63 characters.
    PStr longname(std::string(100, 'a'));
    // The name has 100 characters and is cut without an error, so the length byte reads 63.
    pdra_set_font_name(p, longname);
    EXPECT_EQ(p->font_name[0], 63);
}

// A request for 4 x 4 is raised to 8 x 8, and the clip follows the raised size rather than the
// requested one. The port is also found by address in the global list, which is how calls that
// work on all surfaces can reach it.
TEST(PdraPorts, OffscreenPortsAreAtLeastEightSquareAndLinked) {
    TestPort p(HOST_PIXEL_RGB565, 4, 4);
    EXPECT_EQ(p->height, 8);
    EXPECT_EQ(p->width, 8);
    EXPECT_EQ(p->depth, 16);
    EXPECT_EQ(p->kind, PORT_KIND_OFFSCREEN);
    EXPECT_EQ(p->clip.bottom, 8);
    EXPECT_EQ(p->clip.right, 8);
    bool linked = false;
    for (DrawPort *q = pdra_first_port(); q; q = q->next) linked |= q == &p.port;
    EXPECT_TRUE(linked);
    TestPort big(HOST_PIXEL_XRGB8888, 30, 20);
    EXPECT_EQ(big->height, 30);
    EXPECT_EQ(big->width, 20);
    EXPECT_EQ(big->depth, 32);
}

// The call answers 0 when the Rect lies within the port, edges touching included, and 1 as soon as
// one side sticks out. It does not cut the Rect, in spite of its name, so a caller must not expect
// a clipped result.
TEST(PdraPorts, ClipToPortIsAPredicate) {
    TestPort p(HOST_PIXEL_XRGB8888, 8, 8);
    struct Case {
        Rect r;
        int16_t want;
    } cases[] = {
        {{0, 0, 8, 8}, 0}, {{1, 1, 7, 7}, 0}, {{-1, 0, 8, 8}, 1}, {{0, -1, 8, 8}, 1},
        {{0, 0, 9, 8}, 1}, {{0, 0, 8, 9}, 1}, {{20, 20, 30, 30}, 1},
    };
    for (const Case &c : cases) {
        Rect r = c.r;
        EXPECT_EQ(pdra_clip_to_port(p, &r), c.want) << r.top << "," << r.left << "," << r.bottom << "," << r.right;
        EXPECT_EQ(std::memcmp(&r, &c.r, sizeof r), 0) << "the Rect is not changed";
    }
}

// Two flags act as a counter that goes up to two. A third hold is a fatal error and leaves the two
// existing holds in place, as the release after it shows. Each successful get needs its own
// release.
TEST(PdraPorts, TheDeviceContextNestsOnceAndAThirdHoldStops) {
    TestPort p(HOST_PIXEL_XRGB8888, 8, 8);
    EXPECT_EQ(pdra_get_dc(p), 0);
    EXPECT_EQ(p->flags & PORT_FLAG_DC_HELD, PORT_FLAG_DC_HELD);
    EXPECT_EQ(pdra_get_dc(p), 0);
    EXPECT_EQ(p->flags & PORT_FLAG_DC_HELD_TWICE, PORT_FLAG_DC_HELD_TWICE);
    EXPECT_NE(fatal_text_of([&] { pdra_get_dc(p); }).find("2661"), std::string::npos);
    pdra_release_dc(p);
    EXPECT_EQ(p->flags & PORT_FLAG_DC_HELD_TWICE, 0);
    EXPECT_EQ(p->flags & PORT_FLAG_DC_HELD, PORT_FLAG_DC_HELD);
    // Drawing inside a hold is the second hold.
    const Rect r = {0, 0, 2, 2};
    // The drawing call takes the free second hold and gives it back itself, so one release
    // afterwards clears both flags. Code that already holds the context twice has no hold left for
    // drawing.
    pdra_invert_rect(p, &r);
    EXPECT_EQ(p.at(1, 1), 0xFFFFFFu);
    pdra_release_dc(p);
    EXPECT_EQ(p->flags & (PORT_FLAG_DC_HELD | PORT_FLAG_DC_HELD_TWICE), 0);
    EXPECT_EQ(pdra_held_surface(p), nullptr);
    // Applying state needs the hold.
    EXPECT_NE(fatal_text_of([&] { pdra_apply_state(p, 0x08); }).find("2747"), std::string::npos);
}

TEST(PdraPorts, HoldingThePixelsLocksTheSurfaceAgainstOtherThreads) {
    TestPort p(HOST_PIXEL_XRGB8888, 8, 8);
    void *address = nullptr;
    int32_t pitch = 0;
    ASSERT_EQ(pdra_lock_pixels(p, &address, &pitch), ERR_NONE);
    EXPECT_EQ(address, p.s()->pixels);
    EXPECT_EQ(pitch, p.s()->pitch);
    EXPECT_EQ(p->locked_pixels, address);
    std::atomic<bool> got{false};
    // The other thread tries to lock the same surface and sets got only after it succeeds. The
    // flag is atomic because this thread reads it while the other may be writing it.
    std::thread other([&] {
        host_surface_lock(p.s());
        got = true;
        host_surface_unlock(p.s());
    });
    host_sleep_ms(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(got.load()) << "another thread waits while the pixels are locked";
    // The pixels have to be unlocked before the join; the other way round, this thread would wait
    // for one that is waiting for the lock.
    pdra_unlock_pixels(p, address);
    other.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(p->locked_pixels, nullptr);
}

// Releasing the surfaces leaves the port open but with depth 0 and no surface, and drawing calls
// then do nothing. Recreating them takes the format from the display_format hook, not from the
// port's old format, so a 16-bit port comes back as 32-bit.
TEST(PdraPorts, SurfacesFollowTheDisplayFormatAcrossAModeSwitch) {
    TestPort p(HOST_PIXEL_RGB565, 8, 8);
    EXPECT_EQ(p->depth, 16);
    pdra_release_all_surfaces();
    EXPECT_EQ(p->depth, 0);
    EXPECT_EQ(p->surface, nullptr);
    EXPECT_EQ(pdra_get_dc(p), 1) << "a port without surfaces is not drawn";
    const Rect r = {0, 0, 8, 8};
    pdra_invert_rect(p, &r);  // nothing happens
    // The hook has to be in place before the surfaces are recreated, because the new format is
    // asked for during that call.
    pdra_screen_hooks.display_format = [] { return HOST_PIXEL_XRGB8888; };
    pdra_recreate_all_surfaces();
    EXPECT_EQ(p->depth, 32);
    ASSERT_NE(p->surface, nullptr);
    EXPECT_EQ(p.s()->format, HOST_PIXEL_XRGB8888);
    pdra_screen_hooks_reset();
    // The lost flag is taken once.
    EXPECT_EQ(pdra_take_surface_lost_flag(), 0);
    pdra_note_surface_lost();
    EXPECT_EQ(pdra_take_surface_lost_flag(), 1);
    EXPECT_EQ(pdra_take_surface_lost_flag(), 0);
}

TEST(PdraPorts, TheBackEndPixelsAreNeverThere) {
    TestPort p(HOST_PIXEL_XRGB8888, 8, 8);
    // Both outputs are supplied and the port is open, yet the answer is ERR_MEMORY. Callers need a
    // path that works without these pixels.
    void *a = &p;
    int32_t pitch = 5;
    EXPECT_EQ(pdra_lock_backend_pixels(p, &a, &pitch, 0), ERR_MEMORY);
}

// Window ports draw into their window's surface, at port point - origin.
class PdraWindowPort : public ::testing::Test {
  protected:
    void SetUp() override {
        // Events left by an earlier test are dropped before the window opens.
        pevt_reset_queue();
        Rect r{0, 0, 40, 60};
        pdra_open_window(&r, PStr("Runtime"), 11, PORT_KIND_DOCUMENT, &port);
    }
    // Tests install hooks and leave them in place, so they are undone here; otherwise the next
    // test would still believe it is in full screen. The port is closed first, which means the
    // hooks of the test are still active during the close.
    void TearDown() override {
        pdra_close_port(&port);
        platform_seams_reset();
        pdra_screen_hooks_reset();
        pevt_reset_queue();
    }
    // Takes client coordinates of the window, not port coordinates, so the port's origin must
    // already be subtracted.
    uint32_t at(int x, int y) { return host_surface_get_rgb(host_window_surface(port.window), x, y); }
    DrawPort port{};
};

TEST_F(PdraWindowPort, DrawsThroughTheOriginIntoTheWindow) {
    EXPECT_EQ(port.depth, 32);
    EXPECT_EQ(port.pen_size, 1) << "opening resets the drawing state";
    pwin_set_origin(&port, 100, 50);  // client (0,0) is port (100, 50)
    // Subtracting the origin turns rows 52 to 53 into client rows 2 to 3 and columns 103 to 104
    // into client columns 3 to 4. That is why (3, 2) is green and (2, 2) is not.
    const Rect r = {52, 103, 54, 105};
    pdra_fill_rect_color(&port, &r, 0x00FF00);
    EXPECT_EQ(at(3, 2), 0x00FF00u);
    EXPECT_EQ(at(2, 2), 0u);
    void *address = nullptr;
    int32_t pitch = 0;
    ASSERT_EQ(pdra_lock_pixels(&port, &address, &pitch), ERR_NONE);
    // The address is that of port point (0, 0).
    uint32_t v = 0;
    // With the origin at (100, 50), port point (0, 0) lies 50 rows above and 100 pixels left of
    // the surface, so the returned address must not be read as it stands. Adding 52 rows and 103
    // pixels of 4 bytes lands on surface pixel (3, 2).
    std::memcpy(&v, static_cast<uint8_t *>(address) + 52 * pitch + 103 * 4, 4);
    EXPECT_EQ(v, 0x00FF00u);
    pdra_unlock_pixels(&port, address);
    Rect bounds;
    // The bounds are the client area moved by the origin: rows 50 to 50 + 40 = 90 and columns 100
    // to 100 + 60 = 160. They are fetched while the surfaces still exist and compared at the end.
    pdra_port_bounds(&port, &bounds);
    // Around a display-mode switch the port has no surfaces and is not drawn.
    pdra_release_surfaces(&port);
    EXPECT_EQ(port.depth, 0);
    EXPECT_EQ(pdra_get_dc(&port), 1);
    pdra_make_surfaces(&port);
    EXPECT_EQ(pdra_get_dc(&port), 0);
    pdra_release_dc(&port);
    EXPECT_EQ(bounds.top, 50);
    EXPECT_EQ(bounds.left, 100);
    EXPECT_EQ(bounds.bottom, 90);
    EXPECT_EQ(bounds.right, 160);
}

// Holding the context also holds the window's surface, so a resize from another thread blocks
// until the release. This keeps the surface pointer valid for the whole drawing. The release must
// come before the join, or the two threads would wait for each other.
TEST_F(PdraWindowPort, AResizeWaitsWhileThePortIsDrawn) {
    ASSERT_EQ(pdra_get_dc(&port), 0);
    host_surface *held = pdra_held_surface(&port);
    std::atomic<bool> resized{false};
    std::thread ev([&] {
        host_window_resize(port.window, 80, 50);
        resized = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(resized.load());
    EXPECT_EQ(host_window_surface(port.window), held) << "the surface stays while held";
    pdra_release_dc(&port);
    ev.join();
    EXPECT_TRUE(resized.load());
    int w = 0, h = 0;
    host_window_size(port.window, &w, &h);
    EXPECT_EQ(w, 80);
}

// Unlike a resize, a present during drawing returns at once and is kept for later. The join comes
// before the release on purpose: if the present blocked, the test would hang here.
TEST_F(PdraWindowPort, APresentWhileThePortIsDrawnWaitsForTheDrawerWithoutBlocking) {
    ASSERT_EQ(pdra_get_dc(&port), 0);
    const uint64_t done = host_window_presents_done(port.window);
    // Another thread asks to show the window: it neither blocks nor shows
    // half-drawn pixels.
    std::thread shower([&] { host_window_present(port.window, nullptr); });
    shower.join();
    EXPECT_EQ(host_window_presents_done(port.window), done);
    pdra_release_dc(&port);
    host_event e;
    // Draining the events gives the postponed present its chance to run. The count must rise by
    // exactly one, so the request is neither lost nor carried out twice.
    while (host_poll_event(&e)) {
    }
    EXPECT_EQ(host_window_presents_done(port.window), done + 1) << "shown once the drawer let go";
}

// The state lives at file level so that the hook lambdas below can use it without captures. Each
// test sets what it needs before installing its hooks.
DrawPort *g_full_screen = nullptr;
int g_frames_begun = 0, g_frames_ended = 0;
host_surface *g_screen = nullptr;

// While a different port owns the screen, plain drawing calls return without effect, and calls
// with a result report failure. Measuring differs: the string width is 0, but the line height
// falls back to the font size, so layout code still gets a usable step.
TEST_F(PdraWindowPort, DuringAnotherPortsFullScreenNothingIsDrawn) {
    DrawPort other{};
    g_full_screen = &other;
    platform_seams.in_full_screen = [] { return true; };
    pdra_screen_hooks.full_screen_port = [] { return g_full_screen; };
    EXPECT_EQ(pdra_get_dc(&port), 1);
    const Rect r = {0, 0, 10, 10};
    pdra_fill_rect_color(&port, &r, 0xFFFFFF);
    pdra_invert_rect(&port, &r);
    EXPECT_EQ(at(1, 1), 0u);
    void *a = nullptr;
    int32_t pitch = 0;
    EXPECT_NE(pdra_lock_pixels(&port, &a, &pitch), ERR_NONE);
    uint8_t pixels[16] = {};
    // The bitmap is complete, 4 rows of 4 bytes, and overlaps the Rect. The refusal therefore
    // comes from the full screen and not from having nothing to draw.
    Bitmap8 b = {4, 4, pixels};
    uint32_t pal[256] = {};
    EXPECT_NE(pdra_draw_bitmap_rect(&b, pal, &port, &r), 0);
    EXPECT_EQ(pdra_string_width(&port, PStr("abc")), 0);
    EXPECT_EQ(pdra_line_height(&port), port.font_size);
}

// The port that owns the full screen is redirected from its window to the screen surface, here 565
// although the window is 32-bit. The invert opens and closes exactly one frame, while the colour
// fill draws without one, so its caller has to provide the frame if it needs one.
TEST_F(PdraWindowPort, TheFullScreenPortDrawsIntoTheScreenInsideFrames) {
    g_full_screen = &port;
    g_frames_begun = g_frames_ended = 0;
    g_screen = host_surface_create(HOST_PIXEL_RGB565, 64, 48);
    platform_seams.in_full_screen = [] { return true; };
    pdra_screen_hooks.full_screen_port = [] { return g_full_screen; };
    pdra_screen_hooks.screen_surface = [] { return g_screen; };
    pdra_screen_hooks.begin_frame = [](int16_t) { ++g_frames_begun; };
    pdra_screen_hooks.end_frame = [] { ++g_frames_ended; };
    const Rect r = {0, 0, 2, 2};
    pdra_invert_rect(&port, &r);
    EXPECT_EQ(host_surface_get_rgb(g_screen, 1, 1), 0xFFFFFFu);
    EXPECT_EQ(at(1, 1), 0u) << "not into the hidden window";
    EXPECT_EQ(g_frames_begun, 1);
    EXPECT_EQ(g_frames_ended, 1);
    // A colour fill opens no frame of its own.
    pdra_fill_rect_color(&port, &r, 0);
    EXPECT_EQ(g_frames_begun, 1);
    EXPECT_EQ(host_surface_get_rgb(g_screen, 1, 1), 0u);
    host_surface_destroy(g_screen);
    // The screen_surface hook stays installed until TearDown has closed the port. Clearing the
    // pointer keeps it from handing out the destroyed surface in the meantime.
    g_screen = nullptr;
}

TEST_F(PdraWindowPort, InvalidatingPostsAnUpdateForTheClippedRect) {
    // The queue is emptied again after the window was opened, so the update fetched below can only
    // come from this invalidation.
    pevt_reset_queue();
    const Rect r = {-5, -5, 10, 20};
    // The window is 40 high and 60 wide, so the negative top and left are raised to 0, while
    // bottom 10 and right 20 lie inside and stay. The clipped Rect travels in the event and is
    // read back with pevt_event_rect.
    pdra_invalidate_rect(&port, &r);
    EventRecord e;
    ASSERT_EQ(pevt_get_event(EVT_UPDATE, &e), 1);
    EXPECT_EQ(e.port, &port);
    Rect u;
    pevt_event_rect(&e, &u);
    EXPECT_EQ(u.top, 0);
    EXPECT_EQ(u.left, 0);
    EXPECT_EQ(u.bottom, 10);
    EXPECT_EQ(u.right, 20);
}

} // namespace
