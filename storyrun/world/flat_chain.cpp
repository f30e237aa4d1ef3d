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
#include "world/chain.h"
#include "world/flat_internal.h"

namespace {

struct Link {
    ResourceId script;
    const char *title;
    uint8_t me[16];
};

// Sends the message along the links (then the post script), the target
// being the first link's object.
ScriptError deliver(VirtualFile *f, const Link *links, int n, ScriptContext *caller, ScriptToken *message,
                    VarTable *locals, ScriptValue *result, int32_t used, int32_t *count) {
    WorldChain chain;
    for (int i = 0; i < n; i++) chain_add(&chain, f, links[i].script, links[i].title, links[i].me, links[0].me);
    chain_add_post(&chain, links[0].me);
    return chain_deliver(&chain, caller, message, locals, result, used, count);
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

ScriptError to_stage(const void *, ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                     int32_t *count) {
    return flat_send_stage(caller, args, locals, result, count);
}

ScriptError to_flat(const void *, ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                    int32_t *count) {
    return flat_send_flat(caller, args, locals, result, count);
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
    ScriptError err = chain_read_name(caller, args, locals, name, &used);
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
    int32_t used = 0;
    ScriptError err = chain_read_name(caller, args, locals, flat, &used);
    if (!err) err = chain_read_name(caller, args + used, locals, button, &used);
    if (err) return err;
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
    return chain_send_text(text, "Stage Message: ", to_stage, nullptr);
}

ScriptError flat_message_to_flat(int32_t flat, const char *message) {
    VirtualFile *f = flat_open_file();
    if (!f) return SERR_STAGE_LIB;
    uint8_t name[16];
    flat_name_of(f, flat, name);
    PStringBuffer text;
    chain_quoted_text(text, name, ", ", message);
    return flat_send_flat_message(text);
}

ScriptError flat_send_flat_message(const PString *text) { return chain_send_text(text, "Flat Message: ", to_flat, nullptr); }
