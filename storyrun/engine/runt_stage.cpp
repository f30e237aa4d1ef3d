// The stage window "Runtime": its window events become messages to the boot
// script chain (mousedown(n), keydown("a"), menuselect("item"), boot(),
// idle() ...), and its idle turn shows a pending script error.
#include <cstdio>
#include <cstring>
#include <string>

#include "boat_args.h"
#include "exec.h"
#include "main_engine.h"
#include "mess.h"
#include "platform/pdra.h"
#include "platform/pdra_draw.h"
#include "platform/pevt.h"
#include "platform/prim.h"
#include "platform/puti_dialogs.h"
#include "platform/pwin.h"
#include "platform/services.h"
#include "platform/wins.h"
#include "platform/wins_host.h"
#include "platform/virt.h"
#include "runt.h"
#include "boat_windpos.h"
#include "runt_stage.h"
#include "script_runtime.h"

DrawPort *runt_stage_port;
bool runt_boot_sent;

namespace {

// Storage for the one stage window; runt_stage_port points here while the window is open and is
// null otherwise.
DrawPort stage_port_record;

// Only the latest stage event is kept: each runt_note_event overwrites the one before.
struct NotedEvent {
    Ticks tick;
    int32_t modifiers;
    int32_t button;
} noted;

// Sets the stage origin and, through the 0 argument, a clip of the whole stage. Each call needs a
// matching end_drawing, which puts back the window's own coordinates.
void begin_drawing(DrawPort *port) { main_route_window_event(port, WEV_BEGIN_DRAWING, 0); }
void end_drawing(DrawPort *port) { main_route_window_event(port, WEV_END_DRAWING, 0); }

void send_text(const char *text) {
    PStringBuffer p;
    puti_pstring_from_cstring(text, p);
    runt_send_text_to_boot(p);
}

// Where a kept error stands, for the author: the script's title, the
// handler (the name after the last `code` before the error) and the line
// (one more than the line ends before it).
std::string error_place(const ScriptContext *kept) {
    // At most 15 bytes of the title are used, whatever its length byte says. Trailing blanks and
    // colons are cut because the place adds its own punctuation.
    std::string title(reinterpret_cast<const char *>(kept->title + 1), kept->title[0] < 15 ? kept->title[0] : 15);
    while (!title.empty() && (title.back() == ' ' || title.back() == ':')) title.pop_back();
    if (title.empty()) title = "script";
    std::string place = title;
    // Without a token list, or with a position before its start, only the title can be given.
    if (!kept->tokens || !kept->current || kept->current < kept->tokens) return place;
    int line = 1;
    std::string handler;
    for (const ScriptToken *t = kept->tokens; t < kept->current && tok_code(t) != TOK_END; ++t) {
        if (tok_code(t) == TOK_EOL) ++line;
        if (tok_code(t) == KW_CODE && tok_code(t + 1) == TOK_IDENT) {
            const uint8_t *name = tok_text(t + 1);
            handler.assign(reinterpret_cast<const char *>(name + 1), name[0]);
        }
    }
    if (!handler.empty()) place += ", handler " + handler;
    return place + ", line " + std::to_string(line);
}

void show_pending_error() {
    // The pending mark is cleared first; the details below come from the separately kept error.
    runt_clear_pending_error();
    const ScriptContext *kept = runt_kept_error();
    // The box keeps its text; a headless run's stderr and the authoring
    // console tell the author where the error stands.
    const std::string place = error_place(kept) + ": " + runt_error_text(kept->result);
    if (wins_headless()) std::fprintf(stderr, "storyrun: script error in %s\n", place.c_str());
    if (mess_authoring) {
        PStringBuffer line;
        puti_pstring_from_cstring(place.substr(0, PSTRING_MAX).c_str(), line);
        mess_show_outcome(line);
    }
    char text[512];
    std::snprintf(text, sizeof text, "%s%s]", wins_load_text(1166), runt_error_text(kept->result));
    PStringBuffer p;
    puti_pstring_from_cstring(text, p);
    // Answering no asks the program to quit; answering yes lets the title go on.
    if (!puti_ask_yes_no(p)) runt_quit_flag = 1;
}

// Shows an error left by an earlier turn before any script runs. Both messages are sent between
// begin_drawing and end_drawing, so scripts draw in stage coordinates.
void idle(DrawPort *port) {
    if (runt_error_pending()) show_pending_error();
    runt_state.effect_depth = 0;
    runt_cache_upkeep();
    script_idle_reset();
    begin_drawing(port);
    // The mark is set before the message goes out, so a boot() that fails, or an idle turn entered
    // while it runs, does not send it a second time.
    if (!runt_boot_sent) {
        // Compiling the message makes room for it in the cache's zone first.
        runt_boot_sent = true;
        send_text("boot()");
    }
    // When boot() has just failed, idle() is held back and the error is shown on the next turn.
    if (!runt_error_pending()) send_text("idle()");
    end_drawing(port);
}

// Paints the window area around the stage, and expects the window's own origin and no clip. For a
// 640 x 480 stage in an 800 x 600 window the offsets are -80 and -60, so the stage covers 80 to
// 720 across and 60 to 540 down, leaving bands 80 wide at the sides and 60 high above and below.
void fill_bands(DrawPort *port) {
    const Rect s{static_cast<int16_t>(runt_state.bounds.top - runt_state.offset_v),
                 static_cast<int16_t>(runt_state.bounds.left - runt_state.offset_h),
                 static_cast<int16_t>(runt_state.bounds.bottom - runt_state.offset_v),
                 static_cast<int16_t>(runt_state.bounds.right - runt_state.offset_h)};
    const int16_t w = port->width, h = port->height;
    const Rect bands[4] = {{0, 0, s.top, w}, {s.top, 0, s.bottom, s.left}, {s.top, s.right, s.bottom, w},
                           {s.bottom, 0, h, w}};
    // A stage as large as the window or larger gives empty or inverted bands, which the test
    // skips.
    for (const Rect &b : bands)
        if (b.bottom > b.top && b.right > b.left) pdra_fill_rect(port, &b);
}

}  // namespace

