/*
 * Draws 8-bit palette pixels straight into the surface of an SCanvasDC and then shows the changed
 * area. Shapes go down to FillEdges, which clips and hands whole rows to FillClipped; Line builds
 * on it through Dot, and Polygon uses both FillEdges and Line. Blit and Stretch copy pixels from
 * another surface and do their own clipping. Pixels are written first and Touched is called last,
 * because it presents what the surface holds at that moment.
 */
#include "VCanvas.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SWindowDC.h"
#include "host/charset.h"
#include "host/text.h"

void VCanvas::DrawText(const char *, int32_t, int32_t, int32_t) {}

namespace CanvasDraw {

namespace {

// The default font of a drawing context: a 16-pixel cell, as the system
// font of the 256-colour displays the framework ran on.
host_font *DefaultFont() {
    // Opened on the first call and kept for later ones. A failed open is remembered too, and Text
    // then draws nothing for contexts without a font.
    static host_font *font = host_font_open("System", 16, HOST_FONT_CELL_PIXELS, HOST_FONT_BOLD);
    return font;
}

// Higher bits are dropped: 300 becomes 44, and -1 becomes 255.
uint8_t Index(int32_t colour) { return static_cast<uint8_t>(colour & 0xFF); }

// Fills [x0, x1) x [y0, y1) already clipped.
void FillClipped(host_surface *s, uint8_t c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The row offset is widened before the multiplication so that it is not computed in 32 bits.
    for (int32_t y = y0; y < y1; ++y) std::memset(s->pixels + static_cast<intptr_t>(y) * s->pitch + x0, c, x1 - x0);
}

// Fills a rectangle given by its edges (exclusive right and bottom) clipped
// to the surface; answers false when nothing is left.
bool FillEdges(host_surface *s, uint8_t c, int64_t l, int64_t t, int64_t r, int64_t b) {
    // The edges are 64-bit so that callers can add a width or a pixel to any int32 coordinate
    // without overflow. Clipping comes before the narrowing casts below, which therefore always
    // fit.
    l = std::max<int64_t>(l, 0);
    t = std::max<int64_t>(t, 0);
    r = std::min<int64_t>(r, s->width);
    b = std::min<int64_t>(b, s->height);
    if (r <= l || b <= t) return false;
    FillClipped(s, c, static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                static_cast<int32_t>(b));
    return true;
}

// One pen dot of the given width centred on (x, y).
void Dot(host_surface *s, uint8_t c, int64_t x, int64_t y, int32_t width) {
    int32_t w = std::max(width, 1);
    // An odd width is centred, an even one leans right and down: at x = 10, width 3 covers 9 to 11
    // and width 2 covers 10 and 11.
    int64_t l = x - (w - 1) / 2, t = y - (w - 1) / 2;
    FillEdges(s, c, l, t, l + w, t + w);
}

}  // namespace

void Touched(SCanvasDC &dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Edges come in exclusive, while Present takes a corner and a size. Memory surfaces have no
    // window, so nothing happens for them.
    if (dc.window && right > left && bottom > top) dc.window->Present(left, top, right - left, bottom - top);
}

void Fill(SCanvasDC &dc, int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!dc.surface) return;
    if (FillEdges(dc.surface, Index(colour), left, top, right, bottom)) Touched(dc, left, top, right, bottom);
}

void Frame(SCanvasDC &dc, int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!dc.surface || right <= left || bottom <= top) return;
    host_surface *s = dc.surface;
    uint8_t c = Index(colour);
    int64_t l = left, t = top, r = right, b = bottom;
    // Top, bottom, left, right. The strips overlap at the corners, which is harmless because they
    // write the same index. Each strip is clipped separately, so a side that lies off the surface
    // does not appear at its edge.
    FillEdges(s, c, l, t, r, t + 1);
    FillEdges(s, c, l, b - 1, r, b);
    FillEdges(s, c, l, t, l + 1, b);
    FillEdges(s, c, r - 1, t, r, b);
    Touched(dc, left, top, right, bottom);
}

