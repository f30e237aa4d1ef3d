// The event thread: it owns every window, turns the host's input into the
// engine's events (the window procedures), serves the main thread's
// requests, and delivers menu commands by the handshake over the engine lock.
//
// Waits block: the main thread waits for a request on a condition variable,
// the event thread waits for input or a request in the host's event wait,
// and the menu handshake waits on a condition variable that the idle pump
// signals when it lets go of the engine lock.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "host/box.h"
#include "host/charset.h"
#include "host/clock.h"
#include "host/input.h"
#include "host/menu.h"
#include "host/strtab.h"
#include "host/thread.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/pdra.h"
#include "platform/pevt.h"
#include "platform/puti.h"
#include "platform/pwin.h"
#include "platform/seams.h"
#include "platform/wins.h"
#include "platform/wins_prior.h"

namespace {

std::mutex g_m;
std::condition_variable g_cv;

struct Request {
    std::function<void()> run;
    bool done = false;
};
std::vector<Request *> g_requests;   // served in the order they were made

host_thread *g_thread = nullptr;
std::atomic<bool> g_running{false};
std::atomic<bool> g_stop{false};
std::atomic<int32_t> g_passes{0};
std::atomic<bool> g_menu_pending{false};
std::atomic<int32_t> g_app_active{1};
std::atomic<host_window *> g_focus{nullptr};
std::atomic<host_window *> g_frame{nullptr};
Lock g_engine_lock;
std::once_flag g_engine_lock_once;

// Keys held now, by virtual-key code (event thread only): a second down
// without an up is a repeat.
bool g_vk_down[256];

void wake_event_thread() {
    host_event ev{};
    ev.type = HOST_EVENT_NONE;
    host_post_event(&ev);
}

// Runs what the main thread asked for (event thread): the requests made
// before this pass only. One made meanwhile waits for the next pass, so that
// input that fell due is taken first and a main thread that asks again and
// again (a settling loop) never keeps this thread from its input.
void run_requests() {
    std::vector<Request *> batch;
    {
        std::lock_guard<std::mutex> lk(g_m);
        batch.swap(g_requests);
    }
    for (Request *r : batch) {
        r->run();
        {
            std::lock_guard<std::mutex> lk(g_m);
            r->done = true;
        }
        g_cv.notify_all();
    }
}

// Carries out fn on the event thread and waits for it; at once when called
// there, or when the thread does not run (start-up, shut-down, tests).
void request(std::function<void()> fn) {
    if (!g_running.load() || pevt_on_event_thread()) {
        fn();
        return;
    }
    Request r;
    r.run = std::move(fn);
    {
        std::lock_guard<std::mutex> lk(g_m);
        g_requests.push_back(&r);
    }
    wake_event_thread();
    std::unique_lock<std::mutex> lk(g_m);
    g_cv.wait(lk, [&] { return r.done; });
}

void event_thread_main(void *) {
    host_video_claim_thread();
    // Under the lock the starter waits with: stored between its check and
    // its wait, the wake-up would be lost and the start would hang.
    {
        std::lock_guard<std::mutex> lk(g_m);
        g_running.store(true);
    }
    g_cv.notify_all();
    while (!g_stop.load()) {
        host_event ev;
        if (host_wait_event(&ev, UINT64_MAX)) {
            g_passes.fetch_add(1);
            pevt_dispatch_host_event(&ev);
            while (!g_stop.load() && host_poll_event(&ev)) pevt_dispatch_host_event(&ev);
            g_passes.fetch_add(1);
        }
        run_requests();
    }
    run_requests();
}

int32_t modifiers_of(unsigned mods) {
    return ((mods & HOST_MOD_CONTROL) ? EVT_MOD_CONTROL : 0) | ((mods & HOST_MOD_SHIFT) ? EVT_MOD_SHIFT : 0);
}

int32_t button_of(int host_button) {
    switch (host_button) {
    case HOST_BUTTON_LEFT: return 0;
    case HOST_BUTTON_MIDDLE: return 1;
    case HOST_BUTTON_RIGHT: return 2;
    default: return -1;
    }
}

void post_quit() {
    static const uint8_t quit[] = {4, 'q', 'u', 'i', 't'};
    pevt_post_message(nullptr, quit);
}

void post_mouse_button(const host_event *ev, DrawPort *port) {
    int32_t b = button_of(ev->button);
    if (b < 0) return;
    DrawPort *capture = pevt_capture_port();
    EventRecord e;
    std::memset(&e, 0, sizeof e);
    e.port = capture ? capture : port;
    e.kind = ev->type == HOST_EVENT_MOUSE_DOWN ? EVT_MOUSE_DOWN : EVT_MOUSE_UP;
    e.when = puti_get_ticks();
    e.where.v = static_cast<int16_t>(ev->y);
    e.where.h = static_cast<int16_t>(ev->x);
    e.data[0] = modifiers_of(ev->mods);
    e.data[1] = b;
    pevt_post_event(&e);
}

constexpr int32_t k_vk_alt = 18;

bool frame_shows_menu_bar() {
    host_window *frame = g_frame.load();
    const host_menu *bar = frame ? host_window_menu(frame) : nullptr;
    return bar && host_menu_count(bar) > 0;
}

void key_message(const host_event *ev, DrawPort *port) {
    int32_t vk = pevt_vk_from_host_key(ev->key);
    if (!vk) return;
    const bool up = ev->type == HOST_EVENT_KEY_UP;
    // Alt+F12 opens the priorities dialog at any time, also while a script runs.
    if (!up && vk == 123 && (ev->mods & HOST_MOD_ALT)) {
        if (pevt_priority_dialog) pevt_priority_dialog();
        return;
    }
    if (!up) {
        if (int32_t command = pevt_accelerator_command(vk, (ev->mods & HOST_MOD_ALT) ? 1 : 0)) {
            pevt_frame_command(command);
            return;
        }
    }
    const bool repeat = !up && g_vk_down[vk];
    g_vk_down[vk] = !up;
    // Alt belongs to the menu bar while the frame shows one: alone it enters
    // menu mode, with a letter it opens a title, so a title never takes the
    // gesture for a key press of its own. Without a bar (none installed,
    // hidden, full screen) it is a key like any other, named "menu".
    if (vk == k_vk_alt && frame_shows_menu_bar()) return;
    // Keys of the MDI client (no port focused) post no key event but still
    // reach the menu shortcuts.
    pevt_key_event(port, up ? 1 : 0, vk, repeat ? 1 : 0, modifiers_of(ev->mods));
}

} // namespace

