#pragma once
// Two sides timed in one process, block against block: a block of ours and
// a block of the peer's make a pair, the side going first turning from pair
// to pair, so that both sides of a pair see the same load of a shared
// machine. The figure is the median of the pairs' ratios (peer time / our
// time: above 1 means ours is faster) with their spread, which the summary
// row carries (bench_summary's last argument).
#include <chrono>
#include <vector>

#include "summary.h"

struct BenchPaired {
    double ratio = -1;   // median of the pairs' peer / ours
    double spread = -1;  // bench_spread of those ratios
    double ours = 0;     // median seconds of a block of ours
    double peer = 0;     // and of the peer's
};

// Runs `pairs` pairs; ours() and peer() each run one block.
template <typename Ours, typename Peer>
BenchPaired bench_alternate(int pairs, Ours &&ours, Peer &&peer) {
    auto time = [](auto &block) {
        const auto t0 = std::chrono::steady_clock::now();
        block();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    std::vector<double> ratios, a, b;
    for (int p = 0; p < pairs; ++p) {
        double o, t;
        if (p % 2) {
            t = time(peer);
            o = time(ours);
        } else {
            o = time(ours);
            t = time(peer);
        }
        a.push_back(o);
        b.push_back(t);
        if (o > 0) ratios.push_back(t / o);
    }
    BenchPaired out;
    if (ratios.empty()) return out;
    out.ratio = bench_median(ratios);
    out.spread = ratios.size() >= 2 ? bench_spread(ratios) : -1;
    out.ours = bench_median(a);
    out.peer = bench_median(b);
    return out;
}
