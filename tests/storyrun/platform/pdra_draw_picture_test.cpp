// Pictures into ports through palettes and colour transforms, one to one
// and scaled, clipped on every side (ASan watches every read and write), and
// pixel copies between ports.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/mem.h"
#include "platform/pdra_draw.h"
#include "pdra_ports.h"
#include "platform/glut.h"

namespace {

// Bitmaps are pointer blocks of the engine's zones.
class Zones : public ::testing::Environment {
  public:
    void SetUp() override { mem_init_zones(); }
};
const auto *const g_zones = ::testing::AddGlobalTestEnvironment(new Zones);

// A bitmap of w x h whose pixel (x, y) is index(x, y), in an exact-size
// heap block so that ASan catches a read past its end.
struct TestBitmap {
    Bitmap8 b{};
    int width;
    TestBitmap(int w, int h, uint8_t (*index)(int, int)) : width(w) {
        pdra_new_bitmap(&b, w, int16_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < b.stride; ++x) b.pixels[size_t(y) * b.stride + x] = x < w ? index(x, y) : 0;
    }
    ~TestBitmap() { pdra_free_bitmap(&b); }
    uint8_t at(int x, int y) const { return b.pixels[size_t(y) * b.stride + x]; }
};

// The pixel of palette entry rgb: 32-bit as is, 16-bit fields rounded to
// the nearest step (fills truncate, tables round).
uint32_t rounded(host_pixel_format f, uint32_t rgb) {
    auto field = [](uint32_t v, int bits) {
        const uint32_t max = (1u << bits) - 1;
        const uint32_t r = (v + (1u << (7 - bits))) >> (8 - bits);
        return r > max ? max : r;
    };
    const uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    if (f == HOST_PIXEL_RGB565) return field(r, 5) << 11 | field(g, 6) << 5 | field(b, 5);
    if (f == HOST_PIXEL_RGB555) return field(r, 5) << 10 | field(g, 5) << 5 | field(b, 5);
    return rgb & 0xFFFFFF;
}

class PictureFormats : public ::testing::TestWithParam<host_pixel_format> {};

TEST_P(PictureFormats, EveryEntryOfRandomPalettesConverts) {
    const host_pixel_format f = GetParam();
    TestBitmap bm(16, 16, [](int x, int y) { return uint8_t(y * 16 + x); });
    std::mt19937 rng(1234);
    for (int round = 0; round < 4; ++round) {
        uint32_t pal[256];
        for (uint32_t &e : pal) e = rng();  // top bytes set too: they must not show
        TestPort p(f, 16, 16);
        const Rect r = {0, 0, 16, 16};
        ASSERT_EQ(pdra_draw_bitmap_rect(&bm.b, pal, p, &r), 0);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(p.at(i % 16, i / 16), rounded(f, pal[i])) << "entry " << i;
    }
    // Fills truncate while tables round: (132, 130, 4).
    uint32_t pal[256] = {};
    pal[0] = 0x848204;
    TestPort p(f, 8, 8);
    const Rect one = {0, 0, 1, 1}, two = {0, 1, 1, 2};
    pdra_draw_bitmap_rect(&bm.b, pal, p, &one);
    pdra_fill_rect_color(p, &two, 0x848204);
    if (f == HOST_PIXEL_RGB565) {
        EXPECT_EQ(p.at(0, 0), 17u << 11 | 33u << 5 | 1u);
        EXPECT_EQ(p.at(1, 0), 16u << 11 | 32u << 5 | 0u);
    }
}

TEST_P(PictureFormats, TransformedPicturesMatchTheTransformsOwnTables) {
    const host_pixel_format f = GetParam();
    glut_init();
    const ColorTransform parent_t = {100, 128, 160, 10, -20, 0};
    const ColorTransform own = {128, 90, 128, 0, 0, 40};
    const ColorTransformNode parent = glut_new_node(0, &parent_t);
    const ColorTransformNode node = glut_new_node(parent, &own);
    TestBitmap bm(16, 16, [](int x, int y) { return uint8_t(y * 16 + x); });
    std::mt19937 rng(99);
    uint32_t pal[256];
    for (uint32_t &e : pal) e = rng() & 0xFFFFFF;
    TestPort p(f, 16, 16);
    const Rect r = {0, 0, 16, 16};
    ASSERT_EQ(pdra_copy_bitmap_to_surface(&bm.b, pal, node, p, &r), 0);
    // The transform's own table in the surface's format.
    uint32_t t32[256];
    uint16_t t16[256];
    if (f == HOST_PIXEL_XRGB8888) glut_apply(pal, node, GLUT_FORMAT_32, t32);
    if (f == HOST_PIXEL_RGB565) glut_apply(pal, node, GLUT_FORMAT_RGB565, t16);
    if (f == HOST_PIXEL_RGB555) glut_apply(pal, node, GLUT_FORMAT_ARGB1555, t16);
    int changed = 0;
    for (int i = 0; i < 256; ++i) {
        const uint32_t want = f == HOST_PIXEL_XRGB8888 ? t32[i] & 0xFFFFFF : f == HOST_PIXEL_RGB555 ? t16[i] & 0x7FFFu : t16[i];
        ASSERT_EQ(p.at(i % 16, i / 16), want) << "entry " << i;
        changed += p.at(i % 16, i / 16) != rounded(f, pal[i]);
    }
    EXPECT_GT(changed, 128) << "the transform took effect";
    // Scaled through the transform (2x): each entry covers 2 x 2 pixels;
    // the transformed call answers 0 either way.
    TestPort big(f, 32, 32);
    const Rect dst = {0, 0, 32, 32};
    EXPECT_EQ(pdra_draw_picture(&bm.b, pal, node, big, &r, &dst), 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(big.at(2 * (i % 16) + 1, 2 * (i / 16) + 1), p.at(i % 16, i / 16));
    // No node: the palette as it is.
    EXPECT_EQ(pdra_copy_bitmap_to_surface(&bm.b, pal, -1, p, &r), 0);
    EXPECT_EQ(p.at(5, 5), rounded(f, pal[5 * 16 + 5]));
    glut_free_node(node);
    glut_free_node(parent);
    glut_shutdown();
}

// What a picture drawing must leave in the port: every pixel of dst cut to
// clip and port whose source (in the whole mapping) lies inside the bitmap
// takes that source pixel; all others stay as they were (0).
std::vector<uint32_t> expected(const TestBitmap &bm, const uint32_t *pal, host_pixel_format f, int pw, int ph,
                               Rect clip, Rect s, Rect d) {
    std::vector<uint32_t> out(size_t(pw) * ph, 0);
    const int sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
    for (int y = std::max<int>({0, d.top, clip.top}); y < std::min<int>({ph, d.bottom, clip.bottom}); ++y)
        for (int x = std::max<int>({0, d.left, clip.left}); x < std::min<int>({pw, d.right, clip.right}); ++x) {
            const int sx = s.left + int(int64_t(x - d.left) * sw / dw), sy = s.top + int(int64_t(y - d.top) * sh / dh);
            // A bitmap's bounds take in the padding of its rows.
            if (sx < 0 || sy < 0 || sx >= bm.b.stride || sy >= bm.b.height) continue;
            out[size_t(y) * pw + x] = rounded(f, pal[bm.at(sx, sy)]);
        }
    return out;
}

TEST_P(PictureFormats, PicturesPokingOutOnEverySideAreClipped) {
    const host_pixel_format f = GetParam();
    TestBitmap bm(10, 10, [](int x, int y) { return uint8_t(1 + x + 10 * y); });
    uint32_t pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = uint32_t(i) * 0x010305 + 0x102030;
    struct Case {
        const char *what;
        Rect s, d;
    } cases[] = {
        {"one to one, out at the top left", {0, 0, 10, 10}, {-5, -5, 5, 5}},
        {"one to one, out at the bottom right", {0, 0, 10, 10}, {15, 15, 25, 25}},
        {"one to one, out at the left", {0, 0, 10, 10}, {4, -7, 14, 3}},
        {"one to one, out at the bottom", {0, 0, 10, 10}, {16, 4, 26, 14}},
        {"source beyond the bitmap", {-4, -4, 6, 6}, {2, 2, 12, 12}},
        {"source beyond the bitmap's far sides", {5, 5, 15, 15}, {2, 2, 12, 12}},
        {"scaled up, out at the top left", {0, 0, 10, 10}, {-10, -10, 10, 10}},
        {"scaled up, out at the bottom right", {0, 0, 10, 10}, {10, 10, 30, 30}},
        {"scaled down, out on the right", {0, 0, 10, 10}, {3, 17, 8, 22}},
        {"scaled, wider than the port", {0, 0, 10, 10}, {-30, -30, 50, 50}},
        {"scaled, source beyond the bitmap", {-5, -5, 15, 15}, {0, 0, 10, 10}},
        {"wholly outside", {0, 0, 10, 10}, {40, 40, 60, 60}},
    };
    for (const Case &c : cases) {
        TestPort p(f, 20, 20);
        p->clip = Rect{0, 0, 20, 20};
        pdra_draw_picture_plain(&bm.b, pal, p, &c.s, &c.d);
        const std::vector<uint32_t> want = expected(bm, pal, f, 20, 20, p->clip, c.s, c.d);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) ASSERT_EQ(p.at(x, y), want[size_t(y) * 20 + x]) << c.what << " at " << x << "," << y;
    }
    // The one-to-one call with one Rect: the same Rect of bitmap and port.
    TestPort p(f, 20, 20);
    const Rect out = {-3, 5, 7, 15};
    EXPECT_EQ(pdra_draw_bitmap_rect(&bm.b, pal, p, &out), 0);
    EXPECT_EQ(p.at(5, 0), rounded(f, pal[bm.at(5, 0)]));
    EXPECT_EQ(p.at(9, 6), rounded(f, pal[bm.at(9, 6)]));
    EXPECT_EQ(p.at(12, 0), 0u) << "beyond the bitmap's rows";
    const Rect beyond = {12, 12, 18, 18};
    EXPECT_NE(pdra_draw_bitmap_rect(&bm.b, pal, p, &beyond), 0) << "nothing of the bitmap there";
}

TEST_P(PictureFormats, AHundredSquareIntoFiftyHalfOutsideTheClipTakesTheMatchingHalf) {
    const host_pixel_format f = GetParam();
    TestBitmap bm(100, 100, [](int x, int y) { return uint8_t((x * 7 + y * 13) & 255); });
    uint32_t pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i * 3 & 255);
    TestPort p(f, 60, 60);
    p->clip = Rect{0, 25, 60, 60};  // the left half of the destination is outside
    const Rect s = {0, 0, 100, 100}, d = {0, 0, 50, 50};
    pdra_draw_picture_plain(&bm.b, pal, p, &s, &d);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(p.at(x, y), x < 25 ? 0u : rounded(f, pal[bm.at(2 * x, 2 * y)])) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureFormats, ::testing::ValuesIn(kPortFormats),
                         [](const auto &info) { return std::string(info.param == HOST_PIXEL_XRGB8888 ? "xrgb" : info.param == HOST_PIXEL_RGB565 ? "r565" : "r555"); });

