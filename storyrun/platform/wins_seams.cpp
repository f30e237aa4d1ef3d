// The windows layer's part of the platform seams: the cursor requests go to
// the event thread, the frame carries the menu bar that we draw.
#include <cstdio>

#include "host/thread.h"
#include "host/window.h"
#include "platform/filedialog.h"
#include "platform/pfil.h"
#include "platform/puti_dialogs.h"
#include "platform/volume.h"
#include "platform/wins_prior.h"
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

void reader_priority(void) { wins_apply_thread_boost(WINS_THREAD_FILE); }

int file_status(const char *native, bool *read_only) {
    PStringBuffer path;
    wins_native_to_volume(native, path);
    int16_t in_use = 0, ro = 0;
    if (path[0] == 0 || pfil_get_status(path, &in_use, &ro) != 0) return 1;
    *read_only = ro != 0;
    return in_use ? 2 : 0;
}

bool make_writable(const char *native) {
    PStringBuffer path;
    wins_native_to_volume(native, path);
    return path[0] != 0 && pfil_make_writable(path) == 0;
}

} // namespace

void wins_install_seams(void) {
    platform_seams.set_cursor = set_cursor;
    platform_seams.show_cursor = show_cursor;
    platform_seams.pointer_in_engine_window = pointer_in_engine_window;
    platform_seams.set_frame_menu = set_frame_menu;
    platform_seams.redraw_menu_bar = redraw_menu_bar;
    puti_file_dialog_hooks.ask_save = wins_ask_save_file;
    puti_file_dialog_hooks.ask_open = wins_ask_open_file;
    puti_dialog_native_to_volume = wins_native_to_volume;
    puti_dialog_file_status = file_status;
    puti_dialog_make_writable = make_writable;
    pwin_native_of_volume = [](const PString *path, char *out) {
        // The caption has room for 1024 bytes; the conversion fills up to its maximum.
        char native[WINS_NATIVE_PATH_MAX];
        wins_volume_to_native(path, native);
        std::snprintf(out, 1024, "%s", native);
    };
    pfil_set_reader_priority_hook(reader_priority);
    pevt_priority_dialog = wins_priority_dialog;
}
