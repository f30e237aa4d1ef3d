// The "Adjust Multi-tasking Performance" dialog (Alt+F12): two track bars
// for the priority classes and four for the thread boosts, each with its
// label; OK takes the positions as the new values (written to the
// preferences when the program ends) and gives the running threads their
// boosts at once. Drawn by us on screen; headless it takes a scripted
// answer whose text moves sliders: "102=20 100=2" (slider id = position).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/dialog.h"
#include "host/host.h"
#include "host/widgets.h"
#include "platform/pevt.h"
#include "platform/pfil.h"
#include "platform/pwin.h"
#include "platform/seams.h"
#include "platform/wave.h"
#include "platform/wins_prior.h"

namespace {

constexpr int k_ok = 1, k_cancel = 2;
constexpr int k_first_slider = 100, k_sliders = 6;

// Dialog units of the 8-point dialog font, in pixels.
int px(int units) { return units * 3 / 2; }
int py(int units) { return units * 13 / 8; }

constexpr int k_extra_units = 8;   // below the layout: room for the warning's second line

int slider_max(int id) { return id <= 101 ? 3 : 30; }

host_widget_spec widget(host_widget_kind kind, int id, int x, int y, int w, int h, const char *text,
                        unsigned flags = 0) {
    // Arial at 8 points has the measures of the dialog font the layout was made for.
    return host_widget_spec{kind, id, host_rect{px(x), py(y), px(w), py(h)}, text, {"Arial", 8, HOST_FONT_POINTS, 0},
                            0x000000, flags};
}

} // namespace

// The dialog's widgets with the sliders at the given positions.
host_widgets *wins_priority_widgets(const int positions[6], const bool enabled[6]) {
    host_widgets *set = host_widgets_create(0xC0C0C0);
    int anonymous = 1000;   // the controls the dialog never names
    const host_widget_spec fixed[] = {
        widget(HOST_WIDGET_BUTTON, k_ok, 214, 7, 50, 14, "OK", HOST_WIDGET_DEFAULT),
        widget(HOST_WIDGET_BUTTON, k_cancel, 214, 24, 50, 14, "Cancel", HOST_WIDGET_CANCEL),
        widget(HOST_WIDGET_GROUP, anonymous++, 5, 5, 185, 75, "Application Priority Class"),
        widget(HOST_WIDGET_GROUP, anonymous++, 5, 85, 260, 135, "Thread Priority Boosts"),
        widget(HOST_WIDGET_LABEL, anonymous++, 25, 30, 20, 8, "Idle"),
        widget(HOST_WIDGET_LABEL, anonymous++, 150, 30, 35, 8, "Realtime"),
        widget(HOST_WIDGET_LABEL, anonymous++, 25, 60, 20, 8, "Idle"),
        widget(HOST_WIDGET_LABEL, anonymous++, 150, 60, 35, 8, "Realtime"),
        // Our fonts run a little wider than the original's: the warning may
        // wrap onto a second line, for which the dialog has room below.
        widget(HOST_WIDGET_LABEL, anonymous++, 7, 226, 260, 8 + k_extra_units,
               "WARNING!  Changing these values can easily crash your machine.  Use caution!",
               HOST_WIDGET_CENTRED | HOST_WIDGET_WRAP),
    };
    for (const host_widget_spec &s : fixed) host_widgets_add(set, &s);
    struct Place {
        int x, y, w;
    };
    const Place sliders[k_sliders] = {{45, 25, 100}, {45, 55, 100}, {45, 105, 185},
                                      {45, 135, 185}, {45, 165, 185}, {45, 195, 185}};
    const Place labels[k_sliders] = {{15, 15, 161}, {15, 45, 161}, {15, 95, 174},
                                     {15, 125, 182}, {15, 155, 183}, {15, 185, 177}};
    for (int i = 0; i < k_sliders; ++i) {
        const int id = k_first_slider + i;
        const std::string label = wins_priority_label(id, positions[i]);
        host_widget_spec l = widget(HOST_WIDGET_LABEL, id + 100, labels[i].x, labels[i].y, labels[i].w, 8, label.c_str());
        host_widgets_add(set, &l);
        host_widget_spec s = widget(HOST_WIDGET_SLIDER, id, sliders[i].x, sliders[i].y, sliders[i].w, 15, "",
                                    enabled[i] ? 0u : unsigned(HOST_WIDGET_DISABLED));
        host_widgets_add(set, &s);
        host_widgets_set_range(set, id, 0, slider_max(id));
        host_widgets_set_value(set, id, positions[i]);
        if (i >= 2) {
            host_widget_spec lo = widget(HOST_WIDGET_LABEL, anonymous++, 25, sliders[i].y + 3, 18, 8, "-15");
            host_widget_spec hi = widget(HOST_WIDGET_LABEL, anonymous++, 240, sliders[i].y + 3, 20, 8, "+15");
            host_widgets_add(set, &lo);
            host_widgets_add(set, &hi);
        }
    }
    return set;
}