void (*pevt_priority_dialog)(void) = nullptr;

bool pevt_on_event_thread(void) { return g_thread && host_thread_is_current(g_thread); }

Lock *pevt_engine_lock(void) {
    std::call_once(g_engine_lock_once, [] { heap_new_lock(&g_engine_lock); });
    return &g_engine_lock;
}

void pevt_start_event_thread(void) {
    if (g_thread) return;
    pevt_engine_lock();
    g_stop.store(false);
    std::memset(g_vk_down, 0, sizeof g_vk_down);
    pevt_deliver_menu_command = [](int32_t id) { pevt_deliver_menu_event(nullptr, EVT_MENU_COMMAND, id); };
    g_thread = host_thread_start("pevt-events", event_thread_main, nullptr);
    if (!g_thread) err_fatal(0, 0, "pevt", 2225);
    std::unique_lock<std::mutex> lk(g_m);
    g_cv.wait(lk, [] { return g_running.load(); });
}

void pevt_stop_event_thread(void) {
    if (!g_thread) return;
    g_stop.store(true);
    wake_event_thread();
    host_thread_join(g_thread);
    g_thread = nullptr;
    g_running.store(false);
    // The display belongs to the main thread again.
    host_video_claim_thread();
}

host_thread *pevt_event_thread_handle(void) { return g_thread; }

host_window *pevt_create_window(const host_window_spec *spec) {
    host_window *w = nullptr;
    request([&] { w = host_window_create(spec); });
    if (!w) err_fatal(0, 0, "pevt", 2126);
    return w;
}

void pevt_destroy_window(host_window *w) {
    if (!w) return;
    // A pending menu delivery is let through first: the engine may be asked
    // to handle it before its window goes.
    Lock *engine = pevt_engine_lock();
    if (g_menu_pending.load() && !pevt_on_event_thread() && heap_lock_held(engine)) {
        EventHook none = nullptr;
        pevt_set_event_hook(none);
        heap_leave_lock(engine);
        wake_event_thread();
        {
            std::unique_lock<std::mutex> lk(g_m);
            g_cv.wait(lk, [] { return !g_menu_pending.load(); });
        }
        heap_enter_lock(engine);
    }
    if (g_focus.load() == w) g_focus.store(nullptr);
    request([&] { host_window_destroy(w); });
}

