#pragma once
// A 3D port on the software device, a star file of encoder sprites and the
// stage's texture cache and 3D view over them, for the true-3D tests.
//
// The reference camera looks along +x from the origin with a field of view
// of a quarter turn; an object at distance W/2 - 1 with scale 1000 shows one
// sprite pixel per screen pixel (the projection divides by distance + 1),
// its hot spot at the stage's centre.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "fatal_expect.h"
#include "host/render3d.h"
#include "panorama/spri3d.h"
#include "pdra_ports.h"
#include "platform/glut.h"
#include "platform/pdra_depth.h"
#include "platform/pdra_draw.h"
#include "platform/services.h"
#include "sprite_writer.h"
#include "storage_cache.h"
#include "view/sprite.h"

inline host_pixel_format g_true3d_format = HOST_PIXEL_XRGB8888;

class True3D : public CacheTest {
  protected:
    DrawPort port{};
    bool port_open = false;
    TextureCache cache{};
    bool cache_made = false;
    SpriteView3D *view = nullptr;   // large: kept off the stack
    bool view_open = false;
    VirtualFile *sprites = nullptr;
    std::vector<SpritePicture> pictures;
    std::vector<std::vector<uint8_t>> encoded;
    SpriteServices saved_sprites{};

    void SetUp() override {
        CacheTest::SetUp();
        glut_init();
        saved_sprites = sprite_services;
        sprite_services.check_resource = sprite_check_resource;
        view = new SpriteView3D{};
    }

    void TearDown() override {
        close_all();
        delete view;
        sprite_services = saved_sprites;
        glut_shutdown();
        host_d3d_fail_texture_creation_after(-1);
        pdra_set_test_texture_memory(PDRA_TEXTURE_NONE);
        CacheTest::TearDown();
    }

    void close_all() {
        if (view_open) spri3d_close_view(view);
        view_open = false;
        if (cache_made) tcache_destroy(&cache);
        cache_made = false;
        if (port_open) pdra_close_port(&port);
        port_open = false;
        port = DrawPort{};
        pdra_screen_hooks_reset();
    }

    void open_port(host_pixel_format f, int16_t height, int16_t width) {
        g_true3d_format = f;
        pdra_screen_hooks.display_format = [] { return g_true3d_format; };
        pdra_screen_hooks.make_3d_objects = pdra_make_3d_device;
        pdra_screen_hooks.release_3d_objects = pdra_release_3d_objects;
        const Rect r{0, 0, height, width};
        pdra_open_offscreen(&r, &port, 1);
        port_open = true;
    }

    // Port, cache (budget in 16 KB textures) and view on the whole port.
    void open_view(host_pixel_format f, int16_t height, int16_t width, int32_t textures = 50) {
        open_port(f, height, width);
        const double weights[5] = {1, 0, 0, 0, 0};
        tcache_create(&cache, &port, static_cast<uint32_t>(textures) * 16384, weights);
        cache_made = true;
        const Rect r{0, 0, height, width};
        spri3d_open_view(view, &port, &r, &cache);
        view_open = true;
    }

    // The reference camera of the file comment.
    void reference_camera(int32_t fov_units = 0x400000) {
        const PlacementBlock eye{0, 0, 0, 0, 0, 0};
        spri3d_set_camera(view, &eye, 200000, fov_units * 6.283185307179586 / 16777216.0);
    }

    // The object at one pixel per texel facing the reference camera (heading
    // 0), or turned half a turn (seen from behind); kOwnSize is the
    // sprite's own.
    static constexpr int16_t kOwnSize = INT16_MIN;
    void place_facing(int sprite, int32_t heading = 0, int16_t height = kOwnSize, int16_t width = kOwnSize) {
        const SpritePicture &p = pictures[static_cast<size_t>(sprite)];
        const PlacementBlock where{heading, 0, 0, port.width / 2 - 1, 0, 0};
        spri3d_place_object(view, &where, 1000, height != kOwnSize ? height : static_cast<int16_t>(p.height),
                            width != kOwnSize ? width : static_cast<int16_t>(p.width),
                            Point{static_cast<int16_t>(p.hot_v), static_cast<int16_t>(p.hot_h)}, 0);
    }

    void add_picture(const SpritePicture &p) {
        pictures.push_back(p);
        std::vector<uint8_t> d;
        std::string why;
        ASSERT_TRUE(sprite_encode(p, &d, &why)) << why;
        encoded.push_back(d);
    }

