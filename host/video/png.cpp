// PNG files of surfaces (libpng).
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/files.h"
#include "host/surface.h"

namespace {

// key < 0: an RGB file; otherwise RGBA, alpha 0 where a pixel is the key.
int write_png(const host_surface *s, const char *path, long key) {
    if (!s || !path) return -1;
    FILE *f = fopen(path, "wb");
    if (!f) {
        perror(path);
        return -1;
    }
    // With no handlers given, libpng prints its own message and jumps to the setjmp below on an
    // error.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return -1;
    }
    const int channels = key < 0 ? 3 : 4;
    // Built before setjmp, so a jump does not skip its construction and the error return frees it
    // as usual.
    std::vector<png_byte> row(static_cast<size_t>(s->width) * channels);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        fprintf(stderr, "host: cannot write %s\n", path);
        return -1;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s->width), static_cast<png_uint_32>(s->height), 8,
                 key < 0 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < s->height; ++y) {
        for (int x = 0; x < s->width; ++x) {
            uint32_t c = host_surface_get_rgb(s, x, y);
            png_byte *p = &row[static_cast<size_t>(x) * channels];
            p[0] = static_cast<png_byte>(c >> 16);
            p[1] = static_cast<png_byte>(c >> 8);
            p[2] = static_cast<png_byte>(c);
            // Only the low 24 bits are compared. With key 0xFF00FF, a pixel of that colour gets
            // alpha 0 and the others 255.
            if (channels == 4) p[3] = (c & 0xFFFFFFu) == static_cast<uint32_t>(key) ? 0 : 255;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only now, so a full disk can first show up here.
    if (fclose(f) != 0) return -1;
    return 0;
}

}  // namespace

int host_surface_write_png(const host_surface *s, const char *path) { return write_png(s, path, -1); }

int host_surface_write_png_keyed(const host_surface *s, const char *path, uint32_t key) {
    // The mask keeps the key from being negative, which write_png takes as no key at all.
    return write_png(s, path, static_cast<long>(key & 0xFFFFFFu));
}

