#pragma once
// What the world benchmarks share: the engine started headless with its
// subsystems installed, boot scripts compiled from text, messages sent to the
// boot file, and a clock.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "exec.h"

// Starts the host headless under that program name, then memory, utilities,
// the script core, every subsystem, the script cache and empty global and
// permanent variables.
void bench_start_engine(const char *program);

// Compiles a script text (lines end in '\n'); a text that does not compile
// ends the benchmark.
std::vector<uint8_t> bench_compile(const std::string &text);

// Sends a message to the boot file as an event would, then the idle resets.
ScriptError bench_send(const char *message);

double bench_seconds_since(std::chrono::steady_clock::time_point t);

// CPU seconds of this process so far.
double bench_cpu_seconds();
