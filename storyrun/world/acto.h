#pragma once
// Module Acto: the actors and casts of a title, as the other modules and the
// engine reach them. Each entry is the shared object operation of obj.h
// for this kind.
#include "world/obj.h"

ScriptError acto_find_by_name(const PString *name, ActorRecord *out);
void acto_write_back(const ActorRecord *r);
ScriptError acto_send_message_text(const PString *text);
ScriptError acto_send_open_messages(VirtualFile *file);
ScriptError acto_send_close_messages(VirtualFile *file);
ScriptError acto_send_end_anim(void);
void * acto_list_scripts(void);
int32_t acto_memory_total(void);
ScriptError acto_name_by_id(int32_t identity, PString *out);
void acto_dispose_actor(ActorRecord *r);
void acto_close_cast_file(const CastRecord *c);
ScriptError acto_open_cast_file(const PString *name);
ScriptError acto_close_cast(const PString *name);
void acto_init_actor_record(VirtualFile *file, ResourceId id, ActorRecord *out);
void acto_set_pose(VirtualFile *file, ResourceId id, ActorRecord *r);
ScriptError acto_make_instance(const PString *name, const PString *new_name);
ScriptError acto_delete_actor(const PString *name);
void acto_place_on_set(void);
void acto_update_frame(int16_t advance);
int16_t acto_make_draw_item(ActorRecord *r, DrawItem *item, int16_t check);
int16_t acto_pick_view(const ActorRecord *r, int32_t angle, PoseView *out);
void acto_warm(const ActorRecord *r, int16_t seek);
void acto_lock(ActorRecord *r);
void acto_unlock(ActorRecord *r);
MemHandle acto_copy_frame_image(const PString *name, const PString *pose_name, int16_t heading, int16_t frame);
// A saved game's cast and actor i, reopened (obj_reattach_container, obj_reattach_member).
void acto_reattach_cast(int32_t i);
void acto_reattach_actor(int32_t i);
