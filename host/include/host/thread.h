#pragma once
// Threads, locks and signals.
#include <cstdint>

// A re-entrant lock with a "held" flag: 1 after an enter, 0 after a leave.
// The flag is neither a count nor per thread: entering twice and leaving once
// clears it. Other threads read it to tell whether the holder is inside.
typedef struct host_lock host_lock;
host_lock *host_lock_create(void);
void host_lock_destroy(host_lock *lock);
void host_lock_enter(host_lock *lock);
bool host_lock_try_enter(host_lock *lock);
void host_lock_leave(host_lock *lock);
bool host_lock_held(const host_lock *lock);

// A signal one thread raises and another waits for. Auto-reset signals
// release one waiter and clear; manual-reset signals stay raised until
// cleared. Timed waits count host time (the virtual clock in headless runs).
typedef struct host_signal host_signal;
host_signal *host_signal_create(bool manual_reset);
void host_signal_destroy(host_signal *sig);
void host_signal_raise(host_signal *sig);
void host_signal_clear(host_signal *sig);
// Waits for the signal; true when raised, false when the deadline (host
// clock milliseconds; UINT64_MAX = never) passed first.
bool host_signal_wait_until(host_signal *sig, uint64_t deadline_ms);
bool host_signal_wait(host_signal *sig, uint64_t timeout_ms);

// Threads. The priority is a hint (-2 lowest .. 2 highest); threads run at
// the normal priority where raising it needs privileges.
typedef struct host_thread host_thread;
typedef void (*host_thread_fn)(void *arg);
host_thread *host_thread_start(const char *name, host_thread_fn fn, void *arg);
void host_thread_join(host_thread *t);   // waits for it and frees it
void host_thread_set_priority(host_thread *t, int priority);
bool host_thread_is_current(const host_thread *t);
// Gives up the rest of the calling thread's time slice (no host time passes).
void host_thread_yield(void);
// Any thread, host-made or not, by its system id (the calling thread's id
// from host_thread_self_id): the same hint.
int host_thread_self_id(void);
void host_thread_set_priority_of(int id, int priority);

// The process's priority level, -2 (idle) .. 2 (the highest short of real
// time), which every thread's hint adds to. Raising it is left out where
// the system refuses, lowering it where it could not be raised again (an
// unprivileged process cannot get its priority back); either is noted once
// on stderr. False when it was left out.
bool host_process_set_priority(int level);
int host_process_priority(void);
