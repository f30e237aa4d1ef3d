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
#include "vars.h"

struct FormNode {
    uint8_t kind;
    int16_t op;     // binary operator code
    int32_t a, b;   // by kind: value, slot, token index or child nodes
};

enum : uint8_t { FORM_HEAD, FORM_NUMBER, FORM_LOGIC, FORM_SLOT, FORM_NAME, FORM_NEG, FORM_NOT, FORM_PAREN,
                 FORM_BINARY };

// A statement decoded for the interpreter's fast path: an assignment (to a
// certain local slot, or to a name looked up as the walker does), an `if`, a
// `while` or a `return`, each with its decoded expression; and the
// `endif`, `endfor` and `endwhile` that close them. Anything else (or a decoded statement that would fail) runs
// through the walker. The common expression shapes, a single operand or an
// operator over two operands that are numbers, logic values or certain
// locals, are held in the record itself.
enum : uint8_t { FORM_STMT_UNKNOWN, FORM_STMT_WALK, FORM_STMT_ENDIF, FORM_STMT_ENDFOR, FORM_STMT_ENDWHILE,
                 FORM_STMT_ASSIGN, FORM_STMT_ASSIGN_NAME, FORM_STMT_IF, FORM_STMT_WHILE, FORM_STMT_RETURN };
constexpr int32_t FORM_NO_HANDLER = INT32_MIN;
enum : uint8_t { FORM_SHAPE_TREE, FORM_SHAPE_LEAF, FORM_SHAPE_PAIR };
struct FormOperand {
    uint8_t kind;  // FORM_NUMBER, FORM_LOGIC or FORM_SLOT
    int32_t value;
};
// An assignment of a sum or a difference of a certain local and a certain
// local or a number to a certain local, its line ending there: the shape of
// a loop's counting statements, run by the interpreter in one step.
enum : uint8_t { FORM_FUSED_NONE, FORM_FUSED_ADD, FORM_FUSED_SUB };
struct FormStmt {
    uint8_t kind;
    uint8_t shape;
    uint8_t fused;
    int16_t op;       // the operator of a pair
    int16_t slot;     // the assigned local
    int16_t pushes;   // operator-stack entries the walker could use
    int32_t handler;  // the handler holding the statement (FORM_NO_HANDLER: the walker's)
    FormOperand left, right;
    int32_t expr;  // head node of the expression
    int32_t next;   // token index after the expression
    int32_t after;  // the next statement's token when `next` ends the line, else -1
};

// What a message sent to the script found: its handler, or none, or the
// error of the search.
struct FormSendMemo {
    const ScriptToken *message;
    uint8_t name[16];
    ScriptToken *handler;
    int16_t error;
};
enum { FORM_SEND_MEMOS = 32 };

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
    std::vector<int16_t> slot_at;     // certain local slot of an identifier token, -1 none, or
                                      // FORM_NEVER_LOCAL
    std::vector<int32_t> jump;        // resolved jump of a statement token (FORM_JUMP_*)
    std::vector<int32_t> expr_at;     // decoded expression starting at a token (FORM_EXPR_*)
    std::vector<FormStmt> stmt;       // decoded statement starting at a token
    std::vector<FormNode> nodes;
    std::vector<int32_t> sent;  // of a message token: its token count x 2 + 1 for an event name, 0 unknown
    FormSendMemo sends[FORM_SEND_MEMOS];
};

// An identifier that names no local of its handler, ever: lookups start at
// the globals.
constexpr int16_t FORM_NEVER_LOCAL = -2;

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

// The form of a compiled script, made on first use. The forms found last
// are kept by address: sends to one chain look the same scripts up again and
// again.
struct FormRecent {
    const ScriptToken *tokens;
    ScriptForm *form;
};
enum { FORM_RECENT = 64 };
extern FormRecent form_recent[FORM_RECENT];
inline FormRecent &form_recent_of(const ScriptToken *tokens) {
    uintptr_t a = reinterpret_cast<uintptr_t>(tokens);
    return form_recent[((a >> 4) ^ (a >> 10)) % FORM_RECENT];
}
ScriptForm *form_find(ScriptToken *tokens);
inline ScriptForm *form_of(ScriptToken *tokens) {
    FormRecent &r = form_recent_of(tokens);
    return r.tokens == tokens ? r.form : form_find(tokens);
}
// Makes the form of a script now (when it enters the cache).
void form_prepare(ScriptToken *tokens);
void form_drop(const ScriptToken *tokens);
int32_t form_count();

