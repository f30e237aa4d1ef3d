// raster_sheet OUTDIR: for each pixel format (32-bit, RGB 565, ARGB 1555)
// writes OUTDIR/sheet_<format>.png: on top a 'STEP' picture and its depth
// mask; below, one column per ink (1..9) and rows of a sprite at 1:1, half,
// double and flipped both ways, each without and with the depth test
// against the picture's mask (the sprite stands between the far wall and
// the near pillar).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/surface.h"
#include "panorama/step.h"
#include "platform/glut.h"
#include "platform/mem.h"
#include "sprite_writer.h"
#include "step_writer.h"
#include "view/high.h"
#include "view/sprite.h"

namespace {

constexpr int kCellW = 96, kCellH = 72;   // the picture's size, one cell
constexpr int kCols = 9, kRows = 8;

// A room: a gradient wall (far, level 2), a floor (level 1 toward the
// front) and a pillar on the right (near, level 0).
void make_picture(StepImage *pic, StepDepth *depth) {
    pic->width = kCellW;
    pic->height = kCellH;
    for (int i = 0; i < 64; ++i) pic->palette[i] = static_cast<uint32_t>(0x203040 + i * 0x020201);           // wall
    for (int i = 0; i < 64; ++i) pic->palette[64 + i] = static_cast<uint32_t>(0x302010 + i * 0x010100);      // floor
    pic->palette[200] = 0xC0C0B0;                                                                             // pillar
    pic->palette[201] = 0x808070;
    pic->pixels.resize(kCellW * kCellH);
    depth->levels.resize(kCellW * kCellH);
    depth->table = {100, 400, 900};
    for (int y = 0; y < kCellH; ++y)
        for (int x = 0; x < kCellW; ++x) {
            uint8_t index, level;
            if (x >= 60 && x < 72) {
                index = x < 63 ? 201 : 200;
                level = 0;
            } else if (y >= 48) {
                index = static_cast<uint8_t>(64 + (y - 48) * 2 + (x / 8) % 2);
                level = 1;
            } else {
                index = static_cast<uint8_t>(y * 64 / 48);
                level = 2;
            }
            pic->pixels[y * kCellW + x] = index;
            depth->levels[y * kCellW + x] = level;
        }
}

// A figure 24 wide, 32 high: a round head, a striped body, clear around.
void make_sprite(SpritePicture *p) {
    p->width = 24;
    p->height = 32;
    p->hot_v = 31;   // the feet
    p->hot_h = 12;
    p->palette[1] = 0xF0C090;   // skin
    p->palette[2] = 0xD02020;   // shirt
    p->palette[3] = 0xF0F020;   // stripe
    p->palette[4] = 0x2040C0;   // trousers
    p->palette[5] = 0x101010;   // eyes
    p->index.assign(24 * 32, 0);
    p->opaque.assign(24 * 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 24; ++x) {
            uint8_t idx = 0;
            if (y < 10) {
                const double dx = x - 11.5, dy = y - 5;
                if (dx * dx + dy * dy < 24) idx = (y == 4 && (x == 9 || x == 14)) ? 5 : 1;
            } else if (y < 22) {
                if (x >= 5 && x < 19) idx = (y % 4 == 0) ? 3 : 2;
            } else if ((x >= 6 && x < 11) || (x >= 13 && x < 18)) {
                idx = 4;
            }
            p->index[y * 24 + x] = idx;
            p->opaque[y * 24 + x] = idx != 0;
        }
}

struct Format {
    const char *name;
    host_pixel_format host;
    int32_t glut;
};

template <typename P>
P *row_of(host_surface *s, int y) {
    return reinterpret_cast<P *>(s->pixels + static_cast<size_t>(y) * s->pitch);
}

template <typename P>
void draw_sheet(const Format &f, const std::vector<uint8_t> &step, const StepImage &pic, const std::vector<uint8_t> &sprite,
                const std::string &out) {
    const int width = kCols * kCellW, height = (kRows + 1) * kCellH;
    host_surface *s = host_surface_create(f.host, width, height);
    // The picture through its palette, decoded by the engine's decoder.
    std::vector<uint8_t> bits(static_cast<size_t>(kCellW) * kCellH);
    Bitmap8 b{static_cast<int16_t>(kCellH), static_cast<int16_t>(kCellW), bits.data()};
    step_decode_rows(step.data(), static_cast<int32_t>(step.size()), &b);
    alignas(4) uint8_t picture_table[1024];
    glut_palette_to_pixels(pic.palette, f.glut, picture_table);
    const P *pt = reinterpret_cast<const P *>(picture_table);
    // The depth mask from the picture's depth block, as a z-buffer.
    const int32_t offset = static_cast<int32_t>(step[24] | step[25] << 8 | step[26] << 16 | step[27] << 24);
    high_load_depth_mask(step.data() + offset, static_cast<int32_t>(step.size()) - offset, 0, 0,
                         static_cast<int16_t>(step[38] | step[39] << 8), kCellH, kCellW);
    std::vector<uint16_t> z(static_cast<size_t>(width) * height, 0xFFFF);
    high_lock_depth_mask();
    for (int r = 1; r <= kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            // Each cell's z-buffer: the mask moved to the cell.
            std::vector<uint16_t> cell(static_cast<size_t>(kCellW) * kCellH);
            const Rect all{0, 0, kCellH, kCellW};
            high_fill_zbuffer(cell.data(), kCellW, &all, 0, 1000);
            for (int y = 0; y < kCellH; ++y)
                std::memcpy(&z[static_cast<size_t>(r * kCellH + y) * width + c * kCellW], &cell[static_cast<size_t>(y) * kCellW],
                            kCellW * 2);
        }
    std::vector<uint16_t> shown(static_cast<size_t>(kCellW) * kCellH);
    const Rect all{0, 0, kCellH, kCellW};
    high_fill_zbuffer(shown.data(), kCellW, &all, 0, 1000);
    high_unlock_depth_mask();
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            for (int y = 0; y < kCellH; ++y)
                for (int x = 0; x < kCellW; ++x) {
                    P v = pt[bits[y * kCellW + x]];
                    if (r == 0 && c == 1) {   // the mask, near dark, far light
                        const uint32_t g = shown[y * kCellW + x] >> 8;
                        uint32_t grey = 0;
                        uint8_t one[1024];
                        const uint32_t pal[256] = {g << 16 | g << 8 | g};
                        glut_palette_to_pixels(pal, f.glut, one);
                        std::memcpy(&grey, one, sizeof(P));
                        v = static_cast<P>(grey);
                    } else if (r == 0 && c > 1) {
                        v = 0;
                    }
                    row_of<P>(s, r * kCellH + y)[c * kCellW + x] = v;
                }
    // The sprite's pixel table.
    SpritePicture sp;
    std::string why;
    sprite_decode(sprite.data(), sprite.size(), &sp, &why);
    alignas(4) uint8_t sprite_table[1024];
    glut_palette_to_pixels(sp.palette, f.glut, sprite_table);
    const P *st = reinterpret_cast<const P *>(sprite_table);
    const Point sizes[4] = {{32, 24}, {16, 12}, {64, 48}, {-32, -24}};
    const int16_t layout = f.host == HOST_PIXEL_RGB555;
    const int32_t pitch = s->pitch / static_cast<int32_t>(sizeof(P));
    P *origin = row_of<P>(s, 0);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const int16_t top = static_cast<int16_t>((r + 1) * kCellH), left = static_cast<int16_t>(c * kCellW);
            const Rect clip{top, left, static_cast<int16_t>(top + kCellH), static_cast<int16_t>(left + kCellW)};
            // Feet on the floor, left of the pillar, partly behind it.
            // Flipped upside down, the feet (the hot spot) are at the top.
            const Point size = sizes[r % 4];
            const Point where{static_cast<int16_t>(top + (size.v < 0 ? 22 : 62)), static_cast<int16_t>(left + 58)};
            const int16_t ink = static_cast<int16_t>(c + 1);
            const bool depth = r >= 4;
            if (depth) {   // z 0x6000 (depth 375 of 1000): before the wall and the floor, behind the pillar
                if constexpr (sizeof(P) == 4)
                    sprite_draw_scaled_depth32(sprite.data(), &clip, where, size, st, origin, pitch, ink, z.data(), width, 0x6000);
                else
                    sprite_draw_scaled_depth16(sprite.data(), &clip, where, size, st, origin, pitch, layout, ink, z.data(),
                                               width, 0x6000);
            } else if constexpr (sizeof(P) == 4) {
                sprite_draw_scaled32(sprite.data(), &clip, where, size, st, origin, pitch, ink);
            } else {
                sprite_draw_scaled16(sprite.data(), &clip, where, size, st, origin, pitch, layout, ink);
            }
        }
    host_surface *x = host_surface_create(HOST_PIXEL_XRGB8888, width, height);
    host_surface_convert_to_xrgb(s, x);
    if (host_surface_write_png(x, out.c_str()) != 0) std::fprintf(stderr, "raster_sheet: cannot write %s\n", out.c_str());
    host_surface_destroy(x);
    host_surface_destroy(s);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: raster_sheet OUTDIR\n");
        return 2;
    }
    mem_init_zones();
    glut_init();
    high_init();
    StepImage pic;
    StepDepth depth;
    make_picture(&pic, &depth);
    std::vector<uint8_t> step;
    std::string why;
    if (!step_encode(pic, nullptr, StepCoding::delta, &depth, &step, &why) ||
        step_check_data(step.data(), static_cast<int32_t>(step.size())) != 0) {
        std::fprintf(stderr, "raster_sheet: the picture: %s\n", why.c_str());
        return 1;
    }
    SpritePicture sp;
    make_sprite(&sp);
    std::vector<uint8_t> sprite;
    if (!sprite_encode(sp, &sprite, &why) || sprite_check_data(sprite.data(), sprite.size()) != 0) {
        std::fprintf(stderr, "raster_sheet: the sprite: %s\n", why.c_str());
        return 1;
    }
    const Format formats[] = {{"32", HOST_PIXEL_XRGB8888, GLUT_FORMAT_32},
                              {"565", HOST_PIXEL_RGB565, GLUT_FORMAT_RGB565},
                              {"555", HOST_PIXEL_RGB555, GLUT_FORMAT_ARGB1555}};
    for (const Format &f : formats) {
        const std::string out = std::string(argv[1]) + "/sheet_" + f.name + ".png";
        if (f.host == HOST_PIXEL_XRGB8888)
            draw_sheet<uint32_t>(f, step, pic, sprite, out);
        else
            draw_sheet<uint16_t>(f, step, pic, sprite, out);
    }
    high_shutdown();
    glut_shutdown();
    return 0;
}
