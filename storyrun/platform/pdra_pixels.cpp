// Pixel-level drawing on host surfaces. Everything clips: to the caller's
// clip Rect and to the surface, so no write lands outside the pixels.
#include "platform/pdra_pixels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/err.h"
#include "platform/mem.h"

namespace {

// Without overlap the result is inverted, bottom above top or right before left; empty() or a loop
// that never starts takes care of it.
Rect intersect(const Rect &a, const Rect &b) {
    Rect r = {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
              std::min(a.right, b.right)};
    return r;
}

bool empty(const Rect &r) { return r.bottom <= r.top || r.right <= r.left; }

// Rect fields are int16_t, so a larger surface is treated as 32767 pixels in that direction.
Rect surface_rect(const host_surface *s) {
    return Rect{0, 0, int16_t(std::min(s->height, 32767)), int16_t(std::min(s->width, 32767))};
}

// r cut to clip (when given) and to the surface.
Rect cut(const host_surface *s, const Rect *clip, const Rect &r) {
    Rect c = intersect(r, surface_rect(s));
    return clip ? intersect(c, *clip) : c;
}

int bytes_of(const host_surface *s) { return host_pixel_bytes(s->format); }

// Returns the raw pixel in the surface's format, 16-bit ones widened with zeros. There is no
// bounds check: callers cut their Rect or test the point first. memcpy avoids alignment and
// aliasing trouble.
uint32_t read_pixel(const host_surface *s, int x, int y) {
    const uint8_t *p = s->pixels + size_t(y) * s->pitch + size_t(x) * bytes_of(s);
    if (bytes_of(s) == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// v must already be in the surface's format; for 16-bit surfaces only the low half is stored.
// Bounds are the caller's task, as in read_pixel.
void write_pixel(host_surface *s, int x, int y, uint32_t v) {
    uint8_t *p = s->pixels + size_t(y) * s->pitch + size_t(x) * bytes_of(s);
    if (bytes_of(s) == 4) {
        std::memcpy(p, &v, 4);
    } else {
        uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    }
}

// The bits that carry colour: the top byte of XRGB8888 and the top bit of RGB555 are left out.
uint32_t colour_mask(host_pixel_format f) {
    return f == HOST_PIXEL_XRGB8888 ? 0xFFFFFFu : f == HOST_PIXEL_RGB555 ? 0x7FFFu : 0xFFFFu;
}

// Accepts a null surface and answers false. The three formats are those with 4 or 2 bytes a pixel,
// which the readers and writers here count on.
bool drawable(const host_surface *s) {
    return s && s->pixels &&
           (s->format == HOST_PIXEL_XRGB8888 || s->format == HOST_PIXEL_RGB565 || s->format == HOST_PIXEL_RGB555);
}

// The 8 by 8 pattern repeats from origin, with the high bit of each byte leftmost. Masking with 7
// also wraps points before the origin: x 0 with origin.h 1 gives -1 & 7 = 7, the last column, bit
// 0.
bool pattern_bit(const uint8_t pattern[8], int x, int y, Point origin) {
    int px = (x - origin.h) & 7, py = (y - origin.v) & 7;
    return (pattern[py] >> (7 - px)) & 1;
}

} // namespace

// On failure the bitmap is left with null pixels and zero sizes, because the fields are cleared
// first. The old pixels are not freed, so b must not own any. The caller frees the new ones with
// pdra_free_bitmap.
uint8_t *pdra_new_bitmap(Bitmap8 *b, int32_t width, int16_t height) {
    b->height = 0;
    b->stride = 0;
    b->pixels = nullptr;
    // Rows are padded to a multiple of 4, and 32764 is the largest such value an int16_t holds;
    // 32765 would round up to 32768.
    if (width <= 0 || height <= 0 || width > 32764)
        return nullptr;
    // A width of 10 gives a stride of 12. The asked width is not stored, so a caller that needs it
    // must keep it.
    int16_t stride = int16_t((width + 3) & ~3);
    int64_t bytes = int64_t(stride) * height;
    // Room is tested before the allocation, so a shortage comes back as null.
    if (bytes > INT32_MAX || mem_test_room(int32_t(bytes)) != ERR_NONE)
        return nullptr;
    b->pixels = static_cast<uint8_t *>(mem_new_pointer(int32_t(bytes)));
    b->height = height;
    b->stride = stride;
    return b->pixels;
}

void pdra_free_bitmap(Bitmap8 *b) {
    if (b->pixels)
        mem_dispose_pointer(b->pixels);
    // Makes a second call harmless. height and stride keep their old values, so pixels is the
    // field to test.
    b->pixels = nullptr;
}

// The right edge is the stride, padding included: a bitmap made 10 wide reports 12.
void pdra_bitmap_bounds(const Bitmap8 *b, Rect *out) { *out = Rect{0, 0, b->height, b->stride}; }

// Uses the same padding as pdra_new_bitmap: a Rect 10 wide and 5 high gives a stride of 12 and 60
// bytes.
void pdra_bitmap_size(const Rect *r, int32_t *bytes, int16_t *stride) {
    *stride = int16_t((r->right - r->left + 3) & ~3);
    *bytes = int32_t(r->bottom - r->top) * *stride;
}

// The stride here is in bytes, with the width padded in pixels first: 10 wide becomes 12 pixels,
// or 48 bytes.
void pdra_bitmap32_size(const Rect *r, int32_t *bytes, int16_t *stride) {
    *stride = int16_t(4 * ((r->right - r->left + 3) & ~3));
    *bytes = int32_t(r->bottom - r->top) * *stride;
}

// Cuts d to c and takes the matching share off s, in whole pixels rounded down. With s 0 to 10, d
// 0 to 20 and c starting at 5, d becomes 5 to 20 and s starts at 10 * 5 / 20 = 2 with a width of
// 15 * 10 / 20 = 7, so 2 to 9. On false neither Rect has changed.
bool pdra_clip_scaled_rects(Rect *s, Rect *d, const Rect *c) {
    Rect dc = intersect(*d, *c);
    // Nothing was cut, so both stay exact. An empty d that lies within c also returns true here;
    // callers test for that themselves.
    if (std::memcmp(&dc, d, sizeof dc) == 0)
        return true;
    // Past this point d has a height and width of at least 1, as the divisions below need.
    if (empty(dc))
        return false;
    int32_t sh = s->bottom - s->top, sw = s->right - s->left;
    int32_t dh = d->bottom - d->top, dw = d->right - d->left;
    Rect ns = *s;
    // An uncut side keeps its full source size. A cut one may round down to 0, so a scaled copy
    // should map from the uncut Rects, as the picture code does.
    int32_t nh = (dc.bottom - dc.top) == dh ? sh : (dc.bottom - dc.top) * sh / dh;
    if (dc.top != d->top)
        ns.top = int16_t(s->top + sh * (dc.top - d->top) / dh);
    ns.bottom = int16_t(ns.top + nh);
    int32_t nw = (dc.right - dc.left) == dw ? sw : (dc.right - dc.left) * sw / dw;
    if (dc.left != d->left)
        ns.left = int16_t(s->left + sw * (dc.left - d->left) / dw);
    ns.right = int16_t(ns.left + nw);
    *s = ns;
    *d = dc;
    return true;
}

// Drops the low bits of each channel. 0xFF8040 gives 31, 32 and 8 in RGB565, which is 0xFC08; in
// RGB555 green becomes 16 and the result is 0x7E08.
uint32_t pdra_color_to_pixel(host_pixel_format format, uint32_t rgb) {
    uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    switch (format) {
    case HOST_PIXEL_RGB565:
        return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    case HOST_PIXEL_RGB555:
        return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    default:
        return rgb & 0xFFFFFFu;
    }
}

void pwin_palette_to_pixels16(const uint32_t palette[256], uint16_t table[256], int16_t is_555) {
    // Tables round each field to the nearest step (fills truncate).
    for (int i = 0; i < 256; ++i) {
        uint32_t r = (palette[i] >> 16) & 255, g = (palette[i] >> 8) & 255, b = palette[i] & 255;
        auto field = [](uint32_t v, int bits) {
            // Adds half a step before the shift. For 5 bits, 4 becomes (4 + 4) >> 3 = 1 where a
            // fill gives 0; 252 becomes 256 >> 3 = 32, one past the field, so it is held at 31 and
            // does not spill into the next channel.
            uint32_t max = (1u << bits) - 1, x = (v + (128u >> bits)) >> (8 - bits);
            return x > max ? max : x;
        };
        table[i] = is_555 ? uint16_t(field(r, 5) << 10 | field(g, 5) << 5 | field(b, 5))
                          : uint16_t(field(r, 5) << 11 | field(g, 6) << 5 | field(b, 5));
    }
}

// Fills only the table that suits the format and leaves the other untouched; false means neither
// was filled.
bool pdra_pixel_table(const uint32_t palette[256], host_pixel_format format, uint32_t table32[256],
                      uint16_t table16[256]) {
    if (format == HOST_PIXEL_XRGB8888) {
        for (int i = 0; i < 256; ++i)
            table32[i] = palette[i] & 0xFFFFFFu;
        return true;
    }
    if (format == HOST_PIXEL_RGB565 || format == HOST_PIXEL_RGB555) {
        pwin_palette_to_pixels16(palette, table16, format == HOST_PIXEL_RGB555);
        return true;
    }
    return false;
}

// Copies without clipping: the caller has already cut width and rows to both sides. Pitch and
// stride are in bytes, width in pixels.
void pdra_copy_rows32(const uint8_t *src, int32_t src_stride, uint8_t *dst, int32_t dst_pitch, int32_t width,
                      int32_t rows, const uint32_t table[256]) {
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t *s = src + size_t(y) * src_stride;
        uint32_t *d = reinterpret_cast<uint32_t *>(dst + size_t(y) * dst_pitch);
        int32_t x = 0;
        // Eight indexes read as one word: a load per eight pixels rather than
        // one each, the lookups and stores independent of one another.
        for (; x + 8 <= width; x += 8) {
            // Pixel i is byte i in memory, so the shift depends on byte order: pixel 0 is the
            // lowest byte on a little-endian host and the highest on a big-endian one.
            uint64_t v;
            std::memcpy(&v, s + x, 8);
            uint32_t out[8];
            for (int i = 0; i < 8; ++i)
                out[i] = table[(v >> (std::endian::native == std::endian::little ? 8 * i : 56 - 8 * i)) & 255];
            std::memcpy(d + x, out, sizeof out);
        }
        // The last width % 8 pixels, or the whole row when it is narrower than 8.
        for (; x < width; ++x)
            d[x] = table[s[x]];
    }
}

// The 16-bit counterpart of pdra_copy_rows32, with the same duties for the caller.
void pdra_copy_rows16(const uint8_t *src, int32_t src_stride, uint8_t *dst, int32_t dst_pitch, int32_t width,
                      int32_t rows, const uint16_t table[256]) {
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t *s = src + size_t(y) * src_stride;
        uint8_t *d = dst + size_t(y) * dst_pitch;
        int32_t x = 0;
        // A row that starts off a 4-byte boundary writes one pixel alone, which brings the pairs
        // onto it. This is decided per row, since the pitch may shift the alignment.
        if ((reinterpret_cast<uintptr_t>(d) & 3) && width > 0) {
            std::memcpy(d, &table[s[0]], 2);
            x = 1;
        }
        // Aligned pairs go out as one 32-bit store.
        for (; x + 1 < width; x += 2) {
            uint32_t pair = uint32_t(table[s[x]]) | uint32_t(table[s[x + 1]]) << 16;
            std::memcpy(d + 2 * x, &pair, 4);
        }
        // An odd pixel left after the pairs.
        if (x < width)
            std::memcpy(d + 2 * x, &table[s[x]], 2);
    }
}

