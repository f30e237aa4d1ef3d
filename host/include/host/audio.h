#pragma once
// The software mixer of the host layer. Every program plays sound through it:
// storyrun's channels are looping ring voices written ahead of a play cursor,
// QorCore's samples and the Smacker player's sound tracks are one-shot,
// looping or streamed voices with their own rate. All voices are summed with
// saturation into one 44100 Hz 16-bit stereo output, scaled last by the
// master volume, and handed to the back end chosen by HOST_AUDIO:
//   sdl      SDL2's audio device (SDL_AUDIODRIVER picks the driver),
//   capture  no device: the output advances with the host clock and is kept
//            in a buffer that tests read,
//   none     no sound at all: opening the output fails.
// Every function may be called from any thread; callbacks run on the thread
// that mixes (SDL's audio thread, or the caller whose query made the capture
// output catch up) with the mixer's lock held, so they may call back into
// this API but must be short.
#include <cstddef>
#include <cstdint>

enum { HOST_AUDIO_RATE = 44100, HOST_AUDIO_CHANNELS = 2 };

enum HostAudioBackend { HOST_AUDIO_BACKEND_NONE, HOST_AUDIO_BACKEND_CAPTURE, HOST_AUDIO_BACKEND_SDL };

// Why the output could not be opened.
enum HostAudioStatus {
    HOST_AUDIO_OK = 0,
    HOST_AUDIO_NO_DRIVER,    // no audio back end at all (HOST_AUDIO=none)
    HOST_AUDIO_DEVICE_BUSY,  // the device exists but cannot be opened
    HOST_AUDIO_NO_OUTPUT,    // the output stream cannot be created
    HOST_AUDIO_BAD_FORMAT,   // 16-bit stereo at 44100 Hz is not available
};

// The back end HOST_AUDIO names (capture when unset and there is no display,
// sdl when there is one).
HostAudioBackend host_audio_backend(void);

// Opens the output; counted, so every successful open needs one close.
HostAudioStatus host_audio_open(void);
void host_audio_close(void);
bool host_audio_is_open(void);

// Master volume: our own gain applied after the sum, linear in amplitude,
// 0 (silent) .. HOST_AUDIO_MASTER_MAX (unchanged). Starts at the maximum and
// survives close and reopen; never touches the desktop's volume.
enum { HOST_AUDIO_MASTER_MAX = 65535 };
uint32_t host_audio_master(void);
void host_audio_set_master(uint32_t value);

// ---- Voices ----------------------------------------------------------------

enum HostPcmFormat { HOST_PCM_S16, HOST_PCM_S8, HOST_PCM_U8 };

struct HostVoiceFormat {
    uint32_t rate;      // samples per second of the data
    uint16_t channels;  // 1 or 2 (interleaved left, right)
    HostPcmFormat pcm;
};

enum HostVoiceState {
    HOST_VOICE_FREE,     // no data given yet
    HOST_VOICE_STOPPED,  // has data, not playing (stopped or never started)
    HOST_VOICE_PLAYING,
    HOST_VOICE_DONE,     // played to its end (or ended)
};

struct HostVoice;
typedef void (*HostVoiceCallback)(HostVoice *voice, void *user);

// Volume and pan in hundredths of a decibel: volume -10000..0, pan
// -10000 (left only) .. 10000 (right only). The gain is 10^(mB/2000); pan
// attenuates the far side only. Values outside the ranges are clamped.
enum { HOST_VOLUME_MIN = -10000, HOST_PAN_LEFT = -10000, HOST_PAN_RIGHT = 10000 };
void host_voice_set_volume(HostVoice *voice, int32_t millibels);
int32_t host_voice_volume(HostVoice *voice);
void host_voice_set_pan(HostVoice *voice, int32_t millibels);
int32_t host_voice_pan(HostVoice *voice);

// Playback rate in samples per second (resampled to the output rate).
void host_voice_set_rate(HostVoice *voice, uint32_t rate);
uint32_t host_voice_rate(HostVoice *voice);

