// The 3D view's camera, matrices, clipping, screen bounds and stage points,
// and the render context's execute buffer.
#include <cmath>
#include <iomanip>
#include <sstream>

#include "platform/pdra_3d.h"
#include "true3d_fixture.h"

namespace {

// Writes the bytes as two lowercase digits each, with single spaces between and none at the end,
// the form of the expected strings below. The cast to int is needed because the stream would print
// a byte as a character, and the width is set anew each time as it lasts for one output only.
std::string hex(const uint8_t *p, size_t n) {
    std::ostringstream o;
    for (size_t i = 0; i < n; ++i) o << std::hex << std::setw(2) << std::setfill('0') << int(p[i]) << (i + 1 < n ? " " : "");
    return o.str();
}

// Projects a world point by hand, apart from the drawing code: multiply by the view matrix, divide
// by the fourth component, scale by half the port and move to the centre. Vertical is subtracted
// because screen rows grow downwards. The point must not lie on the eye plane, where the divisor
// is 0.
void screen_of(const SpriteView3D *v, const float p[3], float *sx, float *sy) {
    const float in[4] = {p[0], p[1], p[2], 1};
    float c[4];
    spri3d_mat4_mul_vec4(v->view, in, c);
    *sx = c[0] / c[3] * v->half_width + v->centre_x;
    *sy = v->centre_y - c[1] / c[3] * v->half_height;
}

TEST_F(True3D, TheDefaultCameraPutsPointsAheadOnTheCentreLine) {
    open_view(HOST_PIXEL_XRGB8888, 60, 100);
    reference_camera();
    float sx = 0, sy = 0;
    const float ahead[3] = {1000, 0, 0}, right[3] = {1000, -1000, 0};
    screen_of(view, ahead, &sx, &sy);
    EXPECT_FLOAT_EQ(sx, 50);
    EXPECT_FLOAT_EQ(sy, 30);
    screen_of(view, right, &sx, &sy);
    // The divisor is 1001 for a point 1000 ahead, so the point lands at about 99.95, just short of
    // the right edge at 100. A negative second coordinate lies to the right on the screen.
    EXPECT_NEAR(sx, 50 + 50 * 1000.0 / 1001.0, 1e-3);
    EXPECT_FLOAT_EQ(sy, 30);
    // Depth is linear in the distance: 1 at the far distance.
    EXPECT_FLOAT_EQ(view->view[2][0] * 200000, 1.0f);
}

TEST(Spri3DMatrix, ASingularMatrixInvertsToZeroAndARegularOneToItsInverse) {
    // Three ways to be singular: all zero, a second row twice the first, and one empty row. The
    // output is filled with 9 beforehand, so an inverse that returned early without writing the
    // zeros would fail.
    const float singular[][4][4] = {
        {},
        {{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 0}, {0, 0, 0, 1}},
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}},
    };
    for (const auto &m : singular) {
        float inv[4][4];
        for (auto &row : inv)
            for (float &x : row) x = 9;
        spri3d_mat4_inverse(m, inv);
        for (auto &row : inv)
            for (float x : row) EXPECT_EQ(x, 0.0f);
    }
    // The determinant is 7 * 13 = 91, from the even rows and columns (2 * 4 - 1 * 1) and the odd
    // ones (3 * 6 - 1 * 5). Multiplying the matrix by its inverse must give the identity within
    // rounding.
    const float m[4][4] = {{2, 0, 1, 0}, {0, 3, 0, 1}, {1, 0, 4, 0}, {0, 5, 0, 6}};
    float inv[4][4];
    spri3d_mat4_inverse(m, inv);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += m[r][k] * inv[k][c];
            EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-6) << r << "," << c;
        }
    float column_major[16];
    for (int i = 0; i < 16; ++i) column_major[i] = static_cast<float>(i);
    float set[4][4];
    spri3d_mat4_set(set, column_major);
    // Column by column, element 1 belongs in row 1 of column 0 and element 4 opens column 1.
    // Reading the array by rows would swap the two.
    EXPECT_EQ(set[1][0], 1.0f);
    EXPECT_EQ(set[0][1], 4.0f);
    float v4[4] = {1, 2, 3, 4};
    // Index 7 is beyond the four components and must still yield the last one, not an address past
    // the array.
    EXPECT_EQ(spri3d_vec4_component(v4, 7), &v4[3]);
    EXPECT_EQ(spri3d_vec4_sum(v4), 10.0f);
}

