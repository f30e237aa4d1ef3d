// The open puppet: opening and closing its file, the records it holds, its
// message chain (puppet script, post script), the runtime's own messages
// and the queries of other modules.
#include <algorithm>
#include <cstring>
#include <vector>

#include "coma_hooks.h"
#include "exec.h"
#include "host/bytes.h"
#include "platform/err.h"
#include "platform/puti.h"
#include "platform/rsrc.h"
#include "platform/services.h"
#include "platform/wave.h"
#include "runt.h"
#include "world/chain.h"
#include "world/pupp_internal.h"

namespace {

// The number of the 'CURS' resource that busy_cursor loads.
enum : int16_t { CURSOR_BUSY = 9000 };

// The module's own state: band height, bevels, queue, current page with its base record, and the
// picture handles. Whether a puppet is open, and in which file, stands in the runtime's puppet
// record instead, so the two must be changed together.
PuppState g;

// The record is worked on as a copy, so a changed PuppetRecord has no effect until it is stored
// through here.
void put_puppet(const PuppetRecord &r) { runt_put_puppet(&r); }

// A name of a 32-byte field as an object name (at most 15 characters).
void short_name(const uint8_t *name, uint8_t out[16]) {
    // All 16 bytes are cleared first, so the bytes behind a short name are zero. A name of 20
    // characters keeps its first 15 and gets 15 as its length byte.
    std::memset(out, 0, 16);
    out[0] = static_cast<uint8_t>(std::min<int>(name[0], 15));
    std::memcpy(out + 1, name + 1, out[0]);
}

void empty_bevel(PuppetBevel *b) {
    std::memset(b, 0, sizeof *b);
    // Zero would read as a real value here, so an empty bevel carries -1, as it does after
    // `puppetclear`.
    b->chosen = -1;
}

// The script entry of that name in 'TALK': 10 when there is none.
ScriptError find_script(VirtualFile *f, const uint8_t *name, PuppScriptInfo *out) {
    // A script name lies in a 32-byte field with its length byte, so a name over 31 characters
    // cannot match and is refused before the record is fetched.
    if (name[0] > 31) return SERR_NO_OBJECT;
    PuppHeld talk(f, PUPP_TALK, rsrc_check_talk);
    const int32_t i = pupp_parse_find_script(talk.p, talk.size, name);
    if (i < 0) return SERR_NO_OBJECT;
    pupp_parse_script(talk.p, talk.size, i, out);
    return 0;
}

// Sends the message along the puppet script and the boot file's post
// script.
ScriptError deliver(VirtualFile *f, const PuppScriptInfo &script, ScriptContext *caller, ScriptToken *message,
                    VarTable *locals, ScriptValue *result, int32_t used, int32_t *count) {
    uint8_t target[16];
    short_name(script.name, target);
    WorldChain chain;
    // The puppet script goes into the chain before the post script. Both get the same target, the
    // script's name cut to 15 characters.
    chain_add(&chain, f, script.script, "Puppet Script: ", target, target);
    chain_add_post(&chain, target);
    return chain_deliver(&chain, caller, message, locals, result, used, count);
}

// Adapter with the signature chain_send_text wants. Through it the runtime's own messages take the
// same way as a script's `sendtopuppet`.
ScriptError to_puppet(const void *, ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                      int32_t *count) {
    return pupp_send_message(caller, args, locals, result, count);
}

// The puppet's records got once at opening and held until it closes.
const ResourceId k_held[] = {PUPP_PLYR, PUPP_TALK, PUPP_PAGE};
// Runs parallel to k_held: entry i checks resource i, and loops in opening and in the memory count
// pair them by index. A record added to one table needs its check at the same place in the other.
const ResourceCheckProc k_checks[] = {rsrc_check_plyr, rsrc_check_talk, rsrc_check_page};

// The handle is dropped on purpose: the hold stays with the file, and later code finds the record
// again by file and number. Each call needs one release_held with the same id before the file
// closes. A failure ends in pupp_fatal, not in a script error.
void get_held(VirtualFile *f, ResourceId id, ResourceCheckProc check) {
    MemHandle h = nullptr;
    const ResultCode r = virt_get_resource(f, id, &h, check);
    if (r) pupp_fatal(r, __LINE__);
}

void release_held(VirtualFile *f, ResourceId id) {
    const ResultCode r = virt_release_resource(f, id);
    if (r) pupp_fatal(r, __LINE__);
}

// Without the cursor resource the current cursor simply stays.
void busy_cursor() {
    ProgramResource c = puti_load_numbered_resource(fourcc("CURS"), CURSOR_BUSY);
    if (c) puti_set_cursor(static_cast<CursorHandle>(c));
}

}  // namespace

