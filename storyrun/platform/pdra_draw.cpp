// The drawing state of a port and the drawing operations on it: erase,
// invert, fills with the brush or a colour, frames and lines with the pen.
// Rects are cut to the port's clip, moved into surface coordinates and drawn
// under the port's hold.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/window.h"
#include "platform/err.h"
#include "platform/pdra_draw_internal.h"
#include "platform/pevt.h"

namespace {

const uint8_t kSolid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t kGray[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
// The brush pattern is anchored at the surface's (0, 0), as a device
// context's brush origin is.
const Point kBrushOrigin = {0, 0};

uint32_t pixel_of(const host_surface *s, uint32_t rgb) { return pdra_color_to_pixel(s->format, rgb); }

// What the pen draws with: XOR and merge draw a solid white pen (XOR then
// inverts, merge whitens); copy draws the pattern in the foreground colour
// on the background colour.
struct Pen {
    const uint8_t *pattern;
    uint32_t fore, back;
    int16_t mode;
};

Pen pen_of(const DrawPort *p, const host_surface *s) {
    if (p->pen_mode == PDRA_PEN_XOR || p->pen_mode == PDRA_PEN_MERGE)
        return Pen{kSolid, pixel_of(s, 0xFFFFFF), pixel_of(s, 0xFFFFFF), p->pen_mode};
    return Pen{p->pattern, pixel_of(s, p->fore_colour), pixel_of(s, p->back_colour), PDRA_PEN_COPY};
}

// A line of the pen from (h0, v0) to (h1, v1), end point excluded: a square
// of the pen's size centred on every point of the line. The covered pixels
// are gathered first, so that XOR changes each of them once.
void pen_line(host_surface *s, const Rect &clip, int h0, int v0, int h1, int v1, int size, const Pen &pen) {
    const int lo = -(size / 2), hi = lo + size;  // the square's extent around a point
    Rect box = {int16_t(std::clamp(std::min(v0, v1) + lo, -32768, 32767)),
                int16_t(std::clamp(std::min(h0, h1) + lo, -32768, 32767)),
                int16_t(std::clamp(std::max(v0, v1) + hi, -32768, 32767)),
                int16_t(std::clamp(std::max(h0, h1) + hi, -32768, 32767))};
    const Rect surface = {0, 0, int16_t(s->height), int16_t(s->width)};
    Rect area = pdra_intersect(pdra_intersect(box, clip), surface);
    if (pdra_empty(area)) return;
    const int aw = area.right - area.left, ah = area.bottom - area.top;
    std::vector<uint8_t> mask(size_t(aw) * size_t(ah), 0);
    const int dx = std::abs(h1 - h0), dy = -std::abs(v1 - v0);
    const int sx = h0 < h1 ? 1 : -1, sy = v0 < v1 ? 1 : -1;
    int err = dx + dy, x = h0, y = v0;
    while (x != h1 || y != v1) {
        for (int py = std::max<int>(y + lo, area.top); py < std::min<int>(y + hi, area.bottom); ++py)
            for (int px = std::max<int>(x + lo, area.left); px < std::min<int>(x + hi, area.right); ++px)
                mask[size_t(py - area.top) * aw + size_t(px - area.left)] = 1;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    for (int py = 0; py < ah; ++py)
        for (int px = 0; px < aw; ++px) {
            if (!mask[size_t(py) * aw + size_t(px)]) continue;
            const Rect one = {int16_t(area.top + py), int16_t(area.left + px), int16_t(area.top + py + 1),
                              int16_t(area.left + px + 1)};
            pdra_surface_brush_fill(s, &clip, &one, pen.pattern, pen.fore, pen.back, kBrushOrigin, pen.mode);
        }
}

} // namespace

// ---- state ----

void pdra_reset_state(DrawPort *p) {
    p->fore_colour = 0;
    p->back_colour = 0xFFFFFF;
    p->pen_mode = PDRA_PEN_COPY;
    p->pen_size = 1;
    std::memset(p->pattern, 0xFF, sizeof p->pattern);
    p->solid = 1;
    p->pen = Point{0, 0};
    static const char system[] = "System";
    std::memset(p->font_name, 0, sizeof p->font_name);
    p->font_name[0] = uint8_t(sizeof system - 1);
    std::memcpy(p->font_name + 1, system, sizeof system - 1);
    p->font_size = 12;
    p->flags |= PORT_FLAG_PEN_STALE | PORT_FLAG_BRUSH_STALE | PORT_FLAG_FONT_STALE;
}

void pdra_set_fore_color(DrawPort *p, uint32_t rgb) {
    p->fore_colour = rgb;
    p->flags |= PORT_FLAG_PEN_STALE | PORT_FLAG_BRUSH_STALE;
}

void pdra_set_pen_size(DrawPort *p, int16_t size) {
    p->pen_size = size;
    p->flags |= PORT_FLAG_PEN_STALE;
}

void pdra_set_pen_mode(DrawPort *p, int16_t mode) {
    p->pen_mode = mode;
    p->flags |= PORT_FLAG_PEN_STALE;
}

void pdra_set_pattern(DrawPort *p, const uint8_t pattern[8]) {
    std::memcpy(p->pattern, pattern, 8);
    p->solid = std::all_of(pattern, pattern + 8, [](uint8_t b) { return b == 0xFF; }) ? 1 : 0;
    p->flags |= PORT_FLAG_PEN_STALE | PORT_FLAG_BRUSH_STALE;
}

void pdra_move_to(DrawPort *p, int16_t h, int16_t v) { p->pen = Point{v, h}; }

void pdra_set_font_name(DrawPort *p, const PString *name) {
    const uint8_t n = std::min<uint8_t>(name[0], 63);
    std::memset(p->font_name, 0, sizeof p->font_name);
    p->font_name[0] = n;
    std::memcpy(p->font_name + 1, name + 1, n);
    p->flags |= PORT_FLAG_FONT_STALE;
}

void pdra_set_font_size(DrawPort *p, int16_t points) {
    p->font_size = points;
    p->flags |= PORT_FLAG_FONT_STALE;
}

// ---- drawing ----

void pdra_erase_rect(DrawPort *p, const Rect *r) {
    PdraDraw d(p);
    if (!d) return;
    const Rect c = d.clip(), at = pdra_to_surface(p, *r);
    pdra_surface_fill(d.surface(), &c, &at, pixel_of(d.surface(), p->back_colour));
}

void pdra_invert_rect(DrawPort *p, const Rect *r) {
    PdraDraw d(p);
    if (!d) return;
    const Rect c = d.clip(), at = pdra_to_surface(p, *r);
    pdra_surface_invert(d.surface(), &c, &at);
}

void pdra_invalidate_rect(DrawPort *p, const Rect *r) {
    if (p->kind == PORT_KIND_OFFSCREEN || !p->window) return;
    const Rect c = pdra_intersect(*r, p->clip);
    if (pdra_empty(c)) return;
    // The window asks to be painted: an update event for the Rect, in
    // window coordinates as the queue keeps them.
    EventRecord e;
    pevt_init_event(&e, p);
    e.kind = EVT_UPDATE;
    const Rect w = pdra_to_surface(p, c);
    pevt_set_event_rect(&e, &w);
    pevt_post_event(&e);
}

void pdra_fill_rect(DrawPort *p, const Rect *r) {
    PdraDraw d(p);
    if (!d) return;
    host_surface *s = d.surface();
    const Rect c = d.clip(), at = pdra_to_surface(p, *r);
    // Merge fills with the brush as copy does; XOR inverts.
    const int16_t mode = p->pen_mode == PDRA_PEN_XOR ? PDRA_PEN_XOR : PDRA_PEN_COPY;
    pdra_surface_brush_fill(s, &c, &at, p->pattern, pixel_of(s, p->fore_colour), pixel_of(s, p->back_colour),
                            kBrushOrigin, mode);
}

void pdra_fill_rect_color(DrawPort *p, const Rect *r, uint32_t rgb) {
    const Rect c = pdra_intersect(*r, p->clip);
    if (pdra_empty(c)) return;
    if (p->kind == PORT_KIND_OFFSCREEN && !p->surface) err_fatal(ERR_LOGIC, 0, "pdra", 4610);
    // A colour fill opens no frame: callers on the full-screen port are
    // inside their own.
    host_surface *s = pdra_hold_pixels(p, false);
    if (!s) return;
    const Rect at = pdra_to_surface(p, c);
    pdra_surface_fill(s, nullptr, &at, pixel_of(s, rgb));
    pdra_release_pixels(p);
}

void pdra_frame_rect(DrawPort *p, const Rect *r) {
    if (pdra_empty(*r) || p->pen_size <= 0) return;
    PdraDraw d(p);
    if (!d) return;
    host_surface *s = d.surface();
    const Pen pen = pen_of(p, s);
    const Rect c = d.clip(), at = pdra_to_surface(p, *r);
    // The pen's path runs half a pen inside the Rect, so the whole pen
    // stays inside it.
    pdra_surface_frame(s, &c, &at, p->pen_size, pen.pattern, pen.fore, pen.back, kBrushOrigin, pen.mode);
}

void pdra_frame_rect_gray(DrawPort *p, const Rect *r) {
    pdra_set_pattern(p, kGray);
    pdra_frame_rect(p, r);
}

void pdra_line_to(DrawPort *p, int16_t h, int16_t v) {
    const int16_t ph = p->pen.h, pv = p->pen.v;
    if (h == ph) {
        // Straight lines are one-pixel bars filled with the brush.
        const Rect bar = {std::min(pv, v), h, std::max(pv, v), int16_t(h + 1)};
        pdra_fill_rect(p, &bar);
    } else if (v == pv) {
        const Rect bar = {v, std::min(ph, h), int16_t(v + 1), std::max(ph, h)};
        pdra_fill_rect(p, &bar);
    } else if (p->pen_size > 0) {
        PdraDraw d(p);
        if (d) {
            host_surface *s = d.surface();
            pen_line(s, d.clip(), ph - p->origin.h, pv - p->origin.v, h - p->origin.h, v - p->origin.v, p->pen_size,
                     pen_of(p, s));
        }
    }
    p->pen = Point{v, h};
}
