// The message console's window: a one-line entry, the outcome of the last
// line run, and two arrows that recall the last eight lines.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "boat_windpos.h"
#include "debg.h"
#include "main_engine.h"
#include "mess.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/pdra.h"
#include "platform/pdra_display.h"
#include "platform/pdra_draw.h"
#include "platform/pevt.h"
#include "platform/pmed.h"
#include "platform/prim.h"
#include "platform/puti.h"
#include "platform/pwin.h"
#include "platform/txed_clipboard.h"
#include "runt_stage.h"

// Runs the console window: it edits one line in a PString, hands it to `mess_run_line` and shows
// the outcome below it. Events enter through `mess_window_event`; editing functions change the
// entry, `caret` and `anchor`, and `redraw` then paints everything from that state. The engine
// reaches the window through the hooks set by `mess_install`, with `mess_init` before any event.
// Arrow keys go on to the stage, while mouse clicks on the two arrows walk the history. State
// belongs to the main thread except `shown_port`, which the event thread may read.
bool mess_authoring = false;

namespace {

// Typing stops at 250 characters, while a paste may fill the PString up to 255.
enum { HISTORY = 8, TYPING_LIMIT = 250, BLINK_TICKS = 20 };

// Rect fields run top, left, bottom, right, so each arrow box is 8 rows high and 16 pixels wide.
const Rect k_up_box{6, 410, 14, 426};
const Rect k_down_box{18, 410, 26, 426};
const Rect k_separator{21, 12, 22, 400};
const Rect k_text_cursor_area{5, 12, 19, 400};

// The record lives as long as the program; `port` points at it while the window is open and is
// null otherwise, which `redraw` and `mess_next_blink` test.
DrawPort port_record;
DrawPort *port;
PStringBuffer entry;
// Positions between characters, 0 .. entry[0]. Equal values mean no selection; otherwise `caret`
// is the smaller.
int16_t caret, anchor;
PStringBuffer *history;  // HISTORY entries, newest first
int16_t history_index;
PStringBuffer outcome;
PStringBuffer clip;
// Tick of the next blink, with 0 meaning that it is due at once.
Ticks blink_due;
int16_t blink_phase;
ProgramResource text_cursor;
bool show_when_title_opens;  // --authoring: shown over the stage once the title is up
std::atomic<DrawPort *> shown_port{nullptr};  // the console, for the event thread

const PString *pstr(const char *bytes) { return reinterpret_cast<const PString *>(bytes); }

void check_invariant() {
    // Selected characters are caret + 1 .. anchor.
    if (caret < 0 || caret > entry[0] || anchor < 0 || anchor > entry[0] || anchor < caret)
        err_fatal(ERR_LOGIC, 0, "MESS", __LINE__);
}

void set_entry_font() {
    pdra_set_font_name(port, pstr("\x07" "Courier"));
    pdra_set_font_size(port, 10);
}

// Width of the first n characters of the entry in Courier 10.
int16_t prefix_width(int n) {
    PStringBuffer part;
    part[0] = static_cast<uint8_t>(n);
    std::memcpy(part + 1, entry + 1, static_cast<size_t>(n));
    set_entry_font();
    return pdra_string_width(port, part);
}

// 13 is the left edge at which `redraw` draws the entry, so the two must change together.
int16_t caret_x(int n) { return static_cast<int16_t>(13 + prefix_width(n)); }

void draw_caret(bool visible) {
    // Hiding paints the line in white; the pen goes back to black for whoever draws next.
    pdra_set_fore_color(port, visible ? 0x000000 : 0xFFFFFF);
    const int16_t x = caret_x(caret);
    pdra_move_to(port, x, 5);
    pdra_line_to(port, x, 17);
    pdra_set_fore_color(port, 0x000000);
}

// A triangle filling the box, apex at the top (up) or the bottom; dimmed
// with the 50% checker.
void draw_arrow(const Rect &box, bool up, bool dimmed) {
    const int rows = box.bottom - box.top, width = box.right - box.left;
    for (int i = 0; i < rows; i++) {
        const int from_apex = up ? i : rows - 1 - i;
        // Half the row's width, growing from apex to base. For 8 rows and width 16, the apex row
        // has half = 1 * 16 / 16 = 1, two pixels, and the base row 8 * 16 / 16 = 8, the whole box.
        const int half = (from_apex + 1) * width / (2 * rows);
        const int v = box.top + i;
        const int left = box.left + width / 2 - half, right = box.left + width / 2 + half;
        for (int h = left; h < right; h++) {
            // Leaving out pixels whose h + v is odd gives the checker pattern.
            if (dimmed && ((h + v) & 1)) continue;
            const Rect dot{static_cast<int16_t>(v), static_cast<int16_t>(h), static_cast<int16_t>(v + 1),
                           static_cast<int16_t>(h + 1)};
            pdra_fill_rect_color(port, &dot, 0x000000);
        }
    }
}

// Repaints the whole window from the state, so callers only change the state and call this. Does
// nothing while the window is closed.
void redraw() {
    if (!port) return;
    check_invariant();
    Rect all;
    pdra_port_bounds(port, &all);
    pdra_erase_rect(port, &all);
    pdra_set_fore_color(port, 0x000000);
    set_entry_font();
    pdra_move_to(port, 13, 15);
    pdra_draw_string(port, entry);
    pdra_frame_rect_gray(port, &k_separator);
    pdra_set_font_name(port, pstr("\x05" "Arial"));
    pdra_set_font_size(port, 8);
    pdra_move_to(port, 13, 33);
    pdra_draw_string(port, outcome);
    // An arrow is dimmed when there is no entry to step to: up at index 7, the oldest, and down at
    // 0.
    draw_arrow(k_up_box, true, history_index >= HISTORY - 1);
    draw_arrow(k_down_box, false, history_index < 1);
    // Inverted last, since it acts on pixels already drawn. The caret itself is not painted here
    // but by `blink`.
    if (anchor != caret) {
        const Rect sel{5, caret_x(caret), 17, caret_x(anchor)};
        pdra_invert_rect(port, &sel);
    }
}

void delete_selection() {
    if (anchor == caret) return;
    // With "abcdef", caret 1 and anchor 4, the 2 bytes "ef" move down behind "a" and the length
    // becomes 6 - 3 = 3. memmove is needed as the ranges may overlap.
    std::memmove(entry + 1 + caret, entry + 1 + anchor, static_cast<size_t>(entry[0] - anchor));
    entry[0] = static_cast<uint8_t>(entry[0] - (anchor - caret));
    anchor = caret;
}

// Inserts at the caret and leaves it after the new text. Callers must have removed any selection
// and made sure that entry[0] + n is at most 255, as the length byte would wrap otherwise.
void insert_text(const uint8_t *text, int n) {
    std::memmove(entry + 1 + caret + n, entry + 1 + caret, static_cast<size_t>(entry[0] - caret));
    std::memcpy(entry + 1 + caret, text, static_cast<size_t>(n));
    entry[0] = static_cast<uint8_t>(entry[0] + n);
    caret = static_cast<int16_t>(caret + n);
    anchor = caret;
}

void copy_selection() {
    if (anchor == caret || entry[0] == 0) return;
    clip[0] = static_cast<uint8_t>(anchor - caret);
    std::memcpy(clip + 1, entry + 1 + caret, clip[0]);
    txed_copy_to_clipboard(clip + 1, clip[0]);
}

void paste() {
    MemHandle h = nullptr;
    int32_t length = 0;
    if (!txed_paste_from_clipboard(&h, &length)) return;
    // Cut to what a PString can hold; the rest of a longer clipboard text is dropped.
    const int32_t n = length > 255 ? 255 : length;
    std::memcpy(clip + 1, mem_lock_handle(h), static_cast<size_t>(n));
    mem_unlock_handle(h);
    mem_dispose_handle(h);
    clip[0] = static_cast<uint8_t>(n);
    delete_selection();
    // Taken after the selection is gone, so its space counts: 200 characters with 20 selected
    // leave 255 - 180 = 75.
    int room = 255 - entry[0];
    insert_text(clip + 1, clip[0] < room ? clip[0] : room);
}

// Only the letters A to Z are folded; other bytes must match exactly.
bool same_nocase(const uint8_t *a, const uint8_t *b) {
    if (a[0] != b[0]) return false;
    for (int i = 1; i <= a[0]; i++) {
        uint8_t x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<uint8_t>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<uint8_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool key_is(const uint8_t *name, const char *word) {
    const size_t n = std::strlen(word);
    return name[0] == n && std::memcmp(name + 1, word, n) == 0;
}

bool arrow_key(const uint8_t *name) {
    return key_is(name, "right") || key_is(name, "left") || key_is(name, "down") || key_is(name, "up");
}

void run_entry() {
    if (entry[0] == 0) return;
    // Shifts from the oldest end, so each entry is copied before it is overwritten; the oldest one
    // is lost.
    for (int i = HISTORY - 1; i > 0; i--) std::memcpy(history[i], history[i - 1], sizeof(PStringBuffer));
    // Saved before the run, because `mess_run_line` replaces the entry by the outcome. Lines that
    // fail are kept too.
    std::memcpy(history[0], entry, static_cast<size_t>(entry[0]) + 1);
    history_index = 0;
    mess_run_line(entry);
    std::memcpy(outcome, entry, static_cast<size_t>(entry[0]) + 1);
    entry[0] = 0;
    caret = anchor = 0;
    // Makes the caret blink at once in the emptied entry instead of waiting out the old interval.
    blink_due = 0;
    blink_phase = 0;
    redraw();
}

void line_editor(const uint8_t *name) {
    // Hide the caret until the next blink shows it again.
    blink_phase = 1;
    if (anchor == caret) draw_caret(false);
    if (key_is(name, "return") || key_is(name, "enter")) {
        run_entry();
        return;
    }
    if (key_is(name, "backspace") || key_is(name, "delete")) {
        if (anchor != caret) {
            delete_selection();
        } else if (caret >= 1) {
            // Both keys remove the character before the caret. With "abc" and caret 2, the "c"
            // moves over the "b", leaving "ac" with the caret at 1.
            std::memmove(entry + caret, entry + caret + 1, static_cast<size_t>(entry[0] - caret));
            entry[0]--;
            caret--;
            anchor = caret;
        }
        redraw();
        return;
    }
    uint8_t ch;
    // A typed character arrives as a key name of one byte and the space by its word; longer names,
    // such as function keys, are ignored.
    if (key_is(name, "space")) ch = ' ';
    else if (name[0] == 1) ch = name[1];
    else return;
    if (entry[0] >= TYPING_LIMIT) return;
    delete_selection();
    insert_text(&ch, 1);
    redraw();
}

void control_key(const uint8_t *name) {
    if (name[0] != 1) return;
    switch (name[1]) {
    // Selects all by spanning 0 to the length, in the order the invariant asks for.
    case 'A': case 'a': anchor = entry[0]; caret = 0; break;
    // Returns without a redraw, as copying changes nothing that is shown.
    case 'C': case 'c': copy_selection(); return;
    case 'V': case 'v': paste(); break;
    case 'X': case 'x':
        if (anchor == caret) return;
        copy_selection();
        delete_selection();
        break;
    // Deletes like a cut but leaves the clipboard alone.
    case 'B': case 'b': delete_selection(); break;
    default: return;
    }
    redraw();
}

// The character position a click at h falls on.
int16_t position_at(int16_t h) {
    // Takes the first boundary no more than 3 pixels left of the click, as text starts at 13 and
    // 16 is added. With characters 6 wide, h = 20 fails for 0 (16) and gives 1 (22). A click past
    // the end gives the length.
    for (int i = 0; i <= entry[0]; i++)
        if (prefix_width(i) + 16 >= h) return static_cast<int16_t>(i);
    return entry[0];
}

// Selects between two positions, the caret always the smaller.
void select_between(int16_t a, int16_t b) {
    caret = a < b ? a : b;
    anchor = a < b ? b : a;
}

// Shift with the click: the event's modifiers, or the key held now.
bool shift_held() {
    return (main_event_modifiers() & EVT_MOD_SHIFT) || pevt_key_is_down(pstr("\x05" "shift"));
}

// `grow` widens the box on all four sides; bottom and right edges are outside.
bool in_box(const Rect &box, Point p, int grow) {
    return p.v >= box.top - grow && p.v < box.bottom + grow && p.h >= box.left - grow && p.h < box.right + grow;
}

void recall(int step) {
    // Steps only while the entry still shows the current history line. After a run the entry is
    // empty, so the first click brings back entry 0 and the next goes to 1. An edited line is
    // likewise replaced by its original first.
    if (same_nocase(entry, history[history_index])) {
        int i = history_index + step;
        history_index = static_cast<int16_t>(i < 0 ? 0 : i > HISTORY - 1 ? HISTORY - 1 : i);
    }
    std::memcpy(entry, history[history_index], static_cast<size_t>(history[history_index][0]) + 1);
    caret = anchor = entry[0];
    redraw();
}

void mouse_down(Point p) {
    if (history_index < HISTORY - 1 && in_box(k_up_box, p, 2)) {
        const Rect r{static_cast<int16_t>(k_up_box.top - 2), static_cast<int16_t>(k_up_box.left - 2),
                     static_cast<int16_t>(k_up_box.bottom + 2), static_cast<int16_t>(k_up_box.right + 2)};
        // The recall happens only if the tracking call reports success for the widened box.
        if (debg_track_button(port, &r)) recall(1);
        return;
    }
    if (history_index >= 1 && in_box(k_down_box, p, 2)) {
        const Rect r{static_cast<int16_t>(k_down_box.top - 2), static_cast<int16_t>(k_down_box.left - 2),
                     static_cast<int16_t>(k_down_box.bottom + 2), static_cast<int16_t>(k_down_box.right + 2)};
        if (debg_track_button(port, &r)) recall(-1);
        return;
    }
    if (p.v < 5 || p.v > 17) return;
    const int16_t at = position_at(p.h);
    if (shift_held()) {
        // The selection reaches to the click from the end that stays.
        select_between(at < caret ? anchor : caret, at);
        redraw();
        return;
    }
    caret = anchor = at;
    redraw();
    // Dragging selects between the click and the pointer.
    while (pevt_mouse_still_down()) {
        Point now;
        pwin_get_mouse(port, &now);
        const int16_t to = position_at(now.h);
        const int16_t was_caret = caret, was_anchor = anchor;
        // `at` stays fixed, so dragging back past the click point swaps the ends and the selection
        // stays in order.
        select_between(at, to);
        // Painting only on a change spares a full repaint for every poll of a resting pointer.
        if (caret != was_caret || anchor != was_anchor) redraw();
        pmed_wait_for_input(17);
    }
}

void blink() {
    // Without the keyboard focus neither the phase nor the due time moves on.
    if (!pwin_is_focus_window(port) || puti_get_ticks() < blink_due) return;
    // Phase 0 draws the caret and phase 1 paints it out. A selection suppresses the drawing, but
    // the phase keeps changing.
    if (anchor == caret) draw_caret((blink_phase & 1) == 0);
    blink_phase ^= 1;
    blink_due = puti_get_ticks() + BLINK_TICKS;
}

}  // namespace

Ticks mess_next_blink() {
    // The caret blinks only in the window that has the keyboard.
    if (!port || !pwin_is_focus_window(port)) return 0;
    // 0 would tell the caller that nothing blinks, so a blink that is due at once is reported as
    // the next tick.
    return blink_due ? blink_due : puti_get_ticks() + 1;
}

namespace {

// Return may run a script line that draws on the stage, so the whole key is handled between begin
// and end of stage drawing.
void with_stage_drawing(void (*f)(const uint8_t *), const uint8_t *name) {
    main_begin_window_drawing(runt_stage_port, nullptr);
    f(name);
    main_end_window_drawing(runt_stage_port);
}

}  // namespace

void mess_init() {
    int16_t w = 0, ht = 0, depth = 0, layout = 0;
    pwin_get_display_format(&w, &ht, &depth, &layout);
    // Starting place: 436 wide, centred, 7 pixels above the bottom. On a 1024 x 768 display that
    // is top 724, left 294, bottom 761, right 730. The two calls below get the rect to adjust.
    Rect r{static_cast<int16_t>(ht - 44), static_cast<int16_t>(w / 2 - 218), static_cast<int16_t>(ht - 7),
           static_cast<int16_t>(w / 2 + 218)};
    boat_read_window_rect(fourcc("msgs"), &r);
    boat_keep_rect_on_screen(&r, 1);
    port = &port_record;
    std::memset(port, 0, sizeof *port);
    pdra_open_window(&r, pstr("\x07" "Message"), PORT_OPEN_NO_VSCROLL | PORT_OPEN_NO_HSCROLL, PORT_KIND_TOOL, port);
    WindowInfo info;
    std::memset(&info, 0, sizeof info);
    info.words[3] = MAIN_WINDOW_MESSAGES;
    pwin_set_window_info(&info, port);
    main_route_window_event(port, WEV_MOVED, reinterpret_cast<intptr_t>(&r));
    // Allocated once and kept if the window is opened again, though the entries are refilled
    // below.
    if (!history) history = static_cast<PStringBuffer *>(mem_new_pointer(HISTORY * sizeof(PStringBuffer)));
    for (int i = 0; i < HISTORY; i++) {
        char text[8];
        // "Empty8" is the longest text, 6 characters and the zero byte, so 8 bytes are enough.
        std::snprintf(text, sizeof text, "Empty%d", i + 1);
        puti_pstring_from_cstring(text, history[i]);
    }
    history_index = 0;
    entry[0] = outcome[0] = clip[0] = 0;
    caret = anchor = 0;
    blink_due = 0;
    blink_phase = 0;
    text_cursor = puti_load_numbered_resource(fourcc("CURS"), 4000);
    // The author's switch: the console shows now, and Alt+F11 brings it
    // back at any time.
    pevt_set_accelerators(mess_authoring);
    // Published before the Alt+F11 command is set, since that command loads `shown_port`.
    shown_port.store(port);
    pevt_set_console_command(mess_authoring ? mess_show_and_focus : nullptr);
    show_when_title_opens = mess_authoring;
}

// Frees the history and the cursor but not the port, which `mess_close` handles. The null pointers
// allow a second call and make `mess_init` allocate anew.
void mess_dispose() {
    if (history) mem_dispose_pointer(history);
    history = nullptr;
    if (text_cursor) puti_release_resource(text_cursor, fourcc("CURS"));
    text_cursor = nullptr;
}

void mess_close() {
    pevt_set_accelerators(false);
    pevt_set_console_command(nullptr);
    // The command is removed and the shared pointer cleared before the port closes, so a later
    // load does not yield a closed port.
    shown_port.store(nullptr);
    if (!port) return;
    pdra_close_port(port);
    port = nullptr;
}

DrawPort *mess_port() { return port; }

void mess_show_and_focus() {
    // Also called on the event thread (Alt+F11 while a script runs): only
    // the window's own calls, and an update for the main thread to draw.
    pwin_bring_forward(shown_port.load());
}

int32_t mess_window_event(DrawPort *p, int16_t code, intptr_t argument) {
    // `argument` depends on the event: a key name, a packed point or a Rect pointer. `name` may
    // therefore be used only in the key cases.
    const uint8_t *name = reinterpret_cast<const uint8_t *>(argument);
    const bool control = (main_event_modifiers() & EVT_MOD_CONTROL) != 0;
    switch (code) {
    case WEV_MOUSE_DOWN: mouse_down(prim_long_to_point(static_cast<int32_t>(argument))); break;
    case WEV_UPDATE:
        // The engine sends the first update as a title opens, after the
        // stage window has come up: the author's console goes in front.
        if (show_when_title_opens) {
            // Cleared before the call, so that only the first update brings the window forward.
            show_when_title_opens = false;
            mess_show_and_focus();
        }
        redraw();
        break;
    case WEV_KEY_DOWN:
        if (!name) break;
        // Control is tested first, so Ctrl combinations are handled here and never passed on to
        // the stage.
        if (control) control_key(name);
        else if (arrow_key(name)) main_route_window_event(runt_stage_port, WEV_KEY_DOWN, argument);
        else with_stage_drawing(line_editor, name);
        break;
    case WEV_KEY_REPEAT:
        // Ctrl keys do not repeat: holding Ctrl+V pastes once. Repeated arrows reach the stage as
        // ordinary key-down events.
        if (!name || control) break;
        if (arrow_key(name)) main_route_window_event(runt_stage_port, WEV_KEY_DOWN, argument);
        else with_stage_drawing(line_editor, name);
        break;
    case WEV_KEY_UP:
        if (name && !control && arrow_key(name)) main_route_window_event(runt_stage_port, WEV_KEY_UP, argument);
        break;
    // Only hides the window; port, entry and history stay, so it can be shown again as it was.
    case WEV_CLOSE_BOX: pwin_hide_window(p); break;
    case WEV_BEGIN_DRAWING:
    case WEV_END_DRAWING: {
        Rect all;
        pdra_port_bounds(p, &all);
        pwin_set_clip_rect(p, &all);
        break;
    }
    case WEV_MOVED: {
        const Rect *r = reinterpret_cast<const Rect *>(argument);
        if (r) pwin_set_window_rect(r, p);
        break;
    }
    case WEV_IDLE: blink(); break;
    case WEV_MOUSE_MOVED: {
        Point at = prim_long_to_point(static_cast<int32_t>(argument));
        // The text cursor appears only over the entry of the focused window and only if the
        // resource was loaded; otherwise the cursor is reset.
        if (pwin_is_focus_window(p) && text_cursor && in_box(k_text_cursor_area, at, 0))
            puti_set_cursor(static_cast<CursorHandle>(text_cursor));
        else
            puti_reset_cursor();
        break;
    }
    default: break;
    }
    return 0;
}

// The two pointers refer to the live buffers, not to copies, so their text changes with later
// input.
void mess_get_state(MessState *out) {
    out->entry = entry;
    out->caret = caret;
    out->anchor = anchor;
    out->history_index = history_index;
    out->outcome = outcome;
}

// The text is stored even while the window is closed; `redraw` then simply returns.
void mess_show_outcome(const uint8_t *text) {
    std::memcpy(outcome, text, static_cast<size_t>(text[0]) + 1);
    redraw();
}

// Null for an index outside 0 .. 7 and whenever no history is allocated.
const uint8_t *mess_history(int i) { return history && i >= 0 && i < HISTORY ? history[i] : nullptr; }

void mess_install() {
    MainHooks &h = main_hooks;
    // A hook that is already set is left alone, so whoever fills one earlier takes precedence.
    if (!h.message_window_open) h.message_window_open = mess_init;
    if (!h.message_window_free) h.message_window_free = mess_dispose;
    if (!h.message_window_close) h.message_window_close = mess_close;
    if (!h.message_window_event) h.message_window_event = mess_window_event;
    if (!h.message_port) h.message_port = mess_port;
    if (!h.message_next_turn) h.message_next_turn = mess_next_blink;
}
