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

struct Loaded {
    std::vector<std::vector<uint8_t>> compiled;
    std::vector<ScriptContext> chain;
};

Loaded load(const ScriptProgram &p) {
    Loaded l;
    for (const std::string &text : p.chain) {
        std::vector<uint8_t> c;
        int32_t offset = 0;
        if (boat_tokenize_to_buffer(reinterpret_cast<const uint8_t *>(text.data()), static_cast<int32_t>(text.size()),
                                    &c, &offset)) {
            std::fprintf(stderr, "%s does not compile (byte %d)\n", p.name, offset);
            std::exit(1);
        }
        l.compiled.push_back(std::move(c));
    }
    l.chain.resize(l.compiled.size());
    for (size_t i = 0; i < l.compiled.size(); i++) {
        ScriptContext &c = l.chain[i];
        std::memset(&c, 0, sizeof c);
        c.first = i == 0;
        c.last = i + 1 == l.compiled.size();
        c.tokens = reinterpret_cast<ScriptToken *>(l.compiled[i].data());
        std::memcpy(c.me, "\x08" "BootFile", 9);
        std::memcpy(c.target, "\x08" "BootFile", 9);
    }
    return l;
}

// One delivery of the program's message as an event: fresh globals, the
// send, the idle resets. Returns the value the program left in result1.
int32_t run_once(Loaded &l, const ScriptProgram &p) {
    vars_new_table(&vars_globals);
    vars_new_table(&vars_permanents);
    uint8_t name[16] = "\x07result1";
    int32_t entry = 0;
    vars_declare(vars_globals, name, 0, &entry, nullptr);
    ScriptError err = exec_send_text(l.chain.data(), reinterpret_cast<const uint8_t *>(p.message),
                                     static_cast<int32_t>(std::strlen(p.message)), "Boot Message: ", nullptr);
    if (err) {
        std::fprintf(stderr, "%s failed with script error %d\n", p.name, err);
        std::exit(1);
    }
    vars_find(vars_globals, name, 0, &entry, nullptr);
    int32_t result = vars_globals->entries[entry].value;
    runt_clear_pending_error();
    script_idle_reset();
    vars_free_table(vars_globals);
    vars_free_table(vars_permanents);
    vars_globals = vars_permanents = nullptr;
    return result;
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
    Loaded l = load(p);
    for (auto _ : state) benchmark::DoNotOptimize(run_once(l, p));
}

}  // namespace

int main(int argc, char **argv) {
    start();
    if (argc > 1 && std::strcmp(argv[1], "--seconds") == 0) {
        // --seconds [NAME]: every program, or the one named.
        for (const ScriptProgram &p : script_bench_programs()) {
            if (argc > 2 && std::strcmp(argv[2], p.name) != 0) continue;
            Loaded l = load(p);
            double best = 1e9;
            int32_t result = 0;
            for (int run = 0; run < RUNS; run++) {
                auto t0 = std::chrono::steady_clock::now();
                result = run_once(l, p);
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
