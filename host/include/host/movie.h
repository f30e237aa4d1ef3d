#pragma once
// Movies: one player for every video file the programs play (MPEG-1,
// MPEG-2 and whatever else the FFmpeg libraries read), drawing into a
// window's surface and sounding through a stream voice of the mixer.
//
// Cycle: open -> [seek] -> [set_end] -> set_output -> start -> step until it
// answers HOST_MOVIE_ENDED (or the caller stops) -> close. step decodes as
// far as needed, shows the frame that is due and answers how long until the
// next one; the caller sleeps that long (or until input) on the host clock.
//
// Frames follow the sound's position while the movie has sound that is
// still playing, else the host clock (virtual in headless runs, where the
// sound goes to the capture buffer).
#include <cstdint>

typedef struct host_window host_window;
typedef struct host_movie host_movie;

typedef enum host_movie_error {
    HOST_MOVIE_OK = 0,
    HOST_MOVIE_NOT_FOUND,    // no such file
    HOST_MOVIE_CANNOT_PLAY,  // the file is there but holds no video we can decode
} host_movie_error;

// step's answer when the movie is over (its end, the end position, or data
// that cannot be read on).
enum { HOST_MOVIE_ENDED = -1 };

// Opens a native (UTF-8) path. Null on failure, with the reason in *error
// (when error is not null).
host_movie *host_movie_open(const char *path, host_movie_error *error);
void host_movie_close(host_movie *movie);

// The picture's natural size, and the file's length (0 when unknown).
int host_movie_width(const host_movie *movie);
int host_movie_height(const host_movie *movie);
int64_t host_movie_duration_ms(const host_movie *movie);
bool host_movie_has_audio(const host_movie *movie);

// Starts playback at ms (before start): frames and sound before it are
// decoded and dropped. False when the file cannot seek there.
bool host_movie_seek(host_movie *movie, int64_t ms);
// Playback ends once the position reaches ms; 0 or less: the file's end.
void host_movie_set_end(host_movie *movie, int64_t ms);
// Frames go into the window's client surface, scaled to width x height with
// their top-left corner at (x, y) (clipped to the surface). A null window
// decodes without showing.
void host_movie_set_output(host_movie *movie, host_window *window, int x, int y, int width, int height);
// With waits off every step shows the next frame at once (benchmarks).
void host_movie_set_frame_waits(host_movie *movie, bool on);

// Starts the clock and the sound.
void host_movie_start(host_movie *movie);
// Shows the frame that is due, if any; answers the milliseconds until the
// next frame is due (0: call again at once), or HOST_MOVIE_ENDED.
int host_movie_step(host_movie *movie);
// Stops the sound at once (a play ended early); step answers ENDED from now on.
void host_movie_stop(host_movie *movie);

// Milliseconds into the file of the frame shown last (the start position
// before the first).
int64_t host_movie_position_ms(const host_movie *movie);
// Frames shown since start.
uint64_t host_movie_frames_shown(const host_movie *movie);
bool host_movie_ended(const host_movie *movie);
