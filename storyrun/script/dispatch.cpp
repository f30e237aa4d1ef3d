// The statement and function dispatchers and the argument readers the
// handlers share.
#include "dispatch.h"

#include "exec.h"

namespace {

// Static storage starts out as nulls, and a null slot means "no handler" to the lookups and "free"
// to registration.
StatementHandler statements[STMT_LAST - STMT_FIRST + 1];
// Property codes index two tables, this one for setting and `getters` for reading, so one code can
// have a handler in each.
StatementHandler setters[PROP_LAST - PROP_FIRST + 1];
FunctionHandler functions[FUNC_LAST - FUNC_FIRST + 1];
FunctionHandler getters[PROP_LAST - PROP_FIRST + 1];

// The slot of a code in its table, or null outside every table.
StatementHandler *statement_slot(int16_t code) {
    // Both ends of a range are valid codes, hence the + 1 in the table sizes. With statements from
    // 12001, code 12003 gives slot 2.
    if (code >= STMT_FIRST && code <= STMT_LAST) return &statements[code - STMT_FIRST];
    if (code >= PROP_FIRST && code <= PROP_LAST) return &setters[code - PROP_FIRST];
    return nullptr;
}

FunctionHandler *function_slot(int16_t code) {
    if (code >= FUNC_FIRST && code <= FUNC_LAST) return &functions[code - FUNC_FIRST];
    if (code >= PROP_FIRST && code <= PROP_LAST) return &getters[code - PROP_FIRST];
    return nullptr;
}

}  // namespace

void coma_register_statement(int16_t code, StatementHandler handler) {
    StatementHandler *slot = statement_slot(code);
    // The slot is tested before it is read, since a code outside the tables gives null. A null
    // handler is refused too, because it would leave the code looking free. The store below relies
    // on err_fatal not returning.
    if (!slot || *slot || !handler) err_fatal(ERR_LOGIC, 0, "COMA", __LINE__);
    *slot = handler;
}

void funx_register_function(int16_t code, FunctionHandler handler) {
    FunctionHandler *slot = function_slot(code);
    if (!slot || *slot || !handler) err_fatal(ERR_LOGIC, 0, "Funx", __LINE__);
    *slot = handler;
}

StatementHandler coma_replace_statement(int16_t code, StatementHandler handler) {
    StatementHandler *slot = statement_slot(code);
    // Only the code's range is checked here: an occupied slot and a null handler are both
    // accepted, so a code can be emptied and later restored from the returned value.
    if (!slot) err_fatal(ERR_LOGIC, 0, "COMA", __LINE__);
    StatementHandler old = *slot;
    *slot = handler;
    return old;
}

FunctionHandler funx_replace_function(int16_t code, FunctionHandler handler) {
    FunctionHandler *slot = function_slot(code);
    if (!slot) err_fatal(ERR_LOGIC, 0, "Funx", __LINE__);
    FunctionHandler old = *slot;
    *slot = handler;
    return old;
}

StatementHandler coma_statement_handler(int16_t code) {
    if (code >= STMT_FIRST && code <= STMT_LAST) return statements[code - STMT_FIRST];
    if (code >= PROP_FIRST && code <= PROP_LAST) return setters[code - PROP_FIRST];
    return nullptr;
}

FunctionHandler funx_function_handler(int16_t code) {
    if (code >= FUNC_FIRST && code <= FUNC_LAST) return functions[code - FUNC_FIRST];
    if (code >= PROP_FIRST && code <= PROP_LAST) return getters[code - PROP_FIRST];
    return nullptr;
}

// Runs `keyword ( arguments )`. The handler starts after the '(' and reports how many tokens it
// used; the count given back adds the keyword and both parentheses. Arguments `a , b` use 3
// tokens, so the call is 6 long; with no arguments it is 3. On an error `count` is left alone.
ScriptError coma_call_statement(ScriptContext *ctx, ScriptToken *keyword, VarTable *locals, int32_t *count) {
    // The '(' is checked before the handler is looked up, so a code with neither reports the
    // parenthesis. `ctx->current` is set to the offending token before each error raised here.
    if (tok_code(keyword + 1) != KW_LPAREN) {
        ctx->current = keyword + 1;
        return SERR_EXPECTED_PAREN;
    }
    StatementHandler h = coma_statement_handler(tok_code(keyword));
    if (!h) {
        ctx->current = keyword;
        return SERR_BAD_NAME;
    }
    int32_t n = 0;
    ScriptError err = h(ctx, keyword + 2, locals, &n);
    if (err) return err;
    // The handler need not check for the ')' itself: a surplus argument, or a count that is too
    // small, leaves some other token here and ends in this error. By then the handler has already
    // run.
    if (tok_code(keyword + 2 + n) != KW_RPAREN) {
        ctx->current = keyword + 2 + n;
        return SERR_EXPECTED_PAREN;
    }
    *count = n + 3;
    return 0;
}

