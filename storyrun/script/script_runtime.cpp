// Start-up of the language core.
#include "script_runtime.h"

#include "boat_keywords.h"
#include "coma_hooks.h"
#include "exec.h"
#include "funx_builtins.h"
#include "runt.h"

namespace {
// Prepares the language core at every engine start, while a process-wide flag confines handler
// registration to the first one; the idle reset clears only evaluator state.
bool installed;
}

void script_init_core() {
    boat_init_keywords();
    exec_init_event_names();
    exec_init_values();
    exec_reset_loop_stacks();
    script_install();
}

void script_install() {
    if (installed) return;
    // Set first, so a nested call would return at once.
    installed = true;
    funx_register_builtins();
    coma_register_general();
    runt_register_volume_handlers();
    runt_register_boot_handlers();
}

void script_idle_reset() {
    exec_reset_values();
    exec_reset_loop_stacks();
}
