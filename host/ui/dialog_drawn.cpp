// The dialogs drawn by us on screen: a window of widgets run modally on the
// video thread, with the text question, the file chooser and the
// programs' own forms built on it.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "host/box.h"
#include "host/charset.h"
#include "host/dialog.h"
#include "host/filechooser.h"
#include "host/input.h"
#include "host/text.h"
#include "host/widgets.h"
#include "host/window.h"
#include "../core/internal.h"

namespace {

// What a step of the dialog decided.
enum class Step { GoOn, Ok, Cancel };
using Handler = std::function<Step(host_widgets *set, int pressed, int changed)>;

void paint(host_window *w, host_widgets *set) {
    host_surface *s = host_window_surface(w);
    host_surface_lock(s);
    host_widgets_paint(set, s);
    host_surface_unlock(s);
    host_window_present(w, nullptr);
}

// Runs the widgets in a window of their own until the handler ends it, the
// window is closed or the session ends (the quit is passed on). Input for
// other windows is dropped meanwhile; they are still presented.
bool run_modal(const char *title, int width, int height, host_window *owner, host_widgets *set, const Handler &step) {
    host_window_spec spec{title, HOST_WINDOW_POS_CENTERED, HOST_WINDOW_POS_CENTERED, width, height, 0, nullptr,
                          nullptr};
    if (owner) {
        int ox = 0, oy = 0, ow = 0, oh = 0;
        host_window_position(owner, &ox, &oy);
        host_window_size(owner, &ow, &oh);
        spec.x = ox + (ow - width) / 2;
        spec.y = oy + (oh - height) / 2;
    }
    // A quit asked by a signal before the dialog came up: the dialog is not
    // shown (the quit event itself may already have been taken).
    if (host_quit_signal()) return false;
    host_window *w = host_window_create(&spec);
    if (!w) return false;
    paint(w, set);
    Step result = Step::GoOn;
    while (result == Step::GoOn) {
        host_event ev;
        if (!host_wait_event(&ev, UINT64_MAX)) continue;
        if (ev.type == HOST_EVENT_QUIT) {
            host_post_event(&ev);   // for the program, once the dialog is gone
            result = Step::Cancel;
            break;
        }
        if (ev.window != w) {
            if (ev.type == HOST_EVENT_WINDOW_EXPOSE && ev.window) host_window_present(ev.window, nullptr);
            continue;
        }
        if (ev.type == HOST_EVENT_WINDOW_CLOSE) {
            result = Step::Cancel;
            break;
        }
        bool repaint = ev.type == HOST_EVENT_WINDOW_EXPOSE;
        const int pressed = host_widgets_handle_event(set, &ev, &repaint);
        for (int changed; result == Step::GoOn && (changed = host_widgets_take_change(set)) != 0;) {
            result = step(set, 0, changed);
            repaint = true;
        }
        if (result == Step::GoOn && pressed) {
            result = step(set, pressed, 0);
            repaint = true;
        }
        if (repaint && result == Step::GoOn) paint(w, set);
    }
    host_window_destroy(w);
    // The keyboard goes back to the window the dialog stood over (without a
    // window manager nobody else gives it back).
    host_window *back = owner ? host_window_root(owner) : nullptr;
    if (!back)
        for (int i = 0; i < host_window_count() && !back; ++i)
            if (host_window_visible(host_window_at(i))) back = host_window_at(i);
    if (back) host_window_raise(back);
    return result == Step::Ok;
}

host_widget_spec widget(host_widget_kind kind, int id, host_rect r, const char *text, unsigned flags = 0) {
    return host_widget_spec{kind, id, r, text, {}, HOST_COLOUR_TEXT, flags};
}

// The "Question" dialog: 154 x 75 dialog units of the 8-point dialog font
// (a unit is 1.5 pixels across and 13/8 down).
bool text_question(const host_dialog_spec *spec, std::string *answer) {
    auto px = [](int units) { return units * 3 / 2; };
    auto py = [](int units) { return units * 13 / 8; };
    host_widgets *set = host_widgets_create(HOST_COLOUR_FACE);
    const std::string prompt = host_utf8(spec->prompt ? spec->prompt : "");
    host_widget_spec specs[] = {
        widget(HOST_WIDGET_LABEL, HOST_TEXT_DIALOG_PROMPT, {px(7), py(5), px(141), py(21)}, prompt.c_str(),
               HOST_WIDGET_CENTRED | HOST_WIDGET_WRAP),
        widget(HOST_WIDGET_EDIT, HOST_TEXT_DIALOG_EDIT, {px(8), py(33), px(139), py(12)},
               spec->initial ? spec->initial : ""),
        widget(HOST_WIDGET_BUTTON, HOST_TEXT_DIALOG_OK, {px(25), py(55), px(49), py(14)}, "OK", HOST_WIDGET_DEFAULT),
        widget(HOST_WIDGET_BUTTON, HOST_TEXT_DIALOG_CANCEL, {px(80), py(55), px(49), py(14)}, "Cancel",
               HOST_WIDGET_CANCEL),
    };
    for (const host_widget_spec &s : specs) host_widgets_add(set, &s);
    host_widgets_set_focus(set, HOST_TEXT_DIALOG_EDIT);
    const bool ok = run_modal(spec->title, px(154), py(75), spec->owner, set, [](host_widgets *, int pressed, int) {
        if (pressed == HOST_TEXT_DIALOG_OK) return Step::Ok;
        if (pressed == HOST_TEXT_DIALOG_CANCEL) return Step::Cancel;
        return Step::GoOn;
    });
    if (ok && answer) *answer = host_widgets_text(set, HOST_TEXT_DIALOG_EDIT);
    host_widgets_destroy(set);
    return ok;
}

enum { kChooserOk = 1, kChooserCancel = 2, kChooserUp = 3, kChooserFolder = 4, kChooserList = 10, kChooserName = 11,
       kChooserLookIn = 20, kChooserNameLabel = 21, kChooserTypeLabel = 22, kChooserType = 23 };

std::string program_text(const std::string &utf8) {
    std::string out(utf8.size() * 2 + 8, '\0');
    size_t n = 0;
    host_from_utf8(host_program_charset(), utf8.c_str(), utf8.size(), out.data(), out.size(), &n);
    out.resize(n);
    return out;
}

host_box_answer tell(const host_dialog_spec *spec, host_window *owner, const std::string &utf8, host_box_buttons b,
                     host_box_icon icon) {
    const std::string text = program_text(utf8);
    host_box_spec box{spec->title, text.c_str(), b, icon, 0, owner};
    return host_box_show(&box);
}

// The open and save dialogs: the folder's listing, the name field and the
// filter; a double click or Enter on a folder enters it.
bool file_chooser(const host_dialog_spec *spec, std::string *answer) {
    const bool save = spec->kind == HOST_DIALOG_SAVE_FILE;
    const std::string filter = host_utf8(spec->prompt ? spec->prompt : "");
    host_file_chooser *fc = host_file_chooser_create(save, filter.c_str(), spec->initial);
    host_widgets *set = host_widgets_create(HOST_COLOUR_FACE);
    host_widget_spec specs[] = {
        widget(HOST_WIDGET_LABEL, kChooserLookIn, {10, 12, 70, 16}, save ? "Save in:" : "Look in:"),
        widget(HOST_WIDGET_LABEL, kChooserFolder, {84, 12, 260, 16}, ""),
        widget(HOST_WIDGET_BUTTON, kChooserUp, {352, 7, 64, 23}, "Up"),
        widget(HOST_WIDGET_LIST, kChooserList, {10, 36, 406, 168}, ""),
        widget(HOST_WIDGET_LABEL, kChooserNameLabel, {10, 218, 76, 16}, "File name:"),
        widget(HOST_WIDGET_EDIT, kChooserName, {92, 214, 234, 22}, host_file_chooser_name(fc)),
        widget(HOST_WIDGET_LABEL, kChooserTypeLabel, {10, 248, 80, 16}, "Files of type:"),
        widget(HOST_WIDGET_LABEL, kChooserType, {92, 248, 234, 16}, filter.c_str()),
        widget(HOST_WIDGET_BUTTON, kChooserOk, {336, 213, 80, 23}, save ? "Save" : "Open", HOST_WIDGET_DEFAULT),
        widget(HOST_WIDGET_BUTTON, kChooserCancel, {336, 243, 80, 23}, "Cancel", HOST_WIDGET_CANCEL),
    };
    for (const host_widget_spec &s : specs) host_widgets_add(set, &s);
    auto refresh = [&](host_widgets *w) {
        host_widgets_set_text(w, kChooserFolder, host_file_chooser_folder(fc));
        host_widgets_set_text(w, kChooserList, host_file_chooser_rows(fc).c_str());
        host_widgets_set_text(w, kChooserName, host_file_chooser_name(fc));
    };
    refresh(set);
    host_widgets_set_focus(set, kChooserName);
    std::string chosen;
    // What a choice leads to: the path, a note and staying, or a question.
    auto settle = [&](host_widgets *w, host_file_chooser_step s, const std::string &path) {
        const std::string name = host_file_chooser_name(fc);
        switch (s) {
        case HOST_CHOOSER_CHOSEN: chosen = path; return Step::Ok;
        case HOST_CHOOSER_NOT_FOUND:
            tell(spec, nullptr, name + "\nFile not found.\nPlease verify the correct file name was given.", HOST_BOX_OK,
                 HOST_BOX_ICON_WARNING);
            return Step::GoOn;
        case HOST_CHOOSER_NO_FOLDER:
            tell(spec, nullptr, name + "\nPath does not exist.\nPlease verify the correct path was given.", HOST_BOX_OK,
                 HOST_BOX_ICON_WARNING);
            return Step::GoOn;
        case HOST_CHOOSER_ASK_REPLACE:
            if (tell(spec, nullptr, name + " already exists.\nDo you want to replace it?", HOST_BOX_YES_NO,
                     HOST_BOX_ICON_WARNING) == HOST_ANSWER_YES) {
                chosen = path;
                return Step::Ok;
            }
            return Step::GoOn;
        case HOST_CHOOSER_STAY: refresh(w); return Step::GoOn;
        }
        return Step::GoOn;
    };
    const bool ok = run_modal(spec->title, 426, 276, spec->owner, set, [&](host_widgets *w, int pressed, int changed) {
        std::string path;
        if (changed == kChooserList) {
            host_file_chooser_select(fc, host_widgets_value(w, kChooserList));
            bool folder = false;
            if (host_file_chooser_entry(fc, host_widgets_value(w, kChooserList), &folder) && !folder)
                host_widgets_set_text(w, kChooserName, host_file_chooser_name(fc));
        } else if (changed == kChooserName) {
            host_file_chooser_set_name(fc, host_widgets_text(w, kChooserName));
        }
        switch (pressed) {
        case kChooserCancel: return Step::Cancel;
        case kChooserUp: host_file_chooser_up(fc); refresh(w); return Step::GoOn;
        case kChooserList: {
            const host_file_chooser_step s = host_file_chooser_open_entry(fc, host_widgets_value(w, kChooserList), &path);
            return settle(w, s, path);
        }
        case kChooserOk: {
            const host_file_chooser_step s = host_file_chooser_accept(fc, &path);
            return settle(w, s, path);
        }
        default: return Step::GoOn;
        }
    });
    host_widgets_destroy(set);
    host_file_chooser_destroy(fc);
    if (ok && answer) *answer = chosen;
    return ok;
}

bool form(const host_dialog_spec *spec) {
    const host_dialog_form *f = spec->form;
    if (!f || !f->widgets || !f->on_event) return false;
    bool ended_ok = false;
    return run_modal(spec->title, f->width, f->height, spec->owner, f->widgets,
                     [&](host_widgets *w, int pressed, int changed) {
                         bool ok = false;
                         if (!f->on_event(f->data, w, pressed, changed, &ok)) return Step::GoOn;
                         ended_ok = ok;
                         return ok ? Step::Ok : Step::Cancel;
                     }) &&
           ended_ok;
}

// A message box drawn like our dialogs: the text's lines (long ones wrapped
// at the box's width) over a row of buttons; Enter presses the default
// button, Esc the one that ends the operation (as does closing the box).
enum { kBoxText = 1, kBoxFirstButton = 10 };

host_box_answer message_box(const host_box_spec *spec) {
    static const char *const k_labels[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
    constexpr int k_margin = 16, k_max_text = 440, k_min_width = 220, k_button_w = 75, k_button_h = 23, k_gap = 8;
    const std::string text = host_utf8(spec->text);
    host_font *font = host_font_open("MS Sans Serif", 8, HOST_FONT_POINTS, 0);
    if (!font) return HOST_ANSWER_NONE;
    // The wrapped lines decide the text's size.
    int lines = 0, widest = 0;
    for (size_t i = 0; i <= text.size();) {
        size_t end = text.find('\n', i);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(i, end - i), cur;
        for (size_t k = 0; k <= line.size();) {
            size_t e = line.find(' ', k);
            if (e == std::string::npos) e = line.size();
            const std::string word = line.substr(k, e - k);
            const std::string tried = cur.empty() ? word : cur + " " + word;
            if (!cur.empty() && host_text_width(font, tried) > k_max_text) {
                widest = std::max(widest, host_text_width(font, cur));
                ++lines;
                cur = word;
            } else {
                cur = tried;
            }
            k = e + 1;
        }
        widest = std::max(widest, std::min(k_max_text, host_text_width(font, cur)));
        ++lines;
        i = end + 1;
    }
    const host_font_metrics m = host_font_get_metrics(font);
    host_font_close(font);
    const int n = host_box_button_count(spec->buttons);
    const int buttons_w = n * k_button_w + (n - 1) * k_gap;
    const int text_w = std::max(widest, 1), text_h = std::max(lines, 1) * m.line_height + m.descent;
    const int width = std::max({k_min_width, text_w + 2 * k_margin, buttons_w + 2 * k_margin});
    const int height = k_margin + text_h + k_margin + k_button_h + k_margin;
    host_widgets *set = host_widgets_create(HOST_COLOUR_FACE);
    host_widget_spec label =
        widget(HOST_WIDGET_LABEL, kBoxText, {(width - text_w) / 2, k_margin, text_w + 1, text_h}, text.c_str(),
               HOST_WIDGET_WRAP);
    host_widgets_add(set, &label);
    const host_box_answer ending = host_box_ending_answer(spec->buttons);
    int x = (width - buttons_w) / 2;
    for (int i = 0; i < n; ++i, x += k_button_w + k_gap) {
        const host_box_answer a = host_box_button_at(spec->buttons, i);
        unsigned flags = (i == spec->default_button ? unsigned{HOST_WIDGET_DEFAULT} : 0u) | (a == ending ? unsigned{HOST_WIDGET_CANCEL} : 0u);
        host_widget_spec b = widget(HOST_WIDGET_BUTTON, kBoxFirstButton + static_cast<int>(a),
                                    {x, height - k_margin - k_button_h, k_button_w, k_button_h}, k_labels[a], flags);
        host_widgets_add(set, &b);
    }
    host_box_answer answer = ending;
    run_modal(spec->title, width, height, spec->owner, set, [&](host_widgets *, int pressed, int) {
        if (pressed < kBoxFirstButton) return Step::GoOn;
        answer = static_cast<host_box_answer>(pressed - kBoxFirstButton);
        return Step::Ok;
    });
    host_widgets_destroy(set);
    return answer;
}

} // namespace

// On screen: a message box drawn by our window system, on the video thread
// (asked of it when called elsewhere). HOST_ANSWER_NONE when it cannot be
// shown, so the system's box is tried.
host_box_answer host_box_run_drawn(const host_box_spec *spec) {
    host_box_answer answer = HOST_ANSWER_NONE;
    host_video_run([&] { answer = message_box(spec); }, 2000);
    return answer;
}

// On screen: the drawn dialog, on the video thread. False (cancelled) when
// it cannot be shown here.
bool host_dialog_run_drawn(const host_dialog_spec *spec, std::string *answer) {
    if (!host_video_is_thread()) {
        fprintf(stderr, "host: a dialog was asked for off the video thread; it is cancelled\n");
        return false;
    }
    switch (spec->kind) {
    case HOST_DIALOG_OPEN_FILE:
    case HOST_DIALOG_SAVE_FILE: return file_chooser(spec, answer);
    case HOST_DIALOG_TEXT: return text_question(spec, answer);
    case HOST_DIALOG_FORM:
        if (answer) answer->clear();
        return form(spec);
    }
    return false;
}
