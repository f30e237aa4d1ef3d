// The stage view over real set files: the garden set written by the set
// writer and opened by the set code, with the stage view installed in place
// of the recorder. Opening shows the default view, turns reach the next
// view and tell the scene, the road ahead of the porch arrives at the pond
// node, and the camera keeps the set header's values. A true-3D prop stands
// in the set: drawn by the 3D sprite view and hit where it is drawn.
#include <cmath>

#include "../platform/pdra_ports.h"
#include "host/depth.h"
#include "panorama/spri3d_services.h"
#include "platform/pdra_depth.h"
#include "platform/pdra_draw.h"
#include "scen_fixture.h"
#include "sprite_writer.h"
#include "view/high.h"
#include "view/rave.h"
#include "view/view_install.h"

namespace {

DrawPort *g_stage_window = nullptr;

class StageSets : public Sets {
  protected:
    std::unique_ptr<TestPort> window;

    void SetUp() override {
        Sets::SetUp();
        window = std::make_unique<TestPort>(HOST_PIXEL_XRGB8888, 480, 640);
        g_stage_window = &window->port;
        coma_engine.stage_port = [] { return g_stage_window; };
        coma_engine.stage_geometry = [](int16_t *depth, int16_t *w, int16_t *h) {
            *depth = 32;
            *w = 640;
            *h = 480;
        };
        pdra_screen_hooks.make_3d_objects = [](DrawPort *p) {
            if (!p->depth_buffer) p->depth_buffer = host_depth_create(p->width, p->height);
        };
        pdra_screen_hooks.release_3d_objects = [](DrawPort *p) {
            host_depth_destroy(p->depth_buffer);
            p->depth_buffer = nullptr;
        };
        high_init();
        view_install_services();
        world_install_services();
        rave_init_stage();
    }

    void TearDown() override {
        close_title();
        rave_shutdown_stage();
        window.reset();
        pdra_screen_hooks_reset();
        high_shutdown();
        coma_reset_ops();
        Sets::TearDown();
    }

    // Frame updates until the road state is no longer a road (at most n).
    void travel(int n = 40) {
        for (int i = 0; i < n && rave_get_road_state() > 0; ++i) ASSERT_EQ(rave_update_frame(), 0);
    }
};

TEST_F(StageSets, OpeningTurningAndTravellingAGardenSet) {
    ASSERT_EQ(garden_title("code left()\nsetscene(\"left\")\nendcode\n"
                           "code porch()\nsetscene(\"Porch\")\nsetview(\"north\")\nendcode\n"
                           "code ahead()\nsetscene(\"strait\")\nendcode\n"),
              0);
    // The set's view rect and header reach the stage view.
    Rect st;
    rave_get_stage_rect(&st);
    EXPECT_TRUE(st.top == 20 && st.left == 10 && st.bottom == 260 && st.right == 330);
    EXPECT_EQ(rave_camera()->far_distance, 160000);
    EXPECT_EQ(rave_camera()->eye_advance, 11);
    EXPECT_EQ(rave_get_road_state(), RAVE_ROAD_STILL_VIEW);
    EXPECT_EQ(name_of(set().view), "north");

    // A turn left loops through the hall's left-turn movie to the next view.
    clear();
    ASSERT_EQ(send("left()"), 0);
    EXPECT_GT(rave_get_road_state(), 0);
    travel();
    EXPECT_EQ(rave_get_road_state(), RAVE_ROAD_STILL_VIEW);
    EXPECT_NE(name_of(set().view), "north");
    EXPECT_NE(messages().find("openscene Hall"), std::string::npos) << messages();

    // The porch's north view has the drive ahead, which ends at the pond.
    ASSERT_EQ(send("porch()"), 0);
    EXPECT_EQ(name_of(set().scene), "Porch");
    EXPECT_EQ(name_of(set().view), "north");
    clear();
    ASSERT_EQ(send("ahead()"), 0);
    EXPECT_GT(rave_get_road_state(), 0);
    travel();
    EXPECT_EQ(rave_get_road_state(), 0);
    EXPECT_EQ(name_of(set().scene), "Pond");
    EXPECT_EQ(name_of(set().view), "node");
    EXPECT_NE(messages().find("openscene Pond"), std::string::npos) << messages();
    EXPECT_EQ(rave_camera()->camera.x, 1000);   // at the node's place
    EXPECT_EQ(rave_camera()->camera.y, 2000);
}

// A true-3D prop of the shop standing in the garden set: the panorama's 3D
// entries place it, bound it, draw it into the stage and hit-test it.
class StageTrue3D : public StageSets {
  protected:
    void SetUp() override {
        StageSets::SetUp();
        rave_shutdown_stage();
        // The stage port's 3D objects as the display makes them: the depth
        // buffer and the software device.
        pdra_screen_hooks.make_3d_objects = pdra_make_3d_device;
        pdra_screen_hooks.release_3d_objects = pdra_release_3d_objects;
        spri3d_install_services();
        rave_init_stage();
    }

