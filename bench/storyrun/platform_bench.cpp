// The counted-string and random-number primitives, which the script runtime
// calls for nearly every token and value.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/prim.h"
#include "platform/puti.h"

namespace {

// A counted string holds its length in byte 0 and the text from byte 1, with no terminator. The
// text must be at most 255 bytes, as a length of 256 would be stored as 0.
void set(PStringBuffer b, const char *text) {
    b[0] = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(b + 1, text, b[0]);
}

void BM_AppendPString(benchmark::State &state) {
    PStringBuffer word, line;
    set(word, "actor");
    for (auto _ : state) {
        // A zero length empties the line for the next pass. Fifty appends of 5 bytes make 250,
        // which still fits the one-byte count; 52 would not.
        line[0] = 0;
        for (int i = 0; i < 50; i++)
            puti_append_pstring(word, line);
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_AppendPString);

void BM_NumberToPString(benchmark::State &state) {
    PStringBuffer out;
    // One above the int32_t minimum, so the conversion starts with a sign and ten digits.
    int32_t n = -2147483647;
    for (auto _ : state) {
        puti_number_to_pstring(n, out);
        n += 7919;
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumberToPString);

void BM_PStringToNumber(benchmark::State &state) {
    PStringBuffer text;
    set(text, "  -1234567890 frames");
    for (auto _ : state)
        benchmark::DoNotOptimize(puti_pstring_to_number(text));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PStringToNumber);

void BM_EqualNocase(benchmark::State &state) {
    const uint8_t a[] = "SendToActor(\"Gardener\", walk)";
    const uint8_t b[] = "sendtoactor(\"gARDENER\", WALK)";
    // The size less the terminator, 29 bytes. The texts differ only in letter case, so no early
    // mismatch can cut the comparison short.
    const int16_t n = static_cast<int16_t>(sizeof a - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(prim_equal_nocase(a, b, n));
    state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_EqualNocase);

void BM_NextRandom(benchmark::State &state) {
    RandomState s;
    puti_seed_random(&s, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(puti_next_random(&s));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NextRandom);

void BM_RandomRange(benchmark::State &state) {
    // This seeds the shared state, where BM_NextRandom has its own.
    puti_seed_random(&puti_random_state, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(puti_random_range(100));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomRange);

void BM_Sqrt(benchmark::State &state) {
    uint32_t n = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(puti_sqrt(n));
        // Unsigned arithmetic wraps at 32 bits, so the inputs spread over small and large values.
        n = n * 1664525u + 1013904223u;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Sqrt);

} // namespace
