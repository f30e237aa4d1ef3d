// Modeless forms (see host/dialog.h): a window of widgets that stays up while
// the program works, painted when the program changes it and fed the events
// of its window; headless, a scripted press of its cancel button after a
// number of updates.
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

#include "host/dialog.h"
#include "host/host.h"
#include "host/input.h"
#include "host/log.h"
#include "host/widgets.h"
#include "host/window.h"
#include "../core/internal.h"

// Keeps a form up while the program goes on working. Opening creates the window or, headless,
// takes a scripted update count instead; the caller then reports updates, passes in events and
// polls for a pressed button. Presses from the widgets, the window's close button and the script
// all end in the one field pressed, which holds the latest until it is taken. The widgets remain
// the caller's: they must stay valid while the handle is in use, and closing does not destroy
// them.
struct host_modeless {
    host_widgets *widgets = nullptr;
    host_window *window = nullptr;
    int cancel_id = 0;
    int press_after = -1;   // headless: the update that presses cancel, -1 never
    int updates = 0;
    int pressed = 0;
};

namespace {

std::mutex g_mutex;
std::deque<int> g_presses;

std::string field(const std::string &utf8) {
    std::string out(utf8.size() * 2 + 8, '\0');
    size_t n = host_log_escape(utf8.c_str(), out.data(), out.size());
    // The returned length leaves out the terminator, so a result exactly as long as the buffer
    // needs the larger one too.
    if (n >= out.size()) {
        out.assign(n + 1, '\0');
        host_log_escape(utf8.c_str(), out.data(), out.size());
    }
    out.resize(n);
    return out;
}

void paint(host_modeless *m) {
    // There is no window when headless or when creating it failed; updates are still counted then.
    if (!m->window) return;
    host_surface *s = host_window_lock_surface(m->window);
    host_widgets_paint(m->widgets, s);
    host_window_unlock_surface(m->window);
    host_window_present(m->window, nullptr);
}

} // namespace

// Returns null unless the spec has a form with widgets. The form's on_event is not called from
// here; the caller polls host_modeless_take_pressed instead.
host_modeless *host_modeless_open(const host_dialog_spec *spec, int cancel_id) {
    host_ensure_started();
    if (!spec || !spec->form || !spec->form->widgets) return nullptr;
    auto *m = new host_modeless;
    m->widgets = spec->form->widgets;
    m->cancel_id = cancel_id;
    const std::string title = field(host_utf8(spec->title ? spec->title : ""));
    const std::string prompt = field(host_utf8(spec->prompt ? spec->prompt : ""));
    if (host_is_headless()) {
        bool scripted = false;
        {
            std::lock_guard<std::mutex> lk(g_mutex);
            if (!g_presses.empty()) {
                m->press_after = g_presses.front();
                g_presses.pop_front();
                scripted = true;
            }
        }
        const std::string what = scripted ? "cancel after " + std::to_string(m->press_after) : std::string("open");
        const std::string line = "dialog\tmodeless\t" + title + "\t" + prompt + "\t" + what + "\t" +
                                 (scripted ? "scripted" : "unanswered");
        host_log_write(line.c_str());
        fprintf(stderr, "%s: modeless dialog \"%s\": %s\n", host_program_name(), title.c_str(), what.c_str());
        return m;
    }
    const host_dialog_form *f = spec->form;
    host_window_spec ws{spec->title, HOST_WINDOW_POS_CENTERED, HOST_WINDOW_POS_CENTERED, f->width, f->height, 0,
                        nullptr, nullptr};
    if (spec->owner) {
        int ox = 0, oy = 0, ow = 0, oh = 0;
        host_window_position(spec->owner, &ox, &oy);
        host_window_size(spec->owner, &ow, &oh);
        // Centres the form over its owner: an owner at 100 that is 800 wide and a form 300 wide
        // give 100 + 500 / 2 = 350.
        ws.x = ox + (ow - f->width) / 2;
        ws.y = oy + (oh - f->height) / 2;
    }
    m->window = host_window_create(&ws);
    const std::string line = "dialog\tmodeless\t" + title + "\t" + prompt + "\topen\tuser";
    host_log_write(line.c_str());
    paint(m);
    return m;
}

void host_modeless_update(host_modeless *m) {
    if (!m) return;
    ++m->updates;
    // With 3 queued, the third update presses cancel; 0 and 1 both press on the first. Going back
    // to -1 makes it fire once, so a press already taken does not return.
    if (m->press_after >= 0 && m->updates >= m->press_after) {
        m->pressed = m->cancel_id;
        m->press_after = -1;
    }
    paint(m);
}

bool host_modeless_handle_event(host_modeless *m, const host_event *ev) {
    // False tells the caller that the event was not for this form.
    if (!m || !m->window || !ev || ev->window != m->window) return false;
    if (ev->type == HOST_EVENT_WINDOW_CLOSE) {
        // Closing only counts as pressing cancel; the window stays until host_modeless_close.
        m->pressed = m->cancel_id;
        return true;
    }
    bool repaint = ev->type == HOST_EVENT_WINDOW_EXPOSE;
    if (const int pressed = host_widgets_handle_event(m->widgets, ev, &repaint)) m->pressed = pressed;
    // Changes are drained and dropped, since only presses are reported to the caller.
    while (host_widgets_take_change(m->widgets)) {}
    if (repaint) paint(m);
    return true;
}

int host_modeless_take_pressed(host_modeless *m) {
    if (!m) return 0;
    // Reading clears the press, so it is reported once; of two presses between calls only the
    // later is seen.
    const int p = m->pressed;
    m->pressed = 0;
    return p;
}

host_window *host_modeless_window(const host_modeless *m) { return m ? m->window : nullptr; }

void host_modeless_close(host_modeless *m) {
    if (!m) return;
    if (m->window) host_window_destroy(m->window);
    delete m;
}

void host_modeless_script_push(int cancel_after_updates) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_presses.push_back(cancel_after_updates);
}

void host_modeless_script_clear(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_presses.clear();
}
