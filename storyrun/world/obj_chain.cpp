// Message chains of actors and props: the member's script, its container's
// script and the boot file's post script; the container chain is the
// container's script and the post script. Internal messages go out as
// texts: a quoted name, a comma and a handler call.
#include <cstring>

#include "exec.h"
#include "platform/mem.h"
#include "platform/virt.h"
#include "runt.h"
#include "world/chain.h"
#include "world/obj.h"

namespace {

ScriptError send_member(const void *k, ScriptContext *caller, ScriptToken *args, VarTable *locals,
                        ScriptValue *result, int32_t *count) {
    return obj_send_member(static_cast<const ObjKind *>(k), caller, args, locals, result, count);
}

ScriptError send_container(const void *k, ScriptContext *caller, ScriptToken *args, VarTable *locals,
                           ScriptValue *result, int32_t *count) {
    return obj_send_container(static_cast<const ObjKind *>(k), caller, args, locals, result, count);
}

// Compiles "\"name\"" + suffix and runs it as the sender of the chain.
ScriptError send_text(const ObjKind *k, const PString *text, bool member) {
    return member ? chain_send_text(text, k->member_message_title, send_member, k)
                  : chain_send_text(text, k->container_message_title, send_container, k);
}

ScriptError message_to(const ObjKind *k, const uint8_t *name, const char *suffix, bool member) {
    uint8_t text[256];
    chain_quoted_text(text, name, "", suffix);
    return send_text(k, text, member);
}

}  // namespace

ScriptError obj_send_member(const ObjKind *k, ScriptContext *caller, ScriptToken *args, VarTable *locals,
                            ScriptValue *result, int32_t *count) {
    PStringBuffer name;
    int32_t used = 0;
    ScriptError err = chain_read_name(caller, args, locals, name, &used);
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
    WorldChain chain;
    chain_add(&chain, c.file, script, k->member_title, member_name, member_name);
    chain_add(&chain, c.file, c.script, k->container_title, c.name, member_name);
    chain_add_post(&chain, member_name);
    return chain_deliver(&chain, caller, args + used, locals, result, used, count);
}

ScriptError obj_send_container(const ObjKind *k, ScriptContext *caller, ScriptToken *args, VarTable *locals,
                               ScriptValue *result, int32_t *count) {
    PStringBuffer name;
    int32_t used = 0;
    ScriptError err = chain_read_name(caller, args, locals, name, &used);
    if (err) return err;
    int32_t ci = obj_find_container(k, name);
    if (ci < 0 || !runt_boot_file) return SERR_NO_OBJECT;
    ContainerRecord c;
    obj_get_container(k, ci, &c);
    if (!c.file) return SERR_NO_OBJECT;
    WorldChain chain;
    chain_add(&chain, c.file, c.script, k->container_title, c.name, c.name);
    chain_add_post(&chain, c.name);
    return chain_deliver(&chain, caller, args + used, locals, result, used, count);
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
