// The senders that reach the boot, post and server scripts of the open boot
// file, as statements, functions and message texts.
#include <cstring>

#include "coma_hooks.h"
#include "dispatch.h"
#include "exec.h"
#include "platform/virt.h"
#include "runt.h"

// Sends messages, as tokens or as text, to a short chain of scripts taken from the boot file held
// here. Each sender first checks that this pointer is set, then builds a Chain on its own stack,
// which fetches and locks the scripts, hands the chain's records to the executor, and releases the
// chain again. Script statements and functions reach the same path through message_call once
// runt_register_boot_handlers has run. The mail sender adds a filter in front: only a call with
// literal arguments that some handler in the server chain accepts is sent on.
VirtualFile *runt_boot_file;

namespace {

enum : ResourceId { RES_BOOT_SCRIPT = 1, RES_POST_SCRIPT = 2, RES_SERVER_SCRIPT = 3 };
enum : int16_t {
    S_BOOTSCRIPT = 12031,
    S_SENDTOBOOT = 12081,
    S_POSTSCRIPT = 12089,
    S_SENDTOPOST = 12090,
    S_SERVERSCRIPT = 12091,
    S_SENDTOSERVER = 12092,
    F_SENDTOPOSTFX = 20021,
    F_SENDTOBOOTFX = 20095,
    F_SENDTOSERVERFX = 20100,
};

// The two arrays run in parallel and only the first `count` entries are filled. Two places are
// enough because make_chain adds the post script at most once after the first script.
struct Chain {
    ScriptContext records[2];
    MemHandle handles[2];
    int count;
};

// Fills the next free record. The lock taken here must last until release_chain, because tokens
// and current point into the locked block. No null test is needed after the fetch: runt_get_script
// stops the engine when it fails.
void add_script(Chain *c, ResourceId id, const char *title) {
    ScriptContext &r = c->records[c->count];
    // Clears what is not set below, such as `sender` and `last`, which send and make_chain fill in
    // later only where they apply.
    std::memset(&r, 0, sizeof r);
    MemHandle h = runt_get_script(runt_boot_file, id);
    c->handles[c->count] = h;
    r.first = c->count == 0;
    r.file_id = runt_boot_file->id;
    r.script_id = id;
    r.handle = h;
    r.file = runt_boot_file;
    r.tokens = static_cast<ScriptToken *>(mem_lock_handle(h));
    r.current = r.tokens;
    // Nine bytes are the length 8 and eight letters; the literal is split because 'B' would be
    // read as part of the hex escape.
    std::memcpy(r.me, "\x08" "BootFile", 9);
    std::memcpy(r.target, "\x08" "BootFile", 9);
    size_t n = std::strlen(title);
    // The title becomes a PString: "Post Script: " gives a length byte of 13 and 13 characters,
    // without a terminator.
    r.title[0] = static_cast<uint8_t>(n);
    std::memcpy(r.title + 1, title, n);
    c->count++;
}

void make_chain(Chain *c, ResourceId first, const char *title, bool with_post) {
    c->count = 0;
    add_script(c, first, title);
    if (with_post) add_script(c, RES_POST_SCRIPT, "Post Script: ");
    // Set once the count is final. In a chain of one script the same record carries both `first`
    // and `last`.
    c->records[c->count - 1].last = 1;
}

// Undoes add_script for each filled record: the lock goes first, then the use of the cached script
// that runt_get_script counted.
void release_chain(Chain *c) {
    for (int i = 0; i < c->count; i++) {
        mem_unlock_handle(c->handles[i]);
        runt_release_script(c->handles[i]);
    }
}

enum ChainKind { CHAIN_BOOT, CHAIN_POST, CHAIN_SERVER };

// Boot gives scripts 1 then 2, server gives 3 then 2, and post gives 2 alone, so the post script
// ends every chain.
void open_chain(Chain *c, ChainKind kind) {
    switch (kind) {
    case CHAIN_BOOT: make_chain(c, RES_BOOT_SCRIPT, "Boot Script: ", true); break;
    case CHAIN_POST: make_chain(c, RES_POST_SCRIPT, "Post Script: ", false); break;
    case CHAIN_SERVER: make_chain(c, RES_SERVER_SCRIPT, "Server Script: ", true); break;
    }
}

ScriptError send(ChainKind kind, ScriptContext *caller, ScriptToken *message, VarTable *locals, ScriptValue *result,
                 int32_t *count) {
    // Must come before open_chain, which reads the id of the boot file without a test of its own.
    if (!runt_boot_file) return SERR_NO_OBJECT;
    Chain c;
    open_chain(&c, kind);
    c.records[0].sender = caller;
    ScriptError err = exec_send_message(c.records, caller, message, locals, result, count);
    release_chain(&c);
    return err;
}

// `text` is a PString, so its length is text[0] and its characters start at text + 1. No script is
// the caller here, so no `sender` is set.
ScriptError send_text(ChainKind kind, const uint8_t *text, const char *title) {
    if (!runt_boot_file) return SERR_NO_OBJECT;
    Chain c;
    open_chain(&c, kind);
    ScriptError err = exec_send_text(c.records, text + 1, text[0], title, nullptr);
    release_chain(&c);
    return err;
}

// The statements and functions take `(name(args))`: the message starts at
// the first argument token and its own `)` is followed by the call's.
ScriptError message_call(ChainKind kind, ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                         int32_t *count) {
    // A closing paren as the first token means that the outer call is empty and there is no
    // message to send.
    if (tok_code(args) == KW_RPAREN) return SERR_EXPECTED_PAREN;
    int32_t used = 0;
    ScriptError err = send(kind, ctx, args, locals, out, &used);
    *count = used;
    return err;
}

// The registries take plain function pointers with no room for extra data, so the chain kind is a
// template argument and each kind gets its own function. The statement form passes no place for a
// result.
template <ChainKind K>
ScriptError st_send(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count) {
    return message_call(K, ctx, args, locals, nullptr, count);
}

template <ChainKind K>
ScriptError fn_send(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    return message_call(K, ctx, args, locals, out, count);
}

// The runtime holds no script editor: an edit request only empties `result`.
ScriptError st_edit_script(ScriptContext *, ScriptToken *, VarTable *, int32_t *count) {
    *count = 0;
    coma_set_result("");
    return 0;
}

}  // namespace

