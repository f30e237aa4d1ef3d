#pragma once
// Windows: a tree of windows, each with a 32-bit XRGB8888 surface for its
// client area that the program draws into and then presents. A top-level
// window is what the back end shows (SDL on screen, headless in memory and as
// a PNG, HOST_SCREENSHOT, when the layer shuts down); a child window lives in
// its parent's client area and is composited into it, with the decorations
// we draw ourselves (frame, caption with close and maximise boxes, scroll
// bars). Input of a top-level window is routed to the child under the
// pointer: clicks activate and raise decorated children, captions drag,
// frames size, boxes close and maximise, scroll bars scroll; the program
// sees the results as events of the child (host/input.h).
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
    HOST_WINDOW_BACKDROP = 16,
    // Child windows: the decorations we draw around the client area (a child
    // with none of them is bare). RESIZABLE gives a child a sizing frame.
    HOST_WINDOW_CAPTION = 32,
    HOST_WINDOW_CLOSE_BOX = 64,
    HOST_WINDOW_MAXIMIZE_BOX = 128,
    HOST_WINDOW_VSCROLL = 256,
    HOST_WINDOW_HSCROLL = 512,
    HOST_WINDOW_TOOL = 1024,         // the small caption of a tool window
    HOST_WINDOW_NO_ACTIVATE = 2048   // a click neither activates nor raises it
};

enum { HOST_WINDOW_POS_CENTERED = -0x8000 };

