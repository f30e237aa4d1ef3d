// Message sending along a chain of scripts: handler lookup through the cached
// `code` distances, argument binding into a fresh locals table.
#include <cstring>
#include <string>
#include <unordered_map>

#include "boat_keywords.h"
#include "exec.h"
#include "form.h"
#include "runt.h"
#include "vars.h"

namespace {

const char *const event_names[32] = {
    "opencast",   "openactor",  "closecast", "closeactor", "openflat",   "openstage", "closeflat",
    "closestage", "endwalk",    "endturn",   "openshop",   "openprop",   "closeshop", "closeprop",
    "openpuppet", "closepuppet", "menustate", "boot",      "idle",       "menuselect", "keydown",
    "keyup",      "keyrepeat",  "mousedown", "openset",    "openscene",  "closeset",  "closescene",
    "endanim",    "endroad",    "mouseup",   "mousemove",
};
uint8_t event_pstrings[32][16];
bool events_ready;

// Distance from a `code` token to the next one, computed once and kept in the
// token: 0 not yet known, -1 none further.
ScriptToken *next_code(ScriptToken *code) {
    int32_t distance = tok_value(code);
    if (distance == 0) {
        ScriptToken *p = code + 1;
        while (tok_code(p) != KW_CODE && tok_code(p) != TOK_END) p++;
        distance = tok_code(p) == KW_CODE ? static_cast<int32_t>(p - code) : -1;
        tok_set_value(code, distance);
    }
    return distance < 0 ? nullptr : code + distance;
}

ScriptToken *first_code(ScriptToken *tokens) {
    for (ScriptToken *p = tokens;; p++) {
        int16_t c = tok_code(p);
        if (c == KW_CODE) return p;
        if (c == TOK_END) return nullptr;
    }
}

std::string folded_key(const uint8_t *name) {
    std::string key(reinterpret_cast<const char *>(name + 1), name[0]);
    for (char &c : key) c = static_cast<char>(boat_fold(static_cast<uint8_t>(c)));
    return key;
}

enum { INDEX_MIN_HANDLERS = 8 };

// The form's index of the script's handlers: the first `code` token for
// each folded name, and the first `code` token not followed by a name (where
// the scan would stop with 14). It gives exactly what the scan below gives,
// and its building fills in every `code` distance the scan would store.
ScriptForm &index_of(ScriptToken *tokens) {
    ScriptForm &index = *form_of(tokens);
    if (index.index_built) return index;
    index.index_built = true;
    int32_t count = 0;
    for (ScriptToken *code = first_code(tokens); code; code = next_code(code)) count++;
    if (count < INDEX_MIN_HANDLERS) {
        index.index_small = true;
        return index;
    }
    for (ScriptToken *code = first_code(tokens); code; code = next_code(code)) {
        if (tok_code(code + 1) != TOK_IDENT) {
            if (!index.first_bad) index.first_bad = code;
            continue;
        }
        index.first.emplace(folded_key(tok_text(code + 1)), code);
    }
    return index;
}

// Finds `code name(` for the message's name in one script. 0 with *handler
// null when the script has no such handler.
ScriptError search_handler(ScriptToken *tokens, ScriptToken *message, ScriptToken **handler) {
    *handler = nullptr;
    ScriptForm &index = index_of(tokens);
    if (!index.index_small) {
        if (tok_code(message) != TOK_IDENT) return SERR_BAD_ARGUMENT_TYPE;  // the index is never empty
        auto match = index.first.find(folded_key(tok_text(message)));
        ScriptToken *code = match == index.first.end() ? nullptr : match->second;
        if (index.first_bad && (!code || index.first_bad < code)) return SERR_BAD_ARGUMENT_TYPE;
        *handler = code;
        return 0;
    }
    for (ScriptToken *code = first_code(tokens); code; code = next_code(code)) {
        int16_t equal = 0;
        ScriptError err = exec_same_token_name(code + 1, message, &equal);
        if (err) return err;
        if (equal) {
            *handler = code;
            return 0;
        }
    }
    return 0;
}

// search_handler through the script form's memory of the messages sent to
// it: the outcome depends on the script and the message's name alone, and a
// memo is taken only when its name is the message's name.
ScriptError find_handler(ScriptToken *tokens, ScriptToken *message, ScriptToken **handler) {
    const uint8_t *name = tok_code(message) == TOK_IDENT ? tok_text(message) : nullptr;
    if (!name || name[0] >= sizeof(FormSendMemo::name)) return search_handler(tokens, message, handler);
    ScriptForm &form = *form_of(tokens);
    FormSendMemo &memo = form.sends[(reinterpret_cast<uintptr_t>(message) >> 3) % FORM_SEND_MEMOS];
    bool same = memo.message == message;
    for (int i = 0; same && i <= name[0]; i++) same = memo.name[i] == name[i];
    if (same) {
        *handler = memo.handler;
        return memo.error;
    }
    ScriptError err = search_handler(tokens, message, handler);
    memo.message = message;
    std::memcpy(memo.name, name, name[0] + 1u);
    memo.handler = *handler;
    memo.error = err;
    return err;
}

// Binds the message's arguments to the handler's parameters. On success
// *body is the first token of the handler's statements.
ScriptError bind_arguments(ScriptContext *caller, VarTable *caller_locals, ScriptToken *handler,
                           ScriptToken *message, VarTable *locals, ScriptToken **body) {
    ScriptToken *h = handler + 2;  // after `code name`
    ScriptToken *m = message + 1;
    if (tok_code(h) != KW_LPAREN || tok_code(m) != KW_LPAREN) return SERR_EXPECTED_PAREN;
    if (tok_code(h + 1) == KW_RPAREN) {
        h++;
        m++;
    } else {
        for (;;) {
            h++;
            m++;
            if (tok_code(h) != TOK_IDENT) return SERR_BAD_ARGUMENT_TYPE;
            const uint8_t *name = tok_text(h);
            int32_t entry = 0;
            ScriptError err = vars_declare(locals, name, 0, &entry, nullptr);
            if (err) return err;
            ScriptValue value;
            int32_t n = 0;
            err = exec_eval_expression(caller, m, caller_locals, &value, &n);
            if (err) return err;
            m += n;
            vars_set_fast(locals, entry, &value);
            h++;
            int16_t hc = tok_code(h);
            if (hc == KW_COMMA) {
                if (tok_code(m) != KW_COMMA) return SERR_EXPECTED_COMMA;
                continue;
            }
            if (hc == KW_RPAREN) break;
            return SERR_EXPECTED_PAREN;
        }
    }
    h++;
    while (tok_code(h) == TOK_EOL) h++;
    if (tok_code(m) != KW_RPAREN) return SERR_EXPECTED_PAREN;
    *body = h;
    return 0;
}

}  // namespace

