// The statement interpreter: runs a handler body with its control flow,
// declarations, handler calls, built-in statements and assignments.
#include <cstring>

#include "boat_keywords.h"
#include "dispatch.h"
#include "exec.h"
#include "form.h"
#include "runt.h"
#include "vars.h"

namespace {

// Each push is refused once 19 loops of its kind are open, counted over all nested handlers, not
// per handler.
enum { LOOP_STACK = 20, LOOP_LIMIT = 19 };

// Pushed when a `for` is entered and read at each `endfor`, so the limit and the step are
// evaluated once, before the first pass. The loop variable itself stays in the locals, where the
// body can change it.
struct ForRecord {
    ScriptToken *variable;  // the loop variable's name token, found again by name
    int32_t end;
    int32_t step;
    ScriptToken *line_end;  // the end of the `for` line
    int16_t slot;           // the variable's certain local slot, or -1
    ScriptToken *body;      // the first statement after the line's end, or null
};

// Both loop stacks are shared by all nested handler runs. Each run counts the entries it has
// pushed itself and may only use or remove those.
ForRecord for_stack[LOOP_STACK];
int16_t for_count;
ScriptToken *while_stack[LOOP_STACK];  // the condition of each open `while`
int16_t while_count;

// Scans forward from p for the token that closes a block, counting nested
// open/close pairs. stop_at_else also stops at an `else` of level 0.
ScriptError scan_block(ScriptToken *p, int16_t open, int16_t close, ScriptError at_endcode, bool stop_at_else,
                       ScriptToken **found) {
    // The scan starts after the opening token, so the block's own end is the first close met at
    // level 0. In `if endif else endif` the inner pair raises and lowers the level, and the `else`
    // found is the outer one.
    int32_t level = 0;
    for (;; p++) {
        int16_t c = tok_code(p);
        if (c == TOK_END) return SERR_EXPECTED_RETURN;
        // A scan does not pass the end of the handler; the caller chooses which balance error an
        // unclosed block gives.
        if (c == KW_ENDCODE) return at_endcode;
        if (c == open) {
            level++;
        } else if (c == close) {
            if (level == 0) {
                *found = p;
                return 0;
            }
            level--;
        } else if (stop_at_else && c == KW_ELSE && level == 0) {
            *found = p;
            return 0;
        }
    }
}

bool texts_equal(const uint8_t *a, const uint8_t *b) { return boat_equal_nocase(a + 1, a[0], b + 1, b[0]); }

// scan_block for the statement at `key`, resolved once per script and kept
// in its form (the scan depends on the tokens alone).
ScriptError jump_block(ScriptForm *form, ScriptToken *key, ScriptToken *p, int16_t open, int16_t close,
                       ScriptError at_endcode, bool stop_at_else, ScriptToken **found) {
    if (!form) return scan_block(p, open, close, at_endcode, stop_at_else, found);
    // The memo belongs to the statement's keyword token, so one keyword must always ask the same
    // question. The walker and the decoded path use the same key and therefore share the answer.
    int32_t &memo = form->jump[key - form->tokens];
    if (memo == FORM_JUMP_UNKNOWN) {
        ScriptToken *at = nullptr;
        ScriptError err = scan_block(p, open, close, at_endcode, stop_at_else, &at);
        // Failures are remembered as negative numbers and found tokens as their index, which
        // relies on error codes being positive.
        memo = err ? -err : static_cast<int32_t>(at - form->tokens);
    }
    if (memo < 0) return static_cast<ScriptError>(-memo);
    *found = form->tokens + memo;
    return 0;
}

// The certain local slot of an identifier token, or -1.
inline int16_t certain_slot(const ScriptForm *form, const ScriptToken *t, const VarTable *locals) {
    if (!form) return -1;
    int16_t slot = form->slot_at[t - form->tokens];
    // A slot from the form is used only when the table already reaches that far in this run.
    // Callers look the name up instead when the result is negative.
    return slot < locals->count ? slot : -1;
}

// Stops on the end-of-line token, not after it, because callers need to stand there.
ScriptToken *skip_line(ScriptToken *p) {
    while (tok_code(p) != TOK_EOL && tok_code(p) != TOK_END) p++;
    return p;
}

// Reads one declaration or discard name: a plain identifier or an expression
// giving a text. *plain is the identifier token or null.
ScriptError read_name_item(ScriptContext *ctx, ScriptToken *t, VarTable *locals, uint8_t *name, ScriptToken **plain,
                           int32_t *count) {
    // The identifier token is handed back so the variable table can be given the token along with
    // the name; a name that came from an expression has no such token.
    if (exec_plain_name(t, name) == 0) {
        *plain = t;
        *count = 1;
        return 0;
    }
    *plain = nullptr;
    ScriptValue v;
    ScriptError err = exec_eval_expression(ctx, t, locals, &v, count);
    if (err) return err;
    if (exec_take_text_value(&v, name)) {
        ctx->current = t;
        return SERR_BAD_ARGUMENT_TYPE;
    }
    return 0;
}

// Finds a variable for reading or writing: locals, then globals, then
// permanents.
__attribute__((noinline)) bool find_variable(VarTable *locals, const uint8_t *name, int32_t element,
                                             ScriptToken *token, VarTable **table,
                   int32_t *entry) {
    // The first table that knows the name wins. locals may be null when the name is known not to
    // be a local, so vars_find has to report a null table as a miss.
    if (vars_find(locals, name, element, entry, token) == 0) {
        *table = locals;
        return true;
    }
    if (vars_find(vars_globals, name, element, entry, token) == 0) {
        *table = vars_globals;
        return true;
    }
    if (vars_find(vars_permanents, name, element, entry, token) == 0) {
        *table = vars_permanents;
        return true;
    }
    return false;
}

// Evaluates the value once, then walks the tokens and evaluates each label of this level until one
// matches. *next is where execution goes on, and *opened is 1 when a body is entered, so that the
// caller expects an `endswitch` later. Labels after the match are not evaluated.
ScriptError run_switch(ScriptContext *ctx, ScriptToken *t, VarTable *locals, ScriptToken **next, int32_t *opened) {
    ScriptValue value;
    int32_t n = 0;
    ScriptError err = exec_eval_expression(ctx, t + 1, locals, &value, &n);
    if (err) return err;
    int16_t type = val_type(&value);
    if (type != VAL_NUMBER && type != VAL_TEXT) {
        ctx->current = t + 1;
        return SERR_BAD_ARGUMENT_TYPE;
    }
    uint8_t text[256];
    // Taken once up front, so that each label can be compared with the same copy.
    if (type == VAL_TEXT) exec_take_text_value(&value, text);

    ScriptToken *default_line = nullptr;
    int32_t level = 0;
    for (ScriptToken *p = t + 1 + n;; p++) {
        int16_t c = tok_code(p);
        if (c == TOK_END) return SERR_EXPECTED_RETURN;
        if (c == KW_ENDCODE) {
            ctx->current = p;
            return SERR_SWITCH_BALANCE;
        }
        if (c == KW_SWITCH) {
            level++;
            continue;
        }
        if (c == KW_ENDSWITCH) {
            // An `endswitch` of a nested switch only lowers the level. At level 0 no label has
            // matched, so the remembered `default` is used; its place among the cases therefore
            // makes no difference.
            if (level-- > 0) continue;
            if (default_line) {
                *next = default_line + 1;
                *opened = 1;
            } else {
                *next = p + 1;
                *opened = 0;
            }
            return 0;
        }
        if (level > 0) continue;
        if (c == KW_DEFAULT) {
            // A second `default` is noticed only if the scan gets that far; a case matching before
            // it returns first.
            if (default_line) {
                ctx->current = p;
                return SERR_SWITCH_BALANCE;
            }
            default_line = p;
            continue;
        }
        if (c != KW_CASE) continue;
        ScriptValue label;
        int32_t m = 0;
        err = exec_eval_expression(ctx, p + 1, locals, &label, &m);
        if (err) return err;
        // Labels must have the type of the switch value, so a text label under a number is an
        // error, not a mismatch.
        if (val_type(&label) != type) {
            ctx->current = p + 1;
            return SERR_BAD_ARGUMENT_TYPE;
        }
        bool match;
        if (type == VAL_TEXT) {
            uint8_t other[256];
            exec_take_text_value(&label, other);
            match = texts_equal(text, other);
        } else {
            match = val_int(&label) == val_int(&value);
        }
        if (!match) {
            // Lands on the label's last token, and the loop's own p++ then steps past it.
            p += m;
            continue;
        }
        ScriptToken *q = p + 1 + m;
        if (tok_code(q) != TOK_EOL) {
            ctx->current = q;
            return SERR_EXPECTED_RETURN;
        }
        // Further `case` lines right after share the body; execution goes on
        // from the end of the last of them.
        for (;;) {
            ScriptToken *line_end = q;
            while (tok_code(q) == TOK_EOL) q++;
            if (tok_code(q) != KW_CASE) {
                q = line_end;
                break;
            }
            // With `case 1` directly above `case 2` and a value of 1, the second line is passed
            // over without evaluating its label, and the body below it runs.
            q = skip_line(q);
        }
        *next = q;
        *opened = 1;
        return 0;
    }
}

}  // namespace

