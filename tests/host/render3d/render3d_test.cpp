// The software 3D device: textures and their hooks, the checks of an
// execute buffer, and the rasterizer's rules (coverage and the top-left
// rule, culling, perspective-correct texels, keys, depth, blending).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "host/render3d.h"
#include "render3d_support.h"

namespace {

// Owns a target, its depth buffer and the device drawing on them. It holds raw pointers that its
// destructor releases, so pass it by reference and do not copy it.
struct Device {
    host_surface *s;
    host_depth_buffer *depth;
    host_d3d_device *d;
    Device(host_pixel_format f, int w, int h) {
        s = host_surface_create(f, w, h);
        depth = host_depth_create(w, h);
        d = host_d3d_create(s, depth);
    }
    // The device goes first because it was created over the other two.
    ~Device() {
        host_d3d_destroy(d);
        host_depth_destroy(depth);
        host_surface_destroy(s);
    }
    uint32_t at(int x, int y) const {
        uint32_t v = 0;
        // Only the pixel's own bytes are copied into a zeroed word, so a 16-bit pixel compares as
        // a plain number on a little-endian host, with nothing from its neighbour in the high
        // half.
        std::memcpy(&v, s->pixels + y * s->pitch + x * host_pixel_bytes(s->format),
                    static_cast<size_t>(host_pixel_bytes(s->format)));
        return v;
    }
    void fill(uint32_t pixel) {
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < s->width; ++x)
                std::memcpy(s->pixels + y * s->pitch + x * host_pixel_bytes(s->format), &pixel,
                            static_cast<size_t>(host_pixel_bytes(s->format)));
    }
    uint16_t z(int x, int y) const { return host_depth_get(depth, x, y); }
    void set_z(int x, int y, uint16_t v) {
        // The pitch is in bytes, so the row step is made on a byte pointer and only the column
        // step on a 16-bit one.
        reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(depth->pixels) + y * depth->pitch)[x] = v;
    }
};

// A PAL8 texture whose texel (x, y) is index 1 + (x + 3y) % 250 and whose
// index i draws pixel i * 7 + 1 (distinct in 16 bits).
uint32_t pattern_texture(Device &dev) {
    uint32_t h = 0;
    EXPECT_EQ(host_d3d_texture_create(dev.d, HOST_TEX_PAL8, &h), HOST_D3D_OK);
    uint8_t *t = nullptr;
    int pitch = 0;
    EXPECT_EQ(host_d3d_texture_lock(dev.d, h, &t, &pitch), HOST_D3D_OK);
    // Indexes run from 1 to 250 and leave 0 unused, so a test can take 0 as the colour key without
    // losing other texels.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) t[y * pitch + x] = static_cast<uint8_t>(1 + (x + 3 * y) % 250);
    EXPECT_EQ(host_d3d_texture_unlock(dev.d, h), HOST_D3D_OK);
    uint32_t table32[256];
    uint16_t table16[256];
    // Both tables hold the same values, the largest being 255 * 7 + 1 = 1786, which fits even a
    // 15-bit pixel. The table handed over has entries as wide as the target's pixels.
    for (int i = 0; i < 256; ++i) table32[i] = table16[i] = static_cast<uint16_t>(i * 7 + 1);
    EXPECT_EQ(host_d3d_texture_set_pixels(dev.d, h, dev.s->format == HOST_PIXEL_XRGB8888
                                                        ? static_cast<const void *>(table32)
                                                        : static_cast<const void *>(table16)),
              HOST_D3D_OK);
    return h;
}

// Repeats the arithmetic of pattern_texture, and the two must change together. Texel (3, 3) has
// index 1 + 12 = 13 and draws 13 * 7 + 1 = 92.
uint32_t pattern_pixel(int tx, int ty) { return static_cast<uint32_t>((1 + (tx + 3 * ty) % 250) * 7 + 1); }

