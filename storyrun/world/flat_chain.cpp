// The stage's message chains: button, flat, stage and the boot file's post
// script (sendtobutton), flat, stage, post (sendtoflat) and stage, post
// (sendtostage); and the runtime's own messages to the stage and its flats,
// compiled from text. Everything a chain needs is copied out of the stage
// header and the button list before the send; nothing of them is held while
// a handler runs.
#include <cstring>

#include "exec.h"
#include "platform/mem.h"
#include "platform/rsrc.h"
#include "runt.h"
#include "world/flat_internal.h"

namespace {

enum : ResourceId { RES_POST_SCRIPT = 2 };

struct Link {
    ResourceId script;
    const char *title;
    uint8_t me[16];
};

void set_text(uint8_t *out, const char *text) {
    size_t n = std::strlen(text);
    if (n > 15) n = 15;
    std::memset(out, 0, 16);
    out[0] = static_cast<uint8_t>(n);
    std::memcpy(out + 1, text, n);
}

// Sends the message along the links (then the post script), the target
// being the first link's object.
ScriptError deliver(VirtualFile *f, const Link *links, int n, ScriptContext *caller, ScriptToken *message,
                    VarTable *locals, ScriptValue *result, int32_t used, int32_t *count) {
    ScriptContext chain[4];
    MemHandle handles[4];
    const uint8_t *target = links[0].me;
    static const uint8_t boot_name[16] = {8, 'B', 'o', 'o', 't', 'F', 'i', 'l', 'e'};
    for (int i = 0; i <= n; i++) {
        const bool post = i == n;
        VirtualFile *file = post ? runt_boot_file : f;
        const ResourceId script = post ? ResourceId{RES_POST_SCRIPT} : links[i].script;
        ScriptContext &c = chain[i];
        std::memset(&c, 0, sizeof c);
        handles[i] = runt_get_script(file, script);
        c.first = i == 0;
        c.last = post;
        c.file_id = file->id;
        c.script_id = script;
        c.file = file;
        c.handle = handles[i];
        c.tokens = c.current = static_cast<ScriptToken *>(mem_lock_handle(handles[i]));
        set_text(c.title, post ? "Post Script: " : links[i].title);
        std::memcpy(c.me, post ? boot_name : links[i].me, 16);
        std::memcpy(c.target, target, 16);
    }
    chain[0].sender = caller;
    int32_t consumed = 0;
    const ScriptError err = exec_send_message(chain, caller, message, locals, result, &consumed);
    for (int i = 0; i <= n; i++) {
        mem_unlock_handle(handles[i]);
        runt_release_script(handles[i]);
    }
    *count = used + consumed;
    return err;
}

// A name expression followed by a comma.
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

// The stage link, and the flat's when flat is given (by name): 10 when the
// stage has no such flat.
ScriptError stage_links(VirtualFile *f, const uint8_t *flat, Link *stage, Link *flat_link, ResourceId *buttons) {
    FlatHeld hdr(f, 0, rsrc_check_stag);
    FlatStageInfo info;
    flat_parse_stage(hdr.p, hdr.size, &info);
    *stage = Link{info.script, "Stage Script: ", {}};
    std::memcpy(stage->me, info.name, 16);
    if (!flat) return 0;
    if (flat[0] > 15) return SERR_NO_OBJECT;
    const int32_t i = flat_parse_find_flat(hdr.p, hdr.size, flat);
    if (i < 0) return SERR_NO_OBJECT;
    FlatEntryInfo e;
    flat_parse_entry(hdr.p, hdr.size, i, &e);
    *flat_link = Link{e.script, "Flat Script: ", {}};
    std::memcpy(flat_link->me, e.name, 16);
    *buttons = e.buttons;
    return 0;
}

ScriptError button_link(VirtualFile *f, ResourceId buttons, const uint8_t *name, Link *out) {
    if (name[0] > 15) return SERR_NO_OBJECT;
    FlatHeld list(f, buttons, rsrc_check_flat);
    const int32_t i = flat_parse_find_button(list.p, list.size, name);
    if (i < 0) return SERR_NO_OBJECT;
    FlatButtonInfo b;
    flat_parse_button(list.p, list.size, i, &b);
    *out = Link{b.script, "Button Script: ", {}};
    std::memcpy(out->me, b.name, 16);
    return 0;
}

// Compiles the text and runs it through a sender, the pseudo-context
// standing for the runtime.
template <typename Sender>
ScriptError send_text(const uint8_t *text, const char *title, Sender sender) {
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
    set_text(pseudo.title, title);
    int32_t count = 0;
    err = sender(&pseudo, pseudo.tokens, nullptr, nullptr, &count);
    mem_unlock_handle(compiled);
    runt_free_message(compiled);
    return err;
}

}  // namespace

ScriptError flat_send_stage(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                            int32_t *count) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f) || !runt_boot_file) return SERR_STAGE_LIB;
    Link stage, unused;
    ResourceId buttons = 0;
    stage_links(f, nullptr, &stage, &unused, &buttons);
    return deliver(f, &stage, 1, caller, args, locals, result, 0, count);
}

ScriptError flat_send_flat(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                           int32_t *count) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f) || !runt_boot_file) return SERR_STAGE_LIB;
    PStringBuffer name;
    int32_t used = 0;
    ScriptError err = read_name(caller, args, locals, name, &used);
    if (err) return err;
    // The names' evaluation may have run handlers: find the stage again.
    if (!flat_current(&s, &f)) return SERR_STAGE_LIB;
    Link links[2];
    ResourceId buttons = 0;
    if ((err = stage_links(f, name, &links[1], &links[0], &buttons))) return err;
    return deliver(f, links, 2, caller, args + used, locals, result, used, count);
}

ScriptError flat_send_button(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                             int32_t *count) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f) || !runt_boot_file) return SERR_STAGE_LIB;
    PStringBuffer flat, button;
    int32_t used = 0, more = 0;
    ScriptError err = read_name(caller, args, locals, flat, &used);
    if (!err) err = read_name(caller, args + used, locals, button, &more);
    if (err) return err;
    used += more;
    if (!flat_current(&s, &f)) return SERR_STAGE_LIB;
    Link links[3];
    ResourceId buttons = 0;
    if ((err = stage_links(f, flat, &links[2], &links[1], &buttons))) return err;
    if ((err = button_link(f, buttons, button, &links[0]))) return err;
    return deliver(f, links, 3, caller, args + used, locals, result, used, count);
}

ScriptError flat_message_to_stage(const char *message) {
    PStringBuffer text;
    const size_t n = std::strlen(message);
    text[0] = static_cast<uint8_t>(n);
    std::memcpy(text + 1, message, n);
    return send_text(text, "Stage Message: ", flat_send_stage);
}

ScriptError flat_message_to_flat(int32_t flat, const char *message) {
    VirtualFile *f = flat_open_file();
    if (!f) return SERR_STAGE_LIB;
    uint8_t name[16];
    flat_name_of(f, flat, name);
    PStringBuffer text;
    const size_t n = std::strlen(message);
    text[0] = static_cast<uint8_t>(name[0] + 4 + n);
    text[1] = '"';
    std::memcpy(text + 2, name + 1, name[0]);
    std::memcpy(text + 2 + name[0], "\", ", 3);
    std::memcpy(text + 5 + name[0], message, n);
    return flat_send_flat_message(text);
}

ScriptError flat_send_flat_message(const PString *text) { return send_text(text, "Flat Message: ", flat_send_flat); }
