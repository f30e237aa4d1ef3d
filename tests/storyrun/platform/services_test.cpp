// The stage-view, sprite and panorama tables: the recorder keeps every call
// in order with its arguments and answers what the test sets; the defaults
// answer as a stage without a set, keep the camera the setters give, draw a
// black background inside the clip, and do the panorama's own arithmetic.
#include <gtest/gtest.h>

#include <cstring>

#include "host/bytes.h"
#include "host/surface.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/services.h"
#include "pstring.h"
#include "services_recorder.h"

namespace {

struct Services : ::testing::Test {
    void SetUp() override { services_reset(); }
    void TearDown() override { services_reset(); }
};

TEST_F(Services, TheRecorderKeepsEveryCallInOrderAndAnswersAsTold) {
    ServicesRecorder rec;
    rec.hit = 1;
    rec.hit_identity = 4711;
    rec.road_state = 2001;
    rec.nearest = 100;
    rec.farthest = 900;
    rec.projected = Point{12, 34};
    rec.depth = 55;
    rec.screen_height = 40;
    rec.screen_width = -30;
    rec.flip_result = 1;
    rec.camera_result = 2001;
    services_record(&rec);

    // What opening a set, showing a scene and drawing one actor asks for.
    rave_services.open_set_view();
    rave_services.set_header_values(7, 8, 9);
    rave_services.enter_scene(PStr("Hall"), PStr("north"));
    EXPECT_EQ(rave_services.set_camera_head(0x200000), 2001);
    PlacementBlock where{0, 0, 0, 100, 200, 300};
    Point p;
    int32_t distance = -1, depth = -1;
    rave_services.project_point(&where, &p, &distance, &depth);
    EXPECT_EQ(p.v, 12);
    EXPECT_EQ(p.h, 34);
    EXPECT_EQ(depth, 55);
    int16_t flip = 0, h = 0, w = 0;
    rave_services.scale_at_depth(64, 80, 1000, 1500, &flip, &h, &w);
    EXPECT_EQ(flip, 1);
    EXPECT_EQ(h, 40);
    EXPECT_EQ(w, -30);
    DrawItem item{};
    item.identity = 99;
    item.ink = 8;
    rave_services.add_draw_item(&item);
    int32_t nearest = 0, farthest = 0;
    rave_services.background_depth_range(Rect{1, 2, 3, 4}, &nearest, &farthest);
    EXPECT_EQ(nearest, 100);
    EXPECT_EQ(farthest, 900);
    rave_services.invalidate_rect(Rect{10, 20, 30, 40});
    rave_services.raise_redraw_level(2);
    int32_t identity = 0;
    EXPECT_EQ(rave_services.hit_test(&identity, Point{5, 6}), 1);
    EXPECT_EQ(identity, 4711);
    EXPECT_EQ(rave_services.get_road_state(), 2001);
    sprite_services.high_init();
    sphr_services.place_object(&where, 1000, 64, 32, 60, 16, 5);
    int32_t low[3], high[3], reversed = 0, outcodes = 0;
    EXPECT_EQ(sphr_services.screen_bounds(low, high, &reversed, &outcodes), 0);

    EXPECT_EQ(rec.joined(),
              "rave_open_set_view(); rave_set_header_values(7,8,9); rave_enter_scene(Hall,north); "
              "rave_set_camera_head(2097152); rave_project_point(100,200,300); "
              "rave_scale_at_depth(64,80,1000,1500,0); rave_add_draw_item(99); "
              "rave_background_depth_range(1,2,3,4); rave_invalidate_rect(10,20,30,40); "
              "rave_raise_redraw_level(2); rave_hit_test(5,6); rave_get_road_state(); high_init(); "
              "spri3d_place_object(100,200,300,1000,64,32,60,16,5); spri3d_screen_bounds()");
    ASSERT_EQ(rec.items.size(), 1u);
    EXPECT_EQ(rec.items[0].ink, 8);

    // Reset: the defaults answer again and nothing more is recorded.
    services_reset();
    EXPECT_EQ(rave_services.get_road_state(), RAVE_ROAD_STILL_VIEW);
    EXPECT_EQ(rave_services.hit_test(&identity, Point{5, 6}), 0);
    EXPECT_EQ(rec.calls.size(), 15u);
}

TEST_F(Services, DefaultsAnswerAsAStageWithoutASet) {
    int32_t identity = 77;
    EXPECT_EQ(rave_services.hit_test(&identity, Point{1, 1}), 0);
    EXPECT_EQ(identity, 0);
    int32_t nearest = 0, farthest = 0;
    rave_services.background_depth_range(Rect{0, 0, 10, 10}, &nearest, &farthest);
    EXPECT_EQ(nearest, 0x7FFFFFFF);
    EXPECT_EQ(farthest, 0x7FFFFFFF);
    EXPECT_EQ(rave_services.get_road_state(), -1);
    EXPECT_EQ(rave_services.road_ahead(), 0);
    EXPECT_EQ(rave_services.find_view_road(PStr("a"), PStr("b")), -1);
    Point p{9, 9};
    int32_t distance = 5, depth = 5;
    PlacementBlock where{0, 0, 0, 1, 2, 3};
    rave_services.project_point(&where, &p, &distance, &depth);
    EXPECT_LE(depth, 0);   // not in front of the camera
    ClipPolygon poly{};
    poly.count = 4;
    EXPECT_EQ(rave_services.project_quad(&poly, nullptr), 2);
    EXPECT_EQ(poly.count, 0);
    int32_t low[3], high[3], reversed = 1, outcodes = 1;
    EXPECT_EQ(sphr_services.screen_bounds(low, high, &reversed, &outcodes), 0);
    EXPECT_EQ(rave_services.offscreen_port(), nullptr);
}

TEST_F(Services, DefaultCameraKeepsWhatTheSettersGive) {
    const StageCamera *c = rave_services.camera();
    EXPECT_EQ(c->fov, 0x400000);
    EXPECT_EQ(c->far_distance, 200000);
    EXPECT_EQ(rave_services.set_camera_head(0x123456), 1);
    EXPECT_EQ(rave_services.set_camera_pitch(-1), 1);   // kept in 0..0xFFFFFF
    EXPECT_EQ(rave_services.set_camera_roll(0x1000010), 1);
    EXPECT_EQ(rave_services.set_camera_fov(0x300000), 1);
    EXPECT_EQ(rave_services.set_camera_position(10, -20, 30), 1);
    rave_services.set_camera_height(250);
    EXPECT_EQ(c->camera.heading, 0x123456);
    EXPECT_EQ(c->camera.pitch, 0xFFFFFF);
    EXPECT_EQ(c->camera.roll, 0x10);
    EXPECT_EQ(c->fov, 0x300000);
    EXPECT_EQ(c->eye.x, 10);
    EXPECT_EQ(c->eye.y, -20);
    EXPECT_EQ(c->eye.z, 30);
    EXPECT_EQ(c->eye.heading, 0x123456);
    EXPECT_EQ(c->eye_height, 250);
    // A set view starts from the camera's defaults; the set's header takes
    // the camera height back to 0.
    rave_services.open_set_view();
    rave_services.set_header_values(1, 2, 3);
    EXPECT_EQ(c->fov, 0x400000);
    EXPECT_EQ(c->camera.heading, 0);
    EXPECT_EQ(c->eye_height, 0);
    // The header's values are the camera's eye advance, far distance and
    // further value.
    EXPECT_EQ(c->eye_advance, 1);
    EXPECT_EQ(c->far_distance, 2);
    EXPECT_EQ(c->further, 3);
}

TEST_F(Services, DefaultBackgroundIsBlackInsideTheClipOnly) {
    host_surface *s = host_surface_create(HOST_PIXEL_RGB565, 20, 10);
    host_rect all{0, 0, 20, 10};
    host_surface_fill_rect(s, &all, 0xFFFFFF);
    DrawPort port{};
    port.kind = PORT_KIND_OFFSCREEN;
    port.width = 20;
    port.height = 10;
    port.surface = s;
    port.origin = Point{100, 200};                 // port (100, 200) is pixel (0, 0)
    port.clip = Rect{100, 200, 108, 215};          // pixels x 0..14, y 0..7
    Rect r{102, 190, 150, 212};                    // pixels x -10..11, y 2..49
    rave_services.draw_background(&port, &r);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool black = x < 12 && y >= 2 && y < 8;
            ASSERT_EQ(host_surface_get_rgb(s, x, y), black ? 0u : 0xFFFFFFu) << x << "," << y;
        }
    rave_services.draw_background(nullptr, &r);   // no port: nothing
    host_surface_destroy(s);
}

