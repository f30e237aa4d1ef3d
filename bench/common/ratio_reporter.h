#pragma once
// The console reporter of the benchmarks that compare two sides: it prints
// the runs as usual (only the aggregates when a benchmark repeats) and keeps
// each taken run's figures by its name (the median of the repetitions when
// there are several), and every repetition's own figures, for the ratios a
// benchmark prints after.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "summary.h"

// A ratio taken over repetitions: the median of the repetitions' ratios and
// their spread (see bench_spread; -1 with fewer than two repetitions).
struct BenchRatio {
    double ratio = -1;
    double spread = -1;
    int pairs = 0;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;  // real time per iteration
    std::map<std::string, double> rate;   // bytes per second, where the run counts bytes
    // Per repetition, in the order they ran: real time per iteration, and
    // bytes per second where the run counts bytes.
    std::map<std::string, std::vector<double>> rep_times, rep_rates;

    // Colours only on a terminal: into a pipe, the colour reset that ends a
    // row would begin the next line, the first summary row printed after
    // the table among them, and bench.sh takes rows by their first word.
    RatioReporter() : benchmark::ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> shown;
        for (const Run &r : runs) {
            // The repetitions are kept but not printed: the aggregates that
            // follow them say it shorter.
            const bool repetition = r.run_type == Run::RT_Iteration && r.repetitions > 1;
            if (!repetition) shown.push_back(r);
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                rep_times[BENCH_RUN_KEY(r)].push_back(r.GetAdjustedRealTime());
                auto c = r.counters.find("bytes_per_second");
                if (c != r.counters.end()) rep_rates[BENCH_RUN_KEY(r)].push_back(c->second.value);
            }
            if (!BENCH_TAKES_RUN(r)) continue;
            times[BENCH_RUN_KEY(r)] = r.GetAdjustedRealTime();
            auto c = r.counters.find("bytes_per_second");
            if (c != r.counters.end()) rate[BENCH_RUN_KEY(r)] = c->second.value;
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

    // peer time / our time, repetition i of one side against repetition i of
    // the other (the repetitions run interleaved, so a pair shares the load
    // of its stretch of the run). With `by_rate`, our rate / the peer's.
    BenchRatio Ratio(const std::string &peer, const std::string &ours, bool by_rate = false) const {
        const auto &table = by_rate ? rep_rates : rep_times;
        auto p = table.find(peer), o = table.find(ours);
        BenchRatio out;
        if (p == table.end() || o == table.end()) return out;
        std::vector<double> ratios;
        for (size_t i = 0; i < p->second.size() && i < o->second.size(); ++i) {
            const double a = by_rate ? o->second[i] : p->second[i], b = by_rate ? p->second[i] : o->second[i];
            if (a > 0 && b > 0) ratios.push_back(a / b);
        }
        if (ratios.empty()) return out;
        out.ratio = bench_median(ratios);
        out.spread = ratios.size() >= 2 ? bench_spread(ratios) : -1;
        out.pairs = static_cast<int>(ratios.size());
        return out;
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