// The blend the device must make, channel by channel in the target's fields.
uint32_t expected_blend(host_pixel_format f, uint32_t s, uint32_t d, uint32_t a) {
    struct Field { int shift; uint32_t mask; };
    Field fields[3];
    if (f == HOST_PIXEL_RGB565) fields[0] = {11, 31}, fields[1] = {5, 63}, fields[2] = {0, 31};
    else if (f == HOST_PIXEL_RGB555) fields[0] = {10, 31}, fields[1] = {5, 31}, fields[2] = {0, 31};
    else fields[0] = {16, 255}, fields[1] = {8, 255}, fields[2] = {0, 255};
    uint32_t out = 0;
    for (const Field &k : fields) {
        const uint32_t sf = (s >> k.shift) & k.mask, df = (d >> k.shift) & k.mask;
        out |= ((sf * a + df * (255 - a) + 127) / 255) << k.shift;
    }
    return out;
}

const host_pixel_format kFormats[] = {HOST_PIXEL_XRGB8888, HOST_PIXEL_RGB565, HOST_PIXEL_RGB555};

// Runs each of its tests once for every format in kFormats, since packing, blending and palette
// entries depend on the target's pixel size.
class Raster : public ::testing::TestWithParam<host_pixel_format> {};

TEST_P(Raster, ATranslucentSquareCutIntoAFanBlendsEveryPixelExactlyOnce) {
    const host_pixel_format f = GetParam();
    Device dev(f, 24, 24);
    const uint32_t d = f == HOST_PIXEL_XRGB8888 ? 0x204060 : 0x1234 & (f == HOST_PIXEL_RGB555 ? 0x7FFF : 0xFFFF);
    const uint32_t colour = 0x80F0A050;   // alpha 128
    // The same colour cut down to the target's fields by dropping low bits: 0xF0 becomes 30 in 5
    // bits and 0xA0 becomes 40 in 6.
    const uint32_t s = f == HOST_PIXEL_RGB565   ? (0xF0 >> 3) << 11 | (0xA0 >> 2) << 5 | 0x50 >> 3
                       : f == HOST_PIXEL_RGB555 ? (0xF0 >> 3) << 10 | (0xA0 >> 3) << 5 | 0x50 >> 3
                                                : 0xF0A050;
    // A pixel covered by two triangles would be blended a second time and move further towards the
    // source, while a gap would leave the background. One comparison with this value therefore
    // catches both.
    const uint32_t once = expected_blend(f, s, d, 128);
    // Two cuts: fans from a corner (diagonals through pixel centres) and
    // around an off-grid inner point with fractional corners.
    struct Cut { float points[8][2]; int n; float x0, y0, x1, y1; };
    // The first cut has points in the middle of its sides, so its first and last triangles have no
    // area and must add nothing. The second repeats its first corner at the end to close the fan
    // around the inner point.
    const Cut cuts[] = {
        {{{2, 2}, {10, 2}, {18, 2}, {18, 10}, {18, 18}, {10, 18}, {2, 18}, {2, 10}}, 8, 2, 2, 18, 18},
        {{{9.3f, 7.7f}, {3.5f, 3.5f}, {12.25f, 3.5f}, {20.5f, 3.5f}, {20.5f, 21.5f}, {3.5f, 21.5f}, {3.5f, 3.5f}},
         7, 3.5f, 3.5f, 20.5f, 21.5f},
    };
    for (const Cut &c : cuts) {
        // Both cuts share one device, so the background is put back before each.
        dev.fill(d);
        ExecBuilder b;
        b.state(HOST_D3D_RS_ALPHA_BLEND_ENABLE, 1);
        b.state(HOST_D3D_RS_SOURCE_BLEND, HOST_D3D_BLEND_BOTH_SOURCE_ALPHA);
        for (int i = 0; i < c.n; ++i) b.vertex(c.points[i][0], c.points[i][1], 0.5f, 1.0f, colour);
        b.fan(0, c.n);
        ASSERT_EQ(b.run(dev.d), HOST_D3D_OK);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                // Left and top edges include a centre lying on them, right and bottom edges do
                // not. In the second cut the centre of column 3 is exactly on 3.5 and is drawn,
                // while that of column 20 is on 20.5 and is not.
                const bool inside = x + 0.5f >= c.x0 && x + 0.5f < c.x1 && y + 0.5f >= c.y0 && y + 0.5f < c.y1;
                ASSERT_EQ(dev.at(x, y), inside ? once : d) << "pixel " << x << "," << y << " cut " << c.n;
            }
    }
}