// Must run before runt_open_boot, which routes events to runt_stage_port. The window info is
// attached before the first event is routed. The offsets set here are computed again once a boot
// header has given the stage size.
void runt_open_stage_window() {
    Rect r;
    main_display_rect(&r);
    boat_keep_rect_on_screen(&r, 0);
    DrawPort *port = &stage_port_record;
    pdra_open_window(&r, reinterpret_cast<const PString *>("\x07" "Runtime"), 0, PORT_KIND_DOCUMENT, port);
    WindowInfo info;
    std::memset(&info, 0, sizeof info);
    info.words[3] = MAIN_WINDOW_STAGE;
    pwin_set_window_info(&info, port);
    runt_stage_port = port;
    main_route_window_event(port, WEV_MOVED, 0);
    pwin_show_window(port);
    pdra_reset_state(port);
    const Rect all{0, 0, port->height, port->width};
    pdra_fill_rect(port, &all);
}

// A second call does nothing, because the port is cleared after closing.
void runt_close_stage_window() {
    if (!runt_stage_port) return;
    pdra_close_port(runt_stage_port);
    runt_stage_port = nullptr;
}

// The meaning of argument depends on the code: a packed point for the mouse, a pointer to text for
// keys and menu commands, a Rect pointer or 0 for begin-drawing. Mouse, key and menu input is
// dropped while a script error is pending. The result is 0 for every code.
int32_t runt_stage_window_event(DrawPort *port, int16_t code, intptr_t argument) {
    switch (code) {
    case WEV_MOUSE_DOWN:
    case WEV_MOUSE_MOVED:
    case WEV_MOUSE_UP: {
        if (runt_error_pending()) break;
        begin_drawing(port);
        Point p = prim_long_to_point(static_cast<int32_t>(argument));
        // Turns window coordinates into stage coordinates: with offsets of -80 across and -60
        // down, a click at (100, 70) becomes (20, 10).
        p.v = static_cast<int16_t>(p.v + runt_state.offset_v);
        p.h = static_cast<int16_t>(p.h + runt_state.offset_h);
        const char *name = code == WEV_MOUSE_DOWN ? "mousedown" : code == WEV_MOUSE_MOVED ? "mousemove" : "mouseup";
        char text[48];
        // The longest message, mousedown with an 11-character negative number, takes 22 characters
        // and fits easily.
        std::snprintf(text, sizeof text, "%s(%d)", name, static_cast<int>(prim_point_to_long(p)));
        send_text(text);
        end_drawing(port);
        break;
    }
    case WEV_UPDATE:
        // Restores the window's origin and removes the stage clip first; otherwise the bands,
        // which lie outside the stage, would be clipped away.
        end_drawing(port);
        fill_bands(port);
        rave_services.raise_redraw_level(2);
        break;
    case WEV_KEY_DOWN:
    case WEV_KEY_REPEAT:
    case WEV_KEY_UP: {
        if (runt_error_pending()) break;
        begin_drawing(port);
        const char *name = code == WEV_KEY_DOWN ? "keydown" : code == WEV_KEY_REPEAT ? "keyrepeat" : "keyup";
        runt_send_text_argument_to_boot(name, reinterpret_cast<const uint8_t *>(argument));
        end_drawing(port);
        break;
    }
    // The window is only hidden: its port stays valid, and a later moved event shows it again.
    case WEV_CLOSE_BOX: pwin_hide_window(port); break;
    case WEV_BEGIN_DRAWING: {
        // The negative offsets as origin put stage point (0, 0) at the stage's centred corner in
        // the window.
        pwin_set_origin(port, runt_state.offset_h, runt_state.offset_v);
        const Rect *clip = reinterpret_cast<const Rect *>(argument);
        Rect bounds = runt_state.bounds;
        pwin_set_clip_rect(port, clip ? clip : &bounds);
        break;
    }
    case WEV_END_DRAWING:
        pwin_set_origin(port, 0, 0);
        pwin_set_clip_rect(port, &main_no_clip);
        break;
    case WEV_MOVED: {
        pwin_show_window(port);
        // The stage is centred in what the window shows of the display
        // area: its client area (made from the display Rect, kept clear of
        // the frame's edges so that its caption and bars show).
        const int32_t dw = port->width, dh = port->height;
        // For widths 800 and 640 this gives -80. An odd difference is rounded toward zero: 801
        // gives -80 as well, leaving the right band one pixel wider. A stage wider than the window
        // gets a positive offset, so both sides are cut.
        runt_state.offset_h = static_cast<int16_t>(-((dw - runt_state.width) / 2));
        runt_state.offset_v = static_cast<int16_t>(-((dh - runt_state.height) / 2));
        break;
    }
    case WEV_NULL:
        begin_drawing(port);
        rave_services.ensure_scene_shown();
        end_drawing(port);
        break;
    case WEV_IDLE: idle(port); break;
    case WEV_MENU_COMMAND:
        if (runt_error_pending()) break;
        begin_drawing(port);
        runt_send_text_argument_to_boot("menuselect", reinterpret_cast<const uint8_t *>(argument));
        end_drawing(port);
        break;
    default: break;
    }
    return 0;
}

void runt_note_event(const EventRecord *e) {
    // The null test matters when the stage is closed: runt_stage_port is then null too, and an
    // event without a port would otherwise match it.
    if (!e->port || e->port != runt_stage_port) return;
    noted.tick = e->when;
    const bool key = e->kind == EVT_KEY_DOWN || e->kind == EVT_KEY_REPEAT || e->kind == EVT_KEY_UP;
    // Mouse events carry {modifiers, button}, key events {key name, modifiers}.
    noted.modifiers = static_cast<int32_t>(key ? e->data[1] : e->data[0]);
    // Key events have no button, so -1 is stored, and runt_event_info(2) answers it.
    noted.button = key ? -1 : static_cast<int32_t>(e->data[1]);
}

int32_t runt_event_info(int16_t which) {
    switch (which) {
    case 0: return noted.modifiers;
    case 1: return noted.tick;
    case 2: return noted.button;
    default: return -1;
    }
}
