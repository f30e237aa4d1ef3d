#pragma once
// A stage view on a headless host for the stage view's tests: a window port
// of the stage's size that the engine would give it, a star file of sprites,
// fake draw-item builders installed as the world's actor and prop frame
// steps, and a watch on the drawing-frame bracket. Each test starts with the
// stage view installed and initialised and ends with everything put back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "coma_hooks.h"
#include "host/depth.h"
#include "pdra_ports.h"
#include "platform/glut.h"
#include "platform/pdra_depth.h"
#include "platform/puti.h"
#include "runt.h"
#include "runt_areas.h"
#include "sprite_draw_support.h"
#include "storage_cache.h"
#include "view/high.h"
#include "view/rave.h"
#include "view/rave_internal.h"
#include "view/view_install.h"

// The world's items of the next frames: each one is added every frame; a
// changed one reports its old and new screen rects once.
struct FakeBuilders {
    std::vector<DrawItem> items;
    std::vector<Rect> last;   // the screen rect drawn last, per item
    int32_t frames = 0, hit_tests = 0;
};
inline FakeBuilders *g_fake = nullptr;

inline void fake_actors(int16_t advance) {
    FakeBuilders &f = *g_fake;
    if (advance) ++f.frames;
    else ++f.hit_tests;
    f.last.resize(f.items.size(), Rect{0, 0, 0, 0});
    for (size_t i = 0; i < f.items.size(); ++i) {
        DrawItem item = f.items[i];
        if (!advance) item.changed = 1;
        rave_add_draw_item(&item);
        if (advance && f.items[i].changed) {
            rave_invalidate_rect(&f.last[i]);
            rave_invalidate_rect(&item.screen);
            f.last[i] = item.screen;
            f.items[i].changed = 0;
        }
    }
}

class StageView : public CacheTest {
  public:
    static constexpr int16_t kHeight = 100, kWidth = 60;
    static inline int16_t g_height = kHeight, g_width = kWidth;
    static inline DrawPort *g_window = nullptr;
    static inline std::vector<std::string> *g_frames = nullptr;
    // 2: the stage view composes as while pages flip (the window then stands
    // for the drawing page, which begin(0) keeps equal to the shown one).
    static inline int16_t g_buffer_state = 0;

    std::unique_ptr<TestPort> window;
    FakeBuilders fake;
    std::vector<std::string> frames;   // "begin(keep)", "end"
    VirtualFile *sprites = nullptr;
    std::vector<SpritePicture> pictures;
    RaveFrameBracket saved_bracket{};
    ColorTransformNode stage_node = -1, set_node = -1, item_node = -1;

    void SetUp() override {
        CacheTest::SetUp();
        glut_init();
        high_init();
        services_reset();
        coma_reset_ops();
        runt_state = RuntState{};
        runt_state.framerate = 0;
        stage_node = glut_new_node(-1, &GLUT_IDENTITY);
        set_node = glut_new_node(-1, &GLUT_IDENTITY);
        item_node = glut_new_node(-1, &GLUT_IDENTITY);
        runt_state.stage_node = stage_node;
        runt_state.set_node = set_node;
        runt_state.panorama[0] = 12;
        runt_state.panorama[1] = 6;
        runt_state.panorama[2] = 1;
        g_fake = &fake;
        g_frames = &frames;
        g_buffer_state = 0;
        saved_bracket = rave_frame_bracket;
        rave_frame_bracket = {[](int32_t keep) { g_frames->push_back("begin(" + std::to_string(keep) + ")"); },
                              [] { g_frames->push_back("end"); }, [] { return g_buffer_state; }};
        open_stage(kHeight, kWidth);
    }

    void TearDown() override {
        rave_shutdown_stage();
        window.reset();
        rave_frame_bracket = saved_bracket;
        pdra_screen_hooks_reset();
        services_reset();
        coma_reset_ops();
        glut_free_node(stage_node);
        glut_free_node(set_node);
        glut_free_node(item_node);
        glut_shutdown();
        high_shutdown();
        runt_state = RuntState{};
        g_fake = nullptr;
        CacheTest::TearDown();
    }

