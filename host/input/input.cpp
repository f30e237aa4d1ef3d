// The event queue and the key and button state mirror.
#include "host/input.h"

#include <algorithm>
#include <atomic>
#include <strings.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "host/clock.h"
#include "host/thread.h"
#include "host/window.h"
#include "../core/internal.h"

namespace {

// Events from any producer are queued under one lock, passed through the window tree and handed
// out one at a time. A raw event goes into g_queue; take() pops it, updates the key, button and
// pointer mirror, and routes it into g_routed, from which polling returns it. Waiting is a loop
// around polling that sleeps until a post, a scripted time or the deadline. State queries read the
// atomics without the lock, so a queued event does not show in them until it has been popped. The
// last part translates key codes to names and back.
std::mutex g_mutex;
std::deque<host_event> g_queue;
// Raised for each queued event to wake host_wait_event; g_changed instead reports mirror updates
// and is handed out by host_input_signal.
host_signal *g_posted = host_signal_create(false);
host_signal *g_changed = host_signal_create(false);

std::atomic<bool> g_keys[HOST_KEY_COUNT];
// Buttons count from 1 to 3; the range checks leave slot 0 unused.
std::atomic<bool> g_buttons[4];
std::atomic<int> g_mouse_x{0}, g_mouse_y{0};
// The top-level window whose coordinates the pointer is kept in; null when
// unknown (an event without a window, or a position set directly).
std::atomic<const host_window *> g_mouse_window{nullptr};

void mirror(const host_event &ev) {
    switch (ev.type) {
    case HOST_EVENT_KEY_DOWN:
    case HOST_EVENT_KEY_UP:
        if (ev.key > 0 && ev.key < HOST_KEY_COUNT) g_keys[ev.key].store(ev.type == HOST_EVENT_KEY_DOWN);
        break;
    case HOST_EVENT_MOUSE_DOWN:
    case HOST_EVENT_MOUSE_UP:
        // An out-of-range button changes no button state, but the pointer position below is still
        // recorded.
        if (ev.button > 0 && ev.button < 4) g_buttons[ev.button].store(ev.type == HOST_EVENT_MOUSE_DOWN);
        g_mouse_x.store(ev.x);
        g_mouse_y.store(ev.y);
        g_mouse_window.store(ev.window);
        break;
    case HOST_EVENT_MOUSE_MOVE:
        g_mouse_x.store(ev.x);
        g_mouse_y.store(ev.y);
        g_mouse_window.store(ev.window);
        break;
    default: return;
    }
    host_signal_raise(g_changed);
}

// Routed events waiting to be taken: one raw event of a top-level window
// may become several (an activation before the click it came with).
std::deque<host_event> g_routed;

// Loops because routing may turn a raw event into nothing, in which case the next one is tried. If
// a click routes into an activation and a click, the second pass returns the activation and the
// next call returns the click without touching g_queue.
bool take(host_event *out) {
    for (;;) {
        host_event raw;
        {
            std::lock_guard<std::mutex> lk(g_mutex);
            if (!g_routed.empty()) {
                *out = g_routed.front();
                g_routed.pop_front();
                return true;
            }
            if (g_queue.empty()) return false;
            raw = g_queue.front();
            g_queue.pop_front();
            // The mirror keeps the pointer in the top-level window's pixels.
            mirror(raw);
        }
        // Into the window tree, without the queue's lock: routing moves and
        // resizes child windows, which posts their events.
        std::vector<host_event> routed;
        host_window_route(raw, routed);
        // Another thread may have run since the first locked section, so the results go behind
        // whatever g_routed holds now.
        std::lock_guard<std::mutex> lk(g_mutex);
        for (const host_event &e : routed) g_routed.push_back(e);
    }
}

// Set while this thread is inside host_wait_event.
thread_local bool t_waiting = false;

}  // namespace

// The flag is per thread. The script's ready gate reads it while host_poll_event feeds the script,
// so a program that only polls does not open the gate.
bool host_input_program_waits(void) { return t_waiting; }

// Both lists count: g_queue can be drained while parts of a split event still wait in g_routed.
bool host_input_queue_is_empty(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_queue.empty() && g_routed.empty();
}