// The head node of the decoded expression at token `at`, or -1.
int32_t form_decode_expr(ScriptForm &form, int32_t at);
inline int32_t form_expr(ScriptForm &form, int32_t at) {
    int32_t head = form.expr_at[at];
    if (head > 0) return head - 1;
    return head < 0 ? -1 : form_decode_expr(form, at);
}
// The statement at token `at`, decoded on first use.
const FormStmt &form_stmt(ScriptForm &form, int32_t at);

// The operator-stack entries in use by the evaluator (exec_eval.cpp), and
// the most a decoded expression may find in use: where the walker could run
// out of operator stack, the walker runs.
extern int32_t exec_pending;
constexpr int32_t FORM_STACK_LIMIT = 40, FORM_STACK_MARGIN = 32768;

// Runs node `index`; false (with nothing changed) where the walker must.
bool form_run_node(const ScriptForm &f, int32_t index, ScriptContext *ctx, VarTable *locals, int16_t &type,
                   int32_t &value);

inline bool form_apply(int16_t op, int16_t lt, int32_t l, int16_t rt, int32_t r, int16_t &type, int32_t &value) {
    if (op == OP_AND || op == OP_OR) {
        if (lt != VAL_LOGIC || rt != VAL_LOGIC) return false;
        type = VAL_LOGIC;
        value = op == OP_AND ? ((l && r) ? 1 : 0) : ((l || r) ? 1 : 0);
        return true;
    }
    if (op == OP_EQ || op == OP_NE) {
        bool equal = lt == rt && l == r;
        type = VAL_LOGIC;
        value = (op == OP_EQ) == equal ? 1 : 0;
        return true;
    }
    if (lt != VAL_NUMBER || rt != VAL_NUMBER) return false;
    uint32_t ul = static_cast<uint32_t>(l), ur = static_cast<uint32_t>(r);
    type = VAL_NUMBER;
    switch (op) {
    case OP_ADD: value = static_cast<int32_t>(ul + ur); return true;
    case OP_SUB: value = static_cast<int32_t>(ul - ur); return true;
    case OP_MUL: value = static_cast<int32_t>(ul * ur); return true;
    case OP_DIV:
        if (r == 0) return false;
        // The one quotient that does not fit gives the dividend back.
        value = r == -1 ? static_cast<int32_t>(0u - ul) : l / r;
        return true;
    default: break;
    }
    type = VAL_LOGIC;
    switch (op) {
    case OP_GT: value = l > r; return true;
    case OP_LT: value = l < r; return true;
    case OP_GE: value = l >= r; return true;
    case OP_LE: value = l <= r; return true;
    default: return false;
    }
}

// A number, a logic value or a certain local, read in line; false for other
// nodes.
inline bool form_leaf(const FormNode &n, const VarTable *locals, int16_t &type, int32_t &value, bool &ok) {
    switch (n.kind) {
    case FORM_NUMBER:
        type = VAL_NUMBER;
        value = n.a;
        return true;
    case FORM_LOGIC:
        type = VAL_LOGIC;
        value = n.a;
        return true;
    case FORM_SLOT: {
        if (n.a >= locals->count) {
            ok = false;
            return true;
        }
        const VarEntry &e = locals->entries[n.a];
        type = e.type;
        value = e.value;
        ok = e.type != VAL_TEXT;
        return true;
    }
    default:
        return false;
    }
}

inline bool form_run_operand(const ScriptForm &f, int32_t index, ScriptContext *ctx, VarTable *locals,
                             int16_t &type, int32_t &value) {
    bool ok = true;
    if (form_leaf(f.nodes[index], locals, type, value, ok)) return ok;
    return form_run_node(f, index, ctx, locals, type, value);
}