// Statements left before the run is stopped; 0 or less means no bound. With 5, the fifth statement
// end returns SERR_KEYBOARD_ABORT and leaves 0 behind, so the budget has to be set again before it
// bounds another run.
int64_t exec_statement_budget;

// Meant for when no handler is inside a loop: an `endfor` or `endwhile` of a loop still open would
// find the stack empty and fail.
void exec_reset_loop_stacks() {
    for_count = 0;
    while_count = 0;
}

int32_t exec_for_depth() { return for_count; }
int32_t exec_while_depth() { return while_count; }

// Name and size expressions are evaluated with the running handler's locals, whatever table the
// variable goes into. Items are declared one by one, so those before a failing item remain
// declared. The count includes the keyword: `local a[5], b` covers 7 tokens.
ScriptError exec_declare_variables(ScriptContext *ctx, ScriptToken *keyword, VarTable *locals, VarTable *target,
                                   int32_t *count) {
    ScriptToken *t = keyword + 1;
    for (;;) {
        uint8_t name[256];
        ScriptToken *plain = nullptr;
        int32_t n = 0;
        ScriptError err = read_name_item(ctx, t, locals, name, &plain, &n);
        if (err) return err;
        t += n;
        // Size 0 stands for a variable without elements; a size given in brackets must be at least
        // 1.
        int32_t size = 0;
        if (tok_code(t) == KW_LBRACKET) {
            ScriptValue v;
            err = exec_eval_expression(ctx, t + 1, locals, &v, &n);
            if (err) return err;
            if (val_type(&v) != VAL_NUMBER) {
                ctx->current = t + 1;
                return SERR_BAD_ARGUMENT_TYPE;
            }
            size = val_int(&v);
            if (size < 1) {
                ctx->current = t + 1;
                return SERR_NO_OBJECT;
            }
            if (tok_code(t + 1 + n) != KW_RBRACKET) {
                ctx->current = t + 1 + n;
                return SERR_EXPECTED_PAREN;
            }
            t += n + 2;
        }
        int32_t entry = 0;
        err = vars_declare(target, name, size, &entry, plain);
        if (err) {
            // A plain name is reported at its own token, a computed one at the keyword.
            ctx->current = plain ? plain : keyword;
            return err;
        }
        if (tok_code(t) != KW_COMMA) break;
        t++;
    }
    *count = static_cast<int32_t>(t - keyword);
    return 0;
}

