// Ports and their pixels: offscreen ports, the surfaces of every port,
// holding the pixels (device context and pixel locks) and the port bounds.
#include <algorithm>
#include <cstring>

#include "host/text.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/pdra_draw_internal.h"
#include "platform/seams.h"

namespace {

// Defaults for the screen hooks: a 32-bit display and no full-screen port. With these in place the
// hooks that are called without a null test still have something to call.
host_pixel_format windowed_format(void) { return HOST_PIXEL_XRGB8888; }
DrawPort *no_full_screen_port(void) { return nullptr; }
host_surface *no_screen_surface(void) { return nullptr; }
void no_frame(int16_t) {}
void no_end_frame(void) {}

// True from pdra_release_all_surfaces until pdra_recreate_all_surfaces, so a second call of either
// does nothing.
bool g_surfaces_released = false;
bool g_surface_lost = false;

// Set by the outermost hold. pdra_release_pixels tests only for HELD_WINDOW, the one kind with a
// second lock to undo.
enum { HELD_OWN = 1, HELD_WINDOW = 2, HELD_SCREEN = 3 };

// Storage bits per pixel, not colour bits: RGB555 gives 16.
int16_t depth_of(host_pixel_format f) { return int16_t(host_pixel_bytes(f) * 8); }

bool is_full_screen_port(const DrawPort *port) {
    return platform_seams.in_full_screen() && pdra_screen_hooks.full_screen_port() == port;
}

} // namespace

// The 3D hooks are tested for null before each call here; the other five are called untested, so a
// replacement table has to supply them. pdra_screen_hooks_reset repeats this list, and the two
// must agree.
PdraScreenHooks pdra_screen_hooks = {windowed_format, no_full_screen_port, no_screen_surface, no_frame,
                                     no_end_frame,    nullptr,             nullptr};

void pdra_screen_hooks_reset(void) {
    pdra_screen_hooks = PdraScreenHooks{windowed_format, no_full_screen_port, no_screen_surface, no_frame,
                                        no_end_frame,    nullptr,             nullptr};
}

// Null means no transform: draw_picture then uses the caller's palette as it is, whatever node it
// was given.
void (*pdra_transform_palette)(const uint32_t palette[256], int32_t node, int32_t format, void *table) = nullptr;

// Rects that do not overlap give an inverted Rect, which pdra_empty reports as empty.
Rect pdra_intersect(const Rect &a, const Rect &b) {
    return Rect{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                std::min(a.right, b.right)};
}

bool pdra_empty(const Rect &r) { return r.bottom <= r.top || r.right <= r.left; }

Rect pdra_to_surface(const DrawPort *p, const Rect &r) {
    // In int so that a Rect near the int16 limits does not wrap around.
    auto cut = [](int v) { return int16_t(std::clamp(v, -32768, 32767)); };
    // With origin.h at -100, a left of 32700 becomes 32800 and is held at 32767.
    return Rect{cut(r.top - p->origin.v), cut(r.left - p->origin.h), cut(r.bottom - p->origin.v),
                cut(r.right - p->origin.h)};
}

// The record starts zeroed: no holds, no font. The port owns it until pdra_forget_port deletes it.
PortDrawing *pdra_drawing_of(DrawPort *port) {
    if (!port->drawing) port->drawing = new PortDrawing{};
    return static_cast<PortDrawing *>(port->drawing);
}

bool pdra_port_refused(const DrawPort *port) {
    return port->kind != PORT_KIND_OFFSCREEN && platform_seams.in_full_screen() &&
           pdra_screen_hooks.full_screen_port() != port;
}

