// The expression evaluator: operator precedence over two global stacks that
// all nested evaluations of one event share, so the total nesting is bounded.
#include <cstring>

#include "boat_keywords.h"
#include "dispatch.h"
#include "exec.h"
#include "form.h"
#include "runt.h"
#include "vars.h"

namespace {

// Operators and sentinels are counted together over all evaluations in progress. Each nested
// expression costs one entry for its sentinel, so 40 nested expressions with nothing waiting fill
// the stack, and waiting operators lower that number. The value stack needs no check of its own: a
// value is pushed only along with an operator, so value_count never exceeds pending.
enum { STACK_DEPTH = 40 };

int16_t op_stack[STACK_DEPTH];
ScriptValue value_stack[STACK_DEPTH];
// An alias of exec_pending, so the statement interpreter can work out from the same count how much
// room its decoded expressions have.
int32_t &pending = exec_pending;  // operator-stack entries, sentinels included
int32_t value_count;               // left operands waiting

// Precedence by operator code 8000..8014; 8014 never comes from the
// tokenizer and binds nothing.
const int8_t precedence[15] = {0, 6, 6, 7, 7, 2, 1, 5, 3, 3, 4, 4, 4, 4, 0};

// The sentinel has rank 0, below every operator pushed above it, and that is what stops the
// reducing loop at the bottom of one evaluation. The index is not checked, so the code must lie in
// 8000..8014.
inline int prec(int16_t code) { return precedence[code - OP_SENTINEL]; }

inline bool stack_low() { return exec_stack_left() < EXEC_STACK_RESERVE; }

// A text literal not followed by an operator: an expression of its own.
inline bool lone_text(const ScriptToken *t) {
    return tok_code(t) == TOK_STRING && !tok_is_operator(tok_code(t + 1));
}

bool texts_equal(const uint8_t *a, const uint8_t *b) { return boat_equal_nocase(a + 1, a[0], b + 1, b[0]); }

// Combines two operands and leaves the result in right, which is the evaluator's current value;
// left is used up. Arithmetic and ordering accept numbers only, and/or accept logic values only,
// while equality takes operands of different types too.
ScriptError apply(int16_t op, ScriptValue *left, ScriptValue *right) {
    int16_t lt = val_type(left), rt = val_type(right);
    switch (op) {
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
    case OP_DIV:
    case OP_GT:
    case OP_LT:
    case OP_GE:
    case OP_LE: {
        if (lt != VAL_NUMBER || rt != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
        int32_t l = val_int(left), r = val_int(right);
        // Unsigned arithmetic wraps where signed overflow would be undefined: 2147483647 + 1
        // becomes -2147483648.
        uint32_t ul = static_cast<uint32_t>(l), ur = static_cast<uint32_t>(r);
        switch (op) {
        case OP_ADD: val_set(right, VAL_NUMBER, static_cast<int32_t>(ul + ur)); break;
        case OP_SUB: val_set(right, VAL_NUMBER, static_cast<int32_t>(ul - ur)); break;
        case OP_MUL: val_set(right, VAL_NUMBER, static_cast<int32_t>(ul * ur)); break;
        case OP_DIV:
            if (r == 0) return SERR_DIVIDE_BY_ZERO;
            // The one quotient that does not fit gives the dividend back.
            val_set(right, VAL_NUMBER, (r == -1) ? static_cast<int32_t>(0u - ul) : l / r);
            break;
        case OP_GT: val_set(right, VAL_LOGIC, l > r); break;
        case OP_LT: val_set(right, VAL_LOGIC, l < r); break;
        case OP_GE: val_set(right, VAL_LOGIC, l >= r); break;
        default: val_set(right, VAL_LOGIC, l <= r); break;
        }
        return 0;
    }
    case OP_AND:
    case OP_OR:
        if (lt != VAL_LOGIC || rt != VAL_LOGIC) return SERR_BAD_ARGUMENT_TYPE;
        if (op == OP_AND)
            val_set(right, VAL_LOGIC, (val_int(left) && val_int(right)) ? 1 : 0);
        else
            val_set(right, VAL_LOGIC, (val_int(left) || val_int(right)) ? 1 : 0);
        return 0;
    case OP_CONCAT: {
        uint8_t a[256], b[256];
        if (exec_take_text_value(left, a)) return SERR_BAD_ARGUMENT_TYPE;
        if (exec_take_text_value(right, b)) return SERR_BAD_ARGUMENT_TYPE;
        // The length byte holds at most 255, so 200 + 55 characters pass and 200 + 56 are refused
        // before anything is copied. The copy needs a's old length, so the length byte is updated
        // after it.
        if (a[0] + b[0] >= 256) return SERR_STRING_TOO_LONG;
        std::memcpy(a + 1 + a[0], b + 1, b[0]);
        a[0] = static_cast<uint8_t>(a[0] + b[0]);
        return exec_new_text_value(a, right);
    }
    case OP_EQ:
    case OP_NE: {
        bool equal;
        // Operands of different types are unequal, not an error. Their texts are still taken out
        // of the values, as they are when two texts are compared.
        if (lt != rt) {
            equal = false;
            uint8_t scratch[256];
            if (lt == VAL_TEXT) exec_take_text_value(left, scratch);
            if (rt == VAL_TEXT) exec_take_text_value(right, scratch);
        } else if (lt == VAL_TEXT) {
            uint8_t a[256], b[256];
            exec_take_text_value(left, a);
            exec_take_text_value(right, b);
            equal = texts_equal(a, b);
        } else {
            equal = val_int(left) == val_int(right);
        }
        // One comparison serves both operators: OP_NE with unequal operands is false == false,
        // which gives 1.
        val_set(right, VAL_LOGIC, (op == OP_EQ) == equal ? 1 : 0);
        return 0;
    }
    default:
        return SERR_EXPECTED_OPERATOR;
    }
}

// Reads `name` or `name[index]` through locals, globals and permanents.
ScriptError read_variable(ScriptContext *ctx, ScriptToken *t, VarTable *locals, ScriptValue *out, int32_t *count) {
    int32_t entry;
    if (tok_code(t) == TOK_IDENT && tok_code(t + 1) != KW_LBRACKET) {
        const uint8_t *name = tok_text(t);
        *count = 1;
        if (locals && vars_find(locals, name, 0, &entry, t) == 0) return vars_get(locals, entry, out);
        if (vars_find(vars_globals, name, 0, &entry, t) == 0) return vars_get(vars_globals, entry, out);
        if (vars_find(vars_permanents, name, 0, &entry, t) == 0) return vars_get(vars_permanents, entry, out);
        ctx->current = t;
        return SERR_NO_VARIABLE;
    }
    uint8_t name[256];
    int16_t element = 0;
    ScriptError err = funx_parse_variable_ref(ctx, t, locals, name, &element, count);
    if (err) return err;
    if (vars_find(locals, name, element, &entry, t) == 0) return vars_get(locals, entry, out);
    if (vars_find(vars_globals, name, element, &entry, t) == 0) return vars_get(vars_globals, entry, out);
    if (vars_find(vars_permanents, name, element, &entry, t) == 0) return vars_get(vars_permanents, entry, out);
    ctx->current = t;
    return SERR_NO_VARIABLE;
}

// Skips operand (operator operand)* and reports the tokens it covers.
ScriptError skip_expression(ScriptContext *ctx, ScriptToken *t, int32_t *count) {
    ScriptToken *p = t;
    for (;;) {
        int32_t n = 0;
        ScriptError err = exec_skip_operand(ctx, p, &n);
        if (err) return err;
        p += n;
        if (!tok_is_operator(tok_code(p))) break;
        p++;
    }
    *count = static_cast<int32_t>(p - t);
    return 0;
}

}  // namespace

int32_t exec_pending;
const char *exec_stack_reference;
int32_t exec_stack_reference_left;

int32_t exec_stack_left_first() {
    exec_stack_reference_left = mem_get_stack_left();
    exec_stack_reference = static_cast<const char *>(__builtin_frame_address(0));
    return exec_stack_reference_left;
}

// Only the counts are cleared. Call it when no evaluation is running, because a running one pops
// down to its own sentinel and would no longer find it.
void exec_eval_reset_stacks() {
    pending = 0;
    value_count = 0;
}

int32_t exec_pending_operators() { return pending; }

// Evaluates one operand and reports the tokens it covers, so the caller can step to the operator
// after it. A unary operator recurses into a single operand and so binds tighter than any binary
// one: `not x = y` negates x before comparing.
ScriptError exec_eval_operand(ScriptContext *ctx, ScriptToken *t, VarTable *locals, ScriptValue *out,
                              int32_t *count) {
    int16_t code = tok_code(t);
    switch (code) {
    case TOK_NUMBER:
        val_set(out, VAL_NUMBER, tok_value(t));
        *count = 1;
        return 0;
    case TOK_STRING:
        *count = 1;
        return exec_new_text_value(tok_text(t), out);
    case KW_TRUE:
    case KW_FALSE:
        val_set(out, VAL_LOGIC, code == KW_TRUE ? 1 : 0);
        *count = 1;
        return 0;
    case KW_LPAREN: {
        int32_t n = 0;
        ScriptError err = exec_eval_expression(ctx, t + 1, locals, out, &n);
        if (err) return err;
        // The inner count leads to the closing parenthesis: in `(a + b)` n is 3, the token checked
        // is t + 4, and the operand covers 5 tokens.
        if (tok_code(t + 1 + n) != KW_RPAREN) {
            ctx->current = t + 1 + n;
            return SERR_EXPECTED_PAREN;
        }
        *count = n + 2;
        return 0;
    }
    case KW_NOT:
    case OP_SUB: {
        // A long run of unary operators recurses here without passing the
        // evaluator's own guard.
        if (stack_low()) return SERR_TOO_MUCH_RECURSION;
        int32_t n = 0;
        ScriptError err = exec_eval_operand(ctx, t + 1, locals, out, &n);
        if (err) return err;
        if (code == KW_NOT) {
            if (val_type(out) != VAL_LOGIC) {
                ctx->current = t + 1;
                return SERR_BAD_ARGUMENT_TYPE;
            }
            val_set(out, VAL_LOGIC, val_int(out) ? 0 : 1);
        } else {
            if (val_type(out) != VAL_NUMBER) {
                ctx->current = t + 1;
                return SERR_BAD_ARGUMENT_TYPE;
            }
            // Negating through unsigned keeps -2147483648 defined; it comes back unchanged.
            val_set(out, VAL_NUMBER, static_cast<int32_t>(0u - static_cast<uint32_t>(val_int(out))));
        }
        *count = n + 1;
        return 0;
    }
    case KW_ME:
        *count = 1;
        return exec_new_text_value(ctx->me, out);
    case KW_TARGET:
        *count = 1;
        return exec_new_text_value(ctx->target, out);
    default:
        break;
    }
    // Built-in functions are known by their code range alone. An identifier is a handler call only
    // when a parenthesis follows; whatever is left is read as a variable.
    if (code >= 16000 && code <= 20188) return funx_call_function(ctx, t, locals, out, count);
    if (code == TOK_IDENT && tok_code(t + 1) == KW_LPAREN) return exec_send_message(ctx, ctx, t, locals, out, count);
    return read_variable(ctx, t, locals, out, count);
}

// When form_eval declines, the walker evaluates the whole expression from its first token, so
// form_eval must not have done anything visible before returning false.
ScriptError exec_eval_expression(ScriptContext *ctx, ScriptToken *first, VarTable *locals, ScriptValue *out,
                                 int32_t *count) {
    // No decoded form holds a text, so a lone text goes to the walker
    // without asking the form.
    if (form_frame && !lone_text(first) && form_eval(ctx, first, locals, out, count)) return 0;
    return exec_eval_expression_walked(ctx, first, locals, out, count);
}

// Operators wait on the stack until one of equal or lower rank, or the end, forces them to be
// applied. In `a x b y c` with x of rank 6 and y of rank 7, y does not reduce x, so the end
// applies y to b and c first and then x to a and that result. On success and on failure alike
// pending is back at its value on entry.
ScriptError exec_eval_expression_walked(ScriptContext *ctx, ScriptToken *first, VarTable *locals, ScriptValue *out,
                                        int32_t *count) {
    // A lone text (an object's name given to a send, most often): what the
    // loop below does with it, without the loop.
    if (lone_text(first)) {
        ctx->current = first;
        if (stack_low()) return SERR_TOO_MUCH_RECURSION;
        // Nothing is pushed here, but the check keeps a lone text failing at the same nesting as
        // the loop, which would push a sentinel.
        if (pending + 1 > STACK_DEPTH) return SERR_TOO_COMPLEX;
        *count = 1;
        return exec_new_text_value(tok_text(first), out);
    }
    ctx->current = first;
    if (stack_low()) return SERR_TOO_MUCH_RECURSION;
    if (pending + 1 > STACK_DEPTH) return SERR_TOO_COMPLEX;
    int32_t base = pending;
    // The sentinel separates this evaluation's entries from those of the outer evaluations below
    // it on the shared stack.
    op_stack[pending++] = OP_SENTINEL;

    ScriptToken *t = first;
    ScriptValue current;
    ScriptError err = 0;
    int16_t op;
    for (;;) {
        int32_t n = 0;
        err = exec_eval_operand(ctx, t, locals, &current, &n);
        if (err) goto unwind;
        t += n;
        op = tok_code(t);
        if (!tok_is_operator(op)) goto finish;
        // Both codes count as operator tokens but cannot join operands. A sentinel taken from the
        // script would also end the final reduction too early.
        if (op == OP_SENTINEL || op == OP_LAST) {
            ctx->current = t;
            err = SERR_EXPECTED_OPERATOR;
            goto unwind;
        }
        t++;
        // Using >= makes equal ranks group to the left: in `10 - 4 - 3` the second minus first
        // turns 10 - 4 into 6, and the result is 3. The value is popped together with its
        // operator, so both counts still agree if apply fails.
        while (prec(op_stack[pending - 1]) >= prec(op)) {
            int16_t top = op_stack[--pending];
            ScriptValue left = value_stack[--value_count];
            err = apply(top, &left, &current);
            if (err) goto unwind;
        }
        // The left side already decides the result, so the right side is skipped without being
        // evaluated: no handler in it is called and no type in it is checked. Skipping goes on
        // over operators that rank no lower, so `true or a or b` passes over both a and b.
        if (val_type(&current) == VAL_LOGIC &&
            ((op == OP_OR && val_int(&current) == 1) || (op == OP_AND && val_int(&current) == 0))) {
            int limit = prec(op);
            int32_t n2 = 0;
            err = exec_skip_operand(ctx, t, &n2);
            if (err) goto unwind;
            t += n2;
            for (;;) {
                int16_t next = tok_code(t);
                if (!tok_is_operator(next)) goto finish;
                if (next == OP_SENTINEL || next == OP_LAST) {
                    ctx->current = t;
                    err = SERR_EXPECTED_OPERATOR;
                    goto unwind;
                }
                // A lower-ranked operator ends the skipped part and takes the decided value as its
                // left operand.
                if (prec(next) < limit) {
                    op = next;
                    t++;
                    break;
                }
                t++;
                err = exec_skip_operand(ctx, t, &n2);
                if (err) goto unwind;
                t += n2;
            }
        }
        if (pending + 1 > STACK_DEPTH) {
            err = SERR_TOO_COMPLEX;
            goto unwind;
        }
        op_stack[pending++] = op;
        value_stack[value_count++] = current;
        continue;
    }

// Applies what still waits, newest first, down to this evaluation's own sentinel, which is popped
// too.
finish:
    for (;;) {
        int16_t top = op_stack[--pending];
        if (top == OP_SENTINEL) break;
        ScriptValue left = value_stack[--value_count];
        err = apply(top, &left, &current);
        if (err) goto unwind;
    }
    *out = current;
    *count = static_cast<int32_t>(t - first);
    return 0;

unwind:
    // Removes only entries above base, so the outer evaluations keep theirs. Sentinels have no
    // value beside them, hence the test before value_count drops.
    while (pending > base) {
        int16_t top = op_stack[--pending];
        if (top != OP_SENTINEL) value_count--;
    }
    return err;
}

// The caller must pass a string token, since its kind is not checked, and out must hold up to 256
// bytes, the length byte included. On an error out is left untouched.
ScriptError exec_read_text_literal(ScriptContext *ctx, ScriptToken *t, uint8_t *out) {
    // The lone-text path of exec_eval_expression, then the take.
    ctx->current = t;
    if (stack_low()) return SERR_TOO_MUCH_RECURSION;
    if (pending + 1 > STACK_DEPTH) return SERR_TOO_COMPLEX;
    if (ScriptError err = exec_pass_text_slot()) return err;
    const uint8_t *text = tok_text(t);
    std::memcpy(out, text, static_cast<size_t>(text[0]) + 1);
    return 0;
}

// Steps over a call without running it; the count includes the name and both parentheses, so `f()`
// covers 3 tokens and `f(a, b)` covers 6.
ScriptError exec_skip_call(ScriptContext *ctx, ScriptToken *t, int32_t *count) {
    ScriptToken *p = t + 1;
    if (tok_code(p) != KW_LPAREN) {
        ctx->current = p;
        return SERR_EXPECTED_PAREN;
    }
    if (stack_low()) return SERR_TOO_MUCH_RECURSION;
    p++;
    if (tok_code(p) != KW_RPAREN) {
        for (;;) {
            int32_t n = 0;
            ScriptError err = skip_expression(ctx, p, &n);
            if (err) return err;
            p += n;
            if (tok_code(p) == KW_COMMA) {
                p++;
                continue;
            }
            if (tok_code(p) == KW_RPAREN) break;
            ctx->current = p;
            return SERR_EXPECTED_PAREN;
        }
    }
    *count = static_cast<int32_t>(p + 1 - t);
    return 0;
}

// Must cover exactly the tokens exec_eval_operand would for the same operand, because evaluation
// resumes right after a skipped part. A new operand form has to be added to both.
ScriptError exec_skip_operand(ScriptContext *ctx, ScriptToken *t, int32_t *count) {
    int16_t code = tok_code(t);
    switch (code) {
    case TOK_STRING:
    case TOK_NUMBER:
    case KW_TRUE:
    case KW_FALSE:
    case KW_ME:
    case KW_TARGET:
        *count = 1;
        return 0;
    case KW_LPAREN: {
        if (stack_low()) return SERR_TOO_MUCH_RECURSION;
        int32_t n = 0;
        ScriptError err = skip_expression(ctx, t + 1, &n);
        if (err) return err;
        if (tok_code(t + 1 + n) != KW_RPAREN) {
            ctx->current = t + 1 + n;
            return SERR_EXPECTED_PAREN;
        }
        *count = n + 2;
        return 0;
    }
    case KW_NOT:
    case OP_SUB: {
        if (stack_low()) return SERR_TOO_MUCH_RECURSION;
        int32_t n = 0;
        ScriptError err = exec_skip_operand(ctx, t + 1, &n);
        if (err) return err;
        *count = n + 1;
        return 0;
    }
    default:
        break;
    }
    if ((code >= 16000 && code <= 20188) || (code == TOK_IDENT && tok_code(t + 1) == KW_LPAREN))
        return exec_skip_call(ctx, t, count);
    if (code == TOK_IDENT) {
        if (tok_code(t + 1) != KW_LBRACKET) {
            *count = 1;
            return 0;
        }
        if (stack_low()) return SERR_TOO_MUCH_RECURSION;
        int32_t n = 0;
        ScriptError err = skip_expression(ctx, t + 2, &n);
        if (err) return err;
        // For `a[i]` n is 1, the bracket is expected at t + 3, and the operand covers 4 tokens.
        if (tok_code(t + 2 + n) != KW_RBRACKET) {
            ctx->current = t + 2 + n;
            return SERR_EXPECTED_PAREN;
        }
        *count = n + 3;
        return 0;
    }
    ctx->current = t;
    return SERR_BAD_ARGUMENT_TYPE;
}
