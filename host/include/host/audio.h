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

// Why the output could not be opened.
typedef enum host_audio_status {
    HOST_AUDIO_OK = 0,
    HOST_AUDIO_NO_DRIVER,    // no audio back end at all (HOST_AUDIO=none)
    HOST_AUDIO_DEVICE_BUSY,  // the device exists but cannot be opened
    HOST_AUDIO_NO_OUTPUT,    // the output stream cannot be created
    HOST_AUDIO_BAD_FORMAT,   // 16-bit stereo at 44100 Hz is not available
} host_audio_status;

// The back end is chosen when the layer starts (host_audio_backend in
// host/host.h).

// A short English text for a status ("" for HOST_AUDIO_OK), for the boxes
// that report a failed open.
const char *host_audio_status_text(host_audio_status status);

// Opens the output; counted, so every successful open needs one close.
host_audio_status host_audio_open(void);
void host_audio_close(void);
bool host_audio_is_open(void);

// Master volume: our own gain applied after the sum, linear in amplitude,
// 0 (silent) .. HOST_AUDIO_MASTER_MAX (unchanged). Starts at the maximum and
// survives close and reopen; never touches the desktop's volume.
enum { HOST_AUDIO_MASTER_MAX = 65535 };
uint32_t host_audio_master(void);
void host_audio_set_master(uint32_t value);

// Mute: while set, the mixer hands out silence (voices still advance, so
// nothing waits for a sound that never ends). Setting it is one atomic store,
// safe inside a signal handler: a crashing program silences itself this way
// without taking the mixer's lock.
void host_audio_set_muted(bool muted);
bool host_audio_is_muted(void);

// The output device as the programs ask about it: one device, offering the
// four mono formats below, while the output is open (the capture back end
// counts). Tests may make it offer fewer.
enum : uint32_t {
    HOST_AUDIO_FORMAT_11K_8 = 0x1,   // 11,025 Hz 8-bit mono
    HOST_AUDIO_FORMAT_22K_8 = 0x2,   // 22,050 Hz 8-bit mono
    HOST_AUDIO_FORMAT_11K_16 = 0x4,  // 11,025 Hz 16-bit mono
    HOST_AUDIO_FORMAT_22K_16 = 0x8,  // 22,050 Hz 16-bit mono
    HOST_AUDIO_FORMATS_ALL = 0xF,
};
// 1 while the output is open, else 0.
int host_audio_device_count(void);
// The formats of the device (0 while the output is closed).
uint32_t host_audio_device_formats(void);
// Test hook beside host_audio_fail_next_open: the formats the device offers
// from now on (HOST_AUDIO_FORMATS_ALL restores the default).
void host_audio_set_device_formats(uint32_t formats);

// ---- Voices ----------------------------------------------------------------

typedef enum host_pcm_format { HOST_PCM_S16, HOST_PCM_S8, HOST_PCM_U8 } host_pcm_format;

typedef struct host_voice_format {
    uint32_t rate;      // samples per second of the data
    uint16_t channels;  // 1 or 2 (interleaved left, right)
    host_pcm_format pcm;
} host_voice_format;

typedef enum host_voice_status {
    HOST_VOICE_FREE,     // no data given yet
    HOST_VOICE_STOPPED,  // has data, not playing (stopped or never started)
    HOST_VOICE_PLAYING,
    HOST_VOICE_DONE,     // played to its end (or ended)
} host_voice_status;

typedef struct host_voice host_voice;
typedef void (*host_voice_callback)(host_voice *voice, void *user);

// Volume and pan in hundredths of a decibel: volume -10000..0, pan
// -10000 (left only) .. 10000 (right only). The gain is 10^(mB/2000); pan
// attenuates the far side only. Values outside the ranges are clamped.
enum { HOST_VOLUME_MIN = -10000, HOST_PAN_LEFT = -10000, HOST_PAN_RIGHT = 10000 };
void host_voice_set_volume(host_voice *voice, int32_t millibels);
int32_t host_voice_volume(host_voice *voice);
void host_voice_set_pan(host_voice *voice, int32_t millibels);
int32_t host_voice_pan(host_voice *voice);

// Playback rate in samples per second (resampled to the output rate).
void host_voice_set_rate(host_voice *voice, uint32_t rate);
uint32_t host_voice_rate(host_voice *voice);

