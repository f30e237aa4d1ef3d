// Start-up of the utilities.
#include "host/clock.h"
#include "platform/puti.h"
#include "platform/wins.h"

void puti_init_utilities(void) {
    wins_register_texts();
    // The seed is the system millisecond clock read as a signed 32-bit
    // number, reduced with its sign.
    int32_t clock = static_cast<int32_t>(static_cast<uint32_t>(host_clock_ms()));
    puti_seed_random(&puti_random_state, clock % 65535);
    puti_init_menus();
}

void puti_empty_hook(void) {}