// Holds nest by counting: only the outermost one finds and locks a surface, and inner ones return
// the same pointer. After a null return nothing is held, so the caller must not release.
host_surface *pdra_hold_pixels(DrawPort *port, bool framed) {
    // Refused during another port's full screen, and while the surfaces are
    // released around a display-mode switch.
    if (pdra_port_refused(port) || port->depth == 0) return nullptr;
    PortDrawing *d = pdra_drawing_of(port);
    // frames has one bit per hold, so the index may run from 0 to 31 and no further.
    if (d->holds >= 32) err_fatal(ERR_LOGIC, 0, "pdra", 2661);
    const bool screen = is_full_screen_port(port);
    const bool frame = screen && framed;
    // The frame opens before the screen's surface is asked for, on nested framed holds too; each
    // is matched by its own end_frame.
    if (frame) pdra_screen_hooks.begin_frame(0);
    if (d->holds == 0) {
        host_surface *s = nullptr;
        if (screen) {
            s = pdra_screen_hooks.screen_surface();
            if (s) host_surface_lock(s);
            d->held_by = HELD_SCREEN;
        } else if (port->kind == PORT_KIND_OFFSCREEN) {
            s = port->surface;
            if (s) host_surface_lock(s);
            d->held_by = HELD_OWN;
        } else if (port->window) {
            s = host_window_lock_surface(port->window);
            if (s) {
                host_surface_lock(s);
                // The window's surface is lent to the port only while held; the last release sets
                // this back to null.
                port->surface = s;
            }
            d->held_by = HELD_WINDOW;
        }
        // The count has not been raised yet, so only the frame needs undoing here.
        if (!s) {
            if (frame) pdra_screen_hooks.end_frame();
            return nullptr;
        }
        d->held = s;
    }
    // The bit is written both ways because release does not clear it. A framed hold 0 leaves bit 0
    // set; an unframed hold 0 later must clear it, or its release would end a frame it never
    // began.
    if (frame)
        d->frames |= 1u << d->holds;
    else
        d->frames &= ~(1u << d->holds);
    ++d->holds;
    return d->held;
}

void pdra_release_pixels(DrawPort *port) {
    PortDrawing *d = static_cast<PortDrawing *>(port->drawing);
    // A release without a hold is ignored, also on a port that has no record yet.
    if (!d || d->holds <= 0) return;
    // Counted down first, so that holds is now the index of the hold being closed and picks its
    // bit in frames.
    --d->holds;
    const bool frame = (d->frames >> d->holds) & 1;
    if (d->holds == 0) {
        host_surface_unlock(d->held);
        // Undone in the reverse order of the hold: the surface's lock above, then the window's.
        if (d->held_by == HELD_WINDOW) {
            port->surface = nullptr;
            host_window_unlock_surface(port->window);
        }
        d->held = nullptr;
        d->held_by = 0;
    }
    // The frame ends last, once the outermost hold has unlocked the surface.
    if (frame) pdra_screen_hooks.end_frame();
}

host_surface *pdra_held_surface(const DrawPort *port) {
    const PortDrawing *d = static_cast<const PortDrawing *>(port->drawing);
    return d && d->holds > 0 ? d->held : nullptr;
}

// ---- ports and surfaces ----

void pdra_open_offscreen(const Rect *r, DrawPort *port, int16_t with_3d) {
    // Whatever the port held is overwritten unfreed, so this takes a new port or one already
    // closed.
    std::memset(port, 0, sizeof *port);
    port->kind = PORT_KIND_OFFSCREEN;
    // Each side is at least 8, and the clip takes the raised size: a Rect 5 high and 100 wide
    // gives a port of 8 by 100.
    port->height = int16_t(std::max(8, r->bottom - r->top));
    port->width = int16_t(std::max(8, r->right - r->left));
    port->has_3d = with_3d ? 1 : 0;
    port->clip = Rect{0, 0, port->height, port->width};
    port->flags = PORT_FLAG_PEN_STALE | PORT_FLAG_BRUSH_STALE | PORT_FLAG_FONT_STALE | PORT_FLAG_CHANGED;
    pdra_link_port(port);
    pdra_reset_state(port);
    pdra_make_surfaces(port);
}

