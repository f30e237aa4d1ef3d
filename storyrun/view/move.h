#pragma once
// The slide-movie player: plays a 'MOVE' file (sections of full-frame
// pictures brought in by transitions, with hotspots, sound cues, music and
// timed triggers) in a window port, in a modal loop of its own on the
// engine thread, and returns a status to `playmovie`.
#include <cstdint>

#include "platform/pdra.h"
#include "platform/types.h"

struct SoundRef;
struct VirtualFile;

// Plays the movie file named by name (found along the title's volume paths
// as type 'MOVE'). 0 when it ended or was stopped, the search's status when
// a file is missing or not a movie, 112 when a section header is of another
// version. The cursors are the program's CursorHandles (hotspot and
// standard); node is the colour transform node pictures are drawn through,
// or -1 for none. The shape of sprite_services.play_movie.
int16_t move_play(const PString *name, DrawPort *window, const void *hot_cursor, const void *std_cursor,
                  int32_t node);

// The frame index of a name in the current section (length, then the
// characters without regard to case); -1 for an empty or absent name.
int32_t move_find_frame(const PString *name);

// The sound output as the player uses it: the wave_ functions, which tests
// replace with a recorder. move_sound_reset puts the wave_ functions back.
struct MoveSound {
    void (*stop_channels)(int16_t e0, int16_t e1, int16_t music, int16_t voice);
    void (*load)(VirtualFile *file, ResourceId id, const PString *name, SoundRef *sound);
    void (*prepare)(ResourceId id, const PString *name, SoundRef *sound);
    void (*release)(SoundRef *sound);
    void (*set_loop)(SoundRef *sound, int16_t loop);
    void (*set_next)(SoundRef *sound, SoundRef *next);
    void (*set_pan)(SoundRef *sound, int16_t pan);
    void (*set_priority)(SoundRef *sound, int32_t priority);
    int16_t (*is_playing)(SoundRef *sound);
    void (*play_theme)(SoundRef *sound);
    void (*play_voice)(SoundRef *sound);
    void (*play_effect)(SoundRef *sound);
    int16_t (*voice_done)(void);
    int16_t (*effects_done)(void);
    void (*get_voice_sound)(PString *name, VirtualFile **file, ResourceId *id);
    void (*set_master_volume)(int16_t level);
};
extern MoveSound move_sound;
void move_sound_reset(void);

// What the player does, for tests: each drawing of a part of the frame
// (move_blit_rect, after clipping, destination in window coordinates), the
// drawing-frame brackets of the transitions, each frame as it is shown, the
// notes it shows. Each entry null or a routine.
struct MoveProbe {
    void (*blit)(const Rect *source, const Rect *destination);
    void (*bracket)(int16_t open, int16_t keep);   // open 1 with keep, 0 at the close
    void (*frame)(ResourceId header, int32_t frame, int16_t transition);
    void (*note)(const PString *text);
    // Headless, the input script ran out while the movie waited for a click.
    void (*input_ended)(void);
};
extern MoveProbe move_probe;

// The message numbers of the player's fatal stops (module "move").
enum : int16_t {
    MOVE_FATAL_CACHE = 1,        // a resource-cache failure while the movie plays
    MOVE_FATAL_MEMORY = 2,       // no memory for the frame bitmap or a transition
    MOVE_FATAL_ACTION = 3,       // an action outside 1..7
    MOVE_FATAL_START_FRAME = 4,  // a start frame past the first section's frames
    MOVE_FATAL_OPEN = 5,         // the file found could not be opened
};
