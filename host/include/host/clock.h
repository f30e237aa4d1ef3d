#pragma once
// The host clock: 64-bit milliseconds, never 0.
//
// Real clock: a monotonic clock that reads 100,000 when the layer starts.
// Virtual clock (headless runs): starts at 100,000 and advances only when its
// owner advances it: host_clock_advance, or a sleep on the owner's thread,
// which moves the clock to the sleep's deadline at once. Sleeps and timed
// waits on other threads block until the owner's clock reaches their
// deadline. Nothing spins.
//
// The virtual clock is chosen with the headless video back end; HOST_CLOCK
// (real | virtual) overrides that choice. The owner is the thread that
// started the layer until another thread claims it.
#include <cstdint>

enum { HOST_CLOCK_START_MS = 100000 };

uint64_t host_clock_ms(void);
bool host_clock_is_virtual(void);

// Switches between the clocks (tests and tools; call before other threads
// use the clock). Switching to virtual restarts it at 100,000.
void host_clock_use_virtual(bool on);

// Makes the calling thread the owner of the virtual clock.
void host_clock_claim(void);
bool host_clock_is_owner(void);

// Virtual clock: moves time on by ms and wakes the sleepers whose deadline
// has come. Real clock: does nothing.
void host_clock_advance(uint64_t ms);
// Virtual clock: moves time to t when t is later than now.
void host_clock_advance_to(uint64_t t);

// Sleeps ms milliseconds of host time.
void host_sleep_ms(uint64_t ms);
// Sleeps until the host clock reads at least deadline.
void host_sleep_until(uint64_t deadline_ms);

// Number of threads now blocked in a sleep or timed wait on the virtual
// clock (lets a test advance time only once a sleeper is waiting).
int host_clock_sleepers(void);
// Blocks until at least n threads are sleeping on the virtual clock, or
// until real timeout_ms passed; true when they are.
bool host_clock_wait_for_sleepers(int n, uint32_t timeout_ms);
