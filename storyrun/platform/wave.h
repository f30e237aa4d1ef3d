#pragma once
// Sound output: four playback channels (0 and 1 effects, 2 theme, 3 voice),
// each a looping ring of 16 segments of 4096 bytes in the host mixer, kept
// topped up every 250 ms by the sound mixing thread with segments decoded
// from the sounds' 'SOUN' resources. Every operation is called from the main
// thread; the channel lock guards the channels and the fields of SoundRef
// that the thread reads.
#include "platform/mem.h"
#include "platform/types.h"

struct VirtualFile;

// A sound of the engine. Its owners allocate it and keep it at a fixed
// address while a channel may play it.
struct SoundRef {
    int32_t priority;      // ranks effects (signed); the resource number after a load
    int16_t volume;        // 0..255
    int16_t pan;           // 0 left, 128 centre, 255 right
    uint8_t name[16];      // PString of at most 15 characters
    SoundRef *next;        // none: once; itself: loop; another: chain
    const uint8_t *data;   // the locked 'SOUN' data, from its ResourceHeader on
    MemHandle handle;      // the resource as the cache holds it
    ResourceId id;
    VirtualFile *file;
    int16_t state;         // the owner's; never read or set here
    int32_t data_size;     // bytes at data (checked at load)
};

enum {
    WAVE_CHANNELS = 4,
    WAVE_SEGMENTS_PER_BUFFER = 16,
    WAVE_BUFFER_BYTES = 65536,
    WAVE_OUTPUT_BYTES_PER_SECOND = 88200,
    WAVE_REFILL_MS = 250,
    WAVE_RETIRE_SLACK_MS = 20,
};

struct host_voice;

struct SoundChannel {
    SoundRef *current;      // kept when stopped, cleared when retired
    int32_t position;       // next segment of current's data to write
    host_voice *buffer;     // the channel's looping ring
    int16_t active;
    int16_t write_segment;  // 0..15
    uint32_t end_time;      // ms when the play cursor reaches the end of the data
    uint32_t deadline;      // ms when the play cursor reaches the writer; 0 forces a restart
};

void wave_init_sound(void);
void wave_shutdown_sound(void);
bool wave_sound_ready(void);

int16_t wave_get_master_volume(void);
void wave_set_master_volume(int16_t level);

void wave_stop_channels(int16_t c0, int16_t c1, int16_t c2, int16_t c3);
void wave_stop_file_sounds(VirtualFile *file);
void wave_stop_file_theme(VirtualFile *file);
void wave_stop_sound(SoundRef *sound);
int16_t wave_is_playing(SoundRef *sound);
int16_t wave_is_file_theme_playing(VirtualFile *file);

void wave_play_theme(SoundRef *sound);
void wave_play_effect(SoundRef *sound);
void wave_play_effect_restart(SoundRef *sound);
void wave_play_voice(SoundRef *sound);
int16_t wave_effects_done(void);
int16_t wave_voice_done(void);

void wave_get_channel0_sound(PString *name, VirtualFile **file, ResourceId *id);
void wave_get_channel1_sound(PString *name, VirtualFile **file, ResourceId *id);
void wave_get_theme_sound(PString *name, VirtualFile **file, ResourceId *id);
void wave_get_voice_sound(PString *name, VirtualFile **file, ResourceId *id);
void wave_get_effect_sound(PString *name, VirtualFile **file, ResourceId *id);

int32_t wave_get_priority(SoundRef *sound);
void wave_set_priority(SoundRef *sound, int32_t priority);
int16_t wave_get_volume(SoundRef *sound);
void wave_set_volume(SoundRef *sound, int16_t volume);
int16_t wave_get_pan(SoundRef *sound);
void wave_set_pan(SoundRef *sound, int16_t pan);
int16_t wave_get_loop(SoundRef *sound);
void wave_set_loop(SoundRef *sound, int16_t loop);
// Links a sound to the one the channel plays after it (null: none), under
// the channel lock, so that a chain may be changed while it plays.
void wave_set_next(SoundRef *sound, SoundRef *next);

void wave_pause_all(void);
void wave_resume_all(void);

void wave_prepare_sound(ResourceId id, const PString *name, SoundRef *sound);
void wave_load_sound(VirtualFile *file, ResourceId id, const PString *name, SoundRef *sound);
void wave_release_sound(SoundRef *sound);
// The 'SOUN' kind check (a ResourceCheckProc).
int16_t wave_check_sound(MemHandle h, int16_t mode);

// Volume and pan of a sound in hundredths of a decibel.
int32_t wave_volume_to_millibels(int16_t volume);
int32_t wave_pan_to_millibels(int16_t pan);

// The refill's plan from the segment being played p, the first segment at or
// after the write cursor h and the write segment w: how many segments to
// write, how many to count as written without writing them, and where the
// writing starts.
struct WaveRefillPlan {
    int n;
    int skipped;
    int first;
};
WaveRefillPlan wave_refill_plan(int p, int h, int w);

// Thread priority of the sound mixing thread from a boost of -15..15 (the
// "prior.boostwave" preference); kept for the next start when none runs.
void wave_set_mixing_priority(int32_t boost);
bool wave_has_mixing_thread(void);
// Whether a channel is playing (or still finishing) a sound.
bool wave_any_channel_active(void);

// For tests: a copy of channel c's record (under the lock), the number of
// passes the mixing thread has made, and a wait (in real time, at most
// timeout_ms) until it has made more than `passes`.
SoundChannel wave_channel_snapshot(int c);
uint32_t wave_mixing_passes(void);
bool wave_wait_for_pass(uint32_t passes, uint32_t timeout_ms);
