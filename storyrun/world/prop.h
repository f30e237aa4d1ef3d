#pragma once
// Module Prop: the props and shops of a title, as the other modules and the
// engine reach them. Each entry is the shared object operation of obj.h
// for this kind.
#include "world/obj.h"

ScriptError prop_find_by_name(const PString *name, PropRecord *out);
void prop_write_back(const PropRecord *r);
ScriptError prop_send_message_text(const PString *text);
ScriptError prop_send_open_messages(VirtualFile *file);
ScriptError prop_send_close_messages(VirtualFile *file);
ScriptError prop_send_end_anim(void);
void * prop_list_scripts(void);
int32_t prop_memory_total(void);
ScriptError prop_name_by_id(int32_t identity, PString *out);
void prop_dispose_prop(PropRecord *r);
void prop_close_shop_file(const ShopRecord *c);
ScriptError prop_open_shop_file(const PString *name);
ScriptError prop_close_shop(const PString *name);
void prop_init_prop_record(VirtualFile *file, ResourceId id, PropRecord *out);
void prop_set_view(VirtualFile *file, ResourceId id, PropRecord *r);
ScriptError prop_make_instance(const PString *name, const PString *new_name);
ScriptError prop_delete_prop(const PString *name);
void prop_place_on_set(void);
void prop_update_frame(int16_t advance);
int16_t prop_make_draw_item(PropRecord *r, DrawItem *item, int16_t check);
int16_t prop_pick_view(const PropRecord *r, int32_t angle, PoseView *out);
void prop_warm(const PropRecord *r, int16_t seek);
void prop_lock(PropRecord *r);
void prop_unlock(PropRecord *r);
MemHandle prop_copy_frame_image(const PString *name, const PString *view_name, int16_t heading, int16_t frame);
ScriptError prop_play_sound(const PString *name, int32_t volume, int32_t pan);
// A saved game's shop and prop i, reopened (obj_reattach_container, obj_reattach_member).
void prop_reattach_shop(int32_t i);
void prop_reattach_prop(int32_t i);
