/*
 * Shuffles an array in place, or fills one with shuffled passes over a range, drawing the swap
 * positions from SRangePicker.
 */
#include "APIShuffle.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "Random.h"

void APIShuffle(int32_t *values, int32_t count, int32_t randomFlag) {
    for (int32_t i = 0; i < count; ++i) {
        int32_t j = SRangePicker(i, count - 1, randomFlag).Next();
        std::swap(values[i], values[j]);
    }
}

void APIFillShuffled(int32_t count, int32_t lo, int32_t hi, int32_t *out, int32_t randomFlag) {
    if (count <= 0) return;
    if (lo > hi) std::swap(lo, hi);
    int64_t span = static_cast<int64_t>(hi) - lo;
    std::vector<int32_t> pool(static_cast<size_t>(span) + 1);
    for (int64_t i = 0; i <= span; ++i) pool[static_cast<size_t>(i)] = static_cast<int32_t>(lo + i);
    int32_t filled = 0;
    // The pool carries over from pass to pass.
    while (filled < count) {
        // The last pass may be cut short: 1..3 with count 5 takes three values, then two.
        for (int32_t j = 0; j <= span && filled < count; ++j) {
            int32_t k = SRangePicker(j, static_cast<int32_t>(span), randomFlag).Next();
            // The value is written before the swap, which then moves it to slot j, out of reach
            // for the rest of this pass.
            out[filled++] = pool[static_cast<size_t>(k)];
            std::swap(pool[static_cast<size_t>(j)], pool[static_cast<size_t>(k)]);
        }
    }
}
