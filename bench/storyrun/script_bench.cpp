// Benchmarks of the script language core: the same programs as the Lua
// twins in bench/storyrun/lua. With --seconds [NAME] the program prints the
// best time of 15 runs of each program (or of the one named) in seconds
// (read by script_vs_lua.sh); otherwise it runs them under Google Benchmark.
// The best of many runs, on both sides, keeps a loaded machine's noise out
// of the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "boat.h"
#include "exec.h"
#include "host/host.h"
#include "platform/mem.h"
#include "platform/puti.h"
#include "runt.h"
#include "script_programs.h"
#include "script_runtime.h"
#include "vars.h"

namespace {

enum { RUNS = 15 };

void start() {
    mem_get_stack_left();
    host_init_options options{"bench_storyrun_script", "bench", HOST_CHARSET_MAC_ROMAN};
    host_init(&options);
    mem_init_zones();
    puti_init_utilities();
    script_init_core();
}

void bm_program(benchmark::State &state, ScriptProgram p) {
    LoadedProgram l = script_bench_load(p);
    for (auto _ : state) benchmark::DoNotOptimize(script_bench_run_once(l, p));
}

}  // namespace

int main(int argc, char **argv) {
    start();
    if (argc > 1 && std::strcmp(argv[1], "--seconds") == 0) {
        // --seconds [NAME]: every program, or the one named.
        for (const ScriptProgram &p : script_bench_programs()) {
            if (argc > 2 && std::strcmp(argv[2], p.name) != 0) continue;
            LoadedProgram l = script_bench_load(p);
            double best = 1e9;
            int32_t result = 0;
            for (int run = 0; run < RUNS; run++) {
                auto t0 = std::chrono::steady_clock::now();
                result = script_bench_run_once(l, p);
                double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (s < best) best = s;
            }
            std::printf("%s %.6f %u\n", p.name, best, static_cast<uint32_t>(result));
        }
        host_shutdown();
        return 0;
    }
    for (const ScriptProgram &p : script_bench_programs())
        benchmark::RegisterBenchmark(p.name, bm_program, p)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    host_shutdown();
    return 0;
}