// Works as coma_call_statement does, with the function tables and a result: `out` is passed
// straight to the handler, and a missing ')' is noticed only after the handler may have filled it.
ScriptError funx_call_function(ScriptContext *ctx, ScriptToken *keyword, VarTable *locals, ScriptValue *out,
                               int32_t *count) {
    if (tok_code(keyword + 1) != KW_LPAREN) {
        ctx->current = keyword + 1;
        return SERR_EXPECTED_PAREN;
    }
    FunctionHandler h = funx_function_handler(tok_code(keyword));
    if (!h) {
        ctx->current = keyword;
        return SERR_BAD_NAME;
    }
    int32_t n = 0;
    ScriptError err = h(ctx, keyword + 2, locals, out, &n);
    if (err) return err;
    if (tok_code(keyword + 2 + n) != KW_RPAREN) {
        ctx->current = keyword + 2 + n;
        return SERR_EXPECTED_PAREN;
    }
    *count = n + 3;
    return 0;
}

// Reads `name` or `name[index]` without looking the variable up. The element comes back counted
// from 0, so a plain name and `name[1]` both give 0, and `name[5]` gives 4 with a count of 4: the
// name, two brackets and one index token.
ScriptError funx_parse_variable_ref(ScriptContext *ctx, ScriptToken *t, VarTable *locals, uint8_t *name,
                                    int16_t *element, int32_t *count) {
    if (exec_token_name(t, name)) {
        ctx->current = t;
        return SERR_BAD_ARGUMENT_TYPE;
    }
    if (tok_code(t + 1) != KW_LBRACKET) {
        *element = 0;
        *count = 1;
        return 0;
    }
    ScriptValue index;
    int32_t n = 0;
    // The index is a full expression, so its length `n` is known only after evaluation and the ']'
    // has to be looked for at t + 2 + n.
    ScriptError err = exec_eval_expression(ctx, t + 2, locals, &index, &n);
    if (err) return err;
    if (val_type(&index) != VAL_NUMBER) {
        ctx->current = t + 2;
        return SERR_BAD_ARGUMENT_TYPE;
    }
    int32_t number = val_int(&index);
    // Elements are counted from 1; an index past the int16 range can never
    // name an element (arrays hold fewer than 32000).
    if (number < 1 || number > 32767) {
        ctx->current = t + 2;
        return SERR_NO_VARIABLE;
    }
    if (tok_code(t + 2 + n) != KW_RBRACKET) {
        ctx->current = t + 2 + n;
        return SERR_EXPECTED_PAREN;
    }
    *element = static_cast<int16_t>(number - 1);
    *count = n + 3;
    return 0;
}

// Evaluates left to right and stops at the first error, with `count` unset and the later values
// untouched. The token after the last value is not examined; in a dispatched call the ')' check
// there catches extra arguments. Two one-token values count 3, the comma included.
ScriptError funx_eval_args(ScriptContext *ctx, ScriptToken *first, VarTable *locals, ScriptValue *values, int n,
                           int32_t *count) {
    ScriptToken *t = first;
    for (int i = 0; i < n; i++) {
        if (i > 0) {
            if (tok_code(t) != KW_COMMA) {
                ctx->current = t;
                return SERR_EXPECTED_COMMA;
            }
            t++;
        }
        int32_t used = 0;
        ScriptError err = exec_eval_expression(ctx, t, locals, &values[i], &used);
        if (err) return err;
        t += used;
    }
    *count = static_cast<int32_t>(t - first);
    return 0;
}

ScriptError funx_eval_two_args(ScriptContext *ctx, ScriptToken *first, VarTable *locals, ScriptValue *a,
                               ScriptValue *b, int32_t *count) {
    // Zeroed first because the results are copied out even when evaluation fails: an argument that
    // was never reached then comes back as zeros instead of stack garbage. The three and four
    // argument forms do the same.
    ScriptValue v[2] = {};
    ScriptError err = funx_eval_args(ctx, first, locals, v, 2, count);
    *a = v[0];
    *b = v[1];
    return err;
}

ScriptError funx_eval_three_args(ScriptContext *ctx, ScriptToken *first, VarTable *locals, ScriptValue *a,
                                 ScriptValue *b, ScriptValue *c, int32_t *count) {
    ScriptValue v[3] = {};
    ScriptError err = funx_eval_args(ctx, first, locals, v, 3, count);
    *a = v[0];
    *b = v[1];
    *c = v[2];
    return err;
}

ScriptError funx_eval_four_args(ScriptContext *ctx, ScriptToken *first, VarTable *locals, ScriptValue *a,
                                ScriptValue *b, ScriptValue *c, ScriptValue *d, int32_t *count) {
    ScriptValue v[4] = {};
    ScriptError err = funx_eval_args(ctx, first, locals, v, 4, count);
    *a = v[0];
    *b = v[1];
    *c = v[2];
    *d = v[3];
    return err;
}
