// Audio back ends: none (silence), capture (kept for tests) and SDL output.
// The mixer that feeds them comes later.
#include "host/audio.h"

#include <SDL.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "../core/internal.h"

namespace {

// Defines three interchangeable drivers as tables of functions, and host_audio_output passes each
// non-empty block to the current one. The capture driver appends to a shared buffer that the
// functions at the end count, drain or clear, all under this mutex. The SDL driver pushes blocks
// into a device queue instead of using a callback.
std::mutex g_mutex;
std::vector<int16_t> g_capture;   // interleaved stereo
// 0 means no device is open; sdl_output then drops its input.
SDL_AudioDeviceID g_device = 0;

bool none_init() { return true; }
void none_quit() {}
void none_output(const int16_t *, size_t) {}

bool capture_init() { return true; }
// Captured samples outlive the driver's quit; only a take or a clear removes them.
void capture_quit() {}
void capture_output(const int16_t *frames, size_t count) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_capture.insert(g_capture.end(), frames, frames + count * HOST_AUDIO_CHANNELS);
}

bool sdl_init() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = HOST_AUDIO_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = HOST_AUDIO_CHANNELS;
    want.samples = 1024;
    // Allowing no changes (the last 0) makes SDL convert to the hardware's format itself, so have
    // needs no check.
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!g_device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens devices paused; without this the queue would never play.
    SDL_PauseAudioDevice(g_device, 0);
    return true;
}

void sdl_quit() {
    if (g_device) SDL_CloseAudioDevice(g_device);
    g_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void sdl_output(const int16_t *frames, size_t count) {
    if (g_device) SDL_QueueAudio(g_device, frames, static_cast<Uint32>(count * HOST_AUDIO_CHANNELS * sizeof(int16_t)));
}

}  // namespace

const host_audio_driver host_none_audio_driver = {"none", none_init, none_quit, none_output};
const host_audio_driver host_capture_audio_driver = {"capture", capture_init, capture_quit, capture_output};
const host_audio_driver host_sdl_audio_driver = {"sdl", sdl_init, sdl_quit, sdl_output};

void host_audio_output(const int16_t *frames, size_t count) {
    if (frames && count) host_audio_driver_current()->output(frames, count);
}

size_t host_audio_captured(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_capture.size() / HOST_AUDIO_CHANNELS;
}

// Removes the oldest frames, at most max_frames, and returns how many: with 250 held and a limit
// of 100, it returns 100 and leaves 150. A null out discards them.
size_t host_audio_capture_take(int16_t *out, size_t max_frames) {
    std::lock_guard<std::mutex> lk(g_mutex);
    size_t n = g_capture.size() / HOST_AUDIO_CHANNELS;
    if (n > max_frames) n = max_frames;
    if (out) memcpy(out, g_capture.data(), n * HOST_AUDIO_CHANNELS * sizeof(int16_t));
    g_capture.erase(g_capture.begin(), g_capture.begin() + static_cast<long>(n * HOST_AUDIO_CHANNELS));
    return n;
}

void host_audio_capture_clear(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_capture.clear();
}
