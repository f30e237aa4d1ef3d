// 8-bit pictures drawn into ports through a palette (and a colour
// transform), one to one or scaled, and pixel copies between ports. Every
// road clips: the destination to the port's clip and surface, the source
// moved and scaled with it, then the source to the bitmap or port it comes
// from, so no read or write leaves its pixels.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/pdra_draw_internal.h"

namespace {

// The transform module's format numbers for a 32-bit table.
constexpr int32_t kTransformTo32 = 4;

// Draws through the port's hold; false when nothing was drawn.
bool draw_picture(const Bitmap8 *b, const uint32_t palette[256], int32_t node, DrawPort *port, const Rect &src,
                  const Rect &dst) {
    if (!b || !b->pixels || !palette) return false;
    host_surface *s = pdra_hold_pixels(port, true);
    if (!s) return false;
    uint32_t transformed[256];
    const uint32_t *pal = palette;
    if (node >= 0 && pdra_transform_palette) {
        // Transformed in 32-bit form; the surface's table is made from it,
        // rounding as the transform's own 16-bit tables do.
        pdra_transform_palette(palette, node, kTransformTo32, transformed);
        pal = transformed;
    }
    const Rect clip = pdra_to_surface(port, port->clip), at = pdra_to_surface(port, dst);
    const bool drawn = pdra_surface_draw_picture(b, b->stride, pal, s, &clip, &src, &at);
    pdra_release_pixels(port);
    return drawn;
}

// The pixel at x of a row as 0x00RRGGBB.
uint32_t rgb_at(const host_surface *s, int x, int y) { return host_surface_get_rgb(s, x, y); }

void put(host_surface *s, int x, int y, uint32_t v) {
    uint8_t *p = s->pixels + size_t(y) * s->pitch + size_t(x) * host_pixel_bytes(s->format);
    if (host_pixel_bytes(s->format) == 4) {
        std::memcpy(p, &v, 4);
    } else {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    }
}

bool copyable(const host_surface *s) {
    return s->format == HOST_PIXEL_XRGB8888 || s->format == HOST_PIXEL_RGB565 || s->format == HOST_PIXEL_RGB555;
}

// Copies source Rect a of surface from into Rect b of surface to (surface
// coordinates), nearest-neighbour scaled when the sizes differ, b cut to
// limit and the source kept inside its surface.
bool copy_pixels(const host_surface *from, host_surface *to, const Rect &a, const Rect &b, const Rect &limit) {
    if (!copyable(from) || !copyable(to)) return false;
    Rect s = a, d = b;
    const Rect cut = pdra_intersect(limit, Rect{0, 0, int16_t(to->height), int16_t(to->width)});
    if (!pdra_clip_scaled_rects(&s, &d, &cut)) return false;
    const int32_t sh = a.bottom - a.top, sw = a.right - a.left, dh = b.bottom - b.top, dw = b.right - b.left;
    const int bpp = host_pixel_bytes(from->format);
    const bool same_format = from->format == to->format;
    // Source columns and rows of the cut block, each inside the source or -1.
    std::vector<int32_t> cols(size_t(d.right - d.left)), rows(size_t(d.bottom - d.top));
    for (int32_t x = d.left; x < d.right; ++x) {
        const int32_t sx = a.left + int32_t(int64_t(x - b.left) * sw / dw);
        cols[size_t(x - d.left)] = sx >= 0 && sx < from->width ? sx : -1;
    }
    for (int32_t y = d.top; y < d.bottom; ++y) {
        const int32_t sy = a.top + int32_t(int64_t(y - b.top) * sh / dh);
        rows[size_t(y - d.top)] = sy >= 0 && sy < from->height ? sy : -1;
    }
    // The common case, a block of the same size between two surfaces of one
    // format wholly inside the source: whole rows at a time.
    const int32_t sx0 = a.left + (d.left - b.left), sy0 = a.top + (d.top - b.top);
    const int32_t w = d.right - d.left, h = d.bottom - d.top;
    if (same_format && from != to && sw == dw && sh == dh && sx0 >= 0 && sy0 >= 0 && sx0 + w <= from->width &&
        sy0 + h <= from->height) {
        for (int32_t j = 0; j < h; ++j)
            std::memcpy(to->pixels + size_t(d.top + j) * to->pitch + size_t(d.left) * bpp,
                        from->pixels + size_t(sy0 + j) * from->pitch + size_t(sx0) * bpp, size_t(w) * bpp);
        return w > 0 && h > 0;
    }
    // A copy within one surface reads from a snapshot of what it reads.
    std::vector<uint8_t> snapshot;
    const uint8_t *base = from->pixels;
    if (from == to) {
        snapshot.assign(from->pixels, from->pixels + size_t(from->pitch) * size_t(from->height));
        base = snapshot.data();
    }
    bool any = false;
    for (size_t j = 0; j < rows.size(); ++j) {
        if (rows[j] < 0) continue;
        const uint8_t *row = base + size_t(rows[j]) * from->pitch;
        const int y = d.top + int(j);
        for (size_t i = 0; i < cols.size(); ++i) {
            if (cols[i] < 0) continue;
            const int x = d.left + int(i);
            if (same_format) {
                std::memcpy(to->pixels + size_t(y) * to->pitch + size_t(x) * bpp, row + size_t(cols[i]) * bpp,
                            size_t(bpp));
            } else {
                // Ports of different formats meet only around a mode switch:
                // convert through 0x00RRGGBB.
                put(to, x, y, pdra_color_to_pixel(to->format, rgb_at(from, cols[i], rows[j])));
            }
            any = true;
        }
    }
    return any;
}

} // namespace

int16_t pdra_draw_bitmap_rect(const Bitmap8 *b, const uint32_t palette[256], DrawPort *port, const Rect *r) {
    return draw_picture(b, palette, -1, port, *r, *r) ? 0 : 1;
}

void pdra_draw_picture_plain(const Bitmap8 *b, const uint32_t palette[256], DrawPort *port, const Rect *src,
                             const Rect *dst) {
    draw_picture(b, palette, -1, port, *src, *dst);
}

int16_t pdra_copy_bitmap_to_surface(const Bitmap8 *b, const uint32_t palette[256], int32_t node,
                                    DrawPort *port, const Rect *r) {
    return draw_picture(b, palette, node, port, *r, *r) ? 0 : 1;
}

int16_t pdra_draw_picture(const Bitmap8 *b, const uint32_t palette[256], int32_t node, DrawPort *port,
                          const Rect *src, const Rect *dst) {
    draw_picture(b, palette, node, port, *src, *dst);
    return 0;
}

int16_t pdra_copy_port(DrawPort *from, DrawPort *to, const Rect *src, const Rect *dst) {
    if (pdra_empty(*src) || pdra_empty(*dst)) return 1;
    host_surface *a = pdra_hold_pixels(from, true);
    if (!a) return 1;
    host_surface *b = pdra_hold_pixels(to, true);
    if (!b) {
        pdra_release_pixels(from);
        return 1;
    }
    const Rect limit = pdra_to_surface(to, to->clip);
    const bool copied = copy_pixels(a, b, pdra_to_surface(from, *src), pdra_to_surface(to, *dst), limit);
    pdra_release_pixels(to);
    pdra_release_pixels(from);
    return copied ? 0 : 1;
}

int16_t pdra_copy_rect(DrawPort *from, DrawPort *to, const Rect *r) { return pdra_copy_port(from, to, r, r); }
