// 16-bit depth buffers with their lock.
#include "host/depth.h"

#include <cstdlib>
#include <mutex>

// Makes, fills, reads and frees buffers of 16-bit depths whose rows lie pitch bytes apart. A new
// buffer gets its own recursive mutex and starts at the far value. Fill and get clip to the buffer
// but take no lock themselves, so callers sharing a buffer between threads bracket them with lock
// and unlock.
host_depth_buffer *host_depth_create(int width, int height) {
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return nullptr;
    host_depth_buffer *d = new host_depth_buffer{};
    d->width = width;
    d->height = height;
    // Two bytes a pixel, rounded up to a multiple of four: width 3 gives 6 + 3 = 9, masked down to
    // 8.
    d->pitch = (width * 2 + 3) & ~3;
    d->pixels = static_cast<uint16_t *>(malloc(static_cast<size_t>(d->pitch) * static_cast<size_t>(height)));
    if (!d->pixels) {
        delete d;
        return nullptr;
    }
    d->internal = new std::recursive_mutex;
    host_rect all{0, 0, width, height};
    host_depth_fill(d, &all, HOST_DEPTH_FAR);
    return d;
}

void host_depth_destroy(host_depth_buffer *d) {
    if (!d) return;
    free(d->pixels);
    delete static_cast<std::recursive_mutex *>(d->internal);
    delete d;
}

void host_depth_lock(host_depth_buffer *d) { static_cast<std::recursive_mutex *>(d->internal)->lock(); }
void host_depth_unlock(host_depth_buffer *d) { static_cast<std::recursive_mutex *>(d->internal)->unlock(); }

void host_depth_fill(host_depth_buffer *d, const host_rect *r, uint16_t value) {
    if (!d || !r) return;
    // Sums are made in 64 bits so x + w cannot overflow int. A rectangle outside the buffer ends
    // up with x1 <= x0 or y1 <= y0 and writes nothing.
    long long x0 = r->x < 0 ? 0 : r->x, y0 = r->y < 0 ? 0 : r->y;
    long long x1 = static_cast<long long>(r->x) + r->w, y1 = static_cast<long long>(r->y) + r->h;
    if (x1 > d->width) x1 = d->width;
    if (y1 > d->height) y1 = d->height;
    for (long long y = y0; y < y1; ++y) {
        uint16_t *row = reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(d->pixels) + y * d->pitch);
        for (long long x = x0; x < x1; ++x) row[x] = value;
    }
}

uint16_t host_depth_get(const host_depth_buffer *d, int x, int y) {
    if (!d || x < 0 || y < 0 || x >= d->width || y >= d->height) return HOST_DEPTH_FAR;
    return reinterpret_cast<const uint16_t *>(reinterpret_cast<const uint8_t *>(d->pixels) +
                                              static_cast<size_t>(y) * d->pitch)[x];
}
