// The decoded form of compiled scripts: making and dropping it, the certain
// local slots, and the decoded expressions with their evaluator.
#include "form.h"

#include <memory>

#include "boat_keywords.h"
#include "exec.h"
#include "vars.h"

// Keeps one decoded form per token array, found by the array's address, and evaluates the
// expressions decoded in it. form_find has build work out handler ordinals and certain local slots
// up front, while form_decode_expr and form_stmt decode on first use and remember the outcome,
// failures included. form_eval checks that the frame in form_frame matches the request, then runs
// the tree; a false result hands the expression to the token walker. Tokens are borrowed, not
// copied, so form_drop has to run before their memory is released or reused.
FormFrame *form_frame;
bool exec_use_forms = true;

namespace {

// form_recent holds bare pointers to these forms. They stay good while other scripts are added,
// because the map owns each form through a pointer, and end when form_drop erases the entry.
std::unordered_map<const ScriptToken *, std::unique_ptr<ScriptForm>> forms;
enum { MAX_NAME = 15 };

// Names carry their length in byte 0 and have no terminator. Folding each character here lets the
// rest of the file compare names with plain ==.
std::string folded(const uint8_t *name) {
    std::string key(reinterpret_cast<const char *>(name + 1), name[0]);
    for (char &c : key) c = static_cast<char>(boat_fold(static_cast<uint8_t>(c)));
    return key;
}

// Stops at the last token even when no line end was found, so a caller that needs a real line end
// must test the token it gets back.
int32_t line_end(const ScriptForm &f, int32_t p) {
    while (p < f.count - 1 && tok_code(&f.tokens[p]) != TOK_EOL) p++;
    return p;
}

// A name declared in a handler's locals: certain at `slot` for every token
// after `from`.
struct Certain {
    std::string name;
    int16_t slot;
    int32_t from;
};

// The slot is the list's size before the insert, which mirrors the order in which locals are
// declared. Parameters a, b followed by `local a, c` give a 0, b 1 and c 2, since the repeated a
// takes no slot.
void add_certain(std::vector<Certain> &list, const uint8_t *name, int32_t from) {
    std::string key = folded(name);
    for (const Certain &c : list)
        if (c.name == key) return;  // declaring an existing name again keeps its entry
    list.push_back({key, static_cast<int16_t>(list.size()), from});
}

// True when no local of the handler in [code, end) can ever move: no
// `dumplocal`, and every `local` declares plain names only.
bool locals_stay_put(const ScriptForm &f, int32_t code, int32_t end) {
    for (int32_t i = code; i < end; i++) {
        int16_t c = tok_code(&f.tokens[i]);
        if (c == KW_DUMPLOCAL) return false;
        if (c != KW_LOCAL) continue;
        // q stands on a name and q + 1 on what follows it, so a step of 2 goes from name to name.
        // Anything but a comma or the line end after a name makes the whole handler uncertain.
        for (int32_t q = i + 1;; q += 2) {
            if (tok_code(&f.tokens[q]) != TOK_IDENT) return false;
            int16_t next = tok_code(&f.tokens[q + 1]);
            if (next == TOK_EOL) break;
            if (next != KW_COMMA) return false;
        }
    }
    return true;
}

// Fills slot_at for the handler whose `code` token is at `code`.
void find_certain_slots(ScriptForm &f, int32_t code, int32_t end) {
    const ScriptToken *t = f.tokens;
    // Each early return in this function leaves slot_at at -1 for the handler, which is correct
    // but slower: its names are then looked up at run time.
    if (tok_code(&t[code + 1]) != TOK_IDENT || tok_code(&t[code + 2]) != KW_LPAREN) return;
    if (!locals_stay_put(f, code, end)) return;
    std::vector<Certain> list;
    int32_t p = code + 3;
    if (tok_code(&t[p]) == KW_RPAREN) {
        p++;
    } else {
        for (;;) {
            if (tok_code(&t[p]) != TOK_IDENT || tok_text(&t[p])[0] > MAX_NAME) return;  // binding fails
            // Counting from the `code` token makes a parameter certain throughout the handler.
            add_certain(list, tok_text(&t[p]), code);
            p++;
            if (tok_code(&t[p]) == KW_COMMA) {
                p++;
                continue;
            }
            if (tok_code(&t[p]) != KW_RPAREN) return;
            p++;
            break;
        }
    }
    while (tok_code(&t[p]) == TOK_EOL) p++;
    // The first straight run of statements: every statement of it runs, in
    // order, before anything after it.
    for (;;) {
        int16_t c = tok_code(&t[p]);
        int32_t eol = line_end(f, p);
        if (c == KW_LOCAL) {
            bool too_long = false;
            // locals_stay_put has already proved that this line is names separated by single
            // commas, so the step of 2 lands only on names.
            for (int32_t q = p + 1; q < eol; q += 2) {
                if (tok_text(&t[q])[0] > MAX_NAME) {
                    too_long = true;  // the declaration fails and the handler ends
                    break;
                }
                // Certain only after the line end, so the names inside the declaration itself keep
                // -1.
                add_certain(list, tok_text(&t[q]), eol);
            }
            if (too_long) break;
        } else if (c == KW_FOR) {
            // Certain from the variable's own token: the `for` finds or
            // declares it there.
            if (tok_code(&t[p + 1]) == TOK_IDENT && tok_text(&t[p + 1])[0] <= MAX_NAME)
                add_certain(list, tok_text(&t[p + 1]), p);
            // The body of a `for` may run many times or not at all, so no later declaration can be
            // given a slot by counting.
            break;
        } else if (!(c == TOK_COMMENT || c == KW_GLOBAL || c == KW_PERMANENT || c == KW_DUMPGLOBAL ||
                     c == KW_DUMPPERMANENT || c == TOK_IDENT || (c >= 12000 && c <= 16103))) {
            // A `local` beyond this statement might be skipped at run time, which would shift the
            // slots of those after it, so the count stops here.
            break;
        }
        // line_end ran into the final token, so there is no further line.
        if (tok_code(&t[eol]) != TOK_EOL) break;
        p = eol;
        while (tok_code(&t[p]) == TOK_EOL) p++;
        if (p >= end) break;
    }
    // Every name the handler's locals can ever hold: its parameters, its
    // `local` names and its `for` variables. Any other name is never a local.
    std::vector<std::string> possible;
    for (const Certain &c : list) possible.push_back(c.name);
    for (int32_t i = code; i < end; i++) {
        int16_t c = tok_code(&t[i]);
        if (c == KW_LOCAL)
            for (int32_t q = i + 1; tok_code(&t[q]) == TOK_IDENT; q += 2) possible.push_back(folded(tok_text(&t[q])));
        else if (c == KW_FOR && tok_code(&t[i + 1]) == TOK_IDENT)
            possible.push_back(folded(tok_text(&t[i + 1])));
    }
    // Sorts the handler's identifiers into three kinds: a certain slot, FORM_NEVER_LOCAL, or -1
    // for a name that may or may not be a local when the token is reached.
    for (int32_t i = code; i < end; i++) {
        if (tok_code(&t[i]) != TOK_IDENT) continue;
        std::string key = folded(tok_text(&t[i]));
        bool found = false;
        for (const Certain &c : list) {
            // The comparison is strict: a `for` on token 30 is recorded with from = 30, so its
            // variable on token 31 is already certain.
            if (i > c.from && c.name == key) {
                f.slot_at[i] = c.slot;
                found = true;
                break;
            }
        }
        if (found) continue;
        bool local = false;
        for (const std::string &p : possible) local = local || p == key;
        if (!local) f.slot_at[i] = FORM_NEVER_LOCAL;
    }
}

// The tokens must end in TOK_END, which is counted as the last token. Expressions and statements
// are only marked unknown here and decoded when first asked for.
std::unique_ptr<ScriptForm> build(ScriptToken *tokens) {
    auto f = std::make_unique<ScriptForm>();
    f->tokens = tokens;
    int32_t n = 0;
    while (tok_code(&tokens[n]) != TOK_END) n++;
    f->count = n + 1;
    f->index_built = false;
    f->index_small = false;
    f->first_bad = nullptr;
    f->handler_of.assign(f->count, -1);
    f->slot_at.assign(f->count, -1);
    f->jump.assign(f->count, FORM_JUMP_UNKNOWN);
    f->expr_at.assign(f->count, FORM_EXPR_UNKNOWN);
    f->sent.assign(f->count, 0);
    // Zero initialisation gives the kind FORM_STMT_UNKNOWN, which is what makes form_stmt decode
    // the record later.
    FormStmt unknown{};
    unknown.handler = FORM_NO_HANDLER;
    f->stmt.assign(f->count, unknown);
    for (FormSendMemo &m : f->sends) m = {nullptr, {0}, nullptr, 0};
    std::vector<int32_t> codes;
    for (int32_t i = 0; i < f->count; i++) {
        if (tok_code(&tokens[i]) == KW_CODE) codes.push_back(i);
        // The `code` token is pushed before this line, so it belongs to its own handler. With
        // `code` at 4 and 20, tokens 0 to 3 get -1, 4 to 19 get 0, and those from 20 on get 1.
        f->handler_of[i] = static_cast<int32_t>(codes.size()) - 1;
    }
    for (size_t h = 0; h < codes.size(); h++)
        find_certain_slots(*f, codes[h], h + 1 < codes.size() ? codes[h + 1] : f->count - 1);
    return f;
}

// --- decoded expressions ---

constexpr int32_t MAX_DEPTH = 48;

// Binding strength by op - OP_SENTINEL, where a higher number binds tighter. The order must follow
// the operator codes.
const int8_t precedence[15] = {0, 6, 6, 7, 7, 2, 1, 5, 3, 3, 4, 4, 4, 4, 0};

// A precedence-climbing parser that appends children before their parent. Nodes refer to one
// another by index because push_back may move the vector. After a failure the position and depth
// are left as they are, since decode throws the whole attempt away.
struct Parser {
    ScriptForm &f;
    int32_t pos;
    int32_t depth = 0;
    int32_t pushes = 1;  // the evaluation's own sentinel
    bool ok = true;

