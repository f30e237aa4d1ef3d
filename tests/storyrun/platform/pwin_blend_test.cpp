// The dissolve of two ports into a third, and button tracking driven by a
// simulated user on the virtual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "host/clock.h"
#include "host/input.h"
#include "host/window.h"
#include "platform/pdra_draw.h"
#include "platform/pevt.h"
#include "platform/pwin.h"
#include "platform/pwin_blend.h"
#include "platform/seams.h"
#include "pdra_ports.h"
#include "pstring.h"
#include "../../support/eventually.h"

namespace {

struct Layout {
    int shift[3], bits[3];
};

Layout layout_of(host_pixel_format f) {
    if (f == HOST_PIXEL_RGB565) return {{11, 5, 0}, {5, 6, 5}};
    if (f == HOST_PIXEL_RGB555) return {{10, 5, 0}, {5, 5, 5}};
    return {{16, 8, 0}, {8, 8, 8}};
}

// a - floor(a*i/n) + floor(b*i/n) per field.
uint32_t dissolve(host_pixel_format f, uint32_t a, uint32_t b, int i, int n) {
    const Layout l = layout_of(f);
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const uint32_t m = (1u << l.bits[k]) - 1, fa = (a >> l.shift[k]) & m, fb = (b >> l.shift[k]) & m;
        out |= (fa - fa * i / n + fb * i / n) << l.shift[k];
    }
    return out;
}

class BlendFormats : public ::testing::TestWithParam<host_pixel_format> {};

TEST_P(BlendFormats, StepsRunFromAToB) {
    const host_pixel_format f = GetParam();
    TestPort a(f, 8, 8), b(f, 8, 8);
    std::mt19937 rng(7);
    const uint32_t mask = f == HOST_PIXEL_XRGB8888 ? 0xFFFFFFu : f == HOST_PIXEL_RGB555 ? 0x7FFFu : 0xFFFFu;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            a.set(x, y, rng() & mask);
            b.set(x, y, rng() & mask);
        }
    const Rect r = {0, 0, 8, 8};
    const int total = 7;
    for (int step : {0, 1, 3, 6, 7}) {
        TestPort d(f, 8, 8);
        pwin_blend_ports(a, b, d, int16_t(step), int16_t(total), &r);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint32_t want = step == 0 ? a.at(x, y) : step == total ? b.at(x, y) : dissolve(f, a.at(x, y), b.at(x, y), step, total);
                ASSERT_EQ(d.at(x, y), want) << "step " << step << " at " << x << "," << y;
                ASSERT_EQ(d.at(x, y) & ~mask, 0u) << "the unused bits stay 0";
            }
    }
}

TEST_P(BlendFormats, TheBlockLandsAtTheRectAndIsCutToTheSurfaces) {
    const host_pixel_format f = GetParam();
    TestPort a(f, 8, 8), b(f, 8, 8), d(f, 16, 16);
    const uint32_t w = white_of(f);
    const Rect all = {0, 0, 8, 8};
    pdra_fill_rect_color(a, &all, 0xFFFFFF);
    // Read from A's and B's top-left, written at (10, 12); the block of
    // 8 x 8 pokes out of the destination on the right and bottom.
    const Rect r = {12, 10, 20, 18};
    pwin_blend_ports(a, b, d, 0, 4, &r);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(d.at(x, y), y >= 12 && x >= 10 ? w : 0u) << x << "," << y;
    // A Rect larger than the sources: only the sources' size is blended.
    TestPort e(f, 16, 16);
    const Rect big = {0, 0, 16, 16};
    pwin_blend_ports(a, b, e, 0, 4, &big);
    EXPECT_EQ(e.at(7, 7), w);
    EXPECT_EQ(e.at(8, 8), 0u);
}