TEST_P(Raster, OnlyClockwiseTrianglesOnTheScreenDraw) {
    Device dev(GetParam(), 16, 16);
    dev.fill(0);
    ExecBuilder b;
    b.vertex(1, 1, 0.5f, 1, 0xFF00FF00);
    b.vertex(9, 1, 0.5f, 1, 0xFF00FF00);
    b.vertex(1, 9, 0.5f, 1, 0xFF00FF00);
    b.triangle(0, 2, 1);   // counter-clockwise: culled
    ASSERT_EQ(b.run(dev.d), HOST_D3D_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(dev.at(x, y), 0u);
    // The copy keeps the vertices and replaces only the stream, so winding is the sole difference
    // between the two runs. With y growing downwards, 0, 1, 2 goes right and then down-left, which
    // is clockwise.
    ExecBuilder cw = b;
    cw.stream.clear();
    cw.triangle(0, 1, 2);
    ASSERT_EQ(cw.run(dev.d), HOST_D3D_OK);
    EXPECT_NE(dev.at(2, 2), 0u);
    // The hypotenuse is x + y = 10, and this pixel's centre sums to 17.
    EXPECT_EQ(dev.at(8, 8), 0u);   // beyond the hypotenuse
}

TEST_P(Raster, TexelsAreExactAtPixelCentresInPerspective) {
    Device dev(GetParam(), 64, 8);
    const uint32_t tex = pattern_texture(dev);
    dev.fill(0);
    // A triangle whose right side is four times as far: rhw, u x rhw and
    // v x rhw run linearly on the screen, u and v are their quotients.
    const float q0 = 1.0f, q1 = 0.25f;
    ExecBuilder b;
    b.state(HOST_D3D_RS_TEXTURE_HANDLE, tex);
    b.vertex(0, 0, 0.5f, q0, 0xFFFFFFFF, 0, 0);
    b.vertex(64, 0, 0.5f, q1, 0xFFFFFFFF, 1, 0);
    b.vertex(64, 8, 0.5f, q1, 0xFFFFFFFF, 1, 8 / 128.0f);
    b.triangle(0, 1, 2);
    ASSERT_EQ(b.run(dev.d), HOST_D3D_OK);
    int drawn = 0;
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 8; ++y) {
            const double cx = x + 0.5, cy = y + 0.5;
            // The sloping edge is y = x / 8. No pixel centre falls exactly on it, so this test
            // does not depend on the rule for shared edges.
            const bool inside = cy < cx / 8;
            if (!inside) {
                ASSERT_EQ(dev.at(x, y), 0u) << x << "," << y;
                continue;
            }
            // Undoes the perspective from the screen position. At x = 32, y = 0, q is about 0.619
            // and u about 0.205, which is texel column 26; plain linear interpolation of u would
            // give column 65.
            const double q = q0 + (q1 - q0) * cx / 64;
            const double u = (q1 * cx / 64) / q, v = (q1 * cy / 128) / q;
            const int tx = static_cast<int>(std::floor(u * 128)) & 127, ty = static_cast<int>(std::floor(v * 128)) & 127;
            ASSERT_EQ(dev.at(x, y), pattern_pixel(tx, ty)) << x << "," << y;
            ++drawn;
        }
    // The inside test admits 256 of the 512 centres, so this keeps the loop from passing with few
    // or no texels compared.
    EXPECT_GT(drawn, 200);
}

