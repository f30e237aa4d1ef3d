// Full screen: entering and leaving page flipping and single-page mode, the
// frame bracket with its page flip and frames-per-second overlay, and system
// dialogs shown over full screen.
//
// While a full-screen mode is on, the frame window stands for the screen:
// the port that owns the screen takes the frame as its window, the other
// engine windows are hidden, and the frame shows the visible page.
#include <cstdio>
#include <cstring>

#include "host/clock.h"
#include "host/display.h"
#include "host/text.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/pdra_depth.h"
#include "platform/pdra_display.h"
#include "platform/pdra_draw.h"
#include "platform/pevt.h"
#include "platform/pwin.h"
#include "platform/seams.h"
#include "platform/wins.h"

namespace {

enum class Mode { none, page_flipping, single_page };

struct SavedFrame {
    int x = 0, y = 0, w = 0, h = 0;
    unsigned flags = 0;
    host_menu *menu = nullptr;
};

struct FullScreen {
    Mode mode = Mode::none;
    DrawPort *port = nullptr;         // the port that owns the screen
    SavedFrame frame[2];              // per mode: the frame before it was entered
    host_window *port_window = nullptr;
    int16_t port_width = 0, port_height = 0;
    Rect area{0, 0, 0, 0};
    int16_t gdi_page_shown = 0;
    int32_t dialog_depth = 0;
    int32_t frame_depth = 0;
    int32_t frame_counter = 0;
    int32_t fps = 0;
    uint64_t last_measure = 0;
    int32_t counter_at_measure = 0;
};

FullScreen f;

int slot_of(Mode m) { return m == Mode::page_flipping ? 0 : 1; }

void save_frame(Mode m) {
    host_window *frame = pwin_frame();
    SavedFrame &s = f.frame[slot_of(m)];
    host_window_position(frame, &s.x, &s.y);
    host_window_size(frame, &s.w, &s.h);
    s.flags = host_window_flags(frame);
    s.menu = host_window_menu(frame);
}

void show_engine_windows(bool show) {
    host_window *frame = pwin_frame();
    for (DrawPort *p = pdra_first_port(); p; p = p->next)
        if (p->window && p->window != frame) host_window_show(p->window, show && p->visible);
}

// Steps 1 to 5 of entering either mode: the frame becomes the screen's
// window and the port takes it as its own.
void take_screen(Mode m, DrawPort *port, int16_t width, int16_t height) {
    if (f.mode == Mode::single_page) pwin_leave_single_buffer();
    if (f.mode == Mode::page_flipping) pwin_leave_double_buffer();
    if (port->window) host_window_raise(port->window);
    pdra_release_all_surfaces();
    wins_restore_display_mode();
    show_engine_windows(false);
    host_window *frame = pwin_frame();
    save_frame(m);
    host_window_set_menu(frame, nullptr);
    host_window_set_flags(frame, HOST_WINDOW_BORDERLESS);
    if (m == Mode::page_flipping) {
        host_window_set_position(frame, 0, 0);
        host_window_resize(frame, width, height);
    }
    host_window_show(frame, true);
    f.mode = m;
    f.port = port;
    f.port_window = port->window;
    f.port_width = port->width;
    f.port_height = port->height;
    port->window = frame;
    if (m == Mode::page_flipping) {
        port->width = width;
        port->height = height;
    }
    host_window_raise(frame);
    pevt_set_focus(frame);
}

// Step 7 of entering: surfaces for the new display.
void screen_taken(int16_t width, int16_t height) {
    pdra_recreate_all_surfaces();
    f.area = Rect{0, 0, height, width};
    wins_mark_ports_changed();
    pwin_repaint_frame();
    f.gdi_page_shown = 1;
    // The overlay measures the frames of this mode.
    f.last_measure = host_clock_ms();
    f.counter_at_measure = f.frame_counter;
}

// Step 2 of leaving while the mode is on: the port and the frame as they were.
void give_screen_back(Mode m) {
    DrawPort *port = f.port;
    host_window *frame = pwin_frame();
    const SavedFrame &s = f.frame[slot_of(m)];
    if (m == Mode::single_page) host_window_show(frame, false);
    wins_restore_display_mode();
    port->window = f.port_window;
    if (m == Mode::page_flipping) {
        port->width = f.port_width;
        port->height = f.port_height;
    }
    f.port = nullptr;
    f.mode = Mode::none;
    host_window_set_flags(frame, s.flags);
    show_engine_windows(true);
    host_window_resize(frame, s.w, s.h);
    host_window_set_position(frame, s.x, s.y);
    host_window_set_menu(frame, s.menu);
    host_window_show(frame, true);
    host_window_raise(frame);
    pevt_set_focus(frame);
    if (m == Mode::page_flipping) {
        wins_mark_ports_changed();
        pwin_repaint_frame();
    }
    pevt_flush_port_events(port);
    if (port->window) host_window_raise(port->window);
}

// Steps 3 and 4 of leaving.
void back_to_windowed(bool failure_is_fatal) {
    if (wins_switch_display_mode(DISPLAY_WINDOWED, 0, 0, 0) != ERR_NONE && failure_is_fatal) {
        // The display cannot be used windowed: the box 109/111, then the end.
        wins_display_fatal_box(109, 111);
    }
    pdra_recreate_all_surfaces();
    f.area = Rect{0, 0, 0, 0};
    wins_mark_ports_changed();
}

void leave(Mode m) {
    const bool on = f.mode == m;
    if (on) pevt_flush_port_events(f.port);
    pdra_release_all_surfaces();
    if (on)
        give_screen_back(m);
    else
        wins_restore_display_mode();
    back_to_windowed(m == Mode::page_flipping);
}

ResultCode enter(Mode m, DrawPort *port, int16_t width, int16_t height, int16_t depth) {
    // A size a script gave that no display can have is refused before
    // anything changes.
    if (!port || !pwin_frame() || width <= 0 || height <= 0) return ERR_MEMORY;
    take_screen(m, port, width, height);
    const int16_t mode = m == Mode::page_flipping ? DISPLAY_PAGE_FLIPPING : DISPLAY_SINGLE_PAGE;
    if (wins_switch_display_mode(mode, width, height, depth) != ERR_NONE) {
        leave(m);
        return ERR_MEMORY;
    }
    screen_taken(width, height);
    return ERR_NONE;
}

// Copies the shown page whole into the drawing page.
void copy_front_to_back(void) {
    host_surface *front = host_display_page(HOST_PAGE_VISIBLE);
    host_surface *back = host_display_page(HOST_PAGE_DRAWING);
    if (!front || !back || front == back) return;
    host_surface_lock(front);
    host_surface_lock(back);
    std::memcpy(back->pixels, front->pixels, static_cast<size_t>(front->pitch) * static_cast<size_t>(front->height));
    host_surface_unlock(back);
    host_surface_unlock(front);
}

host_font *overlay_font(void) {
    static host_font *font = host_font_open("System", 16, HOST_FONT_CELL_PIXELS, HOST_FONT_BOLD);
    return font;
}

// White text on black at 0,0 of the page the frame was drawn on.
void draw_overlay(void) {
    host_surface *s = host_display_page(HOST_PAGE_DRAWING);
    host_font *font = overlay_font();
    if (!s || !font) return;
    char text[64];
    pwin_overlay_text(f.fps, f.frame_counter, text, sizeof text);
    const host_text_extent e = host_text_measure(font, text);
    host_surface_lock(s);
    host_rect box{0, 0, e.advance, e.ascent + e.descent};
    host_surface_fill_rect(s, &box, 0x000000);
    host_text_draw(s, nullptr, font, 0, e.ascent, text, 0xFFFFFF);
    host_surface_unlock(s);
}

void one_frame(void) {
    pwin_begin_frame(0);
    pwin_end_frame();
}

bool in_full_screen(void) { return f.mode != Mode::none; }

} // namespace

