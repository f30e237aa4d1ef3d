#pragma once
// Rows of the summary table that scripts/bench.sh prints at its end. A
// benchmark prints each of its judged figures as one line
//   summary<TAB>hot path<TAB>ours<TAB>peer<TAB>ratio<TAB>target<TAB>met
// (shell benchmarks print the same with printf); bench.sh gathers them in the
// order they come. A row reported but not judged has "-" as target and met;
// a row without a peer gives a negative ratio, printed as "-".
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "smoke.h"

// A row whose ratio comes from several pairs (or runs) gives their spread
// as an eighth field: the interquartile range of the pairs' ratios over
// their median, which bench.sh prints and marks "unsteady" above 20%.
inline void bench_summary(const std::string &path, const std::string &ours, const std::string &peer, double ratio,
                          const std::string &target, bool met, double spread = -1) {
    // A smoke run's figures mean nothing: no row.
    if (bench_smoke()) return;
    char r[32] = "-", s[32] = "-";
    if (ratio >= 0) std::snprintf(r, sizeof r, "%.2f", ratio);
    if (spread >= 0) std::snprintf(s, sizeof s, "%.0f%%", spread * 100);
    std::printf("summary\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", path.c_str(), ours.c_str(), peer.c_str(), r, target.c_str(),
                target == "-" ? "-" : met ? "met" : "NOT MET", s);
    std::fflush(stdout);
}

// The figure of a run as the console reporter hands it over: the median of
// the repetitions when there are several, else the one run.
#define BENCH_TAKES_RUN(r) \
    ((r).run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate ? (r).aggregate_name == "median" : true)

// A run's name without the repetition and aggregate suffixes: "BM_Cache/4096",
// "through_port/to_565_1to1".
#define BENCH_RUN_KEY(r) \
    ((r).run_name.args.empty() ? (r).run_name.function_name : (r).run_name.function_name + "/" + (r).run_name.args)

inline double bench_median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value at fraction q (0 to 1) of the sorted values, interpolated.
inline double bench_quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const size_t i = static_cast<size_t>(at);
    return i + 1 < v.size() ? v[i] + (v[i + 1] - v[i]) * (at - static_cast<double>(i)) : v[i];
}

// The spread of ratios taken pair by pair: their interquartile range over
// their median (0.1: the middle half of the pairs lies within 10% of the
// median's size).
inline double bench_spread(const std::vector<double> &ratios) {
    const double m = bench_median(ratios);
    return m > 0 ? (bench_quantile(ratios, 0.75) - bench_quantile(ratios, 0.25)) / m : 0;
}

// Repetitions and their interleaving, unless the command line sets them:
// on a shared machine the load changes within seconds, and a comparison
// taken from one run of each side in a row is mostly that change.
inline std::vector<char *> bench_default_args(int argc, char **argv, int repetitions) {
    // Every repetition goes to the console reporter (RatioReporter pairs
    // them and prints only the aggregates).
    static std::string reps, interleave = "--benchmark_enable_random_interleaving=true";
    reps = "--benchmark_repetitions=" + std::to_string(bench_count(repetitions));
    std::vector<char *> args(argv, argv + argc);
    bool has_reps = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) has_reps = true;
    if (!has_reps) {
        args.push_back(reps.data());
        args.push_back(interleave.data());
    }
    args.push_back(nullptr);
    return args;
}
