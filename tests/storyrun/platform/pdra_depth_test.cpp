// 3D ports: the 16-bit depth buffer (lock, clear, read), the device and
// viewport records the software renderer will use, and the fatal stops of
// ports that have no depth buffer.
#include <gtest/gtest.h>

#include "display_fixture.h"
#include "fatal_expect.h"
#include "host/depth.h"
#include "platform/pdra_depth.h"
#include "platform/pdra_draw.h"

namespace {

using DepthPort = DisplayFixture;

void open(DrawPort *p, int16_t width, int16_t height, int16_t with_3d) {
    // A Rect lists top, left, bottom, right, so height comes before width.
    Rect r{0, 0, height, width};
    pdra_open_offscreen(&r, p, with_3d);
}

uint16_t at(const uint16_t *first, int32_t pitch, int x, int y) {
    // The pitch counts bytes and may exceed the row's width, so the row is found in bytes before x
    // is applied in 16-bit units.
    return reinterpret_cast<const uint16_t *>(reinterpret_cast<const uint8_t *>(first) + y * pitch)[x];
}

void set(uint16_t *first, int32_t pitch, int x, int y, uint16_t v) {
    reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(first) + y * pitch)[x] = v;
}

TEST_F(DepthPort, A3DPortCarriesDepthBufferDeviceAndViewportOfItsSize) {
    DrawPort p;
    // Odd sizes make the viewport's half-size scales fractional, 18.5 and 10.5, so an integer
    // division would show up.
    open(&p, 37, 21, 1);
    ASSERT_NE(p.surface, nullptr);
    ASSERT_NE(p.depth_buffer, nullptr);
    EXPECT_EQ(p.depth_buffer->width, 37);
    EXPECT_EQ(p.depth_buffer->height, 21);
    ASSERT_NE(p.device3d, nullptr);
    EXPECT_EQ(p.device3d->hardware, 0);
    EXPECT_EQ(p.device3d->bits, 32);
    // The device refers to the port's own surface and depth buffer, not to copies. Both must
    // therefore be replaced together whenever the surfaces are made again.
    EXPECT_EQ(p.device3d->target, p.surface);
    EXPECT_EQ(p.device3d->depth, p.depth_buffer);
    EXPECT_EQ(p.texture_memory, PDRA_TEXTURE_SYSTEM_MEMORY);
    ASSERT_NE(p.viewport, nullptr);
    EXPECT_EQ(p.viewport->x, 0);
    EXPECT_EQ(p.viewport->y, 0);
    EXPECT_EQ(p.viewport->width, 37);
    EXPECT_EQ(p.viewport->height, 21);
    EXPECT_FLOAT_EQ(p.viewport->scale_x, 18.5f);
    EXPECT_FLOAT_EQ(p.viewport->scale_y, 10.5f);
    EXPECT_FLOAT_EQ(p.viewport->max_x, 1.0f);
    EXPECT_FLOAT_EQ(p.viewport->max_y, 1.0f);
    EXPECT_FLOAT_EQ(p.viewport->min_z, 0.0f);
    EXPECT_FLOAT_EQ(p.viewport->max_z, 1.0f);

    pdra_release_surfaces(&p);
    EXPECT_EQ(p.depth, 0);
    EXPECT_EQ(p.surface, nullptr);
    EXPECT_EQ(p.depth_buffer, nullptr);
    EXPECT_EQ(p.device3d, nullptr);
    EXPECT_EQ(p.viewport, nullptr);
    EXPECT_EQ(p.texture_memory, PDRA_TEXTURE_NONE);
    // The port stays a 3D port: its objects come back with its surfaces,
    // made for the display of then, at every display switch.
    EXPECT_EQ(p.has_3d, 1);
    // Making the surfaces again needs no size or 3D argument; the port has kept both since it was
    // opened.
    pdra_make_surfaces(&p);
    ASSERT_NE(p.depth_buffer, nullptr);
    // The switch is not given this port, yet it rebuilds the port's objects. Pointers taken from
    // the port before a switch must not be used after it, which is why the fields are read afresh.
    ASSERT_EQ(pwin_enter_single_buffer(&stage, 320, 200, 16), ERR_NONE);
    ASSERT_NE(p.depth_buffer, nullptr);
    EXPECT_EQ(p.depth, 16);
    EXPECT_EQ(p.surface->format, HOST_PIXEL_RGB565);
    EXPECT_EQ(p.device3d->bits, 16);
    EXPECT_EQ(p.device3d->target, p.surface);
    pwin_leave_single_buffer();
    EXPECT_EQ(p.depth, 32);
    EXPECT_EQ(p.device3d->bits, 32);
    // Display switches reach open ports by themselves, so the port has to be closed before the
    // local variable goes out of scope.
    pdra_close_port(&p);
}

