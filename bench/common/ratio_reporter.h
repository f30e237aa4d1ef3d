#pragma once
// The console reporter of the benchmarks that compare two sides: it prints
// the runs as usual and keeps each taken run's figures by its name (the
// median of the repetitions when there are several) for the ratios a
// benchmark prints after.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "summary.h"

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;  // real time per iteration
    std::map<std::string, double> rate;   // bytes per second, where the run counts bytes
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (!BENCH_TAKES_RUN(r)) continue;
            times[BENCH_RUN_KEY(r)] = r.GetAdjustedRealTime();
            auto c = r.counters.find("bytes_per_second");
            if (c != r.counters.end()) rate[BENCH_RUN_KEY(r)] = c->second.value;
        }
    }
};

// Runs the benchmarks into the reporter, with `repetitions` interleaved
// unless the command line sets its own.
inline void bench_run_all(int argc, char **argv, int repetitions, RatioReporter *reporter) {
    std::vector<char *> args = bench_default_args(argc, argv, repetitions);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(reporter);
}
