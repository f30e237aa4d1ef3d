// The fixture set built by mktitle (tests/storyrun/world/data/garden), run
// on the whole engine, headless: the title's boot() opens the set, changes
// scene and view, turns left, takes the camera round to a view while on
// the road, goes straight ahead and closes the set. The stage view's road
// entries stand in as a road that starts when one is followed and ends
// when a scene is entered.
#include <filesystem>

#include "engine_fixture.h"
#include "world/world_install.h"

namespace {

int32_t g_road = RAVE_ROAD_STILL_VIEW;
std::vector<std::string> g_stage;

TEST_F(Engine, TheFixtureSetTakesItsTitleThroughScenesViewsAndRoads) {
    const char *built = std::getenv("STORY_BINARY_DIR");
    ASSERT_NE(built, nullptr);
    const std::string garden = std::string(built) + "/tests/storyrun/world/garden/";
    for (const char *f : {"garden.boot", "garden.sett"}) std::filesystem::copy_file(garden + f, dir / f);
    // The subsystems are installed once per run: first, so that the road
    // entries below stand in for the stage view's.
    main_install_subsystems();
    world_install_services();
    g_road = RAVE_ROAD_STILL_VIEW;
    g_stage.clear();
    rave_services.get_road_state = [] { return g_road; };
    rave_services.road_ahead = [] { return int32_t{5}; };
    rave_services.follow_road = [](int16_t direction) {
        g_stage.push_back("follow " + std::to_string(direction));
        g_road = direction == 3 ? 5 : 99;
    };
    rave_services.enter_scene = [](const PString *scene, const PString *view) {
        g_stage.push_back("enter " + std::string(reinterpret_cast<const char *>(scene + 1), scene[0]) + " " +
                          std::string(reinterpret_cast<const char *>(view + 1), view[0]));
        g_road = RAVE_ROAD_STILL_VIEW;
    };
    post_open(dir / "garden.boot");
    run("wait 300\nkey press A\n");
    const std::vector<std::string> expected = {
        "openset Garden",     "openscene Hall north",  "closescene Hall",  "openscene Porch north",
        "closescene Porch",   "openscene Porch south", "closescene Porch", "closescene Porch",
        "openscene Porch east", "view east",           "closescene Porch", "on the road 5",
        "closescene Porch",   "closeset Garden",       "after None",
    };
    EXPECT_EQ(g_messages, expected);
    const std::vector<std::string> stage = {"enter Hall north", "enter Porch north", "enter Porch south", "follow 1",
                                            "enter Porch east", "follow 3"};
    EXPECT_EQ(g_stage, stage);
    EXPECT_TRUE(log_lines().empty()) << log_lines()[0];  // no script error box
}

}  // namespace
