#pragma once
// The benchmark programs in the Storyloom language. Each has a Lua 5.4 twin
// in bench/storyrun/lua/ doing the same work.
#include <cstdint>
#include <string>
#include <vector>

#include "exec.h"

struct ScriptProgram {
    const char *name;
    std::vector<std::string> chain;  // script texts, first script first
    const char *message;             // what is sent to the chain
};

std::vector<ScriptProgram> script_bench_programs();

// A program's chain compiled and set up as the boot file's scripts.
struct LoadedProgram {
    std::vector<std::vector<uint8_t>> compiled;
    std::vector<ScriptContext> chain;
};

// Compiles the chain; a program that does not compile ends the benchmark.
LoadedProgram script_bench_load(const ScriptProgram &p);

// One delivery of the program's message as an event: fresh globals, the
// send, the idle resets. Returns the value the program left in result1 and,
// when asked, the seconds the send took. A failing program ends the run.
int32_t script_bench_run_once(LoadedProgram &l, const ScriptProgram &p, double *seconds = nullptr);
