/*
 * Exercises windows, the pixel surfaces behind them, and the PNG files used to look at the result.
 * A test draws into a window's surface, asks for a present and then reads pixels back, either
 * directly or through a written image. Presents asked for on another thread wait until the video
 * thread polls for events, so the last tests compare presents asked for with presents done. The
 * window count is shared by the whole process, so a test that leaves a window behind would upset
 * the checks of later ones.
 */
#include "host/window.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/host.h"
#include "host/input.h"
#include "host/surface.h"

namespace {

std::string temp_path(const char *name) {
    const char *dir = getenv("STORY_BINARY_DIR");
    // The process id keeps test processes running at the same time from overwriting each other's
    // files. The name must end in the four characters ".png", which the screenshot test cuts off
    // to build its second name.
    return std::string(dir ? dir : "/tmp") + "/" + name + "-" + std::to_string(getpid()) + ".png";
}

TEST(HostWindow, FilledRectangleIsWrittenToPngAndReadBack) {
    host_init(nullptr);
    host_window_spec spec = {"Test", HOST_WINDOW_POS_CENTERED, HOST_WINDOW_POS_CENTERED, 64, 48, 0, nullptr, nullptr};
    host_window *w = host_window_create(&spec);
    ASSERT_NE(w, nullptr);
    host_surface *s = host_window_surface(w);
    ASSERT_EQ(s->format, HOST_PIXEL_XRGB8888);
    host_rect all = {0, 0, 64, 48}, box = {10, 5, 20, 30}, off = {60, 40, 100, 100};
    host_surface_fill_rect(s, &all, 0x102030);
    host_surface_fill_rect(s, &box, 0xFF8000);
    // Only 4 by 8 pixels of the 100 by 100 lie inside the window, from (60, 40) to (63, 47).
    host_surface_fill_rect(s, &off, 0x00FF00);   // clipped to the corner
    host_window_present(w, nullptr);
    EXPECT_EQ(host_window_presents(w), 1u);

    std::string path = temp_path("window");
    ASSERT_EQ(host_window_write_png(w, path.c_str()), 0);
    host_surface *back = host_png_read(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 64);
    EXPECT_EQ(back->height, 48);
    // The probes sit on both sides of each edge tested: the box covers x 10 to 29 and y 5 to 34,
    // so (29, 34) has its colour while (30, 34) and (29, 35) still show the background.
    struct Probe {
        int x, y;
        uint32_t rgb;
    } probes[] = {
        {0, 0, 0x102030}, {9, 5, 0x102030}, {10, 5, 0xFF8000}, {29, 34, 0xFF8000},
        {30, 34, 0x102030}, {29, 35, 0x102030}, {59, 39, 0x102030}, {60, 40, 0x00FF00}, {63, 47, 0x00FF00},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(host_surface_get_rgb(back, p.x, p.y), p.rgb) << p.x << "," << p.y;
    host_surface_destroy(back);
    unlink(path.c_str());
    host_window_destroy(w);
    EXPECT_EQ(host_window_count(), 0);
}

TEST(HostWindow, ScreenshotAtShutdownCoversEveryTopLevelWindow) {
    host_init(nullptr);
    std::string path = temp_path("shot");
    // The first window's picture takes the given name and the second gets "-2" before the
    // extension, so "shot-123.png" is followed by "shot-123-2.png".
    std::string second = path.substr(0, path.size() - 4) + "-2.png";
    setenv("HOST_SCREENSHOT", path.c_str(), 1);
    host_window_spec a = {"A", 0, 0, 8, 8, 0, nullptr, nullptr}, b = {"B", 0, 0, 4, 2, 0, nullptr, nullptr};
    host_window *wa = host_window_create(&a);
    host_window *wb = host_window_create(&b);
    ASSERT_TRUE(wa && wb);
    host_rect r = {0, 0, 100, 100};
    host_surface_fill_rect(host_window_surface(wa), &r, 0xABCDEF);
    host_surface_fill_rect(host_window_surface(wb), &r, 0x123456);
    // Writes the pictures and destroys the windows that are still open, so wa and wb must not be
    // used after this.
    host_shutdown();
    // Removed again, so a later shutdown in this process does not write pictures.
    unsetenv("HOST_SCREENSHOT");
    host_surface *sa = host_png_read(path.c_str());
    host_surface *sb = host_png_read(second.c_str());
    ASSERT_TRUE(sa && sb);
    EXPECT_EQ(sa->width, 8);
    EXPECT_EQ(host_surface_get_rgb(sa, 7, 7), 0xABCDEFu);
    EXPECT_EQ(sb->width, 4);
    EXPECT_EQ(host_surface_get_rgb(sb, 3, 1), 0x123456u);
    host_surface_destroy(sa);
    host_surface_destroy(sb);
    unlink(path.c_str());
    unlink(second.c_str());
    EXPECT_EQ(host_window_count(), 0);
    host_init(nullptr);
}

TEST(HostWindow, BadSizesAreRefusedAndChildrenGoWithTheirParent) {
    host_init(nullptr);
    host_window_spec spec = {"Bad", 0, 0, 0, 10, 0, nullptr, nullptr};
    EXPECT_EQ(host_window_create(&spec), nullptr);
    spec.width = 10;
    spec.height = -1;
    EXPECT_EQ(host_window_create(&spec), nullptr);
    spec.height = 10;
    host_window *top = host_window_create(&spec);
    ASSERT_NE(top, nullptr);
    spec.parent = top;
    spec.width = 0;
    EXPECT_EQ(host_window_create(&spec), nullptr);
    spec.width = 10;
    host_window *child = host_window_create(&spec);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(host_window_parent(child), top);
    // Only top-level windows are counted; the child does not add to the number.
    EXPECT_EQ(host_window_count(), 1);
    host_window_destroy(top);   // the child goes too (ASan would see it leak)
    EXPECT_EQ(host_window_count(), 0);
}

TEST(HostWindow, ResizeKeepsThePixelsThatFitAndOwnerDataStays) {
    host_init(nullptr);
    int data = 7;
    host_window_spec spec = {"R", 0, 0, 10, 10, HOST_WINDOW_RESIZABLE, nullptr, &data};
    host_window *w = host_window_create(&spec);
    ASSERT_NE(w, nullptr);
    host_rect r = {0, 0, 10, 10};
    host_surface_fill_rect(host_window_surface(w), &r, 0x0000FF);
    ASSERT_TRUE(host_window_resize(w, 20, 5));
    int ww, hh;
    host_window_size(w, &ww, &hh);
    EXPECT_EQ(ww, 20);
    EXPECT_EQ(hh, 5);
    // (9, 4) is the last pixel inside both the old 10 by 10 and the new 20 by 5 area, so it keeps
    // its blue; the column to its right is new and starts at zero.
    EXPECT_EQ(host_surface_get_rgb(host_window_surface(w), 9, 4), 0x0000FFu);
    EXPECT_EQ(host_surface_get_rgb(host_window_surface(w), 10, 4), 0u);
    EXPECT_EQ(host_window_owner_data(w), &data);
    EXPECT_FALSE(host_window_resize(w, 0, 5));
    host_window_destroy(w);
}

TEST(HostSurface, EmulatedFormatsConvertToRgb) {
    // Fills take a 0xRRGGBB colour, or a palette index for INDEX8, and reads give RGB again. In
    // RGB555 0x08 is kept as 1 of 31 and widens back to 0x08, and 0xFF comes back whole.
    struct Case {
        host_pixel_format format;
        uint32_t colour;
        uint32_t rgb;
    } cases[] = {
        {HOST_PIXEL_XRGB8888, 0x123456, 0x123456},
        {HOST_PIXEL_RGB565, 0xFF8000, 0xFF8200},   // 6-bit green 0x20 widens to 0x82
        {HOST_PIXEL_RGB555, 0xFFFFFF, 0xFFFFFF},
        {HOST_PIXEL_RGB555, 0x080808, 0x080808},
        {HOST_PIXEL_INDEX8, 3, 0xAA0011},
    };
    for (const Case &c : cases) {
        host_surface *s = host_surface_create(c.format, 3, 2);
        ASSERT_NE(s, nullptr);
        s->palette[3] = 0xAA0011;
        host_rect r = {1, 1, 1, 1};
        host_surface_fill_rect(s, &r, c.colour);
        EXPECT_EQ(host_surface_get_rgb(s, 1, 1), c.rgb) << c.format;
        EXPECT_EQ(host_surface_get_rgb(s, 0, 0), 0u);   // untouched pixels stay zero (palette entry 0 is black)
        host_surface *x = host_surface_create(HOST_PIXEL_XRGB8888, 3, 2);
        host_surface_convert_to_xrgb(s, x);
        EXPECT_EQ(host_surface_get_rgb(x, 1, 1), c.rgb);
        host_surface_destroy(x);
        host_surface_destroy(s);
    }
    // A zero width and one of 40000 both give null, so a caller has to check the result.
    EXPECT_EQ(host_surface_create(HOST_PIXEL_XRGB8888, 0, 5), nullptr);
    EXPECT_EQ(host_surface_create(HOST_PIXEL_XRGB8888, 40000, 5), nullptr);
}

TEST(HostSurface, ReadingANonPngFails) {
    std::string path = temp_path("notpng");
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("this is not a png file at all", f);
    fclose(f);
    EXPECT_EQ(host_png_read(path.c_str()), nullptr);
    unlink(path.c_str());
    EXPECT_EQ(host_png_read("/nonexistent/x.png"), nullptr);
}

}  // namespace

namespace {

TEST(HostWindow, PresentsFromOtherThreadsAreCarriedOutByTheVideoThread) {
    host_init(nullptr);
    ASSERT_TRUE(host_video_is_thread());
    host_window_spec spec = {"P", 0, 0, 4, 4, 0, nullptr, nullptr};
    host_window *w = host_window_create(&spec);
    ASSERT_NE(w, nullptr);
    host_window_present(w, nullptr);
    // On the video thread a present is carried out at once, without a poll.
    EXPECT_EQ(host_window_presents_done(w), 1u);
    std::thread drawer([w] {
        EXPECT_FALSE(host_video_is_thread());
        host_window_present(w, nullptr);
        host_window_present(w, nullptr);   // two asks before it runs: one present
        host_window_set_title(w, "Drawn");
    });
    drawer.join();
    // Three presents were asked for but only the first is done; the drawer's two wait for the
    // video thread, although its title change can already be read.
    EXPECT_EQ(host_window_presents(w), 3u);
    EXPECT_EQ(host_window_presents_done(w), 1u);
    EXPECT_STREQ(host_window_title(w), "Drawn");
    host_event ev;
    while (host_poll_event(&ev)) {
    }
    // Polling carried out the waiting work, and the two merged asks added one present, from 1 to
    // 2.
    EXPECT_EQ(host_window_presents_done(w), 2u);
    host_window_destroy(w);
}

}  // namespace

namespace {

// Run under ThreadSanitizer this catches unguarded window fields.
TEST(HostWindow, AnotherThreadDrawsAndChangesTheWindowWhileTheVideoThreadPolls) {
    host_init(nullptr);
    host_window_spec spec = {"T", 0, 0, 16, 16, 0, nullptr, nullptr};
    host_window *w = host_window_create(&spec);
    ASSERT_NE(w, nullptr);
    std::atomic<bool> done{false};
    std::thread drawer([&] {
        for (int i = 0; i < 200; ++i) {
            host_window_set_title(w, (i & 1) ? "odd" : "even");
            host_window_set_position(w, i, i);
            host_surface *s = host_window_surface(w);
            // Held for the whole fill, so the video thread cannot read the pixels while they are
            // half written.
            host_surface_lock(s);
            host_rect r = {0, 0, 16, 16};
            host_surface_fill_rect(s, &r, static_cast<uint32_t>(i));
            host_surface_unlock(s);
            host_window_present(w, nullptr);
        }
        // Set after the last present, so the polling loop ends only once all 200 have been asked
        // for.
        done = true;
    });
    host_event ev;
    while (!done.load()) host_poll_event(&ev);
    drawer.join();
    // The last asks may have come after the final poll of the loop above, so the queue is emptied
    // before the counts are checked.
    while (host_poll_event(&ev)) {
    }
    EXPECT_EQ(host_window_presents(w), 200u);
    // Asks that come in between two polls merge, so how many presents are done depends on timing;
    // only the 200 asks are certain.
    EXPECT_GE(host_window_presents_done(w), 1u);
    EXPECT_STREQ(host_window_title(w), "odd");
    // The last round has i = 199, which is odd and gives the title, the colour and the position
    // checked here.
    EXPECT_EQ(host_surface_get_rgb(host_window_surface(w), 3, 3), 199u);
    int x, y;
    host_window_position(w, &x, &y);
    EXPECT_EQ(x, 199);
    host_window_destroy(w);
}

}  // namespace
