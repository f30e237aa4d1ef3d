// Widget sets: adding widgets, their texts and sizes, focus and the events
// that press buttons.
#include "widgets_internal.h"

using host_widget::Widget;

namespace {

Widget *Find(host_widgets *set, int id) {
    for (Widget &w : set->widgets)
        if (w.id == id) return &w;
    return nullptr;
}
const Widget *Find(const host_widgets *set, int id) { return Find(const_cast<host_widgets *>(set), id); }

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

void Autosize(Widget &w) {
    if (w.kind != HOST_WIDGET_LABEL || !(w.flags & HOST_WIDGET_AUTOSIZE)) return;
    host_text_extent extent = host_text_measure(w.font, w.text);
    w.rect.w = extent.advance;
    w.rect.h = extent.ascent + extent.descent;
}

bool Inside(const host_rect &r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// Buttons in the order they were added.
std::vector<int> ButtonIds(const host_widgets *set) {
    std::vector<int> ids;
    for (const Widget &w : set->widgets)
        if (w.kind == HOST_WIDGET_BUTTON) ids.push_back(w.id);
    return ids;
}

int HandleKey(host_widgets *set, const host_event *ev, bool *repaint) {
    switch (ev->key) {
    case HOST_KEY_ESCAPE:
        for (const Widget &w : set->widgets)
            if (w.kind == HOST_WIDGET_BUTTON && (w.flags & HOST_WIDGET_CANCEL)) return w.id;
        return 0;
    case HOST_KEY_RETURN:
    case HOST_KEY_SPACE:
        return set->focus;
    case HOST_KEY_TAB: {
        std::vector<int> ids = ButtonIds(set);
        if (ids.empty()) return 0;
        size_t at = 0;
        while (at < ids.size() && ids[at] != set->focus) at++;
        if (at == ids.size()) at = 0;
        else if (ev->mods & HOST_MOD_SHIFT) at = (at + ids.size() - 1) % ids.size();
        else at = (at + 1) % ids.size();
        if (ids[at] != set->focus) *repaint = true;
        set->focus = ids[at];
        return 0;
    }
    default:
        return 0;
    }
}

int HandleMouse(host_widgets *set, const host_event *ev, bool *repaint) {
    if (ev->type == HOST_EVENT_MOUSE_DOWN) {
        if (ev->button != HOST_BUTTON_LEFT) return 0;
        for (const Widget &w : set->widgets) {
            if (w.kind != HOST_WIDGET_BUTTON || !Inside(w.rect, ev->x, ev->y)) continue;
            set->captured = w.id;
            set->pressed = true;
            set->focus = w.id;
            *repaint = true;
            return 0;
        }
        return 0;
    }
    const Widget *captured = Find(set, set->captured);
    if (!captured) return 0;
    bool over = Inside(captured->rect, ev->x, ev->y);
    if (ev->type == HOST_EVENT_MOUSE_MOVE) {
        if (over != set->pressed) *repaint = true;
        set->pressed = over;
        return 0;
    }
    if (ev->type == HOST_EVENT_MOUSE_UP && ev->button == HOST_BUTTON_LEFT) {
        int id = captured->id;
        set->captured = 0;
        if (set->pressed) *repaint = true;
        set->pressed = false;
        return over ? id : 0;
    }
    return 0;
}

}  // namespace

host_widgets *host_widgets_create(uint32_t background) {
    auto *set = new host_widgets;
    set->background = background;
    return set;
}

void host_widgets_destroy(host_widgets *set) {
    if (!set) return;
    for (auto &entry : set->fonts) host_font_close(entry.font);
    delete set;
}

bool host_widgets_add(host_widgets *set, const host_widget_spec *spec) {
    if (!set || !spec || spec->id == 0 || Find(set, spec->id)) return false;
    host_font *font = FontFor(set, spec->font);
    if (!font) return false;
    Widget w{spec->kind, spec->id, spec->rect, spec->text ? spec->text : "", font, spec->colour, spec->flags};
    Autosize(w);
    set->widgets.push_back(w);
    if (w.kind == HOST_WIDGET_BUTTON) {
        const Widget *focused = Find(set, set->focus);
        bool focused_is_default = focused && (focused->flags & HOST_WIDGET_DEFAULT);
        if (!focused || ((w.flags & HOST_WIDGET_DEFAULT) && !focused_is_default)) set->focus = w.id;
    }
    return true;
}

bool host_widgets_set_text(host_widgets *set, int id, const char *utf8) {
    Widget *w = set ? Find(set, id) : nullptr;
    if (!w) return false;
    w->text = utf8 ? utf8 : "";
    Autosize(*w);
    return true;
}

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

void host_widgets_paint(host_widgets *set, host_surface *s) {
    if (!set || !s) return;
    host_rect all{0, 0, s->width, s->height};
    host_surface_fill_rect(s, &all, set->background);
    for (const Widget &w : set->widgets) {
        switch (w.kind) {
        case HOST_WIDGET_LABEL:
            host_widget::PaintLabel(s, w);
            break;
        case HOST_WIDGET_BUTTON:
            host_widget::PaintButton(s, w, w.id == set->focus, w.id == set->captured && set->pressed);
            break;
        case HOST_WIDGET_GROUP:
            host_widget::PaintGroup(s, w, set->background);
            break;
        }
    }
}

int host_widgets_handle_event(host_widgets *set, const host_event *event, bool *repaint) {
    bool changed = false;
    int pressed = 0;
    if (set && event) {
        switch (event->type) {
        case HOST_EVENT_KEY_DOWN:
            pressed = HandleKey(set, event, &changed);
            break;
        case HOST_EVENT_MOUSE_DOWN:
        case HOST_EVENT_MOUSE_MOVE:
        case HOST_EVENT_MOUSE_UP:
            pressed = HandleMouse(set, event, &changed);
            break;
        case HOST_EVENT_WINDOW_BLUR:
            // A press whose button-up goes elsewhere is dropped.
            if (set->captured) changed = set->pressed;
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
