// Checking a compiled script before it runs (see exec.h): the statements'
// shapes and the blocks as the interpreter reads them, the expressions and
// calls through the evaluator's own skipping.
#include <string>
#include <vector>

#include "exec.h"
#include "runt.h"

namespace {

// A comment ends the line as well, so a remark may follow a complete statement.
bool line_end(const ScriptToken *t) {
    const int16_t c = tok_code(t);
    return c == TOK_EOL || c == TOK_END || c == TOK_COMMENT;
}

// Only the four openers that statement() pushes get here, so the default case stands for
// KW_SWITCH.
const char *block_end_word(int16_t opener) {
    switch (opener) {
    case KW_IF: return "endif";
    case KW_WHILE: return "endwhile";
    case KW_FOR: return "endfor";
    default: return "endswitch";
    }
}

const char *block_word(int16_t opener) {
    switch (opener) {
    case KW_IF: return "if";
    case KW_WHILE: return "while";
    case KW_FOR: return "for";
    default: return "switch";
    }
}

// State of one check. `tokens` must be set before run(), as fault positions are measured from it.
// The first failure ends the check, so `fault` and `reason` describe a single place.
struct Checker {
    ScriptToken *tokens;
    ScriptContext ctx{};
    int32_t fault = -1;
    std::string reason;

    // Returns false so that a caller can record the fault and leave in one statement. `at` must
    // point into the same token array, since its index is found by subtraction.
    bool fail(const ScriptToken *at, const std::string &why) {
        fault = static_cast<int32_t>(at - tokens);
        reason = why;
        return false;
    }
    // What the evaluator's skipping stopped at, in an author's words.
    bool fail_skip(ScriptError err) {
        // Without a current token the fault falls back to the start of the script.
        const ScriptToken *at = ctx.current ? ctx.current : tokens;
        if (err == SERR_BAD_ARGUMENT_TYPE && line_end(at)) return fail(at, "the line ends where a value is expected");
        if (err == SERR_EXPECTED_PAREN && !line_end(at) && tok_code(at) != KW_RPAREN)
            return fail(at, "expected a comma ',' or ')' between the arguments");
        return fail(at, runt_error_text(err));
    }
    // An expression that must take the rest of the line.
    bool expression_to_end(ScriptToken *t) {
        if (line_end(t)) return fail(t, "the line ends where a value is expected");
        int32_t n = 0;
        // Cleared so that a token left by an earlier skip can't be taken for the place of this
        // fault.
        ctx.current = nullptr;
        if (ScriptError err = skip_expression_of(t, &n)) return fail_skip(err);
        if (!line_end(t + n)) return fail(t + n, "expected an operator or the end of the line");
        return true;
    }
    // Steps over operand, operator, operand and so on without regard to precedence, since only the
    // length matters here. For `a + b` it takes an operand, the operator and an operand, giving 3.
    // After an operator another operand is always demanded.
    ScriptError skip_expression_of(ScriptToken *t, int32_t *count) {
        ScriptToken *p = t;
        for (;;) {
            int32_t n = 0;
            if (ScriptError err = exec_skip_operand(&ctx, p, &n)) {
                if (!ctx.current) ctx.current = p;
                return err;
            }
            p += n;
            if (!tok_is_operator(tok_code(p))) break;
            p++;
        }
        *count = static_cast<int32_t>(p - t);
        return 0;
    }
    // A call (a statement, a property or a handler) that must take the rest
    // of the line.
    bool call_to_end(ScriptToken *t) {
        int32_t n = 0;
        ctx.current = nullptr;
        if (ScriptError err = exec_skip_call(&ctx, t, &n)) return fail_skip(err);
        if (!line_end(t + n)) return fail(t + n, "expected the end of the line after ')'");
        return true;
    }

    // A statement's call: its arguments are expressions, or words of the
    // statement's own (the visual effects), to the end of the line.
    bool statement_call_to_end(ScriptToken *t) {
        // Both callers have already seen the '(' at t + 1, so the arguments begin at t + 2. A ')'
        // there means an empty list and skips the loop.
        ScriptToken *p = t + 2;
        if (tok_code(p) != KW_RPAREN) {
            for (;;) {
                const int16_t c = tok_code(p);
                const bool own_word = c >= 24000 && c < 25000;
                // A code in the 24000s counts as a whole argument only when a comma or ')' follows
                // directly; otherwise it goes through the expression skipping like anything else.
                if (own_word && (tok_code(p + 1) == KW_COMMA || tok_code(p + 1) == KW_RPAREN)) {
                    ++p;
                } else {
                    if (line_end(p)) return fail(p, "the line ends where a value is expected");
                    int32_t n = 0;
                    ctx.current = nullptr;
                    if (ScriptError err = skip_expression_of(p, &n)) return fail_skip(err);
                    p += n;
                }
                if (tok_code(p) == KW_COMMA) {
                    ++p;
                    continue;
                }
                if (tok_code(p) == KW_RPAREN) break;
                if (line_end(p)) return fail(p, "the line ends before ')'");
                return fail(p, "expected a comma ',' or ')' between the arguments");
            }
        }
        if (!line_end(p + 1)) return fail(p + 1, "expected the end of the line after ')'");
        return true;
    }

