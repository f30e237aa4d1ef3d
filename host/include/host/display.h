#pragma once
// The display as the programs see it: the desktop's mode, the emulated
// full-screen modes with their pages, and presenting a page on screen.
//
// The desktop is 32-bit. Full screen takes the depth the program asks for:
// its pages are our own surfaces (16-bit 565, or 555 when HOST_DISPLAY_16=555
// or host_display_set_16_layout says so; 32-bit XRGB) of the mode's size, and
// showing a page converts it into the frame window, which covers the screen
// (SDL: a borderless full-screen-desktop window, the picture scaled to fit;
// headless: the window's surface only). Presentation ignores the top byte
// of 32-bit pixels and bit 15 of 555 pixels.
//
// A change of the desktop under the program (another program switching the
// display) is simulated by tests: at once, or queued for the next
// host_display_yield. Every change raises the display serial; what the
// program made for an older serial is lost.
#include <cstdint>

#include "host/surface.h"

struct host_window;

typedef struct host_display_mode {
    int width, height;
    int bits;   // 8, 16 or 32
} host_display_mode;

// The mode of the display now: the desktop, or the full-screen mode while
// one is on.
void host_display_current(host_display_mode *out);
uint32_t host_display_serial(void);

// Gives the system a moment to change the display: applies the next queued
// change; in full screen with the display taken by another program and no
// change queued, the display comes back to the program; otherwise sleeps
// 10 ms of host time.
void host_display_yield(void);

// Test hooks: a desktop change now, or at the next host_display_yield (in
// order); and the display back to the real desktop with nothing queued and
// no fault armed.
void host_display_inject_change(const host_display_mode *mode);
void host_display_queue_change(const host_display_mode *mode);
void host_display_reset(void);

// Faults a test arms to reach the failure paths (each one stays armed until
// cleared): the display cannot be started, a full-screen mode is refused,
// the return to the desktop mode is refused.
enum {
    HOST_DISPLAY_FAULT_START = 1,
    HOST_DISPLAY_FAULT_FULL_SCREEN = 2,
    HOST_DISPLAY_FAULT_DESKTOP = 4
};
void host_display_set_faults(unsigned faults);
unsigned host_display_faults(void);

// 1 when 16-bit modes are laid out 555, 0 for 565.
int host_display_16_is_555(void);
void host_display_set_16_layout(int is_555);

// Full screen on the frame window with 1 or 2 pages of width x height in
// format. False (nothing changed) when a fault refuses it or the pages
// cannot be made.
bool host_display_enter_full_screen(struct host_window *frame, int width, int height, host_pixel_format format,
                                    int pages);
// Back to the desktop: the pages are freed and the frame window's flags,
// size and position are put back. False when a fault refuses the desktop
// mode (full screen is left all the same).
bool host_display_leave_full_screen(void);
bool host_display_in_full_screen(void);

// The page shown (HOST_PAGE_VISIBLE) or drawn into (HOST_PAGE_DRAWING; the
// same page with a single page); null outside full screen. The records stay
// the same while full screen lasts; a flip swaps their memory.
enum { HOST_PAGE_VISIBLE = 0, HOST_PAGE_DRAWING = 1 };
host_surface *host_display_page(int which);
// A page as a 32-bit number, for code that keeps it as one (a plug-in's
// surface handle): 0 outside full screen; the two page records have
// distinct numbers, apart from every window id; with a single page both
// names give the same number. host_display_page_of_handle leads back (null
// for a number that names no page now).
uint32_t host_display_page_handle(int which);
host_surface *host_display_page_of_handle(uint32_t handle);
// Which memory the visible page shows: 0 the first page made, 1 the second.
int host_display_visible_page_id(void);
// Swaps the two pages and shows the new visible one.
void host_display_flip(void);
// Shows the visible page on the frame window.
void host_display_present(void);
// Flips and presentations made since full screen was entered.
uint64_t host_display_flips(void);
uint64_t host_display_presents(void);
