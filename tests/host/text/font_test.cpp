// Fonts by name and size, measuring and antialiased drawing into XRGB pixels.
#include "host/text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Lets FontPtr close its font on leaving scope, including when an ASSERT returns early. unique_ptr
// does not call it for a null pointer.
struct FontCloser {
    void operator()(host_font *font) const { host_font_close(font); }
};
using FontPtr = std::unique_ptr<host_font, FontCloser>;

FontPtr Open(const char *name, double size, host_font_unit unit = HOST_FONT_PIXELS, unsigned style = 0) {
    return FontPtr(host_font_open(name, size, unit, style));
}

std::string FileName(const host_font *font) {
    std::string path = host_font_file(font);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
    return path.substr(path.rfind('/') + 1);
}

// The lookup ignores case, as "arial" shows. Geneva and the empty name both end at DejaVu Sans,
// and the style still applies there: the empty name in bold gives the bold file.
TEST(HostFont, NamesPickTheirFiles) {
    struct Case {
        const char *name;
        unsigned style;
        const char *file;
    } cases[] = {
        {"Arial", HOST_FONT_REGULAR, "LiberationSans-Regular.ttf"},
        {"arial", HOST_FONT_BOLD, "LiberationSans-Bold.ttf"},
        {"MS Sans Serif", HOST_FONT_REGULAR, "LiberationSans-Regular.ttf"},
        {"Courier New", HOST_FONT_BOLD, "LiberationMono-Bold.ttf"},
        {"Courier", HOST_FONT_ITALIC, "LiberationMono-Italic.ttf"},
        {"Times New Roman", HOST_FONT_BOLD | HOST_FONT_ITALIC, "LiberationSerif-BoldItalic.ttf"},
        {"Geneva", HOST_FONT_REGULAR, "DejaVuSans.ttf"},
        {"", HOST_FONT_BOLD, "DejaVuSans-Bold.ttf"},
    };
    for (const Case &c : cases) {
        FontPtr font = Open(c.name, 12, HOST_FONT_PIXELS, c.style);
        ASSERT_TRUE(font) << c.name;
        EXPECT_EQ(FileName(font.get()), c.file) << c.name;
    }
    // A null name is accepted and picks the same face as an empty one.
    FontPtr null_name(host_font_open(nullptr, 12, HOST_FONT_PIXELS, 0));
    ASSERT_TRUE(null_name);
    EXPECT_EQ(FileName(null_name.get()), "DejaVuSans.ttf");
}

TEST(HostFont, SizesInPointsPixelsAndCells) {
    struct Case {
        double size;
        host_font_unit unit;
        // The em in whole pixels after conversion. 8 pt is 8 * 96 / 72 = 10.67, rounded to 11; a
        // negative size counts by its magnitude; 0 is raised to 1; a 16-pixel cell gives 16 * 2048
        // / 2288 = 14.3, so 14.
        int em;
    } cases[] = {
        {8, HOST_FONT_POINTS, 11},  // 8 pt at 96 dpi
        {12, HOST_FONT_POINTS, 16},
        {11, HOST_FONT_PIXELS, 11},
        {-11, HOST_FONT_PIXELS, 11},
        {0, HOST_FONT_PIXELS, 1},
        {16, HOST_FONT_CELL_PIXELS, 14},  // Arial's cell is 2288 of its 2048 units
    };
    for (const Case &c : cases) {
        FontPtr font = Open("Arial", c.size, c.unit);
        ASSERT_TRUE(font);
        host_font_metrics m = host_font_get_metrics(font.get());
        EXPECT_EQ(m.em, c.em) << c.size;
        // Tiny sizes are left out because rounding breaks the proportions: at em 1 the upper bound
        // is 3 / 2 = 1, which one pixel each of ascent and descent would already exceed.
        if (c.em > 4) {
            EXPECT_GT(m.ascent, m.descent);
            EXPECT_GT(m.descent, 0);
            EXPECT_GE(m.line_height, m.ascent + m.descent);
            EXPECT_LE(m.ascent + m.descent, c.em * 3 / 2);
        }
    }
}

