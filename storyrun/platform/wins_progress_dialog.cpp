// The "Progress" dialog: modeless, owned by the main window, on the event
// thread. The event thread hands it the events of its window; Cancel (or
// closing it) raises a flag the copying code reads between blocks.
#include <atomic>
#include <mutex>
#include <string>

#include "host/dialog.h"
#include "host/host.h"
#include "host/widgets.h"
#include "platform/pevt.h"
#include "platform/pwin.h"
#include "platform/seams.h"
#include "platform/wins_progress.h"

// Shows the copy progress box and carries a Cancel press back to the copying code. Opening builds
// the widgets, creates the form on the event thread, then publishes the dialog in g_open and
// installs take_event as the hook. Setting a position redraws through the event thread; that path
// and take_event both raise the atomic flag that the caller polls. Closing undoes the setup and
// frees the object, so the pointer must not be used afterwards.
struct WinsProgress {
    host_widgets *widgets = nullptr;
    host_modeless *form = nullptr;
    std::atomic<bool> cancelled{false};
    int drawn_width = -1;
};

namespace {

// The dialog that takes events now (one at a time).
std::atomic<WinsProgress *> g_open{nullptr};

// Layout units become pixels by 3/2 across and 13/8 down, with the fraction cut off: px(113) is
// 339 / 2 = 169 and py(7) is 91 / 8 = 11.
int px(int units) { return units * 3 / 2; }
int py(int units) { return units * 13 / 8; }

host_widget_spec widget(host_widget_kind kind, int id, int x, int y, int w, int h, const char *text,
                        unsigned flags = 0) {
    return host_widget_spec{kind, id, host_rect{px(x), py(y), px(w), py(h)}, text, {}, HOST_COLOUR_TEXT, flags};
}

// Runs on the event thread.
bool take_event(const host_event *ev) {
    WinsProgress *p = g_open.load();
    if (!p || !host_modeless_handle_event(p->form, ev)) return false;
    if (host_modeless_take_pressed(p->form) == WINS_PROGRESS_CANCEL) p->cancelled.store(true);
    return true;
}

// The call record sits on this stack frame, so the routine has to finish before
// pevt_run_on_event_thread returns. Routines are plain function pointers and cannot capture, which
// is why the dialog travels as an argument.
void on_event_thread(void (*routine)(WinsProgress *p), WinsProgress *p) {
    struct Call {
        void (*routine)(WinsProgress *);
        WinsProgress *p;
    } call{routine, p};
    pevt_run_on_event_thread(
        [](void *data) -> int32_t {
            Call *c = static_cast<Call *>(data);
            c->routine(c->p);
            return 0;
        },
        &call);
}

} // namespace

WinsProgress *wins_progress_open(const char *file_text) {
    auto *p = new WinsProgress;
    p->widgets = host_widgets_create(HOST_COLOUR_FACE);
    const host_widget_spec specs[] = {
        widget(HOST_WIDGET_LABEL, 1000, 8, 7, 260, 8,
               "Storyloom is now copying files from the CD to your local hard drive"),
        widget(HOST_WIDGET_LABEL, 1001, 8, 16, 260, 8, "for better performance. "),
        widget(HOST_WIDGET_LABEL, 1002, 8, 25, 260, 8, "Hit 'Cancel' to abort this operation and run from CD"),
        widget(HOST_WIDGET_LABEL, WINS_PROGRESS_FILE, 8, 40, 260, 8, file_text ? file_text : ""),
        widget(HOST_WIDGET_PROGRESS, WINS_PROGRESS_BAR, 8, 52, 260, 10, ""),
        widget(HOST_WIDGET_BUTTON, WINS_PROGRESS_CANCEL, 113, 68, 50, 14, "Cancel", HOST_WIDGET_CANCEL | HOST_WIDGET_DEFAULT),
    };
    for (const host_widget_spec &s : specs) host_widgets_add(p->widgets, &s);
    platform_seams.begin_system_dialog();
    on_event_thread(
        [](WinsProgress *q) {
            host_dialog_form f{px(276), py(88), q->widgets, nullptr, nullptr};
            host_dialog_spec spec{HOST_DIALOG_FORM, "Progress", "", "", &f, pwin_frame()};
            q->form = host_modeless_open(&spec, WINS_PROGRESS_CANCEL);
        },
        p);
    // Published only after the form is opened, since take_event passes p->form on without a null
    // test.
    g_open.store(p);
    pevt_set_modeless_hook(take_event);
    return p;
}

void wins_progress_set(WinsProgress *p, int32_t position) {
    if (!p) return;
    host_widgets_set_value(p->widgets, WINS_PROGRESS_BAR, position);
    host_rect bar{};
    host_widgets_rect(p->widgets, WINS_PROGRESS_BAR, &bar);
    // The position is held to 0..1000 and multiplied in 64 bits. On a bar 390 pixels wide, 500
    // gives 195 and 501 gives 195.39, cut to 195, so no redraw follows. As drawn_width starts at
    // -1, the first position is drawn even at width 0.
    const int width = static_cast<int>(int64_t{bar.w} * (position < 0 ? 0 : position > 1000 ? 1000 : position) / 1000);
    if (width == p->drawn_width && !host_is_headless()) return;
    p->drawn_width = width;
    on_event_thread(
        [](WinsProgress *q) {
            host_modeless_update(q->form);
            if (host_modeless_take_pressed(q->form) == WINS_PROGRESS_CANCEL) q->cancelled.store(true);
        },
        p);
}

bool wins_progress_cancelled(WinsProgress *p) { return p && p->cancelled.load(); }

void wins_progress_close(WinsProgress *p) {
    if (!p) return;
    // Events are cut off before the form goes, and the widgets are destroyed after the form that
    // was opened on them.
    pevt_set_modeless_hook(nullptr);
    g_open.store(nullptr);
    on_event_thread([](WinsProgress *q) { host_modeless_close(q->form); }, p);
    platform_seams.end_system_dialog();
    host_widgets_destroy(p->widgets);
    delete p;
}
