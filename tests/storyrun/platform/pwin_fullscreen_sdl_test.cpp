// Full screen through SDL2 under a display (Xvfb): the frame becomes a
// full-screen window that shows the pages, scaled to the screen with its
// shape kept, and is a normal window again afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/display.h"
#include "host/host.h"
#include "host/input.h"
#include "host/surface.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/pdra.h"
#include "platform/pdra_display.h"
#include "platform/pwin.h"
#include "pstring.h"

namespace {

// What the screen showed of the window at its last presentation: the
// screenshots go to path for the first window, path-2 ... for the others.
host_surface *shown(host_window *w, std::string path) {
    host_window_write_screenshots();
    for (int i = 1; i < host_window_count(); ++i)
        if (host_window_at(i) == w) path = path.substr(0, path.size() - 4) + "-" + std::to_string(i + 1) + ".png";
    return host_png_read(path.c_str());
}

TEST(FullScreenOnSdl, PagesAreShownScaledAndTheWindowComesBack) {
    const char *shot = std::getenv("HOST_SCREENSHOT");
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(host_video_backend(), HOST_VIDEO_SDL);
    pwin_create_main_window(0, 1, 0);
    host_window *frame = pwin_frame();
    ASSERT_NE(frame, nullptr);
    DrawPort stage{};
    Rect r{10, 20, 250, 340};
    pdra_open_window(&r, PStr("Runtime"), 11, PORT_KIND_DOCUMENT, &stage);

    ASSERT_EQ(pwin_enter_double_buffer(&stage, 320, 200, 16), ERR_NONE);
    EXPECT_TRUE(host_window_flags(frame) & HOST_WINDOW_FULLSCREEN);
    // The system tells the window its new size through events, which the
    // event thread takes in a running program.
    host_event ev;
    for (int i = 0; i < 20; ++i) host_wait_event(&ev, 50);
    host_surface *page = host_display_page(HOST_PAGE_DRAWING);
    pwin_begin_frame(1);
    host_rect all{0, 0, page->width, page->height};
    host_surface_fill_rect(page, &all, 0x3366FF);
    host_rect mark{0, 0, 16, 16};
    host_surface_fill_rect(page, &mark, 0xFF0000);
    pwin_end_frame();
    host_surface *s = shown(frame, shot);
    ASSERT_NE(s, nullptr);
    // The colour as a 565 page holds it.
    host_surface *one = host_surface_create(HOST_PIXEL_RGB565, 1, 1);
    host_surface_fill_rect(one, &all, 0x3366FF);
    const uint32_t blue = host_surface_get_rgb(one, 0, 0);
    host_surface_destroy(one);
    // The 1024 x 768 screen shows the 320 x 200 page 3.2 times as large,
    // 1024 x 640 between two black bars of 64 rows.
    ASSERT_EQ(s->width, 1024);
    ASSERT_EQ(s->height, 768);
    struct Probe {
        int x, y;
        uint32_t rgb;
    };
    const Probe probes[] = {
        {500, 10, 0x000000}, {500, 760, 0x000000},        // the bars
        {10, 64 + 10, 0xFF0000}, {48, 64 + 48, 0xFF0000}, // the 16 x 16 mark, 51 pixels wide
        {56, 64 + 56, blue},     {1020, 700, blue},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(host_surface_get_rgb(s, p.x, p.y), p.rgb) << p.x << "," << p.y;
    host_surface_destroy(s);

    pwin_leave_double_buffer();
    EXPECT_FALSE(host_window_flags(frame) & HOST_WINDOW_FULLSCREEN);
    pwin_paint_frame();
    s = shown(frame, shot);
    ASSERT_NE(s, nullptr);
    int w = 0, h = 0;
    host_window_size(frame, &w, &h);
    EXPECT_EQ(s->width, w);
    EXPECT_EQ(s->height, h);
    EXPECT_EQ(host_surface_get_rgb(s, w / 2, h / 2), PWIN_WORKSPACE_COLOUR);
    host_surface_destroy(s);
    pdra_close_port(&stage);
    pwin_destroy_main_window();
}

} // namespace
