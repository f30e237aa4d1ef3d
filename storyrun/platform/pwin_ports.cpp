// Services on window ports: visibility, placement, owner data, origin and
// clip, scroll state and the pointer.
#include <cstring>

#include "host/input.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/pevt.h"
#include "platform/pwin.h"
#include "platform/seams.h"

namespace {
void need_window(DrawPort *port, int32_t line) {
    if (!port || !port->window) err_fatal(ERR_LOGIC, 0, "pwin", line);
}

int16_t clamp16(int16_t v, int16_t lo, int16_t hi) { return v < lo ? lo : v > hi ? hi : v; }
} // namespace

void pwin_show_window(DrawPort *port) {
    need_window(port, 1596);
    port->visible = 1;
    if (!platform_seams.in_full_screen()) {
        host_window_show(port->window, true);
        pevt_set_focus(port->window);
        wins_mark_ports_changed();
    }
}

void pwin_hide_window(DrawPort *port) {
    need_window(port, 1607);
    const bool was_shown = host_window_visible(port->window);
    port->visible = 0;
    if (was_shown && !platform_seams.in_full_screen()) {
        host_window_show(port->window, false);
        wins_mark_ports_changed();
    }
}

void pwin_set_window_rect(const Rect *r, DrawPort *port) {
    need_window(port, 1657);
    port->width = static_cast<int16_t>(r->right - r->left);
    port->height = static_cast<int16_t>(r->bottom - r->top);
    host_window *w = port->window;
    host_window_set_position(w, r->left, r->top);
    host_window_resize(w, port->width > 0 ? port->width : 1, port->height > 0 ? port->height : 1);
    wins_mark_ports_changed();
}

void pwin_get_window_rect(DrawPort *port, Rect *out) {
    need_window(port, 1690);
    int x = 0, y = 0, w = 0, h = 0;
    host_window_position(port->window, &x, &y);
    host_window_size(port->window, &w, &h);
    *out = Rect{static_cast<int16_t>(y), static_cast<int16_t>(x), static_cast<int16_t>(y + h),
                static_cast<int16_t>(x + w)};
}

void pwin_get_mouse(DrawPort *port, Point *out) {
    need_window(port, 1713);
    int x = 0, y = 0;
    host_mouse_position(&x, &y);
    out->v = static_cast<int16_t>(y + port->origin.v);
    out->h = static_cast<int16_t>(x + port->origin.h);
}

void pwin_get_window_info(DrawPort *port, WindowInfo *out) {
    need_window(port, 1722);
    *out = port->info;
}

void pwin_set_window_info(const WindowInfo *info, DrawPort *port) {
    need_window(port, 1728);
    port->info = *info;
}

int16_t pwin_is_window_visible(DrawPort *port) {
    need_window(port, 1756);
    return host_window_visible(port->window) ? 1 : 0;
}

int16_t pwin_is_focus_window(DrawPort *port) {
    return port && port->window && pevt_focus_window() == port->window ? 1 : 0;
}

void pwin_set_origin(DrawPort *port, int16_t h, int16_t v) {
    need_window(port, 1771);
    const int16_t dh = static_cast<int16_t>(h - port->origin.h);
    const int16_t dv = static_cast<int16_t>(v - port->origin.v);
    port->origin = Point{v, h};
    port->clip.top = static_cast<int16_t>(port->clip.top + dv);
    port->clip.bottom = static_cast<int16_t>(port->clip.bottom + dv);
    port->clip.left = static_cast<int16_t>(port->clip.left + dh);
    port->clip.right = static_cast<int16_t>(port->clip.right + dh);
    port->flags |= PORT_FLAG_CHANGED;
}

void pwin_set_clip_rect(DrawPort *port, const Rect *r) {
    need_window(port, 1785);
    port->clip = *r;
    port->flags |= PORT_FLAG_CHANGED;
}

void pwin_get_scroll_state(DrawPort *port, ScrollState *out) { *out = port->scroll; }

void pwin_set_scroll_state(DrawPort *port, const ScrollState *s) {
    ScrollState c = *s;
    // A maximum below the minimum leaves nothing to scroll: the minimum holds.
    c.h_pos = clamp16(c.h_pos, c.h_min, c.h_max < c.h_min ? c.h_min : c.h_max);
    c.v_pos = clamp16(c.v_pos, c.v_min, c.v_max < c.v_min ? c.v_min : c.v_max);
    port->scroll = c;
}

void wins_mark_ports_changed(void) {
    for (DrawPort *p = pdra_first_port(); p; p = p->next)
        if (p->window) p->flags |= PORT_FLAG_CHANGED;
}