TEST(PdraBitmaps, SizesAndBounds) {
    const Rect r = {0, 0, 3, 5};
    int32_t bytes = 0;
    int16_t stride = 0;
    pdra_bitmap_size(&r, &bytes, &stride);
    EXPECT_EQ(stride, 8);
    EXPECT_EQ(bytes, 24);
    pdra_bitmap32_size(&r, &bytes, &stride);
    EXPECT_EQ(stride, 32);
    EXPECT_EQ(bytes, 96);
    Bitmap8 b{};
    EXPECT_EQ(pdra_new_bitmap(&b, 0, 5), nullptr) << "a size that is not positive gives nothing";
    EXPECT_EQ(pdra_new_bitmap(&b, 5, -1), nullptr);
    ASSERT_NE(pdra_new_bitmap(&b, 5, 3), nullptr);
    Rect bounds;
    pdra_bitmap_bounds(&b, &bounds);
    EXPECT_EQ(bounds.bottom, 3);
    EXPECT_EQ(bounds.right, 8);
    pdra_free_bitmap(&b);
    EXPECT_EQ(b.pixels, nullptr);
}

class CopyFormats : public ::testing::TestWithParam<host_pixel_format> {};

TEST_P(CopyFormats, PortCopiesOneToOneScaledAndClipped) {
    const host_pixel_format f = GetParam();
    TestPort a(f, 8, 8), b(f, 16, 16);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) a.set(x, y, pdra_color_to_pixel(f, uint32_t(x * 30) << 16 | uint32_t(y * 30) << 8));
    // One to one at another place.
    const Rect src = {2, 2, 6, 6}, dst = {10, 0, 14, 4};
    EXPECT_EQ(pdra_copy_port(a, b, &src, &dst), 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool in = y >= 10 && y < 14 && x < 4;
            ASSERT_EQ(b.at(x, y), in ? a.at(x + 2, y - 8) : 0u) << x << "," << y;
        }
    // Scaled by two, cut by the destination's clip.
    TestPort c(f, 16, 16);
    c->clip = Rect{0, 0, 16, 9};
    const Rect all = {0, 0, 8, 8}, twice = {0, 0, 16, 16};
    EXPECT_EQ(pdra_copy_port(a, c, &all, &twice), 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(c.at(x, y), x < 9 ? a.at(x / 2, y / 2) : 0u) << x << "," << y;
    // A source beyond its port copies only what exists; nothing at all
    // gives a non-zero answer.
    TestPort d(f, 16, 16);
    const Rect wide = {-4, -4, 12, 12};
    EXPECT_EQ(pdra_copy_rect(a, d, &wide), 0);
    EXPECT_EQ(d.at(0, 0), a.at(0, 0));
    EXPECT_EQ(d.at(7, 7), a.at(7, 7));
    EXPECT_EQ(d.at(8, 8), 0u);
    const Rect far = {20, 20, 30, 30};
    EXPECT_NE(pdra_copy_port(a, d, &all, &far), 0);
}