void host_voice_destroy(HostVoice *voice);
HostVoiceState host_voice_state(HostVoice *voice);

// Ring voice: a looping buffer of `bytes` bytes that the voice owns (the
// DirectSound-style secondary buffer). The play cursor P is where the
// listener is; the write cursor W = P + what the back end has taken but not
// yet played (SDL: its device buffer; capture: the lead set by the test).
// Everything from W on may be rewritten.
HostVoice *host_voice_create_ring(const HostVoiceFormat *format, uint32_t bytes);
uint32_t host_voice_ring_size(HostVoice *voice);
// Gives write access to `bytes` bytes from `offset`; a range that wraps comes
// back as two regions (the second empty otherwise). False for a bad range.
bool host_voice_lock(HostVoice *voice, uint32_t offset, uint32_t bytes, void **first, uint32_t *first_bytes,
                     void **second, uint32_t *second_bytes);
// Ends the writes of a lock; the mixer sees them from here on.
void host_voice_unlock(HostVoice *voice);
// Plays the ring round and round from its play cursor.
void host_voice_play_looping(HostVoice *voice);
void host_voice_cursors(HostVoice *voice, uint32_t *play, uint32_t *write);
// Moves the play cursor of a stopped ring voice (or a sample voice's
// position) to a byte offset.
void host_voice_set_position(HostVoice *voice, uint32_t byte_offset);
uint32_t host_voice_position(HostVoice *voice);

// Sample voice: plays `bytes` of caller-owned data (kept valid while the
// voice may play) from the start, `loop_count` times (0 = for ever).
HostVoice *host_voice_create(void);
void host_voice_set_data(HostVoice *voice, const HostVoiceFormat *format, const void *data, uint32_t bytes);
void host_voice_set_loop_count(HostVoice *voice, uint32_t loop_count);
uint32_t host_voice_loop_count(HostVoice *voice);
// Called once when playing begins after a start, and when the data is used up
// (not at a stop or an end requested through the API).
void host_voice_set_callbacks(HostVoice *voice, HostVoiceCallback on_start, HostVoiceCallback on_end, void *user);
uint32_t host_voice_length(HostVoice *voice);  // bytes of data

// Stream voice: data is copied in as it is produced and played in order.
// When it runs dry the voice plays silence and waits for more, unless
// `end_when_empty`, or host_voice_stream_end was called: then it is done
// and its end callback runs.
HostVoice *host_voice_create_stream(const HostVoiceFormat *format, bool end_when_empty);
bool host_voice_stream_write(HostVoice *voice, const void *data, uint32_t bytes);
uint32_t host_voice_stream_queued(HostVoice *voice);  // bytes not yet mixed
void host_voice_stream_end(HostVoice *voice);

// Start: from the beginning (a ring voice: from its play cursor, looping).
// Stop: pause where it is. Resume: go on from there. End: done at once.
void host_voice_start(HostVoice *voice);
void host_voice_stop(HostVoice *voice);
void host_voice_resume(HostVoice *voice);
void host_voice_end(HostVoice *voice);

// Number of voices playing now.
int host_audio_active_voices(void);

// ---- Capture back end and test hooks ----------------------------------------

// Frames (stereo pairs) of output the capture back end has produced since it
// was opened or last cleared; it catches up with the clock first.
size_t host_audio_capture_frames(void);
// Copies up to `frames` frames starting at frame `first` into out (left,
// right interleaved); answers the frames copied.
size_t host_audio_capture_read(size_t first, size_t frames, int16_t *out);
void host_audio_capture_clear(void);
// Frames the capture back end counts as taken but not yet played.
void host_audio_capture_set_lead(uint32_t frames);
// Produces output for `frames` more frames now, independent of the clock
// (benchmarks and tests of the mixer alone).
void host_audio_capture_run(size_t frames);

// The next host_audio_open fails with this status (HOST_AUDIO_OK: no failure).
void host_audio_fail_next_open(HostAudioStatus status);

// Mixes `frames` frames of every playing voice into out without a back end
// (used by the back ends and by benchmarks).
void host_audio_render(int16_t *out, size_t frames);
