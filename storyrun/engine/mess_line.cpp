// The console's line runner.
#include "mess.h"

#include <cstring>

#include "dispatch.h"
#include "exec.h"
#include "mess_value.h"
#include "platform/mem.h"
#include "platform/puti.h"
#include "runt.h"
#include "vars.h"

// Compiles one typed line, runs it in a script context of its own and writes the outcome over the
// line. `mess_run_line` owns the compiled handle from compile to free, and `run` picks the way to
// execute by the code of the first token: statement, function, property, declaration, or else
// assignment and finally plain expression. Values come back through a value and a flag, so that
// "OK" is shown only when there is neither an error nor a value. No local variable table exists
// here, so names resolve to globals or permanents.
ScriptError (*mess_break_check)(ScriptContext *ctx, ScriptToken *token, VarTable *locals);

namespace {

enum : int16_t { STATEMENT_DEBUGGER = 12040 };

// Writes a C string as a PString, cut to 255 bytes because the length is one byte; `line` must
// have 256 bytes.
void set_outcome(uint8_t *line, const char *text) {
    size_t n = std::strlen(text);
    if (n > 255) n = 255;
    line[0] = static_cast<uint8_t>(n);
    std::memcpy(line + 1, text, n);
}

// `name = expression`: the variable is a global, else a permanent.
ScriptError assign(ScriptContext *ctx, ScriptToken *t, bool *matched) {
    PStr255 name;
    int16_t element = 0;
    int32_t n = 0;
    *matched = false;
    // A line that does not start with a variable is no error here: `matched` stays false and `run`
    // tries the line as an expression.
    if (funx_parse_variable_ref(ctx, t, nullptr, name, &element, &n) != 0) return 0;
    ScriptToken *eq = t + n;
    // Only an `=` right after the variable makes an assignment. "x = 5" thus always stores and
    // never compares, while "x + 1" is left to the expression evaluator.
    if (tok_code(eq) != OP_EQ) return 0;
    *matched = true;
    VarTable *table = nullptr;
    int32_t entry = 0;
    // Globals are searched first, so a global hides a permanent of the same name and element.
    if (vars_globals && vars_find(vars_globals, name, element, &entry, nullptr) == 0) table = vars_globals;
    else if (vars_permanents && vars_find(vars_permanents, name, element, &entry, nullptr) == 0) table = vars_permanents;
    // Checked before the right side is evaluated, so an undeclared target causes no side effects.
    if (!table) return SERR_NO_VARIABLE;
    ScriptValue v;
    int32_t m = 0;
    if (ScriptError err = exec_eval_expression(ctx, eq + 1, nullptr, &v, &m)) return err;
    // The expression may have declared or discarded variables: find it again.
    if (vars_find(table, name, element, &entry, nullptr) != 0) {
        if (val_type(&v) == VAL_TEXT) {
            // A text value is taken out even though it is not wanted, since no variable will
            // receive it.
            PStr255 drop;
            exec_take_text_value(&v, drop);
        }
        return SERR_NO_VARIABLE;
    }
    return vars_set(table, entry, &v);
}

// A function call or property read that an operator follows: the line is
// an expression that only starts with the call, such as "random(6) + 1".
bool call_goes_on(ScriptContext *ctx, ScriptToken *t) {
    int32_t n = 0;
    // Looking ahead must not move the script's position, so the current token is put back after
    // the skip.
    ScriptToken *const current = ctx->current;
    const bool whole_call = exec_skip_call(ctx, t, &n) == 0;
    ctx->current = current;
    return whole_call && tok_is_operator(tok_code(t + n));
}

ScriptError run(ScriptContext *ctx, ScriptValue *value, bool *has_value) {
    ScriptToken *t = ctx->tokens;
    const int16_t code = tok_code(t);
    int32_t count = 0;
    *has_value = false;
    if ((code >= FUNC_FIRST && code <= FUNC_LAST) || (code >= PROP_FIRST && code <= PROP_LAST)) {
        // Decided before the plain call below, which would evaluate only the call and drop the
        // rest: "random(6) + 1" has to go to the expression evaluator as a whole.
        if (call_goes_on(ctx, t)) {
            ScriptError err = exec_eval_expression(ctx, t, nullptr, value, &count);
            *has_value = err == 0;
            return err;
        }
    }
    // Tested ahead of the general statement range so that the break check can follow. The check
    // runs only if the statement succeeded and a debugger has set the hook.
    if (code == STATEMENT_DEBUGGER) {
        ScriptError err = coma_call_statement(ctx, t, nullptr, &count);
        if (err == 0 && mess_break_check) err = mess_break_check(ctx, t, nullptr);
        return err;
    }
    if (code >= STMT_FIRST && code <= STMT_LAST) return coma_call_statement(ctx, t, nullptr, &count);
    if (code >= FUNC_FIRST && code <= FUNC_LAST) {
        ScriptError err = funx_call_function(ctx, t, nullptr, value, &count);
        *has_value = err == 0;
        return err;
    }
    if (code >= PROP_FIRST && code <= PROP_LAST) {
        // A property reads as a getter; when that fails it is a setter.
        if (funx_call_function(ctx, t, nullptr, value, &count) == 0) {
            *has_value = true;
            return 0;
        }
        // The failed getter may have left a count behind, so it is reset for the setter. The
        // setter's error is the one reported.
        count = 0;
        return coma_call_statement(ctx, t, nullptr, &count);
    }
    if (code == KW_GLOBAL || code == KW_PERMANENT) {
        VarTable *table = code == KW_GLOBAL ? vars_globals : vars_permanents;
        if (!table) return SERR_NO_VARIABLE;
        return exec_declare_variables(ctx, t, nullptr, table, &count);
    }
    if (code == KW_DUMPGLOBAL || code == KW_DUMPPERMANENT) {
        VarTable *table = code == KW_DUMPGLOBAL ? vars_globals : vars_permanents;
        if (!table) return SERR_NO_VARIABLE;
        return exec_dump_variables(ctx, t, nullptr, table, &count);
    }
    // Assignment is tried first, because an expression would read the `=` as a comparison. Once it
    // has matched, its error is final.
    bool matched = false;
    ScriptError err = assign(ctx, t, &matched);
    if (matched) return err;
    err = exec_eval_expression(ctx, t, nullptr, value, &count);
    *has_value = err == 0;
    return err;
}

}  // namespace

