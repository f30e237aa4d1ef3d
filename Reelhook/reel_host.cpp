// The service wrappers: each builds its block, calls the runtime through
// host_call_service with the answer type and failure rule of its service,
// and hands back what the service answered.
#include "reel_host.h"

#include <cstdlib>
#include <initializer_list>

namespace reelhost {
namespace {

// Every wrapper goes through this pointer. It is null until host_set_callback runs, so that call
// must come first.
PlugHostCallback g_callback;

// Short names for the slot types, to keep the argument lists below readable. The same letters name
// the answer type each service must give.
constexpr int16_t N = PLUG_TYPE_NONE, I = PLUG_TYPE_INTEGER, S = PLUG_TYPE_STRING, H = PLUG_TYPE_HANDLE,
                  F = PLUG_TYPE_FILE, P = PLUG_TYPE_PORT, X = PLUG_TYPE_POINTER, T = PLUG_TYPE_POINT;
// The two failure rules: under FATAL a nonzero status ends the program, under RETURNED it goes
// back to the caller.
constexpr int16_t FATAL = 0, RETURNED = 1;

// One slot's worth of an argument.
struct Arg {
    int16_t type;
    int64_t value;
    // Not explicit, so a bare int32_t in an argument list becomes an integer slot beside pairs
    // such as {S, path}.
    Arg(int32_t v) : type(I), value(v) {}
    Arg(int16_t slot_type, const void *p) : type(slot_type), value(reinterpret_cast<intptr_t>(p)) {}
    // Takes all 64 bits, for points and for integers that may carry a pointer.
    Arg(int16_t slot_type, int64_t v) : type(slot_type), value(v) {}
};

// A block of the service with the arguments in slots 1-4 in order.
PlugParamBlock block_of(int16_t service, std::initializer_list<Arg> args = {}) {
    PlugParamBlock b;
    plug_clear_block(&b, service);
    int i = 0;
    // The place in the list decides the slot, so the order in each wrapper is part of the call. At
    // most four arguments fit: a fifth would land in slots[4], where the answer is read.
    for (const Arg &a : args) plug_set_slot(b.slots[i++], a.type, a.value);
    return b;
}

int16_t call(PlugParamBlock &b, int16_t result_type, int16_t failure = FATAL) {
    // With the default rule a wrapper does not get control back after a failure, which is why many
    // wrappers below ignore the status and read the answer at once.
    return host_call_service(&b, result_type, failure);
}
// Meant for use after call, which has by then checked that the slot holds the expected type.
int32_t int_answer(const PlugParamBlock &b) { return plug_slot_int(b.slots[4]); }
template <class T>
T *ptr_answer(const PlugParamBlock &b) {
    return plug_slot_pointer<T>(b.slots[4]);
}

}  // namespace

void host_set_callback(PlugHostCallback callback) { g_callback = callback; }
PlugHostCallback host_callback() { return g_callback; }

int16_t host_call_service(PlugParamBlock *block, int16_t expected_type, int16_t failure_allowed) {
    const int16_t status = g_callback(block);
    // The answer type is checked whatever the status. Even a service whose failure is allowed must
    // leave the right type in slots[4]: a failed host_open_file that answers anything but a file
    // type still ends in host_fatal.
    if (block->slots[4].type != expected_type || (status != 0 && !failure_allowed)) host_fatal();
    return status;
}

void host_fatal() {
    // Goes straight to the callback. Through host_call_service, a wrong answer type from the fatal
    // service would lead back here without end.
    PlugParamBlock b = block_of(PLUG_SVC_FATAL);
    g_callback(&b);
    // The runtime does not come back from its fatal service.
    std::abort();
}

void host_copy_bytes(const void *source, void *destination, int32_t count) {
    // Raw addresses travel under the text type here; only the count is an integer.
    PlugParamBlock b = block_of(PLUG_SVC_COPY_BYTES, {{S, source}, {S, destination}, count});
    call(b, N);
}
int32_t host_free_bytes() {
    PlugParamBlock b = block_of(PLUG_SVC_FREE_BYTES);
    call(b, I);
    return int_answer(b);
}
int32_t host_handle_size(Handle h) {
    PlugParamBlock b = block_of(PLUG_SVC_HANDLE_SIZE, {{H, h}});
    call(b, I);
    return int_answer(b);
}
void host_resize_handle(Handle *h, int32_t size) {
    // The handle answered replaces the caller's, so any other copy of the old value is not
    // updated.
    PlugParamBlock b = block_of(PLUG_SVC_RESIZE_HANDLE, {{H, *h}, size});
    call(b, H);
    *h = ptr_answer<void>(b);
}
Handle host_new_handle(int32_t size) {
    // No status reaches the caller: a failed allocation reported by the runtime ends the program
    // in host_call_service.
    PlugParamBlock b = block_of(PLUG_SVC_NEW_HANDLE, {size});
    call(b, H);
    return ptr_answer<void>(b);
}
void host_dispose_handle(Handle h) {
    PlugParamBlock b = block_of(PLUG_SVC_DISPOSE_HANDLE, {{H, h}});
    call(b, N);
}
void *host_lock_handle(Handle h) {
    // The answer must be of the pointer type, not a handle. host_unlock_handle takes the handle
    // again, not the pointer given here.
    PlugParamBlock b = block_of(PLUG_SVC_LOCK_HANDLE, {{H, h}});
    call(b, X);
    return ptr_answer<void>(b);
}
void host_unlock_handle(Handle h) {
    PlugParamBlock b = block_of(PLUG_SVC_UNLOCK_HANDLE, {{H, h}});
    call(b, N);
}
void host_copy_handle(Handle *h) {
    // The variable is both input and output: the copy's handle overwrites the original's, so a
    // caller that still needs the original must save it beforehand.
    PlugParamBlock b = block_of(PLUG_SVC_COPY_HANDLE, {{H, *h}});
    call(b, H);
    *h = ptr_answer<void>(b);
}
void host_run_script_line(PString *line) {
    PlugParamBlock b = block_of(PLUG_SVC_RUN_SCRIPT_LINE, {{S, line}});
    call(b, N);
}
void host_append_string(const PString *source, PString *destination) {
    // Source first and destination second, as in host_copy_string.
    PlugParamBlock b = block_of(PLUG_SVC_APPEND_STRING, {{S, source}, {S, destination}});
    call(b, N);
}
void host_copy_string(const PString *source, PString *destination) {
    PlugParamBlock b = block_of(PLUG_SVC_COPY_STRING, {{S, source}, {S, destination}});
    call(b, N);
}
int32_t host_string_to_number(const PString *text) {
    PlugParamBlock b = block_of(PLUG_SVC_STRING_TO_NUMBER, {{S, text}});
    call(b, I);
    return int_answer(b);
}
void host_number_to_string(int32_t n, PString *out) {
    // The text comes back through out in slot 2, so the answer slot is expected to be empty.
    PlugParamBlock b = block_of(PLUG_SVC_NUMBER_TO_STRING, {n, {S, out}});
    call(b, N);
}
// The runtime's dialog takes the folder path in slot 1 and the name in
// slot 2.
int16_t host_save_file_dialog(PString *name, PString *path, int32_t file_type) {
    PlugParamBlock b = block_of(PLUG_SVC_SAVE_FILE_DIALOG, {{S, path}, {S, name}, file_type});
    call(b, I);
    return static_cast<int16_t>(int_answer(b));
}
int16_t host_open_file_dialog(PString *path, PString *name, int32_t file_type) {
    // Here the parameters stand in slot order, path before name, while host_save_file_dialog takes
    // name first. Both are PString pointers, so the compiler does not notice a swap.
    PlugParamBlock b = block_of(PLUG_SVC_OPEN_FILE_DIALOG, {{S, path}, {S, name}, file_type});
    call(b, I);
    return static_cast<int16_t>(int_answer(b));
}
int16_t host_reserve_memory(int32_t bytes, int16_t *fits) {
    PlugParamBlock b = block_of(PLUG_SVC_RESERVE_MEMORY, {bytes});
    const int16_t status = call(b, I, RETURNED);
    // Two results: the status tells whether the service worked, fits what it answered. On a
    // failure fits keeps the value the caller gave it, so the status must be looked at first.
    if (status == 0) *fits = static_cast<int16_t>(int_answer(b));
    return status;
}
int16_t host_open_file(const PString *path, File *out) {
    PlugParamBlock b = block_of(PLUG_SVC_OPEN_FILE, {{S, path}});
    const int16_t status = call(b, F, RETURNED);
    // Stored only on success; after a failure the caller's variable is unchanged and must not be
    // taken for an open file.
    if (status == 0) *out = ptr_answer<void>(b);
    return status;
}
int16_t host_close_file(File f) {
    PlugParamBlock b = block_of(PLUG_SVC_CLOSE_FILE, {{F, f}});
    return call(b, N, RETURNED);
}
int16_t host_get_resource(File f, int32_t id, Handle *out) {
    // A resource is named by its file and id together, and the release, change and delete calls
    // below take the same pair.
    PlugParamBlock b = block_of(PLUG_SVC_GET_RESOURCE, {{F, f}, id});
    const int16_t status = call(b, H, RETURNED);
    if (status == 0) *out = ptr_answer<void>(b);
    return status;
}
int16_t host_release_resource(File f, int32_t id) {
    PlugParamBlock b = block_of(PLUG_SVC_RELEASE_RESOURCE, {{F, f}, id});
    return call(b, N, RETURNED);
}
int16_t host_mark_changed(File f, int32_t id) {
    PlugParamBlock b = block_of(PLUG_SVC_MARK_CHANGED, {{F, f}, id});
    return call(b, N, RETURNED);
}
int16_t host_add_resource(File f, int32_t *id, Handle h) {
    // The id is output only: its old value is not sent, and the new one comes back as the answer
    // when the status is 0.
    PlugParamBlock b = block_of(PLUG_SVC_ADD_RESOURCE, {{F, f}, {H, h}});
    const int16_t status = call(b, I, RETURNED);
    if (status == 0) *id = int_answer(b);
    return status;
}
int16_t host_delete_resource(File f, int32_t id) {
    PlugParamBlock b = block_of(PLUG_SVC_DELETE_RESOURCE, {{F, f}, id});
    return call(b, N, RETURNED);
}
void host_new_bitmap(Bitmap8 *bitmap, int16_t width, int16_t height) {
    // Width goes before height here; host_open_offscreen has them the other way round.
    PlugParamBlock b = block_of(PLUG_SVC_NEW_BITMAP, {{PLUG_TYPE_BITMAP, bitmap}, int32_t{width}, int32_t{height}});
    call(b, N);
}
void host_free_bitmap(Bitmap8 *bitmap) {
    PlugParamBlock b = block_of(PLUG_SVC_FREE_BITMAP, {{PLUG_TYPE_BITMAP, bitmap}});
    call(b, N);
}
void host_open_offscreen(PlugPortRecord *port, int16_t height, int16_t width) {
    // Height comes before width, in the parameters as in the slots. Both are int16_t, so swapped
    // arguments compile without a word.
    PlugParamBlock b = block_of(PLUG_SVC_OPEN_OFFSCREEN, {{P, port}, int32_t{height}, int32_t{width}});
    call(b, N);
}
void host_close_port(Port port) {
    PlugParamBlock b = block_of(PLUG_SVC_CLOSE_PORT, {{P, port}});
    call(b, N);
}
void host_copy_port(Port source, Port destination, const Rect *source_rect, const Rect *destination_rect) {
    // Fills all four argument slots, with both ports ahead of both rectangles.
    PlugParamBlock b = block_of(PLUG_SVC_COPY_PORT, {{P, source},
                                                     {P, destination},
                                                     {PLUG_TYPE_RECT, source_rect},
                                                     {PLUG_TYPE_RECT, destination_rect}});
    call(b, N);
}
void host_copy_to_window(Port source, const Rect *source_rect, const Rect *destination_rect) {
    // The window is implied by the service, so only the source port is sent and the rectangles
    // move up to slots 2 and 3.
    PlugParamBlock b = block_of(PLUG_SVC_COPY_TO_WINDOW,
                                {{P, source}, {PLUG_TYPE_RECT, source_rect}, {PLUG_TYPE_RECT, destination_rect}});
    call(b, N);
}
void host_copy_stage_port(PlugPortRecord *port) {
    PlugParamBlock b = block_of(PLUG_SVC_COPY_STAGE_PORT, {{P, port}});
    call(b, N);
}
int32_t host_ticks() {
    PlugParamBlock b = block_of(PLUG_SVC_TICKS);
    call(b, I);
    return int_answer(b);
}
void host_yield() {
    PlugParamBlock b = block_of(PLUG_SVC_YIELD);
    call(b, N);
}
int32_t host_random(int32_t n) {
    PlugParamBlock b = block_of(PLUG_SVC_RANDOM, {n});
    call(b, I);
    return int_answer(b);
}
void host_zero_memory(void *p, int32_t count) {
    // Unlike host_copy_bytes, this service gets its address under the pointer type.
    PlugParamBlock b = block_of(PLUG_SVC_ZERO_MEMORY, {{X, p}, count});
    call(b, N);
}
Handle host_prop_image(const PString *prop, const PString *animation, int16_t heading, int16_t frame) {
    PlugParamBlock b = block_of(PLUG_SVC_PROP_IMAGE, {{S, prop}, {S, animation}, int32_t{heading}, int32_t{frame}});
    call(b, H);
    return ptr_answer<void>(b);
}
Handle host_actor_image(const PString *actor, const PString *animation, int16_t heading, int16_t frame) {
    PlugParamBlock b =
        block_of(PLUG_SVC_ACTOR_IMAGE, {{S, actor}, {S, animation}, int32_t{heading}, int32_t{frame}});
    call(b, H);
    return ptr_answer<void>(b);
}
void host_draw_sprite(Handle sprite, uint32_t point, Port port) {
    // The point is unsigned and is widened as such, so a set top bit does not turn into a sign:
    // 0x80000000 travels as 2147483648.
    PlugParamBlock b = block_of(PLUG_SVC_DRAW_SPRITE, {{H, sprite}, {T, int64_t{point}}, {P, port}});
    call(b, N);
}
void host_sprite_bounds(Handle sprite, uint32_t point, Rect *out) {
    // The rectangle comes back through slot 3, so no answer is expected in slots[4].
    PlugParamBlock b = block_of(PLUG_SVC_SPRITE_BOUNDS, {{H, sprite}, {T, int64_t{point}}, {PLUG_TYPE_RECT, out}});
    call(b, N);
}
void host_mouse_point(uint32_t *point) {
    PlugParamBlock b = block_of(PLUG_SVC_MOUSE_POINT);
    // The answer has the point type, so its raw value is read and cut to 32 bits in place of using
    // int_answer.
    call(b, T);
    *point = static_cast<uint32_t>(b.slots[4].value);
}
int16_t host_mouse_button() {
    PlugParamBlock b = block_of(PLUG_SVC_MOUSE_BUTTON);
    call(b, I);
    return static_cast<int16_t>(int_answer(b));
}
int16_t host_create_star_file(const PString *path, int32_t capacity, int32_t file_type, int32_t creator) {
    PlugParamBlock b = block_of(PLUG_SVC_CREATE_STAR_FILE, {{S, path}, capacity, file_type, creator});
    // Failure is allowed, so the caller must look at the status; the service gives no other
    // answer.
    return call(b, N, RETURNED);
}
int16_t host_delete_file(const PString *path) {
    PlugParamBlock b = block_of(PLUG_SVC_DELETE_FILE, {{S, path}});
    return call(b, N, RETURNED);
}
void host_save_game(const PString *game, const PString *path) {
    // Unlike the file services above, a failure here is fatal: a caller that gets control back
    // knows the runtime reported success. The same holds for host_load_game.
    PlugParamBlock b = block_of(PLUG_SVC_SAVE_GAME, {{S, game}, {S, path}});
    call(b, N);
}
void host_load_game(const PString *game, const PString *path) {
    PlugParamBlock b = block_of(PLUG_SVC_LOAD_GAME, {{S, game}, {S, path}});
    call(b, N);
}
void host_draw_stage_rect(Port port, const Rect *r) {
    PlugParamBlock b = block_of(PLUG_SVC_DRAW_STAGE_RECT, {{P, port}, {PLUG_TYPE_RECT, r}});
    call(b, N);
}
void host_draw_set_rect(Port port, const Rect *r) {
    PlugParamBlock b = block_of(PLUG_SVC_DRAW_SET_RECT, {{P, port}, {PLUG_TYPE_RECT, r}});
    call(b, N);
}
// The two whose outs are stored whatever the status (meaningless on a
// failure, as the service leaves them).
int16_t host_disk_space(const PString *volume, int32_t *bytes) {
    PlugParamBlock b = block_of(PLUG_SVC_DISK_SPACE, {{S, volume}});
    // The answer is an integer even on a failure, or host_call_service would not return; that is
    // why it can be read before the status is looked at.
    const int16_t status = call(b, I, RETURNED);
    *bytes = int_answer(b);
    return status;
}
int16_t host_file_status(const PString *path, int16_t *in_use, int16_t *read_only) {
    PlugParamBlock b = block_of(PLUG_SVC_FILE_STATUS, {{S, path}});
    // One answer carries two flags, bit 0 for in_use and bit 1 for read_only: an answer of 2 gives
    // 0 and 1, an answer of 3 gives 1 and 1.
    const int16_t status = call(b, I, RETURNED);
    *in_use = static_cast<int16_t>(int_answer(b) & 1);
    *read_only = static_cast<int16_t>((int_answer(b) >> 1) & 1);
    return status;
}
void host_begin_frame(int32_t flag) {
    PlugParamBlock b = block_of(PLUG_SVC_BEGIN_FRAME, {flag});
    call(b, N);
}
void host_end_frame() {
    PlugParamBlock b = block_of(PLUG_SVC_END_FRAME);
    call(b, N);
}
int32_t host_display_format(int16_t *width, int16_t *height, int16_t *depth, int16_t *layout) {
    // The addresses of the four int16_t outputs travel under the text type. This wrapper writes
    // none of them itself; it only hands back the separate integer answer.
    PlugParamBlock b = block_of(PLUG_SVC_DISPLAY_FORMAT, {{S, width}, {S, height}, {S, depth}, {S, layout}});
    call(b, I);
    return int_answer(b);
}
int32_t host_set_double_buffer(int16_t width, int16_t height, int16_t depth) {
    PlugParamBlock b = block_of(PLUG_SVC_SET_DOUBLE_BUFFER, {int32_t{width}, int32_t{height}, int32_t{depth}});
    call(b, I);
    return int_answer(b);
}
Port host_stage_port() {
    PlugParamBlock b = block_of(PLUG_SVC_STAGE_PORT);
    call(b, P);
    return ptr_answer<void>(b);
}
Port host_window_port() {
    PlugParamBlock b = block_of(PLUG_SVC_WINDOW_PORT);
    call(b, P);
    return ptr_answer<void>(b);
}
void host_volume_to_native(const PString *volume_path, PString *native) {
    // The path to convert is in slot 1 and the result in slot 2; host_native_to_volume keeps that
    // order with the roles of the two forms exchanged.
    PlugParamBlock b = block_of(PLUG_SVC_VOLUME_TO_NATIVE, {{S, volume_path}, {S, native}});
    call(b, N);
}
void host_native_to_volume(const PString *native, PString *volume_path) {
    PlugParamBlock b = block_of(PLUG_SVC_NATIVE_TO_VOLUME, {{S, native}, {S, volume_path}});
    call(b, N);
}
int32_t host_main_window() {
    PlugParamBlock b = block_of(PLUG_SVC_MAIN_WINDOW);
    call(b, I);
    return int_answer(b);
}
// The routine travels as a pointer under the text type, its data whole in
// an integer slot (it may carry a pointer).
int32_t host_run_on_event_thread(PlugEventThreadRoutine routine, intptr_t data) {
    // The cast relies on code and data pointers having the same size. int64_t picks the wide Arg
    // constructor; the int32_t one would cut a 64-bit pointer.
    PlugParamBlock b = block_of(PLUG_SVC_RUN_ON_EVENT_THREAD,
                                {{S, reinterpret_cast<const void *>(routine)}, {I, int64_t{data}}});
    call(b, I);
    return int_answer(b);
}
int32_t host_primary_surface() {
    // Answered as a 32-bit integer, not under the pointer type, and host_back_surface does the
    // same.
    PlugParamBlock b = block_of(PLUG_SVC_PRIMARY_SURFACE);
    call(b, I);
    return int_answer(b);
}
int32_t host_back_surface() {
    PlugParamBlock b = block_of(PLUG_SVC_BACK_SURFACE);
    call(b, I);
    return int_answer(b);
}
void host_show_gdi_page() {
    PlugParamBlock b = block_of(PLUG_SVC_SHOW_GDI_PAGE);
    // The value is not used, but the service answers an integer: expecting N here would make each
    // call fatal.
    call(b, I);
}
void host_show_draw_page() {
    PlugParamBlock b = block_of(PLUG_SVC_SHOW_DRAW_PAGE);
    // As in host_show_gdi_page, the integer type is required although its value is dropped.
    call(b, I);
}

}  // namespace reelhost
