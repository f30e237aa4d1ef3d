// Click-to-handler latency: a mouse-down posted to the stage window as the
// system would post it, until the boot script's mousedown handler runs. The
// engine runs its real main loop on the real clock (headless video), so
// the time covers the event thread waking, the window procedure, the queue,
// the main loop waking from its wait for the next tick and the script call.
// Target: under 5 ms. Reported per click (manual time) with the median and
// the 99th percentile as counters.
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

#include "funx_builtins.h"
#include "host/host.h"
#include "host/input.h"
#include "main_engine.h"
#include "platform/mem.h"
#include "platform/pdra.h"
#include "platform/pevt.h"
#include "platform/puti.h"
#include "platform/pwin.h"
#include "platform/wins.h"
#include "runt_stage.h"
#include "title_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_m;
std::condition_variable g_cv;
bool g_open = false;
int g_handled = 0;

std::string cr(std::string s) {
    for (char &c : s)
        if (c == '\n') c = '\r';
    return s;
}

std::string write_title(const std::filesystem::path &dir) {
    BootFileSpec spec;
    spec.header = title_boot_header(16, 640, 480);
    std::string error;
    title_compile(cr("code mousedown(at)\nmessage(\"down\")\nendcode\n"), &spec.scripts[1], &error);
    title_compile(cr(""), &spec.scripts[2], &error);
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
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "storyrun-click-latency";
    std::filesystem::create_directories(dir);
    setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
    setenv("HOST_VIDEO", "headless", 1);
    setenv("HOST_AUDIO", "capture", 1);
    setenv("HOST_CLOCK", "real", 1);
    mem_get_stack_left();
    host_init_options o{"storyrun_click_latency", WINS_PRODUCT_CAPTION, HOST_CHARSET_MAC_ROMAN};
    host_init(&o);
    wins_register_texts();
    mem_init_zones();
    puti_init_utilities();
    wins_install_seams();
    coma_message_hook = [](const uint8_t *) {
        std::lock_guard<std::mutex> lk(g_m);
        ++g_handled;
        g_cv.notify_all();
    };
    main_hooks.plugins_load = [] {
        std::lock_guard<std::mutex> lk(g_m);
        g_open = true;
        g_cv.notify_all();
    };
    // A script that never ends keeps the real-clock run going until quit.
    host_input_load_script_text("wait 100000000\n");

    std::thread engine([&] {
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
        e.window = runt_stage_port->window;
        e.x = 100;
        e.y = 100;
        const Clock::time_point start = Clock::now();
        host_post_event(&e);
        {
            std::unique_lock<std::mutex> lk(g_m);
            if (!g_cv.wait_for(lk, std::chrono::seconds(10), [&] { return g_handled > before; }))
                give_up("a click did not reach mousedown");
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
        e.type = HOST_EVENT_MOUSE_UP;
        host_post_event(&e);
        // Clicks a user makes: a few per second at most, and the engine is
        // idle (waiting for its next tick) when each one comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    static const uint8_t quit[] = {4, 'q', 'u', 'i', 't'};
    pevt_post_message(nullptr, quit);
    host_input_reset();
    engine.join();
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
        state.counters["max_ms"] = ms.back();
    }
    host_shutdown();
}
BENCHMARK(BM_ClickToMousedown)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
