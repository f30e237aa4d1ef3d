#pragma once
// Smacker movies: our own decoder and player. A movie is opened by path or
// from an open file descriptor at its current offset (a movie inside a bigger
// file); the caller reads its size, frame count, palette and changed
// rectangles from the plain records below and drives it frame by frame.
//
// Frame cycle: open (frame 0 current, its palette known) -> to_buffer ->
// [wait == 0] -> do_frame (decode the current frame, hand its sound to the
// sink) -> to_buffer_rect while non-zero -> next_frame -> ...
#include <cstddef>
#include <cstdint>

typedef struct host_window host_window;

// Open flags. Tracks are selected with SMACK_TRACK(n), n = 0..6.
enum : uint32_t {
    SMACK_NEED_PAN = 0x20,        // accepted: pan is always available
    SMACK_NEED_VOLUME = 0x40,     // accepted: volume is always available
    SMACK_FRAME_RATE = 0x80,      // use the rate set by smack_set_pre_open_rate
    SMACK_LOAD_EXTRA = 0x100,     // accepted: everything is loaded anyway
    SMACK_PRELOAD_ALL = 0x200,    // read the whole movie into memory at open
    SMACK_NO_SKIP = 0x400,        // accepted: frames are never skipped
    SMACK_FILE_HANDLE = 0x1000,   // the "path" argument is a file descriptor
    SMACK_TRACKS = 0xFE000,       // all seven audio tracks
};
constexpr uint32_t SMACK_TRACK(int n) { return 0x2000u << n; }

constexpr int SMACK_MAX_TRACKS = 7;
constexpr int SMACK_MAX_SIZE = 4096;  // largest width and height accepted

// Header flag bits of the file.
enum : uint32_t { SMACK_FLAG_RING = 1, SMACK_FLAG_Y_INTERLACE = 2, SMACK_FLAG_Y_DOUBLE = 4 };

// Volume 0x8000 is the track's own level (0 silent, up to 0x10000 twice as
// loud); pan 0 is full left, 0x8000 the centre, 0x10000 full right.
constexpr int32_t SMACK_VOLUME_NORMAL = 0x8000;
constexpr int32_t SMACK_PAN_CENTRE = 0x8000;

struct SmackTrackInfo {
    uint32_t rate;       // Hz, 0 when the track is absent
    uint8_t bits;        // 8 or 16
    uint8_t channels;    // 1 or 2
    uint8_t compressed;  // 1: Huffman DPCM, 0: raw PCM
    uint8_t supported;   // 0 for a codec we do not decode (the track is silent)
    uint32_t max_bytes;  // largest unpacked chunk of the track
};

struct SmackDecoder;  // the decoder's private state

// The movie record. Fields are read by callers; only the smack_ calls write.
struct SmackMovie {
    uint32_t signature;  // fourcc("SMK2") or fourcc("SMK4")
    uint32_t width;
    uint32_t height;
    uint32_t frames;     // logical frames (the ring frame is not counted)
    int32_t rate_field;  // the header's rate: > 0 ms, < 0 units of 10 us, 0 = 10 fps
    uint32_t flags;      // SMACK_FLAG_*
    uint32_t frame_us;   // microseconds per frame in use (after any pre-open rate)
    uint32_t frame_num;  // current frame, 0-based
    uint8_t palette[768];     // current frame's palette: red, green, blue per entry
    uint32_t new_palette;     // non-zero when the current frame changed the palette
    int32_t last_rect_x;      // the rectangle answered by the latest smack_to_buffer_rect,
    int32_t last_rect_y;      // in destination coordinates
    int32_t last_rect_w;
    int32_t last_rect_h;
    SmackTrackInfo tracks[SMACK_MAX_TRACKS];
    uint32_t open_flags;
    SmackDecoder *decoder;
};

// Audio sink: where decoded sound goes. The player hands over, for every
// decoded frame and every selected track with sound on, signed 16-bit
// interleaved stereo PCM at the track's rate with the track's volume and pan
// already applied. By default it goes to the host mixer (a stream voice per
// track); smack_mixer_sink() is that sink.
struct SmackAudioSink {
    void *user;
    // A track of a movie starts (called once per track at open).
    void (*track_open)(void *user, const SmackMovie *movie, int track, uint32_t rate);
    // PCM of one frame of a track: frames_count stereo frames (2 x int16 each).
    void (*write)(void *user, const SmackMovie *movie, int track, const int16_t *pcm,
                  size_t frames_count);
    // The movie closes; nothing more is written for it.
    void (*movie_close)(void *user, const SmackMovie *movie);
};

