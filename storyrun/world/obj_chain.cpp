// Message chains of actors and props: the member's script, its container's
// script and the boot file's post script; the container chain is the
// container's script and the post script. Internal messages go out as
// texts: a quoted name, a comma and a handler call.
#include <cstring>

#include "exec.h"
#include "platform/mem.h"
#include "platform/virt.h"
#include "runt.h"
#include "world/obj.h"

namespace {

enum : ResourceId { RES_POST_SCRIPT = 2 };

struct Chain {
    ScriptContext records[3];
    MemHandle handles[3];
    int count;
};

void set_text(uint8_t *out, const char *text) {
    size_t n = std::strlen(text);
    if (n > 15) n = 15;
    out[0] = static_cast<uint8_t>(n);
    std::memcpy(out + 1, text, n);
}

void add(Chain *c, VirtualFile *file, ResourceId script, const char *title, const uint8_t *me,
         const uint8_t *target) {
    ScriptContext &r = c->records[c->count];
    std::memset(&r, 0, sizeof r);
    MemHandle h = runt_get_script(file, script);
    c->handles[c->count] = h;
    r.first = c->count == 0;
    r.file_id = file->id;
    r.script_id = script;
    r.file = file;
    r.handle = h;
    r.tokens = static_cast<ScriptToken *>(mem_lock_handle(h));
    r.current = r.tokens;
    set_text(r.title, title);
    std::memcpy(r.me, me, static_cast<size_t>(me[0]) + 1);
    std::memcpy(r.target, target, static_cast<size_t>(target[0]) + 1);
    c->count++;
}

void add_post(Chain *c, const uint8_t *target) {
    add(c, runt_boot_file, RES_POST_SCRIPT, "Post Script: ", reinterpret_cast<const uint8_t *>("\x08" "BootFile"),
        target);
    c->records[c->count - 1].last = 1;
}

void release(Chain *c) {
    for (int i = 0; i < c->count; i++) {
        mem_unlock_handle(c->handles[i]);
        runt_release_script(c->handles[i]);
    }
}

// The name before the message: an expression of text, then a comma.
ScriptError read_name(ScriptContext *caller, ScriptToken *args, VarTable *locals, uint8_t *name, int32_t *used) {
    ScriptValue v;
    int32_t n = 0;
    ScriptError err = exec_eval_expression(caller, args, locals, &v, &n);
    if (err) return err;
    if (tok_code(args + n) != KW_COMMA) {
        if (val_type(&v) == VAL_TEXT) exec_take_text_value(&v, name);
        caller->current = args + n;
        return SERR_EXPECTED_COMMA;
    }
    if (exec_take_text_value(&v, name)) return SERR_BAD_ARGUMENT_TYPE;
    *used = n + 1;
    return 0;
}

ScriptError deliver(Chain *c, ScriptContext *caller, ScriptToken *message, VarTable *locals, ScriptValue *result,
                    int32_t used, int32_t *count) {
    c->records[0].sender = caller;
    int32_t n = 0;
    ScriptError err = exec_send_message(c->records, caller, message, locals, result, &n);
    release(c);
    *count = used + n;
    return err;
}

// Compiles "\"name\"" + suffix and runs it as the sender of the chain.
ScriptError send_text(const ObjKind *k, const PString *text, bool member) {
    MemHandle compiled = nullptr;
    int32_t offset = 0;
    ScriptError err = runt_compile_message(text + 1, text[0], &compiled, &offset);
    if (err) return err;
    ScriptContext pseudo;
    std::memset(&pseudo, 0, sizeof pseudo);
    pseudo.first = pseudo.last = 1;
    pseudo.file_id = -1;
    pseudo.tokens = pseudo.current = static_cast<ScriptToken *>(mem_lock_handle(compiled));
    pseudo.handle = compiled;
    runt_message_handler_name(text, pseudo.me);
    std::memcpy(pseudo.target, pseudo.me, sizeof pseudo.target);
    set_text(pseudo.title, member ? k->member_message_title : k->container_message_title);
    int32_t count = 0;
    err = member ? obj_send_member(k, &pseudo, pseudo.tokens, nullptr, nullptr, &count)
                 : obj_send_container(k, &pseudo, pseudo.tokens, nullptr, nullptr, &count);
    mem_unlock_handle(compiled);
    runt_free_message(compiled);
    return err;
}

ScriptError message_to(const ObjKind *k, const uint8_t *name, const char *suffix, bool member) {
    uint8_t text[256];
    const size_t n = std::strlen(suffix);
    text[0] = static_cast<uint8_t>(name[0] + 2 + n);
    text[1] = '"';
    std::memcpy(text + 2, name + 1, name[0]);
    text[2 + name[0]] = '"';
    std::memcpy(text + 3 + name[0], suffix, n);
    return send_text(k, text, member);
}

}  // namespace