typedef struct host_window_spec {
    const char *title;       // program charset
    int x, y;                // screen position, or HOST_WINDOW_POS_CENTERED; a child's
                             // client top-left in its parent's client pixels
    int width, height;       // client size in pixels
    unsigned flags;
    host_window *parent;     // null for a top-level window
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
// Lets go of the pixels; a child's top-level window is then presented again.
void host_window_unlock_surface(host_window *w);
// Shows the surface (all of it when r is null) on screen. Headless: counts
// the presentation only.
void host_window_present(host_window *w, const host_rect *r);
uint64_t host_window_presents(const host_window *w);
// Presents the back end has carried out (those asked for off the video
// thread count once the video thread has done them).
uint64_t host_window_presents_done(const host_window *w);

// Every window has a 32-bit id, never 0 and never given again in the run,
// for code that keeps a window as a number (a plug-in's window handle). The
// id of a window that is gone leads nowhere.
uint32_t host_window_id(const host_window *w);
host_window *host_window_of_id(uint32_t id);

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
// A top-level window the user minimised (iconified) on screen; never headless.
bool host_window_minimized(const host_window *w);
void host_window_raise(host_window *w);
// The style flags (HOST_WINDOW_RESIZABLE, _BORDERLESS, _FULLSCREEN; HIDDEN is
// ignored here): full screen covers the screen, the picture scaled to fit.
void host_window_set_flags(host_window *w, unsigned flags);
unsigned host_window_flags(const host_window *w);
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

// ---- the window tree ----

// Children of a window, front (top of the Z order) first. A child that is
// shown gets HOST_EVENT_WINDOW_EXPOSE: its program draws it.
int host_window_child_count(const host_window *w);
host_window *host_window_child_at(const host_window *w, int i);
// The top-level window a window lives in (itself for a top-level one).
host_window *host_window_root(const host_window *w);
// A point of w's client area in its top-level window's pixels, and back.
void host_window_to_root(const host_window *w, int *x, int *y);
void host_window_from_root(const host_window *w, int *x, int *y);

// A top-level window's overlay: painted over its composed children (a menu
// bar's drop-downs stand over every child window). Null removes it. Called
// on the video thread while the composition is made.
void host_window_set_overlay(host_window *w, void (*paint)(host_surface *s, void *data), void *data);

// Margins the decorations of a style add around the client area.
typedef struct host_window_insets { int left, top, right, bottom; } host_window_insets;
host_window_insets host_window_decor_insets(unsigned flags);
// The rectangle a child covers with its decorations, in its parent's client pixels.
void host_window_outer_rect(const host_window *w, host_rect *out);

// Activation among siblings: raises a decorated child and draws its caption
// active; the child that loses it gets HOST_EVENT_WINDOW_BLUR, w gets
// HOST_EVENT_WINDOW_FOCUS (nothing when w is already active).
void host_window_activate(host_window *w);
// How a child's caption is drawn: -1 (the start) as its activation says, 0
// inactive, 1 active (a floating window that never takes activation looks
// active while its application is).
void host_window_set_caption_state(host_window *w, int state);
// The active child of a window, or null.
host_window *host_window_active_child(const host_window *w);

// Maximises a child over its parent's client area (its frame goes, its
// caption stays), or restores its former place.
void host_window_set_maximized(host_window *w, bool maximized);
bool host_window_maximized(const host_window *w);
// The colour with which a resize fills newly exposed client area (white first).
void host_window_set_background(host_window *w, uint32_t colour);

// Scroll bars of a child made with HOST_WINDOW_VSCROLL / HSCROLL.
enum { HOST_SCROLL_HORIZONTAL = 0, HOST_SCROLL_VERTICAL = 1 };
// Scroll codes of HOST_EVENT_SCROLL.
enum {
    HOST_SCROLL_LINE_UP = 0, HOST_SCROLL_LINE_DOWN = 1, HOST_SCROLL_PAGE_UP = 2, HOST_SCROLL_PAGE_DOWN = 3,
    HOST_SCROLL_THUMB_POSITION = 4, HOST_SCROLL_THUMB_TRACK = 5, HOST_SCROLL_TOP = 6, HOST_SCROLL_BOTTOM = 7,
    HOST_SCROLL_END = 8
};
// A bar's range is min..max; page is the visible part; disabled bars are
// drawn without a thumb and do not scroll.
typedef struct host_scroll_bar { int min, max, page, pos; bool enabled; } host_scroll_bar;
void host_window_set_scroll(host_window *w, int bar, const host_scroll_bar *s);
host_scroll_bar host_window_scroll(const host_window *w, int bar);

// Mouse capture: while set, every mouse event of w's top-level window goes
// to w in its client coordinates. Null releases it.
void host_window_set_capture(host_window *w);
host_window *host_window_capture(void);

// Menu mode: while a top-level window holds the mouse, its mouse events stay
// its own (in its client coordinates), whatever child lies under the
// pointer, and activate nothing: an open drop-down covers the children, and
// a click beside it only ends menu mode. Ends when the window goes.
void host_window_hold_mouse(host_window *top, bool hold);
bool host_window_holds_mouse(const host_window *top);

// Where a point of a top-level window falls: the frontmost visible child
// under it (null: the window's own area) and the part of it.
enum {
    HOST_HIT_NONE = 0, HOST_HIT_CLIENT, HOST_HIT_CAPTION, HOST_HIT_CLOSE, HOST_HIT_MAXIMIZE,
    HOST_HIT_BORDER,     // the sizing frame
    HOST_HIT_SCROLL      // a scroll bar; see host_window_hit
};
typedef struct host_window_hit {
    host_window *window;  // null: the top-level window's own area
    int part;             // HOST_HIT_*
    int x, y;             // in the window's client coordinates
    int edges;            // HOST_HIT_BORDER: 1 left, 2 top, 4 right, 8 bottom
    int bar;              // HOST_HIT_SCROLL: HOST_SCROLL_HORIZONTAL / VERTICAL
    int code;             // HOST_HIT_SCROLL: LINE_UP/DOWN, PAGE_UP/DOWN, THUMB_TRACK (the thumb), -1 elsewhere
} host_window_hit;
host_window_hit host_window_hit_test(host_window *root, int x, int y);

// Writes the window's pixels (a top-level window's with its children
// composited) as a PNG; 0 or -1.
int host_window_write_png(host_window *w, const char *path);

// Writes the PNG files HOST_SCREENSHOT asks for, of the top-level windows
// that exist now (the layer also does so when it shuts down).
void host_window_write_screenshots(void);

// Top-level windows, in creation order (children are reached through their parents).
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
