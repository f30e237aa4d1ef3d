#pragma once
// Windows. This first version has top-level windows, each with a 32-bit
// XRGB8888 surface that the program draws into and then presents: the SDL
// back end shows it on screen, the headless one keeps it in memory and
// writes it to a PNG (HOST_SCREENSHOT) when the layer shuts down.
//
// The window system is ours and grows into a tree: a window may later have a
// parent (its pixels are then composited into the parent's), owner data, a
// menu bar drawn by us, and dialogs. The parent field of host_window_spec and
// the owner data pointer are there for that; only top-level windows exist now.
#include <cstdint>
#include "host/surface.h"

typedef struct host_window host_window;
struct host_menu;
struct host_cursor_image;

enum {
    HOST_WINDOW_HIDDEN = 1,      // created hidden; host_window_show shows it
    HOST_WINDOW_RESIZABLE = 2,
    HOST_WINDOW_BORDERLESS = 4,
    HOST_WINDOW_FULLSCREEN = 8,
    // A black window over the whole screen that stands behind a borderless
    // program window and takes no input. Headless it is an ordinary window
    // in memory; the SDL back end shows no window of its own for it: a
    // borderless window made while it exists fills the desktop, shows its
    // client area at its own position on black and reports the pointer in
    // its client coordinates.
    HOST_WINDOW_BACKDROP = 16
};

enum { HOST_WINDOW_POS_CENTERED = -0x8000 };

typedef struct host_window_spec {
    const char *title;       // program charset
    int x, y;                // screen position, or HOST_WINDOW_POS_CENTERED
    int width, height;       // client size in pixels
    unsigned flags;
    host_window *parent;     // must be null for now (child windows come later)
    void *owner_data;        // the program's own data, returned by host_window_owner_data
} host_window_spec;

// Null (with a message on stderr) when the size is not positive or the back
// end refuses.
host_window *host_window_create(const host_window_spec *spec);
void host_window_destroy(host_window *w);

// The window's pixels. Draw under host_surface_lock when other threads draw too.
host_surface *host_window_surface(host_window *w);
// Locks the window's pixels for drawing and returns them. Until the matching
// unlock the window's surface is neither replaced (a resize waits) nor shown,
// so a drawer on another thread never sees it change under its hands. Locks
// nest on one thread. Null (and nothing locked) for a window that is gone.
host_surface *host_window_lock_surface(host_window *w);
void host_window_unlock_surface(host_window *w);
// Shows the surface (all of it when r is null) on screen. Headless: counts
// the presentation only.
void host_window_present(host_window *w, const host_rect *r);
uint64_t host_window_presents(const host_window *w);
// Presents the back end has carried out (those asked for off the video
// thread count once the video thread has done them).
uint64_t host_window_presents_done(const host_window *w);

// Resizes the client area; the surface is re-made (contents kept where they fit).
bool host_window_resize(host_window *w, int width, int height);
void host_window_size(const host_window *w, int *width, int *height);
void host_window_set_position(host_window *w, int x, int y);
void host_window_position(const host_window *w, int *x, int *y);
void host_window_set_title(host_window *w, const char *title);
// Program charset; valid until the title changes.
const char *host_window_title(const host_window *w);
void host_window_show(host_window *w, bool visible);
bool host_window_visible(const host_window *w);
void host_window_raise(host_window *w);
// The stacking order of the top-level windows: a new window goes on top;
// host_window_raise puts it on top, host_window_lower at the bottom,
// host_window_place_behind right behind another window. The SDL back end
// can only raise (SDL has no lowering): the order is kept by the window
// system, and the backdrop of HOST_WINDOW_BACKDROP is drawn by the back end.
void host_window_lower(host_window *w);
void host_window_place_behind(host_window *w, host_window *other);
// Position in the stacking order, 0 at the bottom; -1 for no window.
int host_window_stack_index(const host_window *w);

void *host_window_owner_data(const host_window *w);
void host_window_set_owner_data(host_window *w, void *data);
host_window *host_window_parent(const host_window *w);

// The window's menu bar (not owned). Drawn by the window system later; kept now.
void host_window_set_menu(host_window *w, struct host_menu *menu);
struct host_menu *host_window_menu(const host_window *w);

// The cursor shown while the pointer is over the window (null: the arrow),
// and whether it is shown at all.
void host_window_set_cursor(host_window *w, const struct host_cursor_image *cursor);
const struct host_cursor_image *host_window_cursor(const host_window *w);
void host_window_show_cursor(host_window *w, bool shown);
bool host_window_cursor_shown(const host_window *w);

// Writes the window's pixels as a PNG; 0 or -1.
int host_window_write_png(host_window *w, const char *path);

// Writes the PNG files HOST_SCREENSHOT asks for, of the top-level windows
// that exist now (the layer also does so when it shuts down).
void host_window_write_screenshots(void);

// Top-level windows, in creation order.
int host_window_count(void);
host_window *host_window_at(int i);

// The thread that talks to the display: the thread that started the layer,
// until another one claims it. Create and destroy windows on it. Presents
// and changes (title, size, position, visibility, cursor) asked for on other
// threads are carried out by it the next time it polls or waits for events
// (host/input.h), and wake it if it waits.
void host_video_claim_thread(void);
bool host_video_is_thread(void);

// Size of the screen (headless: 1024 x 768, or HOST_SCREEN=WxH).
void host_screen_size(int *width, int *height);
