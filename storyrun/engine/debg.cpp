// The script debugger: a tool window in which a paused script is read (its
// text, the chain of scripts that led to it, the variables, memory by object
// kind and the objects' scripts), variables are edited, breakpoints set and
// the script stepped.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boat.h"
#include "boat_windpos.h"
#include "coma_hooks.h"
#include "debg.h"
#include "dispatch.h"
#include "exec.h"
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
#include "platform/puti_dialogs.h"
#include "platform/pwin.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "runt.h"
#include "runt_stage.h"
#include "slsp.h"
#include "vars.h"
#include "world/acto.h"
#include "world/flat.h"
#include "world/prop.h"
#include "world/pupp.h"
#include "world/scen.h"
#include "world/soun.h"

// Pauses a running script and lets its state be read and changed in a tool window. The interpreter
// reaches debg_break_check through a hook; it compares the token with the breakpoints and the step
// mode, and a due stop enters pause, a nested event loop that runs until going_on leaves 0. Window
// events go through debg_window_event to functions that change the shared state here; rebuild
// turns that state into the pane text and redraw paints it. A change to the breakpoints or the
// mode must be followed by update_armed. Without an open window there is no pause.
void (*debg_paused_hook)(void);
// Called at the top of each pass of the pause loop with the pass number, starting at 0; it may be
// null.
void (*debg_pass_hook)(int32_t pass);