    int16_t code() const { return tok_code(&f.tokens[pos]); }
    int32_t add(uint8_t kind, int16_t op, int32_t a, int32_t b) {
        f.nodes.push_back({kind, op, a, b});
        return static_cast<int32_t>(f.nodes.size()) - 1;
    }

    int32_t operand() {
        // Bounds the recursion here and in form_run_node, and refuses to read an operand from the
        // final token.
        if (++depth > MAX_DEPTH || pos >= f.count - 1) return fail();
        int32_t node = -1;
        switch (code()) {
        case TOK_NUMBER:
            node = add(FORM_NUMBER, 0, tok_value(&f.tokens[pos]), 0);
            pos++;
            break;
        case KW_TRUE:
        case KW_FALSE:
            node = add(FORM_LOGIC, 0, code() == KW_TRUE ? 1 : 0, 0);
            pos++;
            break;
        case KW_LPAREN: {
            // The index of the first token inside the parenthesis goes into the node, so that
            // evaluation can set ctx->current to it.
            int32_t inner = ++pos;
            pushes++;
            int32_t child = expression(1);
            if (!ok || code() != KW_RPAREN) return fail();
            pos++;
            node = add(FORM_PAREN, 0, child, inner);
            break;
        }
        case KW_NOT:
        case OP_SUB: {
            uint8_t kind = code() == KW_NOT ? FORM_NOT : FORM_NEG;
            pos++;
            // Takes one operand and not an expression, so a prefix binds tighter than any binary
            // operator: -a + b is (-a) + b.
            int32_t child = operand();
            if (!ok) return -1;
            node = add(kind, 0, child, 0);
            break;
        }
        case TOK_IDENT: {
            int16_t next = tok_code(&f.tokens[pos + 1]);
            if (next == KW_LPAREN || next == KW_LBRACKET) return fail();
            int16_t slot = f.slot_at[pos];
            // A slot node is read by index. A name node keeps its token for the lookup and a flag
            // of 1 when the search may skip the locals.
            node = slot >= 0 ? add(FORM_SLOT, 0, slot, pos) : add(FORM_NAME, 0, pos, slot == FORM_NEVER_LOCAL);
            pos++;
            break;
        }
        default:
            return fail();
        }
        depth--;
        return node;
    }

