// Pixel surfaces in the four formats, with their lock.
#include "host/surface.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

// Bytes per pixel, from which create and resize work out the pitch. The final return serves only
// values outside the enum.
int host_pixel_bytes(host_pixel_format format) {
    switch (format) {
    case HOST_PIXEL_XRGB8888: return 4;
    case HOST_PIXEL_RGB565:
    case HOST_PIXEL_RGB555: return 2;
    case HOST_PIXEL_INDEX8: return 1;
    }
    return 4;
}

// Returns a zeroed surface that the caller releases with host_surface_destroy, or null for a size
// outside 1 to 32768 or when the pixels cannot be allocated.
host_surface *host_surface_create(host_pixel_format format, int width, int height) {
    // 32768 on a side is far beyond any screen and keeps sizes in int.
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return nullptr;
    int bpp = host_pixel_bytes(format);
    host_surface *s = new host_surface{};
    s->format = format;
    s->width = width;
    s->height = height;
    // Rounds each row up to a multiple of four bytes: three RGB565 pixels take 6 bytes, and (6 +
    // 3) & ~3 gives 8. Code walking the rows must step by pitch, not by width.
    s->pitch = (width * bpp + 3) & ~3;
    // Multiplied as size_t, because the largest 32-bit surface, 131072 bytes by 32768 rows, does
    // not fit in an int.
    s->pixels = static_cast<uint8_t *>(calloc(static_cast<size_t>(s->pitch) * static_cast<size_t>(height), 1));
    if (!s->pixels) {
        delete s;
        return nullptr;
    }
    // A grey ramp until the program sets a palette.
    for (int i = 0; i < 256; ++i) s->palette[i] = static_cast<uint32_t>(i * 0x010101);
    // Recursive, so a thread that already holds the surface can call host_surface_resize, which
    // locks it again.
    s->internal = new std::recursive_mutex;
    return s;
}

// Accepts null. No thread may still hold the lock, as it is deleted too.
void host_surface_destroy(host_surface *s) {
    if (!s) return;
    free(s->pixels);
    delete static_cast<std::recursive_mutex *>(s->internal);
    delete s;
}

// Keeps the top left part that fits both sizes and fills the new area. The new buffer is allocated
// first, so a failure leaves the surface unchanged; on success, earlier copies of the pixels
// pointer are stale.
bool host_surface_resize(host_surface *s, int width, int height, uint32_t fill) {
    if (!s || width <= 0 || height <= 0 || width > 32768 || height > 32768) return false;
    const int bpp = host_pixel_bytes(s->format);
    const int pitch = (width * bpp + 3) & ~3;
    uint8_t *pixels = static_cast<uint8_t *>(calloc(static_cast<size_t>(pitch) * static_cast<size_t>(height), 1));
    if (!pixels) return false;
    host_surface_lock(s);
    const int keep_w = width < s->width ? width : s->width;
    const int keep_h = height < s->height ? height : s->height;
    for (int y = 0; y < keep_h; ++y)
        memcpy(pixels + static_cast<size_t>(y) * pitch, s->pixels + static_cast<size_t>(y) * s->pitch,
               static_cast<size_t>(keep_w) * bpp);
    free(s->pixels);
    s->pixels = pixels;
    s->pitch = pitch;
    // The new size is stored before filling because host_surface_fill_rect clips to it. Growing
    // 100x50 to 150x80 fills {100,0,50,80} and then {0,50,150,30}, the corner twice.
    const int old_w = s->width, old_h = s->height;
    s->width = width;
    s->height = height;
    if (width > old_w) {
        host_rect right{old_w, 0, width - old_w, height};
        host_surface_fill_rect(s, &right, fill);
    }
    if (height > old_h) {
        host_rect below{0, old_h, width, height - old_h};
        host_surface_fill_rect(s, &below, fill);
    }
    host_surface_unlock(s);
    return true;
}

// Needs a non-null surface, and each lock needs its own unlock on the same thread.
void host_surface_lock(host_surface *s) { static_cast<std::recursive_mutex *>(s->internal)->lock(); }
void host_surface_unlock(host_surface *s) { static_cast<std::recursive_mutex *>(s->internal)->unlock(); }

