/*
 * Draws numbers from one seed shared by the whole program, so each draw moves the sequence on for
 * every other user, and the same seed and calls repeat the same results. Object ids come from a
 * separate counter.
 */
#include "Random.h"

namespace {
uint16_t gSeed = 0;
int32_t gLastObjectId = 0;
}  // namespace

void SeedRandom(int32_t seed) { gSeed = static_cast<uint16_t>(seed); }

uint16_t RandomNext() {
    gSeed = static_cast<uint16_t>((static_cast<uint32_t>(gSeed) * 25173u + 13849u) & 0xFFFFu);
    return gSeed;
}

int32_t RandomRange(int32_t a, int32_t b) {
    int32_t lo = a < b ? a : b;
    int32_t hi = a < b ? b : a;
    uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
    uint32_t product = static_cast<uint32_t>(RandomNext()) * span;
    // Scaling uses the draw's high bits: for 1 to 6, a draw of 32768 gives 196608 >> 16 = 3, so 4.
    return static_cast<int32_t>(static_cast<uint32_t>(lo) + (product >> 16));
}

int32_t PickRandom(int32_t a, int32_t b) { return RandomRange(a, b); }

int32_t PickRandomExcept(int32_t a, int32_t b, int32_t previous) {
    int32_t lo = a < b ? a : b;
    int32_t hi = a < b ? b : a;
    int32_t r = RandomRange(a, b);
    // If the range holds a single value, previous itself comes back.
    if (r == previous) r = (r >= hi) ? lo : r + 1;
    return r;
}

void SRangePicker::Init(int32_t lo, int32_t hi, int32_t randomFlag) {
    m_bRandom = randomFlag;
    m_nLo = lo;
    m_nHi = hi;
    m_nCounter = lo - 1;
}

int32_t SRangePicker::Next() {
    if (m_bRandom) return PickRandom(m_nLo, m_nHi);
    return ++m_nCounter;
}

int32_t NextObjectId() { return ++gLastObjectId; }
