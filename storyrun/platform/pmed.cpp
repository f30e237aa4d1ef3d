// Movies: the players of playdvd, plaympeg and playactivemovie over the
// host's movie player, and the waiting loops' yield.
#include "platform/pmed.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "host/clock.h"
#include "host/files.h"
#include "host/host.h"
#include "host/input.h"
#include "host/movie.h"
#include "host/thread.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/pdra.h"
#include "platform/pdra_display.h"
#include "platform/pevt.h"
#include "platform/prim.h"
#include "platform/puti.h"
#include "platform/volume.h"
#include "platform/wins.h"

// Called from the playing loop whenever the count of shown frames has changed; video is null when
// the movie plays without a port window.
void (*pmed_frame_hook)(host_window *video, int64_t position_ms);
bool pmed_frame_waits = true;

namespace {

enum { DEFAULT_WIDTH = 720, DEFAULT_HEIGHT = 480, DVD_WIDTH = 640, DVD_HEIGHT = 480 };

const char *const k_mci_devices[] = {"Mpeg2Video", "DVDVideo", "PCDVDVideo", "MpegVideo"};
const char *const k_known_devices[] = {"Mpeg2Video", "DVDVideo", "PCDVDVideo", "MpegVideo", "dshow"};

bool same_nocase(const char *a, const char *b) {
    for (; *a && *b; a++, b++) {
        char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (x != y) return false;
    }
    // Both strings must end together, so a name that is only the beginning of the other does not
    // match. Only the letters A to Z are folded.
    return *a == *b;
}

void set_message(PString *message, const char *text) {
    if (message) puti_pstring_from_cstring(text, message);
}

// Where and how big the video shows, in the port window's client pixels:
// 0 by 0 takes the player's default size; -1000, -1000 centres it in the
// client area; any other point has the port's origin taken off.
struct Placement {
    int left, top, width, height;
};

// With a client area of 800 by 600 and the default 720 by 480, centring gives left 40 and top 60.
// For a placed video, left 100 with a port origin of 20 gives 80.
Placement place(const MoviePlayRequest *r, int default_width, int default_height) {
    Placement p{r->left, r->top, r->width, r->height};
    // Only 0 by 0 asks for the default. A size such as 0 by 300 is kept and later refused by
    // play_file.
    if (p.width == 0 && p.height == 0) {
        p.width = default_width;
        p.height = default_height;
    }
    if (r->top == -1000 && r->left == -1000) {
        int cw = 0, ch = 0;
        if (r->port && r->port->window) host_window_size(r->port->window, &cw, &ch);
        p.left = (cw - p.width) / 2;
        p.top = (ch - p.height) / 2;
    } else if (r->port) {
        p.left = r->left - r->port->origin.h;
        p.top = r->top - r->port->origin.v;
    }
    return p;
}

std::string native_path(const PString *path) {
    char native[WINS_NATIVE_PATH_MAX];
    native[0] = 0;
    if (path) wins_volume_to_native(path, native);
    std::string resolved;
    if (native[0] && host_path_resolve(native, resolved)) return resolved;
    // An unresolved path is returned as it was converted, so the open that follows reports the
    // failure. A null path gives an empty string.
    return native;
}

// Mode 1 stops on escape or space, mode 2 on a mouse button as well; with any other mode the movie
// cannot be aborted.
bool aborted(int16_t mode) {
    if (mode != 1 && mode != 2) return false;
    // The first byte is the length of the name. The literal is split after it because the "e" of
    // "escape" is a hex digit and would otherwise be read as part of the escape sequence.
    if (pevt_key_is_down(reinterpret_cast<const PString *>("\x06" "escape")) ||
        pevt_key_is_down(reinterpret_cast<const PString *>("\x05" "space")))
        return true;
    return mode == 2 && pevt_any_button_down();
}

}  // namespace

// On a real clock the wait may end early, when the event signal is posted, so callers must look at
// their condition again. A headless run that owns a virtual clock does not sleep: it moves the
// clock straight to the deadline.
void pmed_wait_for_input(int ms) {
    if (ms <= 0) return;
    const uint64_t deadline = host_clock_ms() + static_cast<uint64_t>(ms);
    if (host_is_headless() && host_clock_is_virtual() && host_clock_is_owner()) {
        pevt_run_on_event_thread([](void *) -> int32_t { return 0; }, nullptr);
        host_clock_advance_to(deadline);
        pevt_run_on_event_thread([](void *) -> int32_t { return 0; }, nullptr);
        return;
    }
    host_signal_wait_until(pevt_posted_signal(), deadline);
}

