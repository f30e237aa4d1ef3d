// The interpreter with the author's aids installed (--authoring: the
// debugger's break hook in place, no breakpoint set, no step asked for)
// against without them, on the benchmark programs, in one run. Each
// program runs alternately in both ways; the best of 31 runs of each is
// kept, and the ratio printed. Target: under 2% slower. Both ways run the
// same interpreter; what differs is the hook in place and the switch on.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "boat.h"
#include "debg.h"
#include "exec.h"
#include "host/host.h"
#include "mess.h"
#include "platform/mem.h"
#include "platform/puti.h"
#include "runt.h"
#include "script_programs.h"
#include "../common/smoke.h"
#include "script_runtime.h"
#include "vars.h"

namespace {

const int RUNS = bench_count(31);

ScriptError no_pause(ScriptContext *, ScriptToken *, VarTable *) { return 0; }

void authoring(bool on) {
    mess_authoring = on;
    // What debg_install leaves in place; with no breakpoint and no step the
    // debugger stays unarmed.
    exec_break_hook = on ? no_pause : nullptr;
    exec_debug_armed = false;
}

}  // namespace

int main(int argc, char **argv) {
    mem_get_stack_left();
    host_init_options options{"bench_storyrun_authoring", "bench", HOST_CHARSET_MAC_ROMAN};
    host_init(&options);
    mem_init_zones();
    puti_init_utilities();
    script_init_core();
    double total_off = 0, total_on = 0;
    std::printf("%-24s %12s %12s %8s\n", "program", "plain s", "authoring s", "ratio");
    for (const ScriptProgram &p : script_bench_programs()) {
        if (argc > 1 && std::strcmp(argv[1], p.name) != 0) continue;
        LoadedProgram l = script_bench_load(p);
        double best_off = 1e9, best_on = 1e9;
        for (int run = 0; run < RUNS; run++) {
            // Which goes first changes every run, so neither gains from the
            // state the other leaves.
            for (int k = 0; k < 2; k++) {
                const bool on = (run + k) % 2 == 1;
                authoring(on);
                double s = 0;
                script_bench_run_once(l, p, &s);
                double &best = on ? best_on : best_off;
                if (s < best) best = s;
            }
        }
        authoring(false);
        total_off += best_off;
        total_on += best_on;
        std::printf("%-24s %12.6f %12.6f %8.3f\n", p.name, best_off, best_on, best_on / best_off);
    }
    std::printf("%-24s %12.6f %12.6f %8.3f  (target: under 1.020)\n", "all", total_off, total_on,
                total_on / total_off);
    host_shutdown();
    return 0;
}