void host_voice_destroy(host_voice *voice);
host_voice_status host_voice_get_status(host_voice *voice);

// Ring voice: a looping buffer of `bytes` bytes that the voice owns (the
// DirectSound-style secondary buffer). The play cursor P is where the
// listener is; the write cursor W = P + what the back end has taken but not
// yet played (SDL: its device buffer; capture: the lead set by the test).
// Everything from W on may be rewritten.
host_voice *host_voice_create_ring(const host_voice_format *format, uint32_t bytes);
uint32_t host_voice_ring_size(host_voice *voice);
// Gives write access to `bytes` bytes from `offset`; a range that wraps comes
// back as two regions (the second empty otherwise). False for a bad range.
bool host_voice_lock(host_voice *voice, uint32_t offset, uint32_t bytes, void **first, uint32_t *first_bytes,
                     void **second, uint32_t *second_bytes);
// Ends the writes of a lock; the mixer sees them from here on.
void host_voice_unlock(host_voice *voice);
// Plays the ring round and round from its play cursor.
void host_voice_play_looping(host_voice *voice);
void host_voice_cursors(host_voice *voice, uint32_t *play, uint32_t *write);
// Moves the play cursor of a stopped ring voice (or a sample voice's
// position) to a byte offset.
void host_voice_set_position(host_voice *voice, uint32_t byte_offset);
uint32_t host_voice_position(host_voice *voice);

// Sample voice: plays `bytes` of caller-owned data (kept valid while the
// voice may play) from the start, `loop_count` times (0 = for ever).
host_voice *host_voice_create(void);
void host_voice_set_data(host_voice *voice, const host_voice_format *format, const void *data, uint32_t bytes);
void host_voice_set_loop_count(host_voice *voice, uint32_t loop_count);
uint32_t host_voice_loop_count(host_voice *voice);
// Called once when playing begins after a start, and when the data is used up
// (not at a stop or an end requested through the API).
void host_voice_set_callbacks(host_voice *voice, host_voice_callback on_start, host_voice_callback on_end, void *user);
uint32_t host_voice_length(host_voice *voice);  // bytes of data

// Stream voice: data is copied in as it is produced and played in order.
// When it runs dry the voice plays silence and waits for more, unless
// `end_when_empty`, or host_voice_stream_end was called: then it is done
// and its end callback runs.
host_voice *host_voice_create_stream(const host_voice_format *format, bool end_when_empty);
bool host_voice_stream_write(host_voice *voice, const void *data, uint32_t bytes);
uint32_t host_voice_stream_queued(host_voice *voice);  // bytes not yet mixed
void host_voice_stream_end(host_voice *voice);

// Start: from the beginning (a ring voice: from its play cursor, looping).
// Stop: pause where it is. Resume: go on from there. End: done at once.
void host_voice_start(host_voice *voice);
void host_voice_stop(host_voice *voice);
void host_voice_resume(host_voice *voice);
void host_voice_end(host_voice *voice);

// Number of voices playing now.
int host_audio_active_voices(void);

// ---- Capture back end and test hooks ----------------------------------------

// Hands frames (interleaved 16-bit stereo at HOST_AUDIO_RATE) to the output
// through a voice of its own, after what was handed before.
void host_audio_output(const int16_t *frames, size_t count);
// Frames kept by the capture so far (since the last take or clear).
size_t host_audio_captured(void);
// Copies up to max frames from the start of the kept capture and removes them.
size_t host_audio_capture_take(int16_t *out, size_t max_frames);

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
void host_audio_fail_next_open(host_audio_status status);

// A device that would play silence with a thread of its own (SDL2) is put
// down after a stretch of output with no voice playing and brought back
// when a voice starts; the capture back end keeps running. The stretch is
// two seconds; tests may shorten it (0: back to two seconds).
void host_audio_set_idle_suspend_ms(uint32_t ms);
// Whether the output is open with its device up, and how many times the
// device was put down and brought back since the program started.
bool host_audio_device_up(void);
uint32_t host_audio_device_suspends(void);
uint32_t host_audio_device_resumes(void);

// Mixes `frames` frames of every playing voice into out without a back end
// (used by the back ends and by benchmarks).
void host_audio_render(int16_t *out, size_t frames);
