#pragma once
// Sets (module Scen): the one open set file with its directory of scenes
// and roads, its stars and walk paths, paintings and quads; the current
// scene and view; the scene and set message chains; and the script surface
// of all of it.
//
// The open set is the 'RUNT' record's SetRecord (runt_get_set). While it is
// open this module holds the set header, the directory, the star list and
// the set script in the resource cache; the record keeps only the file's
// id. Re-entrancy: every message may run a handler that closes the set or
// opens another, so no pointer into a held resource lives across a send;
// after each send the caller asks scen_still_open whether the set it began
// with is still the open one before it goes on.
#include <cstdint>

#include "platform/mem.h"
#include "platform/services.h"
#include "script_types.h"

struct VirtualFile;

// ---- the open set ----
bool scen_is_open(void);
// The open set's file, null when none is open.
VirtualFile *scen_file(void);
uint32_t scen_file_id(void);
// Names the set open now (0 when none): a new token for every opening,
// even of the same file. scen_still_open tells whether that set is still
// the open one after a send.
uint32_t scen_open_token(void);
bool scen_still_open(uint32_t token);
// The module's fatal stop (resource-cache failures, broken sets).
[[noreturn]] void scen_fatal(int16_t code, int32_t line);

// ---- directory, stars ----
ResultCode scen_find_entry(const PString *name, SetEntry *out, int16_t group);
ResultCode scen_find_entry_by_id(ResourceId id, SetEntry *out, int16_t group);
// Directory entry i (0-based over still scenes, then nodes, then roads).
int32_t scen_entry_count(int16_t group);
bool scen_entry_at(int32_t i, SetEntry *out);
// 1 and the placement {0, 0, 0, x, y, z} of the star, or of a path's end,
// of that name; 0 when no set is open or no star has the name.
int16_t scen_find_star(const PString *name, PlacementBlock *out);

// ---- walk paths (handles laid out as 'DRIV' resources; the caller owns
// them) ----
int16_t scen_find_star_path(const PString *from, const PString *to, MemHandle *out);
int16_t scen_find_path_to_star(const PString *to, int32_t x, int32_t y, int32_t z, MemHandle *out);
void scen_road_path(ResourceId road, MemHandle *out);
// Puts a path's points in the opposite order, segment lengths moved so the
// new first point has 0.
void scen_reverse_path(MemHandle path);
// Trims a path to start at the walker: the point nearest to it (the one
// before when that is the last) becomes the walker's position and the
// points before it go.
void scen_trim_path(MemHandle path, int32_t x, int32_t y, int32_t z);
// A path's point count and point i {x, y, z, length}, and its total.
int32_t scen_path_count(MemHandle path);
void scen_path_point(MemHandle path, int32_t i, int32_t out[4]);
int32_t scen_path_total(MemHandle path);

// ---- opening, closing, scenes ----
ScriptError scen_open_set_file(const PString *name, const PString *scene, const PString *view);
ScriptError scen_close_set(void);
// The close messages (closescene, then closeset while the same set is open)
// and the release without messages, for the end of a title.
void scen_send_close_messages(void);
void scen_close_set_file(void);
// A saved game's set, put in the 'RUNT' record with the id of its file
// opened anew: its header, script, directory and star list are held again,
// its tile cache made, its view opened and its saved scene and view shown
// (no messages: the set was open all along).
void scen_reattach_set(void);
void scen_enter_scene(void);
ScriptError scen_set_scene(const PString *value);
ScriptError scen_set_view(const PString *value);
ScriptError scen_send_open_scene(void);
ScriptError scen_send_end_road(void);
ScriptError scen_send_scene_message(const PString *text);
// Scene and set messages by handler call text ("openscene()").
ScriptError scen_message_to_scene(const uint8_t *scene, const char *call);
ScriptError scen_message_to_set(const char *call);

// ---- senders: the chains as statement and function handlers ----
ScriptError scen_send_to_scene(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                               int32_t *count);
ScriptError scen_send_to_set(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                             int32_t *count);
ScriptError scen_send_to_painting(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                                  int32_t *count);
ScriptError scen_send_to_quad(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                              int32_t *count);

// ---- panorama memory ----
ScriptError scen_create_tile_cache(void);
void scen_free_tile_cache(void);
// Frees and makes again an open set's tile cache (after a buffering switch).
void scen_remake_tile_cache(void);
bool scen_has_tile_cache(void);
// The bytes a set of that size reserves when it opens, in 64 bits: the tile
// cache, a panorama view of the size and the file search's room.
int64_t scen_reserve_bytes(int16_t width, int16_t height);
int32_t scen_memory_total(void);
void *scen_list_scripts(void);

// ---- warming ----
void scen_warm_scene(const SetEntry *scene);
void scen_warm_road(const SetEntry *road);

// ---- views, exits, roads, paintings, quads ----
// The views of a still scene's 'SCEN': count, and view i's heading,
// painting list and name.
int32_t scen_view_count(const SetEntry *still);
void scen_view_at(const SetEntry *still, int32_t i, int32_t *heading, ResourceId *paintings, uint8_t *name);
// Exit n (from 1) of a node: its road's 'CMOV' travelled away from the
// node; 0 when the node has no such exit.
ResourceId scen_exit_road(const SetEntry *node, int32_t n);
int32_t scen_exit_count(const SetEntry *node);
int32_t scen_near_exit(const SetEntry *node, int32_t heading);
// Road value of a 'CMOV''s first frame: 1 heading, 2 pitch, 3 field of view.
int32_t scen_road_value(ResourceId cmov, int32_t what);
// The painting list of a scene and view (0 none); 10 when the view is not
// one of the still scene's.
ScriptError scen_painting_list(const SetEntry *scene, const PString *view, ResourceId *out);
int16_t scen_find_painting_at(PString *out, Point p);
// The set's quads: count, and the projected quad of (list, index) from the
// frame's cache, projecting on a miss.
int32_t scen_quad_count(void);
const ClipPolygon *scen_get_quad(ResourceId list, int32_t index);
void scen_clear_quad_cache(void);
int16_t scen_find_quad_at(PString *out, Point p);
// The index of the quad of that name, -1 when none.
int32_t scen_find_quad(const PString *name);
// nodequality's values as the getter reads them (1 slots, 2 quality, 3 the
// level 1..3) and its setter's clamping.
int32_t scen_node_quality(int32_t n);
void scen_set_node_quality(int32_t slots, int32_t quality, int32_t level);

// ---- installing ----
void scen_register_handlers(void);
void scen_install_services(void);
