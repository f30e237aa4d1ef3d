// The frame window: its remembered placement, creation and destruction, its
// caption and the parts we draw ourselves (menu bar, MDI client, status bar).
#include <algorithm>
#include <cstring>
#include <string>

#include "host/bytes.h"
#include "host/charset.h"
#include "host/menu.h"
#include "host/strtab.h"
#include "host/text.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/pdra_display.h"
#include "platform/pevt.h"
#include "platform/puti.h"
#include "platform/puti_prefs.h"
#include "platform/pwin.h"
#include "platform/seams.h"

namespace {
host_window *g_frame = nullptr;
host_window *g_client = nullptr;   // the MDI client: document windows live in it
host_window *g_status = nullptr;
std::string g_caption;
int16_t g_overlay = 0;
int16_t g_surface_mode = 0;
MenuRecord *g_file_bar = nullptr;
// The frame's restored rectangle (left, top, right, bottom of the whole
// window, screen pixels) while it is shown maximised; "appwindrect" keeps it.
bool g_maximised = false;
int32_t g_restored[4];
int g_maximised_w = 0, g_maximised_h = 0;

const uint8_t k_appwindrect[] = {11, 'a', 'p', 'p', 'w', 'i', 'n', 'd', 'r', 'e', 'c', 't'};

int32_t client_width_of(const int32_t r[4]) { return r[2] - r[0] - 2 * PWIN_SIZING_FRAME; }
int32_t client_height_of(const int32_t r[4]) {
    return r[3] - r[1] - 2 * PWIN_SIZING_FRAME - PWIN_CAPTION_HEIGHT;
}

host_window *frame_for_seams(void) { return g_frame; }
} // namespace

void pwin_frame_rect(int screen_w, int screen_h, const int32_t *saved, int32_t out[4]) {
    int32_t left, top, right, bottom;
    if (saved) {
        left = saved[0];
        top = saved[1];
        right = saved[2];
        bottom = saved[3];
    } else {
        left = 0;
        top = 0;
        right = 640 + 2 * PWIN_SIZING_FRAME;
        bottom = 480 + PWIN_MENU_BAR_HEIGHT + PWIN_CAPTION_HEIGHT + 2 * PWIN_SIZING_FRAME;
        const int32_t two_thirds_w = 2 * screen_w / 3;
        const int32_t two_thirds_h = 2 * screen_h / 3;
        if (right - left < two_thirds_w) {
            left = 80;
            right = 80 + two_thirds_w;
        }
        if (bottom - top < two_thirds_h) {
            top = 80;
            bottom = 80 + two_thirds_h;
        }
    }
    if (right - left < 120) right = left + 120;
    if (bottom - top < 120) bottom = top + 200;
    if (right > screen_w) {
        const int32_t width = std::min(right - left, static_cast<int32_t>(screen_w));
        right = screen_w;
        left = right - width;
    }
    if (bottom > screen_h) {
        const int32_t height = std::min(bottom - top, static_cast<int32_t>(screen_h));
        bottom = screen_h;
        top = bottom - height;
    }
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    out[0] = left;
    out[1] = top;
    out[2] = right;
    out[3] = bottom;
}

// Until the volume table is linked in, a VolumePath is shown with '/' for
// its separators.
static void volume_path_as_is(const PString *path, char *out) {
    size_t n = path[0];
    for (size_t i = 0; i < n; ++i) out[i] = path[i + 1] == ':' ? '/' : static_cast<char>(path[i + 1]);
    out[n] = 0;
}

void (*pwin_native_of_volume)(const PString *path, char *out) = volume_path_as_is;

void pwin_repaint_frame(void) {
    pevt_run_on_event_thread(
        [](void *) -> int32_t {
            pwin_paint_frame();
            return 0;
        },
        nullptr);
}

host_window *pwin_frame(void) { return g_frame; }
host_window *pwin_client_parent(void) { return g_client; }
host_window *pwin_status_bar(void) { return g_status; }

void pwin_client_area(int frame_w, int frame_h, bool menu_shown, host_rect *client, host_rect *status) {
    const int top = menu_shown ? PWIN_MENU_BAR_HEIGHT : 0;
    *status = host_rect{0, frame_h - PWIN_STATUS_BAR_HEIGHT, frame_w, PWIN_STATUS_BAR_HEIGHT};
    // The MDI client ends where the status bar begins.
    *client = host_rect{0, top, frame_w, std::max(1, status->y - top)};
}