namespace {

enum : int16_t { STATEMENT_DEBUGGER = 12040 };
// 400 times 1024 bytes, which must be obtainable before a pause begins; debg_break_check lets the
// script run on if they are not.
enum { RESERVE_BYTES = 409600 };

// A hit is decided by file, script and token index. The offset is where the marked line starts in
// the pane text, and it serves to draw the mark in the margin. A one-shot breakpoint is removed
// when it is hit.
struct Breakpoint {
    int32_t file_id, script, offset, token;
    int16_t one_shot;
};
// Kept while its condition is not 0; confirming the edit dialog with condition 0 removes it.
struct Watch {
    int16_t table;  // pane 0, 1 or 2
    SlspVariable variable;
};

DrawPort port_record;
// Points at port_record while the window is open and is null otherwise, so it doubles as the test
// for an open window.
DrawPort *port;
// going_on is 0 while a script is paused, 1 to let it run and -1 to stop it with an error.
// step_level is the handler depth at which the last step was asked for.
int16_t pane = DEBG_PANE_SCRIPT, mode = DEBG_RUN, going_on = 1, step_level = 0;
// These three describe the paused script. They are set when a pause begins and cleared when it
// ends, since they refer to a script that is still executing.
ScriptContext *paused_ctx;
VarTable *paused_locals;
ScriptToken *paused_token;
// The script picked from the chain, for the DEBG_PANE_CHAIN_SCRIPT pane.
ScriptContext *chosen_ctx;
ScriptToken *chosen_token;
int32_t listed_file = 0, listed_script = 0;
PStringBuffer listed_name;
// Besides plain characters, CR ends a line, a tab indents, and digits between two LF characters
// set the horizontal position.
std::string text;  // the pane text
// Character offset of the current token within the pane text, or -1 when the pane has none.
int32_t current_offset = -1;
std::vector<Breakpoint> breakpoints;
std::vector<Watch> watches;
// Starting sizes in pixels, replaced by debg_init. They follow the same formulas: 4 * 14 = 56 for
// a button's width and 3 * (14 + 5) = 57 for the header.
int16_t button_h = 14, button_w = 56, header_h = 57, line_h = 14;

const PString *pstr(const char *bytes) { return reinterpret_cast<const PString *>(bytes); }
std::string str(const uint8_t *p) { return std::string(reinterpret_cast<const char *>(p + 1), p[0]); }

void fatal(int line) { err_fatal(ERR_LOGIC, 0, "Debg", line); }

// Tells the interpreter whether the debugger wants to be asked. Skipping this after a change would
// either miss breakpoints or keep checking for nothing.
void update_armed() { exec_debug_armed = !breakpoints.empty() || mode != DEBG_RUN; }

void note(const char *t) {
    PStringBuffer p;
    puti_pstring_from_cstring(t, p);
    puti_show_note(p);
}

// ---- pane texts ----

// Lines of the pane text (CR ends each).
std::vector<std::string> pane_lines() {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\r', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

int32_t line_start(int32_t n) {
    int32_t at = 0;
    for (int32_t i = 0; i < n; i++) {
        size_t end = text.find('\r', static_cast<size_t>(at));
        if (end == std::string::npos) return -1;
        at = static_cast<int32_t>(end) + 1;
    }
    return at < static_cast<int32_t>(text.size()) ? at : -1;
}

int32_t line_of_offset(int32_t offset) {
    int32_t n = 0;
    for (int32_t i = 0; i < offset && i < static_cast<int32_t>(text.size()); i++)
        if (text[static_cast<size_t>(i)] == '\r') n++;
    return n;
}

// Built by appending, here and below: gcc 12 warns wrongly (-Wrestrict) on
// "literal" + std::string.
std::string at_x(int x) {
    // For x = 100 the result is LF, "100", LF, which draw_text reads as a jump to pixel 100 and
    // does not draw.
    std::string s = "\n";
    s += std::to_string(x);
    s += '\n';
    return s;
}

VarTable *table_of_pane(int16_t p) {
    switch (p) {
    case DEBG_PANE_GLOBALS: return vars_globals;
    case DEBG_PANE_LOCALS: return paused_locals;
    case DEBG_PANE_PERMANENTS: return vars_permanents;
    default: return nullptr;
    }
}

std::string value_text(const ScriptValue &v) {
    switch (val_type(&v)) {
    case VAL_LOGIC: return val_int(&v) ? "True" : "False";
    case VAL_NUMBER: return std::to_string(val_int(&v));
    case VAL_TEXT: {
        PStringBuffer t;
        exec_take_text_value(&v, t);
        std::string quoted = "\"";
        quoted += str(t);
        quoted += '"';
        return quoted;
    }
    default: return "";
    }
}

// Writes one "name = value" line for each entry, in table order. edit_variable reads the name back
// from this text up to the first space, so the two must change together.
void variables_text(VarTable *table) {
    if (!table) return;
    for (int32_t i = 0; i < table->count; i++) {
        ScriptValue name, value;
        PStringBuffer n;
        if (vars_entry_name(table, i, &name) != 0 || exec_take_text_value(&name, n) != 0) fatal(__LINE__);
        if (vars_get(table, i, &value) != 0) fatal(__LINE__);
        text += str(n) + " = " + value_text(value) + "\r";
    }
}

void heap_text() {
    const int32_t actor = acto_memory_total(), prop = prop_memory_total(), puppet = pupp_memory_total();
    const int32_t sound = soun_memory_total(), stage = flat_memory_total(), set = scen_memory_total();
    // Each module answers at most INT32_MAX; their sum is kept in range.
    const int64_t sum = int64_t{actor} + prop + stage + set + puppet + sound;
    const int32_t total = static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum);
    // The order of the rows matters: text_click turns rows 2 to 6, Actor to Puppet, into the
    // matching object pane by adding the row to DEBG_PANE_ACTORS.
    const struct {
        const char *label;
        int32_t bytes;
    } rows[] = {
        {"Free", mem_get_free_bytes()}, {"Heap", mem_get_zone_size()}, {"Actor", actor},  {"Prop", prop},
        {"Stage", stage},               {"Set", set},                   {"Puppet", puppet}, {"Sound", sound},
        {"Total", total},
    };
    for (const auto &r : rows) text += std::string(r.label) + at_x(100) + debg_memory_text(r.bytes) + "\r";
}

// The chain from its first script to the paused one.
std::vector<ScriptContext *> chain() {
    std::vector<ScriptContext *> c;
    for (ScriptContext *x = paused_ctx; x; x = x->sender) {
        // A chain this long is taken to be a loop of senders and ends in a fatal error, since the
        // walk would otherwise not finish.
        if (c.size() > 10000) fatal(__LINE__);
        // Inserting at the front turns the walk from paused script to sender into oldest first, so
        // the paused script comes last.
        c.insert(c.begin(), x);
    }
    return c;
}

void heir_text() {
    // One line for each script in chain order, so that a clicked line number is also the index
    // into chain().
    for (ScriptContext *c : chain()) text += str(c->title) + at_x(160) + str(c->me) + "\r";
}

// The script's text with the offset of the token shown (or -1).
void script_text(const ScriptToken *tokens, const ScriptToken *at) {
    if (!tokens) return;
    std::vector<uint8_t> out;
    const int32_t index = at ? static_cast<int32_t>(at - tokens) : -1;
    // The detokenizer gets the index of a token and answers where that token's text begins, which
    // becomes the position of the arrow in the margin.
    int32_t offset = boat_detokenize_to_buffer(tokens, &out, index);
    text.assign(reinterpret_cast<const char *>(out.data()), out.size());
    current_offset = at ? offset : -1;
}

// The script list of the module an object pane shows (a pointer block of a
// count and 28-byte entries), or none when nothing of that kind is open.
void *module_scripts(int16_t p) {
    // The caller takes over the block and has to release it with mem_dispose_pointer, as list_text
    // and listed_entry do.
    switch (p) {
    case DEBG_PANE_ACTORS: return acto_list_scripts();
    case DEBG_PANE_PROPS: return prop_list_scripts();
    case DEBG_PANE_STAGES: return flat_list_scripts();
    case DEBG_PANE_SETS: return scen_list_scripts();
    case DEBG_PANE_PUPPETS: return pupp_list_scripts();
    default: return nullptr;
    }
}

void list_text(int16_t p) {
    void *block = module_scripts(p);
    if (!block) return;
    const uint8_t *b = static_cast<const uint8_t *>(block);
    const int32_t count = le_load_i32(b);
    for (int32_t i = 0; i < count; i++) {
        // An entry holds the file id at byte 0, the script id at 4, the indent level at 8 and a
        // length-prefixed name at 12. Entry 2 starts at 4 + 28 * 2 = 60.
        const uint8_t *e = b + 4 + 28 * i;
        text += std::string(static_cast<size_t>(le_load_i32(e + 8)), '\t') + str(e + 12) + "\r";
    }
    mem_dispose_pointer(block);
}

// Fetches the list afresh and checks n against it, then copies what the DEBG_PANE_LISTED pane
// needs before the block is released. When n is out of range the previous choice stays.
bool listed_entry(int16_t p, int32_t n) {
    void *block = module_scripts(p);
    if (!block) return false;
    const uint8_t *b = static_cast<const uint8_t *>(block);
    const bool ok = n >= 0 && n < le_load_i32(b);
    if (ok) {
        const uint8_t *e = b + 4 + 28 * n;
        listed_file = le_load_i32(e);
        listed_script = le_load_i32(e + 4);
        // The name fills the rest of the 28-byte entry, 16 bytes from byte 12.
        std::memcpy(listed_name, e + 12, 16);
    }
    mem_dispose_pointer(block);
    return ok;
}

void listed_text() {
    VirtualFile *file = nullptr;
    // The file is looked up by id each time because it may have been closed since it was listed;
    // the pane is then empty.
    if (!virt_find_file(listed_file, &file) || !file) return;
    MemHandle h = runt_get_script(file, listed_script);
    if (!h) return;
    script_text(static_cast<const ScriptToken *>(mem_lock_handle(h)), nullptr);
    mem_unlock_handle(h);
    runt_release_script(h);
}

void rebuild() {
    // Cleared first, so that a pane with nothing to show comes out empty and does not keep the
    // text of the one before.
    text.clear();
    current_offset = -1;
    switch (pane) {
    case DEBG_PANE_GLOBALS:
    case DEBG_PANE_LOCALS:
    case DEBG_PANE_PERMANENTS: variables_text(table_of_pane(pane)); break;
    case DEBG_PANE_HEAP: heap_text(); break;
    case DEBG_PANE_HEIR: heir_text(); break;
    case DEBG_PANE_SCRIPT:
        if (paused_ctx) script_text(paused_ctx->tokens, paused_token);
        break;
    case DEBG_PANE_CHAIN_SCRIPT:
        if (chosen_ctx) script_text(chosen_ctx->tokens, chosen_token);
        break;
    case DEBG_PANE_LISTED: listed_text(); break;
    default: list_text(pane); break;
    }
}

// ---- drawing ----

Rect button_rect(int row, int column) {
    // With the starting sizes, row 1 and column 2 give top 1 * 18 + 3 = 21 and left 2 * 62 + 6 =
    // 130, so the button spans 21 to 35 and 130 to 186.
    const int16_t top = static_cast<int16_t>(row * (button_h + 4) + 3);
    const int16_t left = static_cast<int16_t>(column * (button_w + 6) + 6);
    return Rect{top, left, static_cast<int16_t>(top + button_h), static_cast<int16_t>(left + button_w)};
}

// The vertical scroll position counts lines and not pixels, so it serves directly as an index into
// the pane's lines.
int16_t first_visible_line() {
    if (!port) return 0;
    ScrollState s;
    pwin_get_scroll_state(port, &s);
    return s.v_pos;
}

void draw_header() {
    pdra_set_font_name(port, pstr("\x05" "Arial"));
    pdra_set_font_size(port, 8);
    pdra_set_fore_color(port, 0x000000);
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 4; column++) {
            const Rect r = button_rect(row, column);
            pdra_frame_rect(port, &r);
            // The shadow along the right and bottom edges.
            pdra_move_to(port, r.right, static_cast<int16_t>(r.top + 1));
            pdra_line_to(port, r.right, r.bottom);
            pdra_line_to(port, static_cast<int16_t>(r.left + 1), r.bottom);
            PStringBuffer label;
            puti_pstring_from_cstring(debg_button_label(row, column).c_str(), label);
            pdra_draw_centered_string(port, &r, label);
        }
    }
    Rect all;
    pdra_port_bounds(port, &all);
    pdra_move_to(port, all.left, static_cast<int16_t>(header_h - 1));
    pdra_line_to(port, all.right, static_cast<int16_t>(header_h - 1));
}

