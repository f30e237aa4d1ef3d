// Window ports: opening and closing them and the list of open ports.
#include <cstring>
#include <mutex>

#include "host/window.h"
#include "platform/err.h"
#include "platform/pdra.h"
#include "platform/pdra_display.h"
#include "platform/pdra_draw.h"
#include "platform/pevt.h"
#include "platform/pwin.h"

namespace {
std::mutex g_list_mutex;   // the event thread looks ports up by window
DrawPort *g_head = nullptr;
DrawPort *g_tail = nullptr;

void link(DrawPort *p) {
    std::lock_guard<std::mutex> lk(g_list_mutex);
    p->next = nullptr;
    p->previous = g_tail;
    if (g_tail)
        g_tail->next = p;
    else
        g_head = p;
    g_tail = p;
}

void unlink(DrawPort *p) {
    std::lock_guard<std::mutex> lk(g_list_mutex);
    if (p->previous)
        p->previous->next = p->next;
    else if (g_head == p)
        g_head = p->next;
    if (p->next)
        p->next->previous = p->previous;
    else if (g_tail == p)
        g_tail = p->previous;
    p->next = p->previous = nullptr;
}
} // namespace

void pdra_open_window(const Rect *r, const PString *name, int16_t flags, int16_t kind, DrawPort *port) {
    std::memset(port, 0, sizeof *port);
    port->kind = kind;
    port->height = static_cast<int16_t>(r->bottom - r->top);
    port->width = static_cast<int16_t>(r->right - r->left);
    if (port->width < 1) port->width = 1;
    if (port->height < 1) port->height = 1;
    std::memcpy(port->name, name, static_cast<size_t>(name[0]) + 1);
    char title[256];
    std::memcpy(title, name + 1, name[0]);
    title[name[0]] = 0;
    host_window_spec spec{kind == PORT_KIND_FLOATING ? "" : title, r->left, r->top, port->width, port->height,
                          HOST_WINDOW_HIDDEN | pdra_window_style(kind, flags), pwin_client_parent(), port};
    port->window = pevt_create_window(&spec);
    if (!port->window) err_fatal(ERR_LOGIC, 1170, "pdra", 4029);
    // The window's client surface is the port's screen (held while drawing):
    // port point p lands at client pixel p - origin, and the frame composes it.
    host_window_set_background(port->window, pwin_background_colour(port));
    // A floating window's caption follows the application's activation.
    if (kind == PORT_KIND_FLOATING) host_window_set_caption_state(port->window, pevt_app_active());
    port->clip = Rect{0, 0, port->height, port->width};
    port->flags = PORT_FLAG_PEN_STALE | PORT_FLAG_BRUSH_STALE | PORT_FLAG_FONT_STALE;
    port->back_colour = 0xFFFFFF;
    port->pen_size = 1;
    std::memset(port->pattern, 0xFF, sizeof port->pattern);
    port->solid = 1;
    port->scroll = ScrollState{0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    link(port);
    pdra_reset_state(port);
    pwin_set_window_rect(r, port);
    pdra_make_surfaces(port);
}

unsigned pdra_window_style(int16_t kind, int16_t flags) {
    unsigned style = HOST_WINDOW_CAPTION;
    if (!(flags & PORT_OPEN_NO_VSCROLL)) style |= HOST_WINDOW_VSCROLL;
    if (!(flags & PORT_OPEN_NO_HSCROLL)) style |= HOST_WINDOW_HSCROLL;
    const bool both_bars = !(flags & (PORT_OPEN_NO_VSCROLL | PORT_OPEN_NO_HSCROLL));
    switch (kind) {
    case PORT_KIND_DOCUMENT:
        style |= HOST_WINDOW_RESIZABLE | HOST_WINDOW_MAXIMIZE_BOX;
        if (!(flags & PORT_OPEN_NO_SYSMENU)) style |= HOST_WINDOW_CLOSE_BOX;
        break;
    case PORT_KIND_DIALOG_FRAME: style |= HOST_WINDOW_CLOSE_BOX; break;
    case PORT_KIND_FLOATING: style |= HOST_WINDOW_NO_ACTIVATE; [[fallthrough]];
    default:   // tool windows: a small caption, a sizing frame only with both bars
        style |= HOST_WINDOW_TOOL;
        if (both_bars) style |= HOST_WINDOW_RESIZABLE;
        if (!(flags & PORT_OPEN_NO_SYSMENU)) style |= HOST_WINDOW_CLOSE_BOX;
        break;
    }
    return style;
}

void pdra_close_port(DrawPort *port) {
    // A port that owns the screen gives it back before it goes.
    pwin_port_closing(port);
    pdra_forget_port(port);
    if (port->window && port->window != pevt_frame_window()) {
        if (pevt_capture_port() == port) pevt_release_mouse();
        // The focus goes to the window that followed this one in Z order
        // (a floating window would only hand it on).
        host_window *parent = host_window_parent(port->window);
        host_window *next = nullptr;
        bool after = false;
        for (int i = 0; parent && i < host_window_child_count(parent); ++i) {
            host_window *c = host_window_child_at(parent, i);
            if (c == port->window) {
                after = true;
            } else if (after && host_window_visible(c) && pdra_port_of_window(c) &&
                       pdra_port_of_window(c)->kind != PORT_KIND_FLOATING) {
                next = c;
                break;
            }
        }
        const bool had_focus = pevt_focus_window() == port->window;
        pevt_destroy_window(port->window);
        if (next && had_focus) pevt_set_focus(next);
    }
    port->window = nullptr;
    port->surface = nullptr;
    port->depth = 0;
    pevt_flush_port_events(port);
    unlink(port);
}

DrawPort *pdra_first_port(void) { return g_head; }

void pdra_link_port(DrawPort *port) { link(port); }

DrawPort *pdra_port_of_window(const host_window *w) {
    if (!w) return nullptr;
    std::lock_guard<std::mutex> lk(g_list_mutex);
    for (DrawPort *p = g_head; p; p = p->next)
        if (p->window == w) return p;
    return nullptr;
}
