// Argument helpers shared by the general statements and the system functions.
#include "coma_args.h"

#include <cstring>

#include "exec.h"
#include "platform/pfil.h"
#include "runt.h"

// Evaluates script arguments into typed C++ values, passing evaluation errors on unchanged and
// reporting a wrong type as its own error, and searches the volume slots for a file by building a
// path for each.
ScriptError coma_number_arg(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *out, int32_t *used) {
    ScriptValue v;
    ScriptError err = exec_eval_expression(ctx, args, locals, &v, used);
    if (err) return err;
    if (val_type(&v) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    *out = val_int(&v);
    return 0;
}

ScriptError coma_logic_arg(ScriptContext *ctx, ScriptToken *args, VarTable *locals, bool *out, int32_t *used) {
    ScriptValue v;
    ScriptError err = exec_eval_expression(ctx, args, locals, &v, used);
    if (err) return err;
    if (val_type(&v) != VAL_LOGIC) return SERR_BAD_ARGUMENT_TYPE;
    *out = val_int(&v) != 0;
    return 0;
}

ScriptError coma_text_arg(ScriptContext *ctx, ScriptToken *args, VarTable *locals, PString *out, int32_t *used) {
    ScriptValue v;
    ScriptError err = exec_eval_expression(ctx, args, locals, &v, used);
    if (err) return err;
    // A nonzero result means the value could not be taken as text.
    return exec_take_text_value(&v, out) ? SERR_BAD_ARGUMENT_TYPE : 0;
}

bool coma_append_path(PString *path, const PString *name) {
    // The first byte holds the length, so 255 is the limit. Testing before copying leaves path
    // untouched on failure.
    if (path[0] + name[0] > 255) return false;
    std::memcpy(path + 1 + path[0], name + 1, name[0]);
    path[0] = static_cast<uint8_t>(path[0] + name[0]);
    return true;
}

// Lower slots win when several hold the file.
ScriptError coma_find_on_slots(const PString *name, bool free_only, PString *out) {
    for (int16_t slot = 1; slot <= 8; slot++) {
        PStr255 path;
        runt_get_volume_path(slot, path);
        if (!coma_append_path(path, name)) return SERR_STRING_TOO_LONG;
        int16_t in_use = 0, read_only = 0;
        // An error status is taken as "not here" and the next slot is tried.
        if (pfil_get_status(path, &in_use, &read_only) != 0) continue;
        if (free_only && in_use) continue;
        // Copies the length byte plus the text.
        std::memcpy(out, path, size_t{path[0]} + 1);
        return 0;
    }
    return SERR_FILE_NOT_FOUND;
}
