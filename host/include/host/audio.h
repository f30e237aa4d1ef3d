#pragma once
// Audio output. The mixer comes later; for now the back end is chosen
// (HOST_AUDIO) and the capture back end keeps what would have been played so
// that tests can read it.
#include <cstddef>
#include <cstdint>

enum { HOST_AUDIO_RATE = 44100, HOST_AUDIO_CHANNELS = 2 };

// Hands frames (interleaved 16-bit stereo at HOST_AUDIO_RATE) to the output:
// played (sdl), kept (capture) or dropped (none).
void host_audio_output(const int16_t *frames, size_t count);
// Capture: frames kept so far.
size_t host_audio_captured(void);
// Copies up to max frames from the start of the capture and removes them.
size_t host_audio_capture_take(int16_t *out, size_t max_frames);
void host_audio_capture_clear(void);
