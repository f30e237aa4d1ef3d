// The engine's wait for the next tick or the next posted event.
#include "host/clock.h"
#include "host/host.h"
#include "host/input.h"
#include "host/thread.h"
#include "platform/pevt.h"
#include "platform/puti.h"

namespace {

// Lets the event thread finish a pass, so that everything due is queued.
void settle() {
    pevt_run_on_event_thread([](void *) -> int32_t { return 0; }, nullptr);
}

// Headless on the virtual clock: the input script has no command left and
// the waits written after its last one are over too.
bool script_played_out() {
    return host_input_next_script_time() == 0 && host_clock_ms() >= host_input_script_end_time();
}

}  // namespace

int16_t pevt_wait_for_tick_or_event(bool hold) {
    const int64_t elapsed = static_cast<uint32_t>(puti_get_milliseconds());
    const int64_t tick = elapsed * 3 / 50;
    const int64_t next_tick_ms = ((tick + 1) * 50 + 2) / 3;
    const uint64_t deadline = host_clock_ms() + static_cast<uint64_t>(next_tick_ms - elapsed);
    if (!host_is_headless() || !host_clock_is_virtual()) {
        host_signal_wait_until(pevt_posted_signal(), deadline);
        return PEVT_WAITED;
    }
    settle();
    // A menu delivery waiting for the engine goes through at the next idle
    // pump before time moves on.
    if (pevt_queue_count() > 0 || pevt_menu_pending()) return PEVT_WAITED;
    if (!hold && script_played_out()) return PEVT_INPUT_DONE;
    host_clock_advance_to(deadline);
    settle();
    return PEVT_WAITED;
}

void pevt_wait_tick_past_queue(void) {
    puti_wait_ticks(1);
    if (host_is_headless() && host_clock_is_virtual()) settle();
}

bool pevt_input_spent(void) {
    return host_is_headless() && host_clock_is_virtual() && script_played_out();
}

void pevt_report_input_ended(const char *what) { host_test_failure(what); }
