// The engine's wait for the next tick or the next posted event.
#include <algorithm>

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

// The first tick boundary of the engine's clock at or after host time t:
// headless input arrives on ticks, as it did when time only moved a tick at
// a time.
uint64_t at_tick(uint64_t t) {
    const uint64_t now = host_clock_ms();
    if (t <= now) return now;
    const uint64_t elapsed = static_cast<uint32_t>(puti_get_milliseconds()) + (t - now);
    // Tick k begins at the first millisecond m with m * 3 / 50 == k.
    uint64_t tick = elapsed * 3 / 50;
    if ((tick * 50 + 2) / 3 < elapsed) tick++;
    return t + ((tick * 50 + 2) / 3 - elapsed);
}

}  // namespace

uint64_t pevt_host_time_of_tick(Ticks tick) {
    const int64_t elapsed = static_cast<uint32_t>(puti_get_milliseconds());
    const int64_t now_tick = elapsed * 3 / 50;
    // Ticks are taken from the same 32-bit count of milliseconds: a tick
    // further than a day away (or one that has passed) is no deadline.
    const int64_t ahead = static_cast<int32_t>(static_cast<uint32_t>(tick) - static_cast<uint32_t>(now_tick));
    if (ahead <= 0) return host_clock_ms();
    const int64_t tick_ms = ((now_tick + ahead) * 50 + 2) / 3;
    return host_clock_ms() + static_cast<uint64_t>(tick_ms - elapsed);
}

int16_t pevt_wait_for_tick_or_event(bool hold) {
    return pevt_wait_for_event_until(pevt_host_time_of_tick(puti_get_ticks() + 1), hold);
}

int16_t pevt_wait_for_event_until(uint64_t deadline, bool hold) {
    if (!host_is_headless() || !host_clock_is_virtual()) {
        host_signal_wait_until(pevt_posted_signal(), deadline);
        return PEVT_WAITED;
    }
    settle();
    // A menu delivery waiting for the engine goes through at the next idle
    // pump before time moves on.
    if (pevt_queue_count() > 0 || pevt_menu_pending()) return PEVT_WAITED;
    if (!hold && script_played_out()) return PEVT_INPUT_DONE;
    // The owner of the virtual clock moves time on to whatever comes first:
    // the deadline, the input script's next command or the end of its
    // waits. A "wait ready" that holds the script, or nothing ahead at all
    // (an error box still to come), moves time a tick at a time.
    const uint64_t now = host_clock_ms();
    const uint64_t next = host_input_next_script_time();
    const uint64_t end = host_input_script_end_time();
    uint64_t until = deadline;
    if (next == UINT64_MAX) until = std::min(until, pevt_host_time_of_tick(puti_get_ticks() + 1));
    else if (next != 0) until = std::min(until, std::max(next, now));
    else if (end > now) until = std::min(until, end);
    // Time always moves: a command due now that gave no event yet is looked
    // at again a tick later.
    if (until == UINT64_MAX || until <= now) until = pevt_host_time_of_tick(puti_get_ticks() + 1);
    host_clock_advance_to(at_tick(until));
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