TEST_F(DepthPort, APortWithout3DHasNoDepthObjects) {
    DrawPort p;
    open(&p, 16, 16, 0);
    EXPECT_NE(p.surface, nullptr);
    EXPECT_EQ(p.depth_buffer, nullptr);
    EXPECT_EQ(p.device3d, nullptr);
    EXPECT_EQ(p.texture_memory, PDRA_TEXTURE_NONE);
    pdra_close_port(&p);
}

TEST_F(DepthPort, ClearSetsOnlyTheRectToFarAndStaysInsideTheBuffer) {
    DrawPort p;
    open(&p, 20, 12, 1);
    struct Case {
        Rect r;
        // The last three cases give an empty range, so no pixel counts as inside and the whole
        // pattern must survive.
        int x0, y0, x1, y1;   // what is cleared, exclusive ends
    };
    // Rects are clipped to the 20 by 12 buffer: {8, 15, 40, 90} clears rows 8 to 11 and columns 15
    // to 19 only.
    const Case cases[] = {
        {{3, 2, 7, 9}, 2, 3, 9, 7},
        {{-5, -5, 4, 3}, 0, 0, 3, 4},          // pokes out top and left
        {{8, 15, 40, 90}, 15, 8, 20, 12},      // bottom and right
        {{-100, -100, 100, 100}, 0, 0, 20, 12},
        {{5, 5, 5, 9}, 0, 0, 0, 0},            // empty
        {{6, 9, 2, 3}, 0, 0, 0, 0},            // upside down
        {{30, 30, 40, 40}, 0, 0, 0, 0},        // outside
    };
    for (const Case &c : cases) {
        uint16_t *z = nullptr;
        int32_t pitch = 0;
        ASSERT_EQ(pdra_lock_depth(&p, &z, &pitch), ERR_NONE);
        ASSERT_GE(pitch, 2 * 20);
        // Every pixel gets its own value, at most 11 * 20 + 19 = 239. None equals the far value
        // 0xFFFF, so a pixel cleared by mistake is noticed, and so is one that was moved.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) set(z, pitch, x, y, static_cast<uint16_t>(y * 20 + x));
        // The lock is given back before the clear and taken again after it, with pointer and pitch
        // fetched anew.
        pdra_unlock_depth(&p, z);
        pdra_clear_depth(&p, &c.r);
        ASSERT_EQ(pdra_lock_depth(&p, &z, &pitch), ERR_NONE);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                // Right and bottom edges are exclusive: the first case clears columns 2 to 8 and
                // rows 3 to 6.
                const bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                ASSERT_EQ(at(z, pitch, x, y), in ? 0xFFFF : y * 20 + x)
                    << "rect " << c.r.top << "," << c.r.left << " at " << x << "," << y;
            }
        pdra_unlock_depth(&p, z);
    }
    pdra_close_port(&p);
}

TEST_F(DepthPort, ANewDepthBufferIsFarEverywhere) {
    DrawPort p;
    open(&p, 9, 7, 1);
    uint16_t *z = nullptr;
    int32_t pitch = 0;
    // Nothing has been cleared explicitly, so the far values must come from opening the port. A
    // new port can be drawn to without a first clear.
    pdra_lock_depth(&p, &z, &pitch);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(at(z, pitch, x, y), 0xFFFF);
    pdra_unlock_depth(&p, z);
    pdra_close_port(&p);
}

TEST_F(DepthPort, DepthOperationsOnAPortWithoutDepthBufferStop) {
    DrawPort p;
    open(&p, 16, 16, 0);
    uint16_t *z = nullptr;
    int32_t pitch = 0;
    // The rect is valid and not empty, so the stop below can only come from the missing depth
    // buffer.
    Rect r{0, 0, 4, 4};
    EXPECT_FATAL_WITH(pdra_lock_depth(&p, &z, &pitch), "Logic error");
    EXPECT_FATAL_WITH(pdra_unlock_depth(&p, z), "Logic error");
    EXPECT_FATAL_WITH(pdra_clear_depth(&p, &r), "Logic error");
    // The fixture's stage port has no depth buffer either and stops in the same way.
    EXPECT_FATAL_WITH(pdra_lock_depth(&stage, &z, &pitch), "Logic error");
    pdra_close_port(&p);
}

class NoDirect3D : public DisplayFixture {
  protected:
    int16_t surface_mode() const override { return 0; }
};

TEST_F(NoDirect3D, A3DPortWithoutDirect3DStops) {
    DrawPort p;
    // The same call succeeds in the other fixture; only the surface mode of 0 differs. The request
    // stops the program and does not quietly produce a port without depth.
    EXPECT_FATAL_WITH(open(&p, 16, 16, 1), "Logic error");
    // Opening was broken off midway, and closing must still cope with the port in that state.
    pdra_close_port(&p);
}

} // namespace
