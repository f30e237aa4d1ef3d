#pragma once
// The benchmark programs in the Storyloom language. Each has a Lua 5.4 twin
// in bench/storyrun/lua/ doing the same work.
#include <string>
#include <vector>

struct ScriptProgram {
    const char *name;
    std::vector<std::string> chain;  // script texts, first script first
    const char *message;             // what is sent to the chain
};

std::vector<ScriptProgram> script_bench_programs();