namespace {

// The window the video shows in: a bare child of the port's window, black
// until the first frame.
host_window *open_video_window(const MoviePlayRequest *r, const Placement &p) {
    if (!r->port || !r->port->window) return nullptr;
    host_window_spec spec{"", p.left, p.top, p.width, p.height, 0, r->port->window, nullptr};
    host_window *w = pevt_create_window(&spec);
    if (!w) ERR_FATAL(ERR_LOGIC, 0);
    if (host_surface *s = host_window_lock_surface(w)) {
        // The fill is presented before playing starts, so the area is black and not left undrawn
        // while the first frame is prepared.
        host_surface_fill_rect(s, nullptr, 0x000000);
        host_window_unlock_surface(w);
    }
    host_window_present(w, nullptr);
    return w;
}

// Plays the file from start_ms until end_ms (the file's end when end_ms is
// 0 or less) in the placement, until it ends or is aborted.
host_movie_error play_file(const MoviePlayRequest *r, const Placement &p, int64_t start_ms, int64_t end_ms) {
    const std::string native = native_path(r->path);
    // This starting value is what an empty path returns, as no open is tried for it.
    host_movie_error error = HOST_MOVIE_NOT_FOUND;
    host_movie *movie = native.empty() ? nullptr : host_movie_open(native.c_str(), &error);
    if (!movie) return error;
    // A size with a side of 0 or less other than 0 by 0 has nothing to show.
    if (p.width <= 0 || p.height <= 0) {
        host_movie_close(movie);
        return HOST_MOVIE_CANNOT_PLAY;
    }
    wins_flip_to_gdi_page();
    host_window *video = open_video_window(r, p);
    host_movie_seek(movie, start_ms);
    host_movie_set_end(movie, end_ms);
    // The output starts at 0, 0 because the window itself already stands at the placement's left
    // and top.
    host_movie_set_output(movie, video, 0, 0, p.width, p.height);
    host_movie_set_frame_waits(movie, pmed_frame_waits);
    host_movie_start(movie);
    uint64_t shown = 0;
    for (;;) {
        // Tested before every step, so a key already down at the start ends the movie before its
        // first step.
        if (aborted(r->abort_mode)) break;
        int wait = host_movie_step(movie);
        if (host_movie_frames_shown(movie) != shown) {
            shown = host_movie_frames_shown(movie);
            if (pmed_frame_hook) pmed_frame_hook(video, host_movie_position_ms(movie));
        }
        // The end is tested after the hook, so a frame shown by the last step is still reported.
        if (wait == HOST_MOVIE_ENDED) break;
        // A step that asks for no wait still yields; under a headless virtual clock that advances
        // the time by 1 ms, so the loop does not stand still.
        if (wait > 0) pmed_wait_for_input(wait);
        else pmed_yield();
    }
    host_movie_stop(movie);
    // The movie is closed before the window it draws into is destroyed.
    host_movie_close(movie);
    if (video) pevt_destroy_window(video);
    return HOST_MOVIE_OK;
}

MoviePlayRequest request(DrawPort *port, const PString *path, int32_t point, int32_t size, int32_t from, int32_t to,
                         int16_t abort_mode) {
    Point at = prim_long_to_point(point), extent = prim_long_to_point(size);
    // The empty initializer leaves message and device null; callers that need them set them
    // afterwards.
    MoviePlayRequest r{};
    r.port = port;
    r.path = path;
    r.top = at.v;
    r.left = at.h;
    r.height = extent.v;
    r.width = extent.h;
    r.from = from;
    r.to = to;
    r.abort_mode = abort_mode;
    return r;
}

// The graph players' failure: the error box, then the code.
int32_t graph_failure(const char *step, int32_t code) {
    char text[96];
    std::snprintf(text, sizeof text, "Unable to %s (hr = %x)", step, static_cast<unsigned>(code));
    wins_error_box("portplaydvd", text);
    return code;
}

}  // namespace

// The device name only decides whether the request is accepted; each known name plays through the
// same play_file. Returns 0 or -1, with the reason in message when there is one.
int32_t pmed_play_mci_device(const MoviePlayRequest *r) {
    set_message(r->message, "No error");
    bool known = false;
    for (const char *d : k_known_devices) known = known || (r->device && same_nocase(r->device, d));
    if (!known) {
        set_message(r->message, "Unknown device");
        return -1;
    }
    Placement p = place(r, DEFAULT_WIDTH, DEFAULT_HEIGHT);
    // The device plays the range only when it is one; else the whole file.
    const bool range = r->from > 0 && r->to > r->from;
    // From 5000 to 9000 plays those four seconds. From 0 to 9000 is not taken as a range, because
    // from must be above 0, and plays the whole file.
    host_movie_error e = play_file(r, p, range ? r->from : 0, range ? r->to : 0);
    if (e == HOST_MOVIE_OK) return 0;
    set_message(r->message, e == HOST_MOVIE_NOT_FOUND ? "File not found" : "Cannot play file");
    return -1;
}

