// Loading hotspot files: the time per point must stay flat as files grow
// (one polygon of N points, and N/4 polygons of four points each), from
// 10,000 to 160,000 points. Ends with the time per point at each size
// against the smallest; a loader that walks its lists per point or per
// polygon shows a ratio that grows with the size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "PMemory.h"
#include "SHotspots.h"
#include "SMemoryFile.h"
#include "host/bytes.h"
#include "host/host.h"
#include "../common/smoke.h"

namespace {

void Put(std::vector<uint8_t> &out, uint32_t word) {
    uint8_t b[4];
    le_store_u32(b, word);
    out.insert(out.end(), b, b + 4);
}

// A little-endian hotspot file: `polygons` hotspots of `points` points each.
std::vector<uint8_t> HotspotFile(int polygons, int points) {
    std::vector<uint8_t> out;
    out.insert(out.end(), {'F', 'F', 'I', 'D'});
    Put(out, 0);
    const uint32_t name = 4, five = 8 * 5 + 4 + 4 + 8 * static_cast<uint32_t>(points) + name;
    for (int p = 0; p < polygons; ++p) {
        out.insert(out.end(), {'T', 'D', 'S', 'H'});
        Put(out, five);
        out.insert(out.end(), {'B', 'A', 'N', 'E'});
        Put(out, 4);
        Put(out, 1);
        out.insert(out.end(), {'U', 'L', 'A', 'V'});
        Put(out, 4);
        Put(out, static_cast<uint32_t>(p));
        out.insert(out.end(), {'S', 'T', 'N', 'P'});
        Put(out, 8 * static_cast<uint32_t>(points));
        for (int i = 0; i < points; ++i) {
            Put(out, static_cast<uint32_t>(i % 640));
            Put(out, static_cast<uint32_t>((i * 7) % 480));
        }
        out.insert(out.end(), {'E', 'M', 'A', 'N'});
        Put(out, name);
        out.insert(out.end(), {'s', 'p', 'o', 't'});
        out.insert(out.end(), {'T', 'X', 'E', 'T'});
        Put(out, 0);
    }
    return out;
}

std::map<std::pair<int, int64_t>, double> gNsPerPoint;  // (shape, points) -> ns per point

// shape 0: one polygon of all the points; shape 1: polygons of four points.
void BM_LoadHotspots(benchmark::State &state) {
    const int shape = static_cast<int>(state.range(0));
    const int64_t points = state.range(1);
    const int polygons = shape == 0 ? 1 : static_cast<int>(points / 4);
    std::vector<uint8_t> bytes = HotspotFile(polygons, static_cast<int>(points / polygons));
    PMemHandle *h = PMemory::AllocHandle(static_cast<int32_t>(bytes.size()), 0);
    std::memcpy(PMemory::Lock(h), bytes.data(), bytes.size());
    int32_t loaded = 0;
    for (auto _ : state) {
        SHotspotManager manager(nullptr, nullptr);
        {
            SMemoryFile file(h);
            manager.LoadSet(file, 1);
        }
        loaded = manager.CountPolygons(1);
        benchmark::DoNotOptimize(loaded);
    }  // the set goes with the manager, in time linear as well
    PMemory::Unlock(h);
    PMemory::FreeHandle(h);
    if (loaded != polygons) state.SkipWithError("not every hotspot loaded");
    state.SetItemsProcessed(state.iterations() * points);
    state.SetComplexityN(points);
}

void Sizes(benchmark::internal::Benchmark *b) {
    // A smoke run loads the smallest sets only.
    for (int shape : {0, 1})
        for (int64_t n = 10000; n <= (bench_smoke() ? 10000 : 160000); n *= 2) b->Args({shape, n});
}

BENCHMARK(BM_LoadHotspots)->Apply(Sizes)->Unit(benchmark::kMillisecond);

class Ratios : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            int shape = r.benchmark_name().find("/0/") != std::string::npos ? 0 : 1;
            int64_t n = std::stoll(r.benchmark_name().substr(r.benchmark_name().rfind('/') + 1));
            gNsPerPoint[{shape, n}] = r.GetAdjustedRealTime() * 1e6 / static_cast<double>(n);
        }
    }
};

}  // namespace

int main(int argc, char **argv) {
    host_init_options options = {"bench_qor_hotspots", "bench", HOST_CHARSET_WINDOWS_1252};
    host_init(&options);
    benchmark::Initialize(&argc, argv);
    Ratios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int shape : {0, 1}) {
        auto base = gNsPerPoint.find({shape, 10000});
        if (base == gNsPerPoint.end()) continue;
        std::printf("%s: time per point against 10,000 points:", shape == 0 ? "one polygon" : "4-point polygons");
        for (const auto &[key, ns] : gNsPerPoint)
            if (key.first == shape) std::printf("  %lld: %.2fx", static_cast<long long>(key.second), ns / base->second);
        std::printf("  (linear: about 1x)\n");
    }
    host_shutdown();
    return 0;
}