ScriptError obj_send_member(const ObjKind *k, ScriptContext *caller, ScriptToken *args, VarTable *locals,
                            ScriptValue *result, int32_t *count) {
    PStringBuffer name;
    int32_t used = 0;
    ScriptError err = read_name(caller, args, locals, name, &used);
    if (err) return err;
    const int32_t i = obj_find_index(k, name);
    if (i < 0 || !runt_boot_file) return SERR_NO_OBJECT;
    uint32_t file_id = 0;
    ResourceId script = 0;
    uint8_t member_name[16];
    obj_member_brief(k, i, &file_id, &script, member_name);
    int32_t ci = obj_find_container_of(k, file_id);
    if (ci < 0) return SERR_NO_OBJECT;
    ContainerRecord c;
    obj_get_container(k, ci, &c);
    if (!c.file) return SERR_NO_OBJECT;
    Chain chain;
    chain.count = 0;
    add(&chain, c.file, script, k->member_title, member_name, member_name);
    add(&chain, c.file, c.script, k->container_title, c.name, member_name);
    add_post(&chain, member_name);
    return deliver(&chain, caller, args + used, locals, result, used, count);
}

ScriptError obj_send_container(const ObjKind *k, ScriptContext *caller, ScriptToken *args, VarTable *locals,
                               ScriptValue *result, int32_t *count) {
    PStringBuffer name;
    int32_t used = 0;
    ScriptError err = read_name(caller, args, locals, name, &used);
    if (err) return err;
    int32_t ci = obj_find_container(k, name);
    if (ci < 0 || !runt_boot_file) return SERR_NO_OBJECT;
    ContainerRecord c;
    obj_get_container(k, ci, &c);
    if (!c.file) return SERR_NO_OBJECT;
    Chain chain;
    chain.count = 0;
    add(&chain, c.file, c.script, k->container_title, c.name, c.name);
    add_post(&chain, c.name);
    return deliver(&chain, caller, args + used, locals, result, used, count);
}

ScriptError obj_send_member_text(const ObjKind *k, const PString *text) { return send_text(k, text, true); }
ScriptError obj_send_container_text(const ObjKind *k, const PString *text) { return send_text(k, text, false); }

ScriptError obj_message_to_member(const ObjKind *k, const uint8_t *name, const char *suffix) {
    return message_to(k, name, suffix, true);
}
ScriptError obj_message_to_container(const ObjKind *k, const uint8_t *name, const char *suffix) {
    return message_to(k, name, suffix, false);
}

ScriptError obj_send_open_messages(const ObjKind *k, VirtualFile *file) {
    const uint32_t id = static_cast<uint32_t>(file->id);
    int32_t ci = obj_find_container_of(k, id);
    if (ci < 0) return SERR_NO_OBJECT;
    ContainerRecord c;
    obj_get_container(k, ci, &c);
    ScriptError err = obj_message_to_container(k, c.name, k->open_container);
    for (int32_t i = 0; !err && i < obj_count(k); i++) {
        if (obj_file_id_at(k, i) != id) continue;
        ObjectRecord r;
        obj_get(k, i, &r);
        err = obj_message_to_member(k, r.name, k->open_member);
    }
    return err;
}

ScriptError obj_send_close_messages(const ObjKind *k, VirtualFile *file) {
    const int32_t id = file->id;
    ScriptError err = 0;
    for (int32_t i = 0; !err && i < obj_count(k); i++) {
        if (obj_file_id_at(k, i) != static_cast<uint32_t>(id)) continue;
        ObjectRecord r;
        obj_get(k, i, &r);
        err = obj_message_to_member(k, r.name, k->close_member);
    }
    if (err) return err;
    VirtualFile *still = nullptr;
    if (!virt_find_file(id, &still)) return 0;  // a handler closed it
    int32_t ci = obj_find_container_of(k, static_cast<uint32_t>(id));
    if (ci < 0) return SERR_NO_OBJECT;
    ContainerRecord c;
    obj_get_container(k, ci, &c);
    return obj_message_to_container(k, c.name, k->close_container);
}

ScriptError obj_send_end_anim(const ObjKind *k) {
    for (;;) {
        int32_t i = 0;
        const int32_t n = obj_count(k);
        while (i < n && !(obj_flags_at(k, i) & OBJ_ANIM_END_NOTICE)) i++;
        if (i >= n) return 0;
        ObjectRecord r;
        obj_get(k, i, &r);
        r.anim_flags &= ~OBJ_ANIM_END_NOTICE;
        obj_put(k, i, &r);
        ScriptError err = obj_message_to_member(k, r.name, ", endanim()");
        if (err) return err;
    }
}
