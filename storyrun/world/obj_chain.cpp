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

namespace {

// The chains of the members sent to last. A send finds its member and the
// member's container as always (one visit of each table); when they, the
// open files, the compiled-script cache and the boot file are all as they
// were when a remembered chain was built, the chain is that one again, and
// its three scripts are taken by their cache entries instead of being
// looked up by file and number and their records filled anew. Anything
// else builds the chain as usual and remembers it.
struct MemberChainMemo {
    const ObjKind *kind;
    int32_t member, container;
    ObjSendBrief brief;          // the member's file, script and name
    ResourceId container_script;
    uint8_t container_name[16];
    VirtualFile *boot;
    uint32_t files, scripts;     // virt_generation(), runt_cache_generation()
    int32_t entries[3];          // the scripts' cache entries
    ScriptContext records[3];    // as built, before any send ran on them
};
enum { MEMBER_CHAIN_MEMOS = 4 };
MemberChainMemo memos[MEMBER_CHAIN_MEMOS];
int next_memo;

// Two 16-byte name fields byte for byte (in line: this runs on every send).
bool same_name_field(const uint8_t *a, const uint8_t *b) {
    uint64_t x[2], y[2];
    std::memcpy(x, a, 16);
    std::memcpy(y, b, 16);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

bool same_memo(const MemberChainMemo &m, const ObjKind *k, int32_t i, const ObjSendBrief &brief, int32_t ci,
               ResourceId container_script, const uint8_t *container_name) {
    return m.kind == k && m.member == i && m.container == ci && m.boot == runt_boot_file &&
           m.files == virt_generation() && m.scripts == runt_cache_generation() &&
           m.brief.file_id == brief.file_id && m.brief.script == brief.script &&
           same_name_field(m.brief.name, brief.name) && m.container_script == container_script &&
           same_name_field(m.container_name, container_name);
}

}  // namespace

ScriptError obj_send_member(const ObjKind *k, ScriptContext *caller, ScriptToken *args, VarTable *locals,
                            ScriptValue *result, int32_t *count) {
    PStringBuffer name;
    int32_t used = 0;
    ScriptError err = chain_read_name(caller, args, locals, name, &used);
    if (err) return err;
    ObjSendBrief brief;
    const int32_t i = obj_find_send_brief(k, name, &brief);
    if (i < 0 || !runt_boot_file) return SERR_NO_OBJECT;
    ResourceId container_script = 0;
    uint8_t container_name[16];
    const int32_t ci = obj_find_container_brief(k, brief.file_id, &container_script, container_name);
    if (ci < 0) return SERR_NO_OBJECT;
    WorldChain chain;
    for (const MemberChainMemo &m : memos) {
        if (!same_memo(m, k, i, brief, ci, container_script, container_name)) continue;
        runt_refetch_scripts(m.entries, 3, chain.handles);
        for (int j = 0; j < 3; j++) {
            ScriptContext &r = chain.records[j];
            r = m.records[j];
            chain.entries[j] = m.entries[j];
            r.tokens = r.current = static_cast<ScriptToken *>(mem_lock_handle(chain.handles[j]));
        }
        chain.count = 3;
        return chain_deliver(&chain, caller, args + used, locals, result, used, count);
    }
    ContainerRecord c;
    obj_get_container(k, ci, &c);
    if (!c.file) return SERR_NO_OBJECT;
    chain_add(&chain, c.file, brief.script, k->member_title, brief.name, brief.name);
    chain_add(&chain, c.file, c.script, k->container_title, c.name, brief.name);
    chain_add_post(&chain, brief.name);
    MemberChainMemo &m = memos[next_memo];
    bool held = true;
    for (int j = 0; j < 3; j++) held = held && (m.entries[j] = runt_cache_index(chain.handles[j])) >= 0;
    if (held) {
        m.kind = k;
        m.member = i;
        m.container = ci;
        m.brief = brief;
        m.container_script = container_script;
        std::memcpy(m.container_name, container_name, sizeof m.container_name);
        m.boot = runt_boot_file;
        m.files = virt_generation();
        m.scripts = runt_cache_generation();
        std::memcpy(m.records, chain.records, sizeof m.records);
        next_memo = (next_memo + 1) % MEMBER_CHAIN_MEMOS;
    } else {
        m.kind = nullptr;
    }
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
