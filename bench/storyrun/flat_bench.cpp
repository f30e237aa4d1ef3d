// A stage's flat change, timed on the headless host: a 640 x 480 stage of a
// full flat and two overlays, its pictures kept in the resource cache
// (`stageparam(1, 1)`), the read-ahead queue running as in the engine.
// One round is `stageflat` to the second overlay (one picture decoded over
// the first) and back to the first (the full flat and the first overlay
// again), with their closeflat and openflat messages; it is compared with
// decoding the same three pictures alone into a bitmap of the stage's size.
// The target is a ratio of at most 1.5.
// Prints "name seconds count" lines, then the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/main_engine.h"
#include "host/host.h"
#include "panorama/step.h"
#include "platform/glut.h"
#include "platform/hotf.h"
#include "platform/mem.h"
#include "platform/pdra_pixels.h"
#include "platform/puti.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "platform/wins.h"
#include "runt.h"
#include "script_runtime.h"
#include "stage_writer.h"
#include "step_writer.h"
#include "title_writer.h"
#include "object_writer.h"
#include "vars.h"
#include "world_engine.h"
#include "../common/smoke.h"
#include "world/world_install.h"

namespace {

constexpr int W = 640, H = 480;

// Pictures the stage decoded (the round must decode three).
long g_decodes = 0;
void counting_decode(MemHandle h, uint32_t palette[256], Bitmap8 *out) {
    g_decodes++;
    step_decode(h, palette, out);
}

// A backdrop of smooth bands and some noise in 64 colours; each overlay
// repaints a 200 x 150 block of it.
StepImage backdrop() {
    StepImage im;
    im.width = W;
    im.height = H;
    for (int i = 0; i < 256; i++) im.palette[i] = 0x010101u * static_cast<uint32_t>(i);
    im.pixels.resize(size_t(W) * H);
    uint32_t seed = 12345;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            seed = seed * 1103515245u + 12345u;
            im.pixels[size_t(y) * W + x] = static_cast<uint8_t>(((x / 10 + y / 8) & 63) ^ ((seed >> 16) & 3));
        }
    return im;
}

StepImage with_block(StepImage im, int top, int left, uint8_t base) {
    for (int y = top; y < top + 150; y++)
        for (int x = left; x < left + 200; x++) im.pixels[size_t(y) * W + x] = static_cast<uint8_t>(base + (x + y) % 32);
    return im;
}

std::vector<uint8_t> encode(const StepImage &im, const StepImage *previous) {
    std::vector<uint8_t> out;
    std::string error;
    if (!step_encode(im, previous, StepCoding::delta, nullptr, &out, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return out;
}

}  // namespace

int main() {
    bench_start_engine("bench_storyrun_flat");
    if (hotf_init_queue(1 << 20)) return std::fprintf(stderr, "no read-ahead queue\n"), 1;
    sphr_services.step_check_resource = step_check_resource;
    sphr_services.step_decode = counting_decode;

    const StepImage base = backdrop();
    const StepImage o1 = with_block(base, 100, 120, 64);
    const StepImage o2 = with_block(o1, 250, 380, 128);
    const std::vector<uint8_t> pictures[3] = {encode(base, nullptr), encode(o1, &base), encode(o2, &o1)};

    char folder[] = "/tmp/stage-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = folder;
    StageFileSpec stage;
    stage.name = "Bench";
    stage.width = W;
    stage.height = H;
    stage.script = bench_compile("");
    const char *names[] = {"base", "o1", "o2"};
    for (int i = 0; i < 3; i++) {
        StageFlatSpec f;
        f.name = names[i];
        f.full = i == 0;
        f.picture = pictures[i];
        f.script = bench_compile("code openflat()\nendcode\ncode closeflat()\nendcode\n");
        stage.flats.push_back(f);
    }
    std::vector<std::vector<uint8_t>> res;
    std::string error;
    if (!title_build_stage_file(stage, &res, &error) ||
        !title_write_star_file(dir + "/s.stag", fourcc("STAG"), fourcc("S5RT"), res, &error))
        return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    // A smoke run changes flats twice, once.
    const int rounds = bench_count(200);
    BootFileSpec boot;
    boot.header = title_boot_header(16, W, H);
    boot.scripts[1] = bench_compile(
        "code open()\nstageparam(1, 1)\nopenstagefile(\"s\", \"o1\")\nendcode\n"
        "code flip()\nlocal i\nfor i = 1 to " + std::to_string(rounds) + "\nstageflat(3)\nstageflat(2)\nendfor\nendcode\n");
    if (!title_write_boot_file(dir + "/b.boot", boot, &error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    PStringBuffer path;
    wins_native_to_volume((dir + "/b.boot").c_str(), path);
    if (virt_open_file(path, &runt_boot_file)) return 1;
    runt_fill_volume_slots(path);
    runt_init_state();
    runt_state.width = W;
    runt_state.height = H;
    runt_state.bounds = Rect{0, 0, H, W};
    if (bench_send("open()")) return std::fprintf(stderr, "open failed\n"), 1;
    bench_send("flip()");  // every picture in the cache

    double best_change = 1e9;
    g_decodes = 0;
    for (int r = 0; r < bench_count(5); r++) {
        const auto t = std::chrono::steady_clock::now();
        if (ScriptError e = bench_send("flip()")) return std::fprintf(stderr, "flip failed: %d\n", e), 1;
        best_change = std::min(best_change, bench_seconds_since(t) / rounds);
    }

    // The same three pictures decoded alone, from the cache, into a bitmap
    // of the stage's size.
    VirtualFile *stage_file = nullptr;
    virt_get_first_file(&stage_file);
    while (stage_file && std::string(reinterpret_cast<const char *>(stage_file->star.path + 1),
                                     stage_file->star.path[0])
                                 .find("s.stag") == std::string::npos)
        stage_file = stage_file->next_open;
    if (!stage_file) return std::fprintf(stderr, "no stage file\n"), 1;
    const ResourceId ids[3] = {3, 6, 9};  // each flat's picture: script, picture, buttons after the header and script
    MemHandle handles[3];
    for (int i = 0; i < 3; i++)
        if (virt_get_resource(stage_file, ids[i], &handles[i], step_check_resource))
            return std::fprintf(stderr, "no picture %d\n", ids[i]), 1;
    Bitmap8 bitmap{};
    pdra_new_bitmap(&bitmap, W, H);
    uint32_t palette[256];
    double best_decode = 1e9;
    for (int r = 0; r < bench_count(5); r++) {
        const auto t = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; i++) {
            step_decode(handles[2], palette, &bitmap);  // to the second overlay
            step_decode(handles[0], palette, &bitmap);  // back: the full flat
            step_decode(handles[1], palette, &bitmap);  // and the first overlay
        }
        best_decode = std::min(best_decode, bench_seconds_since(t) / rounds);
    }
    for (int i = 0; i < 3; i++) virt_release_resource(stage_file, ids[i]);
    pdra_free_bitmap(&bitmap);

    std::printf("stageflat_round_640x480 %.6f %d (%.2f pictures decoded a round)\n", best_change, rounds,
                double(g_decodes) / (bench_count(5) * double(rounds)));
    std::printf("decode_three_flats_640x480 %.6f %d\n", best_decode, rounds);
    std::printf("ratio %.3f (target <= 1.5)\n", best_change / best_decode);

    runt_run_close_steps();
    runt_run_dispose_steps();
    runt_free_state();
    virt_close_file(runt_boot_file);
    runt_boot_file = nullptr;
    hotf_free_queue();
    std::string rm = "rm -rf " + dir;
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
