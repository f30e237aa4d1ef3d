// The frame update's tables across a boot file's run: opening one starts
// with nothing pending, closing it ends what is left, and a reboot does both.
#include "engine_fixture.h"
#include "world/idle.h"
#include "world/idle_walks.h"

namespace {

const uint8_t k_scene[] = "\5scene";

TEST_F(Engine, ABootFileStartsWithoutLoopsOrCricketsAndEndsTheLoopsItLeaves) {
    // A loop left from before the title (as a previous title would leave it).
    idle_clear_loops();
    idle_clear_crickets();
    idle_crickets[3].active = 1;
    idle_crickets[3].range = 1;
    idle_loops[5] = LoopSlot{1, 0, KIND_SCENE, 0, 9, {5, 's', 't', 'a', 'l', 'e'}, {6, 'p', 'i', 'n', 'g', '(', ')'}};
    // And a walk along a path (its path handle is given back).
    idle_clear_walks();
    idle_walks[4].active = 1;
    idle_walks[4].kind = WALK_ON_PATH;
    idle_walks[4].path = mem_new_handle(84);
    std::memcpy(idle_walks[4].actor, "\5stale", 6);
    post_open(boot_file("t.boot",
                        "code boot()\n"
                        "message(countloops(\"scene\"))\n"
                        "message(\"crickets \" @ numtostring(countcrickets()))\n"
                        "message(\"walks \" @ numtostring(countwalks()))\n"
                        "makeloop(\"scene\", \"Hall\", \"ping\", 1000)\n"
                        "makeloop(\"actor\", \"Bob\", \"ping\", -1000)\n"
                        "message(countloops(\"scene\"))\n"
                        "endcode\n"));
    run();
    EXPECT_EQ(std::count(g_messages.begin(), g_messages.end(), "0"), 1);
    EXPECT_EQ(std::count(g_messages.begin(), g_messages.end(), "1"), 1);
    EXPECT_EQ(std::count(g_messages.begin(), g_messages.end(), "crickets 0"), 1);
    EXPECT_EQ(std::count(g_messages.begin(), g_messages.end(), "walks 0"), 1);
    EXPECT_EQ(idle_walks[4].path, nullptr);
    EXPECT_EQ(idle_count_loops(k_scene), 0) << "closing the boot file ends its loops";
    EXPECT_EQ(idle_count_loops(reinterpret_cast<const uint8_t *>("\5actor")), 0);
}

TEST_F(Engine, ARebootEmptiesTheLoopTable) {
    idle_clear_loops();
    post_open(boot_file("again.boot",
                        "code boot()\n"
                        "permanent runs\n"
                        "runs = runs + 1\n"
                        "message(\"loops \" @ numtostring(countloops(\"scene\")))\n"
                        "makeloop(\"scene\", \"Hall\", \"ping\", 1000)\n"
                        "if runs < 2\n"
                        "reboot()\n"
                        "endif\n"
                        "endcode\n"));
    run();
    EXPECT_EQ(g_messages, (std::vector<std::string>{"loops 0", "loops 0"}));
}

}  // namespace
