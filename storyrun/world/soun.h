#pragma once
// Sound tracks: the named sounds and themes of a title's track files
// ('TRAK'). Scripts open and close tracks by name, play sounds by name on
// the effect and voice channels, and play a track's theme order on the
// theme channel as a chain of theme copies that the mixing thread follows
// without gaps. Sounds and themes flagged for loading on demand are loaded
// when first needed and unloaded again once idle.
//
// The track table lives in the 'RUNT' record's track handle as the exact
// 564-byte images a saved game stores; the module works on native copies
// made through the serialisers below. Where the image holds a pointer it
// holds a 32-bit id: the track file's VirtualFile id, and for each block of
// SoundRef records an id of this module's block table (0 for none).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/types.h"
#include "platform/wave.h"
#include "script_types.h"

struct VirtualFile;

enum : int32_t {
    SOUN_TRACK_IMAGE = 564,
    SOUN_SOUND_IMAGE = 46,
    SOUN_MAX_ORDER = 256,
};

// A sound's or theme's load state (SoundRef::state).
enum : int16_t {
    SOUN_ON_DEMAND_LOADED = 0,  // loaded on demand; unloaded once idle
    SOUN_NOT_LOADED = 1,        // prepared only: no data
    SOUN_RESIDENT = 2,          // loaded with the track, kept until it closes
};

struct TrackRecord {
    VirtualFile *file;
    int16_t sound_count;        // S
    int16_t theme_count;        // T
    int16_t order_count;        // entries of the current chain
    int16_t previous_count;     // entries of the previous chain
    int16_t sounds_loaded;      // sounds in SOUN_ON_DEMAND_LOADED
    int16_t themes_loaded;      // themes in SOUN_ON_DEMAND_LOADED
    SoundRef *sounds;           // S records
    SoundRef *themes;           // T records
    SoundRef *chain;            // one theme copy per order entry
    uint8_t name[16];
    int32_t loop_back;
    int16_t order[SOUN_MAX_ORDER];  // theme numbers from 1
    SoundRef *previous;         // the chain replaced last, while it may still play
};

// ---- images ----
void soun_track_to_image(const TrackRecord *t, uint8_t image[SOUN_TRACK_IMAGE]);
// Resolves the file id among the open files and the block ids among the
// module's blocks (null when unknown).
void soun_track_from_image(const uint8_t image[SOUN_TRACK_IMAGE], TrackRecord *t);
// One SoundRef of a list of count records. Pointers are stored as ids: the
// data and handle as 0, the file as its VirtualFile id, and the next sound
// as 0 for none, else the 1-based place in the same list of the sound it
// leads to (itself for a loop), or 0xFFFFFFFF for a sound outside the list.
void soun_sound_to_image(const SoundRef *s, const SoundRef *list, int32_t count, uint8_t image[SOUN_SOUND_IMAGE]);
// The fields as stored; the pointers are left null and the stored next is
// given back for the caller to resolve.
void soun_sound_from_image(const uint8_t image[SOUN_SOUND_IMAGE], SoundRef *s, uint32_t *next);

// ---- the table ----
int32_t soun_track_count(void);
void soun_get_track(int32_t i, TrackRecord *out);
void soun_put_track(int32_t i, const TrackRecord *t);
// The index of the first track of that name (length, then characters
// without regard to case), or -1.
int32_t soun_find_track(const PString *name);

// ---- operations ----
// opentrackfile: finds the file of type 'TRAK' through the volume slots and
// opens it as a new track.
ScriptError soun_open_track_file(const PString *path);
// Reads the track file at a full path into t (a damaged file is a fatal
// stop of the module).
void soun_load_track_file(const PString *path, TrackRecord *t);
// Stops and releases everything the track holds and closes its file; the
// caller removes it from the table.
void soun_close_track(TrackRecord *t);
// closetrackfile: 10 when no track has that name.
ScriptError soun_close_track_named(const PString *name);
// The end of a title: every track closed, the table emptied.
void soun_close_all_tracks(void);
// The sound of that name in the tracks' sound lists (table order, the
// first wins), loaded when it was not: 0 with *out, or 10.
ScriptError soun_find_sound(const PString *name, SoundRef **out);
// The same for the crickets: null when no open track has the sound.
SoundRef *soun_sound_named(const PString *name);
// The frame update's step: unloads idle sounds loaded on demand and drops a
// previous chain the theme channel has left.
void soun_tidy_tracks(void);
// Every sound's priority: its track's index x 65536 + its own number.
void soun_renumber_sounds(void);
// Bytes of the track table, the SoundRef blocks and the loaded sounds.
int32_t soun_memory_total(void);
// True and the path of an open track file on the mounted CD.
bool soun_cd_file(uint8_t *path_out);
// themeorder(track, order text, loop-back, mode).
ScriptError soun_set_theme_order(const PString *track, const PString *order_text, int32_t loop_back, int32_t mode);

// A sound's duration in ticks from its 'SOUN' fields, in 64 bits: 0 when
// the rate or the sample size is 0 or less.
int32_t soun_duration_ticks(int32_t length, int32_t sample_size, int32_t rate);

// The script words of sound tracks.
void soun_register_handlers(void);

// ---- save games ----
// A track's three sound lists (sounds, themes, chain) as SoundRef images.
void soun_saved_lists(int32_t track, std::vector<uint8_t> lists[3]);
// Judges a saved track image and its three lists before the world changes:
// counts, ranges, names, states.
bool soun_saved_track_ok(const uint8_t track[SOUN_TRACK_IMAGE], const uint8_t *lists[3], const int32_t counts[3]);
// The ids of the 'SOUN' resources a saved track's lists name that are
// loaded (they must be in its file).
std::vector<ResourceId> soun_saved_resources(const uint8_t *lists[3], const int32_t counts[3]);
// After a restore put the saved track images in the table (their file ids
// already those of the files opened anew): reloads every sound from its
// file keeping its volume, pan, loop and state, rebuilds the theme lists
// and chains (no previous chain), and renumbers the sounds.
void soun_restore_tracks(const std::vector<const uint8_t *> &lists, const std::vector<int32_t> &counts);