// Without the panorama renderer there is no tile cache to size or make and
// no quad to be inside (the renderer's own tests cover the real entries).
TEST_F(Services, PanoramaDefaultsAnswerAsAProgramWithoutPanoramas) {
    for (int32_t n : {1, 12, 200, 0, -3}) EXPECT_EQ(sphr_services.cache_bytes(n), 0) << n;
    EXPECT_EQ(sphr_services.create_tile_cache(12), 0);
    sphr_services.free_tile_cache();
    EXPECT_EQ(sphr_services.view_bytes(Rect{0, 0, 480, 640}), 0);
    ClipPolygon square{};
    square.count = 4;
    square.mask = 7;
    const double corners[4][2] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
    for (int i = 0; i < 4; ++i) {
        square.vertices[i][0] = corners[i][0];
        square.vertices[i][1] = corners[i][1];
    }
    EXPECT_EQ(sphr_services.contains_point(&square, Point{20, 20}), 0);
}

// Without world objects the stage view finds no set, no scene and no
// puppet: every find answers 40, the messages do nothing, and the flat is
// black everywhere.
TEST_F(Services, WorldDefaultsAnswerNoSetNoStageNoPuppet) {
    SetEntry entry{};
    entry.group = 7;
    for (int16_t group : {SCEN_GROUP_ROADS, SCEN_GROUP_STILLS, SCEN_GROUP_NODES, SCEN_GROUP_SCENES}) {
        EXPECT_EQ(world_services.scen_find_entry(PStr("hall"), &entry, group), SCEN_NO_SET);
        EXPECT_EQ(world_services.scen_find_entry_by_id(12, &entry, group), SCEN_NO_SET);
    }
    EXPECT_EQ(world_services.scen_send_open_scene(), 0);
    EXPECT_EQ(world_services.scen_send_end_road(), 0);
    world_services.acto_update_frame(1);
    world_services.prop_update_frame(0);
    world_services.pupp_draw_frame();
    world_services.flat_prefetch_tiles();
    world_services.scen_clear_quad_cache();

    host_surface *s = host_surface_create(HOST_PIXEL_XRGB8888, 8, 6);
    host_rect all{0, 0, 8, 6};
    host_surface_fill_rect(s, &all, 0xFFFFFF);
    DrawPort port{};
    port.kind = PORT_KIND_OFFSCREEN;
    port.width = 8;
    port.height = 6;
    port.surface = s;
    port.clip = Rect{0, 0, 6, 8};
    world_services.flat_draw_rect(&port, Rect{1, 2, 4, 5});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool black = x >= 2 && x < 5 && y >= 1 && y < 4;
            ASSERT_EQ(host_surface_get_rgb(s, x, y), black ? 0u : 0xFFFFFFu) << x << "," << y;
        }
    world_services.flat_draw_rect(nullptr, Rect{1, 2, 4, 5});   // no port: nothing
    host_surface_destroy(s);
}

