// The general statements that belong to the language core: `error`, which
// always fails, `message`, which turns its value into text, and `reboot`.
#include <cstring>

#include "dispatch.h"
#include "exec.h"
#include "funx_builtins.h"
#include "runt.h"

// Receives the finished message text as a PString. While it is null, the statement still evaluates
// its argument and reports any error, but the text goes nowhere.
void (*coma_message_hook)(const uint8_t *text);

namespace {

enum : int16_t { S_MESSAGE = 12001, S_ERROR = 12053, S_REBOOT = 12106 };

// Reads no arguments, so the count is 0, and fails through its return value like any other
// statement error.
ScriptError st_error(ScriptContext *, ScriptToken *, VarTable *, int32_t *count) {
    *count = 0;
    return SERR_USER_ERROR;
}

// Evaluates one expression and chooses the text by the type of its value: text as it is, logic as
// "True" or "False", and anything else through its integer in decimal.
ScriptError st_message(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count) {
    ScriptValue v;
    ScriptError err = exec_eval_expression(ctx, args, locals, &v, count);
    if (err) return err;
    uint8_t text[256];
    switch (val_type(&v)) {
    case VAL_TEXT:
        exec_take_text_value(&v, text);
        break;
    case VAL_LOGIC: {
        const char *word = val_int(&v) ? "True" : "False";
        text[0] = static_cast<uint8_t>(std::strlen(word));
        std::memcpy(text + 1, word, text[0]);
        break;
    }
    default:
        puti_number_to_pstring(val_int(&v), text);
        break;
    }
    if (coma_message_hook) coma_message_hook(text);
    return 0;
}

// Just raises the flag and reports success; nothing is shut down inside the statement itself.
ScriptError st_reboot(ScriptContext *, ScriptToken *, VarTable *, int32_t *count) {
    *count = 0;
    runt_quit_flag = 2;
    return 0;
}

}  // namespace

// Ties the handlers to their statement codes, so it has to run before scripts use these words.
void coma_register_general() {
    coma_register_statement(S_MESSAGE, st_message);
    coma_register_statement(S_ERROR, st_error);
    coma_register_statement(S_REBOOT, st_reboot);
}
