// The demo title on the whole engine, headless: it opens its cast, shop
// and sound track, a click makes a ball, W makes the walker wave once, and
// the frame updates of idle() bring the wave's endanim(); the stage view's
// frame entry (the recorder) receives one draw item per visible actor and
// prop drawn over the stage; T switches the theme order.
#include <filesystem>

#include "../platform/services_recorder.h"
#include "engine_fixture.h"
#include "world/world_install.h"

namespace {

class DemoTitle : public Engine {
protected:
    // Copies the built demo title here and installs the subsystems, first,
    // so that the recorder (with its frame entry) stands in for the stage
    // view they install; the test may set the recorder up before it opens
    // the boot file.
    void SetUp() override {
        Engine::SetUp();
        const char *built = std::getenv("STORY_BINARY_DIR");
        ASSERT_NE(built, nullptr);
        const std::string demo = std::string(built) + "/examples/demo/";
        for (const char *f : {"demo.boot", "crew.cast", "store.shop", "town.sett", "music.trak"})
            std::filesystem::copy_file(demo + f, dir / f);
        main_install_subsystems();
        services_record(&rec);
        rec.frame_entry = true;
    }
    void open_demo() {
        world_install_services();
        post_open(dir / "demo.boot");
    }
    ServicesRecorder rec;
};

TEST_F(DemoTitle, TheDemoTitleOpensItsFilesAndAWaveEnds) {
    open_demo();
    // A run ends at its input's last command: the key after the wait lets
    // the wait pass.
    run("wait 300\nmouse click left 300 200\nwait 300\nkey press W\nwait 2000\nkey press T\nwait 3000\n"
        "key press A\n");
    EXPECT_EQ(count("opencast Crew"), 1);
    EXPECT_EQ(count("openactor Walker"), 1);
    EXPECT_EQ(count("openactor Ball"), 1);
    EXPECT_EQ(count("openactor Ball 1"), 1) << "the click's instance";
    EXPECT_EQ(count("openshop Store"), 1);
    EXPECT_EQ(count("openprop Lamp"), 1);
    EXPECT_EQ(count("endanim Walker"), 1) << "one wave, one end";
    EXPECT_GT(rec.frames, 10);
    // The last frame: the two balls, then the lamp. The walker stands in
    // the set, which the recorder's stand-in camera does not see.
    ASSERT_EQ(rec.items.size(), 3u);
    EXPECT_EQ(rec.items[2].size_height, 40);
    EXPECT_EQ(rec.items[2].size_width, 20);
    EXPECT_TRUE(log_lines().empty()) << log_lines()[0];  // no script error box
    // The sound track opened (no box) and T switched its theme order.
    EXPECT_EQ(count("music 2,1"), 1);
}

// M walks the walker across the square: the turn's
// and the walk's ends reach its script once each, and it stands at the
// walk's end.
TEST_F(DemoTitle, TheDemosWalkerWalksAcrossAndTellsItsEnds) {
    rec.camera.far_distance = RAVE_FAR_DISTANCE;
    rec.depth = 400;
    open_demo();
    // 260 units at 8 a frame update: 33 updates and the turn before them.
    run("wait 300\nkey press M\nwait 3000\nkey press A\n");
    EXPECT_EQ(count("endturn Walker"), 1);
    EXPECT_EQ(count("endwalk Walker"), 1);
    EXPECT_GT(rec.frames, 34);
    EXPECT_TRUE(log_lines().empty()) << log_lines()[0];  // no script error box
}

}  // namespace
