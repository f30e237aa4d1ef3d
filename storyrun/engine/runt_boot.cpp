// The boot file: opening it (with the open dialog when it is missing or not
// valid), the variables kept in it, and closing the title.
#include <cstring>
#include <string>

#include "coma_hooks.h"
#include "exec.h"
#include "funx_frame.h"
#include "main_engine.h"
#include "platform/filedialog.h"
#include "platform/pfil.h"
#include "platform/puti_dialogs.h"
#include "platform/pwin.h"
#include "platform/rsrc.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "platform/volume.h"
#include "runt.h"
#include "runt_stage.h"
#include "runt_boot.h"
#include "vars.h"
#include "platform/glut.h"

// A Pascal string: byte 0 holds the length, so a path has at most 255 bytes. The opening loop
// reads it afresh on each attempt, which is how a choice made in ask_for_boot_file takes effect.
uint8_t runt_boot_path[256];
bool runt_boot_path_named;
bool runt_named_boot_unopened;

namespace {

// The first four ids must stay consecutive: runt_open_boot loops from the boot script to the
// server script, and runt_close_boot releases from the header to the server script. The permanents
// stand outside both loops because vars_open and vars_close handle them.
enum : ResourceId { RES_HEADER = 0, RES_BOOT_SCRIPT = 1, RES_POST_SCRIPT = 2, RES_SERVER_SCRIPT = 3, RES_PERMANENTS = 4 };
// 24 is the end of the last field read_header loads: the height takes two bytes at offset 22.
enum { BOOT_HEADER_SIZE = 24, STAGE_MAX = 4096 };

// Held from vars_open to vars_close, because the permanents are written back into this same
// handle.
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
    // The zone is set up before any table is made. The globals start as a new table at each
    // opening, while the permanents come from the file's resource.
    vars_init_zone();
    if (vars_new_table(&vars_globals)) ERR_FATAL(ERR_MEMORY, 0);
    MemHandle h = nullptr;
    ResultCode r = virt_get_resource(f, RES_PERMANENTS, &h, vars_check_resource);
    if (r) ERR_FATAL(r, 0);
    if (vars_read_from_handle(h, &vars_permanents)) ERR_FATAL(ERR_BAD_FILE_TYPE, 0);
    permanents_resource = h;
}

// The globals are dropped, but the permanents go back into their resource. The order matters:
// write into the handle, mark the resource changed, and only then release it, since the handle is
// needed until that point. Without a permanents table nothing is written or released.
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
    // On success the header resource stays held until runt_close_boot releases it. On a refused
    // header it is released here, so the caller only has to close the file.
    MemHandle h = nullptr;
    if (virt_get_resource(f, RES_HEADER, &h, rsrc_check_boot)) return false;
    bool ok = mem_handle_size(h) >= BOOT_HEADER_SIZE;
    if (ok) {
        const uint8_t *d = static_cast<const uint8_t *>(mem_lock_handle(h));
        // Three little-endian 16-bit fields at offsets 18, 20 and 22. The size test above must
        // pass first, or these reads could run past the record.
        int16_t depth = le_load_i16(d + 18), width = le_load_i16(d + 20), height = le_load_i16(d + 22);
        mem_unlock_handle(h);
        ok = width >= 1 && width <= STAGE_MAX && height >= 1 && height <= STAGE_MAX;
        // Any depth other than 32 becomes 16, so a header saying 8 or 24 gives 16. These fields
        // are stored even when the size is refused; the next header that is long enough overwrites
        // them.
        runt_state.depth = depth == 32 ? 32 : 16;
        runt_state.width = width;
        runt_state.height = height;
    }
    if (!ok) virt_release_resource(f, RES_HEADER);
    return ok;
}

