// Reelhook playing a 640 x 480, 300-frame movie scaled into a 1024 x 768
// window, against ffmpeg decoding the same movie and scaling it to the same
// size (nearest neighbour, into 32-bit pixels). Frames per second of both
// (medians of alternating runs), and their ratio (ours / ffmpeg's; above 1
// is faster).
//
// The plug-in runs as the engine runs it, through its entry, but against a
// small stand-in of the runtime's services; the clock is virtual, so the
// movie's frame waits cost nothing and the figure is the work per frame.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../common/summary.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/smacker.h"
#include "host/window.h"
#include "plugin_abi.h"
#include "smacker_frames.h"

namespace {

constexpr uint32_t kW = 640, kH = 480;
// A smoke run plays ten frames once, without ffmpeg.
const uint32_t kFrames = bench_smoke() ? 10 : 300;
constexpr int kWindowW = 1024, kWindowH = 768;

std::string g_path;
uint32_t g_window;
PlugPortRecord g_port;

int16_t services(PlugParamBlock *b) {
    b->slots[4].type = PLUG_TYPE_NONE;
    switch (b->selector) {
    case PLUG_SVC_MAIN_WINDOW: plug_set_int(b->slots[4], int32_t(g_window)); return 0;
    case PLUG_SVC_VOLUME_TO_NATIVE: {
        uint8_t *out = plug_slot_pointer<uint8_t>(b->slots[1]);
        out[0] = uint8_t(g_path.size());
        std::memcpy(out + 1, g_path.data(), g_path.size());
        return 0;
    }
    case PLUG_SVC_WINDOW_PORT: plug_set_pointer(b->slots[4], PLUG_TYPE_PORT, &g_port); return 0;
    case PLUG_SVC_RUN_ON_EVENT_THREAD: {
        auto routine = reinterpret_cast<PlugEventThreadRoutine>(plug_slot_pointer<void>(b->slots[0]));
        plug_set_int(b->slots[4], routine(intptr_t(b->slots[1].value)));
        return 0;
    }
    case PLUG_SVC_SHOW_GDI_PAGE:
    case PLUG_SVC_MOUSE_BUTTON: plug_set_int(b->slots[4], 0); return 0;
    default: std::fprintf(stderr, "bench_reelhook: service %d not offered\n", b->selector); std::exit(1);
    }
}

// ffmpeg's decode and scale time from its own -benchmark report (real time,
// without its start-up).
double ffmpeg_fps_once() {
    std::string cmd = "ffmpeg -nostdin -hide_banner -benchmark -i '" + g_path +
                      "' -vf scale=1024:768:flags=neighbor,format=bgra -f null - 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return 0;
    char line[512];
    double rtime = 0;
    while (fgets(line, sizeof line, p)) {
        const char *r = strstr(line, "rtime=");
        if (strstr(line, "bench:") && r) rtime = atof(r + 6);
    }
    pclose(p);
    return rtime > 0 ? kFrames / rtime : 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void put16(void *record, size_t offset, int16_t v) { std::memcpy(static_cast<char *>(record) + offset, &v, 2); }

}  // namespace

int main() {
    setenv("HOST_VIDEO", "headless", 1);
    setenv("HOST_AUDIO", "none", 1);
    host_init_options o{"bench_reelhook", nullptr, HOST_CHARSET_MAC_ROMAN};
    host_init(&o);
    std::string error;
    std::vector<uint8_t> file = smkenc::encode(kW, kH, bench_smacker_frames(kW, kH, kFrames), {}, smkenc::Options{}, &error);
    if (file.empty()) {
        std::fprintf(stderr, "bench_reelhook: %s\n", error.c_str());
        return 1;
    }
    char dir[] = "/tmp/bench-reelhook-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    g_path = std::string(dir) + "/bench.smk";
    std::ofstream(g_path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));

    host_window_spec spec{"stage", 0, 0, kWindowW, kWindowH, HOST_WINDOW_HIDDEN, nullptr, nullptr};
    host_window *window = host_window_create(&spec);
    g_window = host_window_id(window);
    put16(&g_port, PLUG_PORT_ORIGIN_V_OFFSET, 0);
    put16(&g_port, PLUG_PORT_ORIGIN_H_OFFSET, 0);
    put16(&g_port, PLUG_PORT_HEIGHT_OFFSET, kWindowH);
    put16(&g_port, PLUG_PORT_WIDTH_OFFSET, kWindowW);
    host_set_processor_class(686);

    void *lib = dlopen(REELHOOK_PATH, RTLD_NOW | RTLD_LOCAL);
    auto proc = lib ? reinterpret_cast<PlugProcFn>(dlsym(lib, PLUG_PROC_NAME)) : nullptr;
    if (!proc) {
        std::fprintf(stderr, "bench_reelhook: cannot load %s\n", REELHOOK_PATH);
        return 1;
    }
    PlugParamBlock b;
    plug_clear_block(&b, PLUG_MSG_OPEN);
    if (proc(&b, services) != 0) {
        std::fprintf(stderr, "bench_reelhook: the plug-in did not open\n");
        return 1;
    }
    uint8_t movie_path[] = "\x09" "bench.smk";
    // The machine may be shared: ours and ffmpeg's runs alternate, and the
    // medians are compared.
    std::vector<double> ours_runs, theirs_runs;
    for (int run = 0; run < bench_count(7); ++run) {
        plug_clear_block(&b, PLUG_MSG_RUN);
        plug_set_pointer(b.slots[0], PLUG_TYPE_STRING, movie_path);
        plug_set_int(b.slots[1], 0);
        plug_set_int(b.slots[2], 8);   // fit the window
        const auto t0 = std::chrono::steady_clock::now();
        proc(&b, services);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ours_runs.push_back(kFrames / s);
        if (!bench_smoke()) theirs_runs.push_back(ffmpeg_fps_once());
    }
    const double best = median(ours_runs);
    plug_clear_block(&b, PLUG_MSG_CLOSE);
    proc(&b, services);
    const double theirs = median(theirs_runs);
    std::printf("Reelhook 640x480x%u scaled to %dx%d: ours %.1f fps, ffmpeg %.1f fps, ratio %.2f\n", kFrames, kWindowW,
                kWindowH, best, theirs, theirs > 0 ? best / theirs : 0.0);
    if (theirs > 0) {
        char ours[32], peer[32];
        std::snprintf(ours, sizeof ours, "%.0f fps", best);
        std::snprintf(peer, sizeof peer, "ffmpeg %.0f fps", theirs);
        bench_summary("Reelhook play 640x480 -> 1024x768", ours, peer, best / theirs, ">= 1.0 (ours/ffmpeg)",
                      best >= theirs);
    }
    host_window_destroy(window);
    unlink(g_path.c_str());
    rmdir(dir);
    return 0;
}