void exec_forget_script(const ScriptToken *tokens) { form_drop(tokens); }

void exec_init_event_names() {
    for (int i = 0; i < 32; i++) {
        size_t len = std::strlen(event_names[i]);
        event_pstrings[i][0] = static_cast<uint8_t>(len);
        std::memcpy(event_pstrings[i] + 1, event_names[i], len);
    }
    events_ready = true;
}

bool exec_is_event_name(const uint8_t *name) {
    if (!events_ready) exec_init_event_names();
    // Every event name is 4 to 11 letters long and begins with one of these.
    if (name[0] < 4 || name[0] > 11) return false;
    uint8_t c = boat_fold(name[1]);
    if (c != 'o' && c != 'c' && c != 'e' && c != 'm' && c != 'b' && c != 'i' && c != 'k') return false;
    for (auto &e : event_pstrings)
        if (boat_equal_nocase(e + 1, e[0], name + 1, name[0])) return true;
    return false;
}

ScriptError exec_send_message(ScriptContext *chain, ScriptContext *caller, ScriptToken *message,
                              VarTable *caller_locals, ScriptValue *result, int32_t *count) {
    if (exec_stack_left() < EXEC_STACK_RESERVE) return SERR_TOO_MUCH_RECURSION;

    // The message's length and whether it names an event depend on its
    // tokens alone: a message in the running handler's script keeps them in
    // the script's form.
    int32_t *known = nullptr;
    if (form_frame) {
        ScriptForm &f = *form_frame->form;
        if (message >= f.tokens && message < f.tokens + f.count) known = &f.sent[message - f.tokens];
    }
    bool is_event;
    if (known && *known) {
        *count = *known >> 1;
        is_event = *known & 1;
    } else {
        int32_t depth = 0;
        ScriptToken *p = message;
        for (;; p++) {
            int16_t c = tok_code(p);
            if (c == TOK_EOL || c == TOK_END) {
                caller->current = p;
                return SERR_EXPECTED_PAREN;
            }
            if (c == KW_LPAREN) depth++;
            if (c == KW_RPAREN && --depth <= 0) break;
        }
        *count = static_cast<int32_t>(p - message) + 1;
        is_event = tok_code(message) == TOK_IDENT && exec_is_event_name(tok_text(message));
        if (known) *known = *count * 2 + (is_event ? 1 : 0);
    }

    for (ScriptContext *rec = chain;; rec++) {
        ScriptToken *handler = nullptr;
        ScriptError err = find_handler(rec->tokens, message, &handler);
        if (!err && handler) {
            VarTable *locals = nullptr;
            vars_new_table(&locals);
            ScriptToken *body = nullptr;
            err = bind_arguments(caller, caller_locals, handler, message, locals, &body);
            rec->current = handler;
            if (!err) err = exec_run_statements(rec, body, locals, result);
            vars_free_table(locals);
        } else if (!err) {
            err = SERR_NO_HANDLER;
        }
        if (err == 0) return 0;
        if (err == SERR_NO_HANDLER) {
            if (!rec->last) continue;
            if (is_event) return 0;
            caller->result = SERR_NO_HANDLER;
            caller->current = message;
            runt_keep_first_error(caller);
            return SERR_NO_HANDLER;
        }
        rec->result = err;
        runt_keep_first_error(rec);
        return err;
    }
}

