// Services on window ports: visibility, placement, owner data, origin and
// clip, scroll state, the pointer, the front document window, and hiding
// and showing all engine windows around full-screen modes.
#include <cstring>

#include "host/input.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/pevt.h"
#include "platform/pwin.h"
#include "platform/seams.h"

namespace {
// Precondition check for the services below that cannot work without a window. Each caller passes
// its own number, which reaches err_fatal unchanged, so the report tells which service was called
// wrongly.
void need_window(DrawPort *port, int32_t line) {
    if (!port || !port->window) err_fatal(ERR_LOGIC, 0, "pwin", line);
}

// Expects lo <= hi. The lower bound is tested first, so callers raise hi to lo beforehand when a
// range may be inverted.
int16_t clamp16(int16_t v, int16_t lo, int16_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// A bar of the window shows min..max + page - 1 with a page of page; with
// nothing to scroll it is drawn disabled rather than hidden.
host_scroll_bar bar_of(int16_t min, int16_t max, int16_t pos, int16_t page) {
    host_scroll_bar b;
    b.min = min;
    // With min 0, max 10 and page 5 the bar's end is 14: at position 10, the last one allowed, the
    // page covers 10..14.
    b.max = max + page - 1;
    b.page = page;
    b.pos = pos;
    b.enabled = max > min;
    return b;
}
} // namespace

// Black matches the background pwin_show_window_maximized gives document windows. The port itself
// must not be null, but it may lack a window.
uint32_t pwin_background_colour(const DrawPort *port) {
    if (port->kind == PORT_KIND_DOCUMENT && port->window && host_window_maximized(port->window)) return 0x000000;
    return 0xFFFFFF;
}

void pwin_show_window(DrawPort *port) {
    need_window(port, 1596);
    // Recorded even in full screen, where the window stays hidden: leaving that mode shows the
    // windows whose ports have this flag set.
    port->visible = 1;
    if (!platform_seams.in_full_screen()) {
        host_window_show(port->window, true);
        pevt_set_focus(port->window);
        wins_mark_ports_changed();
    }
}

void pwin_bring_forward(DrawPort *port) {
    if (!port || !port->window) return;
    host_window_show(port->window, true);
    pevt_set_focus(port->window);
    pevt_post_kind_event(port, EVT_UPDATE, 0);
}

void pwin_hide_window(DrawPort *port) {
    need_window(port, 1607);
    // Read before anything changes, so hiding an already hidden window marks no ports. The flag
    // below is cleared regardless, which keeps the window from coming back when full screen ends.
    const bool was_shown = host_window_visible(port->window);
    port->visible = 0;
    if (was_shown && !platform_seams.in_full_screen()) {
        host_window_show(port->window, false);
        wins_mark_ports_changed();
    }
}

void pwin_show_window_maximized(DrawPort *port) {
    if (!port || !port->window || platform_seams.in_full_screen()) return;
    port->visible = 1;
    // The procedure erases a maximised document window black.
    host_window *w = port->window;
    if (port->kind == PORT_KIND_DOCUMENT) host_window_set_background(w, 0x000000);
    host_window_set_maximized(w, true);
    host_window_show(w, true);
    pevt_set_focus(w);
    wins_mark_ports_changed();
}

void pwin_set_window_rect(const Rect *r, DrawPort *port) {
    need_window(port, 1657);
    host_window *w = port->window;
    // A maximised window keeps its place, and the port's width and height stay as they were too.
    if (host_window_maximized(w)) return;
    port->width = static_cast<int16_t>(r->right - r->left);
    port->height = static_cast<int16_t>(r->bottom - r->top);
    // The client area covers the Rect; the decorations lie around it.
    host_window_resize(w, port->width > 0 ? port->width : 1, port->height > 0 ? port->height : 1);
    host_window_set_position(w, r->left, r->top);
    host_window_present(w, nullptr);
    wins_mark_ports_changed();
}

// Reads the live window, not the port's stored size. Position (20, 30) and size 100 by 50 give top
// 30, left 20, bottom 80, right 120.
void pwin_get_window_rect(DrawPort *port, Rect *out) {
    need_window(port, 1690);
    int x = 0, y = 0, w = 0, h = 0;
    host_window_position(port->window, &x, &y);
    host_window_size(port->window, &w, &h);
    // A window outside the MDI client (no frame) is placed in the screen.
    *out = Rect{static_cast<int16_t>(y), static_cast<int16_t>(x), static_cast<int16_t>(y + h),
                static_cast<int16_t>(x + w)};
}

void pwin_get_mouse(DrawPort *port, Point *out) {
    need_window(port, 1713);
    // The mirror holds the pointer in the top-level window's pixels.
    int x = 0, y = 0;
    host_mouse_position(&x, &y);
    // Turns the root position into this window's pixels; adding the origin then gives port
    // coordinates. Pixel (5, 7) under an origin of h 100, v 200 becomes h 105, v 207.
    host_window_from_root(port->window, &x, &y);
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
    // Asks the window rather than port->visible; the two differ in full screen, where windows are
    // hidden but the flag stays set.
    return host_window_visible(port->window) ? 1 : 0;
}

int16_t pwin_is_focus_window(DrawPort *port) {
    return port && port->window && pevt_focus_window() == port->window ? 1 : 0;
}

// The clip moves by the same amount as the origin, so it keeps covering the same window pixels.
// Moving the origin's h from 0 to 10 turns a clip left of 5 into 15, still pixel 5.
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

// Works on a copy, so the caller's state is not altered, and stores the clamped position: 15 in a
// range of 0..10 is kept as 10. A port without a window still keeps the state; only the bars are
// skipped.
void pwin_set_scroll_state(DrawPort *port, const ScrollState *s) {
    ScrollState c = *s;
    // A maximum below the minimum leaves nothing to scroll: the minimum holds.
    c.h_pos = clamp16(c.h_pos, c.h_min, c.h_max < c.h_min ? c.h_min : c.h_max);
    c.v_pos = clamp16(c.v_pos, c.v_min, c.v_max < c.v_min ? c.v_min : c.v_max);
    port->scroll = c;
    if (!port->window) return;
    const host_scroll_bar h = bar_of(c.h_min, c.h_max, c.h_pos, c.h_page);
    const host_scroll_bar v = bar_of(c.v_min, c.v_max, c.v_pos, c.v_page);
    host_window_set_scroll(port->window, HOST_SCROLL_HORIZONTAL, &h);
    host_window_set_scroll(port->window, HOST_SCROLL_VERTICAL, &v);
}

void wins_mark_ports_changed(void) {
    for (DrawPort *p = pdra_first_port(); p; p = p->next)
        if (p->window) p->flags |= PORT_FLAG_CHANGED;
}

// Returns 1 with the port in out, or 0 with out untouched when there is no client or no child
// qualifies.
int16_t pwin_find_front_document(DrawPort **out) {
    host_window *client = pwin_client_parent();
    if (!client) return 0;
    // Children of the MDI client come front first.
    for (int i = 0; i < host_window_child_count(client); ++i) {
        host_window *w = host_window_child_at(client, i);
        DrawPort *p = pdra_port_of_window(w);
        if (!p || !host_window_visible(w)) continue;
        // Any other kind counts as a document here, not just PORT_KIND_DOCUMENT.
        if (p->kind == PORT_KIND_TOOL || p->kind == PORT_KIND_FLOATING) continue;
        *out = p;
        return 1;
    }
    return 0;
}

// port->visible is read but never changed, so a call with 0 shows again just what a nonzero call
// hid. The frame is skipped because in full screen it serves as the owning port's window.
void wins_show_engine_windows(int32_t hide) {
    for (DrawPort *p = pdra_first_port(); p; p = p->next) {
        if (!p->window || p->window == pevt_frame_window() || !p->visible) continue;
        host_window_show(p->window, hide == 0);
    }
}