    int32_t expression(int min) {
        int32_t left = operand();
        while (ok) {
            int16_t op = code();
            // A token that is no operator ends the expression without an error; the caller learns
            // from the token count where it stopped.
            if (!tok_is_operator(op)) break;
            // The sentinel codes end in an error and `@` works on texts:
            // both are the walker's.
            if (op == OP_SENTINEL || op == OP_LAST || op == OP_CONCAT) return fail();
            int p = precedence[op - OP_SENTINEL];
            if (p < min) break;
            pos++;
            pushes++;
            // Asking for p + 1 on the right groups equal operators to the left: in 10 - 4 - 3 the
            // inner call returns just 4, and the loop builds (10 - 4) - 3.
            int32_t right = expression(p + 1);
            if (!ok) return -1;
            left = add(FORM_BINARY, op, left, right);
        }
        return left;
    }

    int32_t fail() {
        ok = false;
        return -1;
    }
};

int32_t decode(ScriptForm &f, int32_t at) {
    // Nodes of expressions decoded earlier lie below this mark, so cutting back to it after a
    // failure leaves their indexes valid.
    size_t mark = f.nodes.size();
    Parser p{f, at};
    int32_t root = p.expression(1);
    if (!p.ok) {
        f.nodes.resize(mark);
        return -1;
    }
    // The head: the tree, the tokens it covers, and the most operator-stack
    // entries the walker could hold for it.
    return p.add(FORM_HEAD, static_cast<int16_t>(p.pushes), root, p.pos - at);
}

}  // namespace