// The sink used by movies opened afterwards (null: sound is decoded and
// dropped; the host mixer's sink until set).
void smack_set_audio_sink(const SmackAudioSink *sink);
const SmackAudioSink *smack_mixer_sink(void);
// The sink a movie plays through; replaces the process-wide one for it.
void smack_sound_use_sink(SmackMovie *movie, const SmackAudioSink *sink);

// The pre-open rate: used by the next open with SMACK_FRAME_RATE, in the
// header's rate units (> 0 ms per frame, < 0 units of 10 us, 0 = 10 fps).
void smack_set_pre_open_rate(int32_t rate);

// Opens a movie file. Null on failure; smack_last_error then says why.
SmackMovie *smack_open(const char *path, uint32_t flags, uint32_t extra_buffer);
// Opens a movie that starts at fd's current offset. The descriptor stays the
// caller's: it is read with pread and never closed or moved.
SmackMovie *smack_open_fd(int fd, uint32_t flags, uint32_t extra_buffer);
// Opens a movie held in memory (copied).
SmackMovie *smack_open_memory(const void *data, size_t size, uint32_t flags);
const char *smack_last_error(void);
void smack_close(SmackMovie *movie);

// Where smack_do_frame draws: 8-bit indexes into buf at (left, top), rows of
// pitch bytes, height rows, bottom-up when flags has SMACK_BUFFER_BOTTOM_UP.
// Pixels outside the buffer are clipped. A null buf decodes without drawing.
enum : uint32_t { SMACK_BUFFER_BOTTOM_UP = 1 };
void smack_to_buffer(SmackMovie *movie, int32_t left, int32_t top, uint32_t pitch,
                     uint32_t height, void *buf, uint32_t flags);

// Decodes the current frame into the buffer and plays its sound. Answers 0,
// or non-zero when the frame's data is damaged (the picture keeps what could
// be decoded).
int smack_do_frame(SmackMovie *movie);
// Makes the next frame current (after the last: frame 0 again).
void smack_next_frame(SmackMovie *movie);
// Makes frame (0-based) current; out of range is ignored.
void smack_goto(SmackMovie *movie, uint32_t frame);
// Answers non-zero while one more changed rectangle of the last decoded frame
// is ready in last_rect_*, in destination coordinates.
int smack_to_buffer_rect(SmackMovie *movie, uint32_t reserved);
// Milliseconds until the next frame is due on the host clock (0 when due).
// Before the first decoded frame, and after smack_goto, a frame is due at once.
uint32_t smack_wait(SmackMovie *movie);
void smack_sound_on_off(SmackMovie *movie, int on);
// Volume and pan of the tracks in track_mask (SMACK_TRACK bits).
void smack_volume_pan(SmackMovie *movie, uint32_t track_mask, int32_t volume, int32_t pan);
// Replaces decoded indexes through table (256 entries) when drawing; null
// restores the identity.
void smack_color_remap(SmackMovie *movie, const uint8_t *table);

// The logical frame as decoded (width x height indexes, rows top-down).
const uint8_t *smack_frame_pixels(const SmackMovie *movie);

// Sound decoding for callers that want PCM without a sink: the current
// frame's audio of one track, as stored (8-bit unsigned or 16-bit signed,
// interleaved), decoded on the last smack_do_frame. Answers the byte count.
size_t smack_frame_audio(const SmackMovie *movie, int track, const uint8_t **data);

// ---------------------------------------------------------------------------
// Drawing buffer: a movie-sized 8-bit picture bound to a host window, shown
// scaled to a display size through the movie's palette.
struct SmackBuffer {
    host_window *window;
    uint32_t kind;
    uint32_t width;           // the movie's size
    uint32_t height;
    uint32_t display_width;   // the size it is shown at
    uint32_t display_height;
    uint8_t *pixels;          // width x height, rows top-down
    uint32_t pitch;           // bytes per row of pixels (width rounded up to 4)
    uint32_t buffer_flags;    // flags for smack_to_buffer
    uint8_t palette[768];
    uint32_t xrgb[256];       // the palette as window pixels
    uint8_t remap[256];       // identity: the buffer shows the movie's own indexes
    uint32_t remap_count;
    uint32_t surface_kind;    // handed to smack_to_buffer_rect
};