// Every field value against every other, at counts of steps on both sides
// of where the arithmetic changes width (257 for 8-bit fields, 1040 for
// 6-bit ones), written at an offset into a larger port over rows of an odd
// width; the bits outside the fields are set in the sources and ignored.
TEST_P(BlendFormats, EveryFieldValueAtManyStepCountsMatchesTheDivision) {
    const host_pixel_format f = GetParam();
    const int w = 37, h = 8;
    TestPort a(f, h, w), b(f, h, w);
    const Layout l = layout_of(f);
    std::mt19937 rng(11);
    const uint32_t unused = f == HOST_PIXEL_XRGB8888 ? 0xFF000000u : f == HOST_PIXEL_RGB555 ? 0x8000u : 0u;
    for (int i = 0; i < w * h; ++i) {
        uint32_t va = rng() & unused, vb = rng() & unused;
        for (int c = 0; c < 3; ++c) {
            const uint32_t m = (1u << l.bits[c]) - 1;
            va |= (uint32_t(i + 85 * c) & m) << l.shift[c];
            vb |= (uint32_t(255 - i + 40 * c) & m) << l.shift[c];
        }
        a.set(i % w, i / w, va);
        b.set(i % w, i / w, vb);
    }
    const Rect r = {2, 3, int16_t(2 + h), int16_t(3 + w)};
    for (int total : {1, 2, 7, 16, 255, 256, 257, 258, 1039, 1040, 1041, 4099, 32767}) {
        for (int step : {0, 1, total / 3, total / 2, total - 1, total}) {
            TestPort d(f, h + 4, w + 6);
            pwin_blend_ports(a, b, d, int16_t(step), int16_t(total), &r);
            for (int y = 0; y < h + 4; ++y)
                for (int x = 0; x < w + 6; ++x) {
                    const bool inside = x >= 3 && x < 3 + w && y >= 2 && y < 2 + h;
                    const uint32_t want = inside ? dissolve(f, a.at(x - 3, y - 2), b.at(x - 3, y - 2), step, total) : 0u;
                    ASSERT_EQ(d.at(x, y), want) << "step " << step << " of " << total << " at " << x << "," << y;
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, BlendFormats, ::testing::ValuesIn(kPortFormats),
                         [](const auto &info) { return std::string(info.param == HOST_PIXEL_XRGB8888 ? "xrgb" : info.param == HOST_PIXEL_RGB565 ? "r565" : "r555"); });

TEST(PwinBlend, NothingIsDrawnWhenAPortCannotBeLockedOrTheArgumentsMakeNoBlend) {
    TestPort a(HOST_PIXEL_XRGB8888, 8, 8), b(HOST_PIXEL_XRGB8888, 8, 8), d(HOST_PIXEL_XRGB8888, 8, 8);
    const Rect all = {0, 0, 8, 8};
    pdra_fill_rect_color(a, &all, 0xFFFFFF);
    pdra_fill_rect_color(b, &all, 0xFFFFFF);
    pdra_release_surfaces(b);  // B has no surface: it cannot be locked
    pwin_blend_ports(a, b, d, 1, 2, &all);
    EXPECT_EQ(d.at(0, 0), 0u);
    EXPECT_EQ(pdra_held_surface(a), nullptr) << "A was unlocked again";
    pdra_make_surfaces(b);
    pdra_fill_rect_color(b, &all, 0xFFFFFF);
    pwin_blend_ports(a, b, d, 1, 0, &all);  // no steps: no division by zero
    EXPECT_EQ(d.at(0, 0), 0u);
    const Rect empty = {4, 4, 4, 8};
    pwin_blend_ports(a, b, d, 1, 2, &empty);
    EXPECT_EQ(d.at(4, 4), 0u);
    // A step beyond the count is the last step.
    pwin_blend_ports(a, b, d, 9, 2, &all);
    EXPECT_EQ(d.at(0, 0), 0xFFFFFFu);
    // Ports of different formats are not mixed.
    TestPort other(HOST_PIXEL_RGB565, 8, 8);
    pwin_blend_ports(a, b, other, 1, 2, &all);
    EXPECT_EQ(other.at(0, 0), 0u);
}

// ---- button tracking ----

class TrackBox : public ::testing::Test {
  protected:
    void SetUp() override {
        pevt_reset_queue();
        host_input_reset();
        host_clock_claim();
        Rect r{0, 0, 60, 80};
        pdra_open_window(&r, PStr("Runtime"), 11, PORT_KIND_DOCUMENT, &port);
    }
    void TearDown() override {
        pdra_close_port(&port);
        host_input_reset();
        pevt_reset_queue();
    }
    host_surface *surface() { return host_window_surface(port.window); }
    // The frame's top-left pixel: white while the XOR frame shows.
    bool framed() {
        host_surface *s = host_window_lock_surface(port.window);
        const bool on = host_surface_get_rgb(s, box.left, box.top) == 0xFFFFFF;
        host_window_unlock_surface(port.window);
        return on;
    }
    // Waits (real time, bounded) until the frame shows or not.
    bool wait_framed(bool want) {
        return eventually([&] { return framed() == want; });
    }
    bool all_black() {
        host_surface *s = surface();
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < s->width; ++x)
                if (host_surface_get_rgb(s, x, y) != 0) return false;
        return true;
    }
    DrawPort port{};
    const Rect box = {10, 10, 30, 40};
};

TEST_F(TrackBox, AQuickClickInsideTakesTenTicksAndLeavesNoFrame) {
    host_input_set_mouse_position(20, 20);
    host_input_set_mouse_button(HOST_BUTTON_LEFT, false);
    pdra_set_fore_color(&port, 0x123456);
    const uint64_t start = host_clock_ms();
    EXPECT_EQ(pwin_track_box(&port, &box), 1);
    EXPECT_GE(host_clock_ms() - start, 166u) << "at least 10 ticks";
    EXPECT_TRUE(all_black()) << "the frame was drawn and erased";
    EXPECT_EQ(port.pen_size, 1) << "the drawing state is reset";
    EXPECT_EQ(port.pen_mode, PDRA_PEN_COPY);
    EXPECT_EQ(port.fore_colour, 0u);
}

TEST_F(TrackBox, TheFrameFollowsThePointerUntilRelease) {
    struct Case {
        const char *what;
        bool back_inside;
        int16_t want;
    } cases[] = {{"released outside", false, 0}, {"moved out and back in", true, 1}};
    for (const Case &c : cases) {
        host_input_set_mouse_position(20, 20);
        host_input_set_mouse_button(HOST_BUTTON_LEFT, true);
        std::atomic<bool> ok{true};
        // The user: waits to see the frame, moves out, waits for it to go,
        // maybe moves back in and waits for it again, then lets go.
        std::thread user([&] {
            ok = ok && wait_framed(true);
            host_input_set_mouse_position(70, 50);
            ok = ok && wait_framed(false);
            if (c.back_inside) {
                host_input_set_mouse_position(39, 29);  // the last pixel inside
                ok = ok && wait_framed(true);
            }
            host_input_set_mouse_button(HOST_BUTTON_LEFT, false);
        });
        const int16_t got = pwin_track_box(&port, &box);
        user.join();
        EXPECT_TRUE(ok.load()) << c.what;
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_TRUE(all_black()) << c.what << ": no frame is left behind";
    }
}

} // namespace
