#pragma once
// The records of a slide-movie file ('MOVE', a star file), read field by
// field, little-endian, from a resource's locked data. Each reader is
// bounded by the data it is given: a field past the end reads as zero, a
// count never names more entries than the data holds and names are clamped
// to 15 characters, so a reader never runs off a record even when it is
// given one its check did not see.
//
// Ids marked relative count from the id of the section's header.
#include <cstdint>

#include "platform/types.h"

struct MoveBytes {
    const uint8_t *p;
    int32_t size;
};

// Header flags.
enum : int32_t {
    MHED_STOPPABLE = 1,       // the viewer may stop the movie with a key
    MHED_KEEP_CACHED = 4,     // pictures and frame records stay cached after use
    MHED_ANY_INPUT_STOPS = 8, // a pending click or key stops it; input is not flushed
    MHED_HIDE_CURSOR = 16,
    MHED_STANDARD_CURSOR = 32,
};

// Frame entry flag: no 'MFRM' record, the built-in one stands in.
constexpr int32_t MENTRY_BUILTIN = 8;

// Frame flags.
enum : int32_t {
    MFRM_WAIT_VOICE = 1,
    MFRM_READ_AHEAD = 2,
    MFRM_ACT_AT_ONCE = 4,
    MFRM_CUMULATIVE = 8,
    MFRM_WAIT_EFFECTS = 16,
};

// Cue flags.
enum : uint8_t { MCUE_ON_DEMAND = 1, MCUE_LOOP = 2, MCUE_EFFECT = 8 };

struct MovieHeader {
    int32_t version;
    int32_t flags;
    int32_t min_time;           // ticks
    int16_t h, v;               // the frame's place in the window
    int32_t lead_rate;          // 0: 300
    ResourceId next;            // absolute id of the next section's header, 0 none
    uint8_t action[2][16];      // names of action frames 1 and 2
    ResourceId sounds, themes, triggers;   // relative
    Rect frame;
    int32_t count;              // frame entries the data holds
};

struct MovieFrameEntry {
    int32_t flags;
    Rect change;
    ResourceId picture, record;   // relative
    int32_t lead;
    uint8_t name[16];
};

struct MovieFrame {
    int16_t action;
    int32_t time;
    int32_t flags;
    int16_t ahead_last, transition, ahead_first, block;
    uint8_t cue[16], file[16], target[16];
    int32_t hotspot_count;
};

struct MovieHotspot {
    int16_t action;
    uint8_t flags;              // 1 tracked press, 2 hotspot cursor
    Rect area;
    uint8_t cue[16], file[16], target[16];
};

struct MovieCue {
    int16_t pan;
    uint8_t flags;
    ResourceId sound;           // relative
    uint8_t name[16];
    uint8_t jump[16];           // frame to go to when it has left the voice channel
};

struct MovieThemes {
    uint8_t flags;              // 1 timed ring mode
    int32_t loop_back;
    int16_t order_count;        // entries the data holds, 0..258
    int16_t order[258];
    int32_t theme_count;        // entries the data holds
};

struct MovieThemeEntry {
    int32_t frame;              // of a timed change
    ResourceId sound;           // relative
    uint8_t name[16];
};

struct MovieTrigger {
    int32_t time;
    int32_t flags;              // 1 spent or disabled
    int32_t firing;
    uint8_t target[16];
};

// The frame record of an entry that has none: next frame, no time, the
// deadline counting on, transition 16 (the change area at once).
extern const MovieFrame move_builtin_frame;

void move_read_header(MoveBytes d, MovieHeader *out);
void move_read_entry(MoveBytes d, int32_t i, MovieFrameEntry *out);
void move_read_frame(MoveBytes d, MovieFrame *out);
void move_read_hotspot(MoveBytes d, int32_t i, MovieHotspot *out);
int32_t move_cue_count(MoveBytes d);
void move_read_cue(MoveBytes d, int32_t i, MovieCue *out);
void move_read_themes(MoveBytes d, MovieThemes *out);
// Entry i of the theme table (timed changes are entries 48 and on).
void move_read_theme(MoveBytes d, int32_t i, MovieThemeEntry *out);
int32_t move_trigger_count(MoveBytes d);
void move_read_trigger(MoveBytes d, int32_t i, MovieTrigger *out);

// Sizes and offsets of the format.
enum : int32_t {
    MHED_ENTRIES = 124, MHED_ENTRY = 46,
    MFRM_HOTSPOTS = 94, MFRM_HOTSPOT = 68,
    MSND_CUES = 32, MSND_CUE = 48,
    MTHM_ORDER = 30, MTHM_MAX_ORDER = 258, MTHM_COUNT = 546, MTHM_THEMES = 550, MTHM_THEME = 34,
    MTHM_RING = 48,
    MTRG_TRIGGERS = 28, MTRG_TRIGGER = 32,
};