int32_t pmed_play_dvd_graph(const MoviePlayRequest *r) {
    Placement p = place(r, DVD_WIDTH, DVD_HEIGHT);
    // The graph takes its positions in whole seconds.
    const int64_t start = r->from > 0 ? static_cast<int64_t>(r->from / 1000) * 1000 : 0;
    int64_t end = 0;
    if (r->to > 0) {
        end = static_cast<int64_t>(r->to / 1000) * 1000;
        if (end <= start) return 0;  // stopped before it starts: nothing to show
    }
    host_movie_error e = play_file(r, p, start, end);
    if (e == HOST_MOVIE_NOT_FOUND) return graph_failure("RenderFile", PMED_E_FILE_NOT_FOUND);
    if (e != HOST_MOVIE_OK) return graph_failure("RenderFile", PMED_E_CANNOT_RENDER);
    return 0;
}

int32_t pmed_play_dvd(DrawPort *port, const PString *path, const PString *player, PString *message, int32_t point,
                      int32_t size, int32_t from, int32_t to, int16_t abort_mode) {
    char name[256];
    puti_cstring_from_pstring(player, name);
    MoviePlayRequest r = request(port, path, point, size, from, to, abort_mode);
    r.message = message;
    // Tries the devices in table order until one returns 0. After a failure of all, message holds
    // the text of the last attempt.
    auto each_device = [&]() {
        int32_t result = -1;
        for (const char *d : k_mci_devices) {
            r.device = d;
            result = pmed_play_mci_device(&r);
            if (result == 0) break;
        }
        return result;
    };
    if (same_nocase(name, "auto")) {
        // A failed graph has already shown its error box by the time the devices are tried.
        if (pmed_play_dvd_graph(&r) == 0) return 0;
        return each_device();
    }
    if (same_nocase(name, "dshow")) {
        if (pmed_play_dvd_graph(&r) == 0) return 0;
        r.device = "dshow";
        return pmed_play_mci_device(&r);
    }
    if (same_nocase(name, "mci")) return each_device();
    // The pointer is to the local name buffer, which lasts because the request is used up before
    // the return.
    r.device = name;
    return pmed_play_mci_device(&r);
}

int32_t pmed_play_mpeg(DrawPort *port, const PString *path, int32_t point, int32_t size, int32_t from, int32_t to,
                       int16_t abort_mode) {
    MoviePlayRequest r = request(port, path, point, size, from, to, abort_mode);
    Placement p = place(&r, DEFAULT_WIDTH, DEFAULT_HEIGHT);
    // From the start position to the end position, compared unsigned (a
    // negative end is past any position).
    const int64_t start = from > 0 ? from : 0;
    // An end of -1 becomes 4294967295, so the file plays out. An end of 0 returns at once here,
    // where the DVD graph takes it as the file's end.
    const int64_t end = static_cast<int64_t>(static_cast<uint32_t>(to));
    if (end <= start) return 0;
    // The result is dropped: a file that cannot be opened also returns 0.
    play_file(&r, p, start, end);
    return 0;
}

int32_t pmed_play_active_movie(DrawPort *port, const PString *path, int32_t point, int32_t size, int32_t from,
                               int32_t to, int16_t abort_mode) {
    MoviePlayRequest r = request(port, path, point, size, from, to, abort_mode);
    Placement p = place(&r, DEFAULT_WIDTH, DEFAULT_HEIGHT);
    // Absolute positions in 100-ns units: from and to milliseconds exactly.
    const int64_t start = from > 0 ? from : 0;
    // The end stays signed, so unlike in pmed_play_mpeg a negative one shows nothing.
    const int64_t end = to;
    if (end <= start) return 0;
    play_file(&r, p, start, end);
    return 0;
}

int32_t pmed_play_smacker_stub(DrawPort *, const PString *, int32_t, int32_t, int32_t, int32_t, int16_t) {
    return 0;
}

// The virtual clock does not move by itself in a loop that only yields, so each call adds 1 ms
// when this thread owns it.
void pmed_yield(void) {
    std::this_thread::yield();
    if (host_is_headless() && host_clock_is_virtual() && host_clock_is_owner()) host_clock_advance(1);
}