// It does not return, so code after a failed check may rely on the check having held.
[[noreturn]] void pupp_fatal(int16_t code, int32_t line) { err_fatal(code, 0, "Pupp", line); }

PuppState &pupp_state(void) { return g; }

// Looks the open puppet up anew from the runtime's record. When it answers false, *f is null, and
// r may not have been filled at all, so r is to be read only after true.
bool pupp_current(PuppetRecord *r, VirtualFile **f) {
    *f = nullptr;
    if (!runt_state_open()) return false;
    runt_get_puppet(r);
    if (!r->open) return false;
    // A record marked open whose file is not among the open files is a broken state, not a
    // script's mistake.
    if (!virt_find_file(static_cast<int32_t>(r->file_id), f)) pupp_fatal(ERR_LOGIC, __LINE__);
    return true;
}

VirtualFile *pupp_open_file(void) {
    PuppetRecord r;
    VirtualFile *f = nullptr;
    return pupp_current(&r, &f) ? f : nullptr;
}

// Tells whether the same puppet is open after a handler has run. The id is compared, not a kept
// pointer, because the handler may have closed that file and opened another.
bool pupp_still_open(int32_t file_id) {
    VirtualFile *f = pupp_open_file();
    return f && f->id == file_id;
}

int16_t pupp_width(void) { return runt_state.width; }
int16_t pupp_height(void) { return runt_state.height; }
int16_t pupp_band_height(void) { return g.band; }
// The picture's area without the band, height in the third field and width in the fourth. A stage
// 640 wide and 480 high with a band of 80 would give {0, 0, 400, 640}.
Rect pupp_area(void) { return Rect{0, 0, static_cast<int16_t>(pupp_height() - g.band), pupp_width()}; }
// The effect depth is a count, so updates stay held until it is back at 0.
bool pupp_updates_held(void) { return runt_state.effect_depth != 0; }

PuppetBevel *pupp_bevel(void) { return &g.bevel; }
PuppetBevel *pupp_previous_bevel(void) { return &g.previous; }
int16_t *pupp_grab_flag(void) { return &g.grab; }
// The whole queue is copied whatever its fill, so out needs room for all of g.queue and not just
// for the number returned.
int32_t pupp_queued(int16_t *out) {
    std::memcpy(out, g.queue, sizeof g.queue);
    return g.queued;
}

// Forgets the base record and the picture handles without releasing them. What is still held must
// be released first, as pupp_end_title does by closing the file before.
void pupp_reset_state(void) {
    g.band = 0;
    empty_bevel(&g.bevel);
    empty_bevel(&g.previous);
    g.queued = 0;
    g.grab = 0;
    // Page 0 is a real page, so none is -1. For the base record 0 can mean none, since
    // pupp_enter_page refuses numbers below 1.
    g.page = -1;
    g.base = 0;
    std::memset(g.pictures, 0, sizeof g.pictures);
    std::memset(g.picture_ids, 0, sizeof g.picture_ids);
}

// Finds the pose named in the runtime's record and answers its index in the header record. A name
// that is not found gives pose 0, so an old or mistyped base pose does not stop the opening.
int32_t pupp_base_pose(VirtualFile *f) {
    PuppetRecord r;
    runt_get_puppet(&r);
    uint8_t name[32];
    std::memcpy(name, r.base_pose, sizeof name);
    // The length byte is cut to what the 32-byte field can hold, so the search cannot read past
    // the copy.
    name[0] = static_cast<uint8_t>(std::min<int>(name[0], 31));
    PuppHeld phed(f, PUPP_PHED, rsrc_check_phed);
    const int32_t i = pupp_parse_find_pose(phed.p, phed.size, name);
    return i < 0 ? 0 : i;
}

