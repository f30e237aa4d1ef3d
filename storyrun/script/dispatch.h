#pragma once
// Statement and function dispatch: two tables indexed by keyword code, filled
// by registration so that every module plugs in its own handlers.
#include <cstdint>

#include "script_types.h"

// args is the token after the keyword's '('; a handler without arguments
// receives the ')' and reports a count of 0.
typedef ScriptError (*StatementHandler)(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count);
typedef ScriptError (*FunctionHandler)(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                                       int32_t *count);

// Statements 12001-12141 and property setters 16001-16102. Each code has one
// owner: registering a code that already has a handler, or a code outside
// the table, stops with ERR_LOGIC, so no subsystem silently replaces
// another's handler.
void coma_register_statement(int16_t code, StatementHandler handler);
// Functions 20001-20187 and property getters 16001-16102, the same way.
void funx_register_function(int16_t code, FunctionHandler handler);
// For tests only: puts a handler (or null) in place of whatever the code
// has, and gives back what was there so the test can put it back.
StatementHandler coma_replace_statement(int16_t code, StatementHandler handler);
FunctionHandler funx_replace_function(int16_t code, FunctionHandler handler);
StatementHandler coma_statement_handler(int16_t code);
FunctionHandler funx_function_handler(int16_t code);

ScriptError coma_call_statement(ScriptContext *ctx, ScriptToken *keyword, VarTable *locals, int32_t *count);
ScriptError funx_call_function(ScriptContext *ctx, ScriptToken *keyword, VarTable *locals, ScriptValue *out,
                               int32_t *count);

ScriptError funx_parse_variable_ref(ScriptContext *ctx, ScriptToken *t, VarTable *locals, uint8_t *name,
                                    int16_t *element, int32_t *count);
ScriptError funx_eval_two_args(ScriptContext *ctx, ScriptToken *first, VarTable *locals, ScriptValue *a,
                               ScriptValue *b, int32_t *count);
ScriptError funx_eval_three_args(ScriptContext *ctx, ScriptToken *first, VarTable *locals, ScriptValue *a,
                                 ScriptValue *b, ScriptValue *c, int32_t *count);
ScriptError funx_eval_four_args(ScriptContext *ctx, ScriptToken *first, VarTable *locals, ScriptValue *a,
                                ScriptValue *b, ScriptValue *c, ScriptValue *d, int32_t *count);
// n comma-separated expressions into values[0..n).
ScriptError funx_eval_args(ScriptContext *ctx, ScriptToken *first, VarTable *locals, ScriptValue *values, int n,
                           int32_t *count);