TEST_P(Raster, KeyedTexelsWriteNeitherColourNorDepth) {
    Device dev(GetParam(), 8, 8);
    const uint32_t tex = pattern_texture(dev);
    uint8_t *t = nullptr;
    int pitch = 0;
    ASSERT_EQ(host_d3d_texture_lock(dev.d, tex, &t, &pitch), HOST_D3D_OK);
    // The pattern has no index 0 of its own, so this is the one texel that the key can match.
    t[3 * pitch + 2] = 0;   // texel (2, 3): the key
    ASSERT_EQ(host_d3d_texture_unlock(dev.d, tex), HOST_D3D_OK);
    ASSERT_EQ(host_d3d_texture_set_color_key(dev.d, tex, 0), HOST_D3D_OK);
    // Pattern pixels are one more than a multiple of 7, so 5 can only be the background.
    dev.fill(5);
    ExecBuilder b;
    b.state(HOST_D3D_RS_TEXTURE_HANDLE, tex);
    b.state(HOST_D3D_RS_Z_ENABLE, 1);
    b.state(HOST_D3D_RS_Z_WRITE_ENABLE, 1);
    // The square maps 8 texels onto 8 pixels each way, so pixel (x, y) shows texel (x, y).
    b.vertex(0, 0, 0.25f, 1, 0xFFFFFFFF, 0, 0);
    b.vertex(8, 0, 0.25f, 1, 0xFFFFFFFF, 8 / 128.0f, 0);
    b.vertex(8, 8, 0.25f, 1, 0xFFFFFFFF, 8 / 128.0f, 8 / 128.0f);
    b.vertex(0, 8, 0.25f, 1, 0xFFFFFFFF, 0, 8 / 128.0f);
    b.fan(0, 4);
    ASSERT_EQ(b.run(dev.d), HOST_D3D_OK);
    EXPECT_EQ(dev.at(2, 3), 5u);
    // Nothing set the depth buffer before drawing, so 0xFFFF is its starting value and shows that
    // the keyed pixel left it alone.
    EXPECT_EQ(dev.z(2, 3), 0xFFFF);
    EXPECT_EQ(dev.at(3, 3), pattern_pixel(3, 3));
    // 0.25 * 65535 is 16383.75, stored as 16383: depth is truncated, not rounded.
    EXPECT_EQ(dev.z(3, 3), static_cast<uint16_t>(0.25 * 65535));
}

// Gives each format a readable test name in place of an index. GoogleTest accepts only letters,
// digits and underscores here, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Formats, Raster, ::testing::ValuesIn(kFormats),
                         [](const auto &i) { return std::string(i.param == HOST_PIXEL_XRGB8888 ? "XRGB8888"
                                                                : i.param == HOST_PIXEL_RGB565 ? "RGB565"
                                                                                               : "RGB555"); });

TEST(Render3DDepth, LessEqualEqualWriteAndDisabledDepthFollowTheStates) {
    // One pixel, drawn at z 0.5 (32767) over a buffer value.
    struct Case { uint32_t enable, write, func; uint16_t before; bool drawn; uint16_t after; };
    const uint16_t z = static_cast<uint16_t>(0.5 * 65535);
    // The buffer values lie above, at and below the drawn depth, so the equal case tells
    // less-or-equal from less. The EQUAL case with z + 1 shows that one step apart already fails.
    // In the last row 100 would fail the comparison, so drawing there proves that no test was
    // made.
    const Case cases[] = {
        {1, 1, HOST_D3D_CMP_LESS_EQUAL, 40000, true, z},
        {1, 1, HOST_D3D_CMP_LESS_EQUAL, z, true, z},
        {1, 1, HOST_D3D_CMP_LESS_EQUAL, 30000, false, 30000},
        {1, 0, HOST_D3D_CMP_LESS_EQUAL, 40000, true, 40000},
        {1, 1, HOST_D3D_CMP_EQUAL, z, true, z},
        {1, 1, HOST_D3D_CMP_EQUAL, static_cast<uint16_t>(z + 1), false, static_cast<uint16_t>(z + 1)},
        {0, 1, HOST_D3D_CMP_LESS_EQUAL, 100, true, 100},   // disabled: no test, no write
    };
    for (const Case &c : cases) {
        // Render states outlive an execute, so each case gets its own device and inherits none
        // from the case before.
        Device dev(HOST_PIXEL_XRGB8888, 4, 4);
        dev.fill(0);
        dev.set_z(1, 1, c.before);
        ExecBuilder b;
        b.state(HOST_D3D_RS_Z_ENABLE, c.enable);
        b.state(HOST_D3D_RS_Z_WRITE_ENABLE, c.write);
        b.state(HOST_D3D_RS_Z_FUNC, c.func);
        b.vertex(0, 0, 0.5f, 1, 0xFF123456);
        b.vertex(4, 0, 0.5f, 1, 0xFF123456);
        b.vertex(4, 4, 0.5f, 1, 0xFF123456);
        b.vertex(0, 4, 0.5f, 1, 0xFF123456);
        b.fan(0, 4);
        ASSERT_EQ(b.run(dev.d), HOST_D3D_OK);
        EXPECT_EQ(dev.at(1, 1), c.drawn ? 0x123456u : 0u) << c.func << " " << c.before;
        EXPECT_EQ(dev.z(1, 1), c.after) << c.func << " " << c.before;
    }
}