    // The stage view started on a window of that size.
    void open_stage(int16_t height, int16_t width, host_pixel_format format = HOST_PIXEL_XRGB8888) {
        rave_shutdown_stage();
        window = std::make_unique<TestPort>(format, height, width);
        g_window = &window->port;
        g_height = height;
        g_width = width;
        coma_engine.stage_port = [] { return g_window; };
        coma_engine.stage_geometry = [](int16_t *depth, int16_t *w, int16_t *h) {
            *depth = 32;
            *w = g_width;
            *h = g_height;
        };
        // Offscreen ports come in the window's format.
        g_test_format = format;
        pdra_screen_hooks.display_format = [] { return g_test_format; };
        // The stage port's depth buffer, as the display's 3D objects give it.
        pdra_screen_hooks.make_3d_objects = [](DrawPort *p) {
            if (!p->depth_buffer) p->depth_buffer = host_depth_create(p->width, p->height);
        };
        pdra_screen_hooks.release_3d_objects = [](DrawPort *p) {
            host_depth_destroy(p->depth_buffer);
            p->depth_buffer = nullptr;
        };
        view_install_services();
        world_services.acto_update_frame = fake_actors;
        rave_init_stage();
        frames.clear();
    }

    // A star file of count random sprites, ids 0..count-1.
    void make_sprites(int count, uint32_t seed) {
        std::mt19937 rng(seed);
        ASSERT_EQ(star_create(path("sprites"), count, fourcc("TEST"), 0), 0);
        StarFile s{};
        ASSERT_EQ(star_open(path("sprites"), &s), 0);
        for (int i = 0; i < count; ++i) {
            pictures.push_back(random_sprite_picture(rng, 4 + static_cast<int>(rng() % 20), 4 + static_cast<int>(rng() % 20)));
            const std::vector<uint8_t> d = encode_sprite(pictures.back());
            ASSERT_FALSE(d.empty());
            int32_t number = -1;
            ASSERT_EQ(star_add_record_bytes(&s, &number, d.data(), static_cast<int32_t>(d.size())), 0);
        }
        ASSERT_EQ(star_close(&s), 0);
        sprites = open("sprites");
    }

    // A star file of count opaque squares of side n.
    void make_solid_sprites(int count, int n) {
        ASSERT_EQ(star_create(path("sprites"), count, fourcc("TEST"), 0), 0);
        StarFile s{};
        ASSERT_EQ(star_open(path("sprites"), &s), 0);
        for (int i = 0; i < count; ++i) {
            SpritePicture p;
            p.width = p.height = n;
            p.index.assign(static_cast<size_t>(n * n), 1);
            p.opaque.assign(static_cast<size_t>(n * n), 1);
            p.palette[1] = 0xFFFFFF;
            pictures.push_back(p);
            const std::vector<uint8_t> d = encode_sprite(p);
            int32_t number = -1;
            ASSERT_EQ(star_add_record_bytes(&s, &number, d.data(), static_cast<int32_t>(d.size())), 0);
        }
        ASSERT_EQ(star_close(&s), 0);
        sprites = open("sprites");
    }

    // One item of sprite id at a place, its screen rect wide enough for any
    // drawn size up to 48 pixels.
    DrawItem item(ResourceId sprite, int16_t v, int16_t h, int16_t on_set, int16_t ink = 8) const {
        DrawItem it{};
        it.changed = 1;
        it.ink = ink;
        it.identity = 1000 + sprite;
        it.sprite = sprite;
        it.color_node = item_node;
        it.on_set = on_set;
        it.file = sprites;
        it.position = Point{v, h};
        it.size_height = static_cast<int16_t>(pictures[static_cast<size_t>(sprite)].height);
        it.size_width = static_cast<int16_t>(pictures[static_cast<size_t>(sprite)].width);
        it.screen = Rect{static_cast<int16_t>(v - 60), static_cast<int16_t>(h - 60), static_cast<int16_t>(v + 60),
                         static_cast<int16_t>(h + 60)};
        it.low_h = it.screen.left;
        it.low_v = it.screen.top;
        it.high_h = it.screen.right;
        it.high_v = it.screen.bottom;
        it.low_depth = 0;
        it.high_depth = 1;
        it.background_nearest = RAVE_NO_DEPTH;
        it.background_farthest = RAVE_NO_DEPTH;
        return it;
    }

    // The window's pixels.
    std::vector<uint32_t> shot() const {
        std::vector<uint32_t> out;
        for (int y = 0; y < window->s()->height; ++y)
            for (int x = 0; x < window->s()->width; ++x) out.push_back(window->at(x, y));
        return out;
    }
};