namespace {

struct png_failure {
    char text[200];
};

// libpng requires that an error handler does not return. The message is copied first, cut to 199
// characters, since it may not outlive the jump.
void on_png_error(png_structp png, png_const_charp message) {
    png_failure *f = static_cast<png_failure *>(png_get_error_ptr(png));
    snprintf(f->text, sizeof f->text, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped, so a file with minor faults loads without a word on stderr.
void on_png_warning(png_structp, png_const_charp) {}

void say(char *error, size_t size, const char *path, const char *why) {
    if (error && size) snprintf(error, size, "%s: %s", path ? path : "(null)", why);
}

}  // namespace

int host_png_load(const char *path, host_png_image *out, char *error, size_t error_size) {
    return host_png_load_bounded(path, HOST_PNG_MAX_SIDE, out, error, error_size);
}

// On success returns 0 and out owns the buffers until host_png_free. On failure returns -1 with
// out empty and, if the caller gave a buffer, the reason in error.
int host_png_load_bounded(const char *path, int max_side, host_png_image *out, char *error, size_t error_size) {
    if (!out) return -1;
    *out = host_png_image{};
    // A limit of zero, below zero or above HOST_PNG_MAX_SIDE means HOST_PNG_MAX_SIDE.
    const png_uint_32 side = static_cast<png_uint_32>(max_side > 0 && max_side < HOST_PNG_MAX_SIDE ? max_side
                                                                                                  : HOST_PNG_MAX_SIDE);
    // Only a regular file: a FIFO would block the open, a device never end.
    int fd = path ? host_open_regular(path, O_RDONLY) : -EINVAL;
    FILE *f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        // Reached with a valid descriptor only when fdopen failed, and then it is still ours to
        // close. After a successful fdopen, fclose closes both.
        if (fd >= 0) close(fd);
        say(error, error_size, path,
            fd == -EINVAL ? "not a regular file" : fd == -EISDIR ? "is a folder, not a file" : strerror(fd < 0 ? -fd : ENOMEM));
        return -1;
    }
    png_failure failure{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        say(error, error_size, path, "out of memory");
        return -1;
    }
    // Everything the jump may leave half made is reachable from here.
    uint8_t *volatile pixels = nullptr;
    png_bytep *volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        free(pixels);
        free(rows);
        say(error, error_size, path, failure.text[0] ? failure.text : "not a PNG file");
        return -1;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // Checked before any pixel memory is allocated. The product is made in 64 bits because 65536 x
    // 65536 would wrap to 0 in 32.
    if (w == 0 || h == 0 || w > side || h > side || static_cast<uint64_t>(w) * h > HOST_PNG_MAX_PIXELS) {
        snprintf(failure.text, sizeof failure.text, "picture of %ux%u is empty or larger than %ux%u or %llu pixels", w,
                 h, side, side, static_cast<unsigned long long>(HOST_PNG_MAX_PIXELS));
        // Our own failures take the same jump as libpng's, so one block does the cleanup; the text
        // must be set before jumping.
        png_longjmp(png, 1);
    }
    const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    // 16-bit grey keeps its full precision only without a transparent colour. With one, it takes
    // the RGBA path and is cut to 8 bits.
    const bool grey16 = type == PNG_COLOR_TYPE_GRAY && depth == 16 && !png_get_valid(png, info, PNG_INFO_tRNS);
    // A palette-indexed file is read as its indexes, one byte each, and
    // turned into colours below with its palette.
    const bool indexed = type == PNG_COLOR_TYPE_PALETTE;
    if (grey16) {
        png_set_swap(png);  // host order (PNG stores big-endian)
    } else if (indexed) {
        // Indexes of 1, 2 or 4 bits are spread to one byte each, without looking up colours.
        png_set_packing(png);
    } else {
        // Brings the remaining kinds to 8-bit RGBA: small greys and transparency are expanded,
        // 16-bit samples are cut, grey becomes three channels, and a picture without alpha gets
        // 255.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Lets png_read_image run the passes of an interlaced file itself.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // A row 10 pixels wide takes 20 bytes as 16-bit grey, 10 as indexes and 40 as RGBA. The check
    // below stops libpng from writing rows of another length into this memory.
    const size_t row_bytes = static_cast<size_t>(w) * (grey16 ? 2 : indexed ? 1 : 4);
    if (png_get_rowbytes(png, info) != row_bytes) {
        snprintf(failure.text, sizeof failure.text, "unexpected pixel layout");
        png_longjmp(png, 1);
    }
    pixels = static_cast<uint8_t *>(malloc(row_bytes * h));
    rows = static_cast<png_bytep *>(malloc(sizeof(png_bytep) * h));
    if (!pixels || !rows) {
        snprintf(failure.text, sizeof failure.text, "out of memory");
        png_longjmp(png, 1);
    }
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels + row_bytes * y;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    // The palette and its transparency, for an indexed file; an index beyond
    // the palette is opaque black.
    uint8_t colours[256][4] = {};
    if (indexed) {
        for (auto &c : colours) c[3] = 255;
        // The palette and alpha pointers lead into libpng's own memory, so they are copied out
        // before the read struct is destroyed below.
        png_colorp plte = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &plte, &count) && plte)
            for (int i = 0; i < count && i < 256; ++i)
                colours[i][0] = plte[i].red, colours[i][1] = plte[i].green, colours[i][2] = plte[i].blue;
        png_bytep alpha = nullptr;
        int alphas = 0;
        if (png_get_tRNS(png, info, &alpha, &alphas, nullptr) && alpha)
            for (int i = 0; i < alphas && i < 256; ++i) colours[i][3] = alpha[i];
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    // Only the table of row pointers goes; the pixel memory passes to out.
    free(rows);
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    out->format = grey16 ? HOST_PNG_GREY16 : HOST_PNG_RGBA8;
    if (grey16) {
        out->grey = reinterpret_cast<uint16_t *>(pixels);
    } else if (indexed) {
        const size_t n = static_cast<size_t>(w) * h;
        out->rgba = static_cast<uint8_t *>(malloc(n * 4));
        if (!out->rgba) {
            free(pixels);
            *out = host_png_image{};
            say(error, error_size, path, "out of memory");
            return -1;
        }
        // Each index picks four bytes: if entry 2 is opaque red, index 2 writes 255, 0, 0, 255.
        for (size_t i = 0; i < n; ++i) memcpy(out->rgba + 4 * i, colours[pixels[i]], 4);
        // An indexed picture keeps its indexes beside the colours, so both buffers now belong to
        // out.
        out->indexes = pixels;
    } else {
        out->rgba = pixels;
    }
    return 0;
}

// Unused pointers are null and free ignores them. Clearing the image afterwards makes a second
// call harmless.
void host_png_free(host_png_image *image) {
    if (!image) return;
    free(image->rgba);
    free(image->grey);
    free(image->indexes);
    *image = host_png_image{};
}

// Gives a new surface that the caller owns, or null if loading or creation fails. Alpha is
// dropped, so transparent pixels show their stored colour.
host_surface *host_png_read(const char *path) {
    host_png_image image;
    if (host_png_load(path, &image, nullptr, 0) != 0) return nullptr;
    host_surface *s = host_surface_create(HOST_PIXEL_XRGB8888, image.width, image.height);
    if (s) {
        for (int y = 0; y < image.height; ++y) {
            uint32_t *out = reinterpret_cast<uint32_t *>(s->pixels + static_cast<size_t>(y) * s->pitch);
            for (int x = 0; x < image.width; ++x) {
                const size_t i = static_cast<size_t>(y) * image.width + x;
                if (image.format == HOST_PNG_GREY16) {
                    // Keeps the high byte of the 16-bit grey: 0x8034 becomes 0x80 and the pixel
                    // 0x808080.
                    const uint32_t g = image.grey[i] >> 8;
                    out[x] = g << 16 | g << 8 | g;
                } else {
                    const uint8_t *p = image.rgba + i * 4;
                    out[x] = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
                }
            }
        }
    }
    host_png_free(&image);
    return s;
}
