// The Prop entry points over the shared object operations.
#include "world/prop.h"

namespace {
// Binds the shared object operations to the prop row of obj_kinds, so that callers never pass a
// kind. Each function forwards its arguments unchanged and returns what the shared one returns; no
// state is kept here. Through K the work lands in table slots 2 and 3 and in an ObjState of its
// own, so a find among props leaves the actors' last find alone.
const ObjKind *const K = &obj_kinds[OBJ_PROPS];
}  // namespace

ScriptError prop_find_by_name(const PString *name, PropRecord *out) { return obj_find_by_name(K, name, out); }
// Needs prop_find_by_name for the same prop just before: the record goes to the index that find
// remembered, and another identity there is fatal.
void prop_write_back(const PropRecord *r) { obj_write_back(K, r); }
ScriptError prop_send_message_text(const PString *text) { return obj_send_member_text(K, text); }
ScriptError prop_send_open_messages(VirtualFile *file) { return obj_send_open_messages(K, file); }
ScriptError prop_send_close_messages(VirtualFile *file) { return obj_send_close_messages(K, file); }
ScriptError prop_send_end_anim(void) { return obj_send_end_anim(K); }
void * prop_list_scripts(void) { return obj_list_scripts(K); }
int32_t prop_memory_total(void) { return obj_memory_total(K); }
ScriptError prop_name_by_id(int32_t identity, PString *out) { return obj_name_by_id(K, identity, out); }
void prop_dispose_prop(PropRecord *r) { obj_dispose_member(K, r); }
void prop_close_shop_file(const ShopRecord *c) { obj_close_container_file(K, c); }
ScriptError prop_open_shop_file(const PString *name) { return obj_open_file(K, name); }
ScriptError prop_close_shop(const PString *name) { return obj_close_file(K, name); }
void prop_init_prop_record(VirtualFile *file, ResourceId id, PropRecord *out) { obj_init_record(K, file, id, out); }
void prop_set_view(VirtualFile *file, ResourceId id, PropRecord *r) { obj_set_anim(K, file, id, r); }
ScriptError prop_make_instance(const PString *name, const PString *new_name) { return obj_make_instance(K, name, new_name); }
ScriptError prop_delete_prop(const PString *name) { return obj_delete(K, name); }
void prop_place_on_set(void) { obj_place_on_set(K); }
void prop_update_frame(int16_t advance) { obj_update_frame(K, advance); }
int16_t prop_make_draw_item(PropRecord *r, DrawItem *item, int16_t check) { return obj_make_draw_item(K, r, item, check); }
int16_t prop_pick_view(const PropRecord *r, int32_t angle, PoseView *out) { return obj_pick_view(K, r, angle, out); }
// A nonzero seek warms just the first view of each animation, 0 all of them.
void prop_warm(const PropRecord *r, int16_t seek) { obj_warm(K, r, seek); }
// May leave the prop unlocked when memory has no room; r->locked tells.
void prop_lock(PropRecord *r) { obj_lock(K, r); }
void prop_unlock(PropRecord *r) { obj_unlock(K, r); }
MemHandle prop_copy_frame_image(const PString *name, const PString *view_name, int16_t heading, int16_t frame) { return obj_copy_frame_image(K, name, view_name, heading, frame); }
// Volume and pan are clamped to 0..255, so 300 plays as 255.
ScriptError prop_play_sound(const PString *name, int32_t volume, int32_t pan) { return obj_play_sound(K, name, volume, pan); }
void prop_reattach_shop(int32_t i) { obj_reattach_container(K, i); }
void prop_reattach_prop(int32_t i) { obj_reattach_member(K, i); }