bool pdra_surface_draw_picture(const Bitmap8 *b, int32_t bitmap_width, const uint32_t palette[256],
                               host_surface *s, const Rect *clip, const Rect *src, const Rect *dst) {
    if (!drawable(s) || !b->pixels || empty(*src) || empty(*dst))
        return false;
    Rect sr = *src, dr = *dst;
    // The clip and the surface become one limit, so everything written below lies inside both.
    Rect limit = cut(s, clip, surface_rect(s));
    if (!pdra_clip_scaled_rects(&sr, &dr, &limit))
        return false;
    // Taken from the caller's Rects, not the cut ones: the scale must not change with the clip, or
    // a partly covered picture would shift as it is redrawn.
    int32_t sh = src->bottom - src->top, sw = src->right - src->left;
    int32_t dh = dst->bottom - dst->top, dw = dst->right - dst->left;
    // Columns at or past bitmap_width are not drawn even if the stride has them, and a width
    // beyond the stride cannot read into the next row.
    int32_t bw = std::min<int32_t>(bitmap_width, b->stride);
    uint32_t t32[256];
    uint16_t t16[256];
    // The result can be ignored because drawable() has admitted only the formats this handles; bpp
    // then picks the table that was filled.
    pdra_pixel_table(palette, s->format, t32, t16);
    int bpp = bytes_of(s);
    if (sh == dh && sw == dw) {
        // One to one: the source follows the destination; cut it to the bitmap.
        Rect bounds = {0, 0, b->height, int16_t(bw)};
        Rect sc = intersect(sr, bounds);
        if (empty(sc))
            return false;
        // Whatever the bitmap's edge took off the source comes off the destination too. A source
        // starting at left -4 is cut to 0, and the destination moves 4 to the right.
        dr.top = int16_t(dr.top + (sc.top - sr.top));
        dr.left = int16_t(dr.left + (sc.left - sr.left));
        int32_t rows = sc.bottom - sc.top, cols = sc.right - sc.left;
        const uint8_t *from = b->pixels + size_t(sc.top) * b->stride + sc.left;
        uint8_t *to = s->pixels + size_t(dr.top) * s->pitch + size_t(dr.left) * bpp;
        if (bpp == 4)
            pdra_copy_rows32(from, b->stride, to, s->pitch, cols, rows, t32);
        else
            pdra_copy_rows16(from, b->stride, to, s->pitch, cols, rows, t16);
        return true;
    }
    // Scaled: each destination pixel of the clipped block takes the source
    // pixel at its position in the whole mapping; pixels whose source lies
    // outside the bitmap are left alone.
    // Source columns of the clipped block, once per call.
    std::vector<int32_t> columns;
    for (int32_t x = dr.left; x < dr.right; ++x) {
        // Worked in 64 bits because the product of two int16_t spans can exceed 32. With 10 source
        // columns over 20, destination column 5 reads 5 * 10 / 20 = 2. A -1 marks a column outside
        // the bitmap.
        int32_t sx = src->left + int32_t(int64_t(x - dst->left) * sw / dw);
        columns.push_back(sx >= 0 && sx < bw ? sx : -1);
    }
    bool any = false;
    for (int32_t y = dr.top; y < dr.bottom; ++y) {
        int32_t sy = src->top + int32_t(int64_t(y - dst->top) * sh / dh);
        if (sy < 0 || sy >= b->height)
            continue;
        const uint8_t *row = b->pixels + size_t(sy) * b->stride;
        uint8_t *out = s->pixels + size_t(y) * s->pitch + size_t(dr.left) * bpp;
        const int32_t *col = columns.data();
        int32_t n = int32_t(columns.size());
        if (bpp == 4) {
            uint32_t *o = reinterpret_cast<uint32_t *>(out);
            for (int32_t i = 0; i < n; ++i)
                if (col[i] >= 0)
                    o[i] = t32[row[col[i]]];
        } else {
            uint16_t *o = reinterpret_cast<uint16_t *>(out);
            for (int32_t i = 0; i < n; ++i)
                if (col[i] >= 0)
                    o[i] = t16[row[col[i]]];
        }
        any = true;
    }
    return any;
}

