#pragma once
// The player's state, shared by the player and its transitions.
#include "platform/pdra_pixels.h"
#include "platform/pevt.h"
#include "platform/puti.h"
#include "platform/wave.h"
#include "view/move.h"
#include "view/move_records.h"

struct MemBlock;

struct MoveReturnPoint {
    int32_t frame;
    PStringBuffer file;   // the whole name: a cut one would return to another file
};

enum : int16_t { MOVE_CUE_STARTED = 0, MOVE_CUE_UNLOADED = 1, MOVE_CUE_LOADED = 2 };
enum : int16_t { MOVE_GO_ON = 0, MOVE_SWITCH = 1, MOVE_STOP = 2 };
// Results of waits and transitions.
enum : int16_t { MOVE_DONE = 0, MOVE_CLICK = 1, MOVE_JUMP = 2, MOVE_STOPPED = 3 };

struct MoveCueSlot {
    MovieCue cue;
    SoundRef sound;   // its state field: MOVE_CUE_...
};

struct MoveTriggerSlot {
    MovieTrigger t;
    int32_t target;
};

struct MovePlayer {
    DrawPort *window;
    CursorHandle hot_cursor, std_cursor;
    int32_t node;
    PStringBuffer file_name;
    VirtualFile *file;
    ResourceId header_id;
    // The section's records, locked from its start to its end.
    MemHandle header_h, music_h, cues_h, triggers_h;
    MoveBytes header_data;
    MovieHeader header;
    MovieThemes music;
    MoveBytes music_data;
    // The current frame.
    MemHandle frame_h;
    ResourceId frame_id;
    MoveBytes frame_data;
    MovieFrame frame;
    bool frame_loaded;
    int32_t current;
    int32_t decoded;
    Bitmap8 bitmap;
    uint32_t palette[256];
    Ticks deadline, section_start;
    // Music.
    int16_t music_state;     // 0 none, 1 play order built, 2 started
    int32_t theme_count;     // -1 before any section
    SoundRef *themes;
    SoundRef *order;         // state 1: the slot holds a load of its own (timed changes)
    int32_t order_count;
    bool ring;
    MoveBytes ring_data;       // the music record that holds the timed changes
    ResourceId ring_header;    // of its section
    int32_t ring_position, changes_left, next_change;
    // Cues and voice jumps.
    MoveCueSlot *cues;
    int32_t cue_count;
    int32_t voice_jump;
    PStringBuffer voice_cue;
    // Triggers.
    MoveTriggerSlot *triggers;
    int32_t trigger_count;
    Ticks trigger_gate;
    int32_t action_frame[2];
    // Late drawing.
    int16_t late, late_count;
    Rect late_rect;
    // Switching files.
    int16_t switch_state;
    int32_t start_frame;
    MoveReturnPoint *stack;
    int32_t depth;
    bool took_event;   // the last wait round took an event
};

extern MovePlayer move_player;

// Draws the source Rect of the frame bitmap at the destination: both are
// clipped to the frame Rect (nothing when either becomes empty), the
// destination is moved by the frame's place in the window, and the picture
// goes through the colour node (or without one for -1).
void move_blit_rect(Rect source, Rect destination);
// One wait round: 0 nothing, 1 a mouse-down is pending, 2 a trigger or a
// voice cue jumped, 3 stop.
int16_t move_idle_step(void);
// Sleeps until the next tick or the next posted event after a round that
// found nothing to do; hold tells that something other than input (time, a
// trigger, a sound) will end the wait. 1 when, headless, the input script is
// spent and nothing else can end it.
int16_t move_sleep(bool hold);
// Waits until the tick count reaches t, one round at a time: 0, or 2 / 3.
int16_t move_wait_until(Ticks t);
void move_track_cursor(void);
void move_reap_sounds(void);
int16_t move_check_triggers(void);
int16_t move_handle_key(const EventRecord *e);
void move_frame_bracket(int16_t open, int16_t keep);
Ticks move_ticks(void);
[[noreturn]] void move_fatal(int16_t code, int16_t message, int32_t line);

// Draws the change of the current frame with its transition; 0, 2 or 3.
int16_t move_run_transition(Rect change);