void pwin_layout_frame(void) {
    if (!g_frame || !g_client || !g_status) return;
    int w = 0, h = 0;
    host_window_size(g_frame, &w, &h);
    host_rect client, status;
    pwin_client_area(w, h, puti_menu_bar_shown(), &client, &status);
    int cx = 0, cy = 0, cw = 0, ch = 0;
    host_window_position(g_client, &cx, &cy);
    host_window_size(g_client, &cw, &ch);
    if (cx == client.x && cy == client.y && cw == client.w && ch == client.h) return;
    host_window_resize(g_client, client.w, client.h);
    host_window_set_position(g_client, client.x, client.y);
    host_window_resize(g_status, status.w, status.h);
    host_window_set_position(g_status, status.x, status.y);
    wins_mark_ports_changed();
}

void pwin_paint_frame(void) {
    // In full screen the frame shows the display's pages instead.
    if (!g_frame || platform_seams.in_full_screen()) return;
    pwin_layout_frame();
    host_surface *s = host_window_surface(g_frame);
    host_surface_lock(s);
    const int w = s->width, h = s->height;
    host_rect all{0, 0, w, h};
    host_surface_fill_rect(s, &all, PWIN_WORKSPACE_COLOUR);
    // The menu bar, and its open drop-downs; these are painted again over
    // the composed children (the frame's overlay).
    if (puti_menu_bar_shown()) pevt_menu_paint(s);
    host_surface_unlock(s);
    if (g_client) {
        host_surface *c = host_window_surface(g_client);
        host_surface_lock(c);
        host_surface_fill_rect(c, nullptr, PWIN_WORKSPACE_COLOUR);
        host_surface_unlock(c);
    }
    if (g_status) {
        // The status bar: face colour under a highlight line, a size grip at the right.
        host_surface *st = host_window_surface(g_status);
        host_surface_lock(st);
        host_surface_fill_rect(st, nullptr, PWIN_FACE_COLOUR);
        host_rect highlight{0, 0, st->width, 1};
        host_surface_fill_rect(st, &highlight, 0xFFFFFF);
        for (int i = 0; i < 3; ++i) {
            const int d = 4 + 4 * i;
            for (int k = 0; k < d; ++k) {
                host_rect dot{st->width - 3 - d + k, st->height - 3 - k, 1, 1};
                host_surface_fill_rect(st, &dot, k % 2 ? 0xFFFFFF : 0x808080);
            }
        }
        host_surface_unlock(st);
    }
    host_window_present(g_frame, nullptr);
}

