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

inline void bench_summary(const std::string &path, const std::string &ours, const std::string &peer, double ratio,
                          const std::string &target, bool met) {
    char r[32] = "-";
    if (ratio >= 0) std::snprintf(r, sizeof r, "%.2f", ratio);
    std::printf("summary\t%s\t%s\t%s\t%s\t%s\t%s\n", path.c_str(), ours.c_str(), peer.c_str(), r, target.c_str(),
                target == "-" ? "-" : met ? "met" : "NOT MET");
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

// Repetitions and their interleaving, unless the command line sets them:
// on a shared machine the load changes within seconds, and a comparison
// taken from one run of each side in a row is mostly that change.
inline std::vector<char *> bench_default_args(int argc, char **argv, int repetitions) {
    static std::string reps, interleave = "--benchmark_enable_random_interleaving=true",
                             aggregates = "--benchmark_display_aggregates_only=true";
    reps = "--benchmark_repetitions=" + std::to_string(repetitions);
    std::vector<char *> args(argv, argv + argc);
    bool has_reps = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) has_reps = true;
    if (!has_reps) {
        args.push_back(reps.data());
        args.push_back(interleave.data());
        args.push_back(aggregates.data());
    }
    args.push_back(nullptr);
    return args;
}
