#pragma once
// The runtime's services as plain calls: one wrapper per service, each
// filling a block in its own frame, calling the runtime through the callback
// of the latest PlugProc call and checking the answer. A wrong answer type,
// or a failure where the table allows none, ends the engine through the
// fatal service. Wrappers may be called only while the runtime is inside a
// PlugProc call.
#include <cstdint>

#include "plugin_abi.h"

namespace reelhost {

using Handle = void *;       // a MemHandle of the runtime
using File = void *;         // a VirtualFile of the runtime
using Port = void *;         // a DrawPort of the runtime
using PString = uint8_t;     // a counted string (buffers of 256 bytes)

// The callback the runtime passed with the latest PlugProc call.
void host_set_callback(PlugHostCallback callback);
PlugHostCallback host_callback();

// Calls the runtime with the block; ends the engine when slot 5's type is
// not expected or when the status is a failure that is not allowed.
int16_t host_call_service(PlugParamBlock *block, int16_t expected_type, int16_t failure_allowed);

void host_copy_bytes(const void *source, void *destination, int32_t count);
int32_t host_free_bytes();
int32_t host_handle_size(Handle h);
void host_resize_handle(Handle *h, int32_t size);
Handle host_new_handle(int32_t size);
void host_dispose_handle(Handle h);
void *host_lock_handle(Handle h);
void host_unlock_handle(Handle h);
void host_copy_handle(Handle *h);
void host_run_script_line(PString *line);
void host_append_string(const PString *source, PString *destination);
void host_copy_string(const PString *source, PString *destination);
int32_t host_string_to_number(const PString *text);
void host_number_to_string(int32_t n, PString *out);
[[noreturn]] void host_fatal();
int16_t host_save_file_dialog(PString *name, PString *path, int32_t file_type);
int16_t host_open_file_dialog(PString *path, PString *name, int32_t file_type);
int16_t host_reserve_memory(int32_t bytes, int16_t *fits);
int16_t host_open_file(const PString *path, File *out);
int16_t host_close_file(File f);
int16_t host_get_resource(File f, int32_t id, Handle *out);
int16_t host_release_resource(File f, int32_t id);
int16_t host_mark_changed(File f, int32_t id);
int16_t host_add_resource(File f, int32_t *id, Handle h);
int16_t host_delete_resource(File f, int32_t id);
void host_new_bitmap(Bitmap8 *b, int16_t width, int16_t height);
void host_free_bitmap(Bitmap8 *b);
void host_open_offscreen(PlugPortRecord *port, int16_t height, int16_t width);
void host_close_port(Port port);
void host_copy_port(Port source, Port destination, const Rect *source_rect, const Rect *destination_rect);
void host_copy_to_window(Port source, const Rect *source_rect, const Rect *destination_rect);
void host_copy_stage_port(PlugPortRecord *port);
int32_t host_ticks();
void host_yield();
int32_t host_random(int32_t n);
void host_zero_memory(void *p, int32_t count);
Handle host_prop_image(const PString *prop, const PString *animation, int16_t heading, int16_t frame);
Handle host_actor_image(const PString *actor, const PString *animation, int16_t heading, int16_t frame);
void host_draw_sprite(Handle sprite, uint32_t point, Port port);
void host_sprite_bounds(Handle sprite, uint32_t point, Rect *out);
void host_mouse_point(uint32_t *point);
int16_t host_mouse_button();
int16_t host_create_star_file(const PString *path, int32_t capacity, int32_t file_type, int32_t creator);
int16_t host_delete_file(const PString *path);
void host_save_game(const PString *game, const PString *path);
void host_load_game(const PString *game, const PString *path);
void host_draw_stage_rect(Port port, const Rect *r);
void host_draw_set_rect(Port port, const Rect *r);
int16_t host_disk_space(const PString *volume, int32_t *bytes);
int16_t host_file_status(const PString *path, int16_t *in_use, int16_t *read_only);
void host_begin_frame(int32_t flag);
void host_end_frame();
int32_t host_display_format(int16_t *width, int16_t *height, int16_t *depth, int16_t *layout);
int32_t host_set_double_buffer(int16_t width, int16_t height, int16_t depth);
Port host_stage_port();
Port host_window_port();
void host_volume_to_native(const PString *volume_path, PString *native);
void host_native_to_volume(const PString *native, PString *volume_path);
int32_t host_main_window();
int32_t host_run_on_event_thread(PlugEventThreadRoutine routine, intptr_t data);
int32_t host_primary_surface();
int32_t host_back_surface();
void host_show_gdi_page();
void host_show_draw_page();

}  // namespace reelhost
