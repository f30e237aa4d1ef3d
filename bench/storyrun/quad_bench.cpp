// pointinquad within one frame: a set of 64 quads, and 1,000 tests of a
// point against quads by name between two frames (the cache of projected
// quads emptied at each frame's start, as the stage view's render does).
// The stage view's projection stands in as a rectangle around the quad's
// centre; the point test is the panorama's quadrant-winding rule.
//   - the set's own path: the quad found by name, its projection taken from
//     the cache (projecting on a miss) and the point tested;
//   - the script function pointinquad called from a handler's loop, less
//     the same loop calling a function that does nothing of the set.
// Target: under 1 microsecond a cached quad test.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "../common/summary.h"
#include "engine/main_engine.h"
#include "host/host.h"
#include "platform/glut.h"
#include "platform/mem.h"
#include "platform/puti.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "platform/wins.h"
#include "runt.h"
#include "runt_areas.h"
#include "script_runtime.h"
#include "set_writer.h"
#include "object_writer.h"
#include "panorama/panorama_install.h"
#include "title_writer.h"
#include "vars.h"
#include "world_engine.h"
#include "world/scen.h"
#include "world/world_install.h"

namespace {

int32_t square_quad(ClipPolygon *out, const QuadPlacement *q) {
    out->count = 4;
    const double hw = q->width / 2.0, hh = q->height / 2.0;
    const double c[4][2] = {{q->x - hw, q->y - hh}, {q->x + hw, q->y - hh}, {q->x + hw, q->y + hh},
                            {q->x - hw, q->y + hh}};
    for (int i = 0; i < 4; i++) out->vertices[i][0] = c[i][0], out->vertices[i][1] = c[i][1];
    return 0;
}

}  // namespace