ScriptError runt_send_to_boot(ScriptContext *caller, ScriptToken *message, VarTable *locals, ScriptValue *result,
                              int32_t *count) {
    return send(CHAIN_BOOT, caller, message, locals, result, count);
}

ScriptError runt_send_to_post(ScriptContext *caller, ScriptToken *message, VarTable *locals, ScriptValue *result,
                              int32_t *count) {
    return send(CHAIN_POST, caller, message, locals, result, count);
}

ScriptError runt_send_to_server(ScriptContext *caller, ScriptToken *message, VarTable *locals, ScriptValue *result,
                                int32_t *count) {
    return send(CHAIN_SERVER, caller, message, locals, result, count);
}

ScriptError runt_send_text_to_boot(const uint8_t *text) { return send_text(CHAIN_BOOT, text, "Boot Message: "); }

// Only looks for a handler and runs none. A text that fails to compile counts as not handled, and
// it is compiled before the chain is opened so that this early return has no scripts to release.
bool runt_boot_chain_handles(const uint8_t *text) {
    if (!runt_boot_file) return false;
    MemHandle compiled = nullptr;
    int32_t offset = 0;
    if (runt_compile_message(text + 1, text[0], &compiled, &offset)) return false;
    Chain c;
    open_chain(&c, CHAIN_BOOT);
    ScriptToken *message = static_cast<ScriptToken *>(mem_lock_handle(compiled));
    const bool handled = exec_chain_has_handler(c.records, message);
    mem_unlock_handle(compiled);
    release_chain(&c);
    runt_free_message(compiled);
    return handled;
}

ScriptError runt_send_text_to_server(const uint8_t *text) {
    return send_text(CHAIN_SERVER, text, "Server Message: ");
}

namespace {

// name ( ) or name ( literal , literal ... ) and nothing after; a literal is
// a number (a minus sign may come before it), a text, true or false.
bool literal_call(const ScriptToken *t) {
    // For `go(-3, "a")` the tokens pass one by one and the answer is true; `go(x)` fails at x and
    // `go(1,)` fails because a literal must follow the comma. The name is tested before t + 1 is
    // read, so an empty message stops at its end token.
    if (tok_code(t) != TOK_IDENT || tok_code(t + 1) != KW_LPAREN) return false;
    t += 2;
    if (tok_code(t) == KW_RPAREN) return tok_code(t + 1) == TOK_END;
    for (;;) {
        // Skips a minus only when a number follows directly, so `--3` is refused at the first
        // minus.
        if (tok_code(t) == OP_SUB && tok_code(t + 1) == TOK_NUMBER) t++;
        const int16_t c = tok_code(t);
        if (c != TOK_NUMBER && c != TOK_STRING && c != KW_TRUE && c != KW_FALSE) return false;
        t++;
        if (tok_code(t) == KW_RPAREN) return tok_code(t + 1) == TOK_END;
        if (tok_code(t) != KW_COMMA) return false;
        t++;
    }
}

}  // namespace