// The note for a boot file that was named (on the command line, by a drop,
// an `open` message or the dialog) and cannot be opened: its path and why.
// why empty: it opened but holds no boot file.
void note_named(const char *says, const std::string &native, const std::string &why, const char *asks) {
    std::string text = std::string(says) + " \"" + native + "\": " + (why.empty() ? "it is not a Storyloom boot file" : why) +
                       ". " + asks;
    // A note holds 255 bytes: a long path loses its middle rather than the
    // reason.
    const size_t fixed = text.size() - native.size();
    std::string shown = native;
    if (fixed + shown.size() > PSTRING_MAX) {
        // With 100 fixed bytes and a limit of 255, keep is 255 - 100 - 3 = 152: 76 bytes from the
        // start, three dots and 76 from the end, 255 in all. When keep is odd the tail gets the
        // extra byte. If the fixed text leaves no room, keep is 0 and only the dots stand for the
        // path.
        const size_t keep = fixed + 3 < PSTRING_MAX ? PSTRING_MAX - fixed - 3 : 0;
        shown = shown.substr(0, keep / 2) + "..." + shown.substr(shown.size() - (keep - keep / 2));
        text = std::string(says) + " \"" + shown + "\": " + (why.empty() ? "it is not a Storyloom boot file" : why) +
               ". " + asks;
    }
    PStringBuffer p;
    // Still needed after the shortening, because the fixed text alone can exceed the limit and the
    // length must fit in one byte.
    const size_t n = text.size() < PSTRING_MAX ? text.size() : PSTRING_MAX;
    p[0] = static_cast<uint8_t>(n);
    std::memcpy(p + 1, text.data(), n);
    puti_show_note(p);
}

// The open dialog for a boot file: false when cancelled.
bool ask_for_boot_file() {
    PStringBuffer name;
    // The length byte is a separate literal because the b of bootfile is a hex digit and would
    // otherwise be read as part of the escape.
    puti_make_file_name(reinterpret_cast<const PString *>("\x08" "bootfile"), fourcc("BOOT"), name);
    PStringBuffer chosen;
    // A cancelled dialog leaves the boot path and its named mark as they were.
    if (!puti_ask_open_file(chosen, name, fourcc("BOOT"), true)) return false;
    puti_copy_pstring(chosen, runt_boot_path);
    runt_boot_path_named = true;
    return true;
}

}  // namespace

