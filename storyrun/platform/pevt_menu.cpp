// The frame's drawn menu bar on the event thread: mouse and keys open its
// drop-downs, and what the user does there reaches the engine as menu
// events by the handshake over the engine lock, so only while it is idle:
// entering the menu gives EVT_MENU_INIT, and the drop-down opens only after
// that delivery (the engine may rebuild its menus on it); a chosen item
// gives EVT_MENU_COMMAND. A scripted menu choice takes the same road.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/input.h"
#include "host/log.h"
#include "host/menu.h"
#include "host/menubar.h"
#include "host/window.h"
#include "platform/pevt.h"
#include "platform/pwin.h"

namespace {

// Guards the tracker: the event thread works it, the frame's painter reads
// it (also on the event thread, but tests paint from their own).
std::recursive_mutex g_lock;
host_menubar *g_tracker = nullptr;
host_window *g_tracked_frame = nullptr;
// Buttons pressed while the menu took the press (bit per host button): their
// release belongs to the menu too, also once the press ended menu mode, so
// a click beside an open menu reaches no window.
unsigned g_pressed_in_menu = 0;


host_menubar *tracker_for(host_window *frame) {
    if (!g_tracker) g_tracker = host_menubar_create();
    if (frame != g_tracked_frame) {
        host_menubar_close(g_tracker);
        // Input held for the frame that went is dropped with it.
        for (host_event gone; host_menubar_take_leftover(g_tracker, &gone);) {
        }
        if (g_tracked_frame) host_window_hold_mouse(g_tracked_frame, false);
        g_pressed_in_menu = 0;
        g_tracked_frame = frame;
    }
    host_menubar_set_menu(g_tracker, frame ? host_window_menu(frame) : nullptr);
    return g_tracker;
}

unsigned button_bit(int button) { return button > 0 && button < 16 ? 1u << button : 0u; }

// While the menu is in use, and until the buttons pressed in it are let go,
// the frame holds the mouse: its drop-downs lie over the document windows.
void hold_mouse_while_active(host_menubar *mb) {
    if (g_tracked_frame)
        host_window_hold_mouse(g_tracked_frame, host_menubar_active(mb) || g_pressed_in_menu != 0);
}

bool is_mouse(host_event_type t) {
    return t == HOST_EVENT_MOUSE_DOWN || t == HOST_EVENT_MOUSE_UP || t == HOST_EVENT_MOUSE_MOVE ||
           t == HOST_EVENT_MOUSE_WHEEL;
}

std::string log_field(const std::string &text) {
    std::string out(text.size() * 2 + 8, '\0');
    out.resize(host_log_escape(text.c_str(), out.data(), out.size()));
    return out;
}

// Hands back what the tracker held but is not the menu's (input after menu
// mode ended): it is taken next and routed as if the menu had never held
// it. A press handed back is the window's, and so is its release.
void give_back_leftovers(host_menubar *mb) {
    std::vector<host_event> back;
    host_event e;
    while (host_menubar_take_leftover(mb, &e)) {
        if (e.type == HOST_EVENT_MOUSE_DOWN) g_pressed_in_menu &= ~button_bit(e.button);
        back.push_back(e);
    }
    hold_mouse_while_active(mb);
    if (!back.empty()) host_input_give_back(back.data(), back.size());
}

// Tells the engine the menu is opening, then opens the drop-down asked for;
// the input that came meanwhile meets it now (a command title released
// meanwhile is chosen, a click beside the menu closes it).
void enter_menu(void) {
    for (;;) {
        pevt_deliver_menu_event(nullptr, EVT_MENU_INIT, 0);
        host_menubar_result r;
        {
            std::lock_guard<std::recursive_mutex> lk(g_lock);
            host_menubar *mb = tracker_for(pevt_frame_window());
            r = host_menubar_entered(mb);
            give_back_leftovers(mb);
        }
        pwin_repaint_frame();
        if (r.action == HOST_MENUBAR_CHOSEN) pevt_frame_command(static_cast<int32_t>(r.id));
        if (r.action != HOST_MENUBAR_ENTER) return;
    }
}

void scripted_choice(const char *path) {
    host_window *frame = pevt_frame_window();
    std::string outcome;
    uint32_t id = 0;
    bool enabled = false;
    int title = -1;
    if (!frame || !host_window_menu(frame)) {
        outcome = "no menu bar";
    } else {
        // Opening the menu comes first, as a click on its title would.
        {
            std::lock_guard<std::recursive_mutex> lk(g_lock);
            host_menubar *mb = tracker_for(frame);
            host_menubar_close(mb);
            give_back_leftovers(mb);
        }
        pevt_deliver_menu_event(nullptr, EVT_MENU_INIT, 0);
        if (!host_menubar_find_path(host_window_menu(frame), path, &id, &enabled, &title)) outcome = "not found";
        else if (!enabled) outcome = "disabled";
        else outcome = std::to_string(id);
    }
    host_log_write(("menu\t" + log_field(path) + "\t" + outcome).c_str());
    if (outcome == "not found" || outcome == "no menu bar") {
        if (host_test_mode()) host_test_failure("the input script chose a menu item that is not there");
        return;
    }
    if (enabled) pevt_frame_command(static_cast<int32_t>(id));
}

} // namespace