// Null for a size of 0 or above 4096 (movie) or 16384 (display).
SmackBuffer *smack_buffer_open(host_window *window, uint32_t kind, uint32_t width, uint32_t height,
                               uint32_t display_width, uint32_t display_height);
void smack_buffer_close(SmackBuffer *buffer);
// Takes palette (768 bytes) when changed is non-zero.
void smack_buffer_new_palette(SmackBuffer *buffer, const uint8_t *palette, uint32_t changed);
// Shows the movie rectangle (x, y, w, h) of the buffer on a window (dc, or
// the buffer's own when dc is null) with the buffer's top-left at
// (h_pos, v_pos) in the window, scaled to the display size, and presents
// the area drawn. Answers non-zero when drawing should stop (no window).
int smack_buffer_blit(SmackBuffer *buffer, host_window *dc, int32_t h_pos, int32_t v_pos, int32_t x, int32_t y,
                      int32_t w, int32_t h);

// ---------------------------------------------------------------------------
// The entry library: a shared library that a plug-in loads by name at run
// time and whose entries it takes by number, 1 to 61. Its one export,
// smackw_entry, answers the entry of a number (null for 0 or above 61); the
// numbers without a role answer SmackwUnusedFn entries that do nothing and
// return 0. Callers call each entry through its type below.
constexpr int SMACKW_ENTRY_COUNT = 61;
#define SMACKW_LIBRARY_NAME "libsmackw32.so"
extern "C" void *smackw_entry(uint32_t ordinal);
using SmackwEntryFn = void *(*)(uint32_t ordinal);

using SmackwUnusedFn = uintptr_t (*)();
// 12: smack_buffer_blit (buffer, window, h, v, x, y, w, h)
using SmackwBlitFn = uintptr_t (*)(SmackBuffer *, host_window *, int32_t, int32_t, int32_t, int32_t, int32_t,
                                   int32_t);
// 14: smack_buffer_close
using SmackwBufferCloseFn = uintptr_t (*)(SmackBuffer *);
// 19: smack_buffer_new_palette (buffer, palette, changed)
using SmackwBufferPaletteFn = uintptr_t (*)(SmackBuffer *, const uint8_t *, uint32_t);
// 20: smack_buffer_open (window, kind, width, height, display width, display height)
using SmackwBufferOpenFn = uintptr_t (*)(host_window *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
// 29: smack_close
using SmackwCloseFn = uintptr_t (*)(SmackMovie *);
// 30: colour remap (movie, the buffer's remap table, its count, its surface kind)
using SmackwRemapFn = uintptr_t (*)(SmackMovie *, const uint8_t *, uint32_t, uint32_t);
// 33: smack_do_frame, 38: smack_next_frame, 57: smack_wait
using SmackwMovieFn = uintptr_t (*)(SmackMovie *);
// 36: smack_sound_on_off (movie, on)
using SmackwSoundOnOffFn = uintptr_t (*)(SmackMovie *, uint32_t);
// 39: open (path, or a file descriptor cast to a pointer with SMACK_FILE_HANDLE; flags; extra buffer)
using SmackwOpenFn = uintptr_t (*)(const char *, uint32_t, uint32_t);
// 48: smack_set_pre_open_rate
using SmackwPreOpenFn = uintptr_t (*)(int32_t);
// 52: smack_to_buffer (movie, left, top, pitch, height, pixels, flags)
using SmackwToBufferFn = uintptr_t (*)(SmackMovie *, int32_t, int32_t, uint32_t, uint32_t, void *, uint32_t);
// 53: smack_to_buffer_rect (movie, the buffer's surface kind)
using SmackwToBufferRectFn = uintptr_t (*)(SmackMovie *, uint32_t);
// 56: smack_volume_pan (movie, track mask, volume, pan)
using SmackwVolumePanFn = uintptr_t (*)(SmackMovie *, uint32_t, int32_t, int32_t);
