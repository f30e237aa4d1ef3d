// The boot file: opening it (with the open dialog when it is missing or not
// valid), the engine state record 'RUNT', the variables kept in it, closing
// the title, and the senders that reach the boot, post and server scripts.
#include <cstring>

#include "coma_hooks.h"
#include "dispatch.h"
#include "host/strtab.h"
#include "exec.h"
#include "main_engine.h"
#include "platform/filedialog.h"
#include "platform/pfil.h"
#include "platform/puti_dialogs.h"
#include "platform/pwin.h"
#include "platform/rsrc.h"
#include "platform/virt.h"
#include "runt.h"
#include "vars.h"
#include "view/glut.h"

// Light groups hand out pointers to their transforms inside the record.
alignas(8) RuntState runt_state;
// A PString: the length byte, then up to 255 characters. The open dialog replaces it only when a
// file is chosen.
uint8_t runt_boot_path[256];
// Null while no title is open. The senders then answer SERR_NO_OBJECT and runt_close_boot does
// nothing.
VirtualFile *runt_boot_file;

namespace {

// The order matters: opening loops from the boot script to the server script and closing from the
// header to the server script. RES_PERMANENTS stays outside both loops because vars_open and
// vars_close handle it.
enum : ResourceId { RES_HEADER = 0, RES_BOOT_SCRIPT = 1, RES_POST_SCRIPT = 2, RES_SERVER_SCRIPT = 3, RES_PERMANENTS = 4 };
enum { BOOT_HEADER_SIZE = 24, STAGE_MAX = 4096 };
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

// Slot i belongs to the table whose handle_id in the record is i + 1.
MemHandle tables[RUNT_TABLE_COUNT];
// The resource vars_permanents was read from, held from vars_open until vars_close writes the
// table back into it.
MemHandle permanents_resource;

void hook(void (*f)()) {
    if (f) f();
}

void note(const char *text) {
    PStringBuffer p;
    puti_pstring_from_cstring(text, p);
    puti_show_note(p);
}

// --- the variables of the boot file ---

void vars_open(VirtualFile *f) {
    vars_init_zone();
    // The globals start empty for each title, while the permanents below are loaded from the boot
    // file.
    if (vars_new_table(&vars_globals)) ERR_FATAL(ERR_MEMORY, 0);
    MemHandle h = nullptr;
    ResultCode r = virt_get_resource(f, RES_PERMANENTS, &h, vars_check_resource);
    if (r) ERR_FATAL(r, 0);
    if (vars_read_from_handle(h, &vars_permanents)) ERR_FATAL(ERR_BAD_FILE_TYPE, 0);
    permanents_resource = h;
}

// The order is fixed: the table is written into the resource, the resource marked changed and then
// released, and only after that is the table freed. The file must still be open, so this runs
// before virt_close_file.
void vars_close(VirtualFile *f) {
    vars_free_table(vars_globals);
    vars_globals = nullptr;
    if (!vars_permanents) return;
    vars_write_to_handle(vars_permanents, permanents_resource);
    ResultCode r = virt_mark_changed(f, RES_PERMANENTS);
    if (!r) r = virt_release_resource(f, RES_PERMANENTS);
    if (r) ERR_FATAL(r, 0);
    vars_free_table(vars_permanents);
    vars_permanents = nullptr;
    permanents_resource = nullptr;
}

// --- opening ---

// Reads the header's depth and stage size; false when the record is not a
// boot header a stage can be made from.
bool read_header(VirtualFile *f) {
    MemHandle h = nullptr;
    if (virt_get_resource(f, RES_HEADER, &h, rsrc_check_boot)) return false;
    // The last field read ends at byte 24, so a shorter record is refused before its bytes are
    // touched.
    bool ok = mem_handle_size(h) >= BOOT_HEADER_SIZE;
    if (ok) {
        const uint8_t *d = static_cast<const uint8_t *>(mem_lock_handle(h));
        int16_t depth = le_load_i16(d + 18), width = le_load_i16(d + 20), height = le_load_i16(d + 22);
        mem_unlock_handle(h);
        ok = width >= 1 && width <= STAGE_MAX && height >= 1 && height <= STAGE_MAX;
        // Any depth other than 32 counts as 16, so a header that says 8 still opens, at 16.
        runt_state.depth = depth == 32 ? 32 : 16;
        runt_state.width = width;
        runt_state.height = height;
    }
    // Only a refused header is let go here. An accepted one stays held until the release loop in
    // runt_close_boot.
    if (!ok) virt_release_resource(f, RES_HEADER);
    return ok;
}

// The open dialog for a boot file: false when cancelled.
bool ask_for_boot_file() {
    PStringBuffer name;
    // The literal is split after the length byte because b is a hex digit and would otherwise be
    // read as part of the escape. The other PString literals here are split in the same way.
    puti_make_file_name(reinterpret_cast<const PString *>("\x08" "bootfile"), fourcc("BOOT"), name);
    PStringBuffer chosen;
    if (!puti_ask_open_file(chosen, name, fourcc("BOOT"), true)) return false;
    puti_copy_pstring(chosen, runt_boot_path);
    return true;
}

// Each table starts as an empty handle with a count of 0. The ids run from 1, so props, third in
// the list, gets id 3 and sits in slot 2.
void make_tables() {
    for (int i = 0; i < RUNT_TABLE_COUNT; i++) tables[i] = mem_new_handle(0);
    RuntTable *t[RUNT_TABLE_COUNT] = {&runt_state.actors, &runt_state.casts, &runt_state.props, &runt_state.shops,
                                      &runt_state.tracks};
    for (int i = 0; i < RUNT_TABLE_COUNT; i++) {
        t[i]->handle_id = static_cast<uint32_t>(i + 1);
        t[i]->count = 0;
    }
}

void free_tables() {
    for (MemHandle &h : tables) {
        if (h) mem_dispose_handle(h);
        // Cleared so that a second call frees nothing twice and runt_table_handle answers null
        // from here on.
        h = nullptr;
    }
}

RuntLight identity() {
    RuntLight l;
    l.gain_red = l.gain_green = l.gain_blue = 128;
    l.offset_red = l.offset_green = l.offset_blue = 0;
    return l;
}

// --- chains ---

struct Chain {
    // The records lie side by side because the executor is given only a pointer to the first; the
    // last flag marks where the chain ends. Two are enough, as make_chain adds at most a script
    // and the post script.
    ScriptContext records[2];
    MemHandle handles[2];
    int count;
};

// Appends one boot file script to the chain. The handle stays locked from here to release_chain
// because tokens and current point into its memory.
void add_script(Chain *c, ResourceId id, const char *title) {
    ScriptContext &r = c->records[c->count];
    // The chain lives on the stack uninitialised, so flags and pointers not set below must be
    // cleared first.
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
    // Nine bytes are the length byte and the eight letters; the literal's closing zero is left
    // out.
    std::memcpy(r.me, "\x08" "BootFile", 9);
    std::memcpy(r.target, "\x08" "BootFile", 9);
    size_t n = std::strlen(title);
    // Turns the C string into a PString: "Boot Script: " has 13 characters, so the first byte is
    // 13.
    r.title[0] = static_cast<uint8_t>(n);
    std::memcpy(r.title + 1, title, n);
    c->count++;
}

void make_chain(Chain *c, ResourceId first, const char *title, bool with_post) {
    c->count = 0;
    add_script(c, first, title);
    if (with_post) add_script(c, RES_POST_SCRIPT, "Post Script: ");
    // Set once the chain is complete, since only then is the final record known. A chain of one
    // script is both first and last.
    c->records[c->count - 1].last = 1;
}

// Undoes add_script record by record, one unlock and one release for each script fetched. A missed
// release would leave a use count above 0, which runt_cache_upkeep treats as a fatal error.
void release_chain(Chain *c) {
    for (int i = 0; i < c->count; i++) {
        mem_unlock_handle(c->handles[i]);
        runt_release_script(c->handles[i]);
    }
}

enum ChainKind { CHAIN_BOOT, CHAIN_POST, CHAIN_SERVER };

// The boot and server scripts are followed by the post script. A message sent to post gets the
// post script alone.
void open_chain(Chain *c, ChainKind kind) {
    switch (kind) {
    case CHAIN_BOOT: make_chain(c, RES_BOOT_SCRIPT, "Boot Script: ", true); break;
    case CHAIN_POST: make_chain(c, RES_POST_SCRIPT, "Post Script: ", false); break;
    case CHAIN_SERVER: make_chain(c, RES_SERVER_SCRIPT, "Server Script: ", true); break;
    }
}

// Builds a chain for this one message and releases it whether or not the message failed. The chain
// is gone on return, so nothing may keep a pointer into it.
ScriptError send(ChainKind kind, ScriptContext *caller, ScriptToken *message, VarTable *locals, ScriptValue *result,
                 int32_t *count) {
    if (!runt_boot_file) return SERR_NO_OBJECT;
    Chain c;
    open_chain(&c, kind);
    // Only the first record is told who sent the message.
    c.records[0].sender = caller;
    ScriptError err = exec_send_message(c.records, caller, message, locals, result, count);
    release_chain(&c);
    return err;
}

ScriptError send_text(ChainKind kind, const uint8_t *text, const char *title) {
    if (!runt_boot_file) return SERR_NO_OBJECT;
    Chain c;
    open_chain(&c, kind);
    // The text is a PString, so its characters start at byte 1 and their number is in byte 0.
    ScriptError err = exec_send_text(c.records, text + 1, text[0], title, nullptr);
    release_chain(&c);
    return err;
}

// The statements and functions take `(name(args))`: the message starts at
// the first argument token and its own `)` is followed by the call's.
ScriptError message_call(ChainKind kind, ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                         int32_t *count) {
    // A closing parenthesis straight away means the call holds no message to send.
    if (tok_code(args) == KW_RPAREN) return SERR_EXPECTED_PAREN;
    int32_t used = 0;
    ScriptError err = send(kind, ctx, args, locals, out, &used);
    *count = used;
    return err;
}

// The registered handler types have no room for a chain kind, so the kind is fixed as a template
// argument and each chain gets a handler of its own. The statement form passes no place for a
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

// Takes the slot counted from 0, not the handle_id, which is one higher. A slot out of range gives
// null.
MemHandle runt_table_handle(int32_t slot) {
    return slot >= 0 && slot < RUNT_TABLE_COUNT ? tables[slot] : nullptr;
}

// Sets the starting values of a title field by field. It must not clear the whole record: depth,
// width, height, bounds and boot_file_id were filled in earlier by runt_open_boot, and fields not
// named here keep what they held.
void runt_init_state() {
    RuntState &s = runt_state;
    s.version = RSRC_VERSION;
    s.tag = fourcc("RUNT");
    std::memset(s.zero, 0, sizeof s.zero);
    s.screen_light = s.movie_light = s.stage_light = s.set_light = s.puppet_light = identity();
    ColorTransform id = GLUT_IDENTITY;
    // The screen node is made first because the other four name it as their parent.
    s.screen_node = glut_new_node(-1, &id);
    s.movie_node = glut_new_node(s.screen_node, &id);
    s.stage_node = glut_new_node(s.screen_node, &id);
    s.set_node = glut_new_node(s.screen_node, &id);
    s.puppet_node = glut_new_node(s.screen_node, &id);
    s.effect_depth = 0;
    s.keyaborts = 0;
    s.frame_counter = 0;
    s.movie_flags = 0;
    s.framerate = 3;
    make_tables();
    // The embedded records' first words: open flags and the defaults their
    // owners expect of a fresh title.
    le_store_i16(s.stage + 0, 0);
    // These literal offsets follow the field lists in runt_areas.cpp: bytes 4 and 6 of the stage
    // are param1 and param2 in stage_fields.
    le_store_i16(s.stage + 4, 1);
    le_store_i16(s.stage + 6, 1);
    le_store_i16(s.set + 0, 0);
    le_store_i16(s.set + 4, 1);
    le_store_i16(s.set + 6, 1);
    le_store_i16(s.set + 8, 1);
    le_store_i16(s.set + 10, 0);
    s.panorama[0] = 12;
    s.panorama[1] = 6;
    s.panorama[2] = 1;
    le_store_i16(s.puppet + 0, 0);
    static const uint8_t colours[8] = {255, 255, 255, 0, 0, 0, 255, 0};
    std::memcpy(s.puppet + 52, colours, sizeof colours);
    std::memcpy(s.puppet + 60, "\x05" "Arial", 6);
    static const int16_t words[6] = {8, 0, 0, 2, 8, 0};
    // The six words fill bytes 124 to 135, so the byte cleared next, 136, is the one right after
    // them.
    for (int i = 0; i < 6; i++) le_store_i16(s.puppet + 124 + 2 * i, words[i]);
    s.puppet[136] = 0;
}

// Writes the whole record with no gaps: each block starts where the one before ends, up to the
// camera at 540, whose 72 bytes end at 612. Widening one field means moving every offset after it.
void runt_state_to_bytes(const RuntState *s, uint8_t out[612]) {
    // The record is packed in the stored order; on this little-endian
    // machine its bytes are the stored form, written field by field so that
    // a change of layout shows here.
    std::memset(out, 0, 612);
    le_store_u32(out + 0, s->version);
    le_store_u32(out + 4, s->tag);
    std::memcpy(out + 8, s->zero, 16);
    const int16_t words[] = {s->depth, s->width, s->height, s->offset_v, s->offset_h,
                             s->bounds.top, s->bounds.left, s->bounds.bottom, s->bounds.right};
    for (int i = 0; i < 9; i++) le_store_i16(out + 24 + 2 * i, words[i]);
    le_store_u32(out + 42, s->boot_file_id);
    // A light group takes 16 bytes, six int16 and then its node. The screen light at 46 has its
    // node at 58 and ends at 62, where effect_depth begins.
    auto light = [&](int at, const RuntLight &l, int32_t node) {
        const int16_t v[6] = {l.gain_red, l.gain_green, l.gain_blue, l.offset_red, l.offset_green, l.offset_blue};
        for (int i = 0; i < 6; i++) le_store_i16(out + at + 2 * i, v[i]);
        le_store_i32(out + at + 12, node);
    };
    light(46, s->screen_light, s->screen_node);
    le_store_i16(out + 62, s->effect_depth);
    le_store_i16(out + 64, s->keyaborts);
    le_store_i32(out + 66, s->frame_counter);
    le_store_i32(out + 70, s->framerate);
    le_store_i16(out + 74, s->movie_flags);
    light(76, s->movie_light, s->movie_node);
    const RuntTable *t[5] = {&s->actors, &s->casts, &s->props, &s->shops, &s->tracks};
    for (int i = 0; i < 5; i++) {
        // Each table takes 8 bytes, the id and then the count: props, with i = 2, has them at 108
        // and 112.
        le_store_u32(out + 92 + 8 * i, t[i]->handle_id);
        le_store_i32(out + 96 + 8 * i, t[i]->count);
    }
    // The stage, set, puppet and camera areas are already kept in stored form, so they are copied
    // whole.
    std::memcpy(out + 132, s->stage, 60);
    light(192, s->stage_light, s->stage_node);
    std::memcpy(out + 208, s->set, 116);
    light(324, s->set_light, s->set_node);
    for (int i = 0; i < 4; i++) le_store_i32(out + 340 + 4 * i, s->panorama[i]);
    std::memcpy(out + 356, s->puppet, 168);
    light(524, s->puppet_light, s->puppet_node);
    std::memcpy(out + 540, s->camera, 72);
}

// Keeps asking until a boot file opens with a usable header, and returns ERR_FILE only when the
// user cancels the dialog. Once a file is accepted, a script or the permanents that can't be
// loaded are fatal errors.
ResultCode runt_open_boot() {
    runt_boot_sent = false;
    static const char k_missing[] = "Can't find the default bootfile. Please locate the bootfile you want to open:";
    static const char k_invalid[] = "The bootfile isn't valid. Please choose another bootfile to open:";
    VirtualFile *f = nullptr;
    for (;;) {
        int16_t in_use = 0, read_only = 0;
        if (pfil_get_status(runt_boot_path, &in_use, &read_only)) {
            note(k_missing);
            // The note is shown once; after that the dialog alone comes back until the chosen path
            // has a status.
            do {
                if (!ask_for_boot_file()) return ERR_FILE;
            } while (pfil_get_status(runt_boot_path, &in_use, &read_only));
        }
        // The permanents are written back into the boot file at closing.
        if (read_only)
            pfil_make_writable(runt_boot_path);
        else
            puti_set_file_creator(runt_boot_path, fourcc("S5RT"));
        f = nullptr;
        if (virt_open_file(runt_boot_path, &f) == 0) {
            // Leaving the loop here keeps the file open and its header held. A file that opened
            // but failed the header check is closed before the user is asked again.
            if (read_header(f)) break;
            virt_close_file(f);
        }
        note(k_invalid);
        if (!ask_for_boot_file()) return ERR_FILE;
    }
    runt_boot_file = f;
    main_step("caption");
    pwin_set_frame_caption(reinterpret_cast<const PString *>("\x0B" " Bootfile: "), runt_boot_path);
    runt_fill_volume_slots(runt_boot_path);

    MemHandle h = nullptr;
    // The three scripts are fetched now so that a missing one stops the opening rather than a
    // later send. Each handle overwrites the last because only the hold counts, and
    // runt_close_boot releases them.
    for (ResourceId id = RES_BOOT_SCRIPT; id <= RES_SERVER_SCRIPT; id++) {
        ResultCode r = virt_get_resource(f, id, &h, rsrc_accept_any);
        if (r) ERR_FATAL(r, 0);
    }
    runt_state.boot_file_id = static_cast<uint32_t>(f->id);

    main_step("variables");
    vars_open(f);
    // Height comes before width, as the bounds are ordered top, left, bottom, right.
    runt_state.bounds = Rect{0, 0, runt_state.height, runt_state.width};
    main_step("stage view start");
    hook(main_hooks.stage_view_start);
    main_route_window_event(runt_stage_port, WEV_MOVED, 0);
    main_route_window_event(runt_stage_port, WEV_BEGIN_DRAWING, 0);
    main_step("plug-ins load");
    hook(main_hooks.plugins_load);
    main_step("walks clear");
    hook(main_hooks.walks_clear);
    main_step("state");
    // Comes last, so the hooks above run before this title's light nodes and tables have been
    // made.
    runt_init_state();
    return 0;
}

// The close messages go out while the objects, tables and light nodes still exist, and only then
// are these taken down.
void runt_close_all_objects() {
    main_step("close messages");
    hook(main_hooks.objects_close_messages);
    main_step("dispose objects");
    hook(main_hooks.objects_dispose);
    free_tables();
    // The screen node comes last because it is the parent of the other four.
    const int32_t nodes[5] = {runt_state.movie_node, runt_state.stage_node, runt_state.set_node,
                              runt_state.puppet_node, runt_state.screen_node};
    for (int32_t n : nodes)
        if (n >= 0) glut_free_node(n);
    // With the nodes at -1, a second call skips the freeing above.
    runt_state.movie_node = runt_state.stage_node = runt_state.set_node = runt_state.puppet_node =
        runt_state.screen_node = -1;
}

// Shuts the title down and leaves the boot file until last. runt_boot_file stays set throughout,
// so a script run by the close messages can still send to the boot chain.
void runt_close_boot() {
    if (!runt_boot_file) return;
    main_begin_window_drawing(runt_stage_port, nullptr);
    runt_close_all_objects();
    main_end_window_drawing(runt_stage_port);
    main_step("walks stop");
    hook(main_hooks.walks_stop);
    main_step("plug-ins unload");
    hook(main_hooks.plugins_unload);
    main_step("file lists free");
    hook(main_hooks.file_lists_free);
    main_step("text buffer free");
    hook(main_hooks.text_buffer_free);
    main_step("stage view stop");
    hook(main_hooks.stage_view_stop);
    main_step("variables close");
    VirtualFile *f = runt_boot_file;
    // Writes the permanents back, so it has to come before the file is closed.
    vars_close(f);
    // Matches the holds taken while opening: the header by read_header and the three scripts by
    // runt_open_boot.
    for (ResourceId id = RES_HEADER; id <= RES_SERVER_SCRIPT; id++)
        if (ResultCode r = virt_release_resource(f, id)) ERR_FATAL(r, 0);
    if (ResultCode r = virt_close_file(f)) ERR_FATAL(r, 0);
    runt_boot_file = nullptr;
}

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

ScriptError runt_send_text_to_server(const uint8_t *text) {
    return send_text(CHAIN_SERVER, text, "Server Message: ");
}

// Calls a handler in the boot chain with one string argument. The tokens are built by hand, so the
// text never passes through the tokenizer and a quote mark in it can't end the string early.
ScriptError runt_send_text_argument_to_boot(const char *handler, const uint8_t *text) {
    if (!runt_boot_file) return SERR_NO_OBJECT;
    // name ( "text" ) end, then the pool: the name and the text as PStrings.
    // String and name tokens point at their PString by a self-relative
    // offset, as the tokenizer writes them.
    const size_t name_len = std::strlen(handler);
    // Five tokens of 8 bytes put the pool at 40. A handler name of 4 letters and a text of 3 give
    // 40 + 1 + 4 + 1 + 3 = 49 bytes, with the text's PString at 45.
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
    // The offset counts from this token, which starts at byte 16: a PString at 45 is stored as 29.
    // The name token sits at 0, so its offset is simply 40.
    tok_set(&t[2], TOK_STRING, static_cast<int32_t>(arg - (d + 16)));
    tok_set(&t[3], KW_RPAREN, 0);
    tok_set(&t[4], TOK_END, 0);

    ScriptContext pseudo;
    std::memset(&pseudo, 0, sizeof pseudo);
    // The message needs a sender context, so this stand-alone record plays a chain of one that
    // belongs to no file.
    pseudo.first = pseudo.last = 1;
    pseudo.file_id = -1;
    pseudo.tokens = pseudo.current = t;
    pseudo.handle = h;
    // At most 15 letters are kept: for a name of 20, the length byte and 15 letters are copied and
    // the length is then set to 15. The name in the pool stays whole.
    std::memcpy(pseudo.me, name, name_len > 15 ? 16 : name_len + 1);
    if (name_len > 15) pseudo.me[0] = 15;
    std::memcpy(pseudo.target, pseudo.me, sizeof pseudo.target);
    std::memcpy(pseudo.title, "\x0E" "Boot Message: ", 15);
    Chain c;
    open_chain(&c, CHAIN_BOOT);
    int32_t count = 0;
    ScriptError err = exec_send_message(c.records, &pseudo, t, nullptr, nullptr, &count);
    release_chain(&c);
    // The executor is told to forget the tokens while they are still locked in memory, before the
    // handle is disposed, in the same order as runt_free_message.
    exec_forget_script(t);
    mem_unlock_handle(h);
    mem_dispose_handle(h);
    return err;
}

// Ties each chain to a statement and a function that share message_call, so both take the same
// argument form.
void runt_register_boot_handlers() {
    static const host_string_entry texts[] = {
        {1166, "A scripting error has occured.  Choose \"Yes\" to try ignoring the error, or \"No\" to quit.  ["},
    };
    host_strtab_register(texts, sizeof texts / sizeof texts[0]);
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