void pdra_make_surfaces(DrawPort *port) {
    // A depth of 0 marks a port without surfaces. A port opened while the others are released
    // already has a depth, so pdra_recreate_all_surfaces passes over it.
    if (port->depth != 0) return;
    const host_pixel_format f = pdra_screen_hooks.display_format();
    if (port->kind == PORT_KIND_OFFSCREEN) {
        port->surface = host_surface_create(f, port->width, port->height);
        if (!port->surface) err_fatal(ERR_VIDEO_MEMORY, 0, "pdra", 2487);
        port->depth = depth_of(f);
        if (port->has_3d && pdra_screen_hooks.make_3d_objects) pdra_screen_hooks.make_3d_objects(port);
    } else {
        // A window port draws into its window's surface (or the screen's).
        port->depth = depth_of(f);
    }
}

void pdra_release_surfaces(DrawPort *port) {
    if (port->depth == 0) return;
    // Destroying a held surface would leave its holder with a dead pointer, so this stops the
    // program.
    if (pdra_held_surface(port)) err_fatal(ERR_LOGIC, 0, "pdra", 2581);
    if (port->kind == PORT_KIND_OFFSCREEN) {
        if (port->has_3d && pdra_screen_hooks.release_3d_objects) pdra_screen_hooks.release_3d_objects(port);
        // Only an offscreen port owns its surface; a window port just drops its pointer below.
        host_surface_destroy(port->surface);
    }
    port->surface = nullptr;
    port->locked_pixels = nullptr;
    port->depth = 0;
}

void pdra_release_all_surfaces(void) {
    if (g_surfaces_released) return;
    for (DrawPort *p = pdra_first_port(); p; p = p->next) pdra_release_surfaces(p);
    g_surfaces_released = true;
}

void pdra_recreate_all_surfaces(void) {
    if (!g_surfaces_released) return;
    for (DrawPort *p = pdra_first_port(); p; p = p->next) pdra_make_surfaces(p);
    g_surfaces_released = false;
}

void pdra_note_surface_lost(void) { g_surface_lost = true; }

// Reading the flag clears it, so one or more notes of loss are reported once.
int16_t pdra_take_surface_lost_flag(void) {
    const bool was = g_surface_lost;
    g_surface_lost = false;
    return was ? 1 : 0;
}

void pdra_forget_port(DrawPort *port) {
    PortDrawing *d = static_cast<PortDrawing *>(port->drawing);
    // A port closed while held lets its surface go first.
    while (d && d->holds > 0) pdra_release_pixels(port);
    // The holds behind these flags are gone; a flag left set would make a later pdra_release_dc
    // release a hold that is not its own.
    port->flags &= int16_t(~(PORT_FLAG_DC_HELD | PORT_FLAG_DC_HELD_TWICE));
    // Runs before the record is deleted, because pdra_held_surface reads it.
    pdra_release_surfaces(port);
    if (d) {
        host_font_close(d->font);
        delete d;
    }
    port->drawing = nullptr;
}

// ---- device context and pixel locks ----

int32_t pdra_get_dc(DrawPort *port) {
    // The context nests two deep, one flag for each level; a third request is fatal. A flag is set
    // only after its hold succeeds, so a failed call needs no release.
    if (port->flags & PORT_FLAG_DC_HELD) {
        if (port->flags & PORT_FLAG_DC_HELD_TWICE) err_fatal(ERR_LOGIC, 0, "pdra", 2661);
        if (!pdra_hold_pixels(port, true)) return 1;
        port->flags |= PORT_FLAG_DC_HELD_TWICE;
        return 0;
    }
    if (!pdra_hold_pixels(port, true)) return 1;
    port->flags |= PORT_FLAG_DC_HELD;
    return 0;
}

void pdra_release_dc(DrawPort *port) {
    // The inner level goes first. With neither flag set nothing is released.
    if (port->flags & PORT_FLAG_DC_HELD_TWICE) {
        port->flags &= int16_t(~PORT_FLAG_DC_HELD_TWICE);
        pdra_release_pixels(port);
    } else if (port->flags & PORT_FLAG_DC_HELD) {
        port->flags &= int16_t(~PORT_FLAG_DC_HELD);
        pdra_release_pixels(port);
    }
}

int32_t pdra_begin_draw(DrawPort *port) { return pdra_get_dc(port); }
void pdra_end_draw(DrawPort *port) { pdra_release_dc(port); }