// An operand, with an operator over two leaves run in line too.
__attribute__((always_inline)) inline bool form_run_child(const ScriptForm &f, int32_t index, ScriptContext *ctx,
                                                          VarTable *locals, int16_t &type, int32_t &value) {
    const FormNode &n = f.nodes[index];
    bool ok = true;
    if (form_leaf(n, locals, type, value, ok)) return ok;
    if (n.kind == FORM_BINARY) {
        const FormNode &a = f.nodes[n.a], &b = f.nodes[n.b];
        int16_t lt, rt;
        int32_t l, r;
        bool lok = true, rok = true;
        if (form_leaf(a, locals, lt, l, lok)) {
            if (!lok) return false;
            if (lt == VAL_LOGIC && ((n.op == OP_OR && l == 1) || (n.op == OP_AND && l == 0))) {
                type = lt;  // the right side is never evaluated
                value = l;
                return true;
            }
            if (form_leaf(b, locals, rt, r, rok)) return rok && form_apply(n.op, lt, l, rt, r, type, value);
        }
    }
    return form_run_node(f, index, ctx, locals, type, value);
}

// Runs the decoded expression with head node `head`: the common shapes (a
// leaf, an operator over two leaves, or over two such operators) in line.
__attribute__((always_inline)) inline bool form_run(const ScriptForm &f, int32_t head, ScriptContext *ctx, VarTable *locals, int16_t &type,
                     int32_t &value) {
    const FormNode &root = f.nodes[f.nodes[head].a];
    if (root.kind != FORM_BINARY) return form_run_operand(f, f.nodes[head].a, ctx, locals, type, value);
    int16_t lt, rt;
    int32_t l, r;
    if (!form_run_child(f, root.a, ctx, locals, lt, l)) return false;
    if (lt == VAL_LOGIC && ((root.op == OP_OR && l == 1) || (root.op == OP_AND && l == 0))) {
        type = lt;  // the right side is never evaluated
        value = l;
        return true;
    }
    if (!form_run_child(f, root.b, ctx, locals, rt, r)) return false;
    return form_apply(root.op, lt, l, rt, r, type, value);
}

__attribute__((always_inline)) inline bool form_fetch(const FormOperand &o, const VarTable *locals, int16_t &type,
                                                     int32_t &value) {
    if (o.kind != FORM_SLOT) {
        type = o.kind == FORM_NUMBER ? VAL_NUMBER : VAL_LOGIC;
        value = o.value;
        return true;
    }
    if (o.value >= locals->count) return false;
    const VarEntry &e = locals->entries[o.value];
    type = e.type;
    value = e.value;
    return e.type != VAL_TEXT;
}

// Runs the expression of a decoded statement.
__attribute__((always_inline)) inline bool form_run_stmt(const ScriptForm &f, const FormStmt &st, ScriptContext *ctx,
                                                         VarTable *locals, int16_t &type, int32_t &value) {
    if (st.shape == FORM_SHAPE_LEAF) return form_fetch(st.left, locals, type, value);
    if (st.shape == FORM_SHAPE_TREE) return form_run(f, st.expr, ctx, locals, type, value);
    int16_t lt, rt;
    int32_t l, r;
    if (!form_fetch(st.left, locals, lt, l)) return false;
    if (lt == VAL_LOGIC && ((st.op == OP_OR && l == 1) || (st.op == OP_AND && l == 0))) {
        type = lt;  // the right side is never evaluated
        value = l;
        return true;
    }
    if (!form_fetch(st.right, locals, rt, r)) return false;
    return form_apply(st.op, lt, l, rt, r, type, value);
}

// Evaluates the expression at `first` through the running handler's form
// when it is decodable there; false leaves everything as it was, for the
// token walker to evaluate.
bool form_eval(ScriptContext *ctx, ScriptToken *first, VarTable *locals, ScriptValue *out, int32_t *count);
