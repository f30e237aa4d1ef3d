// The clock the capture back end follows.
#include "audio_internal.h"

uint64_t audio_clock_ms(void) { return 0; }
