// The engine's pseudo-random generator: a lagged XOR generator over 55
// words. Its sequence is part of the network protocol (machines in a session
// draw the same numbers), so the arithmetic is fixed to unsigned 32 bits.
#include "platform/puti.h"

RandomState puti_random_state;

namespace {

constexpr uint32_t k_modulus = 65535;

uint32_t step(RandomState *s) {
    int p = (s->position + 1) % 55;
    s->position = static_cast<int16_t>(p);
    s->words[p] = (s->words[(p + 23) % 55] ^ s->words[(p + 54) % 55]) % k_modulus;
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
