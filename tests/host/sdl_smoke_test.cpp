// The SDL2 back end on a real (virtual-framebuffer) display: a window is
// made, drawn, presented and written out, and events are pumped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "host/clipboard.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/input.h"
#include "host/window.h"

namespace {

TEST(HostSdlSmoke, WindowIsShownPresentedAndEventsArePumped) {
    host_init_options o = {"sdl-smoke", "Smoke", HOST_CHARSET_MAC_ROMAN};
    ASSERT_EQ(host_init(&o), 0);
    ASSERT_EQ(host_video_backend(), HOST_VIDEO_SDL);
    EXPECT_FALSE(host_is_headless());
    EXPECT_FALSE(host_clock_is_virtual());
    int sw = 0, sh = 0;
    host_screen_size(&sw, &sh);
    EXPECT_GT(sw, 0);
    EXPECT_GT(sh, 0);

    host_window_spec spec = {"Smoke \x8e", HOST_WINDOW_POS_CENTERED, HOST_WINDOW_POS_CENTERED, 160, 120, 0, nullptr, nullptr};
    host_window *w = host_window_create(&spec);
    ASSERT_NE(w, nullptr);
    host_rect r = {20, 10, 40, 30};
    host_surface_fill_rect(host_window_surface(w), &r, 0x33CC66);
    host_window_present(w, nullptr);
    host_window_set_title(w, "Renamed");
    ASSERT_TRUE(host_window_resize(w, 200, 100));
    host_window_present(w, nullptr);
    EXPECT_EQ(host_window_presents(w), 2u);

    // Whatever the display sends (expose, focus), polling must not block.
    host_event ev;
    int n = 0;
    while (host_poll_event(&ev) && n < 1000) ++n;
    EXPECT_LT(n, 1000);
    // A present from another thread is carried out by this (the video)
    // thread when it next polls.
    uint64_t done = host_window_presents_done(w);
    std::thread drawer([w] { host_window_present(w, nullptr); });
    drawer.join();
    while (host_poll_event(&ev)) {
    }
    EXPECT_EQ(host_window_presents_done(w), done + 1);
    // A posted event wakes a wait on the real clock.
    host_event quit{};
    quit.type = HOST_EVENT_QUIT;
    host_post_event(&quit);
    bool got_quit = false;
    while (host_wait_event(&ev, 5000)) {
        if (ev.type == HOST_EVENT_QUIT) {
            got_quit = true;
            break;
        }
    }
    EXPECT_TRUE(got_quit);

    // The system clipboard carries UTF-8; the program sees its own charset.
    ASSERT_TRUE(host_clipboard_set_text("Caf\x8e", 4));
    char clip[16];
    size_t clip_len = 0;
    ASSERT_TRUE(host_clipboard_get_text(clip, sizeof clip, &clip_len));
    EXPECT_STREQ(clip, "Caf\x8e");

    std::string path = std::string("/tmp/sdl-smoke-") + std::to_string(getpid()) + ".png";
    ASSERT_EQ(host_window_write_png(w, path.c_str()), 0);
    host_surface *back = host_png_read(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(host_surface_get_rgb(back, 20, 10), 0x33CC66u);
    host_surface_destroy(back);
    unlink(path.c_str());
    host_window_destroy(w);
    host_shutdown();
}

// A borderless window over a backdrop: one SDL window covers the desktop and
// shows the window's client area at its own position; the program still
// sees the client size it asked for.
TEST(HostSdlSmoke, ABorderlessWindowOverABackdropShowsItsClientAreaInPlace) {
    host_init_options o = {"sdl-smoke", "Smoke", HOST_CHARSET_WINDOWS_1252};
    ASSERT_EQ(host_init(&o), 0);
    ASSERT_EQ(host_video_backend(), HOST_VIDEO_SDL);
    int sw = 0, sh = 0;
    host_screen_size(&sw, &sh);
    host_window_spec bs = {"", 0, 0, sw, sh, HOST_WINDOW_BORDERLESS | HOST_WINDOW_BACKDROP, nullptr, nullptr};
    host_window *backdrop = host_window_create(&bs);
    ASSERT_NE(backdrop, nullptr);
    host_window_spec fs = {"Popup", sw / 2 - 80, sh / 2 - 60, 160, 120, HOST_WINDOW_BORDERLESS, nullptr, nullptr};
    host_window *frame = host_window_create(&fs);
    ASSERT_NE(frame, nullptr);
    host_rect all = {0, 0, 160, 120};
    host_surface_fill_rect(host_window_surface(frame), &all, 0x2050C0);
    host_rect corner = {0, 0, 10, 10};
    host_surface_fill_rect(host_window_surface(frame), &corner, 0xE0E040);
    std::string base = std::string("/tmp/sdl-popup-") + std::to_string(getpid());
    setenv("HOST_SCREENSHOT", (base + ".png").c_str(), 1);
    host_window_present(frame, nullptr);
    host_event ev;
    while (host_poll_event(&ev)) {
    }
    host_window_present(frame, nullptr);
    int w = 0, h = 0;
    host_window_size(frame, &w, &h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    // What the screen showed where the client area lies: the window's own
    // pixels, its top-left corner in place.
    host_window_write_screenshots();
    unsetenv("HOST_SCREENSHOT");
    host_surface *shown = host_png_read((base + "-2.png").c_str());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, 160);
    EXPECT_EQ(host_surface_get_rgb(shown, 2, 2), 0xE0E040u);
    EXPECT_EQ(host_surface_get_rgb(shown, 12, 12), 0x2050C0u);
    EXPECT_EQ(host_surface_get_rgb(shown, 159, 119), 0x2050C0u);
    host_surface_destroy(shown);
    unlink((base + ".png").c_str());
    unlink((base + "-2.png").c_str());
    host_window_destroy(frame);
    host_window_destroy(backdrop);
    host_shutdown();
}

}  // namespace
