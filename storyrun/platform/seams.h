#pragma once
// Services the platform core calls but that later layers provide: the event
// thread's cursor requests, the frame window's menu, the display's full-screen
// state and the bracket around system dialogs. Each hook has a working
// default (no frame menu, never full screen, the bracket does nothing), so the
// core runs on its own; the windows and drawing layers replace the hooks they
// implement at start-up, e.g.
//     platform_seams.set_frame_menu = pwin_set_frame_menu;
#include "platform/types.h"

struct host_menu;
struct host_window;
struct host_cursor_image;

struct PlatformSeams {
    // Makes c the cursor shown now (the event thread's cursor request).
    void (*set_cursor)(const host_cursor_image *c);
    // Raises (1) or lowers (0) the cursor's display count.
    void (*show_cursor)(int32_t show);
    // True when the window under the pointer is an engine window and the
    // pointer is in its client area.
    bool (*pointer_in_engine_window)(void);
    // True while a full-screen display mode is on.
    bool (*in_full_screen)(void);
    // Puts menu on the frame window (null removes it); false when the
    // platform refuses.
    bool (*set_frame_menu)(host_menu *menu);
    void (*redraw_menu_bar)(void);
    // Bracket every system dialog and message box, so that it can be seen
    // in full screen.
    void (*begin_system_dialog)(void);
    void (*end_system_dialog)(void);
    // Before the fatal box in full screen: show the surface the box is
    // drawn on.
    void (*show_system_surface)(void);
    // The owner of message boxes (the frame window), or null.
    host_window *(*frame_window)(void);
};

extern PlatformSeams platform_seams;

// Puts every hook back to its default.
void platform_seams_reset(void);
