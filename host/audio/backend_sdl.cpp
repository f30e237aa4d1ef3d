// The SDL2 back end: the device's own audio thread pulls mixed output in its
// callback. SDL converts from our 44100 Hz 16-bit stereo when the device
// wants something else (no format changes are allowed to reach us).
#include "audio_internal.h"

#include "../core/internal.h"

#include <SDL.h>

namespace {

SDL_AudioDeviceID g_device = 0;

void SDLCALL sdl_callback(void *, Uint8 *stream, int len) {
    std::lock_guard<std::recursive_mutex> hold(audio_lock());
    audio_mix_locked(reinterpret_cast<int16_t *>(stream), static_cast<size_t>(len) / 4);
}

// Opens the device and starts it (the audio subsystem is up).
host_audio_status open_device(uint32_t *lead_frames) {
    SDL_AudioSpec want{}, have{};
    want.freq = HOST_AUDIO_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = HOST_AUDIO_CHANNELS;
    want.samples = 1024;
    want.callback = sdl_callback;
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (g_device == 0) return HOST_AUDIO_DEVICE_BUSY;
    *lead_frames = have.samples;
    SDL_PauseAudioDevice(g_device, 0);
    return HOST_AUDIO_OK;
}

host_audio_status sdl_open(uint32_t *lead_frames) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return HOST_AUDIO_NO_DRIVER;
    host_audio_status status = open_device(lead_frames);
    if (status != HOST_AUDIO_OK) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return status;
}

// Closing waits for a running callback, which takes the mixer lock: the
// callers do not hold it here.
void close_device(void) {
    if (g_device != 0) SDL_CloseAudioDevice(g_device);
    g_device = 0;
}

void sdl_close(void) {
    close_device();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// SDL2's audio thread keeps waking for every buffer even while the device
// is paused: silence is kept by closing the device, which ends the thread.
void sdl_suspend(void) { close_device(); }

host_audio_status sdl_resume(uint32_t *lead_frames) { return open_device(lead_frames); }

bool sdl_driver_init(void) {
    // Only tells whether SDL has an audio driver here; the device opens with
    // the first host_audio_open.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return true;
}

void sdl_driver_quit(void) { audio_force_close(); }

}  // namespace

const audio_backend_ops audio_backend_sdl = {sdl_open, sdl_close, nullptr, sdl_suspend, sdl_resume};
const host_audio_driver host_sdl_audio_driver = {"sdl", sdl_driver_init, sdl_driver_quit, host_audio_output};