FormRecent form_recent[FORM_RECENT];

// The slow path of form_of. It overwrites whatever script shared this place in form_recent; that
// one is still in the map and is found again there.
ScriptForm *form_find(ScriptToken *tokens) {
    FormRecent &r = form_recent_of(tokens);
    auto found = forms.find(tokens);
    ScriptForm *f;
    if (found != forms.end()) {
        f = found->second.get();
    } else {
        auto made = build(tokens);
        f = made.get();
        forms.emplace(tokens, std::move(made));
    }
    r.tokens = tokens;
    r.form = f;
    return f;
}

void form_prepare(ScriptToken *tokens) { form_of(tokens); }

// The recent entry must go together with the form: a new script placed at the same address would
// otherwise be given the erased one. The place may belong to another script by now, hence the
// comparison.
void form_drop(const ScriptToken *tokens) {
    FormRecent &r = form_recent_of(tokens);
    if (r.tokens == tokens) r = {nullptr, nullptr};
    forms.erase(tokens);
}

int32_t form_count() { return static_cast<int32_t>(forms.size()); }

int32_t form_decode_expr(ScriptForm &f, int32_t at) {
    int32_t head = f.expr_at[at];
    if (head == FORM_EXPR_UNKNOWN) {
        head = decode(f, at);
        // Stored one higher than the node index so that 0 can mean unknown: node 6 is kept as 7
        // and returned as 6. A failure is kept as -1 and not tried again.
        head = head < 0 ? -1 : head + 1;
        f.expr_at[at] = head;
    }
    return head < 0 ? -1 : head - 1;
}