void pwin_create_main_window(int16_t overlay, int16_t surface_mode, int16_t maximise) {
    g_overlay = overlay;
    g_surface_mode = surface_mode;
    int sw = 0, sh = 0;
    host_screen_size(&sw, &sh);
    uint8_t raw[16];
    int32_t size = sizeof raw;
    puti_get_pref_data(nullptr, k_appwindrect, raw, &size);
    int32_t saved[4];
    for (int i = 0; i < 4; ++i) saved[i] = le_load_i32(raw + 4 * i);
    int32_t r[4];
    pwin_frame_rect(sw, sh, size == 16 ? saved : nullptr, r);
    if (g_caption.empty()) g_caption = host_strtab_caption();
    host_window_spec spec{g_caption.c_str(), r[0] + PWIN_SIZING_FRAME, r[1] + PWIN_SIZING_FRAME + PWIN_CAPTION_HEIGHT,
                          client_width_of(r), client_height_of(r), HOST_WINDOW_RESIZABLE, nullptr, nullptr};
    g_maximised = maximise != 0;
    if (maximise) {
        // Maximised: the drawing area is the screen; the rectangle it was
        // placed at stays the restored one.
        std::memcpy(g_restored, r, sizeof g_restored);
        spec.x = 0;
        spec.y = 0;
        spec.width = sw;
        spec.height = sh;
        g_maximised_w = sw;
        g_maximised_h = sh;
    }
    g_frame = pevt_create_window(&spec);
    if (!g_frame) err_fatal(0, 0, "pwin", 1457);
    // The MDI client and the status bar are bare child windows of the frame,
    // laid out by pwin_layout_frame whenever the frame's size changes.
    host_rect client, status;
    pwin_client_area(spec.width, spec.height, true, &client, &status);
    host_window_spec part{"", client.x, client.y, client.w, client.h, 0, g_frame, nullptr};
    g_client = pevt_create_window(&part);
    if (!g_client) err_fatal(0, 0, "pwin", 1463);
    host_window_set_background(g_client, PWIN_WORKSPACE_COLOUR);
    part = host_window_spec{"", status.x, status.y, status.w, status.h, 0, g_frame, nullptr};
    g_status = pevt_create_window(&part);
    if (!g_status) err_fatal(0, 0, "pwin", 1468);
    host_window_set_background(g_status, PWIN_FACE_COLOUR);
    // Open drop-down menus stand over the document windows.
    host_window_set_overlay(
        g_frame,
        [](host_surface *s, void *) {
            if (puti_menu_bar_shown()) pevt_menu_paint(s);
        },
        nullptr);
    pevt_set_frame_window(g_frame);
    platform_seams.frame_window = frame_for_seams;
    // The menu bar starts with a single "&File" menu.
    if (!puti_installed_menu_bar()) {
        g_file_bar = puti_new_menu(1, 128);
        PStringBuffer file;
        file[0] = 5;
        std::memcpy(file + 1, "&File", 5);
        puti_append_menu_item(g_file_bar, file, 0);
        puti_install_menu_bar(g_file_bar);
    } else {
        host_window_set_menu(g_frame, puti_build_menu(puti_installed_menu_bar()));
    }
    wins_display_frame_created(overlay, surface_mode);
    pwin_repaint_frame();
}

void pwin_write_screenshots(void) { host_window_write_screenshots(); }

void pwin_destroy_main_window(void) {
    if (!g_frame) return;
    wins_display_frame_destroyed();
    // The rectangle is kept unless the frame is minimised; a frame still
    // maximised keeps the rectangle it is restored to, not the screen's.
    if (!host_window_minimized(g_frame)) {
        int x = 0, y = 0, w = 0, h = 0;
        host_window_position(g_frame, &x, &y);
        host_window_size(g_frame, &w, &h);
        int32_t r[4] = {x - PWIN_SIZING_FRAME, y - PWIN_SIZING_FRAME - PWIN_CAPTION_HEIGHT, x + w + PWIN_SIZING_FRAME,
                        y + h + PWIN_SIZING_FRAME};
        if (g_maximised && w == g_maximised_w && h == g_maximised_h) std::memcpy(r, g_restored, sizeof r);
        uint8_t raw[16];
        for (int i = 0; i < 4; ++i) le_store_i32(raw + 4 * i, r[i]);
        puti_set_pref_data(nullptr, k_appwindrect, raw, sizeof raw);
    }
    if (g_file_bar) {
        puti_dispose_menu(g_file_bar);
        g_file_bar = nullptr;
    }
    host_window *frame = g_frame;
    g_frame = nullptr;
    g_client = nullptr;   // the frame's children go with it
    g_status = nullptr;
    pevt_set_frame_window(nullptr);
    platform_seams.frame_window = [](void) -> host_window * { return nullptr; };
    pevt_destroy_window(frame);
}

void pwin_set_frame_caption(const PString *label, const PString *volume_path) {
    g_caption = host_strtab_caption();
    if (label && volume_path) {
        int i = 1;
        while (i <= label[0] && label[i] == ' ') ++i;
        char native[1024];
        pwin_native_of_volume(volume_path, native);
        char roman[1024];
        host_from_utf8(HOST_CHARSET_MAC_ROMAN, native, std::strlen(native), roman, sizeof roman, nullptr);
        g_caption += " - [";
        g_caption.append(reinterpret_cast<const char *>(label + i), static_cast<size_t>(label[0] - i + 1));
        g_caption += roman;
        g_caption += "]";
    }
    if (g_frame) host_window_set_title(g_frame, g_caption.c_str());
}

const char *pwin_frame_caption(void) { return g_caption.c_str(); }