// pixel is already in the surface's format, as pdra_color_to_pixel returns it. A null clip means
// the whole surface.
void pdra_surface_fill(host_surface *s, const Rect *clip, const Rect *r, uint32_t pixel) {
    if (!drawable(s))
        return;
    Rect c = cut(s, clip, *r);
    if (empty(c))
        return;
    for (int y = c.top; y < c.bottom; ++y)
        for (int x = c.left; x < c.right; ++x)
            write_pixel(s, x, y, pixel);
}

void pdra_surface_invert(host_surface *s, const Rect *clip, const Rect *r) {
    if (!drawable(s))
        return;
    Rect c = cut(s, clip, *r);
    uint32_t mask = colour_mask(s->format);
    // Flips the colour bits and clears the unused ones, so a second call over the same Rect brings
    // the colours back. An empty cut runs no loop.
    for (int y = c.top; y < c.bottom; ++y)
        for (int x = c.left; x < c.right; ++x)
            write_pixel(s, x, y, (read_pixel(s, x, y) ^ mask) & mask);
}

void pdra_surface_brush_fill(host_surface *s, const Rect *clip, const Rect *r, const uint8_t pattern[8],
                             uint32_t fore, uint32_t back, Point origin, int16_t mode) {
    if (!drawable(s))
        return;
    // XOR ignores the pattern and both colours and inverts the whole Rect.
    if (mode == PDRA_PEN_XOR) {
        pdra_surface_invert(s, clip, r);
        return;
    }
    Rect c = cut(s, clip, *r);
    for (int y = c.top; y < c.bottom; ++y)
        for (int x = c.left; x < c.right; ++x) {
            // A set pattern bit takes fore, a clear one back. Merge ORs that into the old pixel;
            // any other mode replaces it.
            uint32_t v = pattern_bit(pattern, x, y, origin) ? fore : back;
            write_pixel(s, x, y, mode == PDRA_PEN_MERGE ? (read_pixel(s, x, y) | v) : v);
        }
}