// Makes the page current and holds its base record. The former base record and pictures are only
// forgotten here, so the caller must have released them.
void pupp_enter_page(VirtualFile *f, int32_t page) {
    if (page < 0 || page >= PUPP_PAGES) pupp_fatal(ERR_LOGIC, __LINE__);
    ResourceId base = 0;
    {
        PuppHeld pages(f, PUPP_PAGE, rsrc_check_page);
        base = pupp_parse_page_base(pages.p, pages.size, page);
    }
    if (base < 1) pupp_fatal(ERR_LOGIC, __LINE__);
    get_held(f, base, rsrc_check_base);
    g.page = page;
    g.base = base;
    std::memset(g.pictures, 0, sizeof g.pictures);
    std::memset(g.picture_ids, 0, sizeof g.picture_ids);
}

// ---- opening and closing ----

ScriptError pupp_open_puppet(const PString *file) {
    PuppetRecord r;
    runt_get_puppet(&r);
    if (r.open) return SERR_PUPPET_OPEN;
    busy_cursor();
    // With the grab flag set, the scene has to be on the screen before anything of the puppet is
    // loaded.
    if (g.grab) rave_services.ensure_scene_shown();
    PStringBuffer path;
    // A copy is made because runt_find_file gets the same buffer that virt_open_file then opens;
    // the caller's string stays as it was.
    std::memcpy(path, file, static_cast<size_t>(file[0]) + 1);
    ScriptError err = runt_find_file(path, fourcc("PUPP"));
    if (err) return err;
    VirtualFile *f = nullptr;
    ResultCode rc = virt_open_file(path, &f);
    if (rc) pupp_fatal(rc, __LINE__);
    MemHandle h = nullptr;
    rc = virt_get_resource(f, PUPP_PHED, &h, rsrc_check_phed);
    if (rc == ERR_BAD_VERSION) {
        // A header of another version: the file closes and the script is
        // told, as for any old title file.
        virt_release_and_drop(f, PUPP_PHED);
        virt_close_file(f);
        return SERR_OLD_FILE_VERSION;
    }
    if (rc) pupp_fatal(rc, __LINE__);
    PuppHeaderInfo info;
    {
        const uint8_t *p = static_cast<const uint8_t *>(mem_lock_handle(h));
        pupp_parse_header(p, mem_handle_size(h), &info);
        mem_unlock_handle(h);
    }
    // The subtraction is done in 32 bits, so extreme 16-bit edges cannot wrap around.
    const int32_t width = int32_t{info.picture.right} - info.picture.left;
    const int32_t height = int32_t{info.picture.bottom} - info.picture.top;
    // The width must be the stage's. The height may be the full stage or the stage less PUPP_BAND.
    // For other sizes the header is released and the file closed, and as the record has not been
    // stored yet, no puppet counts as open.
    if (width != pupp_width() || (height != pupp_height() && height != pupp_height() - PUPP_BAND)) {
        virt_release_resource(f, PUPP_PHED);
        virt_close_file(f);
        return SERR_BAD_MASTER_SIZE;
    }
    g.band = height == pupp_height() ? 0 : PUPP_BAND;
    for (size_t i = 0; i < std::size(k_held); i++) get_held(f, k_held[i], k_checks[i]);
    r.open = 1;
    r.visible = 1;
    r.file_id = static_cast<uint32_t>(f->id);
    r.bevel_id = info.bevel;
    // The held records are found again by file and number.
    r.bevel_handle_id = r.talk_handle_id = r.plyr_handle_id = r.phed_handle_id = r.page_handle_id =
        r.base_handle_id = 0;
    // A bevel number of 0 means the puppet has none; closing and the memory count test the same
    // field.
    if (info.bevel) get_held(f, info.bevel, sprite_services.check_resource);
    std::memcpy(r.name, info.name, 16);
    // The record has to be stored before the steps below: the base pose is read from it, and the
    // opening message finds the puppet through it.
    put_puppet(r);
    // Every script is read once now, so that a broken one stops here.
    std::vector<ResourceId> scripts;
    {
        PuppHeld talk(f, PUPP_TALK, rsrc_check_talk);
        const int32_t n = pupp_parse_script_count(talk.p, talk.size);
        for (int32_t i = 0; i < n; i++) {
            PuppScriptInfo s;
            pupp_parse_script(talk.p, talk.size, i, &s);
            scripts.push_back(s.script);
        }
    }
    for (ResourceId id : scripts) runt_release_script(runt_get_script(f, id));
    PuppPoseInfo pose;
    {
        const int32_t base = pupp_base_pose(f);
        PuppHeld phed(f, PUPP_PHED, rsrc_check_phed);
        pupp_parse_pose(phed.p, phed.size, base, &pose);
    }
    // The base pose decides the page the puppet starts on.
    pupp_enter_page(f, pose.page);
    empty_bevel(&g.bevel);
    empty_bevel(&g.previous);
    g.queued = 0;
    // This changes the stored record, so the local r is out of date from here on and must not be
    // stored again.
    pupp_clear_skip_flag();
    // The handler's error becomes the result of opening, but the puppet stays open all the same.
    return pupp_message_to_first_script("openpuppet()");
}

