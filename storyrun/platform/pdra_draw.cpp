// Drawing on ports. Rects arrive in port coordinates; they are cut to the
// port's clip Rect, moved by minus the origin into surface coordinates and
// drawn under the surface's lock.
#include "platform/pdra_draw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/err.h"
#include "view/glut.h"

namespace {

host_pixel_format g_format = HOST_PIXEL_XRGB8888;

const uint8_t kGray[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

bool empty(const Rect &r) { return r.bottom <= r.top || r.right <= r.left; }

Rect intersect(const Rect &a, const Rect &b) {
    return Rect{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                std::min(a.right, b.right)};
}

Rect moved(const Rect &r, const DrawPort *p) {
    return Rect{int16_t(r.top - p->origin.v), int16_t(r.left - p->origin.h), int16_t(r.bottom - p->origin.v),
                int16_t(r.right - p->origin.h)};
}

// The port's clip in surface coordinates.
Rect surface_clip(const DrawPort *p) { return moved(p->clip, p); }

// Holds the port's surface for drawing; false when it has none.
struct Held {
    DrawPort *port;
    host_surface *s;
    explicit Held(DrawPort *p) : port(p), s(p && p->surface ? p->surface : nullptr) {
        if (s)
            host_surface_lock(s);
    }
    ~Held() {
        if (s)
            host_surface_unlock(s);
    }
    explicit operator bool() const { return s != nullptr; }
};

uint32_t fore_pixel(const DrawPort *p, host_surface *s) { return pdra_color_to_pixel(s->format, p->fore_colour); }
uint32_t back_pixel(const DrawPort *p, host_surface *s) { return pdra_color_to_pixel(s->format, p->back_colour); }
Point brush_origin(const DrawPort *p) { return Point{int16_t(-p->origin.v), int16_t(-p->origin.h)}; }

int16_t draw_through(const Bitmap8 *b, const uint32_t palette[256], int32_t node, DrawPort *port,
                     const Rect *src, const Rect *dst) {
    Held h(port);
    if (!h || !b || !b->pixels)
        return 1;
    uint32_t transformed[256];
    const uint32_t *pal = palette;
    if (node >= 0) {
        // Transform in 32-bit form; the surface's own table is made from it.
        glut_apply(palette, node, GLUT_FORMAT_32, transformed);
        pal = transformed;
    }
    Rect s = *src, d = moved(*dst, port), clip = surface_clip(port);
    return pdra_surface_draw_picture(b, b->stride, pal, h.s, &clip, &s, &d) ? 0 : 1;
}

} // namespace

void pdra_set_surface_format(host_pixel_format format) { g_format = format; }
host_pixel_format pdra_surface_format(void) { return g_format; }

void pdra_reset_state(DrawPort *p) {
    p->fore_colour = 0;
    p->back_colour = 0xFFFFFF;
    p->pen_mode = PDRA_PEN_COPY;
    p->pen_size = 1;
    std::memset(p->pattern, 0xFF, sizeof p->pattern);
    p->solid = 1;
    p->pen = Point{0, 0};
    static const char system[] = "System";
    p->font_name[0] = uint8_t(sizeof system - 1);
    std::memcpy(p->font_name + 1, system, sizeof system - 1);
    p->font_size = 12;
    p->flags |= PORT_FLAG_PEN_STALE | PORT_FLAG_BRUSH_STALE | PORT_FLAG_FONT_STALE;
}

void pdra_set_fore_color(DrawPort *p, uint32_t rgb) {
    p->fore_colour = rgb & 0xFFFFFF;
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
    p->solid = std::all_of(pattern, pattern + 8, [](uint8_t b) { return b == 0xFF; });
    p->flags |= PORT_FLAG_PEN_STALE | PORT_FLAG_BRUSH_STALE;
}

void pdra_move_to(DrawPort *p, int16_t h, int16_t v) { p->pen = Point{v, h}; }

void pdra_set_font_name(DrawPort *p, const PString *name) {
    uint8_t n = std::min<uint8_t>(name[0], 63);
    p->font_name[0] = n;
    std::memcpy(p->font_name + 1, name + 1, n);
    p->flags |= PORT_FLAG_FONT_STALE;
}

void pdra_set_font_size(DrawPort *p, int16_t points) {
    p->font_size = points;
    p->flags |= PORT_FLAG_FONT_STALE;
}

ResultCode pdra_open_offscreen(const Rect *r, DrawPort *port, int16_t with_3d) {
    std::memset(port, 0, sizeof *port);
    port->kind = PORT_KIND_OFFSCREEN;
    port->height = int16_t(std::max(8, r->bottom - r->top));
    port->width = int16_t(std::max(8, r->right - r->left));
    port->has_3d = with_3d;
    port->clip = Rect{0, 0, port->height, port->width};
    pdra_reset_state(port);
    pdra_make_surfaces(port);
    return port->surface ? ERR_NONE : ERR_VIDEO_MEMORY;
}

void pdra_make_surfaces(DrawPort *port) {
    if (port->depth != 0 || port->kind != PORT_KIND_OFFSCREEN)
        return;
    port->surface = host_surface_create(g_format, port->width, port->height);
    if (port->surface)
        port->depth = int16_t(host_pixel_bytes(g_format) * 8);
}

void pdra_release_surfaces(DrawPort *port) {
    if (port->depth == 0)
        return;
    if (port->kind == PORT_KIND_OFFSCREEN && port->surface)
        host_surface_destroy(port->surface);
    port->surface = nullptr;
    port->depth = 0;
}

ResultCode pdra_lock_pixels(DrawPort *port, void **address, int32_t *pitch) {
    if (!port->surface)
        ERR_FATAL(ERR_LOGIC, 0);
    host_surface_lock(port->surface);
    host_surface *s = port->surface;
    *pitch = s->pitch;
    *address = s->pixels - ptrdiff_t(port->origin.h) * host_pixel_bytes(s->format) -
               ptrdiff_t(port->origin.v) * s->pitch;
    port->locked_pixels = *address;
    return ERR_NONE;
}

void pdra_unlock_pixels(DrawPort *port, void *) {
    port->locked_pixels = nullptr;
    if (port->surface)
        host_surface_unlock(port->surface);
}

void pdra_port_bounds(const DrawPort *p, Rect *out) {
    if (p->kind == PORT_KIND_OFFSCREEN)
        *out = Rect{0, 0, p->height, p->width};
    else
        *out = Rect{p->origin.v, p->origin.h, int16_t(p->height + p->origin.v), int16_t(p->width + p->origin.h)};
}

int16_t pdra_clip_to_port(const DrawPort *p, const Rect *r) {
    Rect bounds;
    pdra_port_bounds(p, &bounds);
    Rect c = intersect(*r, bounds);
    return std::memcmp(&c, r, sizeof c) != 0 ? 1 : 0;
}

void pdra_erase_rect(DrawPort *p, const Rect *r) {
    Held h(p);
    if (!h)
        return;
    Rect d = moved(*r, p), clip = surface_clip(p);
    pdra_surface_fill(h.s, &clip, &d, back_pixel(p, h.s));
}

void pdra_invert_rect(DrawPort *p, const Rect *r) {
    Held h(p);
    if (!h)
        return;
    Rect d = moved(*r, p), clip = surface_clip(p);
    pdra_surface_invert(h.s, &clip, &d);
}

void pdra_fill_rect(DrawPort *p, const Rect *r) {
    Held h(p);
    if (!h)
        return;
    Rect d = moved(*r, p), clip = surface_clip(p);
    pdra_surface_brush_fill(h.s, &clip, &d, p->pattern, fore_pixel(p, h.s), back_pixel(p, h.s), brush_origin(p),
                            p->pen_mode);
}

void pdra_fill_rect_color(DrawPort *p, const Rect *r, uint32_t rgb) {
    Rect c = intersect(*r, p->clip);
    if (empty(c))
        return;
    if (!p->surface)
        ERR_FATAL(ERR_LOGIC, 0);
    Held h(p);
    Rect d = moved(c, p);
    pdra_surface_fill(h.s, nullptr, &d, pdra_color_to_pixel(h.s->format, rgb));
}

void pdra_frame_rect(DrawPort *p, const Rect *r) {
    Held h(p);
    if (!h || empty(*r))
        return;
    Rect d = moved(*r, p), clip = surface_clip(p);
    pdra_surface_frame(h.s, &clip, &d, p->pen_size, p->pattern, fore_pixel(p, h.s), back_pixel(p, h.s),
                       brush_origin(p), p->pen_mode);
}

void pdra_frame_rect_gray(DrawPort *p, const Rect *r) {
    pdra_set_pattern(p, kGray);
    pdra_frame_rect(p, r);
}

void pdra_line_to(DrawPort *p, int16_t h, int16_t v) {
    int16_t ph = p->pen.h, pv = p->pen.v;
    p->pen = Point{v, h};
    Held held(p);
    if (!held)
        return;
    Rect clip = surface_clip(p);
    pdra_surface_line(held.s, &clip, int16_t(ph - p->origin.h), int16_t(pv - p->origin.v), int16_t(h - p->origin.h),
                      int16_t(v - p->origin.v), p->pattern, fore_pixel(p, held.s), back_pixel(p, held.s),
                      brush_origin(p), p->pen_mode);
}

int16_t pdra_draw_bitmap_rect(const Bitmap8 *b, const uint32_t palette[256], DrawPort *port, const Rect *r) {
    return draw_through(b, palette, -1, port, r, r);
}

void pdra_draw_picture_plain(const Bitmap8 *b, const uint32_t palette[256], DrawPort *port, const Rect *src,
                             const Rect *dst) {
    draw_through(b, palette, -1, port, src, dst);
}

int16_t pdra_copy_bitmap_to_surface(const Bitmap8 *b, const uint32_t palette[256], int32_t node,
                                    DrawPort *port, const Rect *r) {
    return draw_through(b, palette, node, port, r, r);
}

int16_t pdra_draw_picture(const Bitmap8 *b, const uint32_t palette[256], int32_t node, DrawPort *port,
                          const Rect *src, const Rect *dst) {
    draw_through(b, palette, node, port, src, dst);
    return 0;
}

int16_t pdra_copy_port(DrawPort *from, DrawPort *to, const Rect *src, const Rect *dst) {
    if (!from || !to || !from->surface || !to->surface || empty(*src) || empty(*dst))
        return 1;
    host_surface *a = from->surface, *b = to->surface;
    if (a->format != b->format)
        return 1;
    Rect s = moved(*src, from), d = moved(*dst, to);
    Rect sfull = {0, 0, int16_t(a->height), int16_t(a->width)};
    Rect limit = intersect(surface_clip(to), Rect{0, 0, int16_t(b->height), int16_t(b->width)});
    Rect s0 = s, d0 = d;
    if (!pdra_clip_scaled_rects(&s, &d, &limit))
        return 1;
    (void)s;
    // Copy through a snapshot when both sides are one surface.
    host_surface_lock(a);
    if (b != a)
        host_surface_lock(b);
    int bpp = host_pixel_bytes(a->format);
    int32_t sh = s0.bottom - s0.top, sw = s0.right - s0.left, dh = d0.bottom - d0.top, dw = d0.right - d0.left;
    std::vector<uint8_t> snapshot;
    const uint8_t *src_pixels = a->pixels;
    if (a == b) {
        snapshot.assign(a->pixels, a->pixels + size_t(a->pitch) * a->height);
        src_pixels = snapshot.data();
    }
    for (int32_t y = d.top; y < d.bottom; ++y) {
        int32_t sy = s0.top + int32_t(int64_t(y - d0.top) * sh / dh);
        if (sy < sfull.top || sy >= sfull.bottom)
            continue;
        for (int32_t x = d.left; x < d.right; ++x) {
            int32_t sx = s0.left + int32_t(int64_t(x - d0.left) * sw / dw);
            if (sx < sfull.left || sx >= sfull.right)
                continue;
            std::memcpy(b->pixels + size_t(y) * b->pitch + size_t(x) * bpp,
                        src_pixels + size_t(sy) * a->pitch + size_t(sx) * bpp, bpp);
        }
    }
    if (b != a)
        host_surface_unlock(b);
    host_surface_unlock(a);
    return 0;
}

int16_t pdra_copy_rect(DrawPort *from, DrawPort *to, const Rect *r) { return pdra_copy_port(from, to, r, r); }
