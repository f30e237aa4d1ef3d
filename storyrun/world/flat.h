#pragma once
// Stages (module Flat): the one open stage file, its flats and buttons, the
// surface the current flat is composed into, and the message chain button,
// flat, stage, post script.
//
// The StageRecord lives in the 'RUNT' record (runt_get_stage/put_stage);
// the surfaces live here beside it. No pointer into the stage header or a
// button list lives across a send: after every message the next step finds
// the stage again and compares the stage file's unique id (flat_still_open).
#include <cstdint>

#include "platform/pdra.h"
#include "platform/types.h"
#include "script_types.h"

struct VirtualFile;

// ---- the open stage ----
// The stage file while a stage is open, else null.
VirtualFile *flat_open_file(void);
// True when a stage is open and its file is still the one of unique id
// file_id (a handler may close or replace the stage during a send).
bool flat_still_open(int32_t file_id);

// ---- opening, showing, closing ----
// `openstagefile`: file name, flat name (null or empty: the first flat).
ScriptError flat_open_stage(const PString *file, const PString *flat);
// A saved game's stage: the restored record's file (already opened anew)
// held and its flat shown again, without messages.
void flat_reattach_stage(void);
// `closestagefile`.
ScriptError flat_close_stage_file(void);
// `stageflat` set: the flat by 1-based number (already resolved).
ScriptError flat_change_flat(int32_t number);
// Composes the current flat into the surface when it may have changed.
void flat_show_current(void);
// Makes the surfaces for the stage header's sizes: 0 or 41 (no memory).
ScriptError flat_alloc_surfaces(const uint8_t *header, int32_t size);
void flat_free_surfaces(void);
// The tile refresh of a tiled stage (after a flat change or an origin move).
void flat_refresh_tiles(void);
// The two halves of closing at the end of a title: the close messages
// (results ignored), then the release without messages.
void flat_send_close_messages(void);
void flat_close_stage(void);

// ---- services of the stage view and the other modules ----
void flat_draw_rect(DrawPort *port, Rect r);
void flat_prefetch_tiles(void);
void flat_get_stage_rect(Rect *out);
void flat_point_to_screen(Point *p);
// 1 and the name of the current flat while a stage is open, else 0.
int16_t flat_current_flat_name(PString *out);
// 1 and the name of the topmost button of the current flat containing the
// screen point, else 0.
int16_t flat_find_button_at(PString *name, Point screen);
// A ready message text ("\"flat\", message()") through the flat chain, the
// sender titled "Flat Message: ".
ScriptError flat_send_flat_message(const PString *text);
// The 0x00RRGGBB colour under a screen point (0 off the stage).
uint32_t flat_stage_color(Point screen);
// `flatwarm` of flat index i (0-based).
void flat_warm(int32_t i);
int32_t flat_memory_total(void);
// {int32 count; {file id, script, depth, name[16]} x count}, or null.
void *flat_list_scripts(void);
// True and the stage file's path when it lies on the mounted CD.
bool flat_cd_file(uint8_t *path_out);

// ---- chains (flat_chain.cpp) ----
// The senders: names, then the message; result is null for the statement.
ScriptError flat_send_button(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                             int32_t *count);
ScriptError flat_send_flat(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                           int32_t *count);
ScriptError flat_send_stage(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                            int32_t *count);
// The runtime's own messages: "openstage()"-like text to the stage chain
// ("Stage Message: "), and a handler call to the flat of that index
// ("Flat Message: ").
ScriptError flat_message_to_stage(const char *message);
ScriptError flat_message_to_flat(int32_t flat, const char *message);

// ---- reading the header (flat_stage.cpp) ----
// The stage header of the open stage, locked until flat_unlock_header;
// pointers into it must not outlive it.
const uint8_t *flat_lock_header(int32_t *size);
void flat_unlock_header(void);
[[noreturn]] void flat_fatal(int16_t code, int32_t line);

// ---- script handlers (flat_handlers.cpp) ----
void flat_register_handlers(void);