bool exec_chain_has_handler(ScriptContext *chain, ScriptToken *message) {
    for (ScriptContext *rec = chain;; rec++) {
        ScriptToken *handler = nullptr;
        if (find_handler(rec->tokens, message, &handler) == 0 && handler) return true;
        if (rec->last) return false;
    }
}

void exec_message_handler_name(const uint8_t *text, int32_t length, uint8_t *out) {
    int32_t n = 0;
    while (n < length && text[n] != '(') n++;
    if (n > 15) n = 15;
    out[0] = static_cast<uint8_t>(n);
    std::memcpy(out + 1, text, static_cast<size_t>(n));
}

ScriptError exec_send_text(ScriptContext *chain, const uint8_t *text, int32_t length, const char *title,
                           ScriptValue *result) {
    MemHandle compiled = nullptr;
    int32_t offset = 0;
    ScriptError err = runt_compile_message(text, length, &compiled, &offset);
    if (err) return err;
    ScriptContext pseudo;
    std::memset(&pseudo, 0, sizeof pseudo);
    pseudo.first = 1;
    pseudo.last = 1;
    pseudo.file_id = -1;
    pseudo.tokens = static_cast<ScriptToken *>(mem_lock_handle(compiled));
    pseudo.handle = compiled;
    pseudo.current = pseudo.tokens;
    exec_message_handler_name(text, length, pseudo.me);
    std::memcpy(pseudo.target, pseudo.me, sizeof pseudo.target);
    size_t title_len = std::strlen(title);
    if (title_len > 15) title_len = 15;
    pseudo.title[0] = static_cast<uint8_t>(title_len);
    std::memcpy(pseudo.title + 1, title, title_len);
    int32_t count = 0;
    err = exec_send_message(chain, &pseudo, pseudo.tokens, nullptr, result, &count);
    mem_unlock_handle(compiled);
    exec_forget_script(pseudo.tokens);
    runt_free_message(compiled);
    return err;
}