TEST(HostFont, Measuring) {
    FontPtr mono = Open("Courier New", 12);
    FontPtr sans = Open("Arial", 12);
    FontPtr bold = Open("Arial", 12, HOST_FONT_PIXELS, HOST_FONT_BOLD);
    int cell = host_text_width(mono.get(), "0");
    EXPECT_EQ(cell, 7);  // 0.6 em, hinted to whole pixels
    // Narrow and wide letters both take one cell in the monospaced face; the next check shows that
    // the proportional face tells them apart.
    EXPECT_EQ(host_text_width(mono.get(), "iiii"), 4 * cell);
    EXPECT_EQ(host_text_width(mono.get(), "WWWW"), 4 * cell);
    EXPECT_LT(host_text_width(sans.get(), "iiii"), host_text_width(sans.get(), "WWWW"));
    EXPECT_GT(host_text_width(bold.get(), "Speed: 2410"), host_text_width(sans.get(), "Speed: 2410"));
    // No kerning: the width of a text is the sum of its characters.
    EXPECT_EQ(host_text_width(sans.get(), "AV"), host_text_width(sans.get(), "A") + host_text_width(sans.get(), "V"));
    EXPECT_EQ(host_text_width(sans.get(), ""), 0);
    EXPECT_EQ(host_text_width(sans.get(), "a\r\n\tb"), host_text_width(sans.get(), "ab"));  // controls take no room
    EXPECT_GT(host_text_width(sans.get(), "\xe2\x98\xba"), 0);  // from the fallback face
    EXPECT_GT(host_text_width(sans.get(), "\xff\xfe"), 0);      // malformed bytes show as U+FFFD

    host_text_extent extent = host_text_measure(sans.get(), "Kbps");
    host_font_metrics metrics = host_font_get_metrics(sans.get());
    // The vertical extent comes from the font and not from the letters measured, so lines of
    // different text can share one spacing.
    EXPECT_EQ(extent.ascent, metrics.ascent);
    EXPECT_EQ(extent.descent, metrics.descent);
    EXPECT_EQ(extent.line_height, metrics.line_height);
    // A null font measures as 0 instead of failing.
    EXPECT_EQ(host_text_width(nullptr, "x"), 0);
}

// A white XRGB surface whose rows are longer than its width: the padding
// must never be touched.
struct Canvas {
    static constexpr uint32_t kWhite = 0xFFFFFFFF;
    // Differs from white and from the colours drawn here, so a write into the padding shows up.
    static constexpr uint32_t kPad = 0x12345678;
    int width, height, stride;
    std::vector<uint32_t> pixels;
    host_surface surface{};
    // Members are initialised in the order they are declared, so stride has to stay above pixels,
    // whose size depends on it.
    Canvas(int w, int h) : width(w), height(h), stride(w + 3), pixels(static_cast<size_t>(stride) * h, kWhite) {
        for (int y = 0; y < h; y++)
            for (int x = w; x < stride; x++) at(x, y) = kPad;
        surface.format = HOST_PIXEL_XRGB8888;
        surface.width = w;
        surface.height = h;
        // The pitch is in bytes while stride is in pixels: a canvas 60 wide has a stride of 63 and
        // a pitch of 252.
        surface.pitch = stride * 4;
        // Points into the canvas's own vector. Resizing pixels would leave it dangling, and a
        // copied Canvas would still draw into the original's buffer.
        surface.pixels = reinterpret_cast<uint8_t *>(pixels.data());
    }
    uint32_t &at(int x, int y) { return pixels[static_cast<size_t>(y) * stride + x]; }

    // The inked box (pixels that are no longer white) and its kinds of ink.
    struct Ink {
        // Starts as an inverted box, so the first inked pixel sets all four sides. right and
        // bottom are exclusive, and a right of -1 means that nothing was drawn.
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
        int solid = 0, partial = 0;
    };
    Ink ink(uint32_t colour) {
        Ink result;
        for (int y = 0; y < height; y++) {
            // Runs to stride and not to width, so that each call also checks the padding, even
            // when there is no ink.
            for (int x = 0; x < stride; x++) {
                uint32_t p = at(x, y);
                if (x >= width) {
                    EXPECT_EQ(p, kPad);
                    continue;
                }
                if (p == kWhite) continue;
                EXPECT_EQ(p >> 24, 0xFFu);  // the X byte stays
                result.left = std::min(result.left, x);
                result.right = std::max(result.right, x + 1);
                result.top = std::min(result.top, y);
                result.bottom = std::max(result.bottom, y + 1);
                // Solid pixels match the colour exactly and partial ones are blends with the
                // background. White text would not be counted, since white pixels are skipped
                // above.
                if ((p & 0xFFFFFF) == colour) result.solid++;
                else result.partial++;
            }
        }
        return result;
    }
};

TEST(HostTextDraw, InkSitsOnTheBaselineInTheColour) {
    FontPtr font = Open("Arial", 20);
    host_font_metrics m = host_font_get_metrics(font.get());
    Canvas canvas(120, 40);
    const uint32_t navy = 0x000080;
    // The y of 30 is the baseline, not the top of the text: ink may reach up by the ascent and
    // down by the descent. The result is the advance, which must agree with host_text_width.
    int advance = host_text_draw(&canvas.surface, nullptr, font.get(), 10, 30, "File: x", navy);
    EXPECT_EQ(advance, host_text_width(font.get(), "File: x"));
    Canvas::Ink ink = canvas.ink(navy);
    EXPECT_GT(ink.solid, 10);    // stems covered fully take the colour exactly
    EXPECT_GT(ink.partial, 10);  // edges are antialiased
    EXPECT_GE(ink.left, 10);
    // One pixel of slack, since an antialiased edge may reach past the advance.
    EXPECT_LE(ink.right, 10 + advance + 1);
    EXPECT_GE(ink.top, 30 - m.ascent);
    EXPECT_LE(ink.bottom, 30 + m.descent);
    EXPECT_LE(ink.bottom, 31);  // "File: x" has no descenders
}

