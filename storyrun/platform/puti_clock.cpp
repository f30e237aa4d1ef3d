// The engine clock and the few keys the engine asks about directly.
#include <atomic>

#include "host/clock.h"
#include "host/input.h"
#include "platform/puti.h"

namespace {

// The host clock at the first query of the run; 0 until then (the host
// clock never reads 0). Read from the event thread too.
std::atomic<uint64_t> g_clock_base{0};

uint64_t elapsed_ms() {
    uint64_t now = host_clock_ms();
    uint64_t base = g_clock_base.load();
    if (base == 0 && g_clock_base.compare_exchange_strong(base, now))
        base = now;
    return now - base;
}

} // namespace

// The count is kept in 64 bits; the 32-bit answer wraps after about 24.8
// days instead of stopping the engine, and Ticks come from the full count.
int32_t puti_get_milliseconds(void) { return static_cast<int32_t>(static_cast<uint32_t>(elapsed_ms())); }

Ticks puti_get_ticks(void) { return static_cast<Ticks>(static_cast<uint32_t>(elapsed_ms() * 3 / 50)); }

void puti_wait_ticks(int32_t n) {
    if (n <= 0)
        return;
    // Sleeps until the deadline instead of polling the clock; on the virtual
    // clock of a headless run the owner's sleep moves time on at once.
    uint64_t deadline = host_clock_ms() + static_cast<uint64_t>(int64_t{n} * 50 / 3);
    host_sleep_until(deadline);
}

bool puti_is_space_down(void) { return host_key_down(HOST_KEY_SPACE); }
bool puti_is_escape_down(void) { return host_key_down(HOST_KEY_ESCAPE); }
bool puti_is_control_down(void) { return host_key_down(HOST_KEY_CONTROL); }
bool puti_is_shift_down(void) { return host_key_down(HOST_KEY_SHIFT); }

// Exposed for tests, which restart the clock base between cases.
void puti_reset_clock_base(void) { g_clock_base.store(0); }
