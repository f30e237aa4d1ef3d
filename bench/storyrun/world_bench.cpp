// The world objects' hot paths, timed on the headless host:
//  - sendtoactor from the boot script to a handler in the cast's script,
//    among 100 actors (world_vs_lua.sh compares it with Lua 5.4 calling the
//    same handler through an __index chain actor -> cast -> post), and the
//    same loop calling a handler of the boot script itself;
//  - one acto_update_frame plus prop_update_frame of 150 visible actors and
//    49 visible props on the default stage-view table (the target is under
//    0.5 ms).
// Prints "name seconds count" lines: COUNT (the second argument, default
// 100,000) sends and calls a round, a round to warm up, then one timed in CPU
// seconds of the process. "sends COUNT" or "calls COUNT" runs only that part
// (world_vs_lua.sh runs the sends so, alternating with Lua), "frames" only
// the frame update.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/main_engine.h"
#include "exec.h"
#include "host/host.h"
#include "object_writer.h"
#include "platform/glut.h"
#include "platform/mem.h"
#include "platform/puti.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "platform/volume.h"
#include "platform/wave.h"
#include "platform/wins.h"
#include "runt.h"
#include "script_runtime.h"
#include "title_writer.h"
#include "vars.h"
#include "world_engine.h"
#include "../common/smoke.h"
#include "world/acto.h"
#include "world/prop.h"
#include "world/world_install.h"

namespace {

ObjectMemberSpec member(const std::string &name) {
    ObjectMemberSpec m;
    m.name = name;
    m.script = bench_compile("");
    ObjectAnimSpec a;
    a.name = "stand";
    a.cels = {1, 2};
    ObjectViewSpec v;
    v.bottom = 32;
    v.right = 16;
    a.views = {v, v};
    a.views[1].cel = 1;
    m.anims = {a};
    return m;
}

void write_file(const std::string &path, bool shop, const std::string &script, int count, const char *prefix) {
    ObjectFileSpec s;
    s.shop = shop;
    s.name = shop ? "Shop" : "Cast";
    s.script = bench_compile(script);
    for (int i = 0; i < count; i++) s.members.push_back(member(prefix + std::to_string(i)));
    std::vector<std::vector<uint8_t>> res;
    std::string error;
    if (!title_build_object_file(s, &res, &error) ||
        !title_write_star_file(path, fourcc(shop ? "SHOP" : "CAST"), fourcc("S5RT"), res, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char **argv) {
    // "sends COUNT", "calls COUNT" or "frames" runs only that part.
    const std::string only = argc > 1 ? argv[1] : "";
    const long count = bench_smoke() ? 1000 : argc > 2 ? std::max(1L, std::atol(argv[2])) : 100000;
    bench_start_engine("bench_storyrun_world");
    services_reset();
    world_install_services();

    char folder[] = "/tmp/world-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = folder;
    write_file(dir + "/c.cast", false, "code ping(n)\nreturn n + 1\nendcode\n", 150, "a");
    write_file(dir + "/s.shop", true, "", 49, "p");
    // A smoke run sends 1,000 once and updates one frame.
    const std::string sends = std::to_string(count);
    BootFileSpec boot;
    boot.header = title_boot_header(16, 640, 480);
    boot.scripts[1] = bench_compile(
        std::string("code open()\nopencastfile(\"c\")\nopenshopfile(\"s\")\nactorhide(\"all\", false)\n") +
        "prophide(\"all\", false)\nendcode\n"
        "code sends()\nlocal i, r\nr = 0\nfor i = 1 to " + sends + "\nr = sendtoactorfx(\"a50\", ping(r))\nendfor\n"
        "if r != " + sends + "\nerror(\"wrong result\")\nendif\nendcode\n"
        "code calls()\nlocal i, r\nr = 0\nfor i = 1 to " + sends + "\nr = pingb(r)\nendfor\n"
        "if r != " + sends + "\nerror(\"wrong result\")\nendif\nendcode\n"
        "code pingb(n)\nreturn n + 1\nendcode\n"
        "code few()\nlocal i\nfor i = 1 to 50\nactorxy(\"a\" @ numtostring(i), i * 4, 200)\nendfor\nendcode\n");
    std::string error;
    if (!title_write_boot_file(dir + "/b.boot", boot, &error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    PStringBuffer path;
    wins_native_to_volume((dir + "/b.boot").c_str(), path);
    if (virt_open_file(path, &runt_boot_file)) return 1;
    runt_fill_volume_slots(path);
    runt_init_state();
    runt_state.width = 640;
    runt_state.height = 480;
    runt_state.bounds = Rect{0, 0, 480, 640};
    if (bench_send("open()")) return std::fprintf(stderr, "open failed\n"), 1;
    // The sends go to the 51st actor; the lookups begin at the last hit, so
    // the actors beyond the first 100 take no part in them.
    // Each message: a round to warm up, then one timed.
    for (const char *message : {"sends()", "calls()"}) {
        if (only == "frames" || (only == "sends" && message[0] != 's') || (only == "calls" && message[0] != 'c'))
            continue;
        double t0 = 0;
        for (int round = 0; round < 2; round++) {
            t0 = bench_cpu_seconds();
            if (ScriptError e = bench_send(message)) return std::fprintf(stderr, "%s failed: %d\n", message, e), 1;
        }
        std::printf("%s %.6f %ld\n", message[0] == 's' ? "sendtoactor" : "plain_call", bench_cpu_seconds() - t0, count);
    }

    bench_send("few()");
    const int frames = only == "sends" || only == "calls" ? 0 : bench_count(2000);
    auto t = std::chrono::steady_clock::now();
    // The default stage view's frame entry: acto_update_frame(1) and
    // prop_update_frame(1), the items dropped.
    for (int i = 0; i < frames; i++) rave_services.update_frame();
    if (frames) std::printf("frame_update_150_actors_49_props %.6f %d\n", bench_seconds_since(t) / frames, frames);

    runt_run_close_steps();
    runt_run_dispose_steps();
    runt_free_state();
    virt_close_file(runt_boot_file);
    runt_boot_file = nullptr;
    std::string rm = "rm -rf " + dir;
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