bool wins_priority_form_event(void *, host_widgets *set, int pressed, int changed, bool *ok) {
    if (changed >= k_first_slider && changed < k_first_slider + k_sliders)
        host_widgets_set_text(set, changed + 100,
                              wins_priority_label(changed, host_widgets_value(set, changed)).c_str());
    if (pressed == k_ok || pressed == k_cancel) {
        *ok = pressed == k_ok;
        return true;
    }
    return false;
}

namespace {

void apply(const int positions[k_sliders]) {
    wins_priority_set_positions(positions, &wins_priorities);
    // Every thread that runs now gets its boost and the process its
    // foreground class; the values are saved at the end.
    wins_reapply_boosts();
    wins_apply_priority_class(wins_priorities.app_fore);
}

} // namespace

void wins_priority_positions(const PriorityValues &v, int out[6]) {
    out[0] = wins_class_position(v.app_fore, 1);
    out[1] = wins_class_position(v.app_back, 0);
    out[2] = wins_boost_position(v.boost_main);
    out[3] = wins_boost_position(v.boost_event);
    out[4] = wins_boost_position(v.boost_wave);
    out[5] = wins_boost_position(v.boost_file);
}

void wins_priority_set_positions(const int positions[6], PriorityValues *v) {
    v->app_fore = wins_class_of_position(positions[0]);
    v->app_back = wins_class_of_position(positions[1]);
    v->boost_main = positions[2] - 15;
    v->boost_event = positions[3] - 15;
    v->boost_wave = positions[4] - 15;
    v->boost_file = positions[5] - 15;
}

bool wins_priority_answer(const char *text, const bool enabled[6], int positions[6]) {
    const char *p = text ? text : "";
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) return true;
        char *end = nullptr;
        const long id = std::strtol(p, &end, 10);
        if (end == p || *end != '=') return false;
        p = end + 1;
        const long pos = std::strtol(p, &end, 10);
        if (end == p || (*end && *end != ' ' && *end != '\t')) return false;
        p = end;
        if (id < k_first_slider || id >= k_first_slider + k_sliders) return false;
        const int i = static_cast<int>(id) - k_first_slider;
        // A disabled slider does not move; a position past an end stops there.
        if (enabled[i]) positions[i] = static_cast<int>(pos < 0 ? 0 : pos > slider_max(static_cast<int>(id)) ? slider_max(static_cast<int>(id)) : pos);
    }
}

void wins_priority_dialog(void) {
    int positions[k_sliders];
    wins_priority_positions(wins_priorities, positions);
    const bool enabled[k_sliders] = {true, true, true, true, wave_has_mixing_thread(), pfil_has_reader_thread()};
    host_widgets *set = wins_priority_widgets(positions, enabled);
    host_dialog_form form{px(274), py(241 + k_extra_units), set, wins_priority_form_event, nullptr};
    host_dialog_spec spec{HOST_DIALOG_FORM, "Adjust Multi-tasking Performance", "", "", &form, pwin_frame()};
    platform_seams.begin_system_dialog();
    std::string answer;
    bool ok = host_dialog_run(&spec, &answer);
    platform_seams.end_system_dialog();
    if (ok && host_is_headless()) {
        if (!wins_priority_answer(answer.c_str(), enabled, positions)) {
            std::fprintf(stderr, "storyrun: the priorities dialog's scripted answer \"%s\" is not ID=POSITION pairs\n",
                         answer.c_str());
            if (host_test_mode()) host_test_failure("a malformed scripted answer for the priorities dialog");
            ok = false;
        }
    } else if (ok) {
        for (int i = 0; i < k_sliders; ++i) positions[i] = host_widgets_value(set, k_first_slider + i);
    }
    if (ok) apply(positions);
    host_widgets_destroy(set);
}
