#pragma once
// Script values and text slots, the expression evaluator, message sending and
// the statement interpreter.
#include <cstdint>
#include <string>

#include "script_types.h"

// --- values and text slots ---
void exec_init_values();
void exec_free_values();
// Frees every text slot, empties the evaluator's stacks (idle pass only).
void exec_reset_values();
ScriptError exec_new_text_value(const uint8_t *text, ScriptValue *out);
// Same from raw bytes (len <= 255).
ScriptError exec_new_text_bytes(const uint8_t *bytes, int32_t len, ScriptValue *out);
ScriptError exec_take_text_value(const ScriptValue *value, uint8_t *out);
// What a new text taken again at once leaves behind, without the copies:
// the next search starts past the slot it would have had; 54 when no slot
// is free.
ScriptError exec_pass_text_slot();
// The PString held by the text value's slot, without taking it.
const uint8_t *exec_peek_text_value(const ScriptValue *value);
// Number of busy text slots (for tests and the debugger).
int32_t exec_busy_text_slots();

ScriptError exec_token_name(const ScriptToken *t, uint8_t *out);
ScriptError exec_plain_name(const ScriptToken *t, uint8_t *out);
ScriptError exec_get_handler_name(const ScriptToken *t, uint8_t *out);
ScriptError exec_same_token_name(const ScriptToken *a, const ScriptToken *b, int16_t *equal);

// --- evaluator ---
ScriptError exec_eval_expression(ScriptContext *ctx, ScriptToken *first, VarTable *locals, ScriptValue *out,
                                 int32_t *count);
// The same without asking the running handler's decoded form: for an
// expression its form is known not to decode.
ScriptError exec_eval_expression_walked(ScriptContext *ctx, ScriptToken *first, VarTable *locals, ScriptValue *out,
                                        int32_t *count);
ScriptError exec_eval_operand(ScriptContext *ctx, ScriptToken *t, VarTable *locals, ScriptValue *out,
                              int32_t *count);
// Reads the text literal at `t` into `out` as evaluating it alone and taking
// the text value would: the same checks and errors, the current token at
// `t`, the text slots left as that would leave them.
ScriptError exec_read_text_literal(ScriptContext *ctx, ScriptToken *t, uint8_t *out);
ScriptError exec_skip_operand(ScriptContext *ctx, ScriptToken *t, int32_t *count);
ScriptError exec_skip_call(ScriptContext *ctx, ScriptToken *t, int32_t *count);
// Number of operator-stack entries in use across all evaluations.
int32_t exec_pending_operators();

// --- message sending and statements ---
// Delivers the message whose name token is `message` along the chain that
// starts at `chain`. result is null when no result is wanted.
ScriptError exec_send_message(ScriptContext *chain, ScriptContext *caller, ScriptToken *message,
                              VarTable *caller_locals, ScriptValue *result, int32_t *count);
ScriptError exec_run_statements(ScriptContext *ctx, ScriptToken *body, VarTable *locals, ScriptValue *result);
// The debugger: while armed (a breakpoint exists or a step is asked for)
// the interpreter calls the hook before each statement with the running
// context, the statement's first token and the locals; a non-zero answer
// stops the handler with that error. The depth is the nesting of handler
// bodies running now (0 between events).
extern bool exec_debug_armed;
extern ScriptError (*exec_break_hook)(ScriptContext *ctx, ScriptToken *token, VarTable *locals);
extern int32_t exec_handler_depth;
ScriptError exec_declare_variables(ScriptContext *ctx, ScriptToken *keyword, VarTable *locals, VarTable *target,
                                   int32_t *count);
ScriptError exec_dump_variables(ScriptContext *ctx, ScriptToken *keyword, VarTable *locals, VarTable *target,
                                int32_t *count);
// Compiles a message text and delivers it along the chain with a
// pseudo-context as the caller (file id -1, me and target the handler name,
// the given title), no locals. 38 when the text does not compile.
ScriptError exec_send_text(ScriptContext *chain, const uint8_t *text, int32_t length, const char *title,
                           ScriptValue *result);
// Whether a record of the chain (up to its last) has a handler for the
// message, without running anything.
bool exec_chain_has_handler(ScriptContext *chain, ScriptToken *message);
// The handler name of a message text: the text before the first '(', at
// most 15 characters, into a PString.
void exec_message_handler_name(const uint8_t *text, int32_t length, uint8_t *out);
void exec_init_event_names();
bool exec_is_event_name(const uint8_t *name);
void exec_reset_loop_stacks();
// When above 0, the number of statements handlers may still run (all of them
// together) before the next stops with 53, as if Escape were held: a bound
// for tools and fuzz targets that run arbitrary scripts. 0 means no bound.
extern int64_t exec_statement_budget;
int32_t exec_for_depth();
int32_t exec_while_depth();

// The minimum of machine stack a recursive step needs.
enum { EXEC_STACK_RESERVE = 10240 };
// Bytes of machine stack left, by the memory layer's measure (its stack
// base), computed from one reference reading so the hot paths need no call.
int32_t exec_stack_left_first();
extern const char *exec_stack_reference;
extern int32_t exec_stack_reference_left;
inline int32_t exec_stack_left() {
    if (!exec_stack_reference) return exec_stack_left_first();
    const char *here = static_cast<const char *>(__builtin_frame_address(0));
    return exec_stack_reference_left - static_cast<int32_t>(exec_stack_reference - here);
}
// Drops what the runtime keeps about a compiled script (its handler index)
// before the script's memory is freed or reused.
void exec_forget_script(const ScriptToken *tokens);

// Checks a compiled script without running it, as the interpreter will read
// it: every handler closed by `endcode`, every `if`, `while`, `for` and
// `switch` closed inside its handler, `else` inside an `if`; the expressions
// of assignments, `if`, `while` and `return`, and the calls of statements,
// setters and handlers, skipped by the evaluator to the end of their line;
// a line that starts with a word that is no statement and no assignment is
// refused. False with the token it stopped at and the reason.
bool exec_check_script(ScriptToken *tokens, int32_t *fault_token, std::string *reason);
