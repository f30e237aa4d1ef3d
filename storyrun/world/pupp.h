#pragma once
// Puppets (module Pupp): the one open puppet file, a full-screen talking
// character drawn in the stage view's place while it is visible, its poses
// spoken with voice and subtitle, the answers offered on the bevel band and
// the wait for the player's choice, and the message chain puppet script,
// post script.
//
// The PuppetRecord (open flags, file, name, the parameters of puppetparam,
// the skip flag and the base pose name) lives in the 'RUNT' record
// (runt_get_puppet/put_puppet); the bevels, the speech queue, the grab
// flag, the current page and the loaded layer pictures live here beside it.
// No pointer into a held record lives across a send: after every message
// the next step finds the puppet again and compares the file's unique id.
#include <cstdint>

#include "platform/pdra.h"
#include "platform/types.h"
#include "script_types.h"

struct VirtualFile;

enum : int32_t { PUPP_BEVEL_ANSWERS = 5, PUPP_BAND = 120, PUPP_STRIP = 40, PUPP_LINE = 24 };

// The answers offered to the player.
struct PuppetBevel {
    int16_t count;                 // 0..5
    int16_t chosen;                // index of the chosen answer, -1 none
    struct {
        int32_t value;
        uint8_t text[256];         // PString
    } answers[PUPP_BEVEL_ANSWERS];
};

// ---- the open puppet (pupp_file.cpp) ----
// The puppet file while a puppet is open, else null.
VirtualFile *pupp_open_file(void);
// True when a puppet is open and its file is still the one of unique id
// file_id.
bool pupp_still_open(int32_t file_id);
// `openpuppetfile` with the file name given.
ScriptError pupp_open_puppet(const PString *path);
// `closepuppetfile`.
ScriptError pupp_close_puppet(void);
// Releases everything the open puppet holds and closes its file, without
// messages.
void pupp_close_puppet_file(void);
// At the end of a title: "closepuppet()" to the open puppet (its result
// ignored), then the release without messages.
void pupp_send_close_message(void);
void pupp_end_title(void);
// The sender of `sendtopuppet` and `sendtopuppetfx`: a script name, a
// comma, then the message; result is null for the statement.
ScriptError pupp_send_message(ScriptContext *caller, ScriptToken *args, VarTable *locals, ScriptValue *result,
                              int32_t *count);
// The runtime's own message ("openpuppet()") to the first 'TALK' script.
ScriptError pupp_message_to_first_script(const char *message);
void pupp_clear_skip_flag(void);
// Bytes held by the open puppet (held records and loaded layer pictures
// without their 32-byte headers), for the debugger.
int32_t pupp_memory_total(void);
// {int32 count; {file id, script, depth, name[16]} x count}, or null.
void *pupp_list_scripts(void);
// True and the puppet file's path when it lies on the mounted CD.
bool pupp_cd_file(uint8_t *path_out);

// The state kept across puppets, for the handlers and tests.
PuppetBevel *pupp_bevel(void);
PuppetBevel *pupp_previous_bevel(void);
int16_t *pupp_grab_flag(void);
// The speech queue since the last puppetevent: pose indices in order.
int32_t pupp_queued(int16_t *out);
// Puts the state kept across puppets back to its start (a new title).
void pupp_reset_state(void);

// ---- drawing (pupp_draw.cpp) ----
// The stage view's per-frame call while the puppet is open and visible.
void pupp_draw_frame(void);
void pupp_draw_bevel(const PuppetBevel *bevel);
void pupp_draw_subtitle(const PString *text);
void pupp_frame_answer(int32_t index);
void pupp_release_layer_images(void);
// The bevel band's height: 0 or 120.
int16_t pupp_band_height(void);

// ---- speech and answers (pupp_talk.cpp) ----
// `puppetspeak`: a pose by name (queued and spoken), or a text shown as a
// subtitle for max(60, characters x pace) ticks.
ScriptError pupp_speak(const PString *text);
// `puppetevent`: the chosen answer's value, -1 skipped, -2 at the timeout.
int32_t pupp_wait_for_answer(int32_t timeout);

// What tests hear of the answer wait: each pass, before the input is
// looked at (pass 0 is the first, after the wait emptied the queue).
struct PuppProbe {
    void (*waiting)(int32_t pass);
};
extern PuppProbe pupp_probe;

// ---- script handlers (pupp_handlers.cpp) ----
void pupp_register_handlers(void);