TEST(HostTextDraw, ClipAndSurfaceEdgesBoundTheInk) {
    FontPtr font = Open("Times New Roman", 24);
    struct Case {
        host_rect clip;
        int x, y;
    } cases[] = {
        {{20, 5, 20, 20}, 5, 22},
        {{-50, -50, 550, 550}, -7, 10},  // clip beyond the surface, text off its top-left
        {{0, 0, 60, 30}, 45, 40},        // text off the bottom-right
        {{30, 10, 0, 10}, 5, 22},        // empty clip
        {{30, 10, -5, 10}, 5, 22},       // negative width
    };
    for (const Case &c : cases) {
        Canvas canvas(60, 30);
        host_text_draw(&canvas.surface, &c.clip, font.get(), c.x, c.y, "Wgy\xc3\xa9", 0xFF0000);
        Canvas::Ink ink = canvas.ink(0xFF0000);
        // The padding has already been checked by ink() at this point. For an empty clip any ink
        // would fail below: left would have to be at least 30 and right at most 30, yet right is
        // always greater than left.
        if (ink.right < 0) continue;  // nothing visible is fine
        // The ink must lie in the overlap of clip and surface. The first case allows x from 20 up
        // to 40 and y from 5 up to 25; the second is limited by the 60 by 30 surface.
        EXPECT_GE(ink.left, std::max(c.clip.x, 0));
        EXPECT_GE(ink.top, std::max(c.clip.y, 0));
        EXPECT_LE(ink.right, std::min(c.clip.x + c.clip.w, 60));
        EXPECT_LE(ink.bottom, std::min(c.clip.y + c.clip.h, 30));
    }
    Canvas canvas(60, 30);
    host_rect clip{20, 5, 20, 20};
    host_text_draw(&canvas.surface, &clip, font.get(), 5, 22, "WWWW", 0xFF0000);
    // Guards against the loop above passing because nothing is ever drawn.
    EXPECT_GT(canvas.ink(0xFF0000).solid, 0);  // the clip shows part of it
}

TEST(HostTextDraw, SameTextSamePixels) {
    FontPtr font = Open("Courier New", 12);
    Canvas a(80, 20), b(80, 20);
    host_text_draw(&a.surface, nullptr, font.get(), 2, 14, "2410", 0x000080);
    // Drawn digit by digit at the monospaced advance, the pixels are the same.
    int x = 2;
    // Each call returns its advance, which places the next digit: with a cell of 7 pixels x goes
    // 2, 9, 16, 23. It works because advances are whole pixels and there is no kerning.
    for (const char *digit : {"2", "4", "1", "0"}) x += host_text_draw(&b.surface, nullptr, font.get(), x, 14, digit, 0x000080);
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST(HostTextDraw, SixteenAndEightBitSurfaces) {
    FontPtr font = Open("Arial", 16);
    struct Case {
        host_pixel_format format;
        // background and expected_solid are pixel values as stored, while colour is what the
        // caller passes: 0xRRGGBB for the 16-bit formats and a palette index for INDEX8. Full red
        // is stored as 0xF800 in RGB565, full green as 0x03E0 in RGB555.
        uint32_t background, colour, expected_solid;
    } cases[] = {
        {HOST_PIXEL_RGB565, 0xFFFF, 0xFF0000, 0xF800},
        {HOST_PIXEL_RGB555, 0x7FFF, 0x00FF00, 0x03E0},
        {HOST_PIXEL_INDEX8, 7, 200, 200},
    };
    for (const Case &c : cases) {
        host_surface *s = host_surface_create(c.format, 40, 20);
        ASSERT_NE(s, nullptr);
        host_rect all{0, 0, 40, 20};
        // The fill also takes 0xRRGGBB for 16-bit surfaces, so white is passed here and is stored
        // as 0xFFFF or 0x7FFF, the background values of the table.
        host_surface_fill_rect(s, &all, c.format == HOST_PIXEL_INDEX8 ? c.background : 0xFFFFFF);
        host_text_draw(s, nullptr, font.get(), 2, 15, "HI", c.colour);
        int bytes = host_pixel_bytes(c.format);
        int solid = 0, partial = 0;
        for (int y = 0; y < s->height; y++) {
            for (int x = 0; x < s->width; x++) {
                const uint8_t *p = s->pixels + y * s->pitch + x * bytes;
                // 16-bit pixels are stored low byte first: 0x00 0xF8 reads as 0xF800.
                uint32_t v = bytes == 2 ? uint32_t(p[0] | p[1] << 8) : p[0];
                if (v == c.expected_solid) solid++;
                else if (v != c.background) partial++;
            }
        }
        EXPECT_GT(solid, 10) << c.format;
        // An average of two palette indexes is not a colour between them, so each pixel is either
        // the text index or the untouched background.
        if (c.format == HOST_PIXEL_INDEX8) {
            EXPECT_EQ(partial, 0);  // no blending through a palette
        } else {
            EXPECT_GT(partial, 0);
        }
        host_surface_destroy(s);
    }
}

}  // namespace