ResultCode pwin_enter_double_buffer(DrawPort *port, int16_t width, int16_t height, int16_t depth) {
    return enter(Mode::page_flipping, port, width, height, depth);
}

void pwin_leave_double_buffer(void) { leave(Mode::page_flipping); }
int16_t pwin_double_buffer_state(void) { return f.mode == Mode::page_flipping ? 2 : 0; }

ResultCode pwin_enter_single_buffer(DrawPort *port, int16_t width, int16_t height, int16_t depth) {
    return enter(Mode::single_page, port, width, height, depth);
}

void pwin_leave_single_buffer(void) { leave(Mode::single_page); }
int16_t pwin_single_buffer_state(void) { return f.mode == Mode::single_page ? 1 : 0; }
DrawPort *pwin_full_screen_port(void) { return f.port; }
host_surface *pwin_screen_surface(void) { return f.port ? host_display_page(HOST_PAGE_DRAWING) : nullptr; }
void pwin_full_screen_area(Rect *out) { *out = f.area; }

void pwin_port_closing(DrawPort *port) {
    if (!port || port != f.port) return;
    if (f.mode == Mode::page_flipping)
        pwin_leave_double_buffer();
    else
        pwin_leave_single_buffer();
}

void pwin_begin_frame(int32_t no_copy) {
    if (f.mode == Mode::page_flipping && f.frame_depth == 0 && !no_copy) {
        wins_restore_lost_surface(WINS_SLOT_PRIMARY);
        copy_front_to_back();
    }
    ++f.frame_depth;
}

