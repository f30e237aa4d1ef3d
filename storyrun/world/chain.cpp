/*
 * Collects scripts into a WorldChain and sends one message through them. chain_add loads and locks
 * each script in delivery order, chain_add_post appends the boot file's script and marks it last,
 * and chain_deliver sends, then unlocks and releases the lot. The chain's count ties these
 * together: it is where the next add writes and how much delivery releases, and it returns to zero
 * for reuse. chain_send_text starts from message text instead, compiling it and passing it to a
 * sender callback inside a temporary context.
 */
#include "world/chain.h"

#include <cstring>

#include "runt.h"

namespace {
enum : ResourceId { RES_POST_SCRIPT = 2 };
}

// Writes a length byte and at most 15 characters into 16 bytes, zero-filling the rest; a
// 20-character title keeps its first 15.
void chain_set_title(uint8_t *out, const char *text) {
    std::memset(out, 0, 16);
    size_t n = std::strlen(text);
    if (n > 15) n = 15;
    out[0] = static_cast<uint8_t>(n);
    std::memcpy(out + 1, text, n);
}

void chain_copy_name(uint8_t *out, const uint8_t *name) {
    std::memset(out, 0, 16);
    const uint8_t n = name[0] > 15 ? 15 : name[0];
    out[0] = n;
    std::memcpy(out + 1, name + 1, n);
}

void chain_add(WorldChain *c, VirtualFile *file, ResourceId script, const char *title, const uint8_t *me,
               const uint8_t *target) {
    ScriptContext &r = c->records[c->count];
    std::memset(&r, 0, sizeof r);
    MemHandle h = runt_get_script(file, script);
    c->handles[c->count] = h;
    c->entries[c->count] = -1;
    r.first = c->count == 0;
    r.file_id = file->id;
    r.script_id = script;
    r.file = file;
    r.handle = h;
    // The token pointers come from the lock, which stays held until chain_deliver has sent the
    // message.
    r.tokens = r.current = static_cast<ScriptToken *>(mem_lock_handle(h));
    chain_set_title(r.title, title);
    chain_copy_name(r.me, me);
    chain_copy_name(r.target, target);
    c->count++;
}

void chain_add_post(WorldChain *c, const uint8_t *target) {
    static const uint8_t boot_name[] = "\x08" "BootFile";
    chain_add(c, runt_boot_file, RES_POST_SCRIPT, "Post Script: ", boot_name, target);
    // Set after chain_add, which zeroes the whole record.
    c->records[c->count - 1].last = 1;
}

ScriptError chain_deliver(WorldChain *c, ScriptContext *caller, ScriptToken *message, VarTable *locals,
                          ScriptValue *result, int32_t used, int32_t *count) {
    c->records[0].sender = caller;
    int32_t n = 0;
    const ScriptError err = exec_send_message(c->records, caller, message, locals, result, &n);
    // Runs whether or not the send failed, and unlocks the handles before they are released.
    for (int i = 0; i < c->count; i++) mem_unlock_handle(c->handles[i]);
    runt_release_scripts_at(c->entries, c->handles, c->count);
    c->count = 0;
    *count = used + n;
    return err;
}

ScriptError chain_read_name(ScriptContext *caller, ScriptToken *args, VarTable *locals, uint8_t *name,
                            int32_t *used) {
    // A quoted name, as almost every send gives it: read straight from the
    // token.
    if (tok_code(args) == TOK_STRING && tok_code(args + 1) == KW_COMMA) {
        if (ScriptError err = exec_read_text_literal(caller, args, name)) return err;
        *used += 2;
        return 0;
    }
    ScriptValue v;
    int32_t n = 0;
    ScriptError err = exec_eval_expression(caller, args, locals, &v, &n);
    if (err) return err;
    // The comma is tested before the type, and current is moved to the offending token when it is
    // missing. On success an expression of three tokens adds 4 to used, the comma included.
    if (tok_code(args + n) != KW_COMMA) {
        if (val_type(&v) == VAL_TEXT) exec_take_text_value(&v, name);
        caller->current = args + n;
        return SERR_EXPECTED_COMMA;
    }
    if (exec_take_text_value(&v, name)) return SERR_BAD_ARGUMENT_TYPE;
    *used += n + 1;
    return 0;
}

void chain_quoted_text(uint8_t *out, const uint8_t *name, const char *sep, const char *call) {
    size_t len = 0;
    auto put = [&](const void *p, size_t n) {
        // The length must fit the leading byte, so text past 255 characters is dropped.
        if (n > 255 - len) n = 255 - len;
        std::memcpy(out + 1 + len, p, n);
        len += n;
    };
    put("\"", 1);
    put(name + 1, name[0] > 15 ? 15 : name[0]);
    put("\"", 1);
    put(sep, std::strlen(sep));
    put(call, std::strlen(call));
    out[0] = static_cast<uint8_t>(len);
}

ScriptError chain_send_text(const uint8_t *text, const char *title, ChainSender sender, const void *ctx) {
    MemHandle compiled = nullptr;
    int32_t offset = 0;
    ScriptError err = runt_compile_message(text + 1, text[0], &compiled, &offset);
    if (err) return err;
    ScriptContext pseudo;
    std::memset(&pseudo, 0, sizeof pseudo);
    // A lone record is both ends of its chain.
    pseudo.first = pseudo.last = 1;
    pseudo.file_id = -1;
    pseudo.tokens = pseudo.current = static_cast<ScriptToken *>(mem_lock_handle(compiled));
    pseudo.handle = compiled;
    runt_message_handler_name(text, pseudo.me);
    std::memcpy(pseudo.target, pseudo.me, sizeof pseudo.target);
    chain_set_title(pseudo.title, title);
    int32_t count = 0;
    err = sender(ctx, &pseudo, pseudo.tokens, nullptr, nullptr, &count);
    mem_unlock_handle(compiled);
    runt_free_message(compiled);
    return err;
}
