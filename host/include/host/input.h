#pragma once
// Input: the event stream and the state of keys and mouse buttons.
//
// On screen the SDL back end turns its events into host events when the
// event thread polls. Headless, events come from the input script named by
// HOST_INPUT (format in host/README.md) as the host clock reaches their time,
// and from host_post_event. Either way the key and button state below is a
// mirror kept up to date as events are polled, readable from any thread;
// tests also set it directly.
#include <cstddef>
#include <cstdint>

// Key codes: letters are their upper-case ASCII code ('A'..'Z'), digits
// '0'..'9', the space bar ' '; the rest are named here.
enum {
    HOST_KEY_NONE = 0,
    HOST_KEY_BACKSPACE = 8,
    HOST_KEY_TAB = 9,
    HOST_KEY_RETURN = 13,
    HOST_KEY_ESCAPE = 27,
    HOST_KEY_SPACE = 32,
    HOST_KEY_DELETE = 127,
    HOST_KEY_LEFT = 0x100, HOST_KEY_RIGHT, HOST_KEY_UP, HOST_KEY_DOWN,
    HOST_KEY_HOME, HOST_KEY_END, HOST_KEY_PAGE_UP, HOST_KEY_PAGE_DOWN, HOST_KEY_INSERT,
    HOST_KEY_SHIFT, HOST_KEY_CONTROL, HOST_KEY_ALT,  // either side
    HOST_KEY_F1, HOST_KEY_F2, HOST_KEY_F3, HOST_KEY_F4, HOST_KEY_F5, HOST_KEY_F6,
    HOST_KEY_F7, HOST_KEY_F8, HOST_KEY_F9, HOST_KEY_F10, HOST_KEY_F11, HOST_KEY_F12,
    HOST_KEY_F13, HOST_KEY_F14, HOST_KEY_F15, HOST_KEY_F16, HOST_KEY_F17, HOST_KEY_F18,
    HOST_KEY_F19, HOST_KEY_F20, HOST_KEY_F21, HOST_KEY_F22, HOST_KEY_F23, HOST_KEY_F24,
    // The numeric keypad: digits (with Num Lock on) and operators.
    HOST_KEY_KP_0, HOST_KEY_KP_1, HOST_KEY_KP_2, HOST_KEY_KP_3, HOST_KEY_KP_4,
    HOST_KEY_KP_5, HOST_KEY_KP_6, HOST_KEY_KP_7, HOST_KEY_KP_8, HOST_KEY_KP_9,
    HOST_KEY_KP_MULTIPLY, HOST_KEY_KP_ADD, HOST_KEY_KP_SEPARATOR, HOST_KEY_KP_SUBTRACT,
    HOST_KEY_KP_DECIMAL, HOST_KEY_KP_DIVIDE,
    HOST_KEY_PAUSE, HOST_KEY_CAPS_LOCK, HOST_KEY_NUM_LOCK, HOST_KEY_SCROLL_LOCK,
    HOST_KEY_LEFT_WIN, HOST_KEY_RIGHT_WIN, HOST_KEY_MENU,   // the Windows keys and the menu (application) key
    HOST_KEY_PRINT_SCREEN, HOST_KEY_HELP, HOST_KEY_CLEAR, HOST_KEY_SELECT, HOST_KEY_EXECUTE,
    HOST_KEY_COUNT
};

// Modifier bits of an event.
enum { HOST_MOD_SHIFT = 1, HOST_MOD_CONTROL = 2, HOST_MOD_ALT = 4 };

// Mouse buttons.
enum { HOST_BUTTON_LEFT = 1, HOST_BUTTON_MIDDLE = 2, HOST_BUTTON_RIGHT = 3 };

typedef enum host_event_type {
    HOST_EVENT_NONE = 0,
    HOST_EVENT_KEY_DOWN,      // key, mods
    HOST_EVENT_KEY_UP,        // key, mods
    HOST_EVENT_TEXT,          // text: typed characters, UTF-8
    HOST_EVENT_MOUSE_MOVE,    // x, y
    HOST_EVENT_MOUSE_DOWN,    // button, x, y, clicks
    HOST_EVENT_MOUSE_UP,      // button, x, y
    HOST_EVENT_MOUSE_WHEEL,   // y: steps, positive away from the user
    HOST_EVENT_WINDOW_CLOSE,  // the user asks to close the window
    HOST_EVENT_WINDOW_EXPOSE, // the window needs presenting again
    HOST_EVENT_WINDOW_FOCUS,
    HOST_EVENT_WINDOW_BLUR,
    HOST_EVENT_DROP_FILE,     // text: native path, UTF-8
    HOST_EVENT_QUIT,          // the session ends (or the input script says quit)
    HOST_EVENT_WINDOW_RESIZED, // the window's client size changed (a top-level window: by the
                               // user): x, y = new client width, height
    HOST_EVENT_MENU_CHOICE,    // text: a path of menu titles, "File > Open..." (input script "menu"):
                               // the program chooses that item of its drawn menu bar as a user would
    HOST_EVENT_WINDOW_MOVED,   // a child window moved: x, y = its client top-left in its parent
    HOST_EVENT_SCROLL          // a child's scroll bar: button = bar (HOST_SCROLL_HORIZONTAL,
                               // VERTICAL), key = scroll code, x = the thumb's tracking position
} host_event_type;