TEST(Render3DDepth, DepthValuesSaturateAndTruncate) {
    struct Case { float z; uint16_t want; };
    // Values below 0 and above 1 clamp to the ends of the range instead of wrapping. 0.3f scales
    // to just over 19660.5 and must give 19660, where rounding would give 19661.
    const Case cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.3f, static_cast<uint16_t>(double(0.3f) * 65535.0)},
                          {1.0f, 0xFFFF}, {7.0f, 0xFFFF}};
    for (const Case &c : cases) {
        Device dev(HOST_PIXEL_RGB565, 4, 4);
        ExecBuilder b;
        b.state(HOST_D3D_RS_Z_ENABLE, 1);
        b.state(HOST_D3D_RS_Z_WRITE_ENABLE, 1);
        b.state(HOST_D3D_RS_Z_FUNC, HOST_D3D_CMP_LESS_EQUAL);
        b.vertex(0, 0, c.z);
        b.vertex(4, 0, c.z);
        b.vertex(4, 4, c.z);
        b.vertex(0, 4, c.z);
        b.fan(0, 4);
        ASSERT_EQ(b.run(dev.d), HOST_D3D_OK);
        EXPECT_EQ(dev.z(1, 3), c.want) << c.z;
    }
}

TEST(Render3DTextures, EveryFormatSamplesAndKeysInItsOwnFormat) {
    struct Case { int format; uint32_t texel; uint32_t rgb; uint32_t key; };
    // Narrow channels widen by repeating their high bits: 4-bit 9 becomes 0x99, 5-bit 8 becomes
    // 0x42 and 6-bit 32 becomes 0x82. The keys are written in the texture's format with the alpha
    // bits clear.
    const Case cases[] = {
        {HOST_TEX_ARGB4444, 0xF9A3, 0x99AA33, 0x0FFF},
        {HOST_TEX_ARGB1555, 0x8000 | (31 << 10) | (8 << 5) | 1, 0xFF4208, 0x7FFF},
        {HOST_TEX_RGB565, (31 << 11) | (32 << 5) | 0, 0xFF8200, 0xFFFF},
        {HOST_TEX_ARGB8888, 0xFF3366CC, 0x3366CC, 0xFFFFFF},
    };
    for (const Case &c : cases) {
        Device dev(HOST_PIXEL_XRGB8888, 4, 2);
        uint32_t h = 0;
        ASSERT_EQ(host_d3d_texture_create(dev.d, c.format, &h), HOST_D3D_OK);
        ASSERT_EQ(host_d3d_texture_format(dev.d, h), c.format);
        ASSERT_EQ(host_d3d_texture_set_color_key(dev.d, h, c.key), HOST_D3D_OK);
        uint8_t *t = nullptr;
        int pitch = 0;
        ASSERT_EQ(host_d3d_texture_lock(dev.d, h, &t, &pitch), HOST_D3D_OK);
        const int bytes = c.format == HOST_TEX_ARGB8888 ? 4 : 2;
        EXPECT_EQ(pitch, 128 * bytes);
        std::memcpy(t, &c.texel, static_cast<size_t>(bytes));                 // texel (0, 0)
        // The ARGB1555 texel has its alpha bit set while the key does not, so it matches only if
        // the comparison leaves alpha out.
        const uint32_t keyed = c.key | (c.format == HOST_TEX_ARGB1555 ? 0x8000u : 0u);
        std::memcpy(t + bytes, &keyed, static_cast<size_t>(bytes));           // texel (1, 0): the key, alpha aside
        ASSERT_EQ(host_d3d_texture_unlock(dev.d, h), HOST_D3D_OK);
        dev.fill(7);
        ExecBuilder b;
        b.state(HOST_D3D_RS_TEXTURE_HANDLE, h);
        // Covers two pixels with two texels, so pixel (0, 0) shows the plain texel and pixel (1,
        // 0) the keyed one, which must keep the 7 filled in before.
        b.vertex(0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0);
        b.vertex(2, 0, 0.5f, 1, 0xFFFFFFFF, 2 / 128.0f, 0);
        b.vertex(2, 1, 0.5f, 1, 0xFFFFFFFF, 2 / 128.0f, 1 / 128.0f);
        b.vertex(0, 1, 0.5f, 1, 0xFFFFFFFF, 0, 1 / 128.0f);
        b.fan(0, 4);
        ASSERT_EQ(b.run(dev.d), HOST_D3D_OK);
        EXPECT_EQ(dev.at(0, 0), c.rgb) << c.format;
        EXPECT_EQ(dev.at(1, 0), 7u) << c.format;
    }
}