TEST_P(CopyFormats, ACopyWithinOnePortReadsWhatWasThere) {
    const host_pixel_format f = GetParam();
    TestPort a(f, 8, 8);
    for (int x = 0; x < 8; ++x) a.set(x, 0, uint32_t(x + 1));
    const Rect src = {0, 0, 1, 7}, dst = {0, 1, 1, 8};
    EXPECT_EQ(pdra_copy_port(a, a, &src, &dst), 0);
    for (int x = 1; x < 8; ++x) EXPECT_EQ(a.at(x, 0), uint32_t(x)) << x;
}

INSTANTIATE_TEST_SUITE_P(Formats, CopyFormats, ::testing::ValuesIn(kPortFormats),
                         [](const auto &info) { return std::string(info.param == HOST_PIXEL_XRGB8888 ? "xrgb" : info.param == HOST_PIXEL_RGB565 ? "r565" : "r555"); });

TEST(PdraCopy, PortsOfDifferentFormatsConvertThroughColour) {
    TestPort a(HOST_PIXEL_XRGB8888, 8, 8), b(HOST_PIXEL_RGB565, 8, 8);
    a.set(1, 1, 0xFF8040);
    const Rect r = {0, 0, 8, 8};
    EXPECT_EQ(pdra_copy_rect(a, b, &r), 0);
    EXPECT_EQ(b.at(1, 1), 31u << 11 | 32u << 5 | 8u);
}

} // namespace