void host_input_queue_system_event(const host_event *ev) {
    host_event e = *ev;
    // A time of zero means unstamped; script events arrive with their due time already set.
    if (e.time_ms == 0) e.time_ms = host_clock_ms();
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        g_queue.push_back(e);
    }
    // Raised after the lock is released, so a woken thread does not run straight into a held
    // mutex.
    host_signal_raise(g_posted);
}

void host_input_forget_window(const host_window *w) {
    std::lock_guard<std::mutex> lk(g_mutex);
    const host_window *expected = w;
    // Clears the pointer's window only if it is still w; the coordinates stay. The pointer w is
    // compared here, never followed.
    g_mouse_window.compare_exchange_strong(expected, nullptr);
    auto gone = [w](const host_event &e) { return e.window == w; };
    g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(), gone), g_queue.end());
    g_routed.erase(std::remove_if(g_routed.begin(), g_routed.end(), gone), g_routed.end());
}

// Puts events back ahead of everything waiting, in their given order: returning A and B while C
// waits yields A, B, C. They skip g_queue, so they are not mirrored a second time.
void host_input_give_back(const host_event *evs, size_t count) {
    if (!evs || count == 0) return;
    // Routed without the queue's lock, as take() does.
    std::vector<host_event> routed;
    for (size_t i = 0; i < count; ++i) host_window_route(evs[i], routed);
    std::lock_guard<std::mutex> lk(g_mutex);
    g_routed.insert(g_routed.begin(), routed.begin(), routed.end());
}

void host_post_event(const host_event *ev) {
    if (!ev) return;
    host_input_queue_system_event(ev);
    // The signal reaches threads asleep on g_posted; the video thread sleeps in the driver and
    // needs this wake.
    host_video_driver_current()->wake();
}

bool host_poll_event(host_event *out) {
    // Only the video thread talks to the display; elsewhere the queue alone
    // is read (headless input needs no display and is fed from any thread).
    if (host_video_is_thread()) {
        host_video_run_asked();
        host_window_run_pending();
        // Pumping comes before take(), so an event it queues can be returned by this same call.
        host_video_driver_current()->pump_events();
    } else if (host_is_headless()) {
        host_input_feed_script();
    }
    return take(out);
}

bool host_wait_event(host_event *out, uint64_t timeout_ms) {
    struct Waiting {
        // The earlier value is restored on every return path, so a nested wait does not clear the
        // flag of the outer one.
        bool was = t_waiting;
        Waiting() { t_waiting = true; }
        ~Waiting() { t_waiting = was; }
    } waiting;
    const host_video_driver *drv = host_video_driver_current();
    uint64_t start = host_clock_ms();
    // Saturates instead of wrapping, which would put the deadline in the past. From a start of
    // 1000, a timeout of 50 gives 1050 and UINT64_MAX stays UINT64_MAX.
    uint64_t deadline = timeout_ms > UINT64_MAX - start ? UINT64_MAX : start + timeout_ms;
    for (;;) {
        if (host_poll_event(out)) return true;
        uint64_t now = host_clock_ms();
        if (now >= deadline) return false;
        if (host_is_headless()) {
            // Sleep until something is posted, the next scripted event is due
            // or the deadline passes (on the virtual clock the owner's wait
            // moves time on to that moment at once).
            uint64_t until = deadline;
            uint64_t next = host_input_next_script_time();
            // Zero means no script is pending; a gate that holds reports UINT64_MAX, which never
            // shortens the wait.
            if (next && next < until) until = next;
            host_signal_wait_until(g_posted, until);
        } else if (host_video_is_thread()) {
            // A scripted event that falls due wakes the wait too.
            uint64_t until = deadline;
            uint64_t next = host_input_next_script_time();
            // An overdue time is clamped to now, which makes the wait below 1. With now 500 and
            // deadline 900, next 620 waits 120 and next 450 waits 1.
            if (next && next < until) until = next > now ? next : now;
            drv->wait_system_event(until > now ? until - now : 1);
        } else {
            host_signal_wait_until(g_posted, deadline);
        }
    }
}

// The range test must come first, since it guards the array index.
bool host_key_down(int key) { return key > 0 && key < HOST_KEY_COUNT && g_keys[key].load(); }
bool host_mouse_button_down(int button) { return button > 0 && button < 4 && g_buttons[button].load(); }

void host_mouse_position(int *x, int *y) {
    if (x) *x = g_mouse_x.load();
    if (y) *y = g_mouse_y.load();
}