bool line_has_mark(int32_t n, const std::string &line) {
    if (pane == DEBG_PANE_SCRIPT || pane == DEBG_PANE_CHAIN_SCRIPT || pane == DEBG_PANE_LISTED) {
        const int32_t start = line_start(n);
        for (const Breakpoint &b : breakpoints)
            if (b.offset == start) return true;
        return false;
    }
    if (pane > DEBG_PANE_PERMANENTS) return false;
    // Takes the name in front of the space; the bracket is cut off below, so a watch on "score"
    // marks "score[1]" and "score[2]" alike.
    const std::string name = line.substr(0, line.find(' '));
    for (const Watch &w : watches)
        if (w.table == pane && str(w.variable.name) == name.substr(0, name.find('['))) return true;
    return false;
}

void draw_text() {
    pdra_set_font_name(port, pstr("\x07" "Courier"));
    pdra_set_font_size(port, 10);
    pdra_set_fore_color(port, 0x000000);
    const std::vector<std::string> lines = pane_lines();
    const int32_t current_line = current_offset >= 0 ? line_of_offset(current_offset) : -1;
    Rect all;
    pdra_port_bounds(port, &all);
    int32_t baseline = header_h + line_h;
    for (int32_t n = first_visible_line(); n < static_cast<int32_t>(lines.size()); n++, baseline += line_h) {
        // Stops at the first line whose top lies below the window.
        if (baseline - line_h > all.bottom) break;
        const std::string &line = lines[static_cast<size_t>(n)];
        int x = 15;
        size_t i = 0;
        std::string run;
        // Draws the characters gathered so far and moves x past them. It has to run before a tab
        // or a position code changes x, or the run would land in the wrong place. A run is cut at
        // 255 characters, the limit of the length byte.
        auto flush = [&]() {
            if (run.empty()) return;
            PStringBuffer p;
            p[0] = static_cast<uint8_t>(run.size() > 255 ? 255 : run.size());
            std::memcpy(p + 1, run.data(), p[0]);
            pdra_move_to(port, static_cast<int16_t>(x), static_cast<int16_t>(baseline));
            pdra_draw_string(port, p);
            x += pdra_string_width(port, p);
            run.clear();
        };
        while (i < line.size()) {
            const char c = line[i];
            if (c == '\t') {
                flush();
                x += 32;
                i++;
            } else if (c == '\n') {
                flush();
                size_t end = line.find('\n', i + 1);
                if (end == std::string::npos) break;
                // An absolute position: for LF, "100", LF x becomes 100 and reading goes on after
                // the second LF. A code without its closing LF ends the line.
                x = std::atoi(line.substr(i + 1, end - i - 1).c_str());
                i = end + 1;
            } else {
                run += c;
                i++;
            }
        }
        flush();
        if (line_has_mark(n, line)) {
            // A 6 by 6 pixel square in the left margin; the text starts at 15 and does not touch
            // it.
            const Rect square{static_cast<int16_t>(baseline - 8), 4, static_cast<int16_t>(baseline - 2), 10};
            pdra_fill_rect_color(port, &square, 0x000000);
        }
        if (n == current_line) {
            // A triangle pointing right at the margin, 5 pixels above and
            // below a point 4 pixels above the baseline.
            const int mid = baseline - 4;
            for (int dv = -5; dv <= 5; dv++) {
                // Rows shrink away from the middle: 6 pixels wide at dv = 0 and 1 pixel at dv = -5
                // and 5.
                const int len = 5 - (dv < 0 ? -dv : dv);
                const Rect row{static_cast<int16_t>(mid + dv), 1, static_cast<int16_t>(mid + dv + 1),
                               static_cast<int16_t>(2 + len)};
                pdra_fill_rect_color(port, &row, 0x000000);
            }
        }
    }
}

// Paints the text as it stands and does not rebuild it, so callers that changed the state run
// rebuild first.
void redraw() {
    if (!port) return;
    Rect all;
    pdra_port_bounds(port, &all);
    pdra_erase_rect(port, &all);
    draw_header();
    draw_text();
}

