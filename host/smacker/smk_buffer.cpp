// The drawing buffer: a movie-sized 8-bit picture shown on a host window,
// scaled to a display size through the movie's palette.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/smacker.h"
#include "host/window.h"

namespace {
constexpr uint32_t kMaxDisplay = 16384;
}  // namespace

SmackBuffer *smack_buffer_open(host_window *window, uint32_t kind, uint32_t width, uint32_t height,
                               uint32_t display_width, uint32_t display_height) {
    if (width == 0 || height == 0 || width > SMACK_MAX_SIZE || height > SMACK_MAX_SIZE)
        return nullptr;
    if (display_width == 0 || display_height == 0 || display_width > kMaxDisplay || display_height > kMaxDisplay)
        return nullptr;
    auto *b = new SmackBuffer{};
    b->window = window;
    b->kind = kind;
    b->width = width;
    b->height = height;
    b->display_width = display_width;
    b->display_height = display_height;
    b->pitch = (width + 3) & ~3u;
    b->pixels = new uint8_t[size_t(b->pitch) * height]();
    for (int i = 0; i < 256; ++i)
        b->remap[i] = uint8_t(i);
    b->remap_count = 256;
    return b;
}

void smack_buffer_close(SmackBuffer *b) {
    if (!b)
        return;
    delete[] b->pixels;
    delete b;
}

void smack_buffer_new_palette(SmackBuffer *b, const uint8_t *palette, uint32_t changed) {
    if (!changed || !palette)
        return;
    std::memcpy(b->palette, palette, sizeof b->palette);
    for (int i = 0; i < 256; ++i)
        b->xrgb[i] = (uint32_t(palette[3 * i]) << 16) | (uint32_t(palette[3 * i + 1]) << 8) | palette[3 * i + 2];
}

int smack_buffer_blit(SmackBuffer *b, host_window *dc, int32_t h_pos, int32_t v_pos, int32_t x, int32_t y,
                      int32_t w, int32_t h) {
    host_window *window = dc ? dc : b->window;
    host_surface *s = window ? host_window_surface(window) : nullptr;
    if (!s || s->format != HOST_PIXEL_XRGB8888)
        return 1;
    // The movie rectangle, clipped to the movie.
    int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    int64_t x1 = std::min<int64_t>(int64_t(x) + w, b->width), y1 = std::min<int64_t>(int64_t(y) + h, b->height);
    if (x1 <= x0 || y1 <= y0)
        return 0;
    const int64_t W = b->width, H = b->height, DW = b->display_width, DH = b->display_height;
    // The display pixels covering the rectangle, each taking its nearest
    // movie pixel, clipped to the window.
    int64_t dx0 = x0 * DW / W, dx1 = (x1 * DW + W - 1) / W;
    int64_t dy0 = y0 * DH / H, dy1 = (y1 * DH + H - 1) / H;
    host_surface_lock(s);
    int64_t ox0 = std::max<int64_t>(h_pos + dx0, 0), ox1 = std::min<int64_t>(h_pos + dx1, s->width);
    int64_t oy0 = std::max<int64_t>(v_pos + dy0, 0), oy1 = std::min<int64_t>(v_pos + dy1, s->height);
    // The movie column of every display column, worked out once a call; a
    // display row showing the same movie row as the one above is a copy of it.
    thread_local std::vector<uint32_t> columns;
    columns.resize(size_t(std::max<int64_t>(ox1 - ox0, 0)));
    for (int64_t ox = ox0; ox < ox1; ++ox)
        columns[size_t(ox - ox0)] = uint32_t(std::min<int64_t>((ox - h_pos) * W / DW, W - 1));
    int64_t previous_sy = -1;
    const uint32_t *previous_row = nullptr;
    for (int64_t oy = oy0; oy < oy1; ++oy) {
        int64_t sy = std::min<int64_t>((oy - v_pos) * H / DH, H - 1);
        auto *dst = reinterpret_cast<uint32_t *>(s->pixels + size_t(oy) * size_t(s->pitch));
        if (sy == previous_sy) {
            std::memcpy(dst + ox0, previous_row + ox0, size_t(ox1 - ox0) * sizeof(uint32_t));
            continue;
        }
        const uint8_t *src = b->pixels + size_t(sy) * b->pitch;
        const uint32_t *column = columns.data();
        for (int64_t ox = ox0; ox < ox1; ++ox)
            dst[ox] = b->xrgb[src[column[ox - ox0]]];
        previous_sy = sy;
        previous_row = dst;
    }
    host_surface_unlock(s);
    if (ox1 > ox0 && oy1 > oy0) {
        host_rect r{int(ox0), int(oy0), int(ox1 - ox0), int(oy1 - oy0)};
        host_window_present(window, &r);
    }
    return 0;
}