// Tries files until read_header accepts one, asking for another after each failure. A cancelled
// dialog returns ERR_FILE with no boot file left open. Everything after the loop relies on the
// open file and on the stage size read from its header, and the stage window must already exist
// because events are routed to it.
ResultCode runt_open_boot() {
    // Makes the stage's next idle turn send boot() to the new title.
    runt_boot_sent = false;
    static const char k_missing[] = "Can't find the default bootfile. Please locate the bootfile you want to open:";
    static const char k_invalid[] = "The bootfile isn't valid. Please choose another bootfile to open:";
    VirtualFile *f = nullptr;
    for (;;) {
        int16_t in_use = 0, read_only = 0;
        if (pfil_get_status(runt_boot_path, &in_use, &read_only)) {
            if (runt_boot_path_named) {
                std::string native, why;
                pfil_why_unopenable(runt_boot_path, &native, &why);
                note_named("Can't open the bootfile", native, why, "Please locate the bootfile you want to open:");
                runt_named_boot_unopened = true;
            } else {
                note(k_missing);
            }
            do {
                // Further choices that cannot be reached bring the dialog back without another
                // note.
                if (!ask_for_boot_file()) return ERR_FILE;
            } while (pfil_get_status(runt_boot_path, &in_use, &read_only));
        }
        // The permanents are written back into the boot file at closing.
        if (read_only)
            pfil_make_writable(runt_boot_path);
        else
            puti_set_file_creator(runt_boot_path, fourcc("S5RT"));
        f = nullptr;
        const bool opened = virt_open_file(runt_boot_path, &f) == 0;
        if (opened) {
            // Leaves the loop with the file open and its header held.
            if (read_header(f)) break;
            virt_close_file(f);
        }
        if (runt_boot_path_named) {
            // A file that opened holds no boot file; else the file layer
            // says why it does not open.
            std::string native, why;
            pfil_why_unopenable(runt_boot_path, &native, &why);
            if (opened) why.clear();
            note_named(why.empty() ? "The bootfile isn't valid:" : "Can't open the bootfile", native, why,
                       "Please choose another bootfile to open:");
            runt_named_boot_unopened = true;
        } else {
            note(k_invalid);
        }
        if (!ask_for_boot_file()) return ERR_FILE;
    }
    // Cleared only after a success, so a cancel that follows a failed named file leaves the mark
    // set for whoever checks it.
    runt_named_boot_unopened = false;
    runt_boot_file = f;
    main_step("caption");
    pwin_set_frame_caption(reinterpret_cast<const PString *>("\x0B" " Bootfile: "), runt_boot_path);
    runt_fill_volume_slots(runt_boot_path);
    {
        // The file dialogs open in the title's folder.
        PStringBuffer folder;
        // Reads slot 0, so the slots must have been filled from the boot path just before.
        runt_get_volume_path(0, folder);
        char native[WINS_NATIVE_PATH_MAX];
        wins_volume_to_native(folder, native);
        puti_set_dialog_title_folder(native);
    }

    MemHandle h = nullptr;
    // The three scripts stay held until runt_close_boot; h is overwritten on each pass and not
    // used here.
    for (ResourceId id = RES_BOOT_SCRIPT; id <= RES_SERVER_SCRIPT; id++) {
        ResultCode r = virt_get_resource(f, id, &h, rsrc_accept_any);
        if (r) ERR_FATAL(r, 0);
    }
    runt_state.boot_file_id = static_cast<uint32_t>(f->id);

    main_step("variables");
    vars_open(f);
    // The order is top, left, bottom, right, hence height before width. The bounds must be set
    // before drawing begins, because they are the default clip.
    runt_state.bounds = Rect{0, 0, runt_state.height, runt_state.width};
    main_step("stage view start");
    rave_services.init_stage();
    // The moved event computes the centring offsets from the new stage size, and the begin-drawing
    // event uses them as the origin, so the two cannot change places.
    main_route_window_event(runt_stage_port, WEV_MOVED, 0);
    main_route_window_event(runt_stage_port, WEV_BEGIN_DRAWING, 0);
    rave_services.raise_redraw_level(2);
    main_step("plug-ins load");
    hook(main_hooks.plugins_load);
    main_step("walks clear");
    funx_clear_frame_tables();
    hook(main_hooks.walks_clear);
    main_step("state");
    runt_init_state();
    return 0;
}

// Every close step runs before the first dispose step, and the state is freed only after both.
void runt_close_all_objects() {
    main_step("close messages");
    runt_run_close_steps();
    main_step("dispose objects");
    runt_run_dispose_steps();
    runt_free_state();
}

// Does nothing when no boot file is open. The objects are closed first, with drawing set up on the
// stage; the variables are written back while the file is still open.
void runt_close_boot() {
    if (!runt_boot_file) return;
    main_begin_window_drawing(runt_stage_port, nullptr);
    runt_close_all_objects();
    main_end_window_drawing(runt_stage_port);
    main_step("walks stop");
    funx_stop_frame_activity();
    hook(main_hooks.walks_stop);
    main_step("plug-ins unload");
    hook(main_hooks.plugins_unload);
    main_step("file lists free");
    hook(main_hooks.file_lists_free);
    main_step("text buffer free");
    coma_free_text_buffer();
    main_step("stage view stop");
    rave_services.shutdown_stage();
    main_step("variables close");
    VirtualFile *f = runt_boot_file;
    vars_close(f);
    // Balances the header held by read_header and the three scripts held by runt_open_boot. The
    // permanents were already released by vars_close.
    for (ResourceId id = RES_HEADER; id <= RES_SERVER_SCRIPT; id++)
        if (ResultCode r = virt_release_resource(f, id)) ERR_FATAL(r, 0);
    if (ResultCode r = virt_close_file(f)) ERR_FATAL(r, 0);
    runt_boot_file = nullptr;
}