const FormStmt &form_stmt(ScriptForm &f, int32_t at) {
    // The reference stays good while form_expr adds nodes, because stmt got its full size in
    // build.
    FormStmt &s = f.stmt[at];
    if (s.kind != FORM_STMT_UNKNOWN) return s;
    // Set first, so that the early returns below record for good that the walker runs this
    // statement.
    s.kind = FORM_STMT_WALK;
    s.handler = FORM_NO_HANDLER;
    s.after = -1;
    const ScriptToken *t = f.tokens + at;
    int16_t code = tok_code(t);
    if (code == KW_ENDIF || code == KW_ENDFOR || code == KW_ENDWHILE) {
        s.kind = code == KW_ENDIF ? FORM_STMT_ENDIF : code == KW_ENDFOR ? FORM_STMT_ENDFOR : FORM_STMT_ENDWHILE;
        s.handler = f.handler_of[at];
        return s;
    }
    int32_t expr_at = -1;
    uint8_t kind = FORM_STMT_WALK;
    if (code == TOK_IDENT && tok_code(t + 1) == OP_EQ) {
        expr_at = at + 2;
        kind = f.slot_at[at] >= 0 ? FORM_STMT_ASSIGN : FORM_STMT_ASSIGN_NAME;
    } else if (code == KW_IF || code == KW_WHILE || code == KW_RETURN) {
        expr_at = at + 1;
        kind = code == KW_IF ? FORM_STMT_IF : code == KW_WHILE ? FORM_STMT_WHILE : FORM_STMT_RETURN;
    }
    if (expr_at < 0 || expr_at >= f.count) return s;
    int32_t head = form_expr(f, expr_at);
    if (head < 0) return s;
    s.kind = kind;
    s.handler = f.handler_of[at];
    s.slot = f.slot_at[at];
    s.pushes = f.nodes[head].op;
    s.expr = head;
    s.next = expr_at + f.nodes[head].b;
    s.after = -1;
    // For `x = x + 1` at token 10 the expression starts at 12 and next is 15. With line ends at 15
    // and 16, after is 17. If something else follows the expression on its line, after stays -1.
    if (tok_code(&f.tokens[s.next]) == TOK_EOL) {
        s.after = s.next;
        while (tok_code(&f.tokens[s.after]) == TOK_EOL) s.after++;
    }
    auto operand = [&](int32_t index, FormOperand &o) {
        const FormNode &n = f.nodes[index];
        if (n.kind != FORM_NUMBER && n.kind != FORM_LOGIC && n.kind != FORM_SLOT) return false;
        o = {n.kind, n.a};
        return true;
    };
    const FormNode &root = f.nodes[f.nodes[head].a];
    s.shape = FORM_SHAPE_TREE;
    // A failed pair may still have filled s.left, so the operands mean something only when shape
    // is LEAF or PAIR.
    if (operand(f.nodes[head].a, s.left))
        s.shape = FORM_SHAPE_LEAF;
    else if (root.kind == FORM_BINARY && operand(root.a, s.left) && operand(root.b, s.right)) {
        s.shape = FORM_SHAPE_PAIR;
        s.op = root.op;
    }
    s.fused = FORM_FUSED_NONE;
    // The left operand must be a slot: `i = i + 1` is fused, `i = 1 + i` stays an ordinary pair.
    // The line must also end there, since the fused step goes straight on to s.after.
    if (s.kind == FORM_STMT_ASSIGN && s.shape == FORM_SHAPE_PAIR && s.after >= 0 && s.left.kind == FORM_SLOT &&
        (s.right.kind == FORM_SLOT || s.right.kind == FORM_NUMBER) && (s.op == OP_ADD || s.op == OP_SUB))
        s.fused = s.op == OP_ADD ? FORM_FUSED_ADD : FORM_FUSED_SUB;
    return s;
}

