#pragma once
// The boot file of the title being played: where it is, opening it and
// closing it with every object of the title.
#include <cstdint>

#include "runt.h"

// The boot path (a VolumePath): bootfile.boot in the program's folder at
// start-up, changed by the open dialog and by an `open` message.
extern uint8_t runt_boot_path[256];
// True once the boot path was named (on the command line, by a drop, an
// `open` message or the open dialog) rather than the default: a failure to
// open it then names the path and the reason.
extern bool runt_boot_path_named;
// True while the last named boot file could not be opened (and nothing was
// opened since): a headless run that ends so has failed.
extern bool runt_named_boot_unopened;
// Opens the boot file at the boot path and prepares the title: 0, or 107
// when the user cancelled the open dialog.
ResultCode runt_open_boot();
void runt_close_boot();
void runt_close_all_objects();