// Shifts the address so that callers can index by port coordinates. With origin h 10, v 2, 4-byte
// pixels and a pitch of 400, the offset is -40 - 800 = -840, and point (10, 2) adds 800 + 40,
// landing on the first pixel. Success takes a hold that pdra_unlock_pixels gives back.
ResultCode pdra_lock_pixels(DrawPort *port, void **address, int32_t *pitch) {
    host_surface *s = pdra_hold_pixels(port, true);
    if (!s) {
        *address = nullptr;
        *pitch = 0;
        return ERR_VIDEO_MEMORY;
    }
    // The address of port point (0, 0), which may lie outside the pixels
    // when the origin is not 0; callers add port coordinates inside the port.
    const intptr_t offset = -intptr_t(port->origin.h) * host_pixel_bytes(s->format) - intptr_t(port->origin.v) * s->pitch;
    *address = reinterpret_cast<void *>(reinterpret_cast<intptr_t>(s->pixels) + offset);
    *pitch = s->pitch;
    port->locked_pixels = *address;
    return ERR_NONE;
}

void pdra_unlock_pixels(DrawPort *port, void *) {
    if (!pdra_held_surface(port)) return;
    pdra_release_pixels(port);
    // While an outer hold remains the address stays valid, so locked_pixels is kept until the last
    // one goes.
    if (!pdra_held_surface(port)) port->locked_pixels = nullptr;
}

// Always fails, with a null address and a pitch of 0, so the matching unlock has nothing to undo.
ResultCode pdra_lock_backend_pixels(DrawPort *, void **address, int32_t *pitch, int32_t) {
    *address = nullptr;
    *pitch = 0;
    return ERR_MEMORY;
}

void pdra_unlock_backend_pixels(DrawPort *, void *) {}

// ---- drawing objects ----

int32_t pdra_apply_state(DrawPort *port, int32_t bits) {
    if (!(port->flags & PORT_FLAG_DC_HELD)) err_fatal(ERR_LOGIC, 1464, "pdra", 2747);
    // Only bits both asked for and stale are acted on, and they are the return value.
    const int32_t stale = bits & port->flags & (PORT_FLAG_PEN_STALE | PORT_FLAG_BRUSH_STALE | PORT_FLAG_FONT_STALE |
                                                PORT_FLAG_CHANGED);
    // Pens, brushes and the clip are read from the port at each operation;
    // only the font is an object of its own.
    if (stale & PORT_FLAG_FONT_STALE) {
        PortDrawing *d = pdra_drawing_of(port);
        host_font_close(d->font);
        d->font = nullptr;
    }
    // Clears the pen and brush bits alone; the font and changed bits stay set in the port.
    port->flags &= int16_t(~(stale & (PORT_FLAG_PEN_STALE | PORT_FLAG_BRUSH_STALE)));
    return stale;
}

void pdra_select_state(int32_t, int32_t, DrawPort *) {}

void pdra_init_stock_objects(void) {}
void pdra_free_stock_objects(void) {}

// ---- bounds ----

void pdra_port_bounds(const DrawPort *p, Rect *out) {
    // Offscreen bounds start at 0 whatever the origin. A window port's start at it: origin v 10, h
    // 20 and a size of 100 by 200 give {10, 20, 110, 220}.
    if (p->kind == PORT_KIND_OFFSCREEN)
        *out = Rect{0, 0, p->height, p->width};
    else
        *out = Rect{p->origin.v, p->origin.h, int16_t(p->height + p->origin.v), int16_t(p->width + p->origin.h)};
}

// Only reports: 1 when part of r lies outside the bounds, 0 otherwise. r itself is not cut.
int16_t pdra_clip_to_port(const DrawPort *p, const Rect *r) {
    Rect bounds;
    pdra_port_bounds(p, &bounds);
    const Rect c = pdra_intersect(*r, bounds);
    return (c.top != r->top || c.left != r->left || c.bottom != r->bottom || c.right != r->right) ? 1 : 0;
}
