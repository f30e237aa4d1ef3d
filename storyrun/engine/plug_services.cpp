// The host callback of plug-ins: one table of the 64 services, each row with
// the slot types it takes and answers and the engine operation that serves
// it. The callback checks a block against its row (a wrong slot type is the
// plug-in's programming error and a fatal stop) and runs the row.
#include <atomic>
#include <cstring>

#include "coma_hooks.h"
#include "coma_statements.h"
#include "main_engine.h"
#include "mess.h"
#include "plug.h"
#include "platform/err.h"
#include "platform/filedialog.h"
#include "platform/mem.h"
#include "platform/pdra.h"
#include "platform/pdra_display.h"
#include "platform/pdra_draw.h"
#include "platform/pevt.h"
#include "platform/pfil.h"
#include "platform/pmed.h"
#include "platform/puti.h"
#include "platform/pwin.h"
#include "platform/rsrc.h"
#include "platform/services.h"
#include "platform/star.h"
#include "platform/virt.h"
#include "platform/volume.h"
#include "platform/wins_library.h"
#include "runt.h"
#include "runt_stage.h"
#include "save.h"
#include "world/acto.h"
#include "world/prop.h"

namespace {

// Serves the calls that plug-ins make back into the engine. A call enters at plug_host_callback,
// which clears the answer slot, finds the table row for the selector, counts the call and compares
// the four argument slot types before it runs the row's function. That function reads its slots
// through the small typed accessors, calls the engine and may put an answer in slot 5, while its
// return value travels separately as the result code. The functions do not look at slot types
// again, so they depend on being reached through the callback. The call counters are the only
// state kept here, and they are atomic.
constexpr int16_t N = PLUG_TYPE_NONE, I = PLUG_TYPE_INTEGER, S = PLUG_TYPE_STRING, H = PLUG_TYPE_HANDLE,
                  F = PLUG_TYPE_FILE, B = PLUG_TYPE_BITMAP, P = PLUG_TYPE_PORT, R = PLUG_TYPE_RECT,
                  X = PLUG_TYPE_POINTER, T = PLUG_TYPE_POINT;

// Plug-ins may call from any thread.
std::atomic<int64_t> g_calls[PLUG_SVC_COUNT];

// ---- reading arguments and setting the answer ----

PlugSlot &arg(PlugParamBlock *b, int n) { return b->slots[n - 1]; }
// Slot numbers count from 1, as in the table's comments: int_arg(b, 3) reads slots[2], and the
// answer slot 5 is slots[4].
int32_t int_arg(PlugParamBlock *b, int n) { return plug_slot_int(arg(b, n)); }
// Keeps only the low 16 bits of the integer, so 70000 arrives as 4464.
int16_t short_arg(PlugParamBlock *b, int n) { return static_cast<int16_t>(int_arg(b, n)); }
// T is the caller's claim about what the pointer refers to. The slot type in the service's row is
// the only thing checked, so a change of T here must go with a look at that row.
template <class T>
T *ptr_arg(PlugParamBlock *b, int n) {
    return plug_slot_pointer<T>(arg(b, n));
}
uint8_t *text_arg(PlugParamBlock *b, int n) { return ptr_arg<uint8_t>(b, n); }
MemHandle handle_arg(PlugParamBlock *b, int n) { return ptr_arg<MemHandleRecord>(b, n); }
DrawPort *port_arg(PlugParamBlock *b, int n) { return ptr_arg<DrawPort>(b, n); }
Rect *rect_arg(PlugParamBlock *b, int n) { return ptr_arg<Rect>(b, n); }
VirtualFile *file_arg(PlugParamBlock *b, int n) { return ptr_arg<VirtualFile>(b, n); }
// A point travels packed in one slot: v in the low 16 bits and h in the high 16. The word
// 0x0014000A gives v = 10 and h = 20. answer_point packs the same way, and the two must stay in
// step.
Point point_arg(PlugParamBlock *b, int n) {
    // Made unsigned so that the shift below brings in zero bits and not copies of the sign.
    const uint32_t word = static_cast<uint32_t>(arg(b, n).value);
    return Point{static_cast<int16_t>(word & 0xFFFF), static_cast<int16_t>(word >> 16)};
}

// The answer helpers write slots[4] only, so the arguments in slots 1 to 4 stay as the plug-in set
// them.
void answer_int(PlugParamBlock *b, int32_t v) { plug_set_int(b->slots[4], v); }
void answer_ptr(PlugParamBlock *b, int16_t type, const void *p) { plug_set_pointer(b->slots[4], type, p); }
void answer_point(PlugParamBlock *b, Point p) {
    // Each half goes through uint16_t first. With v = -1 and h = 2 the word is 0x0002FFFF; widened
    // directly, the sign bits of v would overwrite h.
    plug_set_slot(b->slots[4], PLUG_TYPE_POINT,
                  static_cast<int64_t>(uint32_t(uint16_t(p.v)) | uint32_t(uint16_t(p.h)) << 16));
}

// ---- memory and texts ----

int16_t copy_bytes(PlugParamBlock *b) {
    // Zero or a negative length copies nothing. Without the test, -1 would become an enormous
    // size_t.
    const int32_t n = int_arg(b, 3);
    // Slot 1 is the source and slot 2 the destination. memmove allows the two ranges to overlap.
    if (n > 0) std::memmove(text_arg(b, 2), text_arg(b, 1), static_cast<size_t>(n));
    return 0;
}
int16_t free_bytes(PlugParamBlock *b) {
    answer_int(b, mem_get_free_bytes());
    return 0;
}
int16_t handle_size(PlugParamBlock *b) {
    answer_int(b, mem_handle_size(handle_arg(b, 1)));
    return 0;
}
int16_t resize_handle(PlugParamBlock *b) {
    MemHandle h = handle_arg(b, 1);
    // The resize works on the handle itself, so the answer is the same handle the plug-in passed
    // in.
    mem_resize_handle(h, int_arg(b, 2));
    answer_ptr(b, PLUG_TYPE_HANDLE, h);
    return 0;
}
int16_t new_handle(PlugParamBlock *b) {
    answer_ptr(b, PLUG_TYPE_HANDLE, mem_new_handle(int_arg(b, 1)));
    return 0;
}
int16_t dispose_handle(PlugParamBlock *b) {
    mem_dispose_handle(handle_arg(b, 1));
    return 0;
}
int16_t lock_handle(PlugParamBlock *b) {
    // The pointer is meant for use while the handle is locked; the plug-in pairs this call with
    // the unlock service, as plug.cpp pairs its own locks.
    answer_ptr(b, PLUG_TYPE_POINTER, mem_lock_handle(handle_arg(b, 1)));
    return 0;
}
int16_t unlock_handle(PlugParamBlock *b) {
    mem_unlock_handle(handle_arg(b, 1));
    return 0;
}
int16_t copy_handle(PlugParamBlock *b) {
    MemHandle h = handle_arg(b, 1);
    // The call gets the address of the local h, so slot 1 still holds the handle passed in, while
    // slot 5 receives whatever the call leaves in h.
    mem_duplicate_handle(&h);
    answer_ptr(b, PLUG_TYPE_HANDLE, h);
    return 0;
}
int16_t run_script_line(PlugParamBlock *b) {
    // Nothing about the outcome of the line goes back to the plug-in: the result is 0 and the
    // answer slot stays empty.
    mess_run_line(text_arg(b, 1));
    return 0;
}
int16_t append_string(PlugParamBlock *b) {
    puti_append_pstring(text_arg(b, 1), text_arg(b, 2));
    return 0;
}
int16_t copy_string(PlugParamBlock *b) {
    puti_copy_pstring(text_arg(b, 1), text_arg(b, 2));
    return 0;
}
int16_t string_to_number(PlugParamBlock *b) {
    answer_int(b, puti_pstring_to_number(text_arg(b, 1)));
    return 0;
}
int16_t number_to_string(PlugParamBlock *b) {
    // Slot 2 is an output here: the digits go into the plug-in's own buffer, and the row therefore
    // answers nothing in slot 5.
    puti_number_to_pstring(int_arg(b, 1), text_arg(b, 2));
    return 0;
}
// There is no return statement because ERR_FATAL is relied on not to come back.
int16_t fatal(PlugParamBlock *) { ERR_FATAL(ERR_VELX, PLUG_FATAL_ASKED); }

// ---- dialogs and files ----

int16_t save_file_dialog(PlugParamBlock *b) {
    // The file type travels as a plain 32-bit integer and is turned back into a four-character
    // code here.
    answer_int(b, puti_ask_save_file(text_arg(b, 1), text_arg(b, 2), static_cast<FourCharCode>(int_arg(b, 3))));
    return 0;
}
int16_t open_file_dialog(PlugParamBlock *b) {
    answer_int(b,
               puti_ask_open_file(text_arg(b, 1), text_arg(b, 2), static_cast<FourCharCode>(int_arg(b, 3)), false));
    return 0;
}
int16_t reserve_memory(PlugParamBlock *b) {
    // Two things go back: the answer slot says whether the memory fits, and the return value says
    // whether the question itself succeeded. The 0 set here is the answer if the call fails
    // without writing one.
    int16_t fits = 0;
    const ResultCode r = virt_reserve_memory(int_arg(b, 1), &fits);
    answer_int(b, fits);
    return r;
}
int16_t open_file(PlugParamBlock *b) {
    // Starts as null so that a failed open that sets nothing answers a null file and not a stray
    // pointer. The result code tells the plug-in whether to use the answer.
    VirtualFile *f = nullptr;
    const ResultCode r = virt_open_new_file(text_arg(b, 1), &f);
    answer_ptr(b, PLUG_TYPE_FILE, f);
    return r;
}
int16_t close_file(PlugParamBlock *b) { return virt_dispose_file(file_arg(b, 1)); }
int16_t get_resource(PlugParamBlock *b) {
    MemHandle h = nullptr;
    const ResultCode r = virt_get_resource(file_arg(b, 1), int_arg(b, 2), &h, rsrc_accept_any);
    answer_ptr(b, PLUG_TYPE_HANDLE, h);
    return r;
}
int16_t release_resource(PlugParamBlock *b) { return virt_release_resource(file_arg(b, 1), int_arg(b, 2)); }
int16_t mark_changed(PlugParamBlock *b) { return virt_mark_changed(file_arg(b, 1), int_arg(b, 2)); }
int16_t add_resource(PlugParamBlock *b) {
    ResourceId id = 0;
    // The new id comes back through the pointer and becomes the answer; the result code is
    // returned apart from it.
    const ResultCode r = virt_add_resource(file_arg(b, 1), &id, handle_arg(b, 2), rsrc_accept_any);
    answer_int(b, id);
    return r;
}
int16_t delete_resource(PlugParamBlock *b) { return virt_delete_resource(file_arg(b, 1), int_arg(b, 2)); }

// ---- bitmaps, ports and drawing ----

int16_t new_bitmap(PlugParamBlock *b) {
    pdra_new_bitmap(ptr_arg<Bitmap8>(b, 1), short_arg(b, 2), short_arg(b, 3));
    return 0;
}
int16_t free_bitmap(PlugParamBlock *b) {
    pdra_free_bitmap(ptr_arg<Bitmap8>(b, 1));
    return 0;
}
int16_t open_offscreen(PlugParamBlock *b) {
    // The fields run top, left, bottom, right, so slot 2 is the height and slot 3 the width: 200
    // and 320 make a port 200 high and 320 wide.
    const Rect r{0, 0, short_arg(b, 2), short_arg(b, 3)};
    DrawPort *port = port_arg(b, 1);
    // The port record is the plug-in's memory and may hold leftovers, so it is cleared before
    // opening. A port that is still open must not be passed, because its contents are wiped first.
    std::memset(static_cast<void *>(port), 0, sizeof *port);
    pdra_open_offscreen(&r, port, 0);
    return 0;
}
int16_t close_port(PlugParamBlock *b) {
    pdra_close_port(port_arg(b, 1));
    return 0;
}
int16_t copy_port(PlugParamBlock *b) {
    pdra_copy_port(port_arg(b, 1), port_arg(b, 2), rect_arg(b, 3), rect_arg(b, 4));
    return 0;
}
int16_t copy_to_window(PlugParamBlock *b) {
    // The destination is fixed, so the rectangles move up to slots 2 and 3. With no stage port
    // nothing is drawn and the result is still 0.
    if (runt_stage_port) pdra_copy_port(port_arg(b, 1), runt_stage_port, rect_arg(b, 2), rect_arg(b, 3));
    return 0;
}
int16_t copy_stage_port(PlugParamBlock *b) {
    // Copies the port record and not the pixels: any pointer inside it is then shared with the
    // engine's own port. The plug-in's memory must hold a whole DrawPort, and it is left untouched
    // when there is no offscreen port.
    if (DrawPort *stage = rave_services.offscreen_port())
        std::memcpy(static_cast<void *>(port_arg(b, 1)), stage, sizeof(DrawPort));
    return 0;
}
int16_t ticks(PlugParamBlock *b) {
    answer_int(b, puti_get_ticks());
    return 0;
}
int16_t yield(PlugParamBlock *) {
    pmed_yield();
    return 0;
}
int16_t random(PlugParamBlock *b) {
    answer_int(b, puti_random_range(int_arg(b, 1)));
    return 0;
}
int16_t zero_memory(PlugParamBlock *b) {
    // As in copy_bytes, zero or less does nothing; cast to uint32_t, -1 would ask for almost 4 GB.
    const int32_t n = int_arg(b, 2);
    if (n > 0) puti_zero_memory(ptr_arg<void>(b, 1), static_cast<uint32_t>(n));
    return 0;
}
int16_t prop_image(PlugParamBlock *b) {
    answer_ptr(b, PLUG_TYPE_HANDLE, prop_copy_frame_image(text_arg(b, 1), text_arg(b, 2), short_arg(b, 3),
                                                          short_arg(b, 4)));
    return 0;
}
int16_t actor_image(PlugParamBlock *b) {
    answer_ptr(b, PLUG_TYPE_HANDLE, acto_copy_frame_image(text_arg(b, 1), text_arg(b, 2), short_arg(b, 3),
                                                          short_arg(b, 4)));
    return 0;
}
int16_t draw_sprite(PlugParamBlock *b) {
    DrawPort *port = port_arg(b, 3);
    // Covers the whole port, in the order top, left, bottom, right. The port is read here, so slot
    // 3 must point to a filled-in one.
    const Rect bounds{0, 0, port->height, port->width};
    sprite_services.draw_sprite(handle_arg(b, 1), port, point_arg(b, 2), 0, 0, &bounds, runt_state.screen_node);
    return 0;
}
int16_t sprite_bounds(PlugParamBlock *b) {
    // The bounds come back through the rectangle in slot 3, not through the answer slot.
    sprite_services.sprite_bounds(handle_arg(b, 1), rect_arg(b, 3), point_arg(b, 2));
    return 0;
}
int16_t mouse_point(PlugParamBlock *b) {
    // Stays at 0, 0 when there is no stage port, which looks the same as a mouse at the origin.
    Point p{0, 0};
    if (runt_stage_port) pwin_get_mouse(runt_stage_port, &p);
    answer_point(b, p);
    return 0;
}
int16_t mouse_button(PlugParamBlock *b) {
    answer_int(b, pevt_any_button_down() ? 1 : 0);
    return 0;
}
int16_t create_star_file(PlugParamBlock *b) {
    return star_create(text_arg(b, 1), int_arg(b, 2), static_cast<FourCharCode>(int_arg(b, 3)),
                       static_cast<FourCharCode>(int_arg(b, 4)));
}
int16_t delete_file(PlugParamBlock *b) { return pfil_delete(text_arg(b, 1)); }
// As `savegame` with a path: refused (with its message, nothing written)
// while a puppet is open or a road is travelled.
int16_t save_game(PlugParamBlock *b) {
    // A refusal returns 0, the same result as a finished save.
    if (save_refused_now()) return 0;
    // The engine call takes the two texts in the opposite order to the slots; load_game swaps them
    // in the same way.
    return save_write_game(text_arg(b, 2), text_arg(b, 1));
}
int16_t load_game(PlugParamBlock *b) {
    const int16_t r = save_read_game(text_arg(b, 2), text_arg(b, 1));
    // Restoring uses what the read has just brought in, so it runs only after a successful read.
    // On an error the game goes on as it was and the plug-in gets the code.
    if (r == 0) save_restore_game();
    return r;
}
int16_t draw_stage_rect(PlugParamBlock *b) {
    world_services.flat_draw_rect(port_arg(b, 1), *rect_arg(b, 2));
    return 0;
}
int16_t draw_set_rect(PlugParamBlock *b) {
    rave_services.draw_background(port_arg(b, 1), rect_arg(b, 2));
    return 0;
}
int16_t disk_space(PlugParamBlock *b) {
    int32_t bytes = 0;
    const ResultCode r = pfil_free_space(text_arg(b, 1), &bytes);
    answer_int(b, bytes);
    return r;
}
int16_t file_status(PlugParamBlock *b) {
    int16_t in_use = 0, read_only = 0;
    const ResultCode r = pfil_get_status(text_arg(b, 1), &in_use, &read_only);
    // Bit 0 is "in use" and bit 1 is "read only", so a file that is both answers 3.
    answer_int(b, (in_use ? 1 : 0) | (read_only ? 2 : 0));
    return r;
}
int16_t begin_frame(PlugParamBlock *b) {
    pwin_begin_frame(int_arg(b, 1));
    return 0;
}
int16_t end_frame(PlugParamBlock *) {
    pwin_end_frame();
    return 0;
}
int16_t display_format(PlugParamBlock *b) {
    int16_t v[4] = {};
    pwin_get_display_format(&v[0], &v[1], &v[2], &v[3]);
    // All four slots are output addresses, although the row types them as strings. The 16-bit
    // values are copied bytewise because such an address need not be aligned.
    for (int i = 0; i < 4; i++) std::memcpy(ptr_arg<void>(b, i + 1), &v[i], sizeof v[i]);
    answer_int(b, pwin_double_buffer_state());
    return 0;
}
int16_t set_double_buffer(PlugParamBlock *b) {
    // A width of 0 turns the second flag of the switch off. The test sees the value already cut to
    // 16 bits, so 65536 also counts as 0.
    const int16_t width = short_arg(b, 1);
    answer_int(b, coma_switch_buffer_mode(true, width != 0, width, short_arg(b, 2), short_arg(b, 3)));
    return 0;
}
int16_t stage_port(PlugParamBlock *b) {
    // The answer can be a null port, which is why copy_stage_port tests the same call before using
    // it.
    answer_ptr(b, PLUG_TYPE_PORT, rave_services.offscreen_port());
    return 0;
}
int16_t window_port(PlugParamBlock *b) {
    answer_ptr(b, PLUG_TYPE_PORT, runt_stage_port);
    return 0;
}
int16_t volume_to_native(PlugParamBlock *b) {
    // The conversion is finished in a local buffer before slot 2 is written, so the input text has
    // been read by then.
    char native[WINS_NATIVE_PATH_MAX];
    wins_volume_to_native(text_arg(b, 1), native);
    wins_native_path_text(native, text_arg(b, 2));
    return 0;
}
int16_t native_to_volume(PlugParamBlock *b) {
    // Converted into a local first: slot 1 has been fully read before the copy writes slot 2, so
    // both slots may name the same buffer.
    PStr255 volume;
    wins_native_text_to_volume(text_arg(b, 1), volume);
    puti_copy_pstring(volume, text_arg(b, 2));
    return 0;
}
int16_t main_window(PlugParamBlock *b) {
    answer_int(b, static_cast<int32_t>(wins_window_id_of_port(runt_stage_port)));
    return 0;
}
// Bundles the routine with its data because the event thread call passes on a single pointer.
struct EventThreadCall {
    PlugEventThreadRoutine routine;
    intptr_t data;
};
int16_t run_on_event_thread(PlugParamBlock *b) {
    // The routine's address travels in a slot typed as a string. The data is read from the raw
    // slot value and not through int_arg, which would cut a pointer-sized value to 32 bits.
    EventThreadCall call{reinterpret_cast<PlugEventThreadRoutine>(ptr_arg<void>(b, 1)),
                         static_cast<intptr_t>(arg(b, 2).value)};
    // The record lives on this function's stack, so the call must not return before the routine
    // has run. Its result is the routine's own, which depends on the same waiting.
    const int32_t result = pevt_run_on_event_thread(
        [](void *p) -> int32_t {
            auto *c = static_cast<EventThreadCall *>(p);
            return c->routine(c->data);
        },
        &call);
    answer_int(b, result);
    return 0;
}
int16_t primary_surface(PlugParamBlock *b) {
    answer_int(b, static_cast<int32_t>(wins_primary_surface_id()));
    return 0;
}
int16_t back_surface(PlugParamBlock *b) {
    answer_int(b, static_cast<int32_t>(wins_back_surface_id()));
    return 0;
}
int16_t show_gdi_page(PlugParamBlock *b) {
    wins_flip_to_gdi_page();
    // The row promises an integer, so a fixed 0 is answered; show_draw_page does the same.
    answer_int(b, 0);
    return 0;
}
int16_t show_draw_page(PlugParamBlock *b) {
    wins_flip_back_from_gdi_page();
    answer_int(b, 0);
    return 0;
}

}  // namespace

