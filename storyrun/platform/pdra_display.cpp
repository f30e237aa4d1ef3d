// The display: start and stop, its format, the mode switch, the recovery of
// lost surfaces after a display change, and the surfaces of every port.
//
// The "primary surface" of the engine is emulated by what it was made for:
// the display mode and the host's display serial at that time. A change of
// the display raises the serial, which loses it; restoring succeeds once the
// display is in that mode again.
#include "platform/pdra_display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/box.h"
#include "host/display.h"
#include "host/fatal.h"
#include "host/strtab.h"
#include "host/surface.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/pdra_depth.h"
#include "platform/pdra_draw.h"
#include "platform/pevt.h"
#include "platform/puti.h"
#include "platform/puti_prefs.h"
#include "platform/pwin.h"
#include "platform/wave.h"
#include "platform/wins.h"

namespace {

// Height of the border Windows gives a dialog frame, taken off the drawing
// area of the windowed display.
constexpr int k_dialog_frame_border = 3;

struct DisplayState {
    int16_t started = 0;
    int16_t overlay = 0;
    int16_t surface_mode = 0;
    int16_t start_bits = 0;          // the desktop's depth when the display started
    int16_t surfaces_made = 0;
    int16_t mode = DISPLAY_WINDOWED; // of the last successful switch
    host_display_mode description{}; // the display mode read after the switch
    host_display_mode primary{};     // what the primary surface was made for
    uint32_t primary_serial = 0;
    int16_t software_found = 0;
    int16_t hardware_found = 0;
    int32_t card_default = 1;
    uint8_t card_guid[16] = {};
};

DisplayState g;

const uint8_t k_vidcardguid[] = {16, 'v', 'i', 'd', 'c', 'a', 'r', 'd', 'g', 'u', 'i', 'd', '_', 'f', 'u', 'l', 'l'};

bool is_rgb_depth(int bits) { return bits == 16 || bits == 32; }

bool same_mode(const host_display_mode &a, const host_display_mode &b) {
    return a.width == b.width && a.height == b.height && a.bits == b.bits;
}

host_pixel_format format_of(int bits) {
    if (bits == 32) return HOST_PIXEL_XRGB8888;
    return host_display_16_is_555() ? HOST_PIXEL_RGB555 : HOST_PIXEL_RGB565;
}

void pause_once(bool *paused) {
    if (*paused) return;
    *paused = true;
    wins_display_sound.pause();
}

void default_pause(void) { wave_pause_all(); }
void default_resume(void) { wave_resume_all(); }

} // namespace

DisplaySoundHooks wins_display_sound = {default_pause, default_resume};

// A display the engine cannot use is an error, not a normal end: the box
// goes through the fatal sink, which ends the process with status 1.
void wins_display_fatal_box(int32_t title_number, int32_t text_number) {
    wins_register_texts();
    char title[WINS_TEXT_BUFFER_SIZE];
    std::snprintf(title, sizeof title, "%s", wins_load_text(title_number));
    char wrapped[WINS_ERROR_BOX_BUFFER_SIZE];
    wins_wrap_text(wins_load_text(text_number), wrapped, sizeof wrapped);
    wins_begin_system_dialog();
    host_fatal(title, wrapped);
}

void wins_display_frame_created(int16_t overlay, int16_t surface_mode) {
    g.overlay = overlay;
    g.surface_mode = surface_mode;
    wins_install_display_seams();
    wins_start_direct_draw(0);
    // The windowed surfaces are made the way every return from full screen
    // makes them.
    pwin_leave_double_buffer();
}

void wins_display_frame_destroyed(void) {
    if (pwin_double_buffer_state()) pwin_leave_double_buffer();
    if (pwin_single_buffer_state()) pwin_leave_single_buffer();
    wins_restore_display_mode();
    wins_stop_direct_draw();
}

int16_t wins_surface_mode(void) { return g.surface_mode; }
int16_t wins_display_overlay(void) { return g.overlay; }

void wins_start_direct_draw(int32_t default_card) {
    g.card_default = 1;
    std::memset(g.card_guid, 0, sizeof g.card_guid);
    if (!default_card) {
        g.card_default = puti_get_pref_number_c("vidcarddef_full", 1);
        if (g.card_default == 0) {
            int32_t size = sizeof g.card_guid;
            puti_get_pref_data(nullptr, k_vidcardguid, g.card_guid, &size);
            if (size != 16) g.card_default = 1;
        }
    }
    // The display object is made for the primary display whatever card the
    // preferences name.
    if (host_display_faults() & HOST_DISPLAY_FAULT_START) wins_display_fatal_box(109, 111);
    host_display_mode now;
    host_display_current(&now);
    g.start_bits = static_cast<int16_t>(now.bits);
    g.started = 1;
}

void wins_stop_direct_draw(void) {
    if (!g.started) return;
    puti_set_pref_number_c("vidcarddef_full", g.card_default);
    puti_set_pref_data(nullptr, k_vidcardguid, g.card_guid, sizeof g.card_guid);
    g.started = 0;
}