// Takes names only, without an index. Variables discarded before a failing name stay discarded.
ScriptError exec_dump_variables(ScriptContext *ctx, ScriptToken *keyword, VarTable *locals, VarTable *target,
                                int32_t *count) {
    ScriptToken *t = keyword + 1;
    for (;;) {
        uint8_t name[256];
        ScriptToken *plain = nullptr;
        int32_t n = 0;
        ScriptError err = read_name_item(ctx, t, locals, name, &plain, &n);
        if (err) return err;
        t += n;
        err = vars_discard(target, name, plain);
        if (err) return err;
        if (tok_code(t) != KW_COMMA) break;
        t++;
    }
    *count = static_cast<int32_t>(t - keyword);
    return 0;
}

namespace {

// form is the script's decoded form (null: the walker alone) and handler the
// ordinal of the running handler: the slots of the form hold for its tokens
// only (a jump past a handler without `endcode` can land in the next one).
ScriptError run_body(ScriptContext *ctx, ScriptForm *form, int32_t handler, ScriptToken *body, VarTable *locals,
                     ScriptValue *result) {
    // Blocks opened by this body alone. They tell whether an `else`, `endif` or loop end belongs
    // here, and how many entries of the shared loop stacks are this run's to remove.
    int32_t open_if = 0, open_switch = 0, open_for = 0, open_while = 0;
    ScriptToken *t = body;
    ScriptError err = 0;
    // A handler may be left from inside its loops, and the caller's loops must then be on top
    // again: with one loop open in the caller and two here, for_count goes from 3 back to 1. Error
    // returns do not come through here. The clamps keep the counts from going negative if the
    // stacks were reset during the body.
    auto pop_loops = [&]() {
        for_count = static_cast<int16_t>(for_count - open_for);
        while_count = static_cast<int16_t>(while_count - open_while);
        if (for_count < 0) for_count = 0;
        if (while_count < 0) while_count = 0;
    };
    // Decoded expressions run where the walker could not run out of machine
    // stack (it runs, and fails at its own point, where it could).
    bool fast = form && exec_stack_left() >= EXEC_STACK_RESERVE + FORM_STACK_MARGIN;
    // This pointer is kept for the whole run while form_stmt fills in records, so the record array
    // must not be reallocated meanwhile.
    const FormStmt *stmts = form ? form->stmt.data() : nullptr;
    for (;;) {
        ctx->current = t;
        int16_t code;
        int32_t n;
        // Decoded statements run here one after the other, each to its end
        // without an error; the first that needs the walker (or would fail)
        // goes to the walker below, with nothing changed. The current token
        // is set where the walker would leave it for anyone to see: at the
        // walker's statement, at a `return`'s expression, at a stop. While
        // the debugger is armed every statement goes to the walker, which
        // calls its check first.
        if (fast && !exec_debug_armed) {
            ScriptToken *base = form->tokens;
            // Decoded statements call nothing, so neither the operator
            // stack in use, nor `keyaborts`, nor the bound on statements
            // changes but through this loop.
            const int32_t room = FORM_STACK_LIMIT - exec_pending;
            const bool checks = runt_keyaborts || exec_statement_budget > 0;
            for (;;) {
                int32_t at = static_cast<int32_t>(t - base);
                const FormStmt *st = &stmts[at];
                // (A statement for the walker, or not yet decoded, holds no
                // handler.)
                if (st->handler != handler) {
                    // A record that was already decoded but does not carry this handler belongs to
                    // the walker. Only an unknown one is decoded, and then tested again.
                    if (st->kind != FORM_STMT_UNKNOWN) break;
                    st = &form_stmt(*form, at);
                    if (st->handler != handler) break;
                }
                // An addition or subtraction with a local on the left, as in `i = i + 1`, where
                // left is the slot of i and right holds the number 1. Its `after` is used without
                // a check, so a fused statement must have it resolved.
                if (st->fused && st->pushes <= room) {
                    // What the assignment below does when its operands are
                    // numbers and the local it sets holds no text; else the
                    // general path, nothing having changed.
                    const int32_t locals_count = locals->count;
                    VarEntry *entries = locals->entries;
                    const int32_t l = st->left.value, r = st->right.value;
                    if (l < locals_count && st->slot < locals_count && entries[l].type == VAL_NUMBER &&
                        entries[st->slot].type != VAL_TEXT && locals->garbage < 2048 &&
                        (st->right.kind == FORM_NUMBER || (r < locals_count && entries[r].type == VAL_NUMBER))) {
                        const uint32_t a = static_cast<uint32_t>(entries[l].value);
                        const uint32_t b = static_cast<uint32_t>(st->right.kind == FORM_NUMBER ? r : entries[r].value);
                        VarEntry &d = entries[st->slot];
                        d.type = VAL_NUMBER;
                        d.value = static_cast<int32_t>(st->fused == FORM_FUSED_ADD ? a + b : a - b);
                        t = base + st->after;
                        goto fast_next;
                    }
                }
                ScriptToken *end;  // where the statement ends (an end of line, when well formed)
                int16_t type;
                int32_t value;
                // Relies on the order of the kinds: the block ends that get past the handler test
                // stand below FORM_STMT_ASSIGN, and those from there on have an expression to run.
                if (st->kind < FORM_STMT_ASSIGN) {
                    if (st->kind == FORM_STMT_ENDIF) {
                        // Leaving the loop hands the same token to the walker, which then reports
                        // the balance error.
                        if (open_if == 0) break;
                        open_if--;
                        end = t + 1;
                    } else if (st->kind == FORM_STMT_ENDFOR) {
                        if (open_for == 0 || for_count == 0) break;
                        ForRecord &r = for_stack[for_count - 1];
                        // Without a usable slot the walker finds the loop variable by name. These
                        // tests all come before the variable is stepped, since the walker would
                        // otherwise step it a second time.
                        if (r.slot < 0 || r.slot >= locals->count) break;
                        VarEntry &e = locals->entries[r.slot];
                        if (e.type != VAL_NUMBER) break;
                        int32_t v = static_cast<int32_t>(static_cast<uint32_t>(e.value) + static_cast<uint32_t>(r.step));
                        e.value = v;
                        if (r.step >= 0 ? v <= r.end : v >= r.end) {
                            // A known body start skips the line-end handling; otherwise the pass
                            // goes through the end of the `for` line like any other statement end.
                            if (r.body) {
                                t = r.body;
                                goto fast_next;
                            }
                            end = r.line_end;
                        } else {
                            for_count--;
                            open_for--;
                            end = t + 1;
                        }
                    } else {
                        // `endwhile`: the condition again, through the `while`
                        // statement's record.
                        if (open_while == 0 || while_count == 0) break;
                        ScriptToken *cond = while_stack[while_count - 1];
                        // while_stack holds the token after `while`, so the keyword's own record
                        // is one token back.
                        const FormStmt &w = stmts[cond - 1 - base];
                        if (w.kind != FORM_STMT_WHILE || w.handler != handler ||
                            w.pushes > room ||
                            !form_run_stmt(*form, w, ctx, locals, type, value) || type != VAL_LOGIC)
                            break;
                        if (value) {
                            if (w.after >= 0) {
                                t = base + w.after;
                                goto fast_next;
                            }
                            end = base + w.next;
                        } else {
                            while_count--;
                            open_while--;
                            end = t + 1;
                        }
                    }
                } else {
                    if (st->pushes > room) break;
                    if (st->kind == FORM_STMT_RETURN) {
                        // A command handler cannot return a value; the walker raises that error.
                        if (!result) break;
                        ctx->current = t + 1;  // the walker's evaluation starts there
                    }
                    // On failure nothing has been stored, so the walker can run the whole
                    // statement again and report the error at its own position.
                    if (!form_run_stmt(*form, *st, ctx, locals, type, value)) break;
                    end = base + st->next;
                    if (st->kind == FORM_STMT_ASSIGN) {
                        if (st->slot >= locals->count) break;
                        // The plain store may decline; vars_set then does the full assignment.
                        if (!vars_set_plain(locals, st->slot, type, value)) {
                            ScriptValue v = val_make(type, value);
                            vars_set(locals, st->slot, &v);
                        }
                        if (st->after >= 0) {
                            t = base + st->after;  // past the end of line, resolved once
                            goto fast_next;
                        }
                    } else if (st->kind == FORM_STMT_ASSIGN_NAME) {
                        // The name as the walker finds it (never a local: from
                        // the globals on); the expression could not move entries.
                        VarTable *table = nullptr;
                        int32_t entry = 0;
                        // A name found in no table goes to the walker, which reports it as
                        // missing.
                        if (!find_variable(st->slot == FORM_NEVER_LOCAL ? nullptr : locals, tok_text(t), 0, t, &table,
                                           &entry))
                            break;
                        if (!vars_set_plain(table, entry, type, value)) {
                            ScriptValue v = val_make(type, value);
                            vars_set(table, entry, &v);
                        }
                    } else if (st->kind == FORM_STMT_RETURN) {
                        val_set(result, type, value);
                        pop_loops();
                        return 0;
                    } else if (type != VAL_LOGIC) {
                        break;
                    } else if (st->kind == FORM_STMT_IF) {
                        if (value) {
                            open_if++;
                        } else {
                            ScriptToken *found = nullptr;
                            // The failed search is remembered in the form, so the walker meets the
                            // same error without scanning again.
                            if (jump_block(form, t, end, KW_IF, KW_ENDIF, SERR_IF_BALANCE, true, &found)) break;
                            // Stopping at an `else` means its branch runs and its `endif` will be
                            // met, so the block counts as open. Stopping at `endif` passes the
                            // whole block.
                            if (tok_code(found) == KW_ELSE) open_if++;
                            end = found + 1;
                        }
                    } else {  // `while`
                        if (value) {
                            if (while_count >= LOOP_LIMIT) break;
                            open_while++;
                            while_stack[while_count++] = t + 1;
                        } else {
                            ScriptToken *found = nullptr;
                            if (jump_block(form, t, end, KW_WHILE, KW_ENDWHILE, SERR_EXPECTED_ENDWHILE, false, &found))
                                break;
                            end = found + 1;
                        }
                    }
                }
                // The statement's end, as below.
                if (tok_code(end) != TOK_EOL) {
                    t = end;
                    goto statement_end;
                }
                t = end;
                while (tok_code(t) == TOK_EOL) t++;
            fast_next:
                // Without these checks nothing looks at the current token between decoded
                // statements, so it is set only when a stop is possible, and once more on leaving
                // the loop.
                if (checks) {
                    ctx->current = t;
                    if (runt_keyaborts && puti_is_escape_down()) return SERR_KEYBOARD_ABORT;
                    if (exec_statement_budget > 0 && --exec_statement_budget == 0) return SERR_KEYBOARD_ABORT;
                }
            }
            ctx->current = t;
        }
        code = tok_code(t);
        n = 0;
        // Blank lines, comments and the end of the tokens are not offered to the hook. An error
        // from it ends the run, and the current token is put back afterwards in case the hook
        // moved it.
        if (exec_debug_armed && exec_break_hook && code != TOK_EOL && code != TOK_COMMENT && code != TOK_END) {
            err = exec_break_hook(ctx, t, locals);
            if (err) return err;
            ctx->current = t;
        }
        ScriptForm *mine;  // the form where it speaks for this handler's tokens
        // Slots are valid only for the handler they were worked out for, so outside it names are
        // looked up. Block jumps still use the form itself, since they depend on the tokens alone.
        mine = form && form->handler_of[t - form->tokens] == handler ? form : nullptr;
        switch (code) {
        case TOK_END:
            return SERR_BAD_ARGUMENT_TYPE;
        case TOK_COMMENT:
            t++;
            break;
        case KW_GLOBAL:
        case KW_LOCAL:
        case KW_PERMANENT: {
            VarTable *target = code == KW_GLOBAL ? vars_globals : code == KW_LOCAL ? locals : vars_permanents;
            err = exec_declare_variables(ctx, t, locals, target, &n);
            if (err) return err;
            t += n;
            break;
        }
        case KW_DUMPGLOBAL:
        case KW_DUMPLOCAL:
        case KW_DUMPPERMANENT: {
            // An open `for` refers to its variable by slot or by name, and discarding locals could
            // remove or move it. Only this body's loops matter, as the locals are its own.
            if (code == KW_DUMPLOCAL && open_for > 0) return SERR_FOR_BALANCE;
            VarTable *target = code == KW_DUMPGLOBAL ? vars_globals : code == KW_DUMPLOCAL ? locals : vars_permanents;
            err = exec_dump_variables(ctx, t, locals, target, &n);
            if (err) return err;
            t += n;
            break;
        }
        case KW_IF: {
            ScriptValue v;
            err = exec_eval_expression(ctx, t + 1, locals, &v, &n);
            if (err) return err;
            if (val_type(&v) != VAL_LOGIC) {
                ctx->current = t + 1;
                return SERR_BAD_ARGUMENT_TYPE;
            }
            t += 1 + n;
            if (val_int(&v)) {
                open_if++;
                break;
            }
            ScriptToken *found = nullptr;
            // t has already moved past the condition; t - 1 - n is the `if` token again, which is
            // the key for the remembered jump.
            err = jump_block(form, t - 1 - n, t, KW_IF, KW_ENDIF, SERR_IF_BALANCE, true, &found);
            if (err) return err;
            if (tok_code(found) == KW_ELSE) open_if++;
            t = found + 1;
            break;
        }
        case KW_ELSE: {
            // Execution arrives here only at the end of a branch that was taken, because a false
            // condition jumps past the `else`. The block is finished, so its count drops and the
            // jump goes beyond `endif`.
            if (open_if == 0) return SERR_IF_BALANCE;
            open_if--;
            ScriptToken *found = nullptr;
            err = jump_block(form, t, t + 1, KW_IF, KW_ENDIF, SERR_IF_BALANCE, false, &found);
            if (err) return err;
            t = found + 1;
            break;
        }
        case KW_ENDIF:
            if (open_if == 0) return SERR_IF_BALANCE;
            open_if--;
            t++;
            break;
        case KW_SWITCH: {
            int32_t opened = 0;
            ScriptToken *next = nullptr;
            err = run_switch(ctx, t, locals, &next, &opened);
            if (err) return err;
            open_switch += opened;
            t = next;
            break;
        }
        case KW_CASE:
        case KW_DEFAULT: {
            // Reaching a label by running into it means the chosen body is over. Cases do not fall
            // through: execution continues after the matching `endswitch`.
            if (open_switch == 0) return SERR_SWITCH_BALANCE;
            open_switch--;
            ScriptToken *found = nullptr;
            err = jump_block(form, t, t + 1, KW_SWITCH, KW_ENDSWITCH, SERR_SWITCH_BALANCE, false, &found);
            if (err) return err;
            t = found + 1;
            break;
        }
        case KW_ENDSWITCH:
            if (open_switch == 0) return SERR_SWITCH_BALANCE;
            open_switch--;
            t++;
            break;
        // The loop variable is always a local: if the locals do not have the name it is declared
        // there, even when a global has it. Start, limit and step must all be numbers.
        case KW_FOR: {
            ScriptToken *var = t + 1;
            if (tok_code(var) != TOK_IDENT) {
                ctx->current = var;
                return SERR_BAD_ARGUMENT_TYPE;
            }
            const uint8_t *name = tok_text(var);
            int32_t entry = 0;
            int16_t slot = certain_slot(mine, var, locals);
            if (slot >= 0) {
                entry = slot;
            } else if (vars_find(locals, name, 0, &entry, var) != 0) {
                err = vars_declare(locals, name, 0, &entry, var);
                if (err) return err;
            }
            // A leading `for` declares its variable at a slot that holds from
            // here on.
            if (slot < 0 && mine && mine->slot_at[var - mine->tokens] == entry) slot = static_cast<int16_t>(entry);
            ScriptToken *p = var + 1;
            if (tok_code(p) != OP_EQ) {
                ctx->current = p;
                return SERR_EXPECTED_EQUAL;
            }
            ScriptValue from, to, step;
            err = exec_eval_expression(ctx, p + 1, locals, &from, &n);
            if (err) return err;
            if (val_type(&from) != VAL_NUMBER) {
                ctx->current = p + 1;
                return SERR_BAD_ARGUMENT_TYPE;
            }
            p += 1 + n;
            // The expression may have moved the locals' entries.
            if (slot < 0) vars_find(locals, name, 0, &entry, var);
            // Stored before the limit is evaluated, so the limit can use it: `for i = 3 to i + 2`
            // runs up to 5.
            vars_set(locals, entry, &from);
            if (tok_code(p) != KW_TO) {
                ctx->current = p;
                return SERR_EXPECTED_TO;
            }
            err = exec_eval_expression(ctx, p + 1, locals, &to, &n);
            if (err) return err;
            if (val_type(&to) != VAL_NUMBER) {
                ctx->current = p + 1;
                return SERR_BAD_ARGUMENT_TYPE;
            }
            p += 1 + n;
            val_set(&step, VAL_NUMBER, 1);
            if (tok_code(p) == KW_STEP) {
                err = exec_eval_expression(ctx, p + 1, locals, &step, &n);
                if (err) return err;
                if (val_type(&step) != VAL_NUMBER) {
                    ctx->current = p + 1;
                    return SERR_BAD_ARGUMENT_TYPE;
                }
                p += 1 + n;
            }
            int32_t a = val_int(&from), b = val_int(&to), s = val_int(&step);
            // A range that is empty in the direction of the step skips the body, and the variable
            // keeps the start value: after `for i = 5 to 3` i is 5. A step of 0 is never skipped
            // here.
            if ((s > 0 && b < a) || (s < 0 && b > a)) {
                ScriptToken *found = nullptr;
                err = jump_block(form, t, p, KW_FOR, KW_ENDFOR, SERR_FOR_BALANCE, false, &found);
                if (err) return err;
                t = found + 1;
                break;
            }
            if (for_count >= LOOP_LIMIT) return SERR_TOO_COMPLEX;
            open_for++;
            // Where each pass starts, when the `for` line ends as it should.
            ScriptToken *first = nullptr;
            if (tok_code(p) == TOK_EOL) {
                first = p;
                while (tok_code(first) == TOK_EOL) first++;
            }
            // Holds the line's end for the walker, which checks it on each pass, and the first
            // statement for the decoded path, or null if the line does not end there.
            for_stack[for_count++] = {var, b, s, p, slot, first};
            t = p;
            break;
        }
        case KW_ENDFOR: {
            if (open_for == 0 || for_count == 0) return SERR_FOR_BALANCE;
            // open_for is above 0, so the top entry was pushed by this body; called handlers that
            // finished normally have removed theirs.
            ForRecord &r = for_stack[for_count - 1];
            int32_t entry = r.slot;
            if (entry < 0 || entry >= locals->count) {
                const uint8_t *name = tok_text(r.variable);
                if (vars_find(locals, name, 0, &entry, r.variable) != 0) return SERR_NO_VARIABLE;
            }
            VarEntry &e = locals->entries[entry];
            if (e.type != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
            // The variable is read anew on each pass, so a change made by the body counts. For
            // `for i = 1 to 3` it becomes 2 and 3 and the loop goes on, then 4 ends it and stays
            // in the variable. The sum wraps on overflow.
            int32_t v = static_cast<int32_t>(static_cast<uint32_t>(e.value) + static_cast<uint32_t>(r.step));
            e.value = v;
            // The direction follows the sign of the step. A step of 0 counts as upward, so the
            // loop repeats as long as the variable is not above the limit.
            bool again = r.step >= 0 ? v <= r.end : v >= r.end;
            if (again) {
                t = r.line_end;
            } else {
                for_count--;
                open_for--;
                t++;
            }
            break;
        }
        case KW_WHILE: {
            ScriptValue v;
            err = exec_eval_expression(ctx, t + 1, locals, &v, &n);
            if (err) return err;
            if (val_type(&v) != VAL_LOGIC) {
                ctx->current = t + 1;
                return SERR_BAD_ARGUMENT_TYPE;
            }
            if (val_int(&v)) {
                if (while_count >= LOOP_LIMIT) return SERR_TOO_COMPLEX;
                open_while++;
                // Keeps the condition's first token, because `endwhile` evaluates it again from
                // there. A false condition pushes nothing.
                while_stack[while_count++] = t + 1;
                t += 1 + n;
            } else {
                ScriptToken *found = nullptr;
                err = jump_block(form, t, t + 1 + n, KW_WHILE, KW_ENDWHILE, SERR_EXPECTED_ENDWHILE, false, &found);
                if (err) return err;
                t = found + 1;
            }
            break;
        }
        case KW_ENDWHILE: {
            if (open_while == 0 || while_count == 0) return SERR_EXPECTED_ENDWHILE;
            ScriptToken *cond = while_stack[while_count - 1];
            ScriptValue v;
            err = exec_eval_expression(ctx, cond, locals, &v, &n);
            if (err) return err;
            if (val_type(&v) != VAL_LOGIC) {
                ctx->current = cond;
                return SERR_BAD_ARGUMENT_TYPE;
            }
            if (val_int(&v)) {
                // Continues right behind the condition, at the end of the `while` line, so each
                // pass goes through the usual statement end.
                t = cond + n;
            } else {
                while_count--;
                open_while--;
                t++;
            }
            break;
        }
        case KW_RETURN: {
            // A null result marks a run that cannot give a value. Otherwise the expression is
            // evaluated straight into the caller's value.
            if (!result) return SERR_COMMAND_RETURNS_VALUE;
            err = exec_eval_expression(ctx, t + 1, locals, result, &n);
            if (err) return err;
            pop_loops();
            return 0;
        }
        case KW_EXITCODE:
            pop_loops();
            return result ? SERR_FUNCTION_NEEDS_VALUE : 0;
        case KW_PASSCODE:
            pop_loops();
            // A command handler gives SERR_NO_HANDLER here, so its caller sees the same result as
            // when no handler was found.
            return result ? SERR_FUNCTION_NEEDS_VALUE : SERR_NO_HANDLER;
        case KW_ENDCODE:
            // A block still open at the handler's end is an error. When all counts are 0 the
            // shared stacks hold nothing of this body, so pop_loops is not needed.
            if (open_if) return SERR_IF_BALANCE;
            if (open_for) return SERR_FOR_BALANCE;
            if (open_while) return SERR_EXPECTED_ENDWHILE;
            if (open_switch) return SERR_SWITCH_BALANCE;
            return result ? SERR_FUNCTION_NEEDS_VALUE : 0;
        default:
            // This range shares the codes 16000 to 16103 with the functions of the expression
            // evaluator; at the start of a statement the command is meant.
            if (code >= 12000 && code <= 16103) {
                err = coma_call_statement(ctx, t, locals, &n);
                if (err) return err;
                t += n;
            } else if (code == TOK_IDENT && tok_code(t + 1) == KW_LPAREN) {
                // The null result says that the call stands as a statement and no value is
                // expected.
                err = exec_send_message(ctx, ctx, t, locals, nullptr, &n);
                if (err) return err;
                t += n;
            } else {
                uint8_t name_buffer[256];
                const uint8_t *name = name_buffer;
                int16_t element = 0;
                if (code == TOK_IDENT && tok_code(t + 1) != KW_LBRACKET) {
                    name = tok_text(t);  // a plain name: read it in place
                    n = 1;
                } else {
                    err = funx_parse_variable_ref(ctx, t, locals, name_buffer, &element, &n);
                    if (err) return err;
                }
                VarTable *table = nullptr;
                int32_t entry = 0;
                // Only a plain name can use its slot directly; an element such as `a[2]` has to be
                // looked up with its index.
                int16_t slot = n == 1 && code == TOK_IDENT ? certain_slot(mine, t, locals) : -1;
                // A name that is never a local of this handler is looked up
                // from the globals on.
                VarTable *scope = mine && mine->slot_at[t - mine->tokens] == FORM_NEVER_LOCAL ? nullptr : locals;
                if (slot >= 0) {
                    table = locals;
                    entry = slot;
                } else if (!find_variable(scope, name, element, t, &table, &entry)) {
                    ctx->current = t;
                    return SERR_NO_VARIABLE;
                }
                ScriptToken *eq = t + n;
                if (tok_code(eq) != OP_EQ) {
                    ctx->current = eq;
                    return SERR_EXPECTED_EQUAL;
                }
                // Noted before the right side runs, so that a change in the variable tables can be
                // noticed before the entry found above is used.
                uint32_t generation = vars_generation;
                ScriptValue v;
                int32_t m = 0;
                // An expression the form has found it cannot decode (a call,
                // a text...) goes straight to the walker, as it would after
                // asking the form.
                if (mine && mine->expr_at[eq + 1 - mine->tokens] < 0)
                    err = exec_eval_expression_walked(ctx, eq + 1, locals, &v, &m);
                else
                    err = exec_eval_expression(ctx, eq + 1, locals, &v, &m);
                if (err) return err;
                // A handler called by the expression may have discarded
                // variables, moving entries; find the name again then.
                if (slot < 0 && generation != vars_generation &&
                    !find_variable(scope, name, element, t, &table, &entry)) {
                    ctx->current = t;
                    return SERR_NO_VARIABLE;
                }
                vars_set_fast(table, entry, &v);
                t = eq + 1 + m;
            }
            break;
        }
    // Each statement that did not end the run must stand at an end of line here. Blank lines are
    // passed in one go, so they do not use up the statement budget.
    statement_end:
        if (tok_code(t) != TOK_EOL) {
            ctx->current = t;
            return SERR_EXPECTED_RETURN;
        }
        while (tok_code(t) == TOK_EOL) t++;
        ctx->current = t;
        if (runt_keyaborts && puti_is_escape_down()) return SERR_KEYBOARD_ABORT;
        if (exec_statement_budget > 0 && --exec_statement_budget == 0) return SERR_KEYBOARD_ABORT;
    }
}

}  // namespace

// Arming alone sends each statement to the walker; the check is called only if the hook is set as
// well.
bool exec_debug_armed;
ScriptError (*exec_break_hook)(ScriptContext *ctx, ScriptToken *token, VarTable *locals);
int32_t exec_handler_depth;

// Runs a body with the decoded form of its script where possible. The frame set here is what
// exec_eval_expression consults, so expressions met by the walker can use the form too.
ScriptError exec_run_statements(ScriptContext *ctx, ScriptToken *body, VarTable *locals, ScriptValue *result) {
    // The handler-call nesting the debugger's steps follow.
    struct Depth {
        // Counting in a constructor and destructor keeps the depth right on each way out, errors
        // included.
        Depth() { exec_handler_depth++; }
        ~Depth() { exec_handler_depth--; }
    } depth;
    if (!exec_use_forms) return run_body(ctx, nullptr, -1, body, locals, result);
    ScriptForm *form = form_of(ctx->tokens);
    // A body outside the form's tokens has no entries in its arrays, so it is run by the walker
    // alone.
    if (body < form->tokens || body >= form->tokens + form->count)
        return run_body(ctx, nullptr, -1, body, locals, result);
    FormFrame frame{form, form->handler_of[body - form->tokens], locals};
    // The outer frame comes back however this run ends (a fatal stop that
    // a test turns into an exception included).
    struct Restore {
        // Saves the frame when constructed, so this object has to exist before form_frame is
        // changed. The new frame lives on this call's stack and must not stay reachable after it
        // returns.
        FormFrame *outer = form_frame;
        ~Restore() { form_frame = outer; }
    } restore;
    form_frame = &frame;
    return run_body(ctx, form, frame.handler, body, locals, result);
}
