#pragma once
// The smoke mode of the benchmarks: with STORY_BENCH_SMOKE set (and not
// "0"), a benchmark runs each of its hot paths once on small inputs, starts
// no peer program and judges no target, so that the test suite can run every
// benchmark program in seconds (bench/CMakeLists.txt registers the runs). It
// still fails when a hot path fails, and asserts nothing about time: the runs
// share the machine with the rest of the suite.
#include <cstdlib>
#include <cstring>

inline bool bench_smoke() {
    const char *s = std::getenv("STORY_BENCH_SMOKE");
    return s && *s && std::strcmp(s, "0") != 0;
}

// n in a measured run, 1 in a smoke run: repetitions, rounds, iterations.
inline int bench_count(int n) { return bench_smoke() ? 1 : n; }