ScriptError mess_run_line(uint8_t *line) {
    // Set by the compiler on success and released below on every path that ran the line.
    MemHandle compiled = nullptr;
    int32_t offset = 0;
    if (runt_compile_message(line + 1, line[0], &compiled, &offset) != 0) {
        set_outcome(line, "tokenization error");
        return SERR_TOKENIZATION;
    }
    ScriptContext ctx;
    std::memset(&ctx, 0, sizeof ctx);
    // The context is made up for a line that belongs to no script file: one line, numbered 1, and
    // file id -1.
    ctx.first = 1;
    ctx.last = 1;
    ctx.file_id = -1;
    ctx.tokens = static_cast<ScriptToken *>(mem_lock_handle(compiled));
    ctx.handle = compiled;
    ctx.current = ctx.tokens;
    // Must come before any outcome is written, as `line` still holds the typed source here.
    runt_message_handler_name(line, ctx.me);
    std::memcpy(ctx.target, ctx.me, sizeof ctx.target);
    static const char k_title[] = "Box Message: ";
    // sizeof counts the closing zero byte, so the PString length is one less: 13 for this text.
    ctx.title[0] = sizeof k_title - 1;
    std::memcpy(ctx.title + 1, k_title, sizeof k_title - 1);

    ScriptValue value = val_make(0, 0);
    bool has_value = false;
    ScriptError err = run(&ctx, &value, &has_value);

    mem_unlock_handle(compiled);
    // The token address is forgotten while the compiled message still exists; once freed, the same
    // address could come to hold another script.
    exec_forget_script(ctx.tokens);
    runt_free_message(compiled);

    if (err) {
        if (has_value && val_type(&value) == VAL_TEXT) {
            PStr255 drop;
            exec_take_text_value(&value, drop);
        }
        set_outcome(line, runt_error_text(err));
    } else if (has_value) {
        mess_value_to_text(&value, line);
    } else {
        set_outcome(line, "OK");
    }
    return err;
}
