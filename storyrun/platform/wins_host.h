#pragma once
// The host layer seen from the program's entry: starting and stopping it,
// the back end chosen, its version, and texts for the console. The entry
// reaches host/ only through these, like every layer above the platform.
#include <cstddef>

#include "platform/types.h"

// Starts the host for the program (its settings file, product caption and
// Mac OS Roman texts) and registers the program's string table.
void wins_start_host(const char *program);
void wins_stop_host(void);
// True when the windows live in memory (no display).
bool wins_headless(void);
const char *wins_host_version(void);
// A counted string as UTF-8 for the console and logs (cut to fit out).
void wins_pstring_to_utf8(const PString *p, char *out, size_t size);