bool form_run_node(const ScriptForm &f, int32_t index, ScriptContext *ctx, VarTable *locals, int16_t &type,
                   int32_t &value) {
    const FormNode &n = f.nodes[index];
    switch (n.kind) {
    case FORM_NUMBER:
    case FORM_LOGIC:
    case FORM_SLOT:
        return form_run_operand(f, index, ctx, locals, type, value);
    case FORM_NAME: {
        ScriptToken *t = &f.tokens[n.a];
        const uint8_t *name = tok_text(t);
        int32_t entry = 0;
        VarTable *table = nullptr;
        // Locals hide globals, and globals hide permanents. The local search is skipped when there
        // is no table or when the parser marked the name as never local.
        if (locals && !n.b && vars_find(locals, name, 0, &entry, t) == 0)
            table = locals;
        else if (vars_find(vars_globals, name, 0, &entry, t) == 0)
            table = vars_globals;
        else if (vars_find(vars_permanents, name, 0, &entry, t) == 0)
            table = vars_permanents;
        else
            return false;
        const VarEntry &e = table->entries[entry];
        if (e.type == VAL_TEXT) return false;
        type = e.type;
        value = e.value;
        return true;
    }
    case FORM_NEG:
        if (!form_run_operand(f, n.a, ctx, locals, type, value) || type != VAL_NUMBER) return false;
        // Unsigned arithmetic, because negating the smallest number would overflow a signed one;
        // here it gives itself.
        value = static_cast<int32_t>(0u - static_cast<uint32_t>(value));
        return true;
    case FORM_NOT:
        if (!form_run_operand(f, n.a, ctx, locals, type, value) || type != VAL_LOGIC) return false;
        value = value ? 0 : 1;
        return true;
    case FORM_PAREN:
        ctx->current = &f.tokens[n.b];
        return form_run_operand(f, n.a, ctx, locals, type, value);
    case FORM_BINARY: {
        int16_t lt, rt;
        int32_t l, r;
        if (!form_run_operand(f, n.a, ctx, locals, lt, l)) return false;
        if (lt == VAL_LOGIC && ((n.op == OP_OR && l == 1) || (n.op == OP_AND && l == 0))) {
            type = lt;  // the right side is never evaluated
            value = l;
            return true;
        }
        if (!form_run_operand(f, n.b, ctx, locals, rt, r)) return false;
        return form_apply(n.op, lt, l, rt, r, type, value);
    }
    default:
        return false;
    }
}

bool form_eval(ScriptContext *ctx, ScriptToken *first, VarTable *locals, ScriptValue *out, int32_t *count) {
    FormFrame *frame = form_frame;
    // Slot numbers are indexes into the table of the running handler, so an expression asked for
    // with another table cannot use them.
    if (!frame || frame->locals != locals) return false;
    ScriptForm &f = *frame->form;
    if (first < f.tokens || first >= f.tokens + f.count) return false;
    int32_t at = static_cast<int32_t>(first - f.tokens);
    // slot_at was worked out per handler, so the expression must belong to the one that is
    // running.
    if (f.handler_of[at] != frame->handler) return false;
    int32_t head = form_expr(f, at);
    if (head < 0) return false;
    const FormNode &h = f.nodes[head];
    // h.op is the parser's count of possible operator-stack entries. With 37 in use and 4 more
    // possible, 41 exceeds the limit of 40 and the walker takes over.
    if (exec_pending + h.op > FORM_STACK_LIMIT) return false;
    if (exec_stack_left() < EXEC_STACK_RESERVE + FORM_STACK_MARGIN) return false;
    ctx->current = first;
    int16_t type;
    int32_t value;
    if (!form_run(f, head, ctx, locals, type, value)) return false;
    // The result and the number of tokens covered are written only once the whole tree has run.
    val_set(out, type, value);
    *count = h.b;
    return true;
}