// Clamps the window to 200..800 pixels wide and a whole number of 3..200
// lines high, and sets the scroll bars for the pane text.
void apply_rect(const Rect *given) {
    Rect r = *given;
    int width = r.right - r.left;
    width = width < 200 ? 200 : width > 800 ? 800 : width;
    // Rounds the space below the header up to whole lines. With a header of 57, lines of 14 and a
    // height of 216 this is (216 - 57 - 6 + 13) / 14 = 11, and the window becomes 57 + 154 + 6 =
    // 217 high.
    int lines = (r.bottom - r.top - header_h - 6 + line_h - 1) / line_h;
    lines = lines < 3 ? 3 : lines > 200 ? 200 : lines;
    r.right = static_cast<int16_t>(r.left + width);
    r.bottom = static_cast<int16_t>(r.top + header_h + lines * line_h + 6);
    pwin_set_window_rect(&r, port);
    ScrollState s;
    pwin_get_scroll_state(port, &s);
    const int16_t count = static_cast<int16_t>(pane_lines().size());
    s.v_min = 0;
    s.v_max = static_cast<int16_t>(count + 1);
    // A page is one line less than what is visible, which keeps a line of overlap when paging.
    s.v_page = static_cast<int16_t>(lines - 1 < 3 ? 3 : lines - 1);
    s.v_line = 1;
    s.h_min = 0;
    // The content is treated as 400 pixels wide: a window of 300 can scroll by 100, one of 400 or
    // more not at all.
    s.h_max = static_cast<int16_t>(400 - width > 0 ? 400 - width : 0);
    s.h_line = static_cast<int16_t>(width / 64 > 8 ? width / 64 : 8);
    s.h_page = static_cast<int16_t>(width - 32 > 32 ? width - 32 : 32);
    pwin_set_scroll_state(port, &s);
}

void rebuild_and_scroll() {
    rebuild();
    if (!port) return;
    Rect r;
    pwin_get_window_rect(port, &r);
    // Called with the window's own rectangle to renew the scroll range for the new text, before a
    // position inside that range is set.
    apply_rect(&r);
    if (current_offset >= 0) {
        ScrollState s;
        pwin_get_scroll_state(port, &s);
        const int32_t line = line_of_offset(current_offset);
        s.v_pos = static_cast<int16_t>(line > 3 ? line - 3 : 0);
        pwin_set_scroll_state(port, &s);
    }
}

// Another pane: its text from the top, the scroll range its own.
void show_pane(int16_t p) {
    pane = p;
    rebuild();
    if (!port) return;
    Rect r;
    pwin_get_window_rect(port, &r);
    apply_rect(&r);
    ScrollState s;
    pwin_get_scroll_state(port, &s);
    s.v_pos = 0;
    pwin_set_scroll_state(port, &s);
}

// Drops the pending step and returns to the script pane. The breakpoints stay, so the interpreter
// may remain armed afterwards.
void reset() {
    text.clear();
    going_on = 1;
    current_offset = -1;
    mode = DEBG_RUN;
    pane = DEBG_PANE_SCRIPT;
    update_armed();
}

// ---- actions ----

void go(bool stop) {
    if (port && pwin_is_window_visible(port)) pwin_hide_window(port);
    mode = DEBG_RUN;
    going_on = stop ? -1 : 1;
    update_armed();
}

void step(int16_t how) {
    // The depth is recorded now, while the script stands still, because debg_break_check compares
    // later depths with it.
    step_level = static_cast<int16_t>(exec_handler_depth);
    mode = how;
    // Ends the pause loop; unlike go, the window stays visible, ready for the next stop.
    going_on = 1;
    update_armed();
}

bool shift_down() {
    return (main_event_modifiers() & EVT_MOD_SHIFT) || pevt_key_is_down(pstr("\x05" "shift"));
}

// Chooses between the script picked from the chain and the paused one, which stands in for the
// other panes.
ScriptContext *shown_script(const ScriptToken **at) {
    if (pane == DEBG_PANE_CHAIN_SCRIPT) {
        *at = chosen_token;
        return chosen_ctx;
    }
    *at = paused_token;
    return paused_ctx;
}

void toggle_breakpoint(int32_t line, bool one_shot) {
    const ScriptToken *unused = nullptr;
    int32_t file_id = 0, script = 0;
    const ScriptToken *tokens = nullptr;
    if (pane == DEBG_PANE_LISTED) {
        file_id = listed_file;
        script = listed_script;
    } else {
        ScriptContext *c = shown_script(&unused);
        if (!c) return;
        file_id = c->file_id;
        script = c->script_id;
        tokens = c->tokens;
    }
    // A negative file id belongs to a compiled message, which has no script in a file to tie a
    // breakpoint to.
    if (file_id < 0) {
        note("Can't add breakpoints to messages.");
        return;
    }
    const int32_t start = line_start(line);
    if (start < 0) return;
    // The token that begins the line: the first whose text starts at or
    // after the line's start.
    int32_t token = -1;
    if (tokens) {
        // The text offset of each token is found by detokenizing again with its index. If the line
        // starts at 40 and tokens begin at 36, 40 and 45, the second one is taken.
        for (int32_t i = 0; tok_code(&tokens[i]) != TOK_END; i++) {
            std::vector<uint8_t> out;
            if (boat_detokenize_to_buffer(tokens, &out, i) >= start) {
                token = i;
                break;
            }
        }
    }
    if (token < 0) return;
    for (size_t i = 0; i < breakpoints.size(); i++) {
        const Breakpoint &b = breakpoints[i];
        if (b.file_id == file_id && b.script == script && b.token == token) {
            // The last breakpoint fills the gap, so the order of the list is not kept; lookups do
            // not depend on it.
            breakpoints[i] = breakpoints.back();
            breakpoints.pop_back();
            update_armed();
            return;
        }
    }
    breakpoints.push_back(Breakpoint{file_id, script, start, token, static_cast<int16_t>(one_shot ? 1 : 0)});
    update_armed();
}

