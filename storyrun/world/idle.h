#pragma once
// The tables that only the frame update advances. Loops: delayed messages to
// an actor, prop, scene or flat, fired once after a number of frame updates
// or at a tick. The table is a fixed array of plain slots; a save game keeps
// it as the byte images below.
#include <cstddef>
#include <cstdint>

#include "platform/types.h"
#include "script_types.h"

// The kind of object a loop's message goes to.
enum ObjectKind : int16_t { KIND_NONE = 0, KIND_ACTOR = 1, KIND_PROP = 2, KIND_SCENE = 3, KIND_FLAT = 4 };

// "actor", "prop", "scene" or "flat" without regard to case; anything else
// KIND_NONE.
ObjectKind idle_kind_from_name(const PString *word);

enum { IDLE_LOOP_SLOTS = 64, IDLE_LOOP_IMAGE = 158, IDLE_LOOP_MESSAGE = 128 };

struct LoopSlot {
    int16_t active;   // 1 while waiting
    int16_t pause;    // counts down and fires only while 0
    int16_t kind;     // ObjectKind of the receiver
    int32_t deadline; // tick at or after which it fires; 0 = count passes
    int32_t passes;   // frame updates still to wait while deadline is 0
    uint8_t name[16]; // the receiver's name (PString, under 16 characters)
    uint8_t message[IDLE_LOOP_MESSAGE];  // the handler call (PString, under 128)
};

extern LoopSlot idle_loops[IDLE_LOOP_SLOTS];

// makeloop(kind, object, message, delay).
ScriptError idle_makeloop(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count);
// The frame update's loop step: each active slot in order.
ScriptError idle_loops_step(void);

// kind word, object name or "all": frees the first active loop of that
// kind and object, or every one of that kind.
void idle_stop_loop(const PString *kind_word, const PString *name);
// true adds 1 to the pause count, false takes 1 off but not below 0; "all"
// applies to every slot of that kind, active or not.
void idle_set_loop_pause(const PString *kind_word, const PString *name, bool paused);
bool idle_is_looping(const PString *kind_word, const PString *name);
int32_t idle_count_loops(const PString *kind_word);
// The object name of the i-th (from 1) active loop of that kind; "unknown"
// past the end.
void idle_loop_name_at(const PString *kind_word, int32_t i, PString *out);
// The pause count of that loop; 0 when there is none.
int32_t idle_get_loop_pause(const PString *kind_word, const PString *name);
void idle_clear_loops(void);

// Byte images: one slot, little-endian, as a save game keeps it. Reading
// checks what the slot's users rely on (an active slot of a known kind,
// names inside their fields, no negative pause count) and leaves `out`
// unchanged when the image is not sound.
void idle_loop_to_image(const LoopSlot *slot, uint8_t *image);
bool idle_loop_from_image(const uint8_t *image, LoopSlot *out);
// The whole table (64 images); restoring is all or nothing.
void idle_loops_save(uint8_t *image);
bool idle_loops_restore(const uint8_t *image, size_t size);

// Where a loop's message to a flat goes: filled by the stage's module; a
// flat loop fires with 10 (no such object) while it is null.
extern ScriptError (*idle_flat_send)(const PString *text);
