// The SDL2 back end on a real (virtual-framebuffer) display: a window is
// made, drawn, presented and written out, and events are pumped.
#include <gtest/gtest.h>

#include <unistd.h>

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

}  // namespace