// Rows must stand in selector order without gaps, because the callback finds a row by position and
// does not compare its code: the row at index 2 serves PLUG_SVC_FIRST + 2. A missing row at the
// end would leave a null function there. The type letters are a contract with the plug-ins, so
// changing one turns existing calls into fatal stops.
const PlugServiceRow plug_services[PLUG_SVC_COUNT] = {
    {PLUG_SVC_COPY_BYTES, "copy bytes", {S, S, I, N}, N, copy_bytes},
    {PLUG_SVC_FREE_BYTES, "free bytes", {N, N, N, N}, I, free_bytes},
    {PLUG_SVC_HANDLE_SIZE, "handle size", {H, N, N, N}, I, handle_size},
    {PLUG_SVC_RESIZE_HANDLE, "resize handle", {H, I, N, N}, H, resize_handle},
    {PLUG_SVC_NEW_HANDLE, "new handle", {I, N, N, N}, H, new_handle},
    {PLUG_SVC_DISPOSE_HANDLE, "dispose handle", {H, N, N, N}, N, dispose_handle},
    {PLUG_SVC_LOCK_HANDLE, "lock handle", {H, N, N, N}, X, lock_handle},
    {PLUG_SVC_UNLOCK_HANDLE, "unlock handle", {H, N, N, N}, N, unlock_handle},
    {PLUG_SVC_COPY_HANDLE, "copy handle", {H, N, N, N}, H, copy_handle},
    {PLUG_SVC_RUN_SCRIPT_LINE, "run script line", {S, N, N, N}, N, run_script_line},
    {PLUG_SVC_APPEND_STRING, "append string", {S, S, N, N}, N, append_string},
    {PLUG_SVC_COPY_STRING, "copy string", {S, S, N, N}, N, copy_string},
    {PLUG_SVC_STRING_TO_NUMBER, "string to number", {S, N, N, N}, I, string_to_number},
    {PLUG_SVC_NUMBER_TO_STRING, "number to string", {I, S, N, N}, N, number_to_string},
    {PLUG_SVC_FATAL, "fatal", {N, N, N, N}, N, fatal},
    {PLUG_SVC_SAVE_FILE_DIALOG, "save file dialog", {S, S, I, N}, I, save_file_dialog},
    {PLUG_SVC_OPEN_FILE_DIALOG, "open file dialog", {S, S, I, N}, I, open_file_dialog},
    {PLUG_SVC_RESERVE_MEMORY, "reserve memory", {I, N, N, N}, I, reserve_memory},
    {PLUG_SVC_OPEN_FILE, "open file", {S, N, N, N}, F, open_file},
    {PLUG_SVC_CLOSE_FILE, "close file", {F, N, N, N}, N, close_file},
    {PLUG_SVC_GET_RESOURCE, "get resource", {F, I, N, N}, H, get_resource},
    {PLUG_SVC_RELEASE_RESOURCE, "release resource", {F, I, N, N}, N, release_resource},
    {PLUG_SVC_MARK_CHANGED, "mark changed", {F, I, N, N}, N, mark_changed},
    {PLUG_SVC_ADD_RESOURCE, "add resource", {F, H, N, N}, I, add_resource},
    {PLUG_SVC_DELETE_RESOURCE, "delete resource", {F, I, N, N}, N, delete_resource},
    {PLUG_SVC_NEW_BITMAP, "new bitmap", {B, I, I, N}, N, new_bitmap},
    {PLUG_SVC_FREE_BITMAP, "free bitmap", {B, N, N, N}, N, free_bitmap},
    {PLUG_SVC_OPEN_OFFSCREEN, "open offscreen", {P, I, I, N}, N, open_offscreen},
    {PLUG_SVC_CLOSE_PORT, "close port", {P, N, N, N}, N, close_port},
    {PLUG_SVC_COPY_PORT, "copy port", {P, P, R, R}, N, copy_port},
    {PLUG_SVC_COPY_TO_WINDOW, "copy to window", {P, R, R, N}, N, copy_to_window},
    {PLUG_SVC_COPY_STAGE_PORT, "copy stage port", {P, N, N, N}, N, copy_stage_port},
    {PLUG_SVC_TICKS, "ticks", {N, N, N, N}, I, ticks},
    {PLUG_SVC_YIELD, "yield", {N, N, N, N}, N, yield},
    {PLUG_SVC_RANDOM, "random", {I, N, N, N}, I, random},
    {PLUG_SVC_ZERO_MEMORY, "zero memory", {X, I, N, N}, N, zero_memory},
    {PLUG_SVC_PROP_IMAGE, "prop image", {S, S, I, I}, H, prop_image},
    {PLUG_SVC_ACTOR_IMAGE, "actor image", {S, S, I, I}, H, actor_image},
    {PLUG_SVC_DRAW_SPRITE, "draw sprite", {H, T, P, N}, N, draw_sprite},
    {PLUG_SVC_SPRITE_BOUNDS, "sprite bounds", {H, T, R, N}, N, sprite_bounds},
    {PLUG_SVC_MOUSE_POINT, "mouse point", {N, N, N, N}, T, mouse_point},
    {PLUG_SVC_MOUSE_BUTTON, "mouse button", {N, N, N, N}, I, mouse_button},
    {PLUG_SVC_CREATE_STAR_FILE, "create star file", {S, I, I, I}, N, create_star_file},
    {PLUG_SVC_DELETE_FILE, "delete file", {S, N, N, N}, N, delete_file},
    {PLUG_SVC_SAVE_GAME, "save game", {S, S, N, N}, N, save_game},
    {PLUG_SVC_LOAD_GAME, "load game", {S, S, N, N}, N, load_game},
    {PLUG_SVC_DRAW_STAGE_RECT, "draw stage rect", {P, R, N, N}, N, draw_stage_rect},
    {PLUG_SVC_DRAW_SET_RECT, "draw set rect", {P, R, N, N}, N, draw_set_rect},
    {PLUG_SVC_DISK_SPACE, "disk space", {S, N, N, N}, I, disk_space},
    {PLUG_SVC_FILE_STATUS, "file status", {S, N, N, N}, I, file_status},
    {PLUG_SVC_BEGIN_FRAME, "begin frame", {I, N, N, N}, N, begin_frame},
    {PLUG_SVC_END_FRAME, "end frame", {N, N, N, N}, N, end_frame},
    {PLUG_SVC_DISPLAY_FORMAT, "display format", {S, S, S, S}, I, display_format},
    {PLUG_SVC_SET_DOUBLE_BUFFER, "set double buffer", {I, I, I, N}, I, set_double_buffer},
    {PLUG_SVC_STAGE_PORT, "stage port", {N, N, N, N}, P, stage_port},
    {PLUG_SVC_WINDOW_PORT, "window port", {N, N, N, N}, P, window_port},
    {PLUG_SVC_VOLUME_TO_NATIVE, "volume to native", {S, S, N, N}, N, volume_to_native},
    {PLUG_SVC_NATIVE_TO_VOLUME, "native to volume", {S, S, N, N}, N, native_to_volume},
    {PLUG_SVC_MAIN_WINDOW, "main window", {N, N, N, N}, I, main_window},
    {PLUG_SVC_RUN_ON_EVENT_THREAD, "run on event thread", {S, I, N, N}, I, run_on_event_thread},
    {PLUG_SVC_PRIMARY_SURFACE, "primary surface", {N, N, N, N}, I, primary_surface},
    {PLUG_SVC_BACK_SURFACE, "back surface", {N, N, N, N}, I, back_surface},
    {PLUG_SVC_SHOW_GDI_PAGE, "show gdi page", {N, N, N, N}, I, show_gdi_page},
    {PLUG_SVC_SHOW_DRAW_PAGE, "show draw page", {N, N, N, N}, I, show_draw_page},
};

