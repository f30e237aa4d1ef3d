#pragma once
// Movies for the script statements: three players (the device player, the
// DVD graph and the filter graph) that show a video file in a window of its
// own inside a port's window until it ends or the user aborts, and the yield
// of the engine's waiting loops. Every player plays through the host's one
// movie player; DVD discs are not supported (a DVD file plays as a file).
#include <cstdint>

#include "platform/types.h"

struct DrawPort;
struct host_window;

// The parameters of one play.
struct MoviePlayRequest {
    DrawPort *port;       // the port whose window shows the video
    const PString *path;  // a VolumePath
    const char *device;   // device name (device player only)
    PString *message;     // "No error" when the device player starts, or why it failed
    int16_t top, left;    // port coordinates; -1000, -1000 centre the video
    int16_t height, width;  // 0 and 0: the player's default size
    int32_t from, to;     // milliseconds
    int16_t abort_mode;   // 0 none; 1 Escape or space; 2 also a mouse button
};

// Error codes of the graph players (the values the DirectShow error numbers
// have: a file not there, a file that cannot be rendered).
enum : int32_t {
    PMED_E_FILE_NOT_FOUND = static_cast<int32_t>(0x80070002u),
    PMED_E_CANNOT_RENDER = static_cast<int32_t>(0x80040265u),
};

// playdvd: chooses the player by name ("auto", "dshow", "mci", or a device
// name, without regard to case). 0 on success.
int32_t pmed_play_dvd(DrawPort *port, const PString *path, const PString *player, PString *message, int32_t point,
                      int32_t size, int32_t from, int32_t to, int16_t abort_mode);
// The device player: 0, or -1 with the reason in message.
int32_t pmed_play_mci_device(const MoviePlayRequest *r);
// The DVD graph: 0, or a negative error code after an error box.
int32_t pmed_play_dvd_graph(const MoviePlayRequest *r);
// plaympeg and playactivemovie: failures are silent; always 0.
int32_t pmed_play_mpeg(DrawPort *port, const PString *path, int32_t point, int32_t size, int32_t from, int32_t to,
                       int16_t abort_mode);
int32_t pmed_play_active_movie(DrawPort *port, const PString *path, int32_t point, int32_t size, int32_t from,
                               int32_t to, int16_t abort_mode);
// playsmacker: titles play Smacker movies through a plug-in; this one
// succeeds without playing.
int32_t pmed_play_smacker_stub(DrawPort *port, const PString *path, int32_t point, int32_t size, int32_t from,
                               int32_t to, int16_t abort_mode);

// Gives up the rest of the time slice. On the thread that owns the virtual
// clock of a headless run it also moves the clock on by 1 ms, so a loop that
// waits on the clock through it always gets there.
void pmed_yield(void);

// Sleeps ms milliseconds of host time or until an event is posted. On the
// thread that owns a headless run's virtual clock, the event thread first
// delivers what is due and the clock then moves on by ms.
void pmed_wait_for_input(int ms);

// Called after each frame a player shows, with the video's window (tests
// look at its place and pixels).
extern void (*pmed_frame_hook)(host_window *video, int64_t position_ms);
// Off: every frame is shown as soon as it is decoded (benchmarks).
extern bool pmed_frame_waits;
