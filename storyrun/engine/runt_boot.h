#pragma once
// The boot file of the title being played: where it is, opening it and
// closing it with every object of the title.
#include <cstdint>

#include "runt.h"

// The boot path (a VolumePath): bootfile.boot in the program's folder at
// start-up, changed by the open dialog and by an `open` message.
extern uint8_t runt_boot_path[256];
// Opens the boot file at the boot path and prepares the title: 0, or 107
// when the user cancelled the open dialog.
ResultCode runt_open_boot();
void runt_close_boot();
void runt_close_all_objects();