TEST_F(True3D, TheStagePointHitsTheSpritePixelDrawnThereAtEveryFieldOfView) {
    // 15 x 17 pixels, every one opaque in a colour of its own.
    SpritePicture p;
    p.width = 15;
    p.height = 17;
    p.hot_v = 8;
    p.hot_h = 7;
    // The 255 pixels use indexes 1 to 255, and each colour holds its own position: column from bit
    // 20, row from bit 12. Pixel 34 is column 4 of row 2 and gets 0x402077. The low 0x77 keeps
    // every colour apart from the black fill.
    for (int i = 0; i < 255; ++i) {
        p.index.push_back(static_cast<uint8_t>(i + 1));
        p.opaque.push_back(1);
        p.palette[i + 1] = 0x100000u * static_cast<uint32_t>(i % 15) + 0x1000u * static_cast<uint32_t>(i / 15) + 0x77;
    }
    add_picture(p);
    for (double degrees : {60.0, 90.0, 120.0}) {
        open_view(HOST_PIXEL_XRGB8888, 120, 160);
        if (!sprites) write_sprites();
        fill_port(0);
        const PlacementBlock eye{0x020000, 0x010000, 0, 0, 0, 0};
        spri3d_set_camera(view, &eye, 200000, degrees * 3.141592653589793 / 180.0);
        const PlacementBlock where{0x0A0000, -0x030000, 0x008000, 300, 40, 20};
        // The scale grows with the angle, 3000, 4500 and 6000, because a wider field of view
        // shrinks the sprite on the screen and too few pixels would be left to test.
        spri3d_place_object(view, &where, 3000 * static_cast<int32_t>(degrees) / 60, 17, 15, Point{8, 7}, 0);
        int32_t low[3], high[3], reversed = 0, codes = 0;
        ASSERT_EQ(spri3d_screen_bounds(view, low, high, &reversed, &codes), 1);
        spri3d_draw_sprite(view, sprites, 0, 8, -1, 0, 0, reversed);
        int drawn = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                const uint32_t c = at(x, y);
                if (c == 0) continue;
                ++drawn;
                // Undoes the packing of the palette: 0x402077 gives column 4 and row 2. The stage
                // point of that screen pixel must lead back to the same two numbers.
                const int col = static_cast<int>((c >> 20) & 0xF), row = static_cast<int>((c >> 12) & 0xFF);
                Point hit{0, 0};
                int32_t depth = 0;
                ASSERT_EQ(spri3d_project_point(view, Point{static_cast<int16_t>(y), static_cast<int16_t>(x)}, &hit,
                                               &depth),
                          1);
                EXPECT_EQ(hit.h, col) << degrees << " at " << x << "," << y;
                EXPECT_EQ(hit.v, row) << degrees << " at " << x << "," << y;
                EXPECT_GT(depth, 200);
                EXPECT_LT(depth, 400);
            }
        // The checks above run only for drawn pixels, so an empty port would pass them all; this
        // demands a sprite of useful size.
        EXPECT_GT(drawn, 150) << degrees;
        close_all();
        ASSERT_EQ(virt_close_all_files(), 0);
        // The files are closed at the end of each round, so the old handle is of no more use.
        // Clearing it makes the next round write and open the sprites again.
        sprites = nullptr;
    }
}

TEST_F(True3D, TheStageCentreMapsToTheSpritePointStraightAhead) {
    open_view(HOST_PIXEL_XRGB8888, 60, 100);
    add_picture(true3d_picture(1, 20, 20, 6, 9));
    write_sprites();
    reference_camera();
    place_facing(0);
    Point hit{0, 0};
    int32_t depth = 0;
    ASSERT_EQ(spri3d_project_point(view, Point{30, 50}, &hit, &depth), 1);
    // The depth is one short of the half width of 50, in line with the divisor of 1001 for 1000
    // units in the default camera test. At that distance one sprite pixel covers one screen pixel.
    EXPECT_EQ(depth, 49);
    EXPECT_EQ(hit.v, 6);
    EXPECT_EQ(hit.h, 9);
}

