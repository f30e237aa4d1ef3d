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

// ---- crickets: positional ambient sounds ----

struct SoundRef;

enum { IDLE_CRICKET_SLOTS = 16, IDLE_CRICKET_IMAGE = 84 };

struct CricketSlot {
    int16_t active;
    int16_t pause;
    int32_t x, y;        // ground position of the sound
    int32_t range;       // heard while nearer than this to the camera, >= 1
    int32_t minimum;     // frame updates between plays, >= 0
    int32_t random;      // up to this many more (1..n); -1 plays once
    int32_t countdown;   // frame updates until the next play
    int32_t camera_x, camera_y;  // where the camera was at the last reckoning
    int32_t distance;    // from the camera, truncated
    int32_t bearing;     // heading from the camera to the sound
    int16_t playing;     // 1 once a repeating cricket has been started
    int16_t loudness;    // this pass's volume of a looping sound in range; -1 otherwise
    SoundRef *sound;     // that looping sound (never saved: 0 in the image)
    uint8_t set_name[16];    // the set open when it was made
    uint8_t sound_name[16];
};

extern CricketSlot idle_crickets[IDLE_CRICKET_SLOTS];

// What crickets do with sounds. `find` looks a sound up in the open sound
// tracks (null when none holds it; soun_sound_named, which loads a sound
// kept for loading on demand); the rest are the mixer's calls. Tests put
// their own in place and reset them after.
struct IdleSoundOps {
    SoundRef *(*find)(const PString *name);
    int16_t (*get_loop)(SoundRef *sound);
    void (*set_volume)(SoundRef *sound, int16_t volume);
    void (*set_pan)(SoundRef *sound, int16_t pan);
    void (*play)(SoundRef *sound);          // leaves a sound already playing alone
    void (*play_restart)(SoundRef *sound);  // from its start
    void (*stop)(SoundRef *sound);
};
extern IdleSoundOps idle_sound_ops;
void idle_sound_ops_reset(void);

// makecricket(sound, x, y, range, minimum, random).
ScriptError idle_makecricket(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count);
// The frame update's cricket steps: each active slot, then the two loudest
// looping crickets sound and the others are stopped.
ScriptError idle_crickets_step(void);
void idle_loudest_crickets_step(void);
// The pan of a sound at `bearing` heard by a camera facing `heading`: 128
// straight ahead or behind, 0 and 255 a quarter turn to either side.
int16_t idle_cricket_pan(int32_t bearing, int32_t heading);

// Sound name or "all"; the sound itself keeps playing.
void idle_stop_cricket(const PString *name);
void idle_set_cricket_pause(const PString *name, bool paused);
bool idle_is_cricket(const PString *name);
int32_t idle_count_crickets(void);
void idle_cricket_name_at(int32_t i, PString *out);
int32_t idle_get_cricket_pause(const PString *name);
void idle_clear_crickets(void);

void idle_cricket_to_image(const CricketSlot *slot, uint8_t *image);
bool idle_cricket_from_image(const uint8_t *image, CricketSlot *out);
void idle_crickets_save(uint8_t *image);
bool idle_crickets_restore(const uint8_t *image, size_t size);