void pevt_set_focus(host_window *w) {
    request([&] {
        // A floating tool window never takes the focus: it is only raised.
        DrawPort *port = pdra_port_of_window(w);
        if (port && port->kind == PORT_KIND_FLOATING) {
            host_window_raise(w);
            return;
        }
        g_focus.store(w);
        if (w) host_window_activate(w);
    });
}

void pevt_set_cursor(const host_cursor_image *cursor) {
    if (!cursor) return;
    request([&] {
        for (int i = 0; i < host_window_count(); ++i) host_window_set_cursor(host_window_at(i), cursor);
    });
}

void pevt_show_cursor(int32_t show) {
    request([&] {
        for (int i = 0; i < host_window_count(); ++i) host_window_show_cursor(host_window_at(i), show != 0);
    });
}

int32_t pevt_run_on_event_thread(int32_t (*routine)(void *data), void *data) {
    int32_t result = 0;
    request([&] { result = routine(data); });
    return result;
}

host_window *pevt_focus_window(void) { return g_focus.load(); }

bool pevt_wait_engine_idle(void) {
    if (g_menu_pending.exchange(true)) return false;
    // An engine that waits for events with nothing to tick would not reach
    // its idle pump otherwise.
    host_signal_raise(pevt_posted_signal());
    Lock *engine = pevt_engine_lock();
    // The windows stay alive meanwhile: input is taken (a second command or
    // shortcut now is dropped) and requests are served, since the engine may
    // ask for a window before it reaches its idle pump. The idle pump wakes
    // this wait when it lets go of the engine lock.
    //
    // Requests are served before each wait too: the wake-up of one made
    // before this wait began may already have been taken by the loop this
    // delivery runs inside, and the main thread waits for it.
    while (heap_lock_held(engine) && !g_stop.load()) {
        run_requests();
        if (!heap_lock_held(engine)) break;
        host_event ev;
        if (host_wait_event(&ev, UINT64_MAX)) {
            g_passes.fetch_add(1);
            pevt_dispatch_host_event(&ev);
            while (host_poll_event(&ev)) pevt_dispatch_host_event(&ev);
            g_passes.fetch_add(1);
        }
    }
    run_requests();
    return true;
}

void pevt_deliver_menu_event(DrawPort *port, int32_t kind, int32_t command_id) {
    if (!pevt_wait_engine_idle()) return;   // another delivery is pending: dropped
    EventRecord e;
    std::memset(&e, 0, sizeof e);
    e.port = port;
    e.kind = kind;
    e.when = puti_get_ticks();
    e.data[0] = kind == EVT_MENU_COMMAND ? command_id : 0;
    pevt_post_event(&e);
    if (heap_lock_held(pevt_engine_lock())) err_fatal(0, 0, "pevt", 1456);
    {
        std::lock_guard<std::mutex> lk(g_m);
        g_menu_pending.store(false);
    }
    g_cv.notify_all();
}

bool pevt_menu_pending(void) { return g_menu_pending.load(); }
int32_t pevt_thread_passes(void) { return g_passes.load(); }

void pevt_idle_pump(EventHook hook) {
    if (!g_menu_pending.load()) return;
    Lock *engine = pevt_engine_lock();
    pevt_set_event_hook(hook);
    heap_leave_lock(engine);
    wake_event_thread();
    {
        std::unique_lock<std::mutex> lk(g_m);
        g_cv.wait(lk, [] { return !g_menu_pending.load(); });
    }
    heap_enter_lock(engine);
    pevt_set_event_hook(nullptr);
}

void pevt_set_frame_window(host_window *frame) { g_frame.store(frame); }
host_window *pevt_frame_window(void) { return g_frame.load(); }
int32_t pevt_app_active(void) { return g_app_active.load(); }

namespace {
std::atomic<bool (*)(const host_event *)> g_modeless_hook{nullptr};
}  // namespace

void pevt_set_modeless_hook(bool (*hook)(const host_event *event)) { g_modeless_hook.store(hook); }