struct host_window;

typedef struct host_event {
    host_event_type type;
    uint64_t time_ms;            // host clock when it happened
    struct host_window *window;  // the top-level window it belongs to; may be null
    int key;
    unsigned mods;
    int button;
    int clicks;
    int x, y;                    // window coordinates (a child's client coordinates
                                 // once routed)
    char text[256];
} host_event;

// Takes the next event when one is due. On the video thread (host/window.h)
// this also pumps the system's events (SDL) and carries out presents asked
// for by other threads; other threads only read what is queued.
bool host_poll_event(host_event *out);
// Waits up to timeout_ms of host time for an event.
bool host_wait_event(host_event *out, uint64_t timeout_ms);
// Queues an event (from any thread); it is polled after those already queued.
void host_post_event(const host_event *ev);
// Gives back events the taker took but did not use, oldest first: they are
// taken next, before anything still queued, a top-level window's mouse
// events routed afresh through its children (a menu that held the mouse
// may have let go of it meanwhile). For the thread that takes events.
void host_input_give_back(const host_event *evs, size_t count);
// Host time of the next scripted event, or 0 when none is left (a headless
// main loop advances the virtual clock to it); UINT64_MAX while a due
// "wait ready" holds the rest.
uint64_t host_input_next_script_time(void);
// The program tells whether it takes the user's input now (it does until it
// says otherwise). An input script's "wait ready" holds the commands after it
// until the program takes input, has taken every event before it and waits
// in host_wait_event for more; they then move on by the time held. Called on
// the thread that takes the events.
void host_input_set_ready(bool ready);
// The program tells when its own work next falls due, in host time: a timer
// of its own, or now (host_clock_ms() or earlier) while something it posted
// to itself or an event it took still waits for its next frame; UINT64_MAX
// (the start) when nothing is waiting. A "wait ready" also holds while that
// time has come: a program starved by a loaded machine first does what fell
// due meanwhile (and says so again before it next waits), so the script's
// next command never overtakes it. Called on the thread that takes the events,
// before it waits.
void host_input_set_due(uint64_t when);
// Host time at which the loaded input script ends: its last command, or the
// end of the waits written after it (moved on, as its commands are, by the
// time a "wait ready" held them); 0 when no script was loaded. A headless
// run that plays the script to its end lives until then.
uint64_t host_input_script_end_time(void);
// Loads an input script (also done at start from HOST_INPUT). Returns 0, or
// -1 with a message on stderr naming the line that is wrong (nothing loaded).
int host_input_load_script(const char *path);
int host_input_load_script_text(const char *text);

// State mirror.
bool host_key_down(int key);
bool host_mouse_button_down(int button);
void host_mouse_position(int *x, int *y);
// The pointer in the client coordinates of window w (it may lie outside
// them). The mirror keeps the pointer in the coordinates of the top-level
// window its last mouse event came from; for another window the point is
// moved by the difference of the two windows' places on the screen. A null
// w, or a pointer set directly (host_input_set_mouse_position), answers as
// host_mouse_position.
void host_mouse_position_in(const struct host_window *w, int *x, int *y);
unsigned host_modifiers(void);
// Raised (auto-reset) whenever the mirror changes: a key or button goes down
// or up, or the pointer moves. A loop that polls the mirror between its own
// deadlines waits on it so that input wakes it at once.
struct host_signal *host_input_signal(void);
// Tests and the headless back end set the mirror directly.
void host_input_set_key(int key, bool down);
void host_input_set_mouse_button(int button, bool down);
void host_input_set_mouse_position(int x, int y);
// Forgets queued events, the script and the state.
void host_input_reset(void);

// Key names of the input script and logs ("SPACE", "ESCAPE", "A", "F1", ...).
const char *host_key_name(int key);
int host_key_from_name(const char *name);   // HOST_KEY_NONE when unknown
