#pragma once
#include <sys/types.h>
// Shared between the modules of the host layer; not part of its public API.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/box.h"
#include "host/host.h"
#include "host/input.h"
#include "host/surface.h"
#include "host/window.h"

// Starts the layer with default options when nobody did yet. Every public
// entry point that depends on the back ends calls it first.
void host_ensure_started(void);

// Gives a thread (by its system id) its priority hint -2..2 on top of the
// process's level (core/priority.cpp).
void host_priority_set_thread(pid_t tid, int hint);

// Runs fn on the video thread and waits for it: at once there, otherwise
// the video thread runs it as it next polls for events. False (fn not run)
// when the video thread has not begun it within start_within_ms (real
// time): it may be waiting for the asking thread.
bool host_video_run(const std::function<void()> &fn, uint64_t start_within_ms);
// Runs what other threads asked of the video thread (host_poll_event).
void host_video_run_asked(void);
// The drawn message box (ui/dialog_drawn.cpp); HOST_ANSWER_NONE when it
// cannot be shown.
host_box_answer host_box_run_drawn(const host_box_spec *spec);

// A video back end: a table of functions, one per thing the window system
// asks of the screen. Windows, surfaces and menus are ours; a back end only
// shows a top-level window's pixels, feeds input in and shows system boxes.
struct host_video_driver {
    const char *name;
    bool (*init)(void);
    void (*quit)(void);
    bool (*window_create)(host_window *w);
    void (*window_destroy)(host_window *w);
    void (*window_present)(host_window *w, const host_rect *r);
    void (*window_update)(host_window *w);   // title, size, position, visibility or cursor changed
    void (*window_raise)(host_window *w);
    // Moves the system's pending events into the host event queue.
    void (*pump_events)(void);
    // Blocks until the system has an event or timeout_ms (real) passed.
    void (*wait_system_event)(uint64_t timeout_ms);
    // Wakes a wait_system_event from another thread (an event was posted).
    void (*wake)(void);
    // Shows a box; HOST_ANSWER_NONE when it could not be shown.
    host_box_answer (*show_box)(const host_box_spec *spec);
    void (*screen_size)(int *width, int *height);
    // The system clipboard in UTF-8; null where the back end has none (the
    // clipboard is then kept in memory). get returns false when it holds no text.
    bool (*clipboard_set)(const std::string &utf8);
    bool (*clipboard_get)(std::string *utf8);
    // Writes what the window last showed on screen as a PNG (0 or -1); null
    // when the window's surface is what is shown.
    int (*window_screenshot)(host_window *w, const char *path);
    // Whether the user minimised a top-level window; null: never.
    bool (*window_minimized)(const host_window *w);
};

extern const host_video_driver host_headless_video_driver;
extern const host_video_driver host_sdl_video_driver;
const host_video_driver *host_video_driver_current(void);

// An audio back end.
struct host_audio_driver {
    const char *name;
    bool (*init)(void);
    void (*quit)(void);
    void (*output)(const int16_t *frames, size_t count);
};
extern const host_audio_driver host_none_audio_driver;
extern const host_audio_driver host_capture_audio_driver;
extern const host_audio_driver host_sdl_audio_driver;
const host_audio_driver *host_audio_driver_current(void);

// Whether SDL's video can start here (used for the default back end).
bool host_sdl_video_available(void);

// The window record, shared by the window system and the back ends. The
// fields below the mutex change under it: the program may change a window
// from any thread while the video thread shows it.
struct host_window {
    mutable std::mutex mutex;
    // Held by drawers (host_window_lock_surface), by a resize while it
    // replaces the surface and by a back end while it shows it; taken before
    // mutex, never while holding it.
    std::recursive_mutex surface_mutex;
    uint32_t magic;
    uint32_t id = 0;   // host_window_id
    std::string title;
    int x, y;
    unsigned flags;
    bool visible;
    host_surface *surface;
    host_window *parent;
    void *owner_data;
    struct host_menu *menu;
    const struct host_cursor_image *cursor;
    bool cursor_shown;
    std::atomic<uint64_t> presents;
    std::atomic<uint64_t> presents_done;
    std::atomic<bool> present_pending;   // asked for off the video thread
    std::atomic<bool> update_pending;
    void *driver_data;
    // The window tree (host/video/tree.cpp), under the window system's tree
    // lock: children front first; the active (decorated) child; a child's
    // x, y are its client area's top-left in the parent's client pixels.
    std::vector<host_window *> children;
    host_window *active_child = nullptr;
    bool maximized = false;
    int caption_state = -1;            // host_window_set_caption_state
    void (*overlay)(host_surface *, void *) = nullptr;   // host_window_set_overlay
    void *overlay_data = nullptr;
    int normal_x = 0, normal_y = 0, normal_w = 0, normal_h = 0;   // before maximising
    uint32_t background = 0xFFFFFF;    // fills client area a resize exposes
    host_scroll_bar scroll[2] = {};    // HOST_SCROLL_HORIZONTAL, HOST_SCROLL_VERTICAL
    host_surface *composed = nullptr;  // a top-level window with children: what is shown
};