// Works back from the text of the clicked line to the variable, opens the dialog, then stores the
// typed value and updates the watch. The pane must still show the text built from this table,
// because a name that cannot be found is a fatal error.
void edit_variable(VarTable *table, int32_t line) {
    if (!table) return;
    std::vector<std::string> lines = pane_lines();
    if (line < 0 || line >= static_cast<int32_t>(lines.size())) return;
    std::string name = lines[static_cast<size_t>(line)].substr(0, lines[static_cast<size_t>(line)].find(' '));
    int32_t element = 0;
    if (!name.empty() && name.back() == ']') {
        const size_t open = name.find('[');
        if (open == std::string::npos) fatal(__LINE__);
        // Elements are shown from 1 and stored from 0: "score[3]" gives the name "score" and
        // element 2.
        element = std::atoi(name.substr(open + 1).c_str()) - 1;
        name = name.substr(0, open);
    }
    if (name.empty() || name.size() > 15) fatal(__LINE__);
    PStringBuffer pname;
    puti_pstring_from_cstring(name.c_str(), pname);
    int32_t entry = 0;
    if (vars_find(table, pname, element, &entry, nullptr) != 0) fatal(__LINE__);
    ScriptValue current;
    if (vars_get(table, entry, &current) != 0) fatal(__LINE__);
    Watch *watch = nullptr;
    for (Watch &w : watches)
        if (w.table == pane && str(w.variable.name) == name) watch = &w;
    // The dialog works on a copy, so cancelling leaves an existing watch as it was.
    Watch edited{};
    if (watch) edited = *watch;
    else {
        edited.table = pane;
        std::memcpy(edited.variable.name, pname, static_cast<size_t>(pname[0]) + 1);
        edited.variable.global = pane != DEBG_PANE_LOCALS;
        edited.variable.condition = 0;
    }
    PStringBuffer typed;
    const int16_t cancelled = slsp_edit_variable_dialog(&edited.variable, &current, typed);
    if (val_type(&current) == VAL_TEXT) {
        PStringBuffer drop;
        exec_take_text_value(&current, drop);
    }
    if (cancelled) return;
    // The typed text: a logic value, a number when its decimal reading
    // gives it back, else a text.
    const std::string t = str(typed);
    std::string lower = t;
    for (char &c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    ScriptValue v;
    PStringBuffer digits;
    // Converts the typed text to a number and back. "12" comes back the same and becomes a number;
    // "012" comes back as "12" and so stays a text.
    puti_number_to_pstring(puti_pstring_to_number(typed), digits);
    if (lower == "true" || lower == "false") v = val_make(VAL_LOGIC, lower == "true" ? 1 : 0);
    else if (!t.empty() && str(digits) == t) v = val_make(VAL_NUMBER, puti_pstring_to_number(typed));
    else if (exec_new_text_value(typed, &v) != 0) return;
    // The entry is looked up again and its index from before the dialog is not reused.
    if (vars_find(table, pname, element, &entry, nullptr) != 0) fatal(__LINE__);
    vars_set(table, entry, &v);
    if (edited.variable.condition == 0) {
        if (watch) {
            *watch = watches.back();
            // The last watch has just been copied over the removed one, so popping it loses
            // nothing.
            watches.pop_back();
        }
    } else if (watch) {
        *watch = edited;
    } else {
        watches.push_back(edited);
    }
}

void edit_request() {
    int32_t file_id = 0;
    if (pane == DEBG_PANE_LISTED) {
        file_id = listed_file;
    } else {
        const ScriptToken *at = nullptr;
        ScriptContext *c = shown_script(&at);
        if (!c) return;
        file_id = c->file_id;
    }
    if (file_id < 0) {
        note("Can't edit messages...");
        return;
    }
    VirtualFile *file = nullptr;
    // The pane can outlive its file, so the file is looked up before the request is accepted.
    if (!virt_find_file(file_id, &file) || !file) {
        note("Script file has been closed, can't edit...");
        return;
    }
    // Editing happens in the author's own editor: the script's place is
    // all this runtime hands on, and the result text is emptied.
    coma_set_result("");
}

// Flashes a button for a keyboard shortcut. Inverting twice restores the pixels; with wait set, up
// to 2 * 1000 / 60 = 33 milliseconds pass in between.
void press(int row, int column, bool wait) {
    const Rect r = button_rect(row, column);
    pdra_invert_rect(port, &r);
    if (wait) pmed_wait_for_input(2 * 1000 / 60);
    pdra_invert_rect(port, &r);
}

// Columns 0 and 1 choose panes 0 to 5 and column 2 the step modes 1 to 3, straight from the row,
// so the pane and mode constants must keep the order of the button labels. Column 3 holds Go, Edit
// and Clear.
void header_click(int row, int column) {
    switch (column) {
    case 0: show_pane(static_cast<int16_t>(row)); break;
    case 1: show_pane(static_cast<int16_t>(3 + row)); break;
    case 2:
        // Stepping works from the script pane alone, in line with the step labels, which are blank
        // elsewhere.
        if (pane != DEBG_PANE_SCRIPT) return;
        step(static_cast<int16_t>(row + 1));
        return;
    default:
        if (row == 0) {
            go(shift_down());
            return;
        }
        if (row == 1) {
            edit_request();
            return;
        }
        breakpoints.clear();
        watches.clear();
        update_armed();
        redraw();
        return;
    }
    redraw();
}

void text_click(Point p) {
    // With a header of 57, lines of 14 and 10 lines scrolled away, a click at 90 gives 10 + (90 -
    // 61) / 14 = 12.
    const int32_t n = first_visible_line() + (p.v - header_h - 4) / line_h;
    const std::vector<std::string> lines = pane_lines();
    // The test on p.v is needed because integer division rounds toward zero: a click at 58 would
    // give -3 / 14 = 0 and count as the first line.
    if (p.v < header_h + 4 || n < 0 || n >= static_cast<int32_t>(lines.size())) return;
    Rect all;
    pdra_port_bounds(port, &all);
    const int16_t top = static_cast<int16_t>(header_h + 4 + (n - first_visible_line()) * line_h);
    const Rect r{top, all.left, static_cast<int16_t>(top + line_h), all.right};
    // Read before the button is tracked, so letting go of shift during the click does not change
    // its meaning.
    const bool shift = shift_down();
    if (!debg_track_button(port, &r)) return;
    switch (pane) {
    case DEBG_PANE_GLOBALS:
    case DEBG_PANE_LOCALS:
    case DEBG_PANE_PERMANENTS: edit_variable(table_of_pane(pane), n); break;
    case DEBG_PANE_HEAP:
        // Rows 0, 1, 7 and 8 (Free, Heap, Sound and Total) have no list behind them and are
        // ignored.
        if (n >= 2 && n <= 6) show_pane(static_cast<int16_t>(DEBG_PANE_ACTORS + n - 2));
        break;
    case DEBG_PANE_HEIR: {
        std::vector<ScriptContext *> c = chain();
        // The last line is the paused script itself, which has its own pane; the others are shown
        // at the token they had reached.
        if (n == static_cast<int32_t>(c.size()) - 1) {
            show_pane(DEBG_PANE_SCRIPT);
        } else if (n < static_cast<int32_t>(c.size())) {
            chosen_ctx = c[static_cast<size_t>(n)];
            chosen_token = chosen_ctx->current;
            show_pane(DEBG_PANE_CHAIN_SCRIPT);
        }
        break;
    }
    case DEBG_PANE_SCRIPT:
    case DEBG_PANE_CHAIN_SCRIPT:
    case DEBG_PANE_LISTED:
        toggle_breakpoint(n, shift);
        // A shift-click runs the script to the clicked line: the breakpoint just set goes away
        // once it is hit.
        if (shift) go(false);
        break;
    default:
        if (listed_entry(pane, n)) show_pane(DEBG_PANE_LISTED);
        break;
    }
    // Brings the text up to date with what the click changed, such as an edited value.
    rebuild();
    redraw();
}

void key_down(const uint8_t *name) {
    if (!name) return;
    if (name[0] == 5 && std::memcmp(name + 1, "enter", 5) == 0) {
        show_pane(DEBG_PANE_SCRIPT);
        redraw();
        return;
    }
    // The remaining shortcuts are single characters; keys with longer names are ignored.
    if (name[0] != 1) return;
    switch (name[1]) {
    case 'E': case 'e': press(1, 3, true); edit_request(); break;
    case 'G': case 'g': press(0, 3, true); go(shift_down()); break;
    case 'S': case 's': if (pane == DEBG_PANE_SCRIPT) { press(0, 2, false); step(DEBG_STEP); } break;
    case 'I': case 'i': if (pane == DEBG_PANE_SCRIPT) { press(1, 2, false); step(DEBG_STEP_IN); } break;
    case 'O': case 'o': if (pane == DEBG_PANE_SCRIPT) { press(2, 2, false); step(DEBG_STEP_OUT); } break;
    default: break;
    }
}

void leave_full_screen() {
    const bool flipping = pwin_double_buffer_state() != 0, single = pwin_single_buffer_state() != 0;
    if (!flipping && !single) return;
    // The surfaces are released before the display mode changes and made again last, after the
    // stage window has been laid out for the new mode.
    rave_services.free_surfaces();
    if (flipping) pwin_leave_double_buffer();
    if (single) pwin_leave_single_buffer();
    coma_engine.stage_window_event(COMA_WEV_MOVED);
    coma_engine.stage_window_event(COMA_WEV_BEGIN_DRAWING);
    rave_services.raise_redraw_level(2);
    coma_world.remake_tile_cache();
    rave_services.create_surfaces();
}

// The run ends while paused (the frame closed, or a headless run's input
// used up): the script stops with 47; the windows stay as they are, for
// the run's closing screenshots.
void stop_for_quit() {
    mode = DEBG_RUN;
    going_on = -1;
    update_armed();
    runt_quit_flag = 1;
}

// One event of the pause: the debugger's and the console's windows work,
// the stage takes nothing.
void pause_event(EventRecord *e) {
    // Done for each event so that shift_down sees the current modifier keys during the pause.
    main_note_event_modifiers(e);
    const bool stage = e->port && e->port == runt_stage_port;
    const intptr_t point = prim_point_to_long(e->where);
    switch (e->kind) {
    case EVT_MOUSE_DOWN:
        if (!stage) main_route_window_event(e->port, WEV_MOUSE_DOWN, point);
        // A click on the stage came to nothing: the debugger stays in front.
        else if (port) pevt_set_focus(port->window);
        break;
    case EVT_MOUSE_MOVED:
        if (!stage) main_route_window_event(e->port, WEV_MOUSE_MOVED, point);
        break;
    case EVT_KEY_DOWN:
    case EVT_KEY_REPEAT:
        if (!stage) main_route_window_event(e->port, WEV_KEY_DOWN, e->data[0]);
        break;
    case EVT_ACTIVATE:
        if (!stage) main_route_window_event(e->port, WEV_ACTIVATE, e->data[0]);
        break;
    case EVT_WINDOW_MOVED: {
        Rect r;
        pevt_event_rect(e, &r);
        if (!stage) main_route_window_event(e->port, WEV_MOVED, reinterpret_cast<intptr_t>(&r));
        break;
    }
    case EVT_CLOSE_BOX:
        if (!stage) main_route_window_event(e->port, WEV_CLOSE_BOX, 0);
        break;
    case EVT_UPDATE: {
        Rect r;
        pevt_event_rect(e, &r);
        // Updates also reach the stage, unlike input, so it can be repainted while the script is
        // paused.
        main_route_window_event(e->port, WEV_UPDATE, reinterpret_cast<intptr_t>(&r));
        break;
    }
    case EVT_MENU_COMMAND: main_route_menu_command(static_cast<int32_t>(e->data[0])); break;
    case EVT_MENU_INIT:
    case EVT_SCROLLED: main_event_hook(e); break;
    case EVT_MESSAGE: {
        // Messages wait for the script; but the frame closed (quit) ends
        // the pause: the script stops and the run ends, the windows left
        // as they are.
        const uint8_t *t = reinterpret_cast<const uint8_t *>(e->data[0]);
        // Setting bit 32 turns a capital ASCII letter into a small one ('Q' is 81, and 81 | 32 =
        // 113 is 'q'), so the word matches in either case.
        if (t && t[0] == 4 && (t[1] | 32) == 'q' && (t[2] | 32) == 'u' && (t[3] | 32) == 'i' && (t[4] | 32) == 't')
            stop_for_quit();
        break;
    }
    case EVT_MOUSE_UP:
    case EVT_KEY_UP: break;
    default: note("Bad event code!"); break;
    }
}

// Runs the debugger inside the interpreter's call, which is why the script stands still. The
// answer 0 lets it go on; SERR_USER_ERROR stops it.
ScriptError pause(ScriptContext *ctx, ScriptToken *token, VarTable *locals) {
    leave_full_screen();
    // Must be set before the loop. It also makes debg_break_check turn down a second pause from
    // scripts that run during this one.
    going_on = 0;
    paused_ctx = ctx;
    paused_locals = locals;
    paused_token = token;
    rebuild_and_scroll();
    if (DrawPort *m = mess_port()) {
        if (!pwin_is_window_visible(m)) pwin_show_window(m);
        main_route_window_event(m, WEV_UPDATE, 0);
    }
    pwin_show_window(port);
    redraw();
    if (debg_paused_hook) debg_paused_hook();
    for (int32_t pass = 0; going_on == 0; pass++) {
        if (debg_pass_hook) debg_pass_hook(pass);
        // The file on show may be closed during the pause, for instance by a menu command; the
        // pane then falls back to the paused script.
        if (pane == DEBG_PANE_LISTED) {
            VirtualFile *file = nullptr;
            if (!virt_find_file(listed_file, &file) || !file) {
                show_pane(DEBG_PANE_SCRIPT);
                redraw();
            }
        }
        if (ResultCode r = virt_flush_all()) ERR_FATAL(r, 0);
        if (DrawPort *m = mess_port()) main_route_window_event(m, WEV_IDLE, 0);
        pevt_idle_pump(main_event_hook);
        EventRecord e;
        if (pevt_get_event(EVT_ALL, &e)) {
            pause_event(&e);
            // Queued events are handled one after another before the loop goes to sleep.
            continue;
        }
        // Nothing queued: the next tick or event. A headless run whose
        // input is used up stops the script and ends.
        if (pevt_wait_for_tick_or_event(false) == PEVT_INPUT_DONE) stop_for_quit();
    }
    // The interpreter moves on after this return, so the pointers must not be kept for a later
    // rebuild.
    paused_ctx = nullptr;
    paused_locals = nullptr;
    paused_token = nullptr;
    chosen_ctx = nullptr;
    main_begin_window_drawing(runt_stage_port, nullptr);
    return going_on == -1 ? SERR_USER_ERROR : 0;
}

ScriptError break_hook(ScriptContext *ctx, ScriptToken *token, VarTable *locals) {
    return debg_break_check(ctx, token, locals);
}

// `debugger`: for an author (--authoring) the script pauses at the next
// statement; otherwise it does nothing.
ScriptError st_debugger(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    *used = 0;
    if (mess_authoring) {
        mode = DEBG_STEP_IN;
        update_armed();
    }
    return 0;
}

}  // namespace

