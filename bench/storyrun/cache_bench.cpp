// Fetching every record of a 64 MB star file through the resource cache
// (budget 32,768,000 bytes, so the cache keeps evicting as it goes) against
// malloc + pread + free of the same byte ranges, per size class and for a
// mix of the three. The page cache is warm for both. At the end the ratio of
// the two throughputs is printed per class (1.0: the cache costs nothing).
// Each benchmark runs seven times, interleaved at random with the others;
// a ratio is the median of the repetitions' ratios, with their spread. The
// judged mix row pairs alternating passes of the cache and of reads into
// kept blocks in one process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/mem.h"
#include "platform/rsrc.h"
#include "platform/star.h"
#include "platform/virt.h"
#include "platform/volume.h"
#include "../common/alternate.h"
#include "../common/ratio_reporter.h"
#include "../common/summary.h"

namespace {

// A smoke run reads a file of 4 MB.
const int64_t FILE_BYTES = bench_smoke() ? 4 << 20 : 64 << 20;
constexpr int32_t BUDGET = 32768000;

struct Fixture {
    std::string native;
    std::string volume_path;
    std::vector<std::pair<int32_t, int32_t>> ranges;  // data offset and length per record
};

std::string g_dir;

// Record lengths of a class: 0 = the mix (4 KB, 64 KB, 256 KB in turn).
int32_t length_for(int size_class, int i) {
    static const int32_t mix[] = {4096, 65536, 262144};
    return size_class ? size_class : mix[i % 3];
}

Fixture &fixture(int size_class) {
    static std::map<int, Fixture> made;
    auto it = made.find(size_class);
    if (it != made.end()) return it->second;
    if (g_dir.empty()) {
        char tmpl[] = "/tmp/bench-storyrun-cache-XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        g_dir = tmpl;
        wins_set_volume("Bench", g_dir.c_str());
        mem_init_zones();
    }
    Fixture f;
    std::string name = "class" + std::to_string(size_class) + ".star";
    f.native = g_dir + "/" + name;
    f.volume_path = "Bench:" + name;
    PStringBuffer vp;
    vp[0] = static_cast<uint8_t>(f.volume_path.size());
    std::memcpy(vp + 1, f.volume_path.data(), f.volume_path.size());
    int count = 0;
    for (int64_t bytes = 0; bytes < FILE_BYTES; ++count) bytes += length_for(size_class, count) + 8;
    if (star_create(vp, count, 0x54455354, 0) != 0) abort();
    StarFile s{};
    if (star_open(vp, &s) != 0) abort();
    std::vector<uint8_t> data(262144, 0x5A);
    for (int i = 0; i < count; ++i) {
        int32_t n = -1, len = length_for(size_class, i);
        if (star_add_record_bytes(&s, &n, data.data(), len) != 0) abort();
        f.ranges.push_back({s.index[n] + 8, len});
    }
    if (star_close(&s) != 0) abort();
    // Warm the page cache.
    int fd = open(f.native.c_str(), O_RDONLY);
    std::vector<uint8_t> buf(1 << 20);
    while (read(fd, buf.data(), buf.size()) > 0) {
    }
    close(fd);
    return made[size_class] = std::move(f);
}

// The sides as one pass each over every record of a class's file, so that
// the benchmarks below and the paired figure at the end run the same code.

// Through the resource cache: get, then release (the cache keeps the block
// until its budget needs the room).
struct CachePass {
    Fixture &f;
    VirtualFile *vf = nullptr;
    explicit CachePass(Fixture &fixture) : f(fixture) {
        virt_set_budget(BUDGET);
        PStringBuffer vp;
        vp[0] = static_cast<uint8_t>(f.volume_path.size());
        std::memcpy(vp + 1, f.volume_path.data(), f.volume_path.size());
        if (virt_open_file(vp, &vf) != 0) abort();
    }
    ~CachePass() {
        if (virt_dispose_file(vf) != 0) abort();
    }
    int64_t Run() {
        int64_t bytes = 0;
        for (int32_t id = 0; id < static_cast<int32_t>(f.ranges.size()); ++id) {
            MemHandle h = nullptr;
            if (virt_get_resource(vf, id, &h, rsrc_accept_any) != 0) abort();
            benchmark::DoNotOptimize(h);
            if (virt_release_resource(vf, id) != 0) abort();
            bytes += f.ranges[static_cast<size_t>(id)].second;
        }
        return bytes;
    }
};

// malloc + pread + free: the block is gone at once, so the next one lands in
// memory still in the processor's caches.
struct PreadPass {
    Fixture &f;
    int fd;
    explicit PreadPass(Fixture &fixture) : f(fixture), fd(open(f.native.c_str(), O_RDONLY)) {}
    ~PreadPass() { close(fd); }
    int64_t Run() {
        int64_t bytes = 0;
        for (const auto &[offset, length] : f.ranges) {
            void *p = malloc(static_cast<size_t>(length));
            if (pread(fd, p, static_cast<size_t>(length), offset) != length) abort();
            benchmark::DoNotOptimize(p);
            free(p);
            bytes += length;
        }
        return bytes;
    }
};

// The same reads into blocks kept until the budget's worth of newer blocks
// has been read (the oldest freed first), as a cache must keep them: the
// fair peer of the cache, which pays the same writes into memory that is no
// longer in the processor's caches.
struct PreadKeptPass {
    Fixture &f;
    int fd;
    int64_t held = 0;
    std::deque<std::pair<void *, int32_t>> kept;
    explicit PreadKeptPass(Fixture &fixture) : f(fixture), fd(open(f.native.c_str(), O_RDONLY)) {}
    ~PreadKeptPass() {
        for (auto &k : kept) free(k.first);
        close(fd);
    }
    int64_t Run() {
        int64_t bytes = 0;
        for (const auto &[offset, length] : f.ranges) {
            while (!kept.empty() && held + length > BUDGET) {
                free(kept.front().first);
                held -= kept.front().second;
                kept.pop_front();
            }
            void *p = malloc(static_cast<size_t>(length));
            if (pread(fd, p, static_cast<size_t>(length), offset) != length) abort();
            benchmark::DoNotOptimize(p);
            kept.push_back({p, length});
            held += length;
            bytes += length;
        }
        return bytes;
    }
};

// One untimed pass first: the first pass after the file was written pays for
// fresh memory and the page cache settling (it can take many times a later
// one), which is no part of either side's steady cost.
template <typename Pass>
void BM_Pass(benchmark::State &state) {
    Pass pass(fixture(static_cast<int>(state.range(0))));
    pass.Run();
    int64_t bytes = 0;
    for (auto _ : state) bytes += pass.Run();
    state.SetBytesProcessed(bytes);
}

void BM_Cache(benchmark::State &state) { BM_Pass<CachePass>(state); }
void BM_Pread(benchmark::State &state) { BM_Pass<PreadPass>(state); }
void BM_PreadKept(benchmark::State &state) { BM_Pass<PreadKeptPass>(state); }

// Classes: 4 KB, 64 KB, 256 KB and 0 for the mix.
BENCHMARK(BM_Cache)->Arg(4096)->Arg(65536)->Arg(262144)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pread)->Arg(4096)->Arg(65536)->Arg(262144)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadKept)->Arg(4096)->Arg(65536)->Arg(262144)->Arg(0)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char **argv) {
    RatioReporter reporter;
    bench_run_all(argc, argv, 7, &reporter);
    const char *names[] = {"4096", "65536", "262144", "0"};
    const char *labels[] = {"4 KB", "64 KB", "256 KB", "mix"};
    std::printf("\ncache / pread throughput; cache / pread into kept blocks (medians of the repetitions' ratios):\n");
    for (int i = 0; i < 4; ++i) {
        const std::string n = names[i];
        BenchRatio plain = reporter.Ratio("BM_Pread/" + n, "BM_Cache/" + n, true);
        BenchRatio kept = reporter.Ratio("BM_PreadKept/" + n, "BM_Cache/" + n, true);
        if (plain.ratio > 0 && kept.ratio > 0)
            std::printf("  %-7s %.2f (spread %.0f%%)  %.2f (spread %.0f%%)\n", labels[i], plain.ratio,
                        plain.spread * 100, kept.ratio, kept.spread * 100);
    }
    // 4 KB records against plain reads.
    {
        const double cache = reporter.rate["BM_Cache/4096"], pread = reporter.rate["BM_Pread/4096"];
        BenchRatio k = reporter.Ratio("BM_Pread/4096", "BM_Cache/4096", true);
        if (cache > 0 && pread > 0 && k.ratio > 0) {
            char ours[32], peer[32];
            std::snprintf(ours, sizeof ours, "%.2f GB/s", cache / 1e9);
            std::snprintf(peer, sizeof peer, "%.2f GB/s", pread / 1e9);
            bench_summary("resource cache fetch, 4 KB", ours, peer, k.ratio, ">= 0.6", k.ratio >= 0.6, k.spread);
        }
    }
    // The mix against reads into kept blocks: passes of the two sides
    // alternating over the same warmed file, each side keeping its blocks
    // from pass to pass as it would in a run.
    {
        Fixture &f = fixture(0);
        CachePass cache(f);
        PreadKeptPass kept(f);
        cache.Run();
        kept.Run();
        const int passes = bench_count(4);
        int64_t bytes = 0;
        BenchPaired k = bench_alternate(
            bench_count(15), [&] { for (int i = 0; i < passes; ++i) bytes += cache.Run(); },
            [&] { for (int i = 0; i < passes; ++i) kept.Run(); });
        const double pass_bytes = static_cast<double>(bytes) / (bench_count(15) * passes);
        std::printf("mix, median of %d paired blocks of %d passes: cache / reads into kept blocks = %.2f (spread %.0f%%)\n",
                    bench_count(15), passes, k.ratio, k.spread * 100);
        char ours[32], peer[48];
        std::snprintf(ours, sizeof ours, "%.2f GB/s", pass_bytes * passes / k.ours / 1e9);
        std::snprintf(peer, sizeof peer, "kept blocks %.2f GB/s", pass_bytes * passes / k.peer / 1e9);
        bench_summary("resource cache fetch, mix (against reads into kept blocks)", ours, peer, k.ratio, ">= 0.8",
                      k.ratio >= 0.8, k.spread);
    }
    benchmark::Shutdown();
    if (!g_dir.empty()) std::filesystem::remove_all(g_dir);
    return 0;
}