// The window system's lock over the tree and the list of top-level windows
// (recursive; taken before a window's own mutex and before surface locks).
std::recursive_mutex &host_window_tree_lock(void);
// Composes a top-level window with its children into its composed surface
// and returns what is to be shown: the composed surface, or the window's own
// when it has no children. Without wait, null when a child's pixels are held
// by a drawer (host_window_lock_surface): the present is tried again later.
host_surface *host_window_compose(host_window *root, bool wait);
host_surface *host_window_shown_surface(host_window *root);
// Routes a raw input event of a top-level window into its child windows: hit
// testing, activation, dragging of captions, frames and scroll thumbs, close
// and maximise boxes, capture. Appends what is to be delivered, in order.
void host_window_route(const host_event &in, std::vector<host_event> &out);
// Forgets a window in the tree's state (drag, capture) before it goes.
void host_window_tree_forget(host_window *w);
// A child's geometry changed: posts its moved and resized events.
void host_window_notify_geometry(host_window *w, bool moved, bool resized);
// Repaints the decorations and presents the top-level window of w.
void host_window_present_root(host_window *w);

// A consistent copy of what a back end shows of a window.
struct host_window_state {
    std::string title;   // UTF-8
    int x, y;
    unsigned flags;
    bool visible;
    const struct host_cursor_image *cursor;
    bool cursor_shown;
    int width, height;
};
host_window_state host_window_snapshot(host_window *w);
// The user moved the window (back ends report it).
void host_window_note_moved(host_window *w, int x, int y);

// Clock internals used by the wait primitives: on the virtual clock, waits
// until ready() is true or the clock reaches deadline; true when ready. On
// the owner's thread the deadline passes at once unless ready() already is.
// wake_virtual_waiters() must be called after whatever ready() reads changed.
bool host_clock_wait_virtual(uint64_t deadline, const std::function<bool()> &ready);
void host_clock_wake_virtual_waiters(void);

// Headless input: due script events go into the event queue.
void host_input_feed_script(void);
// Takes the next scripted event that is due (its time reached), if any.
bool host_input_take_due_script(host_event *out);
// For a script's "wait ready": true while the calling thread is inside
// host_wait_event (the program has done its work and waits for more), and
// whether every queued event has been taken.
bool host_input_program_waits(void);
bool host_input_queue_is_empty(void);
// The first top-level window exists: a script loaded before it counts its
// times from now.
void host_input_first_window_created(void);
// The window scripted input goes to: the first top-level window that takes
// input (a backdrop takes none), else the first one; null when none exists.
host_window *host_input_script_window(void);
void host_input_queue_system_event(const host_event *ev);
// A window goes: events still queued for it are dropped.
void host_input_forget_window(const host_window *w);
// Whether w is one of the top-level windows (compares pointers only).
bool host_window_is_top_level(const host_window *w);
void host_input_start_from_env(void);

// Settings folder chosen at start.
void host_settings_start(void);

// Log file named by HOST_LOG.
void host_log_start(void);
void host_log_stop(void);

// Writes HOST_SCREENSHOT files of the top-level windows.
void host_window_write_screenshots(void);
void host_window_destroy_all(void);
// Carries out presents and changes asked for on other threads (video thread).
void host_window_run_pending(void);

// The buttons of a set, in order (for the back ends).
int host_box_button_count(host_box_buttons buttons);
host_box_answer host_box_button_at(host_box_buttons buttons, int i);

// Converts program-charset text to UTF-8 (for the back ends).
std::string host_utf8(const char *text);
