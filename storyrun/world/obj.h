#pragma once
// The object pattern shared by actors and props (modules Acto and Prop):
// a per-kind table of tags, titles, messages and serialiser, and the
// operations written once over both kinds. The acto_ and prop_ entry points
// (acto.h, prop.h) are thin wrappers that pass their kind.
//
// Re-entrancy: every message may run scripts that open, close, add or
// remove objects, so no pointer, reference or index into a table survives a
// send; after a send the callers find their object again by file id or name.
#include <cstdint>

#include "platform/rsrc.h"
#include "platform/virt.h"
#include "platform/wave.h"
#include "script_types.h"
#include "world/obj_record.h"

struct VirtualFile;
struct DebugScriptEntry;

enum ObjKindIndex { OBJ_ACTORS = 0, OBJ_PROPS = 1 };

struct ObjKind {
    ObjKindIndex index;
    int member_slot, container_slot;      // runt_table_handle slots
    FourCharCode file_type;               // 'CAST' / 'SHOP'
    ResourceCheckProc check_container, check_member, check_anim;
    const char *member_title, *container_title;          // "Actor Script: ", "Cast Script: "
    const char *member_message_title, *container_message_title;
    const char *open_container, *open_member;            // ", opencast()", ", openactor()"
    const char *close_member, *close_container;
    const char *loop_word;                // "actor" / "prop"
    bool walks;
    int32_t record_size;
    int32_t name_offset;                  // of the name in the image
    const char *module;                   // for fatal reports
    int16_t fatal_index, fatal_identity;  // write-back checks
    int cd_kind;
    const char *sound_name;
    void (*to_bytes)(const ObjectRecord *, uint8_t *);
    void (*from_bytes)(const uint8_t *, ObjectRecord *);
};

extern const ObjKind obj_kinds[2];

// Per-kind module state: the last-hit index and the member sound.
struct ObjState {
    int32_t last_hit;
    SoundRef sound;
    int16_t sound_loaded;
};
ObjState *obj_state(const ObjKind *k);

// ---- tables ----
int32_t obj_count(const ObjKind *k);
int32_t obj_container_count(const ObjKind *k);
void obj_get(const ObjKind *k, int32_t i, ObjectRecord *out);
void obj_put(const ObjKind *k, int32_t i, const ObjectRecord *r);
void obj_append(const ObjKind *k, const ObjectRecord *r);
// Grows the member table by n records at once (their images zero).
void obj_reserve(const ObjKind *k, int32_t n);
void obj_remove(const ObjKind *k, int32_t i);
void obj_get_container(const ObjKind *k, int32_t i, ContainerRecord *out);
void obj_append_container(const ObjKind *k, const ContainerRecord *r);
void obj_remove_container(const ObjKind *k, int32_t i);
uint32_t obj_file_id_at(const ObjKind *k, int32_t i);
int32_t obj_identity_at(const ObjKind *k, int32_t i);
int32_t obj_flags_at(const ObjKind *k, int32_t i);

// ---- finding ----
ScriptError obj_find_by_name(const ObjKind *k, const PString *name, ObjectRecord *out);
// The index of the member of that name by the same rule (the last hit
// first), or -1.
int32_t obj_find_index(const ObjKind *k, const PString *name);
// obj_find_index and the fields a send needs in one visit of the table: the
// index found (-1 none) and, when found, the member's file id, script and
// name as stored, without the whole record.
struct ObjSendBrief {
    uint32_t file_id;
    ResourceId script;
    uint8_t name[16];
};
int32_t obj_find_send_brief(const ObjKind *k, const PString *name, ObjSendBrief *out);
// The index of the first container of that file id (-1 none) and, when
// found, its script and name as stored, in one visit of the table.
int32_t obj_find_container_brief(const ObjKind *k, uint32_t file_id, ResourceId *script, uint8_t *name);
void obj_write_back(const ObjKind *k, const ObjectRecord *r);
// Index of the container of that name or of that file id, -1 when none.
int32_t obj_find_container(const ObjKind *k, const PString *name);
int32_t obj_find_container_of(const ObjKind *k, uint32_t file_id);
bool obj_same_name(const uint8_t *a, const uint8_t *b);

// ---- messages ----
ScriptError obj_send_member(const ObjKind *k, ScriptContext *caller, ScriptToken *args, VarTable *locals,
                            ScriptValue *result, int32_t *count);
ScriptError obj_send_container(const ObjKind *k, ScriptContext *caller, ScriptToken *args, VarTable *locals,
                               ScriptValue *result, int32_t *count);
