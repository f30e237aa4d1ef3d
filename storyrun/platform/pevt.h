#pragma once
// Events: the queue of EventRecords that carries all input to the engine,
// the key translation with its key names, the input queries scripts use, and
// the event thread that owns every window and serves the main thread's
// requests (create, destroy, focus, cursor, run a routine), with the
// handshake that delivers menu commands only while the engine is idle.
//
// An EventRecord never leaves the process, so it keeps native pointers (the
// key text and message text are pointers in its data words).
#include <cstdint>

#include "platform/heap.h"
#include "platform/types.h"

struct DrawPort;
struct host_window;
struct host_event;
struct host_cursor_image;

enum : int32_t {
    EVT_MOUSE_DOWN = 1,
    EVT_MOUSE_UP = 2,
    EVT_KEY_DOWN = 4,
    EVT_KEY_REPEAT = 8,
    EVT_KEY_UP = 16,
    EVT_UPDATE = 32,
    EVT_ACTIVATE = 64,
    EVT_MENU_INIT = 128,
    EVT_MENU_COMMAND = 256,
    EVT_MOUSE_MOVED = 512,
    EVT_WINDOW_MOVED = 1024,
    EVT_CLOSE_BOX = 2048,
    EVT_SCROLLED = 4096,
    EVT_MESSAGE = 8192,
    EVT_WINDOW_COMMAND = 16384,
    EVT_ALL = 0x7FFFFFFF,
};

// Kinds whose newer event replaces a queued one of the same kind and port.
constexpr int32_t EVT_REPLACE_MASK = 0x3E48;
constexpr int PEVT_QUEUE_SIZE = 256;

// Modifier bits of mouse and key events.
enum : int32_t { EVT_MOD_CONTROL = 1, EVT_MOD_SHIFT = 2 };

struct EventRecord {
    DrawPort *port;   // null for application events
    int32_t kind;     // one EVT_ bit
    Point where;      // client coordinates in the queue, port coordinates once taken
    Ticks when;
    intptr_t data[4]; // by kind; key and message texts are PString pointers
};

// A routine that sees every event posted while the main thread waits in its
// idle pump for a menu delivery; non-zero consumes the event.
using EventHook = int32_t (*)(EventRecord *event);

// ---- the queue (any thread) ----

// The Rect of an update or window-moved event: words 0-1 hold top, left,
// bottom, right as int16 in that order.
void pevt_event_rect(const EventRecord *e, Rect *out);
void pevt_set_event_rect(EventRecord *e, const Rect *r);

void pevt_post_event(const EventRecord *event);
// Takes (or peeks at) the oldest event whose kind is in mask; the port's
// origin is added to the point (and to an update's Rect). A taken message's
// text is copied into a buffer of the taking thread, so a later post cannot
// change it. 0 when none (out untouched).
int16_t pevt_get_event(int32_t mask, EventRecord *out);
int16_t pevt_peek_event(int32_t mask, EventRecord *out);
void pevt_flush_events(int32_t mask);
void pevt_init_event(EventRecord *out, DrawPort *port);
// Copies the text and queues the message in one hold of the queue lock.
void pevt_post_message(DrawPort *port, const PString *text);
void pevt_post_kind_event(DrawPort *port, int32_t kind, int32_t take_pointer);
void pevt_post_id_event(DrawPort *port, int32_t kind, int32_t id, int32_t take_pointer);
// Lets the event thread finish its current pass, then drops the port's events.
void pevt_flush_port_events(DrawPort *port);
int32_t pevt_queue_count(void);
// Empties the queue and forgets the hook (start-up and tests).
void pevt_reset_queue(void);
void pevt_set_event_hook(EventHook hook);
// Raised whenever an event is posted; the main loop waits on it.
struct host_signal *pevt_posted_signal(void);

// ---- key translation (event thread) ----

extern const char *const pevt_key_names[256];
// Translates a key of a window (port null: the MDI client, which posts no key
// event but still gives Ctrl shortcuts). vk is a virtual-key code; repeat
// tells whether the key was already down; mods are EVT_MOD_ bits.
void pevt_key_event(DrawPort *port, int32_t up, int32_t vk, int32_t repeat, int32_t mods);
// The virtual-key code of a host key, and back (0 when none).
int32_t pevt_vk_from_host_key(int host_key);
int pevt_host_key_from_vk(int32_t vk);
// The character a key gives in the keyboard layout (0 when none).
uint8_t pevt_char_of_vk(int32_t vk, bool shift);
// The key that types the character, shift state ignored (0 when none).
int32_t pevt_vk_of_char(uint8_t ch);
// Called for a Ctrl shortcut's command; the event thread installs the menu
// handshake here (tests install their own).
extern void (*pevt_deliver_menu_command)(int32_t command_id);

// ---- input queries (main thread; read the host's mirror) ----

int16_t pevt_mouse_still_down(void);
int16_t pevt_button_still_down(int32_t button);
int16_t pevt_any_button_down(void);
int16_t pevt_button_down(int32_t button);
int16_t pevt_key_is_down(const PString *name);
host_window *pevt_capture_mouse(DrawPort *port);
void pevt_release_mouse(void);
DrawPort *pevt_capture_port(void);

// ---- the event thread and its requests ----

// Starts the event thread (it claims the display) and waits until it runs.
void pevt_start_event_thread(void);
// Stops and joins it.
void pevt_stop_event_thread(void);
bool pevt_on_event_thread(void);