// Packs 0xRRGGBB by dropping low bits: 0xFF8040 becomes 0xFC08 in RGB565 and 0x7E08 in RGB555. For
// INDEX8 the low byte is the palette index itself; no colour is looked up.
static uint32_t encode(host_pixel_format f, uint32_t rgb) {
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    switch (f) {
    case HOST_PIXEL_XRGB8888: return rgb & 0xFFFFFF;
    case HOST_PIXEL_RGB565: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case HOST_PIXEL_RGB555: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case HOST_PIXEL_INDEX8: return rgb & 0xFF;
    }
    return 0;
}

// Clips the rectangle to the surface; null means all of it. It takes no lock itself.
void host_surface_fill_rect(host_surface *s, const host_rect *rect, uint32_t colour) {
    if (!s) return;
    const host_rect whole{0, 0, s->width, s->height};
    const host_rect *r = rect ? rect : &whole;
    int x0 = r->x < 0 ? 0 : r->x, y0 = r->y < 0 ? 0 : r->y;
    // Summed in 64 bits, so a large x plus width cannot overflow. On a 640x480 surface
    // {-10,470,50,20} fills columns 0 to 39 and rows 470 to 479.
    long long xe = static_cast<long long>(r->x) + r->w, ye = static_cast<long long>(r->y) + r->h;
    int x1 = xe > s->width ? s->width : static_cast<int>(xe);
    int y1 = ye > s->height ? s->height : static_cast<int>(ye);
    if (x0 >= x1 || y0 >= y1) return;
    uint32_t v = encode(s->format, colour);
    for (int y = y0; y < y1; ++y) {
        uint8_t *row = s->pixels + static_cast<size_t>(y) * s->pitch;
        switch (s->format) {
        case HOST_PIXEL_XRGB8888:
            for (int x = x0; x < x1; ++x) reinterpret_cast<uint32_t *>(row)[x] = v;
            break;
        case HOST_PIXEL_RGB565:
        case HOST_PIXEL_RGB555:
            for (int x = x0; x < x1; ++x) reinterpret_cast<uint16_t *>(row)[x] = static_cast<uint16_t>(v);
            break;
        case HOST_PIXEL_INDEX8:
            memset(row + x0, static_cast<int>(v), static_cast<size_t>(x1 - x0));
            break;
        }
    }
}

// Repeats the top bits in the low ones so that full intensity stays full: 31 gives 248 | 7 = 255,
// and 16 gives 128 | 4 = 132.
static uint32_t expand5(uint32_t v) { return (v << 3) | (v >> 2); }
static uint32_t expand6(uint32_t v) { return (v << 2) | (v >> 4); }

// Outside the surface the result is 0, which cannot be told from black.
uint32_t host_surface_get_rgb(const host_surface *s, int x, int y) {
    if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0;
    const uint8_t *row = s->pixels + static_cast<size_t>(y) * s->pitch;
    switch (s->format) {
    case HOST_PIXEL_XRGB8888: return reinterpret_cast<const uint32_t *>(row)[x] & 0xFFFFFF;
    case HOST_PIXEL_RGB565: {
        uint32_t v = reinterpret_cast<const uint16_t *>(row)[x];
        return (expand5(v >> 11) << 16) | (expand6((v >> 5) & 63) << 8) | expand5(v & 31);
    }
    case HOST_PIXEL_RGB555: {
        uint32_t v = reinterpret_cast<const uint16_t *>(row)[x];
        return (expand5((v >> 10) & 31) << 16) | (expand5((v >> 5) & 31) << 8) | expand5(v & 31);
    }
    case HOST_PIXEL_INDEX8: return s->palette[row[x]] & 0xFFFFFF;
    }
    return 0;
}

// Converts the area both surfaces share and leaves the rest of dst as it was. Neither surface is
// locked here.
void host_surface_convert_to_xrgb(const host_surface *src, host_surface *dst) {
    if (!src || !dst || dst->format != HOST_PIXEL_XRGB8888) return;
    int w = src->width < dst->width ? src->width : dst->width;
    int h = src->height < dst->height ? src->height : dst->height;
    for (int y = 0; y < h; ++y) {
        uint32_t *out = reinterpret_cast<uint32_t *>(dst->pixels + static_cast<size_t>(y) * dst->pitch);
        if (src->format == HOST_PIXEL_XRGB8888) {
            // Copies the unused top byte along, whereas the per-pixel path writes it as zero.
            memcpy(out, src->pixels + static_cast<size_t>(y) * src->pitch, static_cast<size_t>(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) out[x] = host_surface_get_rgb(src, x, y);
    }
}
