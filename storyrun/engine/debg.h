#pragma once
// The script debugger's window and its push-button tracking, which the
// console's history arrows share.
#include <cstdint>

#include <string>

#include "platform/types.h"

struct DrawPort;

// Tracks a click on a drawn push button: the rect shows inverted while the
// pointer is inside it with the button down; the press lasts at least 10
// ticks. True when the button was let go inside the rect (which is then
// invalidated).
bool debg_track_button(DrawPort *port, const Rect *r);

struct ScriptContext;
struct ScriptToken;
struct VarTable;

// ---- the debugger window ----

// Fills the debugger's hooks of the engine main (those not set yet), the
// interpreter's break hook and the `debugger` statement.
void debg_install();
// Registers the `debugger` statement (once, with the engine's statements).
void debg_register_statements();

void debg_init();
void debg_dispose();
void debg_close();
DrawPort *debg_port();
int32_t debg_window_event(DrawPort *port, int16_t code, intptr_t argument);
// Pauses the script in the debugger when a breakpoint matches or a step is
// due: 0 to go on, SERR_USER_ERROR (47) when the author stopped the script
// with Shift+Go.
int16_t debg_break_check(ScriptContext *ctx, ScriptToken *token, VarTable *locals);

// Called each time a pause begins, the window shown (tests look then).
extern void (*debg_paused_hook)(void);
// Called at each pass of the pause loop, numbered from 0.
extern void (*debg_pass_hook)(int32_t pass);

// What the debugger holds (tests read it).
enum : int16_t {
    DEBG_PANE_GLOBALS = 0, DEBG_PANE_LOCALS = 1, DEBG_PANE_PERMANENTS = 2, DEBG_PANE_HEAP = 3, DEBG_PANE_HEIR = 4,
    DEBG_PANE_SCRIPT = 5, DEBG_PANE_CHAIN_SCRIPT = 6, DEBG_PANE_ACTORS = 7, DEBG_PANE_PROPS = 8,
    DEBG_PANE_STAGES = 9, DEBG_PANE_SETS = 10, DEBG_PANE_PUPPETS = 11, DEBG_PANE_LISTED = 12,
};
enum : int16_t { DEBG_RUN = 0, DEBG_STEP = 1, DEBG_STEP_IN = 2, DEBG_STEP_OUT = 3 };
struct DebgState {
    int16_t pane, mode, step_level;
    int32_t breakpoints, watches;
    bool paused;
    int32_t current_line;  // the pane text's line of the current position, or -1
};
void debg_get_state(DebgState *out);
// The pane's text as built (lines end with CR; "\n<x>\n" places the text at
// x pixels) and the label of header button (row, column).
std::string debg_pane_text();
std::string debg_button_label(int row, int column);
// Rebuilds the pane text for the pane (tests; the window does it itself).
void debg_set_pane(int16_t pane);
// The paused script's line n of the pane text gets a breakpoint (or loses
// it), as a click on it does.
void debg_toggle_breakpoint_at_line(int32_t line, bool one_shot);
// Where header button (row, column) lies, and the header's and a text
// line's height, in the window's port coordinates.
Rect debg_button_rect(int row, int column);
void debg_metrics(int16_t *header_height, int16_t *line_height);
// Memory figure as the heap pane shows it: "1,024K", "512B", "" for 0.
std::string debg_memory_text(int32_t bytes);