void pdra_surface_frame(host_surface *s, const Rect *clip, const Rect *r, int16_t pen_size,
                        const uint8_t pattern[8], uint32_t fore, uint32_t back, Point origin, int16_t mode) {
    if (empty(*r) || pen_size <= 0)
        return;
    int16_t w = pen_size;
    int16_t h = r->bottom - r->top, wd = r->right - r->left;
    // With a pen this thick the bands would meet or overlap. A Rect 4 high with a pen of 2 is
    // filled in one go.
    if (2 * w >= h || 2 * w >= wd) {
        // The pen covers the whole Rect.
        pdra_surface_brush_fill(s, clip, r, pattern, fore, back, origin, mode);
        return;
    }
    // Top and bottom run the full width and the sides fit between them, so no pixel is visited
    // twice; under XOR a second visit would undo the first. For 0 to 10 with a pen of 2, the sides
    // cover rows 2 to 8.
    Rect bands[4] = {
        {r->top, r->left, int16_t(r->top + w), r->right},
        {int16_t(r->bottom - w), r->left, r->bottom, r->right},
        {int16_t(r->top + w), r->left, int16_t(r->bottom - w), int16_t(r->left + w)},
        {int16_t(r->top + w), int16_t(r->right - w), int16_t(r->bottom - w), r->right},
    };
    for (const Rect &b : bands)
        pdra_surface_brush_fill(s, clip, &b, pattern, fore, back, origin, mode);
}