TEST(Render3DTextures, HandlesAreIndexesPlusOneAndTheHooksFailOrLoseThem) {
    Device dev(HOST_PIXEL_RGB565, 8, 8);
    uint32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(host_d3d_texture_create(dev.d, HOST_TEX_PAL8, &a), HOST_D3D_OK);
    ASSERT_EQ(host_d3d_texture_create(dev.d, HOST_TEX_RGB565, &b), HOST_D3D_OK);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    host_d3d_texture_free(dev.d, a);
    ASSERT_EQ(host_d3d_texture_create(dev.d, HOST_TEX_PAL8, &c), HOST_D3D_OK);
    EXPECT_EQ(c, 1u);   // the freed slot is taken again
    EXPECT_EQ(host_d3d_texture_create(dev.d, 5, &a), HOST_D3D_BAD_CALL);

    // The argument is how many creations still succeed before they fail: one works, and the next
    // reports out of memory and sets the handle to 0.
    host_d3d_fail_texture_creation_after(1);
    EXPECT_EQ(host_d3d_texture_create(dev.d, HOST_TEX_PAL8, &a), HOST_D3D_OK);
    EXPECT_EQ(host_d3d_texture_create(dev.d, HOST_TEX_PAL8, &a), HOST_D3D_OUT_OF_MEMORY);
    EXPECT_EQ(a, 0u);
    // The hook takes no device, so it has to be switched off here or it could fail creations in
    // later tests.
    host_d3d_fail_texture_creation_after(-1);

    uint8_t *t = nullptr;
    int pitch = 0;
    // The order matters from here on: a lost texture cannot be locked until it is restored, and
    // each lock must be matched by one unlock before the next.
    host_d3d_lose_texture(dev.d, b);
    EXPECT_EQ(host_d3d_texture_is_lost(dev.d, b), 1);
    EXPECT_EQ(host_d3d_texture_lock(dev.d, b, &t, &pitch), HOST_D3D_SURFACE_LOST);
    EXPECT_EQ(host_d3d_texture_restore(dev.d, b), HOST_D3D_OK);
    EXPECT_EQ(host_d3d_texture_lock(dev.d, b, &t, &pitch), HOST_D3D_OK);
    EXPECT_EQ(host_d3d_texture_lock(dev.d, b, &t, &pitch), HOST_D3D_BAD_CALL);   // locked twice
    EXPECT_EQ(host_d3d_texture_unlock(dev.d, b), HOST_D3D_OK);
    EXPECT_EQ(host_d3d_texture_unlock(dev.d, b), HOST_D3D_BAD_CALL);
    EXPECT_EQ(host_d3d_texture_lock(dev.d, 99, &t, &pitch), HOST_D3D_BAD_HANDLE);
    EXPECT_EQ(host_d3d_texture_set_pixels(dev.d, b, t), HOST_D3D_BAD_CALL);       // not palettised
}