    // Writes the pictures into a star file, ids 0.., and opens it.
    void write_sprites(const std::string &name = "sprites") {
        ASSERT_EQ(star_create(path(name), static_cast<int32_t>(encoded.size()), fourcc("TEST"), 0), 0);
        StarFile s{};
        ASSERT_EQ(star_open(path(name), &s), 0);
        for (const auto &d : encoded) {
            int32_t number = -1;
            ASSERT_EQ(star_add_record_bytes(&s, &number, d.data(), static_cast<int32_t>(d.size())), 0);
        }
        ASSERT_EQ(star_close(&s), 0);
        sprites = open(name);
    }

    void fill_port(uint32_t pixel) {
        host_surface *s = port.surface;
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < s->width; ++x)
                std::memcpy(s->pixels + y * s->pitch + x * host_pixel_bytes(s->format), &pixel,
                            static_cast<size_t>(host_pixel_bytes(s->format)));
    }

    uint32_t at(int x, int y) const {
        const host_surface *s = port.surface;
        uint32_t v = 0;
        std::memcpy(&v, s->pixels + y * s->pitch + x * host_pixel_bytes(s->format),
                    static_cast<size_t>(host_pixel_bytes(s->format)));
        return v;
    }

    // What the 2D draw of sprite puts on a copy of the port's pixels (hot
    // spot at the stage's centre).
    std::vector<uint32_t> draw_2d(int sprite, int16_t hflip, ColorTransformNode node = -1) {
        const host_surface *s = port.surface;
        const uint8_t *data = encoded[static_cast<size_t>(sprite)].data();
        uint32_t palette[256];
        for (int i = 0; i < 256; ++i) palette[i] = le_load_u32(data + 36 + 4 * i);
        const Rect clip{0, 0, static_cast<int16_t>(s->height), static_cast<int16_t>(s->width)};
        const Point where{static_cast<int16_t>(port.height / 2), static_cast<int16_t>(port.width / 2)};
        std::vector<uint32_t> out;
        if (s->format == HOST_PIXEL_XRGB8888) {
            std::vector<uint32_t> px(static_cast<size_t>(s->width) * s->height);
            for (int y = 0; y < s->height; ++y)
                for (int x = 0; x < s->width; ++x) px[static_cast<size_t>(y) * s->width + x] = at(x, y);
            uint32_t table[256];
            glut_apply(palette, node, GLUT_FORMAT_32, table);
            sprite_draw32(data, &clip, where, hflip, 0, table, px.data(), s->width);
            out.assign(px.begin(), px.end());
        } else {
            std::vector<uint16_t> px(static_cast<size_t>(s->width) * s->height);
            for (int y = 0; y < s->height; ++y)
                for (int x = 0; x < s->width; ++x)
                    px[static_cast<size_t>(y) * s->width + x] = static_cast<uint16_t>(at(x, y));
            uint16_t table[256];
            glut_apply(palette, node, s->format == HOST_PIXEL_RGB565 ? GLUT_FORMAT_RGB565 : GLUT_FORMAT_ARGB1555,
                       table);
            sprite_draw16(data, &clip, where, hflip, 0, table, px.data(), s->width);
            out.assign(px.begin(), px.end());
        }
        return out;
    }

    std::vector<uint32_t> pixels() const {
        std::vector<uint32_t> out;
        for (int y = 0; y < port.surface->height; ++y)
            for (int x = 0; x < port.surface->width; ++x) out.push_back(at(x, y));
        return out;
    }

    // Counts the pixels that differ, reporting the first few.
    static int differences(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, int width) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i]) {
                if (n < 5)
                    ADD_FAILURE() << "pixel " << i % static_cast<size_t>(width) << "," << i / static_cast<size_t>(width)
                                  << ": " << std::hex << a[i] << " != " << b[i];
                ++n;
            }
        return n;
    }
};

// A random picture of w x h with unique-ish colours, clear margins and rows
// that repeat the row above (op 0).
inline SpritePicture true3d_picture(uint32_t seed, int w, int h, int hot_v, int hot_h) {
    std::mt19937 rng(seed);
    SpritePicture p;
    p.width = w;
    p.height = h;
    p.hot_v = hot_v;
    p.hot_h = hot_h;
    for (int i = 0; i < 256; ++i) p.palette[i] = (rng() & 0xFFFFFF);
    p.index.assign(static_cast<size_t>(w) * h, 0);
    p.opaque.assign(static_cast<size_t>(w) * h, 0);
    for (int r = 0; r < h; ++r) {
        const int style = static_cast<int>(rng() % 3);
        for (int c = 0; c < w; ++c) {
            const size_t i = static_cast<size_t>(r) * w + c;
            if (style == 0 && r > 0) {
                p.index[i] = p.index[i - w];
                p.opaque[i] = p.opaque[i - w];
                continue;
            }
            p.opaque[i] = (c * 7 + r * 3) % 29 > 3;
            p.index[i] = static_cast<uint8_t>(1 + rng() % 255);
        }
    }
    return p;
}