TEST_F(True3D, ARayAlongTheSpriteMissesItWithNoDepth) {
    // An odd height gives the port a middle row, row 30 with 30 rows on either side, for the ray
    // along the horizon.
    open_view(HOST_PIXEL_XRGB8888, 61, 100);
    reference_camera();
    // Lying flat below the eye: the ray through the horizon row runs along it.
    const PlacementBlock flat{0, 0x400000, 0, 300, 0, -100};
    spri3d_place_object(view, &flat, 1000, 20, 20, Point{10, 10}, 0);
    Point hit{0, 0};
    int32_t depth = 0;
    EXPECT_EQ(spri3d_project_point(view, Point{30, 50}, &hit, &depth), 0);
    EXPECT_EQ(depth, SPRI3D_NO_DEPTH);
    // Even on a miss the point is written, and it must lie outside the 20 by 20 sprite, so that a
    // caller looking only at the point sees a miss too.
    EXPECT_TRUE(hit.v < 0 || hit.v >= 20 || hit.h < 0 || hit.h >= 20);
    // A row below the horizon meets it.
    EXPECT_EQ(spri3d_project_point(view, Point{55, 50}, &hit, &depth), 1);
    EXPECT_GT(depth, 0);
}

TEST_F(True3D, AnEdgePointGetsTheTestBitsItsPlaneLeaves) {
    open_view(HOST_PIXEL_XRGB8888, 16, 16);
    // Each case cuts an edge from the centre to a point beyond one plane. It names the test bits
    // that must be left and the component that must sit on the plane. Bit 22 belongs to the eye
    // plane, and the three pairs below it to the sides, top and bottom, and near and far.
    struct Case { int member; ClipVertex in, out; uint32_t tests; float ClipVertex::*exact; float want; };
    const uint32_t all = SPRI3D_TEST_ALL;
    const ClipVertex centre{0, 0, 0.5f, 1, 0, 0, all, 0};
    const Case cases[] = {
        {1, centre, {0, 0, 0.5f, -1, 1, 1, all, 0}, all & ~(1u << 22), &ClipVertex::w, 0},
        {2, centre, {-3, 0, 0.5f, 1, 1, 1, all, 0}, all & ~0x30000u, &ClipVertex::x, -1},
        {3, centre, {3, 0, 0.5f, 1, 1, 1, all, 0}, all & ~0x30000u, &ClipVertex::x, 1},
        {4, centre, {0, -3, 0.5f, 1, 1, 1, all, 0}, all & ~0xC0000u, &ClipVertex::y, -1},
        {5, centre, {0, 3, 0.5f, 1, 1, 1, all, 0}, all & ~0xC0000u, &ClipVertex::y, 1},
        {6, centre, {0, 0, -0.5f, 1, 1, 1, all, 0}, all & ~0x300000u, &ClipVertex::z, 0},
        {7, centre, {0, 0, 1.5f, 1, 1, 1, all, 0}, all & ~0x300000u, &ClipVertex::z, 1},
    };
    for (const Case &c : cases) {
        ClipVertex in = c.in, out = c.out, made{};
        // Both ends need their codes before the edge point is made, since the new vertex takes its
        // test bits from its parents.
        spri3d_clip_codes(&in, &in.outcode);
        spri3d_clip_codes(&out, &out.outcode);
        spri3d_edge_point(c.member, &made, &in, &out);
        EXPECT_EQ(made.outcode & 0x7F0000u, c.tests) << "member " << c.member;
        // The comparison is exact on purpose: a component off by one rounding step could count as
        // outside the very plane it was cut at. In the second case the edge runs from 0 to -3 and
        // crosses a third of the way along, yet must read -1 and not a value close by.
        EXPECT_EQ(made.*c.exact, c.want) << "member " << c.member;
        EXPECT_GT(made.u, 0.0f) << "member " << c.member;
    }
    // A vertex made on the eye plane tests near and far even when neither
    // parent did.
    ClipVertex in{0, 0, 0.5f, 1, 0, 0, 0x400000, 0}, out{0, 0, 0.5f, -1, 0, 0, 0x400000, 0}, made{};
    spri3d_clip_codes(&in, &in.outcode);
    spri3d_clip_codes(&out, &out.outcode);
    spri3d_edge_point(1, &made, &in, &out);
    EXPECT_EQ(made.outcode, 0x300000u | SPRI3D_OUT_FAR);   // w = 0 <= z: beyond the far plane
}