TEST(Render3DExecute, RenderStatesPersistFromOneExecuteToTheNext) {
    Device dev(HOST_PIXEL_XRGB8888, 4, 4);
    // Holds only states and no vertices, so it also shows that a copy instruction with a count of
    // 0 is accepted.
    ExecBuilder states;
    states.state(HOST_D3D_RS_ALPHA_BLEND_ENABLE, 1);
    states.state(HOST_D3D_RS_SOURCE_BLEND, HOST_D3D_BLEND_BOTH_SOURCE_ALPHA);
    ASSERT_EQ(states.run(dev.d), HOST_D3D_OK);
    EXPECT_EQ(host_d3d_render_state(dev.d, HOST_D3D_RS_SOURCE_BLEND), HOST_D3D_BLEND_BOTH_SOURCE_ALPHA);
    dev.fill(0);
    ExecBuilder draw;
    for (auto [x, y] : {std::pair{0, 0}, {4, 0}, {4, 4}, {0, 4}}) draw.vertex(x, y, 0.5f, 1, 0x40FF0000);
    draw.fan(0, 4);
    ASSERT_EQ(draw.run(dev.d), HOST_D3D_OK);
    // Red comes out as (255 * 64 + 127) / 255 = 64. Without the states kept from the first execute
    // the square would not be blended.
    EXPECT_EQ(dev.at(1, 1), expected_blend(HOST_PIXEL_XRGB8888, 0xFF0000, 0, 0x40));
}

TEST(Render3DExecute, ATriangleWithAValueThatIsNotFiniteIsSkipped) {
    Device dev(HOST_PIXEL_XRGB8888, 8, 8);
    dev.fill(0);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float v : bad) {
        ExecBuilder b;
        b.vertex(0, 0, 0.5f, 1, 0xFF0000FF);
        b.vertex(8, 0, 0.5f, 1, 0xFF0000FF);
        b.vertex(0, 8, 0.5f, 1, 0xFF0000FF);
        b.vertex(8, 8, 0.5f, v, 0xFF0000FF);   // rhw not finite
        // Clockwise and covering pixel (6, 6), so only the bad rhw can keep it from drawing. The
        // execute still answers OK, since one bad triangle is not an error.
        b.triangle(1, 3, 2);
        ASSERT_EQ(b.run(dev.d), HOST_D3D_OK);
        EXPECT_EQ(dev.at(6, 6), 0u);
        b.stream.clear();
        // The bad vertex stays in the buffer and is still copied. Only a triangle that uses it is
        // skipped, so this one draws.
        b.triangle(0, 1, 2);
        ASSERT_EQ(b.run(dev.d), HOST_D3D_OK);
        EXPECT_EQ(dev.at(1, 1), 0xFFu);
    }
}

