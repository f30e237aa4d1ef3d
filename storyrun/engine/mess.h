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