TEST_F(True3D, QuadsBehindTheEyeAreDroppedAndQuadsThroughItAreCutAtTheNearPlane) {
    open_view(HOST_PIXEL_XRGB8888, 60, 100);
    reference_camera();
    const PolygonVertex quad[4] = {{0, 0, 0, 0, 0}, {20, 0, 0, 1, 0}, {20, 20, 0, 1, 1}, {0, 20, 0, 0, 1}};
    struct Case { PlacementBlock where; bool drawn; };
    const Case cases[] = {
        {{0, 0, 0, -500, 0, 0}, false},        // wholly behind
        {{0, 0x100000, 0, 10, 0, 0}, true},     // pitched through the eye
        {{0, 0, 0, 300, 0, 0}, true},
    };
    for (const Case &c : cases) {
        spri3d_place_object(view, &c.where, 10000, 20, 20, Point{10, 10}, 0);
        // Vertices can be counted only between lock and flush: the lock starts the batch, the
        // polygon adds what clipping leaves of it, and the count is read before the flush sends it
        // off.
        rend3d_lock(&view->context);
        spri3d_draw_polygon(view, quad, 4);
        const int32_t n = view->context.vertex_count;
        // A quad cut by planes can keep more or fewer corners than four, so only the minimum of
        // three is asked for. A dropped quad must add no vertex at all.
        if (c.drawn) EXPECT_GE(n, 3) << c.where.x;
        else EXPECT_EQ(n, 0) << c.where.x;
        for (int32_t i = 0; i < n; ++i) {
            D3DTLVertex v;
            // The buffer is raw bytes with 32 to a vertex, so the record is copied out rather than
            // read through a cast pointer. The checks on it would catch a corner divided by zero
            // or by a negative distance.
            std::memcpy(&v, view->context.buffer + 32 * i, sizeof v);
            EXPECT_GE(v.sz, 0.0f);
            EXPECT_GT(v.rhw, 0.0f);
            EXPECT_TRUE(std::isfinite(v.sx) && std::isfinite(v.sy));
        }
        rend3d_flush(&view->context);
    }
}

TEST_F(True3D, ASpriteSeenFromBehindHasTheSameBoundsReversed) {
    open_view(HOST_PIXEL_XRGB8888, 60, 100);
    reference_camera();
    int32_t front_low[3], front_high[3], back_low[3], back_high[3], reversed = -1, codes = 0;
    // An angle of 0x800000 is half a turn. The back view turns and rolls by that much, and its hot
    // spot moves from row 0 to row 30 so that both quads cover the same place.
    const PlacementBlock front{0, 0, 0, 400, 30, 10}, back{0x800000, 0, 0x800000, 400, 30, 10};
    spri3d_place_object(view, &front, 2000, 30, 30, Point{0, 0}, 0);
    ASSERT_EQ(spri3d_screen_bounds(view, front_low, front_high, &reversed, &codes), 1);
    EXPECT_EQ(reversed, 0);
    // Turned by half a turn about the vertical and rolled over, its rows
    // running up from the hot spot: the same quad in the world, its back to
    // the camera.
    spri3d_place_object(view, &back, 2000, 30, 30, Point{30, 0}, 0);
    ASSERT_EQ(spri3d_screen_bounds(view, back_low, back_high, &reversed, &codes), 1);
    EXPECT_EQ(reversed, 1);
    for (int k = 0; k < 3; ++k) {
        // One pixel of slack allows for rounding, as the two quads reach the same corners through
        // different angles.
        EXPECT_NEAR(back_low[k], front_low[k], 1) << k;
        EXPECT_NEAR(back_high[k], front_high[k], 1) << k;
    }
    EXPECT_LT(front_low[0], front_high[0]);
    // Only bits 0 to 6 and 16 to 22 may be set, the seven outcodes and the seven test bits above
    // them.
    EXPECT_EQ(codes & ~0x7F007F, 0);
}