void pwin_end_frame(void) {
    if (f.frame_depth == 0) err_fatal(ERR_LOGIC, 0, "pwin", 2275);
    if (--f.frame_depth > 0) return;
    if (wins_display_overlay() && in_full_screen()) draw_overlay();
    ++f.frame_counter;
    const uint64_t now = host_clock_ms();
    const uint64_t elapsed = now - f.last_measure;
    if (elapsed > 500) {
        const double rate = double(f.frame_counter - f.counter_at_measure) * 1000.0 / double(elapsed) + 0.5;
        f.fps = static_cast<int32_t>(rate);
        f.last_measure = now;
        f.counter_at_measure = f.frame_counter;
    }
    if (f.mode == Mode::page_flipping) {
        wins_restore_lost_surface(WINS_SLOT_PRIMARY);
        host_display_flip();
        f.gdi_page_shown = static_cast<int16_t>(!f.gdi_page_shown);
    } else if (f.mode == Mode::single_page) {
        // Drawing on the single page is what the screen shows.
        host_display_present();
    }
}

int32_t pwin_frame_depth(void) { return f.frame_depth; }
int32_t pwin_frame_counter(void) { return f.frame_counter; }
int32_t pwin_frames_per_second(void) { return f.fps; }

void pwin_overlay_text(int32_t fps, int32_t frames, char *out, int32_t size) {
    std::snprintf(out, static_cast<size_t>(size), "FPS %02d Frame %05d", static_cast<int>(fps),
                  static_cast<int>(frames));
}

void wins_begin_system_dialog(void) {
    if (!in_full_screen() || !wins_surfaces_made()) return;
    if (++f.dialog_depth != 1) return;
    if (f.mode == Mode::page_flipping) {
        // The system draws on its own page: end with that page shown and
        // both pages holding the current picture.
        if (!f.gdi_page_shown) {
            one_frame();
        } else {
            one_frame();
            one_frame();
        }
    }
    host_window_raise(pwin_frame());
    pevt_set_focus(pwin_frame());
}

void wins_end_system_dialog(void) {
    if (!in_full_screen() || !wins_surfaces_made()) return;
    if (f.dialog_depth == 0) err_fatal(0, 0, "wins", 1008);
    if (--f.dialog_depth > 0) return;
    host_window_raise(pwin_frame());
    pevt_set_focus(pwin_frame());
    wins_restore_lost_surface(WINS_SLOT_PRIMARY);
    if (f.mode == Mode::page_flipping) {
        host_display_flip();
        f.gdi_page_shown = 0;
    }
}

void wins_flip_to_gdi_page(void) {
    if (f.mode == Mode::page_flipping && !f.gdi_page_shown) one_frame();
}

void wins_flip_back_from_gdi_page(void) {
    if (f.mode == Mode::page_flipping && f.gdi_page_shown) one_frame();
}

int16_t wins_gdi_page_shown(void) { return f.gdi_page_shown; }
void wins_set_gdi_page_shown(int16_t shown) { f.gdi_page_shown = shown; }
int32_t wins_system_dialog_depth(void) { return f.dialog_depth; }

void wins_install_display_seams(void) {
    pdra_screen_hooks.display_format = pdra_display_pixel_format;
    pdra_screen_hooks.full_screen_port = pwin_full_screen_port;
    pdra_screen_hooks.screen_surface = pwin_screen_surface;
    pdra_screen_hooks.begin_frame = [](int16_t keep) { pwin_begin_frame(keep); };
    pdra_screen_hooks.end_frame = pwin_end_frame;
    pdra_screen_hooks.make_3d_objects = pdra_make_3d_objects;
    pdra_screen_hooks.release_3d_objects = pdra_release_3d_objects;
    platform_seams.in_full_screen = in_full_screen;
    platform_seams.begin_system_dialog = wins_begin_system_dialog;
    platform_seams.end_system_dialog = wins_end_system_dialog;
    platform_seams.show_system_surface = wins_flip_to_gdi_page;
}
