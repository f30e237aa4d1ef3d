// Click-to-handler latency: a mouse-down posted to the frame window as the
// system posts it (top-level window, frame pixels, at the stage's centre),
// until the boot script's mousedown handler runs. The engine runs its real
// main loop on the real clock (headless video), so the time covers the
// event thread waking, routing to the stage window, the window procedure,
// the queue, the main loop waking from its wait for the next tick and the
// script call. Target: under 5 ms. Reported per click (manual time), with
// the median, the 95th percentile and the worst click as counters and a
// summary row (median and 95th percentile, judged on the latter).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../common/summary.h"
#include "funx_builtins.h"
#include "host/host.h"
#include "host/input.h"
#include "host/window.h"
#include "main_engine.h"
#include "platform/mem.h"
#include "platform/pdra.h"
#include "platform/pevt.h"
#include "platform/puti.h"
#include "platform/pwin.h"
#include "platform/wins.h"
#include "runt.h"
#include "runt_stage.h"
#include "title_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_m;
std::condition_variable g_cv;
bool g_open = false;
int g_handled = 0;
std::string g_wrong;   // a mousedown with another point than the one clicked

// Where the clicks go, noted on the engine thread once the title is open:
// the frame window, the stage's centre in its pixels, and the point the
// script is to receive (stage point packed as h x 65536 + v).
host_window *g_frame = nullptr;
int g_click_x = 0, g_click_y = 0;
std::string g_expected;

void note_click_point() {
    const int h = runt_state.width / 2, v = runt_state.height / 2;
    int x = h - runt_state.offset_h, y = v - runt_state.offset_v;   // stage window client pixels
    host_window_to_root(runt_stage_port->window, &x, &y);
    std::lock_guard<std::mutex> lk(g_m);
    g_frame = pwin_frame();
    g_click_x = x;
    g_click_y = y;
    g_expected = "down " + std::to_string(h * 65536 + v);
    g_open = true;
    g_cv.notify_all();
}

std::string cr(std::string s) {
    for (char &c : s)
        if (c == '\n') c = '\r';
    return s;
}

std::string write_title(const std::filesystem::path &dir) {
    BootFileSpec spec;
    spec.header = title_boot_header(16, 640, 480);
    std::string error;
    if (!title_compile(cr("code mousedown(at)\nmessage(\"down \" @ numtostring(at))\nendcode\n"), &spec.scripts[1],
                       &error) ||
        !title_compile(cr(""), &spec.scripts[2], &error)) {
        std::fprintf(stderr, "cannot compile the title's scripts: %s\n", error.c_str());
        std::exit(1);
    }
    const std::string path = (dir / "latency.boot").string();
    if (!title_write_boot_file(path, spec, &error)) {
        std::fprintf(stderr, "cannot write the title: %s\n", error.c_str());
        std::exit(1);
    }
    return path;
}

void post_open(const std::string &path) {
    const std::string text = "open \"" + path + "\"";
    PStringBuffer p;
    p[0] = static_cast<uint8_t>(text.size());
    std::memcpy(p + 1, text.data(), text.size());
    pevt_post_message(nullptr, p);
}

// A run that goes wrong ends the program rather than waiting for ever.
[[noreturn]] void give_up(const char *why) {
    std::fprintf(stderr, "click latency: %s\n", why);
    std::_Exit(1);
}

void BM_ClickToMousedown(benchmark::State &state) {
    // A folder of this run's own: two runs at once (a smoke run beside a
    // measured one) must not write the same title files.
    std::string folder = (std::filesystem::temp_directory_path() / "storyrun-click-latency-XXXXXX").string();
    if (!mkdtemp(folder.data())) give_up("cannot make a temporary folder");
    const std::filesystem::path dir = folder;
    setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
    setenv("HOST_VIDEO", "headless", 1);
    setenv("HOST_AUDIO", "capture", 1);
    setenv("HOST_CLOCK", "real", 1);
    host_init_options o{"storyrun_click_latency", WINS_PRODUCT_CAPTION, HOST_CHARSET_MAC_ROMAN};
    host_init(&o);
    wins_register_texts();
    mem_init_zones();
    puti_init_utilities();
    wins_install_seams();
    coma_message_hook = [](const uint8_t *text) {
        const std::string got(reinterpret_cast<const char *>(text + 1), text[0]);
        std::lock_guard<std::mutex> lk(g_m);
        if (got != g_expected) g_wrong = got;
        ++g_handled;
        g_cv.notify_all();
    };
    main_hooks.plugins_load = note_click_point;
    // A script that never ends keeps the real-clock run going until quit.
    host_input_load_script_text("wait 100000000\n");

    std::thread engine([&] {
        // The script runtime measures its recursion depth against the stack
        // of the thread that first asks the memory layer (storyrun's main
        // asks first thing, on the thread that then runs the engine). Asked
        // here, on the engine's own thread: asked on another, every message
        // to the boot script would be refused as too deep a recursion.
        mem_get_stack_left();
        heap_enter_lock(pevt_engine_lock());
        pevt_start_event_thread();
        post_open(write_title(dir));
        main_run_engine();
        pevt_stop_event_thread();
        heap_leave_lock(pevt_engine_lock());
    });
    {
        std::unique_lock<std::mutex> lk(g_m);
        if (!g_cv.wait_for(lk, std::chrono::seconds(30), [] { return g_open; })) give_up("the title did not open");
    }
    // Let the first pass settle before clicks are timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::vector<double> ms;
    for (auto _ : state) {
        int before;
        {
            std::lock_guard<std::mutex> lk(g_m);
            before = g_handled;
        }
        host_event e{};
        e.type = HOST_EVENT_MOUSE_DOWN;
        e.button = HOST_BUTTON_LEFT;
        e.window = g_frame;
        e.x = g_click_x;
        e.y = g_click_y;
        const Clock::time_point start = Clock::now();
        host_post_event(&e);
        {
            std::unique_lock<std::mutex> lk(g_m);
            if (!g_cv.wait_for(lk, std::chrono::seconds(10), [&] { return g_handled > before; }))
                give_up("a click did not reach mousedown");
            if (!g_wrong.empty()) {
                std::fprintf(stderr, "click latency: mousedown said \"%s\", not \"%s\"\n", g_wrong.c_str(),
                             g_expected.c_str());
                std::_Exit(1);
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
        e.type = HOST_EVENT_MOUSE_UP;
        host_post_event(&e);
        // Clicks a user makes: a few per second at most, and the engine is
        // idle (waiting for its next tick) when each one comes. The gaps
        // vary so that the clicks fall at every phase of the 1/60 s tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(7 + ms.size() * 7 % 17));
    }
    static const uint8_t quit[] = {4, 'q', 'u', 'i', 't'};
    pevt_post_message(nullptr, quit);
    host_input_reset();
    engine.join();
    host_shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    const double median = bench_median(ms);
    const double p95 = ms[std::min(ms.size() - 1, (ms.size() * 95 + 99) / 100 - 1)];
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = p95;
    state.counters["max_ms"] = ms.back();
    char ours[96];
    std::snprintf(ours, sizeof ours, "median %.2f ms, p95 %.2f ms (%zu clicks)", median, p95, ms.size());
    bench_summary("storyrun click to mousedown (posted mouse-down to the script)", ours, "-", -1, "< 5 ms (p95)",
                  p95 < 5.0);
}
BENCHMARK(BM_ClickToMousedown)->UseManualTime()->Iterations(bench_count(400))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