TEST_F(True3D, TheExecuteBufferHoldsTheRecordsByteForByte) {
    open_view(HOST_PIXEL_XRGB8888, 16, 16);
    RenderContext &ctx = view->context;
    rend3d_lock(&ctx);
    rend3d_set_depth(&ctx, 1, 1);
    // Each call returns the index of its vertex, counted from 0 after the lock, and the triangle
    // below refers to the vertices by these numbers.
    EXPECT_EQ(rend3d_add_vertex(&ctx, 1, 2, 0.5f, 1, 0x80FFFFFFu, 0.25f, 0.75f), 0);
    EXPECT_EQ(rend3d_add_vertex(&ctx, 9, 2, 0.5f, 1, 0x80FFFFFFu, 0.25f, 0.75f), 1);
    EXPECT_EQ(rend3d_add_vertex(&ctx, 9, 9, 0.5f, 1, 0x80FFFFFFu, 0.25f, 0.75f), 2);
    rend3d_add_triangle(&ctx, 0, 1, 2, 0);
    rend3d_flush(&ctx);
    // Vertices fill the buffer from its start and instructions from 0x4000. Floats and colours are
    // little endian, so 1.0 reads 00 00 80 3f and 0x80FFFFFF reads ff ff ff 80; the four zero
    // bytes after it are the specular colour.
    EXPECT_EQ(hex(ctx.buffer, 32), "00 00 80 3f 00 00 00 40 00 00 00 3f 00 00 80 3f ff ff ff 80 00 00 00 00 "
                                   "00 00 80 3e 00 00 40 3f");
    // The length is 20 bytes for the vertices, 28 for three states, 16 for filler and triangle,
    // and 4 for the end. The states stop at offset 48, so a header there would put the triangle at
    // 52; the 4 bytes of filler move it to 56, a multiple of 8.
    EXPECT_EQ(hex(ctx.buffer + 0x4000, 0x44),
              "09 10 01 00 02 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 "   // process 3 vertices (copy)
              "08 08 03 00 0e 00 00 00 01 00 00 00 07 00 00 00 01 00 00 00 17 00 00 00 04 00 00 00 "
              "03 08 00 00 03 08 01 00 00 00 01 00 02 00 00 00 "               // filler, then the aligned triangle
              "0b 00 00 00");

    // Two state operations share a header; a triangle off the boundary has
    // no filler; a flush without vertices writes five empty triangles.
    rend3d_lock(&ctx);
    rend3d_set_fill(&ctx, 0);
    rend3d_set_texture_blend(&ctx, 0);
    rend3d_set_texture(&ctx, nullptr);
    rend3d_flush(&ctx);
    // The first 20 bytes are the place of the vertex instruction, filled here with five headers of
    // 4 bytes and a count of 0. The three state calls then gather under one header whose count has
    // grown to 3.
    EXPECT_EQ(hex(ctx.buffer + 0x4000, 0x14 + 4 + 24 + 4),
              "03 08 00 00 03 08 00 00 03 08 00 00 03 08 00 00 03 08 00 00 "
              "08 08 03 00 08 00 00 00 03 00 00 00 15 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 0b 00 00 00");
    rend3d_lock(&ctx);
    rend3d_add_vertex(&ctx, 0, 0, 0, 1, 0, 0, 0);
    rend3d_add_triangle(&ctx, 0, 0, 0, 0);
    rend3d_flush(&ctx);
    // Right after the 20 byte slot the header ends at offset 24, already a multiple of 8, so the
    // triangle follows with no filler.
    EXPECT_EQ(hex(ctx.buffer + 0x4014, 4 + 8 + 4), "03 08 01 00 00 00 00 00 00 00 00 00 0b 00 00 00");
    rend3d_lock(&ctx);
    const std::string unlocked = unwrapped(fatal_text_of([&] {
        ctx.locked = 0;
        rend3d_flush(&ctx);
    }));
    EXPECT_NE(unlocked.find("Source line:\t271"), std::string::npos) << unlocked;
}

