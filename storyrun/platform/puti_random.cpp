// The engine's pseudo-random generator: a lagged XOR generator over 55
// words. Its sequence is part of the network protocol (machines in a session
// draw the same numbers), so the arithmetic is fixed to unsigned 32 bits.
#include "platform/puti.h"

RandomState puti_random_state;

namespace {

constexpr uint32_t k_modulus = 65535;

// position := (position + 1) mod 55; word[position] := (word[position + 23]
// XOR word[position + 54]) mod 65535, the indices taken modulo 55. The
// remainder stays general: word 0 holds the unreduced seed until the
// generator first overwrites it.
uint32_t step(RandomState *s) {
    int p = s->position + 1;
    if (p == 55)
        p = 0;
    int lag23 = p < 32 ? p + 23 : p - 32;
    int lag54 = p == 0 ? 54 : p - 1;
    s->position = static_cast<int16_t>(p);
    s->words[p] = (s->words[lag23] ^ s->words[lag54]) % k_modulus;
    return s->words[p];
}

} // namespace

void puti_seed_random(RandomState *s, int32_t seed) {
    s->words[0] = static_cast<uint32_t>(seed);
    for (int i = 1; i < 55; i++)
        s->words[i] = (s->words[i - 1] * 31u + 1u) % k_modulus;
    s->position = 0;
}

uint32_t puti_next_random(RandomState *s) {
    uint32_t a = step(s);
    uint32_t b = step(s);
    return (a << 16) | b;
}

int32_t puti_random_range(int32_t n) {
    if (n <= 0)
        return 0;
    return static_cast<int32_t>(puti_next_random(&puti_random_state) % static_cast<uint32_t>(n)) + 1;
}
