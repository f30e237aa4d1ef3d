#include <gtest/gtest.h>

#include <cstring>

#include "platform/err.h"
#include "platform/pdra_draw.h"
#include "view/glut.h"

namespace {

uint32_t pixel_at(const DrawPort &p, int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, p.surface->pixels + size_t(y) * p.surface->pitch + size_t(x) * host_pixel_bytes(p.surface->format),
                host_pixel_bytes(p.surface->format));
    return v;
}

struct Offscreen {
    DrawPort port{};
    Offscreen(host_pixel_format f, int16_t h, int16_t w) {
        pdra_set_surface_format(f);
        Rect r = {0, 0, h, w};
        EXPECT_EQ(pdra_open_offscreen(&r, &port, 0), ERR_NONE);
    }
    ~Offscreen() {
        pdra_release_surfaces(&port);
        pdra_set_surface_format(HOST_PIXEL_XRGB8888);
    }
};

TEST(PdraDraw, OffscreenPortsAreAtLeastEightSquare) {
    Offscreen o(HOST_PIXEL_RGB565, 3, 2);
    EXPECT_EQ(o.port.height, 8);
    EXPECT_EQ(o.port.width, 8);
    EXPECT_EQ(o.port.depth, 16);
    Rect inside = {1, 1, 8, 8}, out = {0, 0, 9, 8};
    EXPECT_EQ(pdra_clip_to_port(&o.port, &inside), 0);
    EXPECT_EQ(pdra_clip_to_port(&o.port, &out), 1);
    EXPECT_EQ(out.bottom, 9);
}

TEST(PdraDraw, StageBlackFillKeepsTopByteZero) {
    Offscreen o(HOST_PIXEL_XRGB8888, 8, 8);
    Rect r = {0, 0, 8, 8};
    pdra_fill_rect_color(&o.port, &r, 0xFFFFFFFF);
    pdra_fill_rect_color(&o.port, &r, 0xFF000000);
    EXPECT_EQ(pixel_at(o.port, 3, 3), 0u);
}

TEST(PdraDraw, LinesMoveThePenAndSkipTheEnd) {
    Offscreen o(HOST_PIXEL_RGB555, 40, 20);
    pdra_set_fore_color(&o.port, 0xFFFFFF);
    pdra_move_to(&o.port, 10, 20);
    pdra_line_to(&o.port, 10, 30);
    EXPECT_EQ(o.port.pen.v, 30);
    for (int y = 0; y < 40; ++y)
        EXPECT_EQ(pixel_at(o.port, 10, y), y >= 20 && y < 30 ? 0x7FFFu : 0u) << y;
    pdra_line_to(&o.port, 10, 30);
    EXPECT_EQ(pixel_at(o.port, 10, 30), 0u);
}

TEST(PdraDraw, GrayFrameLeavesTheCheckerForTheNextFill) {
    Offscreen o(HOST_PIXEL_XRGB8888, 8, 8);
    Rect r = {0, 0, 8, 8};
    pdra_frame_rect_gray(&o.port, &r);
    EXPECT_EQ(o.port.solid, 0);
    pdra_fill_rect(&o.port, &r);
    EXPECT_EQ(pixel_at(o.port, 0, 0), 0u);        // bit 1: black foreground
    EXPECT_EQ(pixel_at(o.port, 1, 0), 0xFFFFFFu); // bit 0: white background
    EXPECT_EQ(pixel_at(o.port, 0, 1), 0xFFFFFFu);
}

TEST(PdraDraw, PicturesThroughAColourTransform) {
    glut_init();
    Offscreen o(HOST_PIXEL_XRGB8888, 8, 8);
    uint8_t pixels[8 * 8] = {};
    pixels[9] = 1;
    Bitmap8 b = {8, 8, pixels};
    uint32_t pal[256] = {};
    pal[1] = 0x102030;
    ColorTransform brighter = {128, 128, 128, 16, 0, 0};
    ColorTransformNode n = glut_new_node(0, &brighter);
    Rect r = {0, 0, 8, 8};
    EXPECT_EQ(pdra_copy_bitmap_to_surface(&b, pal, n, &o.port, &r), 0);
    EXPECT_EQ(pixel_at(o.port, 1, 1), 0x202030u);
    EXPECT_EQ(pixel_at(o.port, 0, 0), 0x100000u);
    EXPECT_EQ(pdra_draw_bitmap_rect(&b, pal, &o.port, &r), 0);
    EXPECT_EQ(pixel_at(o.port, 1, 1), 0x102030u);
    glut_free_node(n);
    glut_shutdown();
}

TEST(PdraDraw, PortCopiesScaleAndClip) {
    Offscreen a(HOST_PIXEL_RGB565, 8, 8), b(HOST_PIXEL_RGB565, 16, 16);
    Rect dot = {0, 0, 1, 1};
    pdra_fill_rect_color(&a.port, &dot, 0xFFFFFF);
    Rect src = {0, 0, 8, 8}, dst = {0, 0, 16, 16};
    EXPECT_EQ(pdra_copy_port(&a.port, &b.port, &src, &dst), 0);
    EXPECT_EQ(pixel_at(b.port, 1, 1), 0xFFFFu);
    EXPECT_EQ(pixel_at(b.port, 2, 2), 0u);
    Rect far = {20, 20, 30, 30};
    EXPECT_NE(pdra_copy_port(&a.port, &b.port, &src, &far), 0);
}

} // namespace
