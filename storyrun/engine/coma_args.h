#pragma once
// Argument helpers shared by the general statements and the system functions.
#include <cstdint>

#include "script_types.h"

// Evaluates one expression that must be of the given type (14 otherwise).
ScriptError coma_number_arg(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *out, int32_t *used);
ScriptError coma_logic_arg(ScriptContext *ctx, ScriptToken *args, VarTable *locals, bool *out, int32_t *used);
ScriptError coma_text_arg(ScriptContext *ctx, ScriptToken *args, VarTable *locals, PString *out, int32_t *used);
// Appends name to a volume path in place; false when the sum passes 255.
bool coma_append_path(PString *path, const PString *name);
// The first of volume slots 1..8 whose folder followed by name is a file
// (not in use when free_only is set): 0 and the full path in out; 42 when
// none has it; 26 when a slot and the name do not fit one path.
ScriptError coma_find_on_slots(const PString *name, bool free_only, PString *out);
