// Window ports: opening and closing them and the list of open ports.
#include <cstring>
#include <mutex>

#include "host/window.h"
#include "platform/err.h"
#include "platform/pdra.h"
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
                          HOST_WINDOW_HIDDEN, pwin_client_parent(), port};
    (void)flags;
    port->window = pevt_create_window(&spec);
    if (!port->window) err_fatal(ERR_LOGIC, 1170, "pdra", 4029);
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

void pdra_close_port(DrawPort *port) {
    pdra_forget_port(port);
    if (port->window && port->window != pevt_frame_window()) {
        if (pevt_capture_port() == port) pevt_release_mouse();
        pevt_destroy_window(port->window);
    }
    port->window = nullptr;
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
