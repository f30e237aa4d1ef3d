// Measuring and drawing lines of text with a font's glyph cache.
#include "font_internal.h"

#include <algorithm>

using host_text::Glyph;
using host_text::GlyphFor;

namespace {

// Mixes colour into one XRGB pixel by coverage (0..255); the X byte stays.
inline uint32_t Blend(uint32_t dst, uint32_t colour, unsigned alpha) {
    if (alpha == 255) return (dst & 0xFF000000u) | (colour & 0x00FFFFFFu);
    unsigned inverse = 255 - alpha;
    uint32_t out = dst & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        unsigned d = (dst >> shift) & 0xFF;
        unsigned s = (colour >> shift) & 0xFF;
        out |= ((s * alpha + d * inverse + 127) / 255) << shift;
    }
    return out;
}

void Blit(const HostTextCanvas &canvas, const HostTextRect &clip, const Glyph &glyph, int x, int y,
          uint32_t colour) {
    int x0 = std::max(x, clip.left), x1 = std::min(x + glyph.width, clip.right);
    int y0 = std::max(y, clip.top), y1 = std::min(y + glyph.height, clip.bottom);
    for (int row = y0; row < y1; row++) {
        auto *line = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(canvas.pixels) +
                                                  static_cast<ptrdiff_t>(row) * canvas.pitch);
        const uint8_t *cover = glyph.coverage.data() + static_cast<ptrdiff_t>(row - y) * glyph.width - x;
        for (int col = x0; col < x1; col++) {
            unsigned alpha = cover[col];
            if (alpha) line[col] = Blend(line[col], colour, alpha);
        }
    }
}

}  // namespace

HostTextExtent host_text_measure(HostFont *font, std::string_view utf8) {
    HostTextExtent extent{};
    if (!font) return extent;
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

int host_text_draw(const HostTextCanvas *canvas, const HostTextRect *clip, HostFont *font, int x, int y,
                   std::string_view utf8, uint32_t colour) {
    if (!font || !canvas || !canvas->pixels) return 0;
    HostTextRect area{0, 0, canvas->width, canvas->height};
    if (clip) {
        area.left = std::max(area.left, clip->left);
        area.top = std::max(area.top, clip->top);
        area.right = std::min(area.right, clip->right);
        area.bottom = std::min(area.bottom, clip->bottom);
    }
    std::lock_guard<std::mutex> hold(font->lock);
    int pen = x;
    size_t pos = 0;
    while (pos < utf8.size()) {
        uint32_t cp = host_utf8_next(utf8, &pos);
        if (cp < 0x20) continue;
        const Glyph &glyph = GlyphFor(font, cp);
        if (area.left < area.right && area.top < area.bottom && glyph.width > 0)
            Blit(*canvas, area, glyph, pen + glyph.left, y - glyph.top, colour);
        pen += glyph.advance;
    }
    return pen - x;
}