namespace {
std::atomic<void (*)(void)> console_command{nullptr};
}  // namespace

void pevt_set_console_command(void (*command)(void)) { console_command.store(command); }

void pevt_frame_command(int32_t id) {
    if (id == 65534) {
        if (void (*command)(void) = console_command.load()) {
            command();
            return;
        }
    }
    if (id >= 65520 && id <= 65534) return;   // the system's own commands
    if (id == 65535) {
        if (pevt_priority_dialog) pevt_priority_dialog();
        return;
    }
    pevt_deliver_menu_event(nullptr, EVT_MENU_COMMAND, id);
}

bool pevt_menu_event(const host_event *ev) {
    host_window *frame = pevt_frame_window();
    if (!frame) return false;
    if (ev->type == HOST_EVENT_MENU_CHOICE) {
        scripted_choice(ev->text);
        return true;
    }
    host_menubar_result r{};
    {
        std::lock_guard<std::recursive_mutex> lk(g_lock);
        host_menubar *mb = tracker_for(frame);
        const bool elsewhere = ev->window && ev->window != frame;
        if (ev->type == HOST_EVENT_MOUSE_UP && (g_pressed_in_menu & button_bit(ev->button)) &&
            !host_menubar_active(mb)) {
            r.consumed = true;   // the release of a press that closed the menu
        } else if (is_mouse(ev->type) && elsewhere) {
            // Menu mode holds the mouse: a press in another window only
            // closes the menu.
            if (!host_menubar_active(mb)) return false;
            r.consumed = true;
            if (ev->type == HOST_EVENT_MOUSE_DOWN) {
                host_menubar_close(mb);
                r.repaint = true;
                r.action = HOST_MENUBAR_CLOSED;
            }
        } else if ((ev->type == HOST_EVENT_WINDOW_BLUR || ev->type == HOST_EVENT_WINDOW_CLOSE) && elsewhere) {
            return false;
        } else {
            r = host_menubar_handle_event(mb, ev);
        }
        if (ev->type == HOST_EVENT_MOUSE_DOWN && r.consumed) g_pressed_in_menu |= button_bit(ev->button);
        if (ev->type == HOST_EVENT_MOUSE_UP) g_pressed_in_menu &= ~button_bit(ev->button);
        give_back_leftovers(mb);
    }
    if (r.repaint) pwin_repaint_frame();
    if (r.action == HOST_MENUBAR_ENTER) enter_menu();
    else if (r.action == HOST_MENUBAR_CHOSEN) pevt_frame_command(static_cast<int32_t>(r.id));
    return r.consumed;
}

void pevt_menu_paint(host_surface *s) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    host_menubar_paint(tracker_for(pevt_frame_window()), s);
}

host_menubar *pevt_menu_tracker(void) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    return tracker_for(pevt_frame_window());
}
