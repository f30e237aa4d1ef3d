#pragma once
// The message console's line runner: one typed script line run at once as
// a message of its own, its outcome given back as text. The console's
// Return key and the plug-in service that runs a line both use it; it
// touches neither the console window, nor its history, nor its outcome line.
#include <cstdint>

#include "script_types.h"

// Runs the line in the PString `line` (256 bytes) and replaces it by the
// outcome: the value's text (mess_value_to_text), "OK" for a statement, a
// setter, a declaration or an assignment, the error's text for a script
// error, or "tokenization error" for a line that does not compile. Answers
// the script error (0 when the line ran).
ScriptError mess_run_line(uint8_t *line);

// The debugger's break check, called after a `debugger` line has run (the
// debugger's install sets it; null: no debugger).
extern ScriptError (*mess_break_check)(ScriptContext *ctx, ScriptToken *token, VarTable *locals);

// ---- the console window ----

struct DrawPort;

// Set by the program for --authoring: the console shows at start-up and
// Alt+F11 shows it (and gives it the focus) at any time.
extern bool mess_authoring;

// Fills the message window's hooks of the engine main (those not set yet):
// open at start-up, events, free and close at shutdown, its port.
void mess_install();

void mess_init();
void mess_dispose();
void mess_close();
int32_t mess_window_event(DrawPort *port, int16_t code, intptr_t argument);
DrawPort *mess_port();
// Shows the console and gives it the keyboard focus (Alt+F11; the event
// thread may call it while a script runs).
void mess_show_and_focus();
// The tick at which the caret next blinks, or 0 while the console does not
// have the keyboard (nothing to blink).
Ticks mess_next_blink();

// What the console holds (tests read it).
struct MessState {
    const uint8_t *entry;    // PString
    int16_t caret, anchor;
    int16_t history_index;
    const uint8_t *outcome;  // PString
};
void mess_get_state(MessState *out);
// Shows a PString on the console's outcome line (a script error's place,
// for the author).
void mess_show_outcome(const uint8_t *text);
// History entry i (0 newest .. 7), a PString.
const uint8_t *mess_history(int i);
