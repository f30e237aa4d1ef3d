#pragma once
// The decoded form of a compiled script: what the interpreter would
// otherwise work out again on every pass over the tokens.
//
// A form is made once per compiled script, when the script enters the
// script cache (or on its first send, for scripts run from elsewhere), and
// dropped with it (exec_forget_script). It holds, by token index:
//   - the handler each token belongs to, and the handler index by name;
//   - the local slot of an identifier where the declarations make it certain
//     (below), so reads and stores go straight to the entry;
//   - the resolved targets of `if`, `else`, `while`, `for`, `case` and
//     `default` jumps, filled in the first time each statement runs;
//   - expressions over numbers, logic values and plain variables, parsed
//     into small trees with their number literals read, run without the
//     evaluator's token walk.
// The tokens stay the reference: every statement and expression the form
// does not cover (texts, calls, arrays, declarations...) runs through the
// token walker as before, and a decoded expression that meets anything it
// does not handle (a text value, an unknown variable, a type error, a
// division by zero) gives up before it has changed anything, and the walker
// evaluates the expression from its start. Results, side effects, error
// codes and error positions are therefore those of the token walker.
//
// A local slot is certain when the handler never discards a local
// (`dumplocal`) and declares locals only by plain names (no computed names,
// no arrays), so no entry ever moves; then the parameters, and the `local`
// and `for` declarations of the handler's first straight run of statements
// (up to its first control statement, a leading `for` included), sit at the
// slots they were declared in for the rest of the handler.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "script_types.h"

struct FormNode {
    uint8_t kind;
    int16_t op;     // binary operator code
    int32_t a, b;   // by kind: value, slot, token index or child nodes
};

struct ScriptForm {
    ScriptToken *tokens;
    int32_t count;  // tokens including the final TOK_END

    // Handler lookup by folded name (built on the first send, as the code
    // distances it fills in are the sender's to fill).
    bool index_built;
    bool index_small;  // too few handlers to be worth an index
    std::unordered_map<std::string, ScriptToken *> first;
    ScriptToken *first_bad;

    std::vector<int32_t> handler_of;  // ordinal of the handler holding each token, -1 before the first
    std::vector<int16_t> slot_at;     // certain local slot of an identifier token, -1 none
    std::vector<int32_t> jump;        // resolved jump of a statement token (FORM_JUMP_*)
    std::vector<int32_t> expr_at;     // decoded expression starting at a token (FORM_EXPR_*)
    std::vector<FormNode> nodes;
};

enum : int32_t {
    FORM_JUMP_UNKNOWN = INT32_MIN,  // else a token index, or -error
    FORM_EXPR_UNKNOWN = 0,          // else -1 (not decodable) or node index + 1
};

// The running handler whose locals the decoded expressions may read.
struct FormFrame {
    ScriptForm *form;
    int32_t handler;
    VarTable *locals;
};
extern FormFrame *form_frame;

// True (the default) runs scripts through their decoded forms; false keeps
// the token walker alone, for comparison in tests.
extern bool exec_use_forms;

// The form of a compiled script, made on first use.
ScriptForm *form_of(ScriptToken *tokens);
// Makes the form of a script now (when it enters the cache).
void form_prepare(ScriptToken *tokens);
void form_drop(const ScriptToken *tokens);
int32_t form_count();

// Evaluates the expression at `first` through the running handler's form
// when it is decodable there; false leaves everything as it was, for the
// token walker to evaluate.
bool form_eval(ScriptContext *ctx, ScriptToken *first, VarTable *locals, ScriptValue *out, int32_t *count);
