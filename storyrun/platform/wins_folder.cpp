// The program's own folder, as a native path and as a VolumePath, and the
// centring of dialogs over the frame.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/window.h"
#include "platform/err.h"
#include "platform/puti.h"
#include "platform/pwin.h"
#include "platform/seams.h"
#include "platform/volume.h"
#include "platform/wins.h"

void wins_program_folder(int32_t size, char *out) {
    char path[WINS_NATIVE_PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof path - 1)) err_fatal(0, 1286, "wins", 905);
    path[n] = 0;
    char *slash = std::strrchr(path, '/');
    if (!slash) err_fatal(0, 1287, "wins", 913);
    // The folder without its closing separator; the root keeps its '/'.
    slash[slash == path ? 1 : 0] = 0;
    if (size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", path);
}

void puti_get_program_folder(PString *out) {
    char native[WINS_NATIVE_PATH_MAX];
    wins_program_folder(sizeof native, native);
    wins_native_to_volume(native, out);
    // With a trailing separator, ready for a file name to be appended.
    if (out[0] > 0 && out[0] < PSTRING_MAX && out[out[0]] != ':') out[++out[0]] = ':';
}

void wins_center_rect(const int32_t reference[4], int32_t width, int32_t height, int32_t *left, int32_t *top) {
    *left = reference[0] + (reference[2] - reference[0] - width) / 2;
    *top = reference[1] + (reference[3] - reference[1] - height) / 2;
}

// A dialog that is a child window (inside the MDI client) is centred by its
// outer rectangle over the reference's, both in its parent's client pixels.
static void center_child_dialog(host_window *dialog, host_window *reference) {
    host_window *parent = host_window_parent(dialog);
    host_window *r = reference ? reference : pwin_client_parent();
    if (!r) return;
    host_rect ref{0, 0, 0, 0};
    if (host_window_parent(r)) {
        host_window_outer_rect(r, &ref);
        host_window_to_root(host_window_parent(r), &ref.x, &ref.y);
    } else {
        host_window_size(r, &ref.w, &ref.h);   // the top-level window it lives in
    }
    host_rect d;
    host_window_outer_rect(dialog, &d);
    int px = 0, py = 0, cx = 0, cy = 0;
    host_window_to_root(parent, &px, &py);
    host_window_position(dialog, &cx, &cy);
    const int left = ref.x + (ref.w - d.w) / 2 - px, top = ref.y + (ref.h - d.h) / 2 - py;
    host_window_set_position(dialog, left + (cx - d.x), top + (cy - d.y));
}

void wins_center_dialog(host_window *dialog, host_window *reference) {
    if (!dialog) return;
    if (host_window_parent(dialog)) {
        center_child_dialog(dialog, reference);
        return;
    }
    int32_t ref[4] = {0, 0, 0, 0};
    int w = 0, h = 0;
    if (!reference && platform_seams.in_full_screen()) {
        host_screen_size(&w, &h);
        ref[2] = w;
        ref[3] = h;
    } else {
        host_window *r = reference ? reference : pwin_frame();
        if (!r) {
            host_screen_size(&w, &h);
        } else {
            int x = 0, y = 0;
            host_window_position(r, &x, &y);
            host_window_size(r, &w, &h);
            ref[0] = x;
            ref[1] = y;
        }
        ref[2] = ref[0] + w;
        ref[3] = ref[1] + h;
    }
    int dw = 0, dh = 0;
    host_window_size(dialog, &dw, &dh);
    int32_t left = 0, top = 0;
    wins_center_rect(ref, dw, dh, &left, &top);
    host_window_set_position(dialog, left, top);
}