void pevt_dispatch_host_event(const host_event *ev) {
    if (auto hook = g_modeless_hook.load(); hook && hook(ev)) return;
    host_window *frame = g_frame.load();
    // A key let go while the menu has the keyboard is up all the same, so
    // its next press is a press and not a repeat.
    if (ev->type == HOST_EVENT_KEY_UP)
        if (const int32_t vk = pevt_vk_from_host_key(ev->key)) g_vk_down[vk] = false;
    if (pevt_menu_event(ev)) return;
    DrawPort *port = ev->window ? pdra_port_of_window(ev->window) : nullptr;
    switch (ev->type) {
    case HOST_EVENT_WINDOW_CLOSE:
        if (port)
            pevt_post_kind_event(port, EVT_CLOSE_BOX, 0);
        else if (ev->window == frame || !frame)
            post_quit();
        break;
    case HOST_EVENT_QUIT:
        post_quit();
        break;
    case HOST_EVENT_DROP_FILE: {
        PStringBuffer message;
        if (pevt_open_message_for_path(ev->text, message)) pevt_post_message(nullptr, message);
        break;
    }
    case HOST_EVENT_KEY_DOWN:
    case HOST_EVENT_KEY_UP: {
        // Keys go to the focused engine window; with none, to the MDI client.
        DrawPort *focused = pdra_port_of_window(g_focus.load());
        key_message(ev, focused ? focused : port);
        break;
    }
    case HOST_EVENT_MOUSE_DOWN:
    case HOST_EVENT_MOUSE_UP:
        if (port || pevt_capture_port()) post_mouse_button(ev, port);
        break;
    case HOST_EVENT_MOUSE_MOVE:
        // Only over a client area, and never while the mouse is captured.
        if (port && !pevt_capture_port() && ev->x >= 0 && ev->y >= 0 && ev->x < port->width &&
            ev->y < port->height) {
            if (const host_cursor_image *c = puti_current_cursor())
                host_window_set_cursor(host_window_root(port->window), c);
            EventRecord e;
            std::memset(&e, 0, sizeof e);
            e.port = port;
            e.kind = EVT_MOUSE_MOVED;
            e.when = puti_get_ticks();
            e.where.v = static_cast<int16_t>(ev->y);
            e.where.h = static_cast<int16_t>(ev->x);
            pevt_post_event(&e);
        }
        break;
    case HOST_EVENT_WINDOW_FOCUS:
    case HOST_EVENT_WINDOW_BLUR: {
        const int32_t active = ev->type == HOST_EVENT_WINDOW_FOCUS ? 1 : 0;
        if (port && host_window_parent(port->window)) {
            // A child window's activation: it takes or loses the focus.
            if (active && port->kind != PORT_KIND_FLOATING)
                g_focus.store(ev->window);
            else if (!active && g_focus.load() == ev->window)
                g_focus.store(nullptr);
            pevt_post_id_event(port, EVT_ACTIVATE, active, 0);
            break;
        }
        g_app_active.store(active);
        wins_application_activated(active != 0);
        if (port) pevt_post_id_event(port, EVT_ACTIVATE, active, 0);
        // Floating tool windows look active whenever the application is.
        for (DrawPort *p = pdra_first_port(); p; p = p->next)
            if (p->kind == PORT_KIND_FLOATING && p->window) host_window_set_caption_state(p->window, active);
        break;
    }
    case HOST_EVENT_WINDOW_MOVED:
    case HOST_EVENT_WINDOW_RESIZED:
        if (port) {
            pevt_window_geometry_changed(port, ev->type == HOST_EVENT_WINDOW_RESIZED);
        } else if (ev->window && ev->window == frame && ev->type == HOST_EVENT_WINDOW_RESIZED) {
            // The user sized the frame: its surface follows, then the MDI
            // client and the status bar, and every port reads its geometry again.
            host_window_resize(frame, ev->x, ev->y);
            pwin_paint_frame();
        }
        break;
    case HOST_EVENT_SCROLL:
        if (port) pevt_scroll_window(port, ev->button == HOST_SCROLL_VERTICAL ? 1 : 0, ev->key, ev->x);
        break;
    case HOST_EVENT_WINDOW_EXPOSE:
        if (port && host_window_parent(ev->window)) {
            // A window port that appears is painted: the engine draws all of it.
            EventRecord e;
            std::memset(&e, 0, sizeof e);
            e.port = port;
            e.kind = EVT_UPDATE;
            e.when = puti_get_ticks();
            const Rect all{0, 0, port->height, port->width};
            pevt_set_event_rect(&e, &all);
            pevt_post_event(&e);
        } else if (ev->window) {
            host_window_present(ev->window, nullptr);
        }
        break;
    default: break;
    }
}

