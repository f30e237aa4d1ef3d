// Benchmarks of the script language core: the same programs as the Lua
// twins in bench/storyrun/lua. With --seconds [NAME [REPEAT]] the program
// runs each program (or the one named) once to warm up, then REPEAT times
// (default 15) in a row, and prints the CPU seconds of one run (the total
// over REPEAT) and the result: what script_vs_lua.sh reads, each time in a
// process of its own, alternating with the Lua twin run the same way.
// --list prints the programs' names. Otherwise it runs them under Google
// Benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "boat.h"
#include "exec.h"
#include "host/host.h"
#include "platform/mem.h"
#include "platform/puti.h"
#include "runt.h"
#include "script_programs.h"
#include "../common/smoke.h"
#include "script_runtime.h"
#include "vars.h"

namespace {

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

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
    if (argc > 1 && std::strcmp(argv[1], "--list") == 0) {
        for (const ScriptProgram &p : script_bench_programs()) std::printf("%s\n", p.name);
        host_shutdown();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--seconds") == 0) {
        // --seconds [NAME [REPEAT]]: every program, or the one named.
        const int repeat = bench_smoke() ? 1 : argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
        for (const ScriptProgram &p : script_bench_programs()) {
            if (argc > 2 && std::strcmp(argv[2], p.name) != 0 && std::strcmp(argv[2], "all") != 0) continue;
            LoadedProgram l = script_bench_load(p);
            int32_t result = script_bench_run_once(l, p);
            const double t0 = cpu_seconds();
            for (int run = 0; run < repeat; run++) result = script_bench_run_once(l, p);
            std::printf("%s %.6f %u\n", p.name, (cpu_seconds() - t0) / repeat, static_cast<uint32_t>(result));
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
