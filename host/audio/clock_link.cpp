// The clock the capture back end follows: the host clock, virtual in
// headless runs, so captured output moves exactly with the test's steps.
#include "audio_internal.h"

#include "host/clock.h"

uint64_t audio_clock_ms(void) { return host_clock_ms(); }
