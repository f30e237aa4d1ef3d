// The windows layer's part of the platform seams: the cursor requests go to
// the event thread, the frame carries the menu bar that we draw.
#include "host/window.h"
#include "platform/pevt.h"
#include "platform/pwin.h"
#include "platform/seams.h"

namespace {

void set_cursor(const host_cursor_image *c) { pevt_set_cursor(c); }
void show_cursor(int32_t show) { pevt_show_cursor(show); }
// The cursor is a window's own, shown only while the pointer is over it, so
// setting it is always right.
bool pointer_in_engine_window(void) { return true; }

bool set_frame_menu(host_menu *menu) {
    host_window *frame = pwin_frame();
    if (!frame) return true;
    host_window_set_menu(frame, menu);
    pwin_repaint_frame();
    return true;
}

void redraw_menu_bar(void) { pwin_repaint_frame(); }

} // namespace

void wins_install_seams(void) {
    platform_seams.set_cursor = set_cursor;
    platform_seams.show_cursor = show_cursor;
    platform_seams.pointer_in_engine_window = pointer_in_engine_window;
    platform_seams.set_frame_menu = set_frame_menu;
    platform_seams.redraw_menu_bar = redraw_menu_bar;
}
