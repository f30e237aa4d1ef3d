#pragma once
// What the form fuzz target compares: a script text runs through its
// decoded form and through the token walker alone, and the two must leave
// the same things behind (each send's error and result, the kept error with
// its record and token position, the globals, the text slots, the
// evaluator's and loops'
// stacks). The messages are the script's first handlers, called without
// arguments and with a number and a text. Statements are bounded, so a
// script that loops for ever stops (with 53) at the same point in both.
// Recursion is bounded by the machine stack instead, and where it runs out
// depends on the frames below the fuzz entry (a fuzzing run and a run of one
// file differ) and on each executor's own frames: a recursion that stops
// with 44 is compared by its error alone, and the messages after it, and the
// globals it left, are not compared.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boat.h"
#include "boat_keywords.h"
#include "exec.h"
#include "form.h"
#include "runt.h"

#include "vars.h"

namespace form_fuzz {

constexpr int64_t BUDGET = 3000;

inline std::string pstring(const uint8_t *p) { return std::string(reinterpret_cast<const char *>(p + 1), p[0]); }

inline std::string value_text(const ScriptValue *v) {
    std::string s = std::to_string(val_type(v)) + ":";
    if (val_type(v) == VAL_TEXT) {
        uint8_t t[256];
        exec_take_text_value(v, t);
        return s + pstring(t);
    }
    return s + std::to_string(val_int(v));
}

// Everything the messages leave behind, run through the form or the walker.
inline std::string outcome(const std::vector<uint8_t> &compiled, const std::vector<std::string> &messages, bool forms) {
    exec_use_forms = forms;
    std::vector<uint8_t> copy = compiled;  // sends write into the tokens (hints, code distances)
    ScriptContext rec;
    std::memset(&rec, 0, sizeof rec);
    rec.first = rec.last = 1;
    rec.file_id = 1;
    rec.tokens = reinterpret_cast<ScriptToken *>(copy.data());
    rec.current = rec.tokens;
    std::memcpy(rec.me, "\x08" "BootFile", 9);
    std::memcpy(rec.target, "\x08" "BootFile", 9);
    vars_new_table(&vars_globals);
    vars_new_table(&vars_permanents);
    std::string out;
    bool recursed = false;
    for (const std::string &m : messages) {
        for (int wants = 0; wants < 2 && !recursed; wants++) {
            exec_statement_budget = BUDGET;
            ScriptValue result;
            val_set(&result, VAL_NUMBER, 0);
            ScriptError err = exec_send_text(&rec, reinterpret_cast<const uint8_t *>(m.data()),
                                             static_cast<int32_t>(m.size()), "Boot Message: ", wants ? &result : nullptr);
            out += "|err " + std::to_string(err);
            if (wants && err == 0) out += " result " + value_text(&result);
            const bool kept_recursion = runt_error_pending() && runt_kept_error()->result == SERR_TOO_MUCH_RECURSION;
            if (err == SERR_TOO_MUCH_RECURSION || kept_recursion) {
                // Which token the error is kept at (the send or an argument
                // of the deepest call) and how deep the calls went (so the
                // texts and loop records the cut calls left, and the
                // globals) depend on the stack left at the entry: only the
                // stop itself is compared.
                out += kept_recursion ? " kept 44" : "";
                recursed = true;
                runt_clear_pending_error();
                exec_reset_values();
                exec_reset_loop_stacks();
                continue;
            }
            if (runt_error_pending()) {
                const ScriptContext *k = runt_kept_error();
                intptr_t at = reinterpret_cast<intptr_t>(k->current) - reinterpret_cast<intptr_t>(k->tokens);
                out += " kept " + std::to_string(k->result) + " " + std::to_string(k->file_id) + " " +
                       std::to_string(at) + " " + pstring(k->me);
                runt_clear_pending_error();
            }
            out += " slots " + std::to_string(exec_busy_text_slots()) + " pending " +
                   std::to_string(exec_pending_operators()) + " loops " + std::to_string(exec_for_depth()) + "/" +
                   std::to_string(exec_while_depth());
            exec_reset_values();
            exec_reset_loop_stacks();
        }
    }
    for (VarTable *t : {vars_globals, vars_permanents}) {
        if (recursed) break;
        out += "|vars";
        for (int32_t i = 0; i < t->count; i++) {
            const VarEntry &e = t->entries[i];
            out += " " + pstring(e.name) + "[" + std::to_string(e.index) + "]" + std::to_string(e.type) + "=" +
                   (e.type == VAL_TEXT ? pstring(t->heap + e.value) : std::to_string(e.value));
        }
    }
    exec_forget_script(rec.tokens);
    vars_free_table(vars_globals);
    vars_free_table(vars_permanents);
    vars_globals = vars_permanents = nullptr;
    exec_statement_budget = 0;
    exec_use_forms = true;
    return out;
}

// The first three handlers by name, each sent as name() and name(2, "b").
inline std::vector<std::string> messages_of(const std::vector<uint8_t> &compiled) {
    std::vector<std::string> messages;
    const ScriptToken *t = reinterpret_cast<const ScriptToken *>(compiled.data());
    for (int32_t i = 0; tok_code(&t[i]) != TOK_END && messages.size() < 6; i++) {
        if (tok_code(&t[i]) != KW_CODE || tok_code(&t[i + 1]) != TOK_IDENT) continue;
        std::string name = pstring(tok_text(&t[i + 1]));
        messages.push_back(name + "()");
        messages.push_back(name + "(2, \"b\")");
    }
    return messages;
}

}  // namespace form_fuzz
