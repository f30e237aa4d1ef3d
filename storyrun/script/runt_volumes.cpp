// The nine volume slots, the search for a title's files through them, the
// mounted CD and `reboot`.
#include <cstring>

#include "boat_keywords.h"
#include "dispatch.h"
#include "exec.h"
#include "platform/pfil.h"
#include "platform/virt.h"
#include "platform/wins.h"
#include "runt.h"

namespace {

// Keeps nine path prefixes and the name of the mounted CD, and finds files by putting each prefix
// in front of a name. The slots must be allocated and then filled from the boot path before one is
// read or set, or check_slot stops the engine. Changing the CD from a script first asks the boot
// path and the registered queries whether a file on the current CD is in use; only then does
// runt_mount_cd dispose the closed files kept from it, wait for the disc and store the new name.
enum { SLOT_COUNT = 9, SLOTS_FILLED = 2, MOUNTED_MAX = 11, FIND_FILE_ROOM = 409600 };
enum : int16_t { P_MOUNTEDCD = 16034 };

// Allocated as one block of nine rows; each row is a PString of up to 255 characters behind its
// length byte.
uint8_t (*slots)[256];
int16_t slot_state;
uint8_t mounted[16];

RuntCdFileQuery cd_queries[RUNT_CD_FILE_KINDS];
void (*disk_cache_reset)();
bool (*disk_copy_source)(const uint8_t *path, uint8_t *source);

void default_note(const uint8_t *text) {
    char c[256];
    puti_cstring_from_pstring(text, c);
    wins_error_box(WINS_PRODUCT_CAPTION, c);
}

void check_slot(int16_t slot) {
    if (!slots || slot_state != SLOTS_FILLED || slot < 0 || slot >= SLOT_COUNT)
        err_fatal(ERR_LOGIC, 0, "runt", __LINE__);
}

// Adds the whole text or nothing: lengths of 200 and 60 would make 260, so it returns false and
// `to` is unchanged. `to` needs room for 256 bytes.
bool append(uint8_t *to, const uint8_t *text) {
    if (to[0] + text[0] > 255) return false;
    std::memcpy(to + 1 + to[0], text + 1, text[0]);
    to[0] = static_cast<uint8_t>(to[0] + text[0]);
    return true;
}

// The volume part of a path: the text before its first ':'.
bool volume_is(const uint8_t *path, const uint8_t *volume) {
    int32_t n = 0;
    while (n < path[0] && path[1 + n] != ':') n++;
    // For "CD1:data" n stops at 3 and "CD1" is compared, ignoring case. A path without ':' is
    // compared as a whole.
    return boat_equal_nocase(path + 1, n, volume + 1, volume[0]);
}

// An empty name passes, as the loop has nothing to look at; set_mountedcd calls this only for
// names that are not empty.
bool valid_volume_name(const uint8_t *name) {
    if (name[0] > MOUNTED_MAX) return false;
    for (int32_t i = 1; i <= name[0]; i++) {
        uint8_t c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

ScriptError set_mountedcd(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count) {
    ScriptValue name_value, mode_value;
    ScriptError err = funx_eval_two_args(ctx, args, locals, &name_value, &mode_value, count);
    if (err) return err;
    uint8_t name[256];
    if (exec_take_text_value(&name_value, name)) return SERR_BAD_ARGUMENT_TYPE;
    if (val_type(&mode_value) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    int32_t mode = val_int(&mode_value);
    if (mode < 0 || mode > 2) return SERR_NO_OBJECT;
    bool same = boat_equal_nocase(name + 1, name[0], mounted + 1, mounted[0]);
    // The name and open-file tests apply only to a switch to another CD. An empty name or the one
    // already mounted goes straight on to runt_mount_cd.
    if (name[0] > 0 && !same) {
        if (!valid_volume_name(name)) return SERR_BAD_VOLUME_NAME;
        if (runt_file_on_mounted_cd_path(slots ? slots[0] : nullptr)) return SERR_FILE_OPEN;
        for (RuntCdFileQuery query : cd_queries) {
            uint8_t path[256];
            // A query that returns true has filled `path` with the file that blocks the switch;
            // the user is told its name before the error goes back to the script.
            if (query && query(path)) {
                runt_note_open_file_path(path);
                return SERR_FILE_OPEN;
            }
        }
    }
    runt_mount_cd(name, static_cast<int16_t>(mode));
    return 0;
}

ScriptError get_mountedcd(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *count) {
    *count = 0;
    return exec_new_text_value(mounted, out);
}

}  // namespace

void (*runt_note_hook)(const uint8_t *text) = default_note;

void runt_init_volume_slots() {
    // A repeated call keeps the block and only resets the state, so the slots must be filled again
    // before use.
    if (!slots) slots = static_cast<uint8_t(*)[256]>(mem_new_pointer(SLOT_COUNT * 256));
    slot_state = 0;
}

// Gives all slots the boot path up to and including its last ':', so "HD:games:boot" gives
// "HD:games:" with a length of 9. Without a ':' the slots become empty. The CD name is cleared as
// well.
void runt_fill_volume_slots(const uint8_t *boot_path) {
    if (!slots) runt_init_volume_slots();
    int32_t end = boot_path[0];
    while (end > 0 && boot_path[end] != ':') end--;
    for (int i = 0; i < SLOT_COUNT; i++) {
        slots[i][0] = static_cast<uint8_t>(end);
        std::memcpy(slots[i] + 1, boot_path + 1, static_cast<size_t>(end));
    }
    slot_state = SLOTS_FILLED;
    mounted[0] = 0;
}

void runt_get_volume_path(int16_t slot, uint8_t *out) {
    check_slot(slot);
    std::memcpy(out, slots[slot], static_cast<size_t>(slots[slot][0]) + 1);
}

void runt_set_volume_path(int16_t slot, const uint8_t *path) {
    check_slot(slot);
    std::memcpy(slots[slot], path, static_cast<size_t>(path[0]) + 1);
}

// `name` is both input and output: on success it is overwritten with the full path, so it needs
// room for 256 bytes. On each error it is left as it was.
ScriptError runt_find_file(uint8_t *name, FourCharCode type) {
    int16_t fits = 0;
    ResultCode result = virt_reserve_memory(FIND_FILE_ROOM, &fits);
    if (result) err_fatal(result, 0, "runt", __LINE__);
    if (!fits) return SERR_NO_MEMORY;
    uint8_t full[512];
    std::memcpy(full, name, static_cast<size_t>(name[0]) + 1);
    int32_t len = name[0];
    // Looks for a '.' before an extension of three or four characters. "intro.mov" has one at
    // position 6 = 9 - 3 and is kept, "intro" gets the extension of `type`, and so does any name
    // shorter than five.
    if (len < 5 || (name[len - 4] != '.' && name[len - 3] != '.')) {
        uint8_t ext[16];
        puti_type_to_extension(type, ext);
        if (!append(full, ext)) return SERR_FILE_NOT_FOUND;
    }
    uint8_t path[256];
    bool found = false;
    int16_t in_use = 0, read_only = 0;
    // Slot 0 is not searched. The first slot that holds the file wins, and in_use then describes
    // that file.
    for (int16_t slot = 1; slot < SLOT_COUNT && !found; slot++) {
        runt_get_volume_path(slot, path);
        // A slot and name too long for a path cannot hold the file.
        if (!append(path, full)) continue;
        // A file closed but still kept for reuse is accepted at once, without the in-use and type
        // tests below.
        if (virt_is_recently_closed(path)) {
            std::memcpy(name, path, static_cast<size_t>(path[0]) + 1);
            return 0;
        }
        found = pfil_get_status(path, &in_use, &read_only) == 0;
    }
    if (!found) return SERR_FILE_NOT_FOUND;
    if (in_use) return SERR_FILE_OPEN;
    if (!pfil_name_has_type(full, type)) return SERR_WRONG_FILE_TYPE;
    std::memcpy(name, path, static_cast<size_t>(path[0]) + 1);
    return 0;
}

bool runt_file_on_mounted_cd_path(const uint8_t *path) {
    if (!path || mounted[0] == 0) return false;
    if (volume_is(path, mounted)) return true;
    uint8_t source[256];
    // A file elsewhere may be a copy of one from the CD; if the hook knows its source, the
    // source's volume decides.
    return disk_copy_source && disk_copy_source(path, source) && volume_is(source, mounted);
}

bool runt_file_on_mounted_cd(VirtualFile *file) { return runt_file_on_mounted_cd_path(file->star.path); }

// A path too long for the 255 characters is left out whole by append, and the message then shows
// only the words around it.
void runt_note_open_file_path(const uint8_t *path) {
    static const char head[] = "You cannot switch the mounted CD because the file '";
    static const char tail[] = "' has not been closed.";
    uint8_t text[256] = {0};
    uint8_t part[256];
    puti_pstring_from_cstring(head, part);
    append(text, part);
    append(text, path);
    puti_pstring_from_cstring(tail, part);
    append(text, part);
    runt_note_hook(text);
}

void runt_note_open_file(VirtualFile *file) { runt_note_open_file_path(file->star.path); }

void runt_mount_cd(const uint8_t *name, int16_t mode) {
    // Closed files kept for reuse that lie on the CD going away are disposed.
    for (bool again = true; again;) {
        again = false;
        VirtualFile *f = nullptr;
        virt_get_first_file(&f);
        for (; f; f = f->next_open)
            if (f->closed && runt_file_on_mounted_cd(f)) {
                if (virt_dispose_file(f)) err_fatal(ERR_LOGIC, 0, "runt", __LINE__);
                again = true;
                // The disposed file's next_open can no longer be read, so the walk starts over
                // from the first file until a full pass disposes nothing.
                break;
            }
    }
    // Starts as 1 because an empty name skips the wait and must not look like a missing disc,
    // which would set the quit flag.
    int16_t present = 1;
    if (name[0] > 0 && pfil_wait_for_disc(name, &present, mode)) err_fatal(ERR_FILE, 0, "runt", __LINE__);
    if (!present) {
        mounted[0] = 0;
        runt_quit_flag = 1;
        return;
    }
    // The disk cache is reset only when the name really changes; mounting the same CD again keeps
    // it.
    if (!boat_equal_nocase(name + 1, name[0], mounted + 1, mounted[0]) || name[0] != mounted[0]) {
        std::memcpy(mounted, name, static_cast<size_t>(name[0]) + 1);
        if (disk_cache_reset) disk_cache_reset();
    }
}

const uint8_t *runt_mounted_cd() { return mounted; }

// A kind out of range is ignored without an error, and null removes a query.
void runt_set_cd_file_query(int kind, RuntCdFileQuery query) {
    if (kind >= 0 && kind < RUNT_CD_FILE_KINDS) cd_queries[kind] = query;
}
void runt_set_disk_cache_reset_hook(void (*hook)()) { disk_cache_reset = hook; }
void runt_set_disk_copy_source_hook(bool (*hook)(const uint8_t *path, uint8_t *source)) { disk_copy_source = hook; }

// One code serves both ways: as a statement it sets the mounted CD, as a function it returns the
// name.
void runt_register_volume_handlers() {
    coma_register_statement(P_MOUNTEDCD, set_mountedcd);
    funx_register_function(P_MOUNTEDCD, get_mountedcd);
}