// "\"name\"" + suffix along the member's or the container's chain.
ScriptError obj_send_member_text(const ObjKind *k, const PString *text);
ScriptError obj_send_container_text(const ObjKind *k, const PString *text);
ScriptError obj_message_to_member(const ObjKind *k, const uint8_t *name, const char *suffix);
ScriptError obj_message_to_container(const ObjKind *k, const uint8_t *name, const char *suffix);
ScriptError obj_send_open_messages(const ObjKind *k, VirtualFile *file);
ScriptError obj_send_close_messages(const ObjKind *k, VirtualFile *file);
ScriptError obj_send_end_anim(const ObjKind *k);

// ---- files and records ----
ScriptError obj_open_file(const ObjKind *k, const PString *name);
ScriptError obj_close_file(const ObjKind *k, const PString *container_name);
void obj_init_record(const ObjKind *k, VirtualFile *file, ResourceId member_id, ObjectRecord *out);
void obj_set_anim(const ObjKind *k, VirtualFile *file, ResourceId anim_id, ObjectRecord *r);
ScriptError obj_make_instance(const ObjKind *k, const PString *name, const PString *new_name);
ScriptError obj_delete(const ObjKind *k, const PString *name);
void obj_place_on_set(const ObjKind *k);
void obj_dispose_member(const ObjKind *k, ObjectRecord *r);
// A saved game's records, put in the tables with the file ids of their
// files opened anew: container i gets its header held again; member i a
// colour node of its own under its light group's, its member resource held
// again, a new identity and its animation started now (its warm locks
// taken again when it had them; nothing of it drawn yet).
void obj_reattach_container(const ObjKind *k, int32_t i);
void obj_reattach_member(const ObjKind *k, int32_t i);
void obj_close_container_file(const ObjKind *k, const ContainerRecord *c);
void obj_end_title_close_messages(const ObjKind *k);
void obj_end_title_dispose_members(const ObjKind *k);
void obj_end_title_close_containers(const ObjKind *k);
void *obj_list_scripts(const ObjKind *k);
int32_t obj_memory_total(const ObjKind *k);
ScriptError obj_name_by_id(const ObjKind *k, int32_t identity, PString *out);
bool obj_cd_file(const ObjKind *k, uint8_t *path_out);
// Gets a resource with the check; any failure is the module's fatal stop.
MemHandle obj_get_resource(const ObjKind *k, VirtualFile *f, ResourceId id, ResourceCheckProc check);
void obj_release_resource(const ObjKind *k, VirtualFile *f, ResourceId id);
[[noreturn]] void obj_fatal(const ObjKind *k, int16_t code, int32_t line);

// ---- animation resources ----
// The member resource's animation entries: count and the entry's 'POSE' /
// 'VIEW' id and name (index from 0). The count is 0 when negative.
struct ObjAnimEntry {
    ResourceId id;
    uint8_t name[16];
};
int32_t obj_anim_entries(const ObjKind *k, const ObjectRecord *r, ObjAnimEntry *out, int32_t max);
bool obj_find_anim(const ObjKind *k, const ObjectRecord *r, const PString *name, ObjAnimEntry *out);

// A 'POSE' / 'VIEW' as read: header fields and the views, checked.
struct PoseView {
    ResourceId sprite;
    int16_t cel;
    int16_t angle;
    Rect rect;
    int16_t hot_v, hot_h;
    int32_t heading;
};
struct ObjAnim {
    ResourceId sound;
    ResourceId shared;
    int32_t flags;
    int16_t cels[256];
    int16_t frame_time;
    int16_t frame_count;
    int32_t view_count;
};
void obj_read_anim(const ObjKind *k, VirtualFile *f, ResourceId id, ObjAnim *out);
// The view of index i of an animation resource (the caller made sure it
// exists).
void obj_read_view(const ObjKind *k, VirtualFile *f, ResourceId id, int32_t i, PoseView *out);

// ---- animation and drawing ----
void obj_animation_step(ObjectRecord *r, Ticks now);
int16_t obj_pick_view(const ObjKind *k, const ObjectRecord *r, int32_t angle, PoseView *out);
int16_t obj_make_draw_item(const ObjKind *k, ObjectRecord *r, DrawItem *item, int16_t check);
void obj_update_frame(const ObjKind *k, int16_t advance);
MemHandle obj_copy_frame_image(const ObjKind *k, const PString *name, const PString *anim, int16_t heading,
                               int16_t frame);

// ---- warming, locking, sound ----
void obj_warm(const ObjKind *k, const ObjectRecord *r, int16_t seek);
void obj_lock(const ObjKind *k, ObjectRecord *r);
void obj_unlock(const ObjKind *k, ObjectRecord *r);
ScriptError obj_play_sound(const ObjKind *k, const PString *name, int32_t volume, int32_t pan);
void obj_sound_upkeep(const ObjKind *k);
void obj_stop_file_sound(const ObjKind *k, VirtualFile *f);

// ---- script handlers ----
void obj_register_handlers(const ObjKind *k);
void obj_register_properties(const ObjKind *k);
