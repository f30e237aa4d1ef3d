// Port text through the host's text renderer: the port's font (name and
// size in points at 96 dpi, normal weight), line heights and widths, text on
// its baseline at the pen position and text centred in a Rect. Texts are
// Mac OS Roman bytes, turned into UTF-8 for the renderer; tabs advance to
// the next stop of eight average character widths from the text's start.
#include <algorithm>
#include <cmath>
#include <string>

#include "host/charset.h"
#include "host/text.h"
#include "platform/pdra_draw_internal.h"

namespace {

constexpr int kDotsPerInch = 96;

// The port's font, made again when its name or size changed.
host_font *font_of(DrawPort *port) {
    PortDrawing *d = pdra_drawing_of(port);
    if (d->font && !(port->flags & PORT_FLAG_FONT_STALE)) return d->font;
    host_font_close(d->font);
    const int points = port->font_size > 0 ? port->font_size : 12;
    const double pixels = std::floor(points * double(kDotsPerInch) / 72.0 + 0.5);
    std::string name(reinterpret_cast<const char *>(port->font_name + 1), std::min<size_t>(port->font_name[0], 63));
    d->font = host_font_open(name.c_str(), pixels, HOST_FONT_PIXELS, HOST_FONT_REGULAR);
    port->flags &= int16_t(~PORT_FLAG_FONT_STALE);
    return d->font;
}

std::string utf8_of(const char *text, size_t n) {
    std::string out(n * 3 + 1, '\0');
    const size_t len = host_to_utf8(HOST_CHARSET_MAC_ROMAN, text, n, out.data(), out.size());
    out.resize(std::min(len, out.size() - 1));
    return out;
}

int tab_stop(host_font *font) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const int average = (host_text_width(font, alphabet) + 26) / 52;
    return 8 * std::max(average, 1);
}

// Lays the text out on one line: calls draw(piece, x) for each run between
// tabs (x from the text's start) and returns the whole width.
template <typename Draw> int lay_out(host_font *font, const PString *text, Draw draw) {
    const char *p = reinterpret_cast<const char *>(text + 1);
    const size_t n = text[0];
    int x = 0, stop = 0;
    size_t start = 0;
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && p[i] != '\t') continue;
        if (i > start) {
            const std::string piece = utf8_of(p + start, i - start);
            draw(piece, x);
            x += host_text_width(font, piece);
        }
        if (i < n) {
            if (!stop) stop = tab_stop(font);
            x = (x / stop + 1) * stop;
        }
        start = i + 1;
    }
    return x;
}

host_rect host_rect_of(const Rect &r) { return host_rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; }

} // namespace

int16_t pdra_line_height(DrawPort *port) {
    PdraDraw d(port);
    if (!d) return port->font_size;
    host_font *font = font_of(port);
    if (!font) return port->font_size;
    return int16_t(host_font_get_metrics(font).line_height);
}

int16_t pdra_string_width(DrawPort *port, const PString *text) {
    if (!text || text[0] == 0) return 0;
    PdraDraw d(port);
    if (!d) return 0;
    host_font *font = font_of(port);
    if (!font) return 0;
    return int16_t(lay_out(font, text, [](const std::string &, int) {}));
}

void pdra_draw_string(DrawPort *port, const PString *text) {
    if (!text || text[0] == 0) return;
    PdraDraw d(port);
    if (!d) return;
    host_font *font = font_of(port);
    if (!font) return;
    host_surface *s = d.surface();
    const host_rect clip = host_rect_of(d.clip());
    const int x0 = port->pen.h - port->origin.h, baseline = port->pen.v - port->origin.v;
    const int width = lay_out(font, text, [&](const std::string &piece, int x) {
        host_text_draw(s, &clip, font, x0 + x, baseline, piece, port->fore_colour & 0xFFFFFF);
    });
    port->pen.h = int16_t(port->pen.h + width);
}

void pdra_draw_centered_string(DrawPort *port, const Rect *r, const PString *text) {
    const int16_t mode = port->pen_mode;
    if (mode != PDRA_PEN_COPY && mode != PDRA_PEN_XOR && mode != PDRA_PEN_MERGE) return;
    PdraDraw d(port);
    if (!d) return;
    host_font *font = font_of(port);
    if (!font) return;
    host_surface *s = d.surface();
    const Rect clip_r = d.clip(), at = pdra_to_surface(port, *r);
    const host_rect clip = host_rect_of(clip_r);
    const host_font_metrics m = host_font_get_metrics(font);
    const int width = text ? lay_out(font, text, [](const std::string &, int) {}) : 0;
    const int height = m.ascent + m.descent;
    const int left = (at.left + at.right) / 2 - width / 2, top = (at.top + at.bottom) / 2 - height / 2;
    if (mode == PDRA_PEN_COPY) pdra_surface_fill(s, &clip_r, &at, pdra_color_to_pixel(s->format, 0xFFFFFF));
    if (!text || text[0] == 0 || width <= 0) return;
    if (mode != PDRA_PEN_XOR) {
        lay_out(font, text, [&](const std::string &piece, int x) {
            host_text_draw(s, &clip, font, left + x, top + m.ascent, piece, port->fore_colour & 0xFFFFFF);
        });
        return;
    }
    // XOR: the text in white on black, then every pixel the text covers (at
    // least half) is inverted in the port.
    host_surface *mask = host_surface_create(HOST_PIXEL_XRGB8888, width, std::max(height, 1));
    if (!mask) return;
    lay_out(font, text, [&](const std::string &piece, int x) {
        host_text_draw(mask, nullptr, font, x, m.ascent, piece, 0xFFFFFF);
    });
    for (int y = 0; y < mask->height; ++y)
        for (int x = 0; x < mask->width; ++x) {
            if (((host_surface_get_rgb(mask, x, y) >> 8) & 0xFF) < 128) continue;
            const Rect one = {int16_t(top + y), int16_t(left + x), int16_t(top + y + 1), int16_t(left + x + 1)};
            pdra_surface_invert(s, &clip_r, &one);
        }
    host_surface_destroy(mask);
}
