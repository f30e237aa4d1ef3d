// One frame update of a busy world, timed on the headless host: 16 actors
// walking along 5-point paths of a set, 64 loops that fire every pass and
// whose handlers make them again (each a handler call after its message is
// compiled), and 16 crickets of which 8 are in range of the camera (their
// sound calls stubbed, so that only the frame update's own work is timed),
// with the stage view's table at its defaults. frame_vs_lua.sh puts the
// figure beside Lua 5.4 doing the same work (lua/frame.lua).
// Prints "name seconds passes" lines.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "object_writer.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "platform/volume.h"
#include "platform/wave.h"
#include "platform/wins.h"
#include "runt.h"
#include "set_writer.h"
#include "title_writer.h"
#include "world/idle.h"
#include "world/idle_walks.h"
#include "world/world_hooks.h"
#include "world/world_install.h"
#include "world_engine.h"
#include "../common/smoke.h"

namespace {

// prefix followed by n in decimal.
std::string numbered(const char *prefix, int n) {
    std::string s(prefix);
    s.append(std::to_string(n));
    return s;
}

void fail(const std::string &why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
}

// 64 actors of the set "Field"; w0..w15 walk, all 64 loop.
void write_cast(const std::string &path) {
    ObjectFileSpec s;
    s.name = "Crowd";
    s.script = bench_compile("");
    // Each actor's own script: `me` is the actor.
    const std::vector<uint8_t> script = bench_compile("code beat()\nmakeloop(\"actor\", me, \"beat\", 0)\nendcode\n"
                                                "code endwalk()\nendcode\ncode endturn()\nendcode\n");
    for (int i = 0; i < 64; i++) {
        ObjectMemberSpec m;
        m.name = numbered("w", i);
        m.set = "Field";
        m.world_size = 100;
        m.star = numbered("S", i % 16);
        m.script = script;
        ObjectAnimSpec a;
        a.name = "stand";
        a.cels = {1};
        ObjectViewSpec v;
        v.bottom = 32;
        v.right = 16;
        a.views = {v};
        m.anims = {a};
        s.members.push_back(m);
    }
    std::vector<std::vector<uint8_t>> res;
    std::string error;
    if (!title_build_object_file(s, &res, &error) ||
        !title_write_star_file(path, fourcc("CAST"), fourcc("S5RT"), res, &error))
        fail(error);
}

// A set of one still scene and 16 stars, each with a path of 5 points far
// enough apart that no walk ends while it is timed.
void write_set(const std::string &path) {
    SetFileSpec s;
    s.name = "Field";
    s.script = bench_compile("");
    s.scene = "Meadow";
    s.view = "north";
    SetStillSpec still;
    still.name = "Meadow";
    still.script = bench_compile("");
    SetViewSpec v;
    v.name = "north";
    still.views = {v};
    s.stills = {still};
    for (int i = 0; i < 16; i++) {
        SetStarSpec star;
        star.name = numbered("S", i);
        star.end = numbered("E", i);
        const int32_t y = i * 1000;
        star.path = {{0, y, 0}, {100000, y, 0}, {100000, y + 100000, 0}, {200000, y + 100000, 50}, {300000, y, 0}};
        s.stars.push_back(star);
    }
    std::vector<std::vector<uint8_t>> res;
    std::string error;
    if (!title_build_set_file(s, &res, &error) ||
        !title_write_star_file(path, fourcc("SETT"), fourcc("S5RT"), res, &error))
        fail(error);
}

// Crickets' sounds: a sound for every name, none looping by itself; the
// mixer calls do nothing.
SoundRef g_sound;
SoundRef *any_sound(const PString *) { return &g_sound; }
int16_t no_loop(SoundRef *) { return 0; }
void no_volume(SoundRef *, int16_t) {}
void no_play(SoundRef *) {}

}  // namespace

int main(int argc, char **argv) {
    bench_start_engine("bench_storyrun_frame");
    services_reset();
    world_install_services();
    idle_sound_ops = IdleSoundOps{any_sound, no_loop, no_volume, no_volume, no_play, no_play, no_play};

    char folder[] = "/tmp/frame-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = folder;
    write_cast(dir + "/c.cast");
    write_set(dir + "/f.sett");
    std::string open = "code open()\nopensetfile(\"f\")\nendcode\ncode cast()\nopencastfile(\"c\")\nendcode\n"
                       "code walks()\nlocal i\nfor i = 0 to 15\nactorspeed(\"w\" @ numtostring(i), 3)\nactorturn(\"w\" @ numtostring(i), 16777216)\n"
                       "walkonpath(\"w\" @ numtostring(i), \"S\" @ numtostring(i), \"E\" @ numtostring(i))\nendfor\nendcode\n"
                       "code loops()\nlocal i\nfor i = 0 to 63\nmakeloop(\"actor\", \"w\" @ numtostring(i), \"beat\", 0)\nendfor\nendcode\n"
                       "code crickets()\nlocal i\n"
                       // Eight crickets near the camera (at the origin), eight far away.
                       "for i = 0 to 7\nmakecricket(\"c\" @ numtostring(i), 100 * i, 50, 5000, 2, 3)\nendfor\n"
                       "for i = 8 to 15\nmakecricket(\"c\" @ numtostring(i), 900000, 100 * i, 5000, 2, 3)\nendfor\n"
                       "endcode\n";
    BootFileSpec boot;
    boot.header = title_boot_header(16, 640, 480);
    boot.scripts[1] = bench_compile(open);
    std::string error;
    if (!title_write_boot_file(dir + "/b.boot", boot, &error)) fail(error);
    PStringBuffer path;
    wins_native_to_volume((dir + "/b.boot").c_str(), path);
    if (virt_open_file(path, &runt_boot_file)) return 1;
    runt_fill_volume_slots(path);
    runt_init_state();
    runt_state.width = 640;
    runt_state.height = 480;
    runt_state.bounds = Rect{0, 0, 480, 640};
    for (const char *step : {"cast()", "open()", "walks()", "loops()", "crickets()"})
        if (ScriptError e = bench_send(step)) fail(std::string(step) + numbered(" failed: ", e));
    if (idle_count_walks() != 16 || idle_count_crickets() != 16) fail("the world is not as built");

    // The first pass turns the walkers; timing starts once they walk.
    if (ScriptError e = idle_update_frame()) fail(numbered("frame update failed: ", e));
    // Passes a round (the argument, default 2000): a round to warm up, then
    // one timed in CPU seconds.
    const int passes = bench_smoke() ? 1 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    double best = 0;
    for (int round = 0; round < 2; round++) {
        const double t = bench_cpu_seconds();
        for (int i = 0; i < passes; i++)
            if (ScriptError e = idle_update_frame()) fail(numbered("frame update failed: ", e));
        best = (bench_cpu_seconds() - t) / passes;
    }
    if (idle_count_walks() != 16 || idle_count_loops(reinterpret_cast<const uint8_t *>("\5actor")) != 64)
        fail("the walks or loops did not last");
    std::printf("frame_update_16_walks_64_loops_16_crickets %.7f %d\n", best, passes);

    runt_run_close_steps();
    runt_run_dispose_steps();
    runt_free_state();
    virt_close_file(runt_boot_file);
    runt_boot_file = nullptr;
    std::string rm = "rm -rf " + dir;
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
