#pragma once
// The display the engine draws on: its format, the switch between the
// windowed display and the two full-screen modes (page flipping with a front
// and a back page, or a single page), the frame bracket with its page flip
// and frames-per-second overlay, system dialogs over full screen, the
// recovery of lost surfaces after a display change under the program, and
// making and releasing the surfaces of every port around a switch.
//
// The pages are emulated in our own surfaces (host/display.h); the mode
// switch itself runs on the event thread.
#include <cstdint>

#include "host/surface.h"
#include "platform/pdra.h"
#include "platform/types.h"

enum : int16_t { DISPLAY_WINDOWED = 0, DISPLAY_PAGE_FLIPPING = 1, DISPLAY_SINGLE_PAGE = 2 };
enum : int16_t { DISPLAY_LAYOUT_565 = 0, DISPLAY_LAYOUT_555 = 1 };

struct DisplayModeRequest {
    int16_t mode;     // DISPLAY_WINDOWED, _PAGE_FLIPPING or _SINGLE_PAGE
    int16_t width;
    int16_t height;
    int32_t depth;    // 16 or 32 for the full-screen modes
};

// ---- start, format and mode switch (pdra_display.cpp) ----

// Frame creation: keeps the overlay flag and the surface mode (0 no 3D, 1 a
// software device for offscreen 3D ports, 2 also a hardware device on the
// full-screen pages), starts the display and makes the windowed surfaces.
// Frame destruction stops it.
void wins_display_frame_created(int16_t overlay, int16_t surface_mode);
void wins_display_frame_destroyed(void);
int16_t wins_surface_mode(void);
// 1 when frame creation asked for the frames-per-second overlay.
int16_t wins_display_overlay(void);

// Reads the video-card preferences and starts the display; a display that
// cannot be started is a fatal box (109 with 124, 111 or 125). Stopping
// writes the preferences back.
void wins_start_direct_draw(int32_t default_card);
// The box of two string-table texts (title, text) over the frame, then the
// end of the process with status 1.
[[noreturn]] void wins_display_fatal_box(int32_t title_number, int32_t text_number);
void wins_stop_direct_draw(void);

// Width, height, depth (16 or 32) and 16-bit layout of the display: the
// frame's drawing area when windowed, the mode's size in full screen.
// ERR_MEMORY when the display is neither 16 nor 32 bits (depth then holds
// its bit count, layout is untouched). Lost surfaces are restored first.
ResultCode pwin_get_display_format(int16_t *width, int16_t *height, int16_t *depth, int16_t *layout);
// The host pixel format of the display now (what new surfaces are made in);
// a display the engine cannot draw on is a fatal stop.
host_pixel_format pdra_display_pixel_format(void);

// Runs wins_set_display_mode on the event thread; 0 or ERR_MEMORY.
ResultCode wins_switch_display_mode(int16_t mode, int16_t width, int16_t height, int32_t depth);
ResultCode wins_set_display_mode(const DisplayModeRequest *request);
// Leaves a full-screen mode's pages and returns to the desktop mode; clears
// the surfaces-made flag.
void wins_restore_display_mode(void);
int16_t wins_surfaces_made(void);

// The surfaces a lost-surface check is about.
enum : int16_t { WINS_SLOT_PRIMARY = 0, WINS_SLOT_BACK = 1 };
// Restores the screen surface when a display change lost it (see the
// recovery in pdra_display.cpp) and notes it for pdra_take_surface_lost_flag.
void wins_restore_lost_surface(int16_t slot);

// The 3D devices the display offers: the software device always, a
// hardware device never. wins_open_3d_back_end always answers ERR_MEMORY.
int16_t wins_software_device_found(void);
int16_t wins_hardware_device_found(void);
ResultCode wins_open_3d_back_end(int16_t depth);

// What sound does while the display cannot be drawn in: wave_pause_all and
// wave_resume_all, replaced by tests.
struct DisplaySoundHooks {
    void (*pause)(void);
    void (*resume)(void);
};
extern DisplaySoundHooks wins_display_sound;

// ---- full screen and frames (pwin_fullscreen.cpp) ----

ResultCode pwin_enter_double_buffer(DrawPort *port, int16_t width, int16_t height, int16_t depth);
void pwin_leave_double_buffer(void);
// 2 while page flipping is on, else 0.
int16_t pwin_double_buffer_state(void);
ResultCode pwin_enter_single_buffer(DrawPort *port, int16_t width, int16_t height, int16_t depth);
void pwin_leave_single_buffer(void);
// 1 while single-page mode is on, else 0.
int16_t pwin_single_buffer_state(void);
// The port that owns the screen, or null.
DrawPort *pwin_full_screen_port(void);
// The page the full-screen port draws into (the back page while pages
// flip); null outside full screen.
host_surface *pwin_screen_surface(void);
// {0, 0, height, width} while a full-screen mode is on, all 0 otherwise.
void pwin_full_screen_area(Rect *out);
// Closing a port that owns full screen leaves it first.
void pwin_port_closing(DrawPort *port);

// The frame bracket; they nest. At the outer level in page flipping the
// begin copies the shown page into the drawing page (unless no_copy), the
// end draws the overlay, counts the frame and flips.
void pwin_begin_frame(int32_t no_copy);
void pwin_end_frame(void);
int32_t pwin_frame_depth(void);
int32_t pwin_frame_counter(void);
int32_t pwin_frames_per_second(void);
// The overlay's text for a rate and a frame count ("FPS %02d Frame %05d").
void pwin_overlay_text(int32_t fps, int32_t frames, char *out, int32_t size);

// Bracket of every system dialog and message box: in full screen the box
// lands on the page the system draws on, shown.
void wins_begin_system_dialog(void);
void wins_end_system_dialog(void);
// Page flipping only: one frame when the system's page is not shown, or
// when it is (back from it); around movie windows.
void wins_flip_to_gdi_page(void);
void wins_flip_back_from_gdi_page(void);
// 1 while the page the system draws on is the one shown (page flipping).
int16_t wins_gdi_page_shown(void);
void wins_set_gdi_page_shown(int16_t shown);
int32_t wins_system_dialog_depth(void);

// Puts the full-screen query, the system-dialog bracket and the fatal box's
// page into the platform seams, and the display into the drawing layer's
// screen hooks.
void wins_install_display_seams(void);
