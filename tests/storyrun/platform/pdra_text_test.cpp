// Port text: baselines, extents, the pen's advance, tabs and centred text
// in the three pen modes. Glyph shapes are the renderer's; these tests look
// at where ink lands, not at its shape.
#include <gtest/gtest.h>

#include <string>

#include "host/text.h"
#include "platform/pdra_draw.h"
#include "pdra_ports.h"
#include "pstring.h"

namespace {

// The box around every pixel that is not off.
struct Ink {
    int top = 1 << 30, left = 1 << 30, bottom = -1, right = -1;
    bool any() const { return bottom >= 0; }
};

Ink ink_of(const TestPort &p, uint32_t off) {
    Ink k;
    for (int y = 0; y < p.s()->height; ++y)
        for (int x = 0; x < p.s()->width; ++x)
            if (p.at(x, y) != off) {
                k.top = std::min(k.top, y);
                k.left = std::min(k.left, x);
                k.bottom = std::max(k.bottom, y + 1);
                k.right = std::max(k.right, x + 1);
            }
    return k;
}

void use_font(DrawPort *p, const char *name, int16_t points) {
    pdra_set_font_name(p, PStr(name));
    pdra_set_font_size(p, points);
}

class TextFormats : public ::testing::TestWithParam<host_pixel_format> {};

TEST_P(TextFormats, TextSitsOnItsBaselineAndMovesThePen) {
    TestPort p(GetParam(), 60, 200);
    use_font(p, "Arial", 24);
    pdra_set_fore_color(p, 0xFFFFFF);
    pdra_move_to(p, 10, 40);
    const int16_t width = pdra_string_width(p, PStr("HIH"));
    pdra_draw_string(p, PStr("HIH"));
    const Ink k = ink_of(p, 0);
    ASSERT_TRUE(k.any());
    EXPECT_EQ(k.bottom, 40) << "capitals end on the baseline row above v";
    // 24 points at 96 dpi: an em of 32 pixels, capitals about 23 high.
    EXPECT_GE(40 - k.top, 20);
    EXPECT_LE(40 - k.top, 26);
    EXPECT_GE(k.left, 10);
    EXPECT_LE(k.right, 10 + width);
    EXPECT_EQ(p->pen.h, 10 + width) << "the pen moves by the width";
    EXPECT_EQ(p->pen.v, 40);
    // The width is the renderer's measure of the text.
    host_font *f = host_font_open("Arial", 32, HOST_FONT_PIXELS, HOST_FONT_REGULAR);
    EXPECT_EQ(width, host_text_width(f, "HIH"));
    host_font_close(f);
}

INSTANTIATE_TEST_SUITE_P(Formats, TextFormats, ::testing::ValuesIn(kPortFormats),
                         [](const auto &info) { return std::string(info.param == HOST_PIXEL_XRGB8888 ? "xrgb" : info.param == HOST_PIXEL_RGB565 ? "r565" : "r555"); });

TEST(PdraText, EmptyTextDrawsNothingAndKeepsThePen) {
    TestPort p(HOST_PIXEL_XRGB8888, 20, 20);
    pdra_move_to(p, 5, 15);
    pdra_draw_string(p, PStr(""));
    EXPECT_EQ(p->pen.h, 5);
    EXPECT_EQ(pdra_string_width(p, PStr("")), 0);
    EXPECT_FALSE(ink_of(p, 0).any());
}

TEST(PdraText, WidthsFollowTheFontAndItsSize) {
    TestPort p(HOST_PIXEL_XRGB8888, 20, 20);
    use_font(p, "Courier New", 12);
    const int16_t ten = pdra_string_width(p, PStr("iiiiiiiiii"));
    EXPECT_EQ(ten, pdra_string_width(p, PStr("WWWWWWWWWW"))) << "a fixed-pitch face";
    use_font(p, "Courier New", 24);
    const int16_t twice = pdra_string_width(p, PStr("iiiiiiiiii"));
    EXPECT_NEAR(twice, 2 * ten, 10);
    use_font(p, "Arial", 24);
    EXPECT_LT(pdra_string_width(p, PStr("iiiiiiiiii")), pdra_string_width(p, PStr("WWWWWWWWWW")));
    // Line heights grow with the size and hold ascent and descent.
    use_font(p, "Arial", 12);
    const int16_t small = pdra_line_height(p);
    use_font(p, "Arial", 24);
    const int16_t large = pdra_line_height(p);
    EXPECT_GE(small, 16);  // an em of 16 pixels
    EXPECT_NEAR(large, 2 * small, 3);
}

TEST(PdraText, TabsAdvanceToTheNextStop) {
    TestPort p(HOST_PIXEL_XRGB8888, 20, 20);
    use_font(p, "Arial", 12);
    const int16_t a = pdra_string_width(p, PStr("a"));
    const int16_t stop = pdra_string_width(p, PStr("\t"));
    EXPECT_GT(stop, 4 * a);
    EXPECT_EQ(pdra_string_width(p, PStr("a\t")), stop) << "a tab goes to the stop, not a stop further";
    EXPECT_EQ(pdra_string_width(p, PStr("a\tb")), stop + pdra_string_width(p, PStr("b")));
    EXPECT_EQ(pdra_string_width(p, PStr("\t\t")), 2 * stop);
}

TEST(PdraText, MacRomanTextIsDrawn) {
    TestPort p(HOST_PIXEL_XRGB8888, 40, 60);
    use_font(p, "Arial", 18);
    pdra_set_fore_color(p, 0xFFFFFF);
    pdra_move_to(p, 5, 30);
    const PString e_acute[] = {1, 0x8E};  // é in Mac OS Roman
    EXPECT_GT(pdra_string_width(p, e_acute), 0);
    pdra_draw_string(p, e_acute);
    EXPECT_TRUE(ink_of(p, 0).any());
}

TEST(PdraText, CentredTextInTheThreePenModes) {
    const Rect r = {10, 20, 50, 180};
    // Copy: the Rect goes white, the text is centred in it.
    {
        TestPort p(HOST_PIXEL_XRGB8888, 60, 200);
        use_font(p, "Arial", 14);
        pdra_draw_centered_string(p, &r, PStr("Centre"));
        EXPECT_EQ(p.at(20, 10), 0xFFFFFFu);
        EXPECT_EQ(p.at(179, 49), 0xFFFFFFu);
        EXPECT_EQ(p.at(19, 10), 0u);
        // Ink inside the Rect is the black text; find its box.
        Ink k;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (p.at(x, y) != 0xFFFFFFu) {
                    k.top = std::min(k.top, y);
                    k.left = std::min(k.left, x);
                    k.bottom = std::max(k.bottom, y + 1);
                    k.right = std::max(k.right, x + 1);
                }
        ASSERT_TRUE(k.any());
        const int width = pdra_string_width(p, PStr("Centre"));
        EXPECT_NEAR((k.left + k.right) / 2.0, 100, 3);
        EXPECT_NEAR(k.right - k.left, width, 3);
        EXPECT_NEAR((k.top + k.bottom) / 2.0, 30, 4);
    }
    // XOR: no white fill; the text's pixels are inverted, twice restores.
    {
        TestPort p(HOST_PIXEL_RGB565, 60, 200);
        use_font(p, "Arial", 14);
        pdra_set_pen_mode(p, PDRA_PEN_XOR);
        pdra_draw_centered_string(p, &r, PStr("Centre"));
        const Ink k = ink_of(p, 0);
        ASSERT_TRUE(k.any());
        EXPECT_EQ(p.at(20, 10), 0u) << "no fill";
        for (int y = k.top; y < k.bottom; ++y)
            for (int x = k.left; x < k.right; ++x) ASSERT_TRUE(p.at(x, y) == 0 || p.at(x, y) == 0xFFFFu);
        pdra_draw_centered_string(p, &r, PStr("Centre"));
        EXPECT_FALSE(ink_of(p, 0).any());
    }
    // Merge: the text alone in the foreground colour, no fill.
    {
        TestPort p(HOST_PIXEL_XRGB8888, 60, 200);
        use_font(p, "Arial", 14);
        pdra_set_fore_color(p, 0xFFFFFF);
        pdra_set_pen_mode(p, PDRA_PEN_MERGE);
        pdra_draw_centered_string(p, &r, PStr("Centre"));
        const Ink k = ink_of(p, 0);
        ASSERT_TRUE(k.any());
        EXPECT_GT(k.left, r.left + 20);
        EXPECT_EQ(p.at(20, 10), 0u);
    }
}

TEST(PdraText, TextIsCutToTheClip) {
    TestPort p(HOST_PIXEL_XRGB8888, 40, 100);
    use_font(p, "Arial", 18);
    pdra_set_fore_color(p, 0xFFFFFF);
    p->clip = Rect{0, 0, 40, 20};
    pdra_move_to(p, 5, 30);
    pdra_draw_string(p, PStr("WWWWWW"));
    const Ink k = ink_of(p, 0);
    ASSERT_TRUE(k.any());
    EXPECT_LE(k.right, 20);
}

} // namespace
