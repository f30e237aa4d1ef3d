#pragma once
// The main window (the frame with its menu bar, MDI client and status bar)
// and the services the engine uses on window ports.
#include <cstdint>

#include "host/surface.h"
#include "platform/pdra.h"
#include "platform/types.h"

struct host_window;

// The frame's look: our own metrics for the parts a window system draws.
constexpr int PWIN_SIZING_FRAME = 4;
constexpr int PWIN_CAPTION_HEIGHT = 20;
constexpr int PWIN_MENU_BAR_HEIGHT = 20;
constexpr int PWIN_STATUS_BAR_HEIGHT = 20;
constexpr uint32_t PWIN_FACE_COLOUR = 0xC0C0C0;
constexpr uint32_t PWIN_WORKSPACE_COLOUR = 0x808080;

// The frame's window rectangle {left, top, right, bottom} for a screen: the
// saved "appwindrect" when given, else a 640 x 480 client or two thirds of
// the screen from (80, 80); then grown to a minimum and kept on the screen.
void pwin_frame_rect(int screen_w, int screen_h, const int32_t *saved, int32_t out[4]);

void pwin_create_main_window(int16_t overlay, int16_t surface_mode, int16_t maximise);
void pwin_destroy_main_window(void);
// Writes the PNG of every top-level window when the run asked for
// screenshots (HOST_SCREENSHOT); nothing otherwise.
void pwin_write_screenshots(void);
host_window *pwin_frame(void);
// The window in which document windows live: the MDI client, a child of the
// frame (null: no frame; windows are then top-level).
host_window *pwin_client_parent(void);
host_window *pwin_status_bar(void);
// Where the MDI client and the status bar lie in a frame of that size.
void pwin_client_area(int frame_w, int frame_h, bool menu_shown, host_rect *client, host_rect *status);
// Fits the MDI client and the status bar to the frame (its size changed).
void pwin_layout_frame(void);
// Paints the frame's menu bar, client area and status bar and presents it.
void pwin_paint_frame(void);
// The same, carried out on the event thread (from any thread).
void pwin_repaint_frame(void);
// Fills the platform seams the windows layer implements (cursor, frame menu).
void wins_install_seams(void);

// The volume-path conversion the caption uses (the volume table's, once the
// program installs it; out holds 1024 bytes).
extern void (*pwin_native_of_volume)(const PString *path, char *out);
void pwin_set_frame_caption(const PString *label, const PString *volume_path);
// The frame's caption as shown (program charset).
const char *pwin_frame_caption(void);

void pwin_show_window(DrawPort *port);
void pwin_hide_window(DrawPort *port);
// Shows the window and gives it the keyboard focus from any thread (the
// event thread too); its drawing is left to the update event posted for it.
void pwin_bring_forward(DrawPort *port);
void pwin_show_window_maximized(DrawPort *port);
void pwin_set_window_rect(const Rect *r, DrawPort *port);
void pwin_get_window_rect(DrawPort *port, Rect *out);
void pwin_get_mouse(DrawPort *port, Point *out);
void pwin_get_window_info(DrawPort *port, WindowInfo *out);
void pwin_set_window_info(const WindowInfo *info, DrawPort *port);
int16_t pwin_is_window_visible(DrawPort *port);
int16_t pwin_is_focus_window(DrawPort *port);
void pwin_set_origin(DrawPort *port, int16_t h, int16_t v);
void pwin_set_clip_rect(DrawPort *port, const Rect *r);
void pwin_get_scroll_state(DrawPort *port, ScrollState *out);
// Clamps each position to its bar's minimum..maximum and stores the state.
void pwin_set_scroll_state(DrawPort *port, const ScrollState *s);
void wins_mark_ports_changed(void);
// 1 with the port of the frontmost document window that is visible, not
// minimised and neither a tool (kind 1) nor a floating (kind 3) window.
int16_t pwin_find_front_document(DrawPort **out);
// Hides (1) or shows again (0) every engine window whose port is meant to be
// visible, around full-screen modes; the visible flags stay as they are.
void wins_show_engine_windows(int32_t hide);
// The class background a window port's procedure erases with: black for a
// maximised document window, white otherwise.
uint32_t pwin_background_colour(const DrawPort *port);
// Applies a scroll-bar action to the port (event thread): the new position
// by code, clamped, stored and shown; EVT_SCROLLED when it changed.
void pevt_scroll_window(DrawPort *port, int32_t vertical, int32_t code, int32_t track_pos);