// Closes without sending a message and does nothing when no puppet is open. Sounds and pictures go
// first, then the held records, the scripts and last the file they came from.
void pupp_close_puppet_file(void) {
    PuppetRecord r;
    VirtualFile *f = nullptr;
    if (!pupp_current(&r, &f)) return;
    wave_stop_file_sounds(f);
    pupp_release_layer_images();
    if (g.base) release_held(f, g.base);
    g.base = 0;
    g.page = -1;
    // Released in the reverse of the order in which they were got.
    for (size_t i = std::size(k_held); i-- > 0;) release_held(f, k_held[i]);
    if (r.bevel_id) release_held(f, r.bevel_id);
    release_held(f, PUPP_PHED);
    runt_drop_file_scripts(f);
    const ResultCode rc = virt_close_file(f);
    if (rc) pupp_fatal(rc, __LINE__);
    // Only these three fields are cleared. Font, colours, base pose and the other settings stay in
    // the record for the next puppet.
    r.open = 0;
    r.visible = 0;
    r.file_id = 0;
    put_puppet(r);
}

// The script is told first and can keep the puppet open: an error from its `closepuppet` handler
// ends the closing here.
ScriptError pupp_close_puppet(void) {
    VirtualFile *f = pupp_open_file();
    if (!f) return SERR_NO_OBJECT;
    const int32_t id = f->id;
    const ScriptError err = pupp_message_to_first_script("closepuppet()");
    if (err) return err;
    // The handler may have closed the puppet itself. If it closed file 7 and opened file 8, the
    // new puppet is left alone.
    if (!pupp_still_open(id)) return 0;
    pupp_close_puppet_file();
    puti_set_arrow_cursor();
    rave_services.raise_redraw_level(2);
    return 0;
}

// Sends the message only: the handler's error is dropped and the file stays open.
void pupp_send_close_message(void) {
    if (pupp_open_file()) pupp_message_to_first_script("closepuppet()");
}

void pupp_end_title(void) {
    // Must come before the reset, which wipes the numbers and handles that closing needs for its
    // releases.
    pupp_close_puppet_file();
    pupp_reset_state();
}

// Needs the runtime's state but no open puppet.
void pupp_clear_skip_flag(void) {
    if (!runt_state_open()) return;
    PuppetRecord r;
    runt_get_puppet(&r);
    r.skip = 0;
    put_puppet(r);
}

// ---- messages ----

ScriptError pupp_send_message(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                              int32_t *count) {
    VirtualFile *f = pupp_open_file();
    // The boot file is needed too, since its post script is the end of the message chain.
    if (!f || !runt_boot_file) return SERR_NO_OBJECT;
    PStringBuffer name;
    int32_t used = 0;
    ScriptError err = chain_read_name(caller, args, locals, name, &used);
    if (err) return err;
    // The name's evaluation may have run handlers: find the puppet again.
    if (!(f = pupp_open_file())) return SERR_NO_OBJECT;
    PuppScriptInfo script;
    if ((err = find_script(f, name, &script))) return err;
    // The name took the first `used` tokens, so the message begins behind them.
    return deliver(f, script, caller, args + used, locals, result, used, count);
}