    // One pass, line by line, judging each line by its first token. `handler` is the open `code`
    // token or null, and `blocks` holds the openers not yet closed, innermost last. Lines outside
    // a handler are passed over unchecked.
    bool run() {
        std::vector<ScriptToken *> blocks;
        ScriptToken *handler = nullptr;
        for (ScriptToken *line = tokens; tok_code(line) != TOK_END;) {
            ScriptToken *t = line;
            const int16_t c = tok_code(t);
            if (c == KW_CODE) {
                if (handler) return fail(t, "'code' inside a handler: the handler before it has no 'endcode'");
                handler = t;
                blocks.clear();
                if (tok_code(t + 1) != TOK_IDENT) return fail(t + 1, "expected the handler's name after 'code'");
            } else if (c == KW_ENDCODE) {
                if (!handler) return fail(t, "'endcode' without 'code'");
                // The fault is placed at the innermost open block, not at the `endcode`, as the
                // opener is what lacks its partner.
                if (!blocks.empty())
                    return fail(blocks.back(), std::string("'") + block_word(tok_code(blocks.back())) + "' without '" +
                                                   block_end_word(tok_code(blocks.back())) + "'");
                handler = nullptr;
            } else if (handler) {
                if (!statement(t, &blocks)) return false;
            }
            while (tok_code(line) != TOK_END && tok_code(line) != TOK_EOL) ++line;
            // Only TOK_EOL is stepped over. TOK_END stays put so the outer loop can see it and
            // stop; the token array must end with one.
            if (tok_code(line) == TOK_EOL) ++line;
        }
        if (handler) return fail(handler, "'code' without 'endcode'");
        return true;
    }

    bool statement(ScriptToken *t, std::vector<ScriptToken *> *blocks) {
        const int16_t c = tok_code(t);
        // A closing word must match the innermost open block. With `if`, `while`, `endif` the last
        // opener is the `while`, so the `endif` is refused although an `if` is open further out.
        auto close = [&](int16_t opener, const char *word) {
            if (blocks->empty() || tok_code(blocks->back()) != opener)
                return fail(t, std::string("'") + word + "' without '" + block_word(opener) + "'");
            blocks->pop_back();
            return true;
        };
        switch (c) {
        case TOK_EOL:
        case TOK_END:
        case TOK_COMMENT: return true;
        case KW_IF:
            blocks->push_back(t);
            return expression_to_end(t + 1);
        case KW_WHILE:
            blocks->push_back(t);
            return expression_to_end(t + 1);
        case KW_FOR:
        // These two only open a block; the rest of their line is not examined.
        case KW_SWITCH: blocks->push_back(t); return true;
        case KW_ELSE:
            // The `if` stays on the list, since its `endif` is still to come.
            if (blocks->empty() || tok_code(blocks->back()) != KW_IF) return fail(t, "'else' without 'if'");
            return true;
        case KW_ENDIF: return close(KW_IF, "endif");
        case KW_ENDWHILE: return close(KW_WHILE, "endwhile");
        case KW_ENDFOR: return close(KW_FOR, "endfor");
        case KW_ENDSWITCH: return close(KW_SWITCH, "endswitch");
        case KW_RETURN: return line_end(t + 1) || expression_to_end(t + 1);
        case TOK_IDENT: {
            const int16_t next = tok_code(t + 1);
            if (next == KW_LPAREN) return call_to_end(t);   // a handler of this script
            ScriptToken *p = t;
            if (next == KW_LBRACKET) {
                int32_t n = 0;
                ctx.current = nullptr;
                // Skipping the name as an operand carries the check past the whole subscript,
                // whatever its length, to where the '=' must stand.
                if (ScriptError err = exec_skip_operand(&ctx, t, &n)) return fail_skip(err);
                p = t + n;
            } else {
                p = t + 1;
            }
            if (tok_code(p) != OP_EQ) {
                // The text is length-prefixed: name[0] is the length and the characters start at
                // name + 1.
                const uint8_t *name = tok_text(t);
                return fail(t, "unknown word '" + std::string(reinterpret_cast<const char *>(name + 1), name[0]) +
                                   "' (not a statement; an assignment needs '=')");
            }
            return expression_to_end(p + 1);
        }
        default: break;
        }
        // A statement or a property's setter written as a call.
        if (c >= 12000 && c < 13000 && tok_code(t + 1) == KW_LPAREN) return statement_call_to_end(t);
        if (c >= 16000 && c < 17000 && tok_code(t + 1) == KW_LPAREN) return statement_call_to_end(t);
        // Other first tokens are accepted here without looking at the rest of the line.
        return true;
    }
};

}  // namespace

// The context needs only the token array, as nothing is executed. `fault_token` and `reason` are
// written only when the answer is false.
bool exec_check_script(ScriptToken *tokens, int32_t *fault_token, std::string *reason) {
    Checker k;
    k.tokens = tokens;
    k.ctx.tokens = tokens;
    if (k.run()) return true;
    *fault_token = k.fault;
    *reason = k.reason;
    return false;
}