// Requests, served by the event thread in this order; made on the event
// thread itself they run at once.
host_window *pevt_create_window(const struct host_window_spec *spec);
void pevt_destroy_window(host_window *w);
void pevt_set_focus(host_window *w);
void pevt_set_cursor(const host_cursor_image *cursor);
void pevt_show_cursor(int32_t show);
int32_t pevt_run_on_event_thread(int32_t (*routine)(void *data), void *data);
host_window *pevt_focus_window(void);
// A modeless dialog's claim on the events of its window: the event thread
// offers every event to the hook first, and one it takes goes no further
// (null: none).
void pevt_set_modeless_hook(bool (*hook)(const struct host_event *event));

// The engine lock: held by the main thread while the engine runs.
Lock *pevt_engine_lock(void);
// The engine's yield point: lets a pending menu delivery through (with the
// hook installed meanwhile), then returns.
void pevt_idle_pump(EventHook hook);
// Event thread: false when a delivery is pending; else marks one pending and
// waits until the engine lock is free.
bool pevt_wait_engine_idle(void);
// Event thread: posts a menu command (or a menu opening for a port, kind
// EVT_MENU_INIT) by the handshake; dropped while another one is pending.
void pevt_deliver_menu_event(DrawPort *port, int32_t kind, int32_t command_id);
bool pevt_menu_pending(void);
int32_t pevt_thread_passes(void);

// The engine's wait after a pass that handled no event: sleeps until the
// next tick or until an event is posted, whichever comes first (no busy
// wait). Headless with the virtual clock the engine owns the clock, so the
// wait lets the event thread deliver what is due and then moves time on to
// the next tick at once. PEVT_INPUT_DONE: headless, the input script has
// nothing more to give (no command left, and the waits written after its
// last command are over) and the caller holds nothing back (hold false), so
// the run should end.
enum : int16_t { PEVT_WAITED = 0, PEVT_INPUT_DONE = 1 };
int16_t pevt_wait_for_tick_or_event(bool hold);
// The same wait with a deadline of the caller's (host milliseconds;
// UINT64_MAX: none, only a posted event or a menu delivery ends it).
// Headless on the virtual clock, time moves on at once to the deadline or
// to the input script's next command, whichever comes first.
int16_t pevt_wait_for_event_until(uint64_t deadline, bool hold);
// The host time at which the engine's clock reads `tick` (now when that
// tick has come).
uint64_t pevt_host_time_of_tick(Ticks tick);
// The wait of a loop that leaves events queued (which would end the wait
// for an event at once): one tick of sleep. Headless on the virtual clock
// the event thread then delivers what fell due in that tick before the
// loop looks again; on a display it posts input as it comes, and the wait
// wakes nothing else (an idle movie frame costs no more than its tick).
void pevt_wait_tick_past_queue(void);
// Headless on the virtual clock, the input script has nothing more to give
// (its trailing waits over too): a wait that only input could end would
// never end.
bool pevt_input_spent(void);
// A wait that only input could end met the end of the headless input: it
// ends as if the user had given up, and a test run counts it as a failure
// (what tells which wait).
void pevt_report_input_ended(const char *what);

// Event thread: turns one host event into the engine's events (the window
// procedures). Also called by tests on their own thread.
void pevt_dispatch_host_event(const host_event *ev);

// A window port's window moved or was resized (event thread): the size is
// stored, a resized client erased with the class background, and, while the
// window is visible, EVT_WINDOW_MOVED and then EVT_UPDATE are posted with the
// client Rect in frame-client coordinates.
void pevt_window_geometry_changed(DrawPort *port, bool resized);

// The frame window (no port) and whether the application is active.
void pevt_set_frame_window(host_window *frame);
host_window *pevt_frame_window(void);
int32_t pevt_app_active(void);

// ---- the frame's drawn menu bar (event thread) ----

// Hands a host event to the menu bar first: true when the menu took it
// (menu mode holds the keys and the mouse). Entering the menu and choosing
// an item deliver EVT_MENU_INIT and EVT_MENU_COMMAND by the handshake.
bool pevt_menu_event(const host_event *ev);
// A command of the frame: 65520..65534 are ignored, 65535 opens the
// priorities dialog, any other id is delivered as EVT_MENU_COMMAND.
void pevt_frame_command(int32_t id);
// Paints the bar and any open drop-down into the frame's surface (the
// caller holds its lock).
void pevt_menu_paint(struct host_surface *s);
// The tracker of the frame's menu bar (tests look at its state).
struct host_menubar *pevt_menu_tracker(void);

// Accelerator table 100: Alt+F11 gives the frame command 65534 (show the
// message console) while the table is on (the --authoring switch). The
// command of a key, or 0.
void pevt_set_accelerators(bool on);
int32_t pevt_accelerator_command(int32_t vk, int32_t alt);
// Where the frame command 65534 goes; without it the command is dropped
// like the rest of 65520..65534.
// (Set on the main thread, called on the event thread.)
void pevt_set_console_command(void (*command)(void));

// Opens the priorities dialog (Alt+F12); set by the windows services.
extern void (*pevt_priority_dialog)(void);
struct host_thread *pevt_event_thread_handle(void);

// Dropped files and the single file argument: the open message for a native
// UTF-8 path, in out. False (with the note "Command line error: '" and the
// path shown) when the path holds '"', ':' or a control character, has no
// Mac OS Roman form, or the message would not fit 255 bytes.
bool pevt_open_message_for_path(const char *utf8_path, PString *out);
// Shows the "Command line error" note for text (shortened for display).
void pevt_command_line_note(const char *utf8_text);
