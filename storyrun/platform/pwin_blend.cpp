// Dissolves between ports and button tracking.
#include "platform/pwin_blend.h"

#include <algorithm>
#include <cstring>

#include "host/clock.h"
#include "platform/pdra_draw.h"
#include "platform/pevt.h"
#include "platform/prim.h"
#include "platform/puti.h"
#include "platform/pwin.h"

namespace {

struct Field {
    int shift, bits;
};

// A locked port: its surface, and where its port point (0, 0) lies.
struct Locked {
    DrawPort *port = nullptr;
    host_surface *s = nullptr;
    uint8_t *origin = nullptr;  // address of port point (0, 0)
    int32_t pitch = 0;
    // The surface's extent in port coordinates.
    int left() const { return port->origin.h; }
    int top() const { return port->origin.v; }
    int right() const { return port->origin.h + s->width; }
    int bottom() const { return port->origin.v + s->height; }
};

bool lock(DrawPort *p, Locked *out) {
    void *address = nullptr;
    int32_t pitch = 0;
    if (pdra_lock_pixels(p, &address, &pitch) != 0) return false;
    out->port = p;
    out->s = pdra_held_surface(p);
    out->origin = static_cast<uint8_t *>(address);
    out->pitch = pitch;
    return true;
}

uint32_t load(const uint8_t *p, int bytes) {
    if (bytes == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void store(uint8_t *p, int bytes, uint32_t v) {
    if (bytes == 4) {
        std::memcpy(p, &v, 4);
    } else {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    }
}

void blend(const Locked &a, const Locked &b, const Locked &d, const Rect &r, int32_t step, int32_t total) {
    const host_pixel_format f = d.s->format;
    static const Field f565[3] = {{11, 5}, {5, 6}, {0, 5}}, f555[3] = {{10, 5}, {5, 5}, {0, 5}},
                       f32[3] = {{16, 8}, {8, 8}, {0, 8}};
    const Field *fields = f == HOST_PIXEL_RGB565 ? f565 : f == HOST_PIXEL_RGB555 ? f555 : f32;
    const int bytes = host_pixel_bytes(f);
    // Per field value v, one table each for this call: the part of A,
    // v - v*step/total, and the part of B, v*step/total (v*step summed by
    // repeated addition).
    uint16_t keep[3][256], take[3][256];
    for (int i = 0; i < 3; ++i) {
        const int32_t n = 1 << fields[i].bits;
        for (int32_t v = 0, acc = 0; v < n; ++v, acc += step) {
            take[i][v] = uint16_t(acc / total);
            keep[i][v] = uint16_t(v - take[i][v]);
        }
    }
    // The block in its own coordinates (bx, by): A and B at port (bx, by),
    // the destination at (r.left + bx, r.top + by); cut so that all three
    // stay inside their surfaces.
    const int bw = r.right - r.left, bh = r.bottom - r.top;
    const int x0 = std::max({0, a.left(), b.left(), d.left() - r.left});
    const int y0 = std::max({0, a.top(), b.top(), d.top() - r.top});
    const int x1 = std::min({bw, a.right(), b.right(), d.right() - r.left});
    const int y1 = std::min({bh, a.bottom(), b.bottom(), d.bottom() - r.top});
    for (int y = y0; y < y1; ++y) {
        const uint8_t *pa = a.origin + intptr_t(y) * a.pitch;
        const uint8_t *pb = b.origin + intptr_t(y) * b.pitch;
        uint8_t *pd = d.origin + intptr_t(r.top + y) * d.pitch + intptr_t(r.left) * bytes;
        for (int x = x0; x < x1; ++x) {
            const uint32_t va = load(pa + intptr_t(x) * bytes, bytes), vb = load(pb + intptr_t(x) * bytes, bytes);
            uint32_t out = 0;
            for (int i = 0; i < 3; ++i) {
                const uint32_t m = (1u << fields[i].bits) - 1;
                out |= uint32_t(keep[i][(va >> fields[i].shift) & m] + take[i][(vb >> fields[i].shift) & m])
                       << fields[i].shift;
            }
            store(pd + intptr_t(x) * bytes, bytes, out);
        }
    }
}

} // namespace

void pwin_blend_ports(DrawPort *a, DrawPort *b, DrawPort *dst, int16_t step, int16_t total, const Rect *r) {
    if (!r || r->bottom <= r->top || r->right <= r->left || total <= 0) return;
    Locked la, lb, ld;
    if (!lock(a, &la)) return;
    if (!lock(b, &lb)) {
        pdra_unlock_pixels(a, la.origin);
        return;
    }
    if (!lock(dst, &ld)) {
        pdra_unlock_pixels(b, lb.origin);
        pdra_unlock_pixels(a, la.origin);
        return;
    }
    const host_pixel_format f = ld.s->format;
    const bool drawable = f == HOST_PIXEL_XRGB8888 || f == HOST_PIXEL_RGB565 || f == HOST_PIXEL_RGB555;
    if (drawable && la.s->format == f && lb.s->format == f)
        blend(la, lb, ld, *r, std::clamp<int32_t>(step, 0, total), total);
    pdra_unlock_pixels(dst, ld.origin);
    pdra_unlock_pixels(b, lb.origin);
    pdra_unlock_pixels(a, la.origin);
}

int16_t pwin_track_box(DrawPort *port, const Rect *r) {
    pdra_set_pen_size(port, 3);
    pdra_set_pen_mode(port, 1);
    // The whole press takes at least 10 ticks, however quick the click.
    const uint64_t deadline = host_clock_ms() + 10 * 50 / 3;
    pdra_frame_rect(port, r);
    int16_t inside = 1;
    while (pevt_mouse_still_down()) {
        Point where;
        pwin_get_mouse(port, &where);
        const int16_t now_inside = where.v >= r->top && where.v < r->bottom && where.h >= r->left && where.h < r->right;
        if (now_inside != inside) {
            pdra_frame_rect(port, r);  // XOR: erases or redraws the frame
            inside = now_inside;
        }
        // The pointer is read once a tick: sleep, never spin.
        puti_wait_ticks(1);
    }
    host_sleep_until(deadline);
    if (inside) pdra_frame_rect(port, r);
    pdra_reset_state(port);
    return inside;
}
