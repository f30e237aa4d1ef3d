#pragma once
// The stage window "Runtime": its port, and the handler that turns its
// window events into messages to the boot script.
#include <cstdint>

#include "runt.h"

struct DrawPort;
struct EventRecord;
extern DrawPort *runt_stage_port;
void runt_open_stage_window();
void runt_close_stage_window();
int32_t runt_stage_window_event(DrawPort *port, int16_t code, intptr_t argument);
// Keeps the tick, modifiers and button of stage mouse and key events.
void runt_note_event(const EventRecord *e);
// 0 modifiers, 1 tick, 2 button (-1 for keys); anything else -1.
int32_t runt_event_info(int16_t which);
// Set when boot() was sent since the boot file opened.
extern bool runt_boot_sent;