int16_t plug_host_callback(PlugParamBlock *block) {
    // Cleared before anything else, so a block used again cannot show the answer of an earlier
    // call, even when the selector is refused.
    plug_set_slot(block->slots[4], PLUG_TYPE_NONE, 0);
    const int16_t selector = block->selector;
    // An unknown selector is returned as an error and not treated as fatal, and it is not counted.
    // The test also keeps the index below inside both arrays.
    if (selector < PLUG_SVC_FIRST || selector > PLUG_SVC_LAST) return ERR_VELX;
    const PlugServiceRow &row = plug_services[selector - PLUG_SVC_FIRST];
    // Counted before the types are checked, so a block that then fails the check is included.
    g_calls[selector - PLUG_SVC_FIRST]++;
    // The match is exact in both directions: a slot the service does not use must be
    // PLUG_TYPE_NONE. An integer left in slot 1 of "free bytes" stops with 4180, and a wrong type
    // in slot 3 stops with 4180 + 2 = 4182.
    for (int i = 0; i < 4; i++)
        if (block->slots[i].type != row.args[i])
            ERR_FATAL(ERR_VELX, static_cast<int16_t>(PLUG_FATAL_SLOT_1 + i));
    return row.serve(block);
}

// Selectors outside the table answer 0. The count is a snapshot, as other threads may be calling
// at the same time.
int64_t plug_service_calls(int16_t selector) {
    if (selector < PLUG_SVC_FIRST || selector > PLUG_SVC_LAST) return 0;
    return g_calls[selector - PLUG_SVC_FIRST].load();
}
