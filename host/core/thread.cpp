// Threads, re-entrant locks with a held flag, and signals whose timed waits
// count host time.
#include "host/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "host/clock.h"
#include "internal.h"

struct host_lock {
    std::recursive_mutex mutex;
    // Kept beside the mutex because a std::recursive_mutex cannot be asked whether it is locked.
    std::atomic<int> held{0};
};

host_lock *host_lock_create(void) { return new host_lock; }
void host_lock_destroy(host_lock *lock) { delete lock; }

void host_lock_enter(host_lock *lock) {
    lock->mutex.lock();
    lock->held.store(1);
}

// Does not wait; it also succeeds when the calling thread already owns the lock.
bool host_lock_try_enter(host_lock *lock) {
    if (!lock->mutex.try_lock()) return false;
    lock->held.store(1);
    return true;
}

void host_lock_leave(host_lock *lock) {
    // Cleared before leaving, as the flag tells whether the holder is inside.
    lock->held.store(0);
    lock->mutex.unlock();
}

bool host_lock_held(const host_lock *lock) { return lock->held.load() != 0; }

struct host_signal {
    bool manual;
    std::atomic<bool> raised{false};
    std::mutex mutex;
    std::condition_variable cv;
};

host_signal *host_signal_create(bool manual_reset) {
    host_signal *s = new host_signal;
    s->manual = manual_reset;
    return s;
}

void host_signal_destroy(host_signal *sig) { delete sig; }

void host_signal_raise(host_signal *sig) {
    {
        // Raising under the mutex closes the gap between a waiter's failed take() and its sleep,
        // where a notification would be lost.
        std::lock_guard<std::mutex> lk(sig->mutex);
        sig->raised.store(true);
        sig->cv.notify_all();
    }
    // Waits on virtual time do not sleep on this signal's cv, so they are woken separately, once
    // the mutex is free.
    host_clock_wake_virtual_waiters();
}

void host_signal_clear(host_signal *sig) {
    std::lock_guard<std::mutex> lk(sig->mutex);
    sig->raised.store(false);
}

// Takes the signal when raised: an auto-reset signal lets one waiter through.
static bool take(host_signal *sig) {
    // A manual signal stays raised for every waiter until host_signal_clear.
    if (sig->manual) return sig->raised.load();
    bool expected = true;
    // Tests and lowers the flag in one step, so two waiters cannot both take the same raise.
    return sig->raised.compare_exchange_strong(expected, false);
}

bool host_signal_wait_until(host_signal *sig, uint64_t deadline_ms) {
    host_ensure_started();
    if (host_clock_is_virtual()) return host_clock_wait_virtual(deadline_ms, [sig] { return take(sig); });
    std::unique_lock<std::mutex> lk(sig->mutex);
    for (;;) {
        // Tried before the clock is read, so a raised signal counts even when the deadline has
        // passed.
        if (take(sig)) return true;
        if (deadline_ms == UINT64_MAX) {
            sig->cv.wait(lk);
            continue;
        }
        uint64_t now = host_clock_ms();
        if (now >= deadline_ms) return false;
        // The wait can end early or without cause, so the loop tries again and works out the
        // remaining time afresh.
        sig->cv.wait_for(lk, std::chrono::milliseconds(deadline_ms - now));
    }
}

bool host_signal_wait(host_signal *sig, uint64_t timeout_ms) {
    if (timeout_ms == UINT64_MAX) return host_signal_wait_until(sig, UINT64_MAX);
    uint64_t now = host_clock_ms();
    // At time 1000 a timeout of 500 gives deadline 1500; a sum that would overflow becomes
    // UINT64_MAX, which means no deadline.
    return host_signal_wait_until(sig, timeout_ms > UINT64_MAX - now ? UINT64_MAX : now + timeout_ms);
}

struct host_thread {
    std::thread thread;
    std::string name;
    host_thread_fn fn;
    void *arg;
    // Zero until the new thread has stored its own kernel id.
    std::atomic<pid_t> tid{0};
};

host_thread *host_thread_start(const char *name, host_thread_fn fn, void *arg) {
    host_thread *t = new host_thread;
    t->name = name ? name : "host";
    t->fn = fn;
    t->arg = arg;
    t->thread = std::thread([t] {
        t->tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
        // Linux takes at most 15 characters plus the terminator and refuses a longer name.
        pthread_setname_np(pthread_self(), t->name.substr(0, 15).c_str());
        t->fn(t->arg);
    });
    return t;
}

// Frees the handle after the thread ends, so it must not be used again.
void host_thread_join(host_thread *t) {
    if (!t) return;
    if (t->thread.joinable()) t->thread.join();
    delete t;
}

void host_thread_set_priority(host_thread *t, int priority) {
    // A hint only, on top of the process's level (core/priority.cpp).
    pid_t tid = t ? t->tid.load() : static_cast<pid_t>(syscall(SYS_gettid));
    // The thread has not stored its id yet, so the hint is dropped. A null t means the calling
    // thread.
    if (tid == 0) return;
    host_priority_set_thread(tid, priority);
}

void host_thread_yield(void) { std::this_thread::yield(); }

bool host_thread_is_current(const host_thread *t) { return t && t->thread.get_id() == std::this_thread::get_id(); }
