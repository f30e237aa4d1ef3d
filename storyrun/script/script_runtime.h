#pragma once
// Start-up and the idle-pass resets of the script runtime's core.
#include "script_types.h"

// Keyword texts, event names and text slots, at every engine start; the
// first call also installs the core (script_install).
void script_init_core();
// Registers the core's own statement and function handlers: the built-ins,
// `error`, `message` and `reboot`, `mountedcd` and the senders. Once per
// process: later calls (a second engine start) register nothing again.
void script_install();
// The resets of an idle pass: text slots, evaluator and loop stacks.
void script_idle_reset();