ResultCode pwin_get_display_format(int16_t *width, int16_t *height, int16_t *depth, int16_t *layout) {
    if (g.surfaces_made) wins_restore_lost_surface(WINS_SLOT_PRIMARY);
    host_display_mode now;
    host_display_current(&now);
    if (now.bits <= 0) err_fatal(0, 0, "pwin", 1527);
    if (!is_rgb_depth(now.bits)) {
        *depth = static_cast<int16_t>(now.bits);
        return ERR_MEMORY;
    }
    if (pwin_full_screen_port()) {
        *width = static_cast<int16_t>(now.width);
        *height = static_cast<int16_t>(now.height);
    } else if (host_window *frame = pwin_frame()) {
        int w = 0, h = 0;
        host_window_size(frame, &w, &h);
        const int menu = puti_menu_bar_shown() ? PWIN_MENU_BAR_HEIGHT : 0;
        *width = static_cast<int16_t>(w);
        *height = static_cast<int16_t>(h - menu - PWIN_STATUS_BAR_HEIGHT - k_dialog_frame_border);
    } else {
        *width = static_cast<int16_t>(now.width);
        *height = static_cast<int16_t>(now.height);
    }
    *depth = static_cast<int16_t>(now.bits);
    *layout = now.bits == 16 && host_display_16_is_555() ? DISPLAY_LAYOUT_555 : DISPLAY_LAYOUT_565;
    return ERR_NONE;
}

host_pixel_format pdra_display_pixel_format(void) {
    int16_t width = 0, height = 0, depth = 0, layout = 0;
    if (pwin_get_display_format(&width, &height, &depth, &layout) != ERR_NONE) err_fatal(0, 0, "pdra", 2389);
    if (depth == 32) return HOST_PIXEL_XRGB8888;
    return layout == DISPLAY_LAYOUT_555 ? HOST_PIXEL_RGB555 : HOST_PIXEL_RGB565;
}

ResultCode wins_switch_display_mode(int16_t mode, int16_t width, int16_t height, int32_t depth) {
    DisplayModeRequest request{mode, width, height, depth};
    return static_cast<ResultCode>(pevt_run_on_event_thread(
        [](void *data) -> int32_t { return wins_set_display_mode(static_cast<DisplayModeRequest *>(data)); },
        &request));
}

ResultCode wins_set_display_mode(const DisplayModeRequest *request) {
    const bool full = request->mode != DISPLAY_WINDOWED;
    if (full && !is_rgb_depth(request->depth)) err_fatal(0, 0, "wins", 1839);
    if (g.surfaces_made) wins_restore_display_mode();
    if (full) {
        // The exclusive mode with its pages; a refusal leaves nothing to undo.
        if (request->width <= 0 || request->height <= 0) return ERR_MEMORY;
        const int pages = request->mode == DISPLAY_PAGE_FLIPPING ? 2 : 1;
        if (!host_display_enter_full_screen(pwin_frame(), request->width, request->height,
                                            format_of(request->depth), pages))
            return ERR_MEMORY;
    }
    host_display_current(&g.description);
    bool ok = is_rgb_depth(g.description.bits);
    if (ok && g.surface_mode != 0) {
        // Our software device renders at either depth; there is no hardware
        // device, which only surface mode 2 asks for in full screen.
        g.software_found = 1;
        g.hardware_found = 0;
        if (g.surface_mode == 2 && full && !g.hardware_found) ok = false;
    }
    if (!ok) {
        if (full) host_display_leave_full_screen();
        g.surfaces_made = 0;
        return ERR_MEMORY;
    }
    g.mode = request->mode;
    g.primary = g.description;
    g.primary_serial = host_display_serial();
    g.surfaces_made = 1;
    return ERR_NONE;
}

void wins_restore_display_mode(void) {
    if (!g.surfaces_made) return;
    const bool was_full = g.mode != DISPLAY_WINDOWED;
    g.surfaces_made = 0;
    g.mode = DISPLAY_WINDOWED;
    if (was_full && !host_display_leave_full_screen()) err_fatal(0, 0, "wins", 2006);
}

int16_t wins_surfaces_made(void) { return g.surfaces_made; }

// A lost surface is restored once the display is in the mode it was made
// for. While it is not: in full screen the display belongs to another
// program for now, so sound pauses and the program waits for it to come
// back; windowed, a change of resolution alone makes the primary surface
// again for the new desktop, and any other change asks the user to put the
// depth back (Cancel ends the program).
void wins_restore_lost_surface(int16_t) {
    if (!g.surfaces_made || host_display_serial() == g.primary_serial) return;
    pdra_note_surface_lost();
    bool paused = false;
    for (;;) {
        host_display_mode now;
        host_display_current(&now);
        if (same_mode(now, g.primary)) break;
        if (g.mode != DISPLAY_WINDOWED) {
            pause_once(&paused);
            host_display_yield();
            continue;
        }
        if (is_rgb_depth(now.bits) && now.bits == g.start_bits) {
            g.primary = now;
            g.description = now;
            continue;
        }
        pause_once(&paused);
        wins_register_texts();
        char title[WINS_TEXT_BUFFER_SIZE];
        std::snprintf(title, sizeof title, "%s", wins_load_text(121));
        char text[WINS_ERROR_BOX_BUFFER_SIZE];
        wins_wrap_text(wins_load_text(122), text, sizeof text);
        wins_begin_system_dialog();
        host_box_spec spec{title, text, HOST_BOX_OK_CANCEL, HOST_BOX_ICON_INFO, 0, pwin_frame()};
        const host_box_answer answer = host_box_show(&spec);
        wins_end_system_dialog();
        if (answer != HOST_ANSWER_OK) std::exit(0);
        host_display_yield();
    }
    g.primary_serial = host_display_serial();
    wins_set_gdi_page_shown(1);
    if (paused) wins_display_sound.resume();
}

int16_t wins_software_device_found(void) { return g.software_found; }
int16_t wins_hardware_device_found(void) { return g.hardware_found; }
ResultCode wins_open_3d_back_end(int16_t) { return ERR_MEMORY; }