int main() {
    bench_start_engine("bench_storyrun_quads");
    services_reset();
    world_install_services();
    // The point test is the panorama's; the projection the stand-in above.
    panorama_install();
    rave_services.project_quad = square_quad;

    char folder[] = "/tmp/quad-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = folder;
    SetFileSpec set;
    set.name = "Bench";
    set.script = bench_compile("");
    set.width = 320, set.height = 240;
    SetStillSpec still;
    still.name = "Room";
    still.script = bench_compile("");
    still.views.resize(1);
    still.views[0].name = "ahead";
    set.stills = {still};
    for (int i = 0; i < 64; i++) {
        SetQuadSpec q;
        q.name = "quad" + std::to_string(i);
        q.x = 10 + 4 * i, q.y = 100, q.width = 30, q.height = 20;
        q.script = bench_compile("");
        set.quads.push_back(q);
    }
    std::vector<std::vector<uint8_t>> res;
    std::string error;
    if (!title_build_set_file(set, &res, &error) ||
        !title_write_star_file(dir + "/b.sett", fourcc("SETT"), fourcc("S5RT"), res, &error))
        return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    BootFileSpec boot;
    boot.header = title_boot_header(16, 640, 480);
    // 1,000 tests: each of the 64 quads in turn, a point inside some.
    boot.scripts[1] = bench_compile(
        "code open()\nopensetfile(\"b\")\nendcode\n"
        "code tests()\nlocal i, q, n\nq = 0\nn = 0\nfor i = 1 to 1000\n"
        "if pointinquad(\"quad\" @ numtostring(q), 120 * 65536 + 100)\nn = n + 1\nendif\n"
        "q = q + 1\nif q = 64\nq = 0\nendif\nendfor\n"
        "if n = 0\nerror(\"no hit\")\nendif\nendcode\n"
        "code empty()\nlocal i, q, n\nq = 0\nn = 0\nfor i = 1 to 1000\n"
        "if 0 = (\"quad\" @ numtostring(q)) @ numtostring(120 * 65536 + 100)\nn = n + 1\nendif\n"
        "q = q + 1\nif q = 64\nq = 0\nendif\nendfor\nendcode\n");
    if (!title_write_boot_file(dir + "/b.boot", boot, &error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    PStringBuffer path;
    wins_native_to_volume((dir + "/b.boot").c_str(), path);
    if (virt_open_file(path, &runt_boot_file)) return 1;
    runt_fill_volume_slots(path);
    runt_init_state();
    runt_state.width = 640;
    runt_state.height = 480;
    runt_state.bounds = Rect{0, 0, 480, 640};
    if (ScriptError e = bench_send("open()")) return std::fprintf(stderr, "open failed: %d\n", e), 1;

    PanoramaSettings pano;
    runt_get_panorama(&pano);
    std::vector<std::vector<uint8_t>> names(64, std::vector<uint8_t>(16));
    for (int i = 0; i < 64; i++) {
        const std::string n = "quad" + std::to_string(i);
        names[i][0] = static_cast<uint8_t>(n.size());
        std::memcpy(names[i].data() + 1, n.data(), n.size());
    }
    // The set's own path, a frame of 1,000 tests at a time: the first 64
    // project their quads, the rest find them in the frame's cache.
    const int frames = bench_count(2000);
    std::vector<double> per_test, per_cached;
    int hits = 0;
    auto test = [&](int i) {
        const int32_t k = scen_find_quad(names[i % 64].data());
        hits += sphr_services.contains_point(scen_get_quad(pano.quads_id, k), Point{100, 120});
    };
    for (int round = 0; round < bench_count(7); round++) {
        auto t = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; f++) {
            scen_clear_quad_cache();
            for (int i = 0; i < 1000; i++) test(i);
        }
        per_test.push_back(bench_seconds_since(t) / frames / 1000);
        t = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; f++)
            for (int i = 0; i < 1000; i++) test(i);
        per_cached.push_back(bench_seconds_since(t) / frames / 1000);
    }
    // The point lies in 8 of the 64 quads (those around x = 120): 128 of
    // each frame's 1,000 tests hit.
    if (hits != bench_count(7) * 2 * frames * 128)
        return std::fprintf(stderr, "pointinquad: %d hits, not 128 a frame\n", hits), 1;
    const double own = bench_median(per_test), cached = bench_median(per_cached);
    std::printf("pointinquad_set_path %.1f ns a test in a frame (64 of 1,000 projected), %.1f ns a cached test, %d hits\n",
                own * 1e9, cached * 1e9, hits);

    // Through the script function, less the loop around it.
    std::vector<double> script, loop;
    for (int round = 0; round < bench_count(7); round++) {
        scen_clear_quad_cache();
        auto t = std::chrono::steady_clock::now();
        if (ScriptError e = bench_send("tests()")) return std::fprintf(stderr, "tests failed: %d\n", e), 1;
        script.push_back(bench_seconds_since(t) / 1000);
        t = std::chrono::steady_clock::now();
        if (ScriptError e = bench_send("empty()")) return std::fprintf(stderr, "empty failed: %d\n", e), 1;
        loop.push_back(bench_seconds_since(t) / 1000);
    }
    const double through = bench_median(script), bare = bench_median(loop);
    std::printf("pointinquad_script %.1f ns a call, its loop %.1f ns\n", through * 1e9, bare * 1e9);
    char ours[64];
    std::snprintf(ours, sizeof ours, "%.0f ns", cached * 1e9);
    bench_summary("pointinquad, a cached quad test (64 quads, set path)", ours, "-", -1, "< 1000 ns", cached < 1e-6);
    std::snprintf(ours, sizeof ours, "%.0f ns", own * 1e9);
    bench_summary("pointinquad, 1,000 over 64 quads in a frame, per test (set path)", ours, "-", -1, "-", false);
    std::snprintf(ours, sizeof ours, "%.0f ns", (through - bare) * 1e9);
    bench_summary("pointinquad script call less its loop, per test", ours, "-", -1, "-", false);

    runt_run_close_steps();
    runt_run_dispose_steps();
    runt_free_state();
    virt_close_file(runt_boot_file);
    runt_boot_file = nullptr;
    std::string rm = "rm -rf " + dir;
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