void pevt_window_geometry_changed(DrawPort *port, bool resized) {
    host_window *w = port->window;
    if (!w) return;
    if (resized) {
        int width = 0, height = 0;
        host_window_size(w, &width, &height);
        port->width = static_cast<int16_t>(width);
        port->height = static_cast<int16_t>(height);
        // The procedure erases the client area with the class background
        // (black for a maximised document window); the update below asks the
        // engine for all of it again.
        const uint32_t colour = pwin_background_colour(port);
        host_window_set_background(w, colour);
        host_surface *s = host_window_surface(w);
        host_surface_lock(s);
        host_surface_fill_rect(s, nullptr, colour);
        host_surface_unlock(s);
    }
    if (!host_window_visible(w)) return;
    Rect r;
    pwin_get_window_rect(port, &r);
    EventRecord e;
    std::memset(&e, 0, sizeof e);
    e.port = port;
    e.kind = EVT_WINDOW_MOVED;
    e.when = puti_get_ticks();
    pevt_set_event_rect(&e, &r);
    pevt_post_event(&e);
    wins_mark_ports_changed();
    e.kind = EVT_UPDATE;
    pevt_post_event(&e);
}

void pevt_scroll_window(DrawPort *port, int32_t vertical, int32_t code, int32_t track_pos) {
    if (!port || !port->window) return;
    const int bar = vertical ? HOST_SCROLL_VERTICAL : HOST_SCROLL_HORIZONTAL;
    const ScrollState &s = port->scroll;
    const int32_t min = vertical ? s.v_min : s.h_min;
    const int32_t max = vertical ? s.v_max : s.h_max;
    const int32_t line = vertical ? s.v_line : s.h_line;
    const int32_t page = vertical ? s.v_page : s.h_page;
    host_scroll_bar b = host_window_scroll(port->window, bar);
    const int32_t current = b.pos;
    int32_t next = current;
    switch (code) {
    case HOST_SCROLL_LINE_UP: next = current - line; break;
    case HOST_SCROLL_LINE_DOWN: next = current + line; break;
    case HOST_SCROLL_PAGE_UP: next = current - page; break;
    case HOST_SCROLL_PAGE_DOWN: next = current + page; break;
    case HOST_SCROLL_TOP: next = min; break;
    case HOST_SCROLL_BOTTOM: next = max; break;
    case HOST_SCROLL_THUMB_POSITION:
    case HOST_SCROLL_THUMB_TRACK: next = track_pos; break;
    default: break;
    }
    if (next > max) next = max;
    if (next < min) next = min;
    if (next == current) return;
    if (vertical)
        port->scroll.v_pos = static_cast<int16_t>(next);
    else
        port->scroll.h_pos = static_cast<int16_t>(next);
    b.pos = next;
    host_window_set_scroll(port->window, bar, &b);
    pevt_post_kind_event(port, EVT_SCROLLED, 0);
}

void pevt_command_line_note(const char *utf8_text) {
    // Long texts are shortened for the note only; nothing is cut elsewhere.
    std::string shown = utf8_text ? utf8_text : "";
    if (shown.size() > 120) shown = shown.substr(0, 56) + "..." + shown.substr(shown.size() - 56);
    char roman[512];
    host_from_utf8(host_program_charset(), shown.c_str(), shown.size(), roman, sizeof roman, nullptr);
    std::string text = std::string("Command line error: '") + roman;
    char wrapped[1024];
    wins_wrap_text(text.c_str(), wrapped, sizeof wrapped);
    platform_seams.begin_system_dialog();
    host_box_spec spec{host_strtab_caption(), wrapped, HOST_BOX_OK, HOST_BOX_ICON_INFO, 0, g_frame.load()};
    host_box_show(&spec);
    platform_seams.end_system_dialog();
}

bool pevt_open_message_for_path(const char *utf8_path, PString *out) {
    const size_t n = std::strlen(utf8_path);
    bool ok = n > 0;
    for (size_t i = 0; i < n && ok; ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8_path[i]);
        if (c == '"' || c == ':' || c < 0x20 || c == 0x7F) ok = false;
    }
    char roman[1024];
    size_t len = 0;
    if (ok && n < sizeof roman)
        ok = host_from_utf8(HOST_CHARSET_MAC_ROMAN, utf8_path, n, roman, sizeof roman, &len);
    else
        ok = false;
    if (ok && len + 7 > PSTRING_MAX) ok = false;   // open "<path>"
    if (!ok) {
        pevt_command_line_note(utf8_path);
        return false;
    }
    std::memcpy(out + 1, "open \"", 6);
    std::memcpy(out + 7, roman, len);
    out[7 + len] = '"';
    out[0] = static_cast<uint8_t>(len + 7);
    return true;
}
