#pragma once
// Pixel surfaces. Windows present 32-bit XRGB8888 surfaces; 8-bit indexed
// (with a palette) and 16-bit 565/555 surfaces are the emulated display
// modes, converted on presentation.
//
// Other threads draw into a surface under its lock (host_surface_lock).
#include <cstddef>
#include <cstdint>

typedef enum host_pixel_format {
    HOST_PIXEL_XRGB8888 = 0,   // uint32 0x00RRGGBB
    HOST_PIXEL_RGB565 = 1,
    HOST_PIXEL_RGB555 = 2,
    HOST_PIXEL_INDEX8 = 3
} host_pixel_format;

typedef struct host_rect { int x, y, w, h; } host_rect;

typedef struct host_surface {
    host_pixel_format format;
    int width, height;
    int pitch;               // bytes from one row to the next
    uint8_t *pixels;
    uint32_t palette[256];   // 0x00RRGGBB, used by INDEX8
    void *internal;          // the layer's own data (lock)
} host_surface;

int host_pixel_bytes(host_pixel_format format);

// A zero-filled surface; null when width or height is not positive or too large.
host_surface *host_surface_create(host_pixel_format format, int width, int height);
void host_surface_destroy(host_surface *s);
// Gives the surface a new size in place, under its lock: the record stays
// where it is (pointers to it stay valid), pixels are kept where they fit
// and the rest is filled with fill (as for host_surface_fill_rect). False,
// with nothing changed, when a size is not positive or too large.
bool host_surface_resize(host_surface *s, int width, int height, uint32_t fill);
void host_surface_lock(host_surface *s);
void host_surface_unlock(host_surface *s);

// Fills r (clipped to the surface; all of it when r is null) with colour: 0x00RRGGBB for 32 and 16-bit
// surfaces, a palette index for INDEX8.
void host_surface_fill_rect(host_surface *s, const host_rect *r, uint32_t colour);
// The pixel at (x, y) as 0x00RRGGBB (through the palette for INDEX8); 0
// outside the surface.
uint32_t host_surface_get_rgb(const host_surface *s, int x, int y);
// Converts the whole of src to XRGB8888 into dst at (0,0) (sizes clipped).
void host_surface_convert_to_xrgb(const host_surface *src, host_surface *dst);

// PNG files (8-bit RGB). Returns 0, or -1 with a message on stderr.
int host_surface_write_png(const host_surface *s, const char *path);
// The same as RGBA: pixels of the colour key (0x00RRGGBB) are transparent.
int host_surface_write_png_keyed(const host_surface *s, const char *path, uint32_t key);
// Reads a PNG into a new XRGB8888 surface (alpha dropped, 16-bit channels
// cut to their high byte); null on error.
host_surface *host_png_read(const char *path);

// The one PNG reader of tools and tests, keeping what a surface drops: a
// 16-bit greyscale file without alpha (depth maps) stays 16-bit grey; every
// other file becomes 8-bit RGBA, its alpha kept (255 where the file has
// none), palettes and low bit depths expanded, 16-bit channels cut to their
// high byte. Rows run top to bottom without padding.
// A palette-indexed file also keeps its indexes (pictures that are colour
// indexes already, such as cels).
enum host_png_format { HOST_PNG_RGBA8 = 0, HOST_PNG_GREY16 = 1 };
typedef struct host_png_image {
    int width, height;
    int format;        // host_png_format
    uint8_t *rgba;     // HOST_PNG_RGBA8: width * height * 4 bytes R, G, B, A
    uint16_t *grey;    // HOST_PNG_GREY16: width * height values
    uint8_t *indexes;  // a palette-indexed file: width * height palette indexes, else null
} host_png_image;
// Pictures larger than this on either side are refused (a damaged or
// hostile header must not make us allocate gigabytes).
enum { HOST_PNG_MAX_SIDE = 16384 };
// Nor more pixels than this in all (256 MB as RGBA).
constexpr uint64_t HOST_PNG_MAX_PIXELS = 64u * 1024 * 1024;
// 0, or -1 with the reason in error (when given); out is then empty. Only a
// regular file is read (a FIFO or a device is refused at once); max_side
// (at most HOST_PNG_MAX_SIDE) bounds width and height, checked from the
// header before the pixels are allocated.
int host_png_load(const char *path, host_png_image *out, char *error, size_t error_size);
int host_png_load_bounded(const char *path, int max_side, host_png_image *out, char *error, size_t error_size);
void host_png_free(host_png_image *image);
