// Widget sets: adding widgets, their texts, values and sizes, focus, and the
// events that press buttons, type into edit fields, move track bars and
// pick rows of lists.
#include "widgets_internal.h"

#include <algorithm>

using host_widget::Widget;

namespace {

// Holds a set of widgets in the order they were added and turns raw events into three results: the
// id of a widget that was pressed, a repaint flag, and a queue of ids the user changed. Events
// enter through host_widgets_handle_event, which hands them to the key, text or mouse code, and
// these share the set's focus, captured and pressed state. Program calls use the same value
// setters with by_user false, so they queue nothing. Id 0 means "no widget" throughout, which is
// why adding refuses it.
constexpr size_t kEditLimit = 255;   // characters an edit field holds

// Linear search by id. The pointer leads into the set's vector, so it goes stale once
// host_widgets_add pushes another widget. Looking up 0 gives null, as no widget can have that id;
// callers rely on this when focus or captured is 0.
Widget *Find(host_widgets *set, int id) {
    for (Widget &w : set->widgets)
        if (w.id == id) return &w;
    return nullptr;
}
// Borrows the search above by casting const away; nothing is written, and the result is const
// again.
const Widget *Find(const host_widgets *set, int id) { return Find(const_cast<host_widgets *>(set), id); }

// Widgets with the same name, size, unit and style share one open font, owned by the set's list
// and closed in host_widgets_destroy. Without a name the spec's size and unit are ignored too, but
// its style still counts. A font that fails to open is not listed, so a later request tries again.
host_font *FontFor(host_widgets *set, const host_widget_font &spec) {
    std::string name = spec.name ? spec.name : "MS Sans Serif";
    double size = spec.name ? spec.size : 8;
    host_font_unit unit = spec.name ? spec.unit : HOST_FONT_POINTS;
    for (const auto &entry : set->fonts)
        if (entry.name == name && entry.size == size && entry.unit == unit && entry.style == spec.style)
            return entry.font;
    host_font *font = host_font_open(name.c_str(), size, unit, spec.style);
    if (font) set->fonts.push_back({name, size, unit, spec.style, font});
    return font;
}

// Fits a label to its text while its position stays put. It has to run after each change of text,
// as nothing else recomputes the size.
void Autosize(Widget &w) {
    if (w.kind != HOST_WIDGET_LABEL || !(w.flags & HOST_WIDGET_AUTOSIZE)) return;
    host_text_extent extent = host_text_measure(w.font, w.text);
    w.rect.w = extent.advance;
    w.rect.h = extent.ascent + extent.descent;
}

// The right and bottom edges lie outside: a rectangle at x 5 with width 10 covers 5 to 14.
// Touching widgets therefore share no point, and an empty one contains none.
bool Inside(const host_rect &r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 only continue a character.
// The two bytes C3 A9 count as one.
size_t CodePoints(const std::string &s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// Steps back over continuation bytes to the first byte of the character before at. For an "a"
// followed by C3 A9, offset 3 gives 1. Offset 0 stays 0.
size_t PrevBoundary(const std::string &s, size_t at) {
    while (at > 0 && (static_cast<unsigned char>(s[--at]) & 0xC0) == 0x80) {}
    return at;
}

size_t NextBoundary(const std::string &s, size_t at) {
    if (at >= s.size()) return s.size();
    host_utf8_next(s, &at);
    return at;
}

// Ids are not merged: a widget changed twice is queued twice.
void Changed(host_widgets *set, int id) { set->changes.push_back(id); }

// Keeps a list's selected row in view.
void ShowSelection(Widget &w) {
    // Scrolls only as far as needed. With 5 visible rows, top 0 and row 7 selected, top becomes 3
    // and rows 3 to 7 show. Without a selection the scroll position is left alone.
    const int rows = host_widget::ListVisibleRows(w);
    if (w.value < 0) return;
    if (w.value < w.top) w.top = w.value;
    if (w.value >= w.top + rows) w.top = w.value - rows + 1;
    w.top = std::max(0, w.top);
}

// Serves progress bars as well as track bars. The upper bound is at least min because std::clamp
// is undefined when its bounds are reversed. A value that ends up the same queues no change, so
// pushing against either end reports nothing.
void SetSliderValue(host_widgets *set, Widget &w, int v, bool by_user) {
    v = std::clamp(v, w.min, std::max(w.min, w.max));
    if (v == w.value) return;
    w.value = v;
    if (by_user) Changed(set, w.id);
}

// -1 stands for no selected row and is the only value an empty list can have. Values past the end
// stop at the last row, which lets the key code pass row + page unchecked.
void SetListValue(host_widgets *set, Widget &w, int v, bool by_user) {
    const int n = static_cast<int>(host_widget::Rows(w).size());
    v = n == 0 ? -1 : std::clamp(v, -1, n - 1);
    if (v == w.value) return;
    w.value = v;
    ShowSelection(w);
    if (by_user) Changed(set, w.id);
}

// Selects a radio button and unselects the others of its group: the radio
// buttons added right before and after it.
void SelectRadio(host_widgets *set, Widget &w, bool by_user) {
    // w must be an element of the set's vector, not a copy, since its index is computed from its
    // address.
    auto &all = set->widgets;
    size_t at = static_cast<size_t>(&w - all.data());
    // The group ends at the first neighbour of another kind. In radio, radio, label, radio, the
    // last button forms a group of its own.
    size_t first = at, last = at;
    while (first > 0 && all[first - 1].kind == HOST_WIDGET_RADIO) --first;
    while (last + 1 < all.size() && all[last + 1].kind == HOST_WIDGET_RADIO) ++last;
    // Has to be read before the loop overwrites the values; selecting the button that is already
    // on then queues no change.
    const bool was = w.value == 1;
    for (size_t i = first; i <= last; ++i) all[i].value = i == at ? 1 : 0;
    if (by_user && !was) Changed(set, w.id);
}

// Does not test whether w can take the focus; callers do. An edit field gets all its text
// selected, so the next typed character replaces it. Empty text is not marked as selected.
void Focus(host_widgets *set, Widget &w) {
    set->focus = w.id;
    if (w.kind == HOST_WIDGET_EDIT) {
        w.all_selected = !w.text.empty();
        w.caret = w.text.size();
    }
}

// Focusable widgets in the order they were added.
std::vector<int> FocusOrder(const host_widgets *set) {
    std::vector<int> ids;
    for (const Widget &w : set->widgets)
        if (w.focusable()) ids.push_back(w.id);
    return ids;
}

// The first enabled default button in order of adding. The 0 for none can be returned directly as
// "nothing pressed".
int DefaultButton(const host_widgets *set) {
    for (const Widget &w : set->widgets)
        if (w.kind == HOST_WIDGET_BUTTON && (w.flags & HOST_WIDGET_DEFAULT) && w.enabled()) return w.id;
    return 0;
}

// Returns true for each key it knows, even when nothing moved, such as Backspace at the start of
// the text. The caller takes true as a reason to repaint.
bool EditKey(host_widgets *set, Widget &w, int key) {
    // These keys can only remove text, so a different byte length at the end is enough to tell
    // that the text changed.
    const size_t before = w.text.size();
    switch (key) {
    case HOST_KEY_BACKSPACE:
    case HOST_KEY_DELETE:
        if (w.all_selected) {
            w.text.clear();
            w.caret = 0;
        } else if (key == HOST_KEY_BACKSPACE && w.caret > 0) {
            const size_t from = PrevBoundary(w.text, w.caret);
            w.text.erase(from, w.caret - from);
            w.caret = from;
        } else if (key == HOST_KEY_DELETE && w.caret < w.text.size()) {
            w.text.erase(w.caret, NextBoundary(w.text, w.caret) - w.caret);
        }
        break;
    // With everything selected, Left and Right go to the start or end of the text instead of
    // moving one character from the caret.
    case HOST_KEY_LEFT: w.caret = w.all_selected ? 0 : PrevBoundary(w.text, w.caret); break;
    case HOST_KEY_RIGHT: w.caret = w.all_selected ? w.text.size() : NextBoundary(w.text, w.caret); break;
    case HOST_KEY_HOME: w.caret = 0; break;
    case HOST_KEY_END: w.caret = w.text.size(); break;
    default: return false;
    }
    w.all_selected = false;
    if (w.text.size() != before) Changed(set, w.id);
    return true;
}

// Inserts typed UTF-8 text at the caret, or in place of the text if it is all selected.
void EditType(host_widgets *set, Widget &w, const char *utf8) {
    std::string add;
    for (size_t i = 0; utf8[i];) {   // control characters are not text
        size_t at = i;
        uint32_t cp = host_utf8_next(utf8, &i);
        if (cp >= 0x20 && cp != 0x7F) add.append(utf8 + at, i - at);
    }
    // Tested before the selection is cleared, so that input of nothing but control characters does
    // not wipe the field.
    if (add.empty()) return;
    // Clearing first gives the new text the full limit instead of what the old text left free.
    if (w.all_selected) {
        w.text.clear();
        w.caret = 0;
        w.all_selected = false;
    }
    // What does not fit is dropped, a whole character at a time.
    while (!add.empty() && CodePoints(w.text) + CodePoints(add) > kEditLimit) add.erase(PrevBoundary(add, add.size()));
    // With 254 characters held and three typed, the last two are dropped and one goes in. A full
    // field gets here with nothing left, and no change is queued.
    if (add.empty()) return;
    w.text.insert(w.caret, add);
    // The caret counts bytes, not characters: a two-byte character moves it by 2.
    w.caret += add.size();
    Changed(set, w.id);
}

bool SliderKey(host_widgets *set, Widget &w, int key) {
    // A page is a fifth of the range but at least 1, so short ranges still move: 0 to 10 gives 2,
    // and 0 to 3 gives 1 instead of 0.
    const int page = std::max(1, (w.max - w.min) / 5);
    switch (key) {
    case HOST_KEY_LEFT:
    case HOST_KEY_UP: SetSliderValue(set, w, w.value - 1, true); return true;
    case HOST_KEY_RIGHT:
    case HOST_KEY_DOWN: SetSliderValue(set, w, w.value + 1, true); return true;
    case HOST_KEY_PAGE_UP: SetSliderValue(set, w, w.value - page, true); return true;
    case HOST_KEY_PAGE_DOWN: SetSliderValue(set, w, w.value + page, true); return true;
    case HOST_KEY_HOME: SetSliderValue(set, w, w.min, true); return true;
    case HOST_KEY_END: SetSliderValue(set, w, w.max, true); return true;
    default: return false;
    }
}

bool ListKey(host_widgets *set, Widget &w, int key) {
    const int rows = static_cast<int>(host_widget::Rows(w).size());
    // One row less than fits, so a row of the old page stays in view; at least 1, so that the page
    // keys still move in a very low list.
    const int page = std::max(1, host_widget::ListVisibleRows(w) - 1);
    if (rows == 0) return false;
    switch (key) {
    case HOST_KEY_UP: SetListValue(set, w, w.value < 0 ? 0 : w.value - 1, true); return true;
    case HOST_KEY_DOWN: SetListValue(set, w, w.value + 1, true); return true;
    // Stops at row 0, as a negative result would otherwise be taken as no selection.
    case HOST_KEY_PAGE_UP: SetListValue(set, w, std::max(0, w.value - page), true); return true;
    case HOST_KEY_PAGE_DOWN: SetListValue(set, w, w.value + page, true); return true;
    case HOST_KEY_HOME: SetListValue(set, w, 0, true); return true;
    case HOST_KEY_END: SetListValue(set, w, rows - 1, true); return true;
    default: return false;
    }
}

// Returns the id of the widget the key presses, or 0. Escape and Tab are dealt with before the
// focused widget is needed, so they work without one.
int HandleKey(host_widgets *set, const host_event *ev, bool *repaint) {
    Widget *focused = Find(set, set->focus);
    // The focus can rest on a disabled button, since host_widgets_add does not test for that; such
    // a widget gets no keys.
    if (focused && !focused->enabled()) focused = nullptr;
    switch (ev->key) {
    case HOST_KEY_ESCAPE:
        for (const Widget &w : set->widgets)
            if (w.kind == HOST_WIDGET_BUTTON && (w.flags & HOST_WIDGET_CANCEL) && w.enabled()) return w.id;
        return 0;
    case HOST_KEY_TAB: {
        std::vector<int> ids = FocusOrder(set);
        if (ids.empty()) return 0;
        size_t at = 0;
        while (at < ids.size() && ids[at] != set->focus) at++;
        // A focus that is not in the list moves to the first entry. Going backwards adds the size
        // before subtracting 1, because size_t cannot be negative: with three entries, position 0
        // gives (0 + 3 - 1) % 3 = 2.
        if (at == ids.size()) at = 0;
        else if (ev->mods & HOST_MOD_SHIFT) at = (at + ids.size() - 1) % ids.size();
        else at = (at + 1) % ids.size();
        if (ids[at] != set->focus) *repaint = true;
        Focus(set, *Find(set, ids[at]));
        return 0;
    }
    default: break;
    }
    if (!focused) return 0;
    if (focused->kind == HOST_WIDGET_BUTTON)
        return ev->key == HOST_KEY_RETURN || ev->key == HOST_KEY_SPACE ? focused->id : 0;
    if (focused->kind == HOST_WIDGET_RADIO) {
        if (ev->key == HOST_KEY_SPACE) {
            // Space reports the button even when it was already selected; only the queued change
            // depends on a real switch.
            SelectRadio(set, *focused, true);
            *repaint = true;
            return focused->id;
        }
        return ev->key == HOST_KEY_RETURN ? DefaultButton(set) : 0;
    }
    // Return in a list reports the list itself, as a double click on a row does. In an edit field
    // or track bar it presses the default button.
    if (ev->key == HOST_KEY_RETURN) return focused->kind == HOST_WIDGET_LIST ? focused->id : DefaultButton(set);
    bool used = false;
    if (focused->kind == HOST_WIDGET_EDIT) used = EditKey(set, *focused, ev->key);
    else if (focused->kind == HOST_WIDGET_SLIDER) used = SliderKey(set, *focused, ev->key);
    else if (focused->kind == HOST_WIDGET_LIST) used = ListKey(set, *focused, ev->key);
    if (used) *repaint = true;
    return 0;
}

// Returns the id of a widget when the event completes a press on it. A button counts on release, a
// list row already on the second press of a double click.
int HandleMouse(host_widgets *set, const host_event *ev, bool *repaint) {
    if (ev->type == HOST_EVENT_MOUSE_DOWN) {
        if (ev->button != HOST_BUTTON_LEFT) return 0;
        for (Widget &w : set->widgets) {
            // The first match in order of adding gets the press. Labels, group boxes and disabled
            // widgets are skipped, so a box added before its contents does not swallow their
            // clicks.
            if (!w.focusable() || !Inside(w.rect, ev->x, ev->y)) continue;
            // From here until the button goes up, moves go to this widget even when the pointer
            // has left it.
            set->captured = w.id;
            set->pressed = w.kind == HOST_WIDGET_BUTTON || w.kind == HOST_WIDGET_RADIO;
            Focus(set, w);
            *repaint = true;
            if (w.kind == HOST_WIDGET_EDIT) {
                // Undoes the select-all that Focus has just made: a click places the caret at the
                // end, wherever in the field it fell.
                w.all_selected = false;
                w.caret = w.text.size();
            } else if (w.kind == HOST_WIDGET_SLIDER) {
                SetSliderValue(set, w, host_widget::SliderValueAt(w, ev->x), true);
            } else if (w.kind == HOST_WIDGET_LIST) {
                // The rows begin 2 pixels below the top edge. With the list at y 100, rows 15 high
                // and top 3, a click at y 134 gives 3 + 32 / 15 = row 5.
                const int row = w.top + (ev->y - w.rect.y - 2) / host_widget::ListRowHeight(w);
                // A click below the last row leaves the selection as it is.
                if (row < static_cast<int>(host_widget::Rows(w).size())) {
                    SetListValue(set, w, row, true);
                    if (ev->clicks >= 2) return w.id;   // a double click opens the row
                }
            }
            return 0;
        }
        return 0;
    }
    Widget *captured = Find(set, set->captured);
    if (!captured) return 0;
    bool over = Inside(captured->rect, ev->x, ev->y);
    if (captured->kind == HOST_WIDGET_SLIDER && ev->type == HOST_EVENT_MOUSE_MOVE) {
        const int before = captured->value;
        // Only x counts, so a drag goes on when the pointer slips above or below the bar.
        SetSliderValue(set, *captured, host_widget::SliderValueAt(*captured, ev->x), true);
        if (captured->value != before) *repaint = true;
        return 0;
    }
    if (ev->type == HOST_EVENT_MOUSE_MOVE) {
        if (captured->kind != HOST_WIDGET_BUTTON && captured->kind != HOST_WIDGET_RADIO) return 0;
        // Sliding off a held button makes it look released and sliding back pressed again; a
        // repaint is asked for only when this flips.
        if (over != set->pressed) *repaint = true;
        set->pressed = over;
        return 0;
    }
    if (ev->type == HOST_EVENT_MOUSE_UP && ev->button == HOST_BUTTON_LEFT) {
        int id = captured->id;
        const bool button = captured->kind == HOST_WIDGET_BUTTON || captured->kind == HOST_WIDGET_RADIO;
        set->captured = 0;
        if (set->pressed) *repaint = true;
        set->pressed = false;
        // A radio button switches on release, not on press, so sliding off before letting go
        // leaves the group unchanged.
        if (captured->kind == HOST_WIDGET_RADIO && over) SelectRadio(set, *captured, true);
        return button && over ? id : 0;
    }
    return 0;
}

}  // namespace

host_widgets *host_widgets_create(uint32_t background) {
    auto *set = new host_widgets;
    set->background = background;
    return set;
}

// Closes fonts through the list, not through the widgets, because several widgets may share one
// font. Null is allowed.
void host_widgets_destroy(host_widgets *set) {
    if (!set) return;
    for (auto &entry : set->fonts) host_font_close(entry.font);
    delete set;
}

bool host_widgets_add(host_widgets *set, const host_widget_spec *spec) {
    if (!set || !spec || spec->id == 0 || Find(set, spec->id)) return false;
    host_font *font = FontFor(set, spec->font);
    if (!font) return false;
    // The values follow the order of Widget's fields, so moving a field there means changing this
    // line. The fields not named keep their defaults, such as a range of 0 to 10.
    Widget w{spec->kind, spec->id, spec->rect, spec->text ? spec->text : "", font, spec->colour, spec->flags};
    if (w.kind == HOST_WIDGET_LIST) w.value = -1;
    if (w.kind == HOST_WIDGET_EDIT) w.caret = w.text.size();
    if (w.kind == HOST_WIDGET_PROGRESS) w.max = 1000;
    Autosize(w);
    set->widgets.push_back(w);
    // The first button takes the focus if no widget has it. A default button also takes it from a
    // widget without the default flag, but a later default button does not take it from an earlier
    // one.
    if (w.kind == HOST_WIDGET_BUTTON) {
        const Widget *focused = Find(set, set->focus);
        bool focused_is_default = focused && (focused->flags & HOST_WIDGET_DEFAULT);
        if (!focused || ((w.flags & HOST_WIDGET_DEFAULT) && !focused_is_default)) set->focus = w.id;
    }
    return true;
}

// Null counts as empty text. The caret is moved because its old offset could lie past the new end
// or inside a character. None of this queues a change.
bool host_widgets_set_text(host_widgets *set, int id, const char *utf8) {
    Widget *w = set ? Find(set, id) : nullptr;
    if (!w) return false;
    w->text = utf8 ? utf8 : "";
    Autosize(*w);
    if (w->kind == HOST_WIDGET_EDIT) {
        w->caret = w->text.size();
        w->all_selected = false;
    }
    if (w->kind == HOST_WIDGET_LIST) {
        // Rows come from the text, so the old selection and scroll position no longer mean
        // anything.
        w->top = 0;
        SetListValue(set, *w, -1, false);
    }
    return true;
}

// The pointer belongs to the widget's string. It holds until that text changes, a widget is added
// or the set is destroyed, so copy it to keep it longer.
const char *host_widgets_text(const host_widgets *set, int id) {
    const Widget *w = set ? Find(set, id) : nullptr;
    return w ? w->text.c_str() : nullptr;
}

bool host_widgets_rect(const host_widgets *set, int id, host_rect *out) {
    const Widget *w = set ? Find(set, id) : nullptr;
    if (!w) return false;
    *out = w->rect;
    return true;
}

int host_widgets_focus(const host_widgets *set) { return set ? set->focus : 0; }

// Min equal to max is allowed. The value is pulled into the new range without queueing a change.
bool host_widgets_set_range(host_widgets *set, int id, int min, int max) {
    Widget *w = set ? Find(set, id) : nullptr;
    if (!w || (w->kind != HOST_WIDGET_SLIDER && w->kind != HOST_WIDGET_PROGRESS) || max < min) return false;
    w->min = min;
    w->max = max;
    w->value = std::clamp(w->value, min, max);
    return true;
}

// Out-of-range values are clamped and still give true; false means an unknown id or a kind without
// a value. A nonzero value selects a radio button and clears its group, while 0 clears just that
// one and may leave the group with none selected.
bool host_widgets_set_value(host_widgets *set, int id, int value) {
    Widget *w = set ? Find(set, id) : nullptr;
    if (!w) return false;
    if (w->kind == HOST_WIDGET_SLIDER || w->kind == HOST_WIDGET_PROGRESS) SetSliderValue(set, *w, value, false);
    else if (w->kind == HOST_WIDGET_LIST) SetListValue(set, *w, value, false);
    else if (w->kind == HOST_WIDGET_RADIO && value) SelectRadio(set, *w, false);
    else if (w->kind == HOST_WIDGET_RADIO) w->value = 0;
    else return false;
    return true;
}

// 0 can be a real value or mean there is none to give; a list without a selection gives -1.
int host_widgets_value(const host_widgets *set, int id) {
    const Widget *w = set ? Find(set, id) : nullptr;
    return w && (w->kind == HOST_WIDGET_SLIDER || w->kind == HOST_WIDGET_LIST || w->kind == HOST_WIDGET_RADIO ||
                 w->kind == HOST_WIDGET_PROGRESS)
               ? w->value
               : 0;
}

bool host_widgets_enable(host_widgets *set, int id, bool enabled) {
    Widget *w = set ? Find(set, id) : nullptr;
    if (!w) return false;
    w->flags = enabled ? w->flags & ~unsigned(HOST_WIDGET_DISABLED) : w->flags | HOST_WIDGET_DISABLED;
    // Comes after the flag is set, so FocusOrder already leaves this widget out. The focus goes to
    // the first widget that can take it, or to none.
    if (!enabled && set->focus == id) {
        std::vector<int> ids = FocusOrder(set);
        set->focus = ids.empty() ? 0 : ids.front();
    }
    return true;
}

bool host_widgets_set_focus(host_widgets *set, int id) {
    Widget *w = set ? Find(set, id) : nullptr;
    if (!w || !w->focusable()) return false;
    Focus(set, *w);
    return true;
}

// Hands out one id per call, oldest first. One event can queue a change without pressing anything,
// so call it until it returns 0.
int host_widgets_take_change(host_widgets *set) {
    if (!set || set->changes.empty()) return 0;
    const int id = set->changes.front();
    set->changes.erase(set->changes.begin());
    return id;
}

// Paints in order of adding, so later widgets cover earlier ones where they overlap.
void host_widgets_paint(host_widgets *set, host_surface *s) {
    if (!set || !s) return;
    host_rect all{0, 0, s->width, s->height};
    host_surface_fill_rect(s, &all, set->background);
    for (const Widget &w : set->widgets) {
        const bool focused = w.id == set->focus;
        switch (w.kind) {
        case HOST_WIDGET_LABEL:
            host_widget::PaintLabel(s, w);
            break;
        case HOST_WIDGET_BUTTON:
            host_widget::PaintButton(s, w, focused, w.id == set->captured && set->pressed);
            break;
        case HOST_WIDGET_GROUP:
            host_widget::PaintGroup(s, w, set->background);
            break;
        case HOST_WIDGET_EDIT:
            host_widget::PaintEdit(s, w, focused);
            break;
        case HOST_WIDGET_SLIDER:
            host_widget::PaintSlider(s, w, focused);
            break;
        case HOST_WIDGET_LIST:
            host_widget::PaintList(s, w, focused);
            break;
        case HOST_WIDGET_RADIO:
            host_widget::PaintRadio(s, w, focused);
            break;
        case HOST_WIDGET_PROGRESS:
            host_widget::PaintProgress(s, w);
            break;
        }
    }
}

// Writes the repaint flag on each call, also for a null set or an ignored event, so callers need
// not clear it.
int host_widgets_handle_event(host_widgets *set, const host_event *event, bool *repaint) {
    bool changed = false;
    int pressed = 0;
    if (set && event) {
        switch (event->type) {
        case HOST_EVENT_KEY_DOWN:
            pressed = HandleKey(set, event, &changed);
            break;
        case HOST_EVENT_TEXT:
            if (Widget *w = Find(set, set->focus); w && w->kind == HOST_WIDGET_EDIT && w->enabled()) {
                // EditType returns nothing, so a longer queue is the sign that the text changed.
                const size_t changes = set->changes.size();
                EditType(set, *w, event->text);
                changed = set->changes.size() != changes;
            }
            break;
        case HOST_EVENT_MOUSE_WHEEL:
            // The wheel scrolls the focused list wherever the pointer is, and leaves the selection
            // alone.
            if (Widget *w = Find(set, set->focus); w && w->kind == HOST_WIDGET_LIST) {
                const int rows = static_cast<int>(host_widget::Rows(*w).size());
                const int most = std::max(0, rows - host_widget::ListVisibleRows(*w));
                // Three rows per step, with positive y towards the top. With 20 rows and 8 visible
                // the last top is 12, so a step of -1 from 11 stops at 12, not 14.
                w->top = std::clamp(w->top - 3 * event->y, 0, most);
                changed = true;
            }
            break;
        case HOST_EVENT_MOUSE_DOWN:
        case HOST_EVENT_MOUSE_MOVE:
        case HOST_EVENT_MOUSE_UP:
            pressed = HandleMouse(set, event, &changed);
            break;
        case HOST_EVENT_WINDOW_BLUR:
            // A press whose button-up goes elsewhere is dropped.
            if (set->captured) changed = set->pressed;
            // Otherwise later moves would still act on the old widget.
            set->captured = 0;
            set->pressed = false;
            break;
        default:
            break;
        }
    }
    if (repaint) *repaint = changed;
    return pressed;
}