namespace {
// A window's client top-left on the screen: a child's place is kept in its
// parent's client pixels.
void screen_place(const host_window *w, int *x, int *y) {
    *x = *y = 0;
    // Sums positions up to the root: a child at (10, 20) in a window at (100, 50) gives (110, 70).
    for (; w; w = host_window_parent(w)) {
        int px = 0, py = 0;
        host_window_position(w, &px, &py);
        *x += px;
        *y += py;
    }
}
}  // namespace

void host_mouse_position_in(const host_window *w, int *x, int *y) {
    int px = g_mouse_x.load(), py = g_mouse_y.load();
    const host_window *from = g_mouse_window.load();
    // Without both windows known, the stored position is returned unchanged.
    if (w && from && from != w) {
        int fx, fy, wx, wy;
        screen_place(from, &fx, &fy);
        screen_place(w, &wx, &wy);
        // Goes through screen coordinates: x 5 in a window at 110 becomes 15 in one at 100.
        px += fx - wx;
        py += fy - wy;
    }
    if (x) *x = px;
    if (y) *y = py;
}

// Built from the mirror, so it reflects key events already taken, not the mods field of an event.
unsigned host_modifiers(void) {
    return (host_key_down(HOST_KEY_SHIFT) ? unsigned(HOST_MOD_SHIFT) : 0u) | (host_key_down(HOST_KEY_CONTROL) ? unsigned(HOST_MOD_CONTROL) : 0u) |
           (host_key_down(HOST_KEY_ALT) ? unsigned(HOST_MOD_ALT) : 0u);
}

host_signal *host_input_signal(void) { return g_changed; }

// Changes the mirror directly; no event is queued.
void host_input_set_key(int key, bool down) {
    if (key <= 0 || key >= HOST_KEY_COUNT) return;
    g_keys[key].store(down);
    host_signal_raise(g_changed);
}

void host_input_set_mouse_button(int button, bool down) {
    if (button <= 0 || button >= 4) return;
    g_buttons[button].store(down);
    host_signal_raise(g_changed);
}

void host_input_set_mouse_position(int x, int y) {
    g_mouse_x.store(x);
    g_mouse_y.store(y);
    // With no window recorded, host_mouse_position_in gives these numbers back as they are for any
    // window.
    g_mouse_window.store(nullptr);
}

void host_input_clear_script(void);

void host_input_reset(void) {
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        g_queue.clear();
        g_routed.clear();
    }
    // Must run after the queue's lock is released. The script has its own mutex, and its ready
    // gate takes the queue's lock while holding that one; nesting them the other way here could
    // deadlock.
    host_input_clear_script();
    for (auto &k : g_keys) k.store(false);
    for (auto &b : g_buttons) b.store(false);
    g_mouse_x.store(0);
    g_mouse_y.store(0);
    g_mouse_window.store(nullptr);
}

