#pragma once
// The framework's 16-bit random generator and the pickers built on it.
#include <cstdint>

void SeedRandom(int32_t seed);
// seed = (seed x 25173 + 13849) mod 65536; answers the new seed.
uint16_t RandomNext();
// A value from min(a, b) to max(a, b): lo + (next x (hi - lo + 1)) >> 16.
int32_t RandomRange(int32_t a, int32_t b);
int32_t PickRandom(int32_t a, int32_t b);
// As PickRandom, but a draw equal to previous moves one up, wrapping to lo.
int32_t PickRandomExcept(int32_t a, int32_t b, int32_t previous);

// Picks from lo to hi: at random with the flag set, else lo, lo + 1, ... in
// turn (without wrapping at hi).
class SRangePicker {
public:
    SRangePicker(int32_t lo, int32_t hi, int32_t randomFlag) { Init(lo, hi, randomFlag); }
    void Init(int32_t lo, int32_t hi, int32_t randomFlag);
    int32_t Next();

private:
    int32_t m_bRandom;
    int32_t m_nLo;
    int32_t m_nHi;
    int32_t m_nCounter;
};

// The next unique object id; the first is 1, none is reused.
int32_t NextObjectId();