    // The shop's lamp: one view of a 40 x 30 sprite, opaque but for a clear
    // column, in a colour of its own.
    void lamp_shop() {
        SpritePicture p;
        p.width = 30;
        p.height = 40;
        p.hot_v = 20;
        p.hot_h = 15;
        p.palette[1] = 0x10F020;
        p.index.assign(30 * 40, 1);
        p.opaque.assign(30 * 40, 1);
        for (int r = 0; r < 40; ++r) p.opaque[static_cast<size_t>(r) * 30 + 2] = 0;
        std::vector<uint8_t> sprite;
        std::string why;
        ASSERT_TRUE(sprite_encode(p, &sprite, &why)) << why;
        ObjectMemberSpec m = world_member("Lamp");
        m.set = "Garden";
        m.anims[0].views[0] = world_view(0, 0, 40, 30, 20, 15);
        m.anims[0].views[0].sprite = sprite;
        object_file("s.shop", cast("S", "", {m}, true));
    }
};

TEST_F(StageTrue3D, ATrue3DPropIsDrawnInTheSetAndHitWhereItIsDrawn) {
    lamp_shop();
    ASSERT_EQ(garden_title("code lamp(x, y, z, heading)\n"
                           "openshopfile(\"s\")\n"
                           "propistrue3d(\"Lamp\", true)\n"
                           "propxyz(\"Lamp\", x, y, z)\n"
                           "prophead(\"Lamp\", heading)\n"
                           "propscale(\"Lamp\", 2000)\n"
                           "propvisible(\"Lamp\", true)\n"
                           "forceupdate()\n"
                           "endcode\n"),
              0);
    ASSERT_EQ(rave_update_frame(), 0);
    const std::vector<uint32_t> before = [&] {
        std::vector<uint32_t> v;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) v.push_back(window->at(x, y));
        return v;
    }();
    // In front of the camera, facing it.
    const StageCamera &c = *rave_camera();
    const double heading = c.camera.heading * 6.283185307179586 / 16777216.0;
    const int32_t x = c.camera.x + static_cast<int32_t>(std::lround(400 * std::cos(heading)));
    const int32_t y = c.camera.y + static_cast<int32_t>(std::lround(400 * std::sin(heading)));
    ASSERT_EQ(send("lamp(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(c.camera.z) + ", " +
                   std::to_string(c.camera.heading) + ")"),
              0);
    const DrawItem *item = nullptr;
    for (int16_t i = 0; i < rave_draw_count(); ++i)
        if (rave_draw_item(i)->true_3d) item = rave_draw_item(i);
    ASSERT_NE(item, nullptr) << "the prop is not in the draw list";
    const Rect r = item->screen;
    ASSERT_LT(r.left, r.right);
    ASSERT_LT(r.top, r.bottom);
    int changed = 0, green = 0;
    for (int py = r.top; py < r.bottom; ++py)
        for (int px = r.left; px < r.right; ++px) {
            if (px < 0 || py < 0 || px >= 640 || py >= 480) continue;
            const uint32_t now = window->at(px, py);
            if (now != before[static_cast<size_t>(py) * 640 + px]) ++changed;
            if (now == 0x10F020u) ++green;
        }
    EXPECT_GT(green, 100) << "the lamp's pixels are not on the stage";
    EXPECT_GT(changed, 100);
    const Point middle{static_cast<int16_t>((r.top + r.bottom) / 2), static_cast<int16_t>((r.left + r.right) / 2)};
    ASSERT_EQ(window->at(middle.h, middle.v), 0x10F020u);
    int32_t identity = 0;
    EXPECT_EQ(rave_hit_test(&identity, middle), 1);
    EXPECT_EQ(identity, item->identity);
    // The stage beside it hits nothing.
    const Point outside{static_cast<int16_t>(r.bottom + 5), static_cast<int16_t>(r.right + 5)};
    EXPECT_EQ(rave_hit_test(&identity, outside), 0);
}

} // namespace
