// Fetching every record of a 64 MB star file through the resource cache
// (budget 32,768,000 bytes, so the cache keeps evicting as it goes) against
// malloc + pread + free of the same byte ranges, per size class and for a
// mix of the three. The page cache is warm for both. At the end the ratio of
// the two throughputs is printed per class (1.0: the cache costs nothing).
// Each benchmark runs five times, interleaved at random with the others, and
// the ratios are taken from the medians.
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

void BM_Cache(benchmark::State &state) {
    Fixture &f = fixture(static_cast<int>(state.range(0)));
    virt_set_budget(BUDGET);
    PStringBuffer vp;
    vp[0] = static_cast<uint8_t>(f.volume_path.size());
    std::memcpy(vp + 1, f.volume_path.data(), f.volume_path.size());
    VirtualFile *vf = nullptr;
    if (virt_open_file(vp, &vf) != 0) abort();
    int64_t bytes = 0;
    for (auto _ : state) {
        for (int32_t id = 0; id < static_cast<int32_t>(f.ranges.size()); ++id) {
            MemHandle h = nullptr;
            if (virt_get_resource(vf, id, &h, rsrc_accept_any) != 0) abort();
            benchmark::DoNotOptimize(h);
            if (virt_release_resource(vf, id) != 0) abort();
            bytes += f.ranges[static_cast<size_t>(id)].second;
        }
    }
    state.SetBytesProcessed(bytes);
    if (virt_dispose_file(vf) != 0) abort();
}

void BM_Pread(benchmark::State &state) {
    Fixture &f = fixture(static_cast<int>(state.range(0)));
    int fd = open(f.native.c_str(), O_RDONLY);
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const auto &[offset, length] : f.ranges) {
            void *p = malloc(static_cast<size_t>(length));
            if (pread(fd, p, static_cast<size_t>(length), offset) != length) abort();
            benchmark::DoNotOptimize(p);
            free(p);
            bytes += length;
        }
    }
    state.SetBytesProcessed(bytes);
    close(fd);
}

// The same reads into blocks kept until the budget's worth of newer blocks
// has been read (the oldest freed first), as a cache must keep them: shows
// how much of the gap is the cost of writing into memory that is no longer
// in the processor's caches rather than the cache's own work.
void BM_PreadKept(benchmark::State &state) {
    Fixture &f = fixture(static_cast<int>(state.range(0)));
    int fd = open(f.native.c_str(), O_RDONLY);
    int64_t bytes = 0, held = 0;
    std::deque<std::pair<void *, int32_t>> kept;
    for (auto _ : state) {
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
    }
    for (auto &k : kept) free(k.first);
    state.SetBytesProcessed(bytes);
    close(fd);
}

// Classes: 4 KB, 64 KB, 256 KB and 0 for the mix.
BENCHMARK(BM_Cache)->Arg(4096)->Arg(65536)->Arg(262144)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pread)->Arg(4096)->Arg(65536)->Arg(262144)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadKept)->Arg(4096)->Arg(65536)->Arg(262144)->Arg(0)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char **argv) {
    RatioReporter reporter;
    bench_run_all(argc, argv, 5, &reporter);
    const char *names[] = {"4096", "65536", "262144", "0"};
    const char *labels[] = {"4 KB", "64 KB", "256 KB", "mix"};
    const double targets[] = {0.6, 0, 0, 0.8};
    std::printf("\ncache / pread throughput (target >= 0.8 on the mix, >= 0.6 for 4 KB); cache / pread into kept blocks:\n");
    for (int i = 0; i < 4; ++i) {
        double cache = reporter.rate["BM_Cache/" + std::string(names[i])];
        double pread = reporter.rate["BM_Pread/" + std::string(names[i])];
        double kept = reporter.rate["BM_PreadKept/" + std::string(names[i])];
        if (cache > 0 && pread > 0 && kept > 0)
            std::printf("  %-7s %.2f  %.2f\n", labels[i], cache / pread, cache / kept);
    }
    for (int i : {3, 0}) {
        double cache = reporter.rate["BM_Cache/" + std::string(names[i])];
        double pread = reporter.rate["BM_Pread/" + std::string(names[i])];
        if (cache <= 0 || pread <= 0) continue;
        char ours[32], peer[32], target[16];
        std::snprintf(ours, sizeof ours, "%.2f GB/s", cache / 1e9);
        std::snprintf(peer, sizeof peer, "%.2f GB/s", pread / 1e9);
        std::snprintf(target, sizeof target, ">= %.1f", targets[i]);
        bench_summary(std::string("resource cache fetch, ") + labels[i], ours, peer, cache / pread, target,
                      cache / pread >= targets[i]);
    }
    benchmark::Shutdown();
    if (!g_dir.empty()) std::filesystem::remove_all(g_dir);
    return 0;
}
