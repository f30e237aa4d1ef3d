// Measuring and drawing lines of text with a font's glyph cache.
#include "font_internal.h"

#include <algorithm>

using host_text::Glyph;
using host_text::GlyphFor;

namespace {

// Mixes two 0x00RRGGBB colours by coverage (0..255).
inline uint32_t Mix(uint32_t dst, uint32_t colour, unsigned alpha) {
    // The two weights sum to 255, so a channel cannot overflow its byte. Alpha 255 gives exactly
    // colour and alpha 0 exactly dst.
    unsigned inverse = 255 - alpha;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        unsigned d = (dst >> shift) & 0xFF;
        unsigned s = (colour >> shift) & 0xFF;
        // Adding 127 rounds the division to nearest instead of down. With s = 200, d = 100 and
        // alpha = 128 the sum is 38300, plus 127 is 38427, which gives 150.
        out |= ((s * alpha + d * inverse + 127) / 255) << shift;
    }
    return out;
}

// Repeats each channel's high bits in its low bits so that full intensity stays full: 31 becomes
// 248 | 7 = 255, where a plain shift would stop at 248.
inline uint32_t From565(uint16_t p) {
    uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}
// Keeps the top 5, 6 and 5 bits of the channels and drops the rest, so a pixel widened by From565
// comes back unchanged.
inline uint16_t To565(uint32_t c) {
    return static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}
inline uint32_t From555(uint16_t p) {
    uint32_t r = (p >> 10) & 0x1F, g = (p >> 5) & 0x1F, b = p & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
}
// The counterpart of From555. Bit 15 is ignored on reading and comes out clear here.
inline uint16_t To555(uint32_t c) {
    return static_cast<uint16_t>(((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F));
}

// Puts one pixel of coverage alpha (1..255) into row at column x.
inline void Plot(host_pixel_format format, uint8_t *row, int x, uint32_t colour, unsigned alpha) {
    switch (format) {
    case HOST_PIXEL_XRGB8888: {
        auto *p = reinterpret_cast<uint32_t *>(row) + x;
        // Full coverage needs no blend. The top byte is masked off both ways so that it cannot
        // leak into the colour.
        uint32_t rgb = alpha == 255 ? colour & 0xFFFFFF : Mix(*p & 0xFFFFFF, colour, alpha);
        *p = (*p & 0xFF000000u) | rgb;  // the X byte stays
        break;
    }
    case HOST_PIXEL_RGB565: {
        auto *p = reinterpret_cast<uint16_t *>(row) + x;
        *p = To565(alpha == 255 ? colour : Mix(From565(*p), colour, alpha));
        break;
    }
    case HOST_PIXEL_RGB555: {
        auto *p = reinterpret_cast<uint16_t *>(row) + x;
        *p = To555(alpha == 255 ? colour : Mix(From555(*p), colour, alpha));
        break;
    }
    case HOST_PIXEL_INDEX8:
        // Here colour is a palette index, which cannot be blended, so coverage becomes a yes or no
        // at the halfway point: 127 leaves the pixel, 128 writes it.
        if (alpha >= 128) row[x] = static_cast<uint8_t>(colour);
        break;
    }
}

// Draws the part of the glyph that lies inside clip, with x and y as the bitmap's top left corner
// on the surface. No surface bounds are checked here, so clip must already lie within the surface,
// as host_text_draw arranges. Without overlap the loops do not run.
void Blit(host_surface *s, const host_rect &clip, const Glyph &glyph, int x, int y, uint32_t colour) {
    int x0 = std::max(x, clip.x), x1 = std::min(x + glyph.width, clip.x + clip.w);
    int y0 = std::max(y, clip.y), y1 = std::min(y + glyph.height, clip.y + clip.h);
    for (int row = y0; row < y1; row++) {
        uint8_t *line = s->pixels + static_cast<ptrdiff_t>(row) * s->pitch;
        // Shifted back by x so that cover can be indexed by surface column: with x = 10, column 12
        // reads the third byte of the glyph's row.
        const uint8_t *cover = glyph.coverage.data() + static_cast<ptrdiff_t>(row - y) * glyph.width - x;
        for (int col = x0; col < x1; col++) {
            if (unsigned alpha = cover[col]) Plot(s->format, line, col, colour, alpha);
        }
    }
}

}  // namespace

// Adds up the advances that host_text_draw would move the pen by. Control characters below 0x20
// add nothing, so a newline does not start a second line. Empty text still reports the font's
// vertical metrics, while a null font gives all zeros.
host_text_extent host_text_measure(host_font *font, std::string_view utf8) {
    host_text_extent extent{};
    if (!font) return extent;
    // Needed even for measuring, since GlyphFor may render a glyph and add it to the cache.
    std::lock_guard<std::mutex> hold(font->lock);
    size_t pos = 0;
    while (pos < utf8.size()) {
        uint32_t cp = host_utf8_next(utf8, &pos);
        if (cp < 0x20) continue;
        extent.advance += GlyphFor(font, cp).advance;
    }
    extent.ascent = font->metrics.ascent;
    extent.descent = font->metrics.descent;
    extent.line_height = font->metrics.line_height;
    return extent;
}

int host_text_width(host_font *font, std::string_view utf8) { return host_text_measure(font, utf8).advance; }

// Draws one line with y as the baseline and x as the starting pen position, and returns how far
// the pen moved. A null clip means the whole surface.
int host_text_draw(host_surface *surface, const host_rect *clip, host_font *font, int x, int y,
                   std::string_view utf8, uint32_t colour) {
    if (!font || !surface || !surface->pixels) return 0;
    host_rect area{0, 0, surface->width, surface->height};
    // Cuts the caller's rectangle down to the surface, which Blit relies on. On a surface 100
    // wide, a clip with x = -10 and w = 50 becomes x = 0, w = 40. A clip wholly outside ends with
    // a size of 0.
    if (clip) {
        int left = std::max(0, clip->x), top = std::max(0, clip->y);
        int right = std::min(surface->width, clip->x + clip->w);
        int bottom = std::min(surface->height, clip->y + clip->h);
        area = host_rect{left, top, std::max(0, right - left), std::max(0, bottom - top)};
    }
    std::lock_guard<std::mutex> hold(font->lock);
    int pen = x;
    size_t pos = 0;
    while (pos < utf8.size()) {
        uint32_t cp = host_utf8_next(utf8, &pos);
        if (cp < 0x20) continue;
        const Glyph &glyph = GlyphFor(font, cp);
        // Glyphs without pixels, such as a space, skip the blit, but the pen still advances below.
        // The result therefore does not depend on the clip and matches host_text_width.
        if (area.w > 0 && area.h > 0 && glyph.width > 0) Blit(surface, area, glyph, pen + glyph.left, y - glyph.top, colour);
        pen += glyph.advance;
    }
    return pen - x;
}
