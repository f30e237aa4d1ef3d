// Dissolves between ports and button tracking.
#include "platform/pwin_blend.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/clock.h"
#include "platform/pdra_draw.h"
#include "platform/pevt.h"
#include "platform/prim.h"
#include "platform/puti.h"
#include "platform/pwin.h"

namespace {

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

// v * step / total, truncated, for every field value v (0..255) and
// 0 <= step <= total <= 32767, as (v * m) >> 24 with m = ceil(step * 2^24 /
// total): m overshoots step * 2^24 / total by less than 1, so v * m / 2^24
// overshoots v * step / total by less than 255 / 2^24, which is less than
// the 1 / total that the fraction of v * step / total keeps below the next
// whole number. No division per pixel, and the loops vectorise.
uint32_t blend_factor(int32_t step, int32_t total) {
    return uint32_t(((uint64_t(step) << 24) + uint64_t(total) - 1) / uint64_t(total));
}

// One field at shift s of width mask: A's part v - v*step/total and B's
// part v*step/total.
inline uint32_t mix(uint32_t va, uint32_t vb, uint32_t m, int s, uint32_t mask) {
    const uint32_t fa = (va >> s) & mask, fb = (vb >> s) & mask;
    return (fa - ((fa * m) >> 24) + ((fb * m) >> 24)) << s;
}

// The same in 16 bits: v * step / total as (v * k) >> 16 with k =
// ceil(step * 2^16 / total) < 2^16, for 0 <= step < total. k overshoots by
// less than 1, so the product overshoots by less than v / 2^16, which stays
// below the 1 / total that keeps the true fraction from the next whole
// number while v * total < 2^16: totals up to 257 for 8-bit fields, 1040
// for 6-bit ones. 16-bit lanes let the loops work on 8 or 16 fields an
// instruction (one high-half multiply each).
inline uint16_t part16(uint16_t v, uint16_t k) { return uint16_t((uint32_t(v) * k) >> 16); }

// The row loops below are plain C++; on x86-64 with gcc or clang they are
// also compiled for AVX2 (twice the lanes), picked when the processor has it
// (the choice is made by the C library as the program loads: glibc). Not
// in sanitizer builds: the chooser runs while the program is relocated,
// before the sanitizer's runtime is set up, and its instrumented entry
// crashes there.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define BLEND_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define BLEND_SANITIZED 1
#endif
#if defined(__x86_64__) && defined(__ELF__) && defined(__GLIBC__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(BLEND_SANITIZED)
#define BLEND_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BLEND_ROW_CLONES
#endif

uint16_t blend_factor16(int32_t step, int32_t total) {
    return uint16_t(((uint32_t(step) << 16) + uint32_t(total) - 1) / uint32_t(total));
}

// A row of 32-bit pixels byte by byte, then the top byte of every pixel
// cleared (one loop each: the two vectorise where one mixing lanes would not).
BLEND_ROW_CLONES void row32_16(const uint8_t *pa, const uint8_t *pb, uint8_t *pd, int n, uint16_t k) {
    for (int i = 0; i < 4 * n; ++i) {
        const uint16_t va = pa[i], vb = pb[i];
        pd[i] = uint8_t(va - part16(va, k) + part16(vb, k));
    }
    for (int x = 0; x < n; ++x) {
        uint32_t v;
        std::memcpy(&v, pd + 4 * x, 4);
        v &= 0xFFFFFFu;
        std::memcpy(pd + 4 * x, &v, 4);
    }
}

// A row of 565 or 555 pixels (red at bit 11 or 10, green 6 or 5 bits wide;
// bit 15 of 555 stays 0).
BLEND_ROW_CLONES void row16_16(const uint8_t *pa, const uint8_t *pb, uint8_t *pd, int n, uint16_t k, int red, uint16_t green) {
    for (int x = 0; x < n; ++x) {
        uint16_t va, vb;
        std::memcpy(&va, pa + 2 * x, 2);
        std::memcpy(&vb, pb + 2 * x, 2);
        const uint16_t ra = (va >> red) & 31, rb = (vb >> red) & 31;
        const uint16_t ga = (va >> 5) & green, gb = (vb >> 5) & green;
        const uint16_t ba = va & 31, bb = vb & 31;
        const uint16_t out = uint16_t(((ra - part16(ra, k) + part16(rb, k)) << red) |
                                      ((ga - part16(ga, k) + part16(gb, k)) << 5) | (ba - part16(ba, k) + part16(bb, k)));
        std::memcpy(pd + 2 * x, &out, 2);
    }
}

void blend(const Locked &a, const Locked &b, const Locked &d, const Rect &r, int32_t step, int32_t total) {
    const host_pixel_format f = d.s->format;
    const int bytes = host_pixel_bytes(f);
    const bool is565 = f == HOST_PIXEL_RGB565;
    const int red = f == HOST_PIXEL_XRGB8888 ? 16 : is565 ? 11 : 10;
    const uint32_t green = f == HOST_PIXEL_XRGB8888 ? 255 : is565 ? 63 : 31;
    const uint32_t widest = f == HOST_PIXEL_XRGB8888 ? 255 : green;
    const uint32_t m = blend_factor(step, total);
    // The last step is B whole: A and B trade places at step 0, so that the
    // 16-bit factor (0) fits.
    const Locked *pa = &a, *pb = &b;
    if (step == total) std::swap(pa, pb);
    const bool narrow = step == 0 || step == total || uint32_t(total) * widest < 65536u;
    const uint16_t k = step == 0 || step == total ? 0 : blend_factor16(step, total);
    // The block in its own coordinates (bx, by): A and B at port (bx, by),
    // the destination at (r.left + bx, r.top + by); cut so that all three
    // stay inside their surfaces.
    const int bw = r.right - r.left, bh = r.bottom - r.top;
    const int x0 = std::max({0, a.left(), b.left(), d.left() - r.left});
    const int y0 = std::max({0, a.top(), b.top(), d.top() - r.top});
    const int x1 = std::min({bw, a.right(), b.right(), d.right() - r.left});
    const int y1 = std::min({bh, a.bottom(), b.bottom(), d.bottom() - r.top});
    for (int y = y0; y < y1; ++y) {
        const uint8_t *ra = pa->origin + intptr_t(y) * pa->pitch + intptr_t(x0) * bytes;
        const uint8_t *rb = pb->origin + intptr_t(y) * pb->pitch + intptr_t(x0) * bytes;
        uint8_t *pd = d.origin + intptr_t(r.top + y) * d.pitch + intptr_t(r.left + x0) * bytes;
        const int n = x1 - x0;
        if (narrow) {
            if (f == HOST_PIXEL_XRGB8888)
                row32_16(ra, rb, pd, n, k);
            else
                row16_16(ra, rb, pd, n, k, red, uint16_t(green));
        } else if (f == HOST_PIXEL_XRGB8888) {
            // The top byte stays 0.
            for (int x = 0; x < n; ++x) {
                uint32_t va, vb;
                std::memcpy(&va, ra + 4 * x, 4);
                std::memcpy(&vb, rb + 4 * x, 4);
                const uint32_t out = mix(va, vb, m, 16, 255) | mix(va, vb, m, 8, 255) | mix(va, vb, m, 0, 255);
                std::memcpy(pd + 4 * x, &out, 4);
            }
        } else {
            for (int x = 0; x < n; ++x) {
                uint16_t ha, hb;
                std::memcpy(&ha, ra + 2 * x, 2);
                std::memcpy(&hb, rb + 2 * x, 2);
                const uint32_t va = ha, vb = hb;
                const uint16_t out = uint16_t(mix(va, vb, m, red, 31) | mix(va, vb, m, 5, green) | mix(va, vb, m, 0, 31));
                std::memcpy(pd + 2 * x, &out, 2);
            }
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