// Decides whether to pause before the given token. It answers 0 to carry on, at once when no
// window is open.
int16_t debg_break_check(ScriptContext *ctx, ScriptToken *token, VarTable *locals) {
    if (!port || !ctx || !token) return 0;
    const int16_t depth = static_cast<int16_t>(exec_handler_depth);
    if (!breakpoints.empty()) {
        // The same token index that toggle_breakpoint stored.
        const int32_t index = static_cast<int32_t>(token - ctx->tokens);
        for (size_t i = 0; i < breakpoints.size(); i++) {
            const Breakpoint &b = breakpoints[i];
            if (b.file_id != ctx->file_id || b.script != ctx->script_id || b.token != index) continue;
            // A hit is turned into a step at the current depth, which passes the tests below and
            // pauses here. While a pause is already running, the mode and pane are left alone.
            if (going_on != 0) {
                mode = DEBG_STEP;
                step_level = depth;
                pane = DEBG_PANE_SCRIPT;
            }
            if (b.one_shot) {
                // The loop ends right after the removal, so b, which no longer refers to the hit
                // breakpoint, is not read again.
                breakpoints[i] = breakpoints.back();
                breakpoints.pop_back();
            }
            break;
        }
    }
    // Removing a one-shot breakpoint may have emptied the list.
    update_armed();
    if (mode == DEBG_RUN) return 0;
    // With a step asked for at depth 3, DEBG_STEP_OUT waits for depth 2 or less, and DEBG_STEP
    // stops at 3 or less but passes over a handler running at 4. DEBG_STEP_IN stops at any depth.
    if (mode == DEBG_STEP_OUT && depth >= step_level) return 0;
    if (mode == DEBG_STEP && step_level < depth) return 0;
    if (going_on == 0) return 0;  // a script the pause itself runs (a menu command) does not pause again
    int16_t fits = 0;
    if (ResultCode r = virt_reserve_memory(RESERVE_BYTES, &fits)) ERR_FATAL(r, 0);
    if (!fits) return 0;
    return pause(ctx, token, locals);
}

