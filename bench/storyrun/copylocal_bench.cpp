// `copylocal`'s copy of a 256 MB file behind the progress dialog (headless)
// against `cp` followed by `sync FILE` of the same file, both from a warm
// page cache and both ending with the copy on the disk (ours syncs the copy
// before renaming it onto its place). Prints the throughput ratio (target at
// least 0.8).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/mem.h"
#include "platform/volume.h"
#include "slsp.h"
#include "../common/ratio_reporter.h"
#include "../common/summary.h"

namespace {

// A smoke run copies 4 MB, once, without cp.
const int64_t FILE_BYTES = bench_smoke() ? 4ll << 20 : 256ll << 20;
std::string g_dir;

void make_source() {
    if (!g_dir.empty()) return;
    char tmpl[] = "/tmp/bench-storyrun-copylocal-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    g_dir = tmpl;
    mem_init_zones();
    wins_set_volume("Bench", g_dir.c_str());
    std::ofstream out(g_dir + "/source.dat", std::ios::binary);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); i++) block[i] = static_cast<char>(i * 31 + 7);
    for (int64_t done = 0; done < FILE_BYTES; done += static_cast<int64_t>(block.size())) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    out.close();
    // Warm the page cache for both.
    std::ifstream in(g_dir + "/source.dat", std::ios::binary);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size()))) {}
}

void BM_CopyLocal(benchmark::State &state) {
    make_source();
    const std::string local = g_dir + "/copy.dat";
    PStringBuffer source_path, local_path;
    wins_native_to_volume((g_dir + "/source.dat").c_str(), source_path);
    wins_native_to_volume(local.c_str(), local_path);
    slsp_init_disk_cache();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(local);
        state.ResumeTiming();
        if (slsp_copy_to_local(source_path, local_path, true, false) != 1) state.SkipWithError("no copy made");
    }
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
    std::filesystem::remove(local);
}

void BM_CpSync(benchmark::State &state) {
    make_source();
    const std::string local = g_dir + "/cp.dat";
    if (bench_smoke()) {
        state.SkipWithError("no peer in a smoke run");
        return;
    }
    const std::string cmd = "cp '" + g_dir + "/source.dat' '" + local + "' && sync '" + local + "'";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(local);
        state.ResumeTiming();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
    std::filesystem::remove(local);
}

BENCHMARK(BM_CopyLocal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench_count(2));
BENCHMARK(BM_CpSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench_count(2));


}  // namespace

int main(int argc, char **argv) {
    RatioReporter reporter;
    bench_run_all(argc, argv, 3, &reporter);
    const double ours = reporter.rate["BM_CopyLocal"], peer = reporter.rate["BM_CpSync"];
    if (ours > 0 && peer > 0) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, "%.0f MB/s", ours / 1e6);
        std::snprintf(b, sizeof b, "%.0f MB/s", peer / 1e6);
        const BenchRatio k = reporter.Ratio("BM_CpSync", "BM_CopyLocal", true);
        std::printf("\ncopylocal / cp + sync throughput: %.2f (target >= 0.8)\n", k.ratio);
        bench_summary("copylocal of 256 MB with progress", a, b, k.ratio, ">= 0.8", k.ratio >= 0.8, k.spread);
    }
    benchmark::Shutdown();
    if (!g_dir.empty()) std::filesystem::remove_all(g_dir);
    return 0;
}