TEST_F(Services, DefaultSpriteCheckTellsKindAndVersion) {
    mem_init_zones();
    struct Case {
        uint32_t tag;
        int32_t version;
        int32_t size;
        int16_t want;
    };
    const Case cases[] = {
        {fourcc("SPRI"), 0x50000, 64, 0},
        {fourcc("SPRI"), 0x40000, 64, ERR_BAD_VERSION},
        {fourcc("STEP"), 0x50000, 64, ERR_BAD_FILE_TYPE},
        {fourcc("SPRI"), 0x50000, 6, ERR_BAD_FILE_TYPE},
        {fourcc("STEP"), 0x40000, 64, ERR_BAD_FILE_TYPE},
    };
    for (const Case &c : cases) {
        MemHandle h = mem_new_handle(c.size);
        uint8_t *d = static_cast<uint8_t *>(mem_lock_handle(h));
        std::memset(d, 0, static_cast<size_t>(c.size));
        if (c.size >= 8) {
            le_store_i32(d, c.version);
            le_store_u32(d + 4, c.tag);
        }
        mem_unlock_handle(h);
        EXPECT_EQ(sprite_services.check_resource(h, 0), c.want) << std::hex << c.tag << " " << std::dec << c.size;
        // The 'STEP' check is the same rule for the other kind.
        const int16_t step_want = c.size < 8 ? ERR_BAD_FILE_TYPE
                                  : c.tag == fourcc("STEP") ? (c.version == 0x50000 ? 0 : ERR_BAD_VERSION)
                                                            : ERR_BAD_FILE_TYPE;
        EXPECT_EQ(sphr_services.step_check_resource(h, 0), step_want) << std::hex << c.tag;
        mem_dispose_handle(h);
    }
}

} // namespace