// Whole units, rounded down, with a thousands comma: 512 gives "512B", 1536 gives "1K" and 2048000
// gives "2,000K". Zero or less gives an empty text.
std::string debg_memory_text(int32_t bytes) {
    if (bytes <= 0) return "";
    int32_t n = bytes >= 1024 ? bytes / 1024 : bytes;
    std::string digits = std::to_string(n);
    if (n >= 1000) digits.insert(digits.size() - 3, 1, ',');
    return digits + (bytes >= 1024 ? "K" : "B");
}

// The label also shows the state: the button of the current pane is in capitals. A pane reached
// through another one marks that one with dashes, so an object list shows "-HEAP-" and a script
// from the chain "-HEIR-".
std::string debg_button_label(int row, int column) {
    static const char *const labels[4][3] = {
        {"Globals", "Locals", "Permans"}, {"Heap", "Heir", "Script"}, {"Step", "Step In", "Step Out"},
        {"Go", "Edit", "Clear"}};
    std::string label = labels[column][row];
    if (column == 2) return pane == DEBG_PANE_SCRIPT ? label : "";
    if (column == 0 && pane == row) {
        for (char &c : label) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    if (column == 1) {
        const int16_t own = static_cast<int16_t>(3 + row);
        if (pane == own) {
            for (char &c : label) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        } else if ((row == 0 && pane >= DEBG_PANE_ACTORS && pane <= DEBG_PANE_PUPPETS) ||
                   (row == 1 && pane == DEBG_PANE_CHAIN_SCRIPT)) {
            for (char &c : label) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            label = "-" + label + "-";
        }
    }
    return label;
}

// Resets the state, measures the fonts and opens the window. Sizes depend on one another, so the
// button height comes first, then the header, the window rectangle and, once the port exists, the
// line height.
void debg_init() {
    text.clear();
    breakpoints.clear();
    watches.clear();
    going_on = 1;
    current_offset = -1;
    mode = DEBG_RUN;
    pane = DEBG_PANE_SCRIPT;
    update_armed();
    // Metrics: buttons from Arial 8 measured on the stage port, lines from
    // Courier 10.
    if (runt_stage_port) {
        pdra_set_font_name(runt_stage_port, pstr("\x05" "Arial"));
        pdra_set_font_size(runt_stage_port, 8);
        button_h = static_cast<int16_t>(pdra_line_height(runt_stage_port) + 2);
    }
    button_w = static_cast<int16_t>(4 * button_h);
    // The bottom row of buttons ends at 3 * button_h + 11, so 3 * button_h + 15 leaves room for
    // its shadow and for the line under the header.
    header_h = static_cast<int16_t>(3 * (button_h + 5));
    int16_t w = 0, ht = 0, depth = 0, layout = 0;
    pwin_get_display_format(&w, &ht, &depth, &layout);
    // Four buttons with 6 pixels between them and at both sides: 4 * 56 + 30 = 254.
    const int16_t width = static_cast<int16_t>(4 * button_w + 30);
    Rect r;
    r.bottom = static_cast<int16_t>(ht - 100);
    r.top = static_cast<int16_t>(r.bottom - 216);
    r.left = static_cast<int16_t>(w / 2 + 100 - width / 2);
    r.right = static_cast<int16_t>(r.left + width);
    // The default rectangle is in place before the stored one is read, and the result is then
    // brought onto the screen.
    boat_read_window_rect(fourcc("debg"), &r);
    boat_keep_rect_on_screen(&r, 1);
    port = &port_record;
    std::memset(port, 0, sizeof *port);
    pdra_open_window(&r, pstr("\x08" "Debugger"), PORT_OPEN_NO_SYSMENU, PORT_KIND_TOOL, port);
    WindowInfo info;
    std::memset(&info, 0, sizeof info);
    info.words[3] = MAIN_WINDOW_DEBUGGER;
    pwin_set_window_info(&info, port);
    pdra_set_font_name(port, pstr("\x07" "Courier"));
    pdra_set_font_size(port, 10);
    line_h = static_cast<int16_t>(pdra_line_height(port) + 2);
    // Sent last, so that apply_rect rounds the window with the line height just measured.
    main_route_window_event(port, WEV_MOVED, reinterpret_cast<intptr_t>(&r));
}

// Clears the data but leaves the window to debg_close. The armed flag is cleared directly, because
// update_armed would keep it set if a step were pending.
void debg_dispose() {
    text.clear();
    breakpoints.clear();
    watches.clear();
    exec_debug_armed = false;
}

void debg_close() {
    if (!port) return;
    pdra_close_port(port);
    // From here on debg_break_check no longer pauses and redraw does nothing.
    port = nullptr;
}

DrawPort *debg_port() { return port; }

// The meaning of argument depends on the code: a packed point, a key name, a rectangle or nothing.
// Positions above header_h belong to the buttons and the rest to the text.
int32_t debg_window_event(DrawPort *p, int16_t code, intptr_t argument) {
    switch (code) {
    case WEV_MOUSE_DOWN: {
        const Point at = prim_long_to_point(static_cast<int32_t>(argument));
        if (at.v < header_h) {
            for (int row = 0; row < 3; row++)
                for (int column = 0; column < 4; column++) {
                    const Rect r = button_rect(row, column);
                    if (at.v >= r.top && at.v < r.bottom && at.h >= r.left && at.h < r.right &&
                        debg_track_button(port, &r))
                        header_click(row, column);
                }
        } else {
            text_click(at);
        }
        break;
    }
    case WEV_UPDATE: redraw(); break;
    case WEV_KEY_DOWN: key_down(reinterpret_cast<const uint8_t *>(argument)); break;
    case WEV_CLOSE_BOX: pwin_hide_window(p); break;
    case WEV_BEGIN_DRAWING: {
        ScrollState s;
        pwin_get_scroll_state(p, &s);
        // Horizontal scrolling shifts the origin. The vertical origin stays 0 because draw_text
        // already starts at the first visible line.
        pwin_set_origin(p, s.h_pos, 0);
        const Rect *clip = reinterpret_cast<const Rect *>(argument);
        Rect all;
        pdra_port_bounds(p, &all);
        pwin_set_clip_rect(p, clip ? clip : &all);
        break;
    }
    case WEV_END_DRAWING: {
        // Undoes the shift and clip of WEV_BEGIN_DRAWING.
        pwin_set_origin(p, 0, 0);
        Rect all;
        pdra_port_bounds(p, &all);
        pwin_set_clip_rect(p, &all);
        break;
    }
    case WEV_MOVED: {
        const Rect *r = reinterpret_cast<const Rect *>(argument);
        if (r) apply_rect(r);
        break;
    }
    case WEV_IDLE:
        // The pause loop sends WEV_IDLE to the message window and not to this one. Arriving here,
        // it cancels a step that has not stopped yet and hides the window that step left open.
        reset();
        if (pwin_is_window_visible(p)) pwin_hide_window(p);
        break;
    case WEV_MOUSE_MOVED: puti_reset_cursor(); break;
    default: break;
    }
    return 0;
}

// A snapshot for callers outside; current_line counts from 0 and is -1 when the pane has no
// current token.
void debg_get_state(DebgState *out) {
    out->pane = pane;
    out->mode = mode;
    out->step_level = step_level;
    out->breakpoints = static_cast<int32_t>(breakpoints.size());
    out->watches = static_cast<int32_t>(watches.size());
    out->paused = going_on == 0;
    out->current_line = current_offset >= 0 ? line_of_offset(current_offset) : -1;
}

std::string debg_pane_text() { return text; }

// Rebuilds the text and the scroll range but does not repaint the window.
void debg_set_pane(int16_t p) { show_pane(p); }

void debg_toggle_breakpoint_at_line(int32_t line, bool one_shot) { toggle_breakpoint(line, one_shot); }

Rect debg_button_rect(int row, int column) { return button_rect(row, column); }

void debg_metrics(int16_t *header_height, int16_t *line_height) {
    *header_height = header_h;
    *line_height = line_h;
}

void debg_install() {
    MainHooks &h = main_hooks;
    // A window hook that is already set is kept, while the two break hooks below are overwritten
    // without a test.
    if (!h.debugger_window_open) h.debugger_window_open = debg_init;
    if (!h.debugger_free) h.debugger_free = debg_dispose;
    if (!h.debugger_window_close) h.debugger_window_close = debg_close;
    if (!h.debugger_window_event) h.debugger_window_event = debg_window_event;
    if (!h.debugger_port) h.debugger_port = debg_port;
    exec_break_hook = break_hook;
    mess_break_check = break_hook;
}

void debg_register_statements() { coma_register_statement(STATEMENT_DEBUGGER, st_debugger); }
