// A title built by mktitle from text and PNG (stage_title/), run headless on
// the whole engine: the boot script walks a stage through a full flat, an
// overlay and a flat whose closeflat handler replaces the stage by a tiled
// one, reading colours off both; every message arrives in order.
#include <filesystem>

#include "../platform/services_recorder.h"
#include "engine_fixture.h"
#include "panorama/panorama_install.h"
#include "world/world_install.h"

namespace {

TEST_F(Engine, AStageTitleFromMktitleSendsItsMessagesInOrder) {
    for (const char *f : {"stages.boot", "house.stag", "grid.stag"})
        std::filesystem::copy_file(std::string(STAGE_TITLE_DIR) + "/" + f, dir / f);
    ServicesRecorder rec;
    services_record(&rec);
    world_install_services();
    panorama_install();  // the pictures are decoded for real
    post_open(dir / "stages.boot");
    run("wait 300\nkey press A\n");
    const std::vector<std::string> want = {
        "openstage House", "openflat Hall", "flat Hall",
        "closeflat Hall", "openflat Lamp",
        "color " + std::to_string(0xFADC3C),  // the lamp, drawn over the hall
        "closeflat Lamp", "openflat Yard",
        // Yard's closeflat closes the stage (its closeflat again, then
        // closestage) and opens the grid; the flat change ends there.
        "closeflat Yard", "closeflat Yard", "closestage House", "openstage Grid", "openflat Day",
        "now Grid Day",
        "tile " + std::to_string(0x757177),  // tile 9 under (h 20, v 30) at the origin (-8, -8)
        "closeflat Day", "closestage Grid", "closed None"};
    EXPECT_EQ(g_messages, want);
    EXPECT_TRUE(log_lines().empty()) << log_lines()[0];  // no script error box
}

}  // namespace
