// The stage view over real set files: the garden set written by the set
// writer and opened by the set code, with the stage view installed in place
// of the recorder. Opening shows the default view, turns reach the next
// view and tell the scene, the road ahead of the porch arrives at the pond
// node, and the camera keeps the set header's values.
#include "../platform/pdra_ports.h"
#include "host/depth.h"
#include "platform/pdra_draw.h"
#include "scen_fixture.h"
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

} // namespace