// Sends to script 0 of the puppet as if a script had named it. A puppet without scripts is a fatal
// error.
ScriptError pupp_message_to_first_script(const char *message) {
    VirtualFile *f = pupp_open_file();
    if (!f) return SERR_NO_OBJECT;
    PuppScriptInfo first;
    {
        PuppHeld talk(f, PUPP_TALK, rsrc_check_talk);
        if (pupp_parse_script_count(talk.p, talk.size) < 1) pupp_fatal(ERR_LOGIC, __LINE__);
        pupp_parse_script(talk.p, talk.size, 0, &first);
    }
    // "\"name\", message", the whole name (a script's may be longer than an
    // object's), compiled and sent with a pseudo-context standing for the
    // runtime.
    PStringBuffer text;
    const size_t n = std::strlen(message);
    // The 4 counts two quotes, a comma and a space. For the name Bob and openpuppet() the length
    // is 3 + 4 + 12 = 19. A Pascal string holds at most 255.
    if (first.name[0] + 4 + n > 255) pupp_fatal(ERR_LOGIC, __LINE__);
    text[0] = static_cast<uint8_t>(first.name[0] + 4 + n);
    text[1] = '"';
    std::memcpy(text + 2, first.name + 1, first.name[0]);
    // With Bob the name fills bytes 2 to 4, these three characters bytes 5 to 7, and the message
    // starts at 8.
    std::memcpy(text + 2 + first.name[0], "\", ", 3);
    std::memcpy(text + 5 + first.name[0], message, n);
    return chain_send_text(text, "Puppet Message: ", to_puppet, nullptr);
}

// ---- queries ----

int32_t pupp_memory_total(void) {
    PuppetRecord r;
    VirtualFile *f = nullptr;
    if (!pupp_current(&r, &f)) return 0;
    // Summed in 64 bits and cut to INT32_MAX at the end, so a large total cannot turn negative.
    int64_t total = 0;
    auto add = [&](ResourceId id, ResourceCheckProc check) {
        PuppHeld held(f, id, check);
        total += held.size;
    };
    add(PUPP_PHED, rsrc_check_phed);
    for (size_t i = 0; i < std::size(k_held); i++) add(k_held[i], k_checks[i]);
    if (r.bevel_id) add(r.bevel_id, sprite_services.check_resource);
    if (g.base) add(g.base, rsrc_check_base);
    // A picture counts with its size less 32 and never below 0: a handle of 1032 bytes adds 1000,
    // one of 20 bytes adds nothing.
    for (auto &layer : g.pictures)
        for (MemHandle h : layer)
            if (h) total += std::max(0, mem_handle_size(h) - 32);
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// Answers a new block that is not kept here, so it belongs to the caller; null means that no
// puppet is open.
void *pupp_list_scripts(void) {
    VirtualFile *f = pupp_open_file();
    if (!f) return nullptr;
    std::vector<PuppScriptInfo> scripts;
    {
        PuppHeld talk(f, PUPP_TALK, rsrc_check_talk);
        const int32_t n = pupp_parse_script_count(talk.p, talk.size);
        for (int32_t i = 0; i < n; i++) {
            PuppScriptInfo s;
            pupp_parse_script(talk.p, talk.size, i, &s);
            scripts.push_back(s);
        }
    }
    const int32_t count = static_cast<int32_t>(scripts.size());
    // A count of 4 bytes, then 28 for each script: file id, script number, a zero and the 16-byte
    // short name. Three scripts take 4 + 84 = 88 bytes.
    uint8_t *block = static_cast<uint8_t *>(mem_new_pointer(4 + 28 * count));
    le_store_i32(block, count);
    for (int32_t i = 0; i < count; i++) {
        uint8_t *e = block + 4 + 28 * i;
        le_store_i32(e, f->id);
        le_store_i32(e + 4, scripts[static_cast<size_t>(i)].script);
        le_store_i32(e + 8, 0);
        short_name(scripts[static_cast<size_t>(i)].name, e + 12);
    }
    return block;
}

// On true path_out receives a length byte and up to 255 characters, so it needs 256 bytes; on
// false it is not touched.
bool pupp_cd_file(uint8_t *path_out) {
    VirtualFile *f = pupp_open_file();
    if (!f || !runt_file_on_mounted_cd(f)) return false;
    std::memcpy(path_out, f->star.path, static_cast<size_t>(f->star.path[0]) + 1);
    return true;
}
