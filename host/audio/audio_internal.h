#pragma once
// Private seam between the mixer and its back ends.
#include "host/audio.h"

#include <cstdint>
#include <mutex>

// One lock guards every voice, the capture buffer and the back end state. It
// is recursive so that voice callbacks, which run with it held, may call the
// public API.
std::recursive_mutex &audio_lock(void);

// Mixes `frames` frames into out; the lock is held by the caller.
void audio_mix_locked(int16_t *out, size_t frames);
// Frames each ring voice counts as taken but not yet played.
void audio_set_lead_locked(uint32_t frames);

// A back end: opened once by the first host_audio_open, closed by the last
// close. `open` answers a status and the frames its device holds (the lead).
struct audio_backend_ops {
    host_audio_status (*open)(uint32_t *lead_frames);
    void (*close)(void);
    // Brings the output up to date before a query (capture: mixes up to the
    // clock; SDL: nothing, its own thread mixes). Lock held.
    void (*catch_up)(void);
    // A back end whose device costs a thread while it plays silence lets
    // the mixer put it down after a stretch of silence and bring it back at
    // the next play (null: the device stays up). Both are called without
    // the lock, never together, and only between open and close; `resume`
    // answers the device's lead as `open` does.
    void (*suspend)(void);
    host_audio_status (*resume)(uint32_t *lead_frames);
};
extern const audio_backend_ops audio_backend_sdl;
extern const audio_backend_ops audio_backend_capture;

// Closes the back end whatever the open count (the layer's shutdown).
void audio_force_close(void);

// Milliseconds of the host clock (virtual in headless runs).
uint64_t audio_clock_ms(void);