namespace {
struct KeyName {
    int key;
    const char *name;
};
// Searched in order by both lookups, before single characters are considered.
const KeyName kNames[] = {
    {HOST_KEY_BACKSPACE, "BACKSPACE"}, {HOST_KEY_TAB, "TAB"}, {HOST_KEY_RETURN, "RETURN"},
    {HOST_KEY_ESCAPE, "ESCAPE"}, {HOST_KEY_SPACE, "SPACE"}, {HOST_KEY_DELETE, "DELETE"},
    {HOST_KEY_LEFT, "LEFT"}, {HOST_KEY_RIGHT, "RIGHT"}, {HOST_KEY_UP, "UP"}, {HOST_KEY_DOWN, "DOWN"},
    {HOST_KEY_HOME, "HOME"}, {HOST_KEY_END, "END"}, {HOST_KEY_PAGE_UP, "PAGEUP"},
    {HOST_KEY_PAGE_DOWN, "PAGEDOWN"}, {HOST_KEY_INSERT, "INSERT"}, {HOST_KEY_SHIFT, "SHIFT"},
    {HOST_KEY_CONTROL, "CONTROL"}, {HOST_KEY_ALT, "ALT"},
    {HOST_KEY_F1, "F1"}, {HOST_KEY_F2, "F2"}, {HOST_KEY_F3, "F3"}, {HOST_KEY_F4, "F4"},
    {HOST_KEY_F5, "F5"}, {HOST_KEY_F6, "F6"}, {HOST_KEY_F7, "F7"}, {HOST_KEY_F8, "F8"},
    {HOST_KEY_F9, "F9"}, {HOST_KEY_F10, "F10"}, {HOST_KEY_F11, "F11"}, {HOST_KEY_F12, "F12"},
    {HOST_KEY_F13, "F13"}, {HOST_KEY_F14, "F14"}, {HOST_KEY_F15, "F15"}, {HOST_KEY_F16, "F16"},
    {HOST_KEY_F17, "F17"}, {HOST_KEY_F18, "F18"}, {HOST_KEY_F19, "F19"}, {HOST_KEY_F20, "F20"},
    {HOST_KEY_F21, "F21"}, {HOST_KEY_F22, "F22"}, {HOST_KEY_F23, "F23"}, {HOST_KEY_F24, "F24"},
    {HOST_KEY_KP_0, "NUMPAD0"}, {HOST_KEY_KP_1, "NUMPAD1"}, {HOST_KEY_KP_2, "NUMPAD2"},
    {HOST_KEY_KP_3, "NUMPAD3"}, {HOST_KEY_KP_4, "NUMPAD4"}, {HOST_KEY_KP_5, "NUMPAD5"},
    {HOST_KEY_KP_6, "NUMPAD6"}, {HOST_KEY_KP_7, "NUMPAD7"}, {HOST_KEY_KP_8, "NUMPAD8"},
    {HOST_KEY_KP_9, "NUMPAD9"}, {HOST_KEY_KP_MULTIPLY, "MULTIPLY"}, {HOST_KEY_KP_ADD, "ADD"},
    {HOST_KEY_KP_SEPARATOR, "SEPARATOR"}, {HOST_KEY_KP_SUBTRACT, "SUBTRACT"}, {HOST_KEY_KP_DECIMAL, "DECIMAL"},
    {HOST_KEY_KP_DIVIDE, "DIVIDE"}, {HOST_KEY_PAUSE, "PAUSE"}, {HOST_KEY_CAPS_LOCK, "CAPSLOCK"},
    {HOST_KEY_NUM_LOCK, "NUMLOCK"}, {HOST_KEY_SCROLL_LOCK, "SCROLLLOCK"}, {HOST_KEY_LEFT_WIN, "LWIN"},
    {HOST_KEY_RIGHT_WIN, "RWIN"}, {HOST_KEY_MENU, "APPS"}, {HOST_KEY_PRINT_SCREEN, "PRINTSCREEN"},
    {HOST_KEY_HELP, "HELP"}, {HOST_KEY_CLEAR, "CLEAR"}, {HOST_KEY_SELECT, "SELECT"},
    {HOST_KEY_EXECUTE, "EXECUTE"},
};
// Holds one-character names; the next such lookup on the same thread overwrites it, so callers
// that keep a name must copy it.
thread_local char t_name[2];
}  // namespace

const char *host_key_name(int key) {
    for (const KeyName &k : kNames)
        if (k.key == key) return k.name;
    // Codes 33 to 126 name themselves, except lowercase letters, which host_key_from_name never
    // returns either.
    if (key > 32 && key < 127 && !(key >= 'a' && key <= 'z')) {
        t_name[0] = static_cast<char>(key);
        t_name[1] = 0;
        return t_name;
    }
    return "NONE";
}

// Matching ignores case. Null, empty and unknown names give HOST_KEY_NONE, which the script parser
// reports as an error.
int host_key_from_name(const char *name) {
    if (!name || !*name) return HOST_KEY_NONE;
    for (const KeyName &k : kNames)
        if (strcasecmp(k.name, name) == 0) return k.key;
    if (strcasecmp(name, "CTRL") == 0) return HOST_KEY_CONTROL;
    if (strcasecmp(name, "ESC") == 0) return HOST_KEY_ESCAPE;
    if (strcasecmp(name, "ENTER") == 0) return HOST_KEY_RETURN;
    if (name[1] == 0 && name[0] > 32 && name[0] < 127) {
        char c = name[0];
        // Letters fold to uppercase codes: "q" is 113 - 97 + 65 = 81, the code of 'Q'.
        return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    }
    return HOST_KEY_NONE;
}
