#pragma once
// The engine main: start-up of every service in a fixed order, the outer
// loop that opens a boot file and plays it until the title quits or asks to
// restart, the inner loop (the engine's heartbeat) that gives the engine
// windows their idle turn and routes queued window events to them, and the
// way down.
#include <cstdint>

#include "platform/types.h"

struct DrawPort;
struct EventRecord;

// Window event codes: the first argument of every engine-window handler.
enum : int16_t {
    WEV_MOUSE_DOWN = 0,
    WEV_UPDATE = 1,
    WEV_KEY_DOWN = 2,
    WEV_ACTIVATE = 3,
    WEV_CLOSE_BOX = 4,
    WEV_BEGIN_DRAWING = 5,
    WEV_END_DRAWING = 6,
    WEV_MOVED = 7,
    WEV_NULL = 8,
    WEV_IDLE = 9,
    WEV_MOUSE_MOVED = 10,
    WEV_MENU_COMMAND = 12,
    WEV_KEY_REPEAT = 14,
    WEV_KEY_UP = 16,
    WEV_MOUSE_UP = 17,
};

// Routing kinds kept in word 3 of a window's WindowInfo.
enum : int16_t { MAIN_WINDOW_STAGE = 1, MAIN_WINDOW_MESSAGES = 2, MAIN_WINDOW_DEBUGGER = 3 };

// Ticks without an event after which null events go to the windows.
enum { MAIN_NULL_EVENT_TICKS = 30 };

// The steps of engine parts that are not part of this program yet (the
// message console, the debugger, the CD-to-disk file cache, plug-ins, the
// network session, walks), called at their place in the order. Every one
// may be null (nothing to do). Window handlers answer like an engine-window
// handler. The stage view, the depth mask and the object kinds are not here:
// the engine reaches them through rave_services and sprite_services
// (platform/services.h) and the close and dispose steps of runt.h.
struct MainHooks {
    // start-up
    void (*message_window_open)();
    void (*debugger_window_open)();
    void (*disk_cache_start)();
    void (*script_menus_start)();
    // a boot file's run
    void (*network_close)();
    void (*plugins_load)();
    void (*plugins_unload)();
    void (*walks_clear)();
    void (*walks_stop)();
    void (*file_lists_free)();
    // shutdown
    void (*script_menus_free)();
    void (*disk_cache_free)();
    void (*message_window_free)();
    void (*debugger_free)();
    void (*message_window_close)();
    void (*debugger_window_close)();
    // the windows of the message console and the debugger, by routing kind
    int32_t (*message_window_event)(DrawPort *port, int16_t code, intptr_t argument);
    int32_t (*debugger_window_event)(DrawPort *port, int16_t code, intptr_t argument);
    DrawPort *(*message_port)();
    DrawPort *(*debugger_port)();
    // The tick by which the message window wants its next idle turn (its
    // caret's blink), or 0 when it needs none.
    Ticks (*message_next_turn)();
    // script menus: the item text of a command (0, or the script error), and
    // putting the menu bar in place again before a menu is shown
    int16_t (*menu_item_of_command)(int32_t command_id, uint8_t *text);
    void (*menu_reinstall)();
};
extern MainHooks main_hooks;

// Called with the name of every start-up, boot and shutdown step as it runs
// (tests record the order).
extern void (*main_trace)(const char *step);
void main_step(const char *step);
// Called with every event the main loop takes (the --event-log switch).
extern void (*main_event_log)(const EventRecord *event);

// The engine's whole life on the main thread; returns when it ends.
void main_run_engine();
// Installs every subsystem once, in order: the script core's handlers, the
// engine's own statements and functions, then the world objects, the stage
// view and the panorama renderer (their tables and handlers). The engine's
// start-up calls it; a later start (a second engine run) installs nothing
// again.
void main_install_subsystems();
// After main_run_engine: true when closing the files at the end failed to
// write some changes (the title's files are whole, with their last good
// records).
bool main_changes_lost();
// After main_run_engine: true when the boot file named last (command line,
// drop, `open` message or dialog) could not be opened and none was since.
bool main_named_boot_unopened();
// Calls the handler of the window's routing kind; another kind gives
// kind - 3 and does nothing.
int32_t main_route_window_event(DrawPort *window, int16_t code, intptr_t argument);
int32_t main_route_menu_command(int32_t command_id);
void main_begin_window_drawing(DrawPort *window, const Rect *clip);
void main_end_window_drawing(DrawPort *window);
int32_t main_event_hook(EventRecord *event);
void main_handle_message_event(const uint8_t *text);
void main_display_rect(Rect *out);
// The no-clip rectangle that ending drawing restores.
extern const Rect main_no_clip;

// The modifier keys (EVT_MOD_ bits) of the event being handed to a window
// now; the handlers of the console and the debugger read them.
int32_t main_event_modifiers();
void main_note_event_modifiers(const EventRecord *event);

// Inner-loop passes since the engine started (tests count them over
// virtual time to tell that the loop waits).
int64_t main_pass_count();