void Line(SCanvasDC &dc, int32_t colour, int32_t width, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!dc.surface) return;
    // Example: (0, 0) to (3, 1) gives dx = 3, dy = -1, err = 2 and three steps, which put dots at
    // (0, 0), (1, 0) and (2, 1). A line whose ends coincide has no steps and draws nothing.
    uint8_t c = Index(colour);
    // Bresenham from the start up to the end point, which is not drawn.
    int64_t x = x1, y = y1, dx = std::llabs(int64_t(x2) - x1), dy = -std::llabs(int64_t(y2) - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int64_t err = dx + dy;
    // Points far outside the surface are walked only while they can still
    // reach it: a line is at most as long as its larger extent.
    int64_t steps = std::max(dx, -dy);
    int64_t limit = int64_t(dc.surface->width) + dc.surface->height + 4LL * std::max(width, 1);
    for (int64_t i = 0; i < steps; ++i) {
        // This skips only the drawing. x, y and err advance regardless, so a line that starts far
        // away enters the surface at the right place.
        if (x >= -limit && y >= -limit && x <= dc.surface->width + limit && y <= dc.surface->height + limit)
            Dot(dc.surface, c, x, y, width);
        // Taken once per step, because both tests must see the error as it was before either one
        // changes it.
        int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    // The pen reaches at most width pixels beyond the ends, so the shown area is widened by that
    // much, with one more for the exclusive edges.
    int32_t pad = std::max(width, 1);
    Touched(dc, std::min(x1, x2) - pad, std::min(y1, y2) - pad, std::max(x1, x2) + pad + 1,
            std::max(y1, y2) + pad + 1);
}

void Polygon(SCanvasDC &dc, int32_t colour, int32_t width, int32_t pointCount, const SPoint *points) {
    if (!dc.surface || pointCount < 2 || !points) return;
    host_surface *s = dc.surface;
    int32_t minY = INT32_MAX, maxY = INT32_MIN, minX = INT32_MAX, maxX = INT32_MIN;
    for (int32_t i = 0; i < pointCount; ++i) {
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
    }
    // The interior under the nonzero winding rule, sampled at pixel centres.
    std::vector<std::pair<double, int>> crossings;
    // Only rows on the surface are scanned, however far the polygon extends beyond it.
    int32_t y0 = std::max(minY, 0), y1 = std::min(maxY, s->height - 1);
    uint8_t brush = Index(dc.brushColour);
    for (int32_t y = y0; y <= y1; ++y) {
        double cy = y + 0.5;
        crossings.clear();
        for (int32_t i = 0; i < pointCount; ++i) {
            // The modulo joins the last point back to the first, so callers need not repeat the
            // first point.
            const SPoint &a = points[i], &b = points[(i + 1) % pointCount];
            // A horizontal edge crosses no row centre and would divide by zero below.
            if (a.y == b.y) continue;
            bool up = a.y < b.y;
            double lo = up ? a.y : b.y, hi = up ? b.y : a.y;
            if (cy < lo || cy >= hi) continue;
            double x = a.x + (cy - a.y) * double(b.x - a.x) / double(b.y - a.y);
            crossings.emplace_back(x, up ? 1 : -1);
        }
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        // Each pass fills from one crossing to the next while the winding is not zero. For the
        // square (0,0), (4,0), (4,4), (0,4), row 0 has crossings at x = 0 with -1 and x = 4 with
        // +1; the winding is -1 between them, so pixels 0 to 3 are filled.
        for (size_t k = 0; k + 1 < crossings.size(); ++k) {
            winding += crossings[k].second;
            if (winding == 0) continue;
            // Rounding picks pixels by their centres: a crossing at 2.3 starts the span at pixel
            // 2, one at 2.6 at pixel 3.
            int64_t xa = static_cast<int64_t>(crossings[k].first + 0.5);
            int64_t xb = static_cast<int64_t>(crossings[k + 1].first + 0.5);
            FillEdges(s, brush, xa, y, xb, y + 1);
        }
    }
    // The copy shares the surface but has no window, so the edges are drawn without a Present for
    // each. The single Touched below shows interior and outline together.
    SCanvasDC quiet = dc;
    quiet.window = nullptr;
    for (int32_t i = 0; i < pointCount; ++i) {
        const SPoint &a = points[i], &b = points[(i + 1) % pointCount];
        // Line leaves out its end point, but the next edge starts there, so the closed outline has
        // no gaps.
        Line(quiet, colour, width, a.x, a.y, b.x, b.y);
    }
    int32_t pad = std::max(width, 1);
    Touched(dc, minX - pad, minY - pad, maxX + pad + 1, maxY + pad + 1);
}

void Text(SCanvasDC &dc, const char *text, int32_t x, int32_t y) {
    if (!dc.surface || !text || !*text) return;
    host_font *font = dc.font ? dc.font : DefaultFont();
    if (!font) return;
    size_t n = std::strlen(text);
    // A Windows-1252 character takes at most three bytes in UTF-8, as the euro sign does; the
    // extra byte is for the terminator.
    std::vector<char> utf8(n * 3 + 1);
    host_to_utf8(HOST_CHARSET_WINDOWS_1252, text, n, utf8.data(), utf8.size());
    host_font_metrics m = host_font_get_metrics(font);
    // y is the top of the text, so the ascent is added to get the baseline.
    int advance = host_text_draw(dc.surface, nullptr, font, x, y + m.ascent, utf8.data(), Index(dc.textColour));
    Touched(dc, x, y, x + advance, y + m.ascent + m.descent);
}

void Blit(SCanvasDC &dc, int32_t dx, int32_t dy, int32_t w, int32_t h, const host_surface *src, int32_t sx,
          int32_t sy) {
    host_surface *d = dc.surface;
    if (!d || !src || w <= 0 || h <= 0) return;
    // Clip against the source and the destination together.
    int64_t x0 = 0, y0 = 0, x1 = w, y1 = h;
    // x0 to x1 are offsets within the copied block, shared by both sides. With dx = -10 the copy
    // starts at offset 10; with dx = 600, w = 100 and a 640-pixel surface it ends at offset 40.
    x0 = std::max<int64_t>({x0, -int64_t(sx), -int64_t(dx)});
    y0 = std::max<int64_t>({y0, -int64_t(sy), -int64_t(dy)});
    x1 = std::min<int64_t>({x1, int64_t(src->width) - sx, int64_t(d->width) - dx});
    y1 = std::min<int64_t>({y1, int64_t(src->height) - sy, int64_t(d->height) - dy});
    if (x1 <= x0 || y1 <= y0) return;
    size_t bytes = static_cast<size_t>(x1 - x0);
    for (int64_t y = y0; y < y1; ++y)
        std::memmove(d->pixels + (dy + y) * d->pitch + dx + x0, src->pixels + (sy + y) * src->pitch + sx + x0, bytes);
    Touched(dc, static_cast<int32_t>(dx + x0), static_cast<int32_t>(dy + y0), static_cast<int32_t>(dx + x1),
            static_cast<int32_t>(dy + y1));
}

void Stretch(SCanvasDC &dc, const SRect &target, const host_surface *src, const SRect &source) {
    host_surface *d = dc.surface;
    int64_t tw = int64_t(target.right) - target.left, th = int64_t(target.bottom) - target.top;
    int64_t sw = int64_t(source.right) - source.left, sh = int64_t(source.bottom) - source.top;
    if (!d || !src || tw <= 0 || th <= 0 || sw <= 0 || sh <= 0) return;
    // Only the target is clipped here. Offsets still count from the target's own corner, so
    // clipping does not shift the scaling.
    int64_t y0 = std::max<int64_t>(0, -int64_t(target.top)), y1 = std::min<int64_t>(th, d->height - int64_t(target.top));
    int64_t x0 = std::max<int64_t>(0, -int64_t(target.left)),
            x1 = std::min<int64_t>(tw, d->width - int64_t(target.left));
    for (int64_t y = y0; y < y1; ++y) {
        // Doubling 10 rows to 20 takes row 0 for y = 0 and 1, and row 9 for y = 18 and 19. Rows
        // and columns outside the source surface leave the target pixels as they were.
        int64_t syy = source.top + y * sh / th;
        if (syy < 0 || syy >= src->height) continue;
        uint8_t *out = d->pixels + (target.top + y) * d->pitch + target.left;
        const uint8_t *in = src->pixels + syy * src->pitch;
        for (int64_t x = x0; x < x1; ++x) {
            int64_t sxx = source.left + x * sw / tw;
            if (sxx >= 0 && sxx < src->width) out[x] = in[sxx];
        }
    }
    Touched(dc, target.left, target.top, target.right, target.bottom);
}

}  // namespace CanvasDraw
