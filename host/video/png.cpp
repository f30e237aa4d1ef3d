// PNG files of surfaces (libpng).
#include <png.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/files.h"
#include "host/surface.h"

int host_surface_write_png(const host_surface *s, const char *path) {
    if (!s || !path) return -1;
    FILE *f = fopen(path, "wb");
    if (!f) {
        perror(path);
        return -1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return -1;
    }
    std::vector<png_byte> row(static_cast<size_t>(s->width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        fprintf(stderr, "host: cannot write %s\n", path);
        return -1;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s->width), static_cast<png_uint_32>(s->height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < s->height; ++y) {
        for (int x = 0; x < s->width; ++x) {
            uint32_t c = host_surface_get_rgb(s, x, y);
            row[x * 3] = static_cast<png_byte>(c >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(c >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (fclose(f) != 0) return -1;
    return 0;
}

host_surface *host_png_read(const char *path) {
    // Only a regular file: a FIFO or a device would block or never end.
    int fd = path ? host_open_regular(path, O_RDONLY) : -1;
    FILE *f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        return nullptr;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return nullptr;
    }
    host_surface *volatile s = nullptr;
    std::vector<png_byte> row;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        host_surface_destroy(s);
        return nullptr;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // The size is checked before anything is allocated: a small file can
    // claim a picture of many gigabytes.
    if (w == 0 || h == 0 || w > HOST_PNG_MAX_SIDE || h > HOST_PNG_MAX_SIDE ||
        static_cast<uint64_t>(w) * h > HOST_PNG_MAX_PIXELS) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return nullptr;
    }
    s = host_surface_create(HOST_PIXEL_XRGB8888, static_cast<int>(w), static_cast<int>(h));
    if (!s || png_get_rowbytes(png, info) != static_cast<size_t>(w) * 3 || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        host_surface_destroy(s);
        return nullptr;
    }
    row.resize(static_cast<size_t>(w) * 3);
    for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(png, row.data(), nullptr);
        uint32_t *out = reinterpret_cast<uint32_t *>(s->pixels + static_cast<size_t>(y) * s->pitch);
        for (png_uint_32 x = 0; x < w; ++x)
            out[x] = (static_cast<uint32_t>(row[x * 3]) << 16) | (row[x * 3 + 1] << 8) | row[x * 3 + 2];
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return s;
}