TEST_F(True3D, TheBufferIsFullWithRoomForOneClippedPolygonLeft) {
    open_view(HOST_PIXEL_XRGB8888, 16, 16);
    RenderContext &ctx = view->context;
    rend3d_lock(&ctx);
    // The vertex part holds 0x4000 / 32 = 512 records. After 500 there is room for 12 more and the
    // buffer still takes a polygon; one more vertex leaves 11 and it reports full.
    for (int i = 0; i < 500; ++i) rend3d_add_vertex(&ctx, 0, 0, 0, 1, 0, 0, 0);
    EXPECT_FALSE(rend3d_is_full(&ctx));
    rend3d_add_vertex(&ctx, 0, 0, 0, 1, 0, 0, 0);
    EXPECT_TRUE(rend3d_is_full(&ctx));
    // Locking again starts an empty batch, without which the loop below would find the buffer full
    // at once. This time the instruction part runs out first, as no vertices are added.
    rend3d_lock(&ctx);
    int states = 0;
    while (!rend3d_is_full(&ctx)) rend3d_set_fill(&ctx, 0), ++states;
    EXPECT_LT(REND3D_BUFFER_SIZE - ctx.instruction_cursor, REND3D_STREAM_ROOM);
    EXPECT_GT(states, 4000);
    rend3d_flush(&ctx);
}

TEST_F(True3D, RandomPlacementsOfLargeSpritesStayInsideTheExecuteBuffer) {
    open_view(HOST_PIXEL_RGB565, 120, 160);
    add_picture(true3d_picture(8, 600, 500, 250, 300));
    write_sprites();
    // The fixed seed repeats the same placements on each run. The values stand in braces, which
    // C++ evaluates from left to right, so their order is fixed as well.
    std::mt19937 rng(42);
    int drawn = 0;
    // Fatal stops become exceptions from here on, which is what lets the check in the loop report
    // one and go on. The setting is global, so it is put back after the loop.
    host_fatal_throw(true);
    for (int i = 0; i < 60; ++i) {
        // The random number is unsigned, so it is cast before the subtraction that centres the
        // range on zero. The heading covers a full turn, and the pitch an eighth of a turn in all.
        const PlacementBlock eye{static_cast<int32_t>(rng() & 0xFFFFFF), static_cast<int32_t>(rng() % 0x200000) - 0x100000,
                                 static_cast<int32_t>(rng() % 0x100000), 0, 0, 0};
        spri3d_set_camera(view, &eye, 200000, 1.2);
        const PlacementBlock where{static_cast<int32_t>(rng() & 0xFFFFFF), static_cast<int32_t>(rng() & 0xFFFFFF),
                                   static_cast<int32_t>(rng() & 0xFFFFFF), static_cast<int32_t>(rng() % 2000) - 1000,
                                   static_cast<int32_t>(rng() % 2000) - 1000, static_cast<int32_t>(rng() % 2000) - 1000};
        spri3d_place_object(view, &where, 200 + static_cast<int32_t>(rng() % 3000), 500, 600, Point{250, 300}, 0);
        int32_t low[3], high[3], reversed = 0, codes = 0;
        if (!spri3d_screen_bounds(view, low, high, &reversed, &codes)) continue;
        ++drawn;
        // The ink runs from 1 to 9, so no draw is skipped for an ink of zero, and both blended and
        // opaque drawing get their share.
        EXPECT_NO_THROW(spri3d_draw_sprite(view, sprites, 0, static_cast<int16_t>(1 + rng() % 9), -1, 1, 1, reversed));
    }
    host_fatal_throw(false);
    // Placements off the screen are passed over, so this makes sure that enough of the 60 were
    // drawn to mean something.
    EXPECT_GT(drawn, 10);
}

} // namespace