TEST(Render3DExecute, AMalformedStreamOrAStateTheDeviceDoesNotDrawStopsTheExecute) {
    struct Case { const char *name; void (*make)(ExecBuilder &); const char *reason; };
    // Each entry breaks one rule, and the reason is a piece of the message expected for it, so a
    // refusal on other grounds fails the test. The header cases with a count of 0 have no entries
    // to blame. The state cases contain no triangle, so the state itself must be refused, not its
    // first use.
    const Case cases[] = {
        {"unknown opcode", [](ExecBuilder &b) { b.header(6, 8, 0); }, "opcode 6"},
        {"wrong entry size", [](ExecBuilder &b) { b.header(HOST_D3D_OP_TRIANGLE, 12, 0); }, "entries of 12"},
        {"count past the stream", [](ExecBuilder &b) { b.header(HOST_D3D_OP_STATE_RENDER, 8, 40); }, "run past"},
        {"index beyond the processed",
         [](ExecBuilder &b) {
             b.vertex(0, 0), b.vertex(1, 0), b.vertex(0, 1);
             b.triangle(0, 1, 3);
         },
         "triangle index 3"},
        {"header cut off", [](ExecBuilder &b) { b.stream.push_back(3), b.exit = false; }, "cut off"},
        {"wireframe", [](ExecBuilder &b) { b.state(HOST_D3D_RS_FILL_MODE, 2); }, "fill mode 2"},
        {"multiply blend", [](ExecBuilder &b) { b.state(HOST_D3D_RS_SOURCE_BLEND, 1); }, "source blend 1"},
        {"additive by alpha", [](ExecBuilder &b) { b.state(HOST_D3D_RS_SOURCE_BLEND, 5); }, "source blend 5"},
        {"additive", [](ExecBuilder &b) { b.state(HOST_D3D_RS_DEST_BLEND, 2); }, "destination blend 2"},
        {"inverse multiply", [](ExecBuilder &b) { b.state(HOST_D3D_RS_DEST_BLEND, 4); }, "destination blend 4"},
        {"modulate", [](ExecBuilder &b) { b.state(HOST_D3D_RS_TEXTURE_MAP_BLEND, 2); }, "modulate"},
        {"depth function", [](ExecBuilder &b) { b.state(HOST_D3D_RS_Z_FUNC, 5); }, "z function 5"},
        {"missing texture", [](ExecBuilder &b) { b.state(HOST_D3D_RS_TEXTURE_HANDLE, 9); }, "texture handle 9"},
        {"unknown state", [](ExecBuilder &b) { b.state(300, 1); }, "unknown render state 300"},
    };
    for (const Case &c : cases) {
        Device dev(HOST_PIXEL_RGB555, 4, 4);
        ExecBuilder b;
        c.make(b);
        std::string why;
        EXPECT_EQ(b.run(dev.d, &why), HOST_D3D_INVALID_BUFFER) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

TEST(Render3DExecute, ExecuteDataOutsideTheBufferIsRefused) {
    Device dev(HOST_PIXEL_XRGB8888, 4, 4);
    ExecBuilder b;
    b.vertex(0, 0), b.vertex(1, 0), b.vertex(0, 1);
    host_d3d_execute_data data;
    const std::vector<uint8_t> bytes = b.bytes(&data);
    struct Case { const char *name; void (*change)(host_d3d_execute_data &); };
    const Case cases[] = {
        {"size", [](host_d3d_execute_data &d) { d.size = 40; }},
        {"vertices", [](host_d3d_execute_data &d) { d.vertex_count = 100000; }},
        {"instructions", [](host_d3d_execute_data &d) { d.instruction_length += 4; }},
        {"offset", [](host_d3d_execute_data &d) { d.instruction_offset = 0xFFFFFFF0u; }},
        {"process past vertices", [](host_d3d_execute_data &d) { d.vertex_count = 2; }},
    };
    for (const Case &c : cases) {
        host_d3d_execute_data changed = data;
        c.change(changed);
        char why[200];
        EXPECT_EQ(host_d3d_execute(dev.d, bytes.data(), bytes.size(), &changed, why, sizeof why),
                  HOST_D3D_INVALID_BUFFER)
            << c.name;
    }
    char why[200];
    // The unchanged data is accepted, so each refusal above came from its one change.
    EXPECT_EQ(host_d3d_execute(dev.d, bytes.data(), bytes.size(), &data, why, sizeof why), HOST_D3D_OK);
}

TEST(Render3DExecute, AnIndexedSurfaceHasNoDevice) {
    host_surface *s = host_surface_create(HOST_PIXEL_INDEX8, 4, 4);
    // Creation answers null for a palette target, and the surface still belongs to the caller, who
    // destroys it.
    EXPECT_EQ(host_d3d_create(s, nullptr), nullptr);
    host_surface_destroy(s);
}

} // namespace
