// The Acto entry points over the shared object operations.
#include "world/acto.h"

namespace {
// Selects the actor kind for the whole module: each entry point below passes it as the first
// argument, and the shared operation works on that kind. A changed index would redirect all of
// them at once.
const ObjKind *const K = &obj_kinds[OBJ_ACTORS];
}  // namespace

ScriptError acto_find_by_name(const PString *name, ActorRecord *out) { return obj_find_by_name(K, name, out); }
// The record goes to the shared code by pointer, as a const one, so this call takes its values
// from the caller's copy.
void acto_write_back(const ActorRecord *r) { obj_write_back(K, r); }
ScriptError acto_send_message_text(const PString *text) { return obj_send_member_text(K, text); }
ScriptError acto_send_open_messages(VirtualFile *file) { return obj_send_open_messages(K, file); }
ScriptError acto_send_close_messages(VirtualFile *file) { return obj_send_close_messages(K, file); }
ScriptError acto_send_end_anim(void) { return obj_send_end_anim(K); }
void * acto_list_scripts(void) { return obj_list_scripts(K); }
int32_t acto_memory_total(void) { return obj_memory_total(K); }
ScriptError acto_name_by_id(int32_t identity, PString *out) { return obj_name_by_id(K, identity, out); }
void acto_dispose_actor(ActorRecord *r) { obj_dispose_member(K, r); }
// In the shared operations a cast is the container and an actor is the member. This entry starts
// from a cast record and reports nothing, while acto_close_cast starts from a name and returns a
// ScriptError.
void acto_close_cast_file(const CastRecord *c) { obj_close_container_file(K, c); }
ScriptError acto_open_cast_file(const PString *name) { return obj_open_file(K, name); }
ScriptError acto_close_cast(const PString *name) { return obj_close_file(K, name); }
void acto_init_actor_record(VirtualFile *file, ResourceId id, ActorRecord *out) { obj_init_record(K, file, id, out); }
// A pose here is what the shared operations call an anim.
void acto_set_pose(VirtualFile *file, ResourceId id, ActorRecord *r) { obj_set_anim(K, file, id, r); }
ScriptError acto_make_instance(const PString *name, const PString *new_name) { return obj_make_instance(K, name, new_name); }
ScriptError acto_delete_actor(const PString *name) { return obj_delete(K, name); }
void acto_place_on_set(void) { obj_place_on_set(K); }
void acto_update_frame(int16_t advance) { obj_update_frame(K, advance); }
int16_t acto_make_draw_item(ActorRecord *r, DrawItem *item, int16_t check) { return obj_make_draw_item(K, r, item, check); }
int16_t acto_pick_view(const ActorRecord *r, int32_t angle, PoseView *out) { return obj_pick_view(K, r, angle, out); }
void acto_warm(const ActorRecord *r, int16_t seek) { obj_warm(K, r, seek); }
void acto_lock(ActorRecord *r) { obj_lock(K, r); }
void acto_unlock(ActorRecord *r) { obj_unlock(K, r); }
MemHandle acto_copy_frame_image(const PString *name, const PString *pose_name, int16_t heading, int16_t frame) { return obj_copy_frame_image(K, name, pose_name, heading, frame); }
// The index is handed on as it stands, with no range test here, so it must already be valid for
// the cast list.
void acto_reattach_cast(int32_t i) { obj_reattach_container(K, i); }
void acto_reattach_actor(int32_t i) { obj_reattach_member(K, i); }