void pdra_surface_line(host_surface *s, const Rect *clip, int16_t h0, int16_t v0, int16_t h1, int16_t v1,
                       const uint8_t pattern[8], uint32_t fore, uint32_t back, Point origin, int16_t mode) {
    if (!drawable(s))
        return;
    // Straight lines become bars one pixel thick that include the lower coordinate and leave out
    // the higher, whichever end comes first. When both ends are the same point the bar is empty
    // and nothing is drawn.
    if (h0 == h1) {
        Rect bar = {std::min(v0, v1), h0, std::max(v0, v1), int16_t(h0 + 1)};
        pdra_surface_brush_fill(s, clip, &bar, pattern, fore, back, origin, mode);
        return;
    }
    if (v0 == v1) {
        Rect bar = {v0, std::min(h0, h1), int16_t(v0 + 1), std::max(h0, h1)};
        pdra_surface_brush_fill(s, clip, &bar, pattern, fore, back, origin, mode);
        return;
    }
    // A pen line in the foreground colour; XOR and merge combine it.
    Rect c = cut(s, clip, surface_rect(s));
    // Bresenham's line with dy kept negative, so err weighs both axes in whole numbers. From (0,
    // 0) to (3, 1), err starts at 3 - 1 = 2 and the points drawn are (0, 0), (1, 0) and (2, 1).
    int dx = std::abs(h1 - h0), dy = -std::abs(v1 - v0);
    int sx = h0 < h1 ? 1 : -1, sy = v0 < v1 ? 1 : -1, err = dx + dy;
    int x = h0, y = v0;
    // Stops on reaching the end point without drawing it.
    while (x != h1 || y != v1) {
        // Each point is tested while the walk covers the whole line; cutting the ends first would
        // change which pixels a sloping line passes through.
        if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
            uint32_t old = read_pixel(s, x, y);
            uint32_t v = mode == PDRA_PEN_XOR ? old ^ fore : mode == PDRA_PEN_MERGE ? old | fore : fore;
            write_pixel(s, x, y, v);
        }
        // Both tests use this one value, taken before err changes, so a single pass can step in x
        // and y together.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Mixes A and B into dst by step / total: step 0 gives A, step equal to total gives B. Nothing is
// drawn unless all three surfaces share one format.
void pwin_blend_pixels(const host_surface *a, const host_surface *b, host_surface *dst, const Rect *r,
                       int32_t step, int32_t total) {
    if (!drawable(a) || !drawable(b) || !drawable(dst) || a->format != b->format || a->format != dst->format ||
        total <= 0 || empty(*r))
        return;
    // Keeps the share of B between nothing and all, which the tables below rely on.
    step = std::clamp(step, 0, total);
    // The block: the Rect's size, read from A's and B's top-left pixels,
    // written at the Rect's top-left, cut to all three surfaces.
    int x0 = std::max<int>(r->left, 0), y0 = std::max<int>(r->top, 0);
    int w = std::min({r->right - x0, a->width, b->width, dst->width - x0});
    int h = std::min({r->bottom - y0, a->height, b->height, dst->height - y0});
    // The part of the Rect cut off at the left and top is skipped in the sources as well. With
    // r->left -5, column 0 of dst reads column 5 of A and B, and a source 12 wide then has only 7
    // columns left.
    int ax = x0 - r->left, ay = y0 - r->top;
    w = std::min(w, std::min(a->width, b->width) - ax);
    h = std::min(h, std::min(a->height, b->height) - ay);
    if (w <= 0 || h <= 0)
        return;
    struct Field { int shift, bits; };
    const Field f565[3] = {{11, 5}, {5, 6}, {0, 5}}, f555[3] = {{10, 5}, {5, 5}, {0, 5}},
                f32[3] = {{16, 8}, {8, 8}, {0, 8}};
    const Field *fields = a->format == HOST_PIXEL_RGB565 ? f565 : a->format == HOST_PIXEL_RGB555 ? f555 : f32;
    // Per channel value v: v - v*step/total (the part of A) and v*step/total
    // (the part of B), one table per call.
    uint16_t keep[256], take[256];
    // acc is v * step, built by adding. With step 1 of 4, v 31 gives take 31 / 4 = 7 and keep 24.
    for (int32_t v = 0, acc = 0; v < 256; ++v, acc += step) {
        take[v] = uint16_t(acc / total);
        keep[v] = uint16_t(v - take[v]);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t pa = read_pixel(a, ax + x, ay + y), pb = read_pixel(b, ax + x, ay + y), out = 0;
            for (int i = 0; i < 3; ++i) {
                uint32_t m = (1u << fields[i].bits) - 1;
                uint32_t fa = (pa >> fields[i].shift) & m, fb = (pb >> fields[i].shift) & m;
                // Fields are looked up at their own size, not widened to 8 bits. Neither table
                // ever falls as v rises, so the sum is at most keep[m] + take[m] = m and cannot
                // carry into the next field.
                out |= uint32_t(keep[fa] + take[fb]) << fields[i].shift;
            }
            write_pixel(dst, x0 + x, y0 + y, out);
        }
}