// The return value tells whether the text was passed on, and *err tells how the script fared; *err
// stays 0 for the outcomes that send nothing. A text that does not compile is reported as not
// literal.
RuntMailOutcome runt_send_mail_to_server(const uint8_t *text, ScriptError *err) {
    *err = 0;
    if (!runt_boot_file) return RUNT_MAIL_NO_HANDLER;
    MemHandle compiled = nullptr;
    int32_t offset = 0;
    if (runt_compile_message(text + 1, text[0], &compiled, &offset) != 0) return RUNT_MAIL_NOT_LITERAL;
    ScriptToken *t = static_cast<ScriptToken *>(mem_lock_handle(compiled));
    RuntMailOutcome outcome = RUNT_MAIL_SENT;
    if (!literal_call(t)) {
        outcome = RUNT_MAIL_NOT_LITERAL;
    } else {
        // This chain serves the lookup only and is released before send_text opens its own.
        Chain c;
        open_chain(&c, CHAIN_SERVER);
        if (!exec_chain_has_handler(c.records, t)) outcome = RUNT_MAIL_NO_HANDLER;
        release_chain(&c);
    }
    mem_unlock_handle(compiled);
    runt_free_message(compiled);
    if (outcome == RUNT_MAIL_SENT) *err = send_text(CHAIN_SERVER, text, "Server Message: ");
    return outcome;
}

// Builds the tokens by hand instead of compiling a text, so quotes or parens inside `text` stay
// plain characters of the argument and cannot change the call.
ScriptError runt_send_text_argument_to_boot(const char *handler, const uint8_t *text) {
    if (!runt_boot_file) return SERR_NO_OBJECT;
    // name ( "text" ) end, then the pool: the name and the text as PStrings.
    // String and name tokens point at their PString by a self-relative
    // offset, as the tokenizer writes them.
    const size_t name_len = std::strlen(handler);
    // With a handler name of 4 letters and a text of 3, the tokens take bytes 0 to 39, the name's
    // PString starts at 40 and the text's at 45, and the size is 40 + 5 + 4 = 49.
    const int32_t tokens = 5, pool_at = tokens * 8;
    const int32_t size = pool_at + 1 + static_cast<int32_t>(name_len) + 1 + text[0];
    MemHandle h = mem_new_handle(size);
    uint8_t *d = static_cast<uint8_t *>(mem_lock_handle(h));
    std::memset(d, 0, static_cast<size_t>(size));
    ScriptToken *t = reinterpret_cast<ScriptToken *>(d);
    uint8_t *name = d + pool_at;
    name[0] = static_cast<uint8_t>(name_len);
    std::memcpy(name + 1, handler, name_len);
    uint8_t *arg = name + 1 + name_len;
    std::memcpy(arg, text, static_cast<size_t>(text[0]) + 1);
    tok_set(&t[0], TOK_IDENT, static_cast<int32_t>(name - d));
    tok_set(&t[1], KW_LPAREN, 0);
    // The offset counts from the token itself, and the third token lies at byte 16: in the example
    // above it is 45 - 16 = 29.
    tok_set(&t[2], TOK_STRING, static_cast<int32_t>(arg - (d + 16)));
    tok_set(&t[3], KW_RPAREN, 0);
    tok_set(&t[4], TOK_END, 0);

    // Stands in as the caller, since no script sends this message. It forms a chain of one, and
    // its tokens are the message itself.
    ScriptContext pseudo;
    std::memset(&pseudo, 0, sizeof pseudo);
    pseudo.first = pseudo.last = 1;
    pseudo.file_id = -1;
    pseudo.tokens = pseudo.current = t;
    pseudo.handle = h;
    // At most 16 bytes are copied. A longer name keeps its first 15 letters, and the next line
    // corrects the length byte to match.
    std::memcpy(pseudo.me, name, name_len > 15 ? 16 : name_len + 1);
    if (name_len > 15) pseudo.me[0] = 15;
    std::memcpy(pseudo.target, pseudo.me, sizeof pseudo.target);
    std::memcpy(pseudo.title, "\x0E" "Boot Message: ", 15);
    Chain c;
    open_chain(&c, CHAIN_BOOT);
    int32_t count = 0;
    ScriptError err = exec_send_message(c.records, &pseudo, t, nullptr, nullptr, &count);
    release_chain(&c);
    // Has to come before the block is disposed: t points into it, and a later allocation may get
    // the same address.
    exec_forget_script(t);
    mem_unlock_handle(h);
    mem_dispose_handle(h);
    return err;
}

void runt_register_boot_handlers() {
    coma_register_statement(S_SENDTOBOOT, st_send<CHAIN_BOOT>);
    coma_register_statement(S_SENDTOPOST, st_send<CHAIN_POST>);
    coma_register_statement(S_SENDTOSERVER, st_send<CHAIN_SERVER>);
    funx_register_function(F_SENDTOBOOTFX, fn_send<CHAIN_BOOT>);
    funx_register_function(F_SENDTOPOSTFX, fn_send<CHAIN_POST>);
    funx_register_function(F_SENDTOSERVERFX, fn_send<CHAIN_SERVER>);
    coma_register_statement(S_BOOTSCRIPT, st_edit_script);
    coma_register_statement(S_POSTSCRIPT, st_edit_script);
    coma_register_statement(S_SERVERSCRIPT, st_edit_script);
}
