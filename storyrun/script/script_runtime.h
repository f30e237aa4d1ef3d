#pragma once
// Start-up and the idle-pass resets of the script runtime's core.
#include "script_types.h"

// Keyword texts, event names, text slots and the core handlers.
void script_init_core();
// The resets of an idle pass: text slots, evaluator and loop stacks.
void script_idle_reset();
