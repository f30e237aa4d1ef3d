// The host clock: real (monotonic) or virtual (advanced by its owner).
#include "host/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../core/internal.h"

namespace {

// The clock's lock and conditions are never destroyed: threads may still
// sleep on them while the process ends, and destroying a condition variable
// that has waiters blocks for ever.
struct ClockSync {
    std::mutex mutex;
    std::condition_variable changed;     // virtual time moved, or a waiter's condition changed
    std::condition_variable sleeper_in;  // a thread began to sleep on the virtual clock
};
ClockSync &clock_sync() {
    static ClockSync *s = new ClockSync;
    return *s;
}
std::atomic<bool> g_virtual{false};
std::atomic<uint64_t> g_now{HOST_CLOCK_START_MS};
std::thread::id g_owner;               // guarded by clock_sync().mutex
int g_sleepers = 0;                    // guarded by clock_sync().mutex

using steady = std::chrono::steady_clock;
const steady::time_point g_real_base = steady::now();

uint64_t real_ms() {
    auto d = std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - g_real_base);
    return HOST_CLOCK_START_MS + static_cast<uint64_t>(d.count());
}

steady::time_point real_deadline(uint64_t deadline_ms) {
    return g_real_base + std::chrono::milliseconds(deadline_ms - HOST_CLOCK_START_MS);
}

}  // namespace

uint64_t host_clock_ms(void) {
    host_ensure_started();
    return g_virtual.load() ? g_now.load() : real_ms();
}

bool host_clock_is_virtual(void) {
    host_ensure_started();
    return g_virtual.load();
}

void host_clock_use_virtual(bool on) {
    std::lock_guard<std::mutex> lk(clock_sync().mutex);
    if (on) {
        g_now.store(HOST_CLOCK_START_MS);
        if (g_owner == std::thread::id()) g_owner = std::this_thread::get_id();
    }
    g_virtual.store(on);
    clock_sync().changed.notify_all();
}

void host_clock_claim(void) {
    std::lock_guard<std::mutex> lk(clock_sync().mutex);
    g_owner = std::this_thread::get_id();
}

bool host_clock_is_owner(void) {
    std::lock_guard<std::mutex> lk(clock_sync().mutex);
    return g_owner == std::this_thread::get_id();
}

void host_clock_advance_to(uint64_t t) {
    if (!g_virtual.load()) return;
    std::lock_guard<std::mutex> lk(clock_sync().mutex);
    if (t > g_now.load()) g_now.store(t);
    clock_sync().changed.notify_all();
}

void host_clock_advance(uint64_t ms) {
    if (!g_virtual.load()) return;
    std::lock_guard<std::mutex> lk(clock_sync().mutex);
    g_now.store(g_now.load() + ms);
    clock_sync().changed.notify_all();
}

bool host_clock_wait_virtual(uint64_t deadline, const std::function<bool()> &ready) {
    std::unique_lock<std::mutex> lk(clock_sync().mutex);
    if (ready()) return true;
    if (g_owner == std::this_thread::get_id()) {
        // The owner's own wait: its time passes at once.
        if (deadline != UINT64_MAX && deadline > g_now.load()) {
            g_now.store(deadline);
            clock_sync().changed.notify_all();
        }
        if (deadline != UINT64_MAX) return false;
    }
    ++g_sleepers;
    clock_sync().sleeper_in.notify_all();
    bool ok = false;
    for (;;) {
        if (ready()) { ok = true; break; }
        if (!g_virtual.load() || g_now.load() >= deadline) break;
        clock_sync().changed.wait(lk);
    }
    --g_sleepers;
    return ok;
}

void host_clock_wake_virtual_waiters(void) {
    std::lock_guard<std::mutex> lk(clock_sync().mutex);
    clock_sync().changed.notify_all();
}

void host_sleep_until(uint64_t deadline_ms) {
    host_ensure_started();
    if (g_virtual.load()) {
        host_clock_wait_virtual(deadline_ms, [] { return false; });
        if (g_virtual.load()) return;
        // The clock was switched to real while we slept: fall through.
    }
    if (deadline_ms <= real_ms()) return;
    std::this_thread::sleep_until(real_deadline(deadline_ms));
}

void host_sleep_ms(uint64_t ms) {
    uint64_t now = host_clock_ms();
    host_sleep_until(ms > UINT64_MAX - now ? UINT64_MAX : now + ms);
}

int host_clock_sleepers(void) {
    std::lock_guard<std::mutex> lk(clock_sync().mutex);
    return g_sleepers;
}

bool host_clock_wait_for_sleepers(int n, uint32_t timeout_ms) {
    std::unique_lock<std::mutex> lk(clock_sync().mutex);
    return clock_sync().sleeper_in.wait_for(lk, std::chrono::milliseconds(timeout_ms), [n] { return g_sleepers >= n; });
}
