// The demo title's host (a puppet) on the whole engine, headless, with the
// stage view it installs: a test of its own, since the subsystems are
// installed once per run.
#include <filesystem>

#include "engine_fixture.h"

namespace {

// The Demo menu's host: it opens, greets the player (about two seconds of
// voice), offers three answers on the band and takes the second, clicked
// on its line (the stage lies at 184, 142 in the frame; the band's second
// line at stage row 384..407), then closes.
TEST_F(Engine, TheDemoHostTakesAClickedAnswer) {
    const char *built = std::getenv("STORY_BINARY_DIR");
    ASSERT_NE(built, nullptr);
    const std::string demo = std::string(built) + "/examples/demo/";
    for (const char *f : {"demo.boot", "crew.cast", "store.shop", "town.sett", "music.trak", "host.pupp"})
        std::filesystem::copy_file(demo + f, dir / f);
    main_install_subsystems();
    post_open(dir / "demo.boot");
    run("wait 500\nmenu Demo > Talk to the host\nwait 5000\nmouse click left 504 538\nwait 1000\nkey press A\n");
    EXPECT_EQ(count("host open"), 1);
    EXPECT_EQ(count("host closed"), 1);
    EXPECT_EQ(count("host answer 2"), 1);
    EXPECT_EQ(count("key a"), 1) << "the stage has the keys again";
    EXPECT_TRUE(log_lines().empty() || log_lines()[0].rfind("menu", 0) == 0) << log_lines()[0];
}

}  // namespace
