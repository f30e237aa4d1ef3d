// Built-in functions and property getters that poll the mouse and keys,
// read the clock, memory, the machine and the display, find files on the
// volume slots, read preferences and ask the user; and `stringwidth`.
#include <cstring>

#include "coma_args.h"
#include "coma_hooks.h"
#include "dispatch.h"
#include "exec.h"
#include "platform/pdra_display.h"
#include "platform/pdra_draw.h"
#include "platform/pevt.h"
#include "platform/puti_dialogs.h"
#include "platform/puti_prefs.h"
#include "platform/puti_sysinfo.h"
#include "platform/pwin.h"
#include "platform/virt.h"
#include "platform/wave.h"
#include "runt.h"
#include "coma_statements.h"

namespace {

// Gives scripts their view of the machine and the engine's settings, and lets them put questions
// to the user. A handler evaluates its arguments, if it has any, then asks the platform layer, the
// engine's hooks or the runtime state, and wraps the answer as a number, logic or text value. The
// used count tells the caller how much of the argument tokens was read, and is 0 for handlers
// without arguments. Some handlers also leave a text in the shared result buffer, which fn_result
// reads back, so a script has to read it before another call replaces it.
enum : int16_t {
    F_BUTTON = 20005,
    F_MOUSE = 20006,
    F_STILLDOWN = 20007,
    F_TICK = 20008,
    F_FREEMEM = 20027,
    F_OPTIONKEY = 20058,
    F_SHIFTKEY = 20059,
    F_CONTROLKEY = 20060,
    F_MACHINETYPE = 20065,
    F_MACHINESPEED = 20066,
    F_FILEEXISTS = 20067,
    F_QUESTIONDIALOG = 20068,
    F_TEXTDIALOG = 20069,
    F_FRAME = 20074,
    F_ACTIONFRAME = 20083,
    F_STRINGWIDTH = 20117,
    F_SYSMEM = 20120,
    F_HEAPSIZE = 20121,
    F_ISDEBUGGING = 20124,
    F_PROFILESTOP = 20140,
    F_COPYLOCAL = 20147,
    F_SPACEBAR = 20153,
    F_KEY = 20157,
    F_HASMEM = 20170,
    P_PATH = 16009,
    P_RESULT = 16010,
    P_FRAMERATE = 16022,
    P_SYSPARAM = 16026,
    P_WAVEVOLUME = 16033,
    P_MENUVISIBLE = 16037,
    P_KEYABORTS = 16045,
    P_DOUBLEBUFFER = 16066,
    P_REGISTRYSTRING = 16090,
    P_REGISTRYNUMBER = 16091,
    P_SINGLEBUFFER = 16092,
    P_APPNAME = 16102,
};

// Returns 0 so that a handler can end with it in one line. It also sets the used count to 0, so a
// handler with arguments must not call it without putting its own count back.
ScriptError number(ScriptValue *out, int32_t n, int32_t *used) {
    *used = 0;
    val_set(out, VAL_NUMBER, n);
    return 0;
}

// The logic twin of number(), with the same reset of the used count; fn_button and fn_stilldown
// restore theirs after it.
ScriptError logic(ScriptValue *out, bool on, int32_t *used) {
    *used = 0;
    val_set(out, VAL_LOGIC, on ? 1 : 0);
    return 0;
}

// ---- mouse and keys ----

ScriptError fn_mouse(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    // Without a stage port the point stays (0, 0) and the function answers 0 rather than an error.
    Point p{0, 0};
    DrawPort *port = coma_engine.stage_port();
    if (port) pwin_get_mouse(port, &p);
    // Packs h into the high 16 bits and v into the low 16: h 100, v 50 gives 100 * 65536 + 50 =
    // 6553650. The casts to uint16_t matter for negative coordinates: with h 1, v -1 the low half
    // is 65535 and the high half stays 1, where plain sign extension would overwrite it.
    return number(out, static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(p.h)) << 16) |
                                            static_cast<uint16_t>(p.v)),
                  used);
}

// The optional button number: -1 without an argument.
ScriptError button_arg(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *button, int32_t *used) {
    *used = 0;
    *button = -1;
    // A closing parenthesis as the next token means an empty argument list, so nothing is
    // evaluated and the used count stays 0.
    if (tok_code(args) == KW_RPAREN) return 0;
    ScriptError err = coma_number_arg(ctx, args, locals, button, used);
    if (err) return err;
    // Only 0, 1 and 2 are accepted. A -1 written in the script is refused too, so the callers can
    // read -1 as "no argument given".
    return *button < 0 || *button > 2 ? SERR_BAD_ARGUMENT_TYPE : 0;
}

ScriptError fn_button(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    int32_t b = 0, n = 0;
    ScriptError err = button_arg(ctx, args, locals, &b, &n);
    if (err) return err;
    // The count is held in n because logic() sets *used to 0; it is written back right after this
    // call.
    logic(out, b < 0 ? pevt_any_button_down() != 0 : pevt_button_down(b) != 0, used);
    *used = n;
    return 0;
}

ScriptError fn_stilldown(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    int32_t b = 0, n = 0;
    ScriptError err = button_arg(ctx, args, locals, &b, &n);
    if (err) return err;
    // Pumps before the button is read, which fn_button does not do, so a script that loops on this
    // function pumps at each pass.
    pevt_idle_pump(nullptr);
    logic(out, b < 0 ? pevt_mouse_still_down() != 0 : pevt_button_still_down(b) != 0, used);
    *used = n;
    return 0;
}

ScriptError fn_key(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    PStr255 name;
    ScriptError err = coma_text_arg(ctx, args, locals, name, used);
    // The key is named by a text, which goes to the platform layer unchanged; only an evaluation
    // error is reported to the script.
    if (!err) val_set(out, VAL_LOGIC, pevt_key_is_down(name) ? 1 : 0);
    return err;
}

ScriptError fn_spacebar(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    return logic(out, puti_is_space_down(), used);
}
ScriptError fn_shiftkey(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    return logic(out, puti_is_shift_down(), used);
}
ScriptError fn_controlkey(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    return logic(out, puti_is_control_down(), used);
}

// ---- time ----

ScriptError fn_tick(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    return number(out, puti_get_ticks(), used);
}

ScriptError fn_profilestop(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                           int32_t *used) {
    int32_t n = 0;
    ScriptError err = coma_number_arg(ctx, args, locals, &n, used);
    if (err) return err;
    // Judged as a 32-bit number, before the narrowing below: 65537 would otherwise turn into slot
    // 1.
    if (n < 1 || n > 10) return SERR_NO_OBJECT;
    // Now minus the slot's start, in milliseconds: a start of 5000 read at 5200 gives 200.
    val_set(out, VAL_NUMBER, puti_get_milliseconds() - coma_profile_start(static_cast<int16_t>(n)));
    return 0;
}

ScriptError fn_frame(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    return number(out, coma_engine.frame_counter(), used);
}

// True when the slide movie last played showed the header's action frame n
// (1 or 2): the player's hook ORs the bit into the movie flags, and
// `playmovie` clears them before it plays.
ScriptError fn_actionframe(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                           int32_t *used) {
    int32_t n = 0;
    ScriptError err = coma_number_arg(ctx, args, locals, &n, used);
    if (err) return err;
    // The number doubles as the bit mask below. With movie_flags at 2, asking for 1 gives 0 and
    // asking for 2 gives 1; a 3 would match either bit, so it is refused.
    if (n != 1 && n != 2) return SERR_BAD_ARGUMENT_TYPE;
    val_set(out, VAL_LOGIC, (runt_state.movie_flags & n) != 0 ? 1 : 0);
    return 0;
}

ScriptError fn_framerate(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    return number(out, coma_engine.get_framerate(), used);
}

// ---- memory ----

ScriptError fn_freemem(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    // The memory getters share one shape: a figure from the memory layer goes out through
    // number(), which also clears the used count.
    return number(out, mem_get_free_bytes(), used);
}
ScriptError fn_sysmem(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    return number(out, mem_get_physical_memory(), used);
}
ScriptError fn_heapsize(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    return number(out, mem_get_zone_size(), used);
}

ScriptError fn_hasmem(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    int32_t n = 0;
    ScriptError err = coma_number_arg(ctx, args, locals, &n, used);
    if (err) return err;
    int16_t fits = 0;
    ResultCode r = virt_reserve_memory(n, &fits);
    // Too little memory is an ordinary answer that comes back through fits. A result code means
    // that the call itself failed, and that goes to err_fatal instead of to the script.
    if (r) err_fatal(r, 0, "Funx", __LINE__);
    val_set(out, VAL_LOGIC, fits ? 1 : 0);
    return 0;
}

// ---- machine, display and settings ----

ScriptError fn_machinetype(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    // Text answers don't pass through number() or logic(), so handlers like this one set the used
    // count themselves and return the code of making the text value.
    PStr255 t;
    puti_get_machine_type(t);
    return exec_new_text_value(t, out);
}

ScriptError fn_machinespeed(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    return number(out, puti_get_processor_type(), used);
}

// One getter for many figures, chosen by n. Each case only fills value, and the single val_set at
// the end sends it out.
ScriptError fn_sysparam(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    int32_t n = 0;
    ScriptError err = coma_number_arg(ctx, args, locals, &n, used);
    if (err) return err;
    int32_t value = 0;
    int16_t w = 0, h = 0;
    // Cases 1 to 4 are constants that don't depend on the machine. 5, 6 and 7 map to event_info 0,
    // 1 and 2, so the index there is n - 5.
    switch (n) {
    case 1: value = 64; break;
    case 2: value = 16; break;
    case 3: value = 16; break;
    case 4: value = 200; break;
    case 5: value = coma_engine.event_info(0); break;
    case 6: value = coma_engine.event_info(1); break;
    case 7: value = coma_engine.event_info(2); break;
    // One call fills both sizes; case 8 keeps the width and case 9 the height.
    case 8: puti_get_screen_size(&w, &h); value = w; break;
    case 9: puti_get_screen_size(&w, &h); value = h; break;
    case 10:
    case 11: {
        // A 32-bit display has no 16-bit layout: 11 reads 0 there.
        int16_t width = 0, height = 0, depth = 0, layout = DISPLAY_LAYOUT_565;
        pwin_get_display_format(&width, &height, &depth, &layout);
        // At depth 16, n 10 gives 16 and n 11 gives the layout; at depth 32 they give 32 and 0.
        value = n == 10 ? depth : depth == 16 ? layout : 0;
        break;
    }
    // Any other number, such as 0 or 12, is an argument error, so a script can tell it from a
    // figure that happens to be 0.
    default: return SERR_BAD_ARGUMENT_TYPE;
    }
    val_set(out, VAL_NUMBER, value);
    return 0;
}

ScriptError fn_appname(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    PStr255 t;
    puti_get_program_caption(t);
    return exec_new_text_value(t, out);
}

ScriptError fn_isdebugging(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    return logic(out, false, used);
}
ScriptError fn_wavevolume(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    return number(out, wave_get_master_volume(), used);
}
ScriptError fn_doublebuffer(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    // The state is compared with 0, so a script sees just 0 or 1 whatever nonzero value the window
    // layer uses.
    return logic(out, pwin_double_buffer_state() != 0, used);
}
ScriptError fn_singlebuffer(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    return logic(out, pwin_single_buffer_state() != 0, used);
}
ScriptError fn_menuvisible(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    return logic(out, puti_menu_bar_shown(), used);
}
ScriptError fn_keyaborts(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    // Reads the runtime's shared setting at the time of the call and keeps no copy of it.
    return logic(out, runt_keyaborts != 0, used);
}

// ---- files and preferences ----

ScriptError fn_path(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    int32_t n = 0;
    ScriptError err = coma_number_arg(ctx, args, locals, &n, used);
    if (err) return err;
    // Slots run from 0 to 8, so 0 is valid here, unlike in the functions that count from 1. The
    // check comes before the narrowing to 16 bits, where 65536 would turn into slot 0.
    if (n < 0 || n > 8) return SERR_NO_OBJECT;
    PStr255 path;
    runt_get_volume_path(static_cast<int16_t>(n), path);
    return exec_new_text_value(path, out);
}

ScriptError fn_fileexists(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                          int32_t *used) {
    PStr255 name, found;
    ScriptError err = coma_text_arg(ctx, args, locals, name, used);
    if (err) return err;
    err = coma_find_on_slots(name, false, found);
    // A name that grew too long is reported as an error; any other search failure means "not
    // there" and becomes the answer 0.
    if (err == SERR_STRING_TOO_LONG) return err;
    // Copies the length byte and the characters: a path of 12 characters takes 13 bytes, and the
    // longest one 256, which the result buffer has to hold. This happens only on success, so after
    // an answer of 0 the result text is still the earlier one.
    if (!err) std::memcpy(coma_result_text(), found, size_t{found[0]} + 1);
    val_set(out, VAL_LOGIC, err ? 0 : 1);
    return 0;
}

// Takes the source name, the local folder and two logic flags that are handed on to the copy in
// the order given. A file that isn't found, or a copy that fails, gives 0 rather than a script
// error.
ScriptError fn_copylocal(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    ScriptValue v[4] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 4, used);
    if (err) return err;
    PStr255 source, local, found;
    if (exec_take_text_value(&v[0], source) || exec_take_text_value(&v[1], local)) return SERR_BAD_ARGUMENT_TYPE;
    if (val_type(&v[2]) != VAL_LOGIC || val_type(&v[3]) != VAL_LOGIC) return SERR_BAD_ARGUMENT_TYPE;
    // From here on local is the full target path, the folder joined with the source name, while
    // source stays as it was for the search.
    if (!coma_append_path(local, source)) return SERR_STRING_TOO_LONG;
    err = coma_find_on_slots(source, false, found);
    if (err == SERR_STRING_TOO_LONG) return err;
    // The && keeps the copy from starting when the search failed, since found holds no usable path
    // then.
    bool copied = !err && coma_files.copy_to_local(found, local, val_int(&v[2]) != 0, val_int(&v[3]) != 0);
    val_set(out, VAL_LOGIC, copied ? 1 : 0);
    return 0;
}

ScriptError fn_registrystring(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                              int32_t *used) {
    PStr255 name, value;
    ScriptError err = coma_text_arg(ctx, args, locals, name, used);
    if (err) return err;
    // The name comes from the script as it is; the answer lands in a separate string, so name is
    // not overwritten.
    puti_get_pref_text(nullptr, name, reinterpret_cast<const uint8_t *>(""), value);
    return exec_new_text_value(value, out);
}

ScriptError fn_registrynumber(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                              int32_t *used) {
    PStr255 name;
    ScriptError err = coma_text_arg(ctx, args, locals, name, used);
    if (err) return err;
    // The numeric twin of fn_registrystring: the answer needs no text slot, so nothing after the
    // lookup can fail.
    val_set(out, VAL_NUMBER, puti_get_pref_number(nullptr, name, 0));
    return 0;
}

// ---- dialogs and texts ----

ScriptError fn_textdialog(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                          int32_t *used) {
    ScriptValue v[2] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 2, used);
    if (err) return err;
    PStr255 prompt, answer;
    // The second argument is the starting text of the dialog: it goes in through answer, and the
    // user's text comes back in the same string.
    if (exec_take_text_value(&v[0], prompt) || exec_take_text_value(&v[1], answer)) return SERR_BAD_ARGUMENT_TYPE;
    // Confirming an empty text counts as a cancel, so "OK" in the result promises at least one
    // character.
    bool ok = puti_ask_text(prompt, answer) && answer[0] > 0;
    coma_set_result(ok ? "OK" : "Cancel");
    // Without this a cancelled dialog could return the starting text, which the script would take
    // for an answer.
    if (!ok) answer[0] = 0;
    return exec_new_text_value(answer, out);
}

ScriptError fn_questiondialog(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                              int32_t *used) {
    PStr255 question;
    ScriptError err = coma_text_arg(ctx, args, locals, question, used);
    // Yes is 1 and no is 0. Unlike fn_textdialog it leaves the shared result text alone.
    if (!err) val_set(out, VAL_LOGIC, puti_ask_yes_no(question) ? 1 : 0);
    return err;
}

ScriptError fn_result(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    // Makes a new text value from the shared buffer and doesn't clear it, so reading twice with
    // nothing in between gives the same text.
    return exec_new_text_value(coma_result_text(), out);
}

// Measures a text in a given font and size, by one of two ways depending on whether there is a
// stage port.
ScriptError fn_stringwidth(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                           int32_t *used) {
    ScriptValue v[3] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 3, used);
    if (err) return err;
    PStr255 text, font;
    if (exec_take_text_value(&v[0], text) || exec_take_text_value(&v[1], font)) return SERR_BAD_ARGUMENT_TYPE;
    int16_t points = static_cast<int16_t>(val_int(&v[2]));
    DrawPort *port = coma_engine.stage_port();
    int32_t width;
    if (port) {
        // The font and size have to be set on the port before the measuring call, which takes only
        // the port and the text.
        pdra_set_font_name(port, font);
        pdra_set_font_size(port, points);
        width = pdra_string_width(port, text);
    } else {
        // Without a stage port the font and size are passed directly, so the function also works
        // while no stage window exists.
        width = puti_text_width(font, points, text);
    }
    val_set(out, VAL_NUMBER, width);
    return 0;
}

}  // namespace

// Binds each number to its handler; the handlers are local to this file, so one that isn't listed
// here can't be called by a script.
void funx_register_system() {
    funx_register_function(F_BUTTON, fn_button);
    funx_register_function(F_MOUSE, fn_mouse);
    funx_register_function(F_STILLDOWN, fn_stilldown);
    funx_register_function(F_TICK, fn_tick);
    funx_register_function(F_FREEMEM, fn_freemem);
    // The option key shares the control key's handler, so both functions give the same answer; a
    // change to fn_controlkey affects both.
    funx_register_function(F_OPTIONKEY, fn_controlkey);
    funx_register_function(F_SHIFTKEY, fn_shiftkey);
    funx_register_function(F_CONTROLKEY, fn_controlkey);
    funx_register_function(F_MACHINETYPE, fn_machinetype);
    funx_register_function(F_MACHINESPEED, fn_machinespeed);
    funx_register_function(F_FILEEXISTS, fn_fileexists);
    funx_register_function(F_QUESTIONDIALOG, fn_questiondialog);
    funx_register_function(F_TEXTDIALOG, fn_textdialog);
    funx_register_function(F_FRAME, fn_frame);
    funx_register_function(F_ACTIONFRAME, fn_actionframe);
    funx_register_function(F_STRINGWIDTH, fn_stringwidth);
    funx_register_function(F_SYSMEM, fn_sysmem);
    funx_register_function(F_HEAPSIZE, fn_heapsize);
    funx_register_function(F_ISDEBUGGING, fn_isdebugging);
    funx_register_function(F_PROFILESTOP, fn_profilestop);
    funx_register_function(F_COPYLOCAL, fn_copylocal);
    funx_register_function(F_SPACEBAR, fn_spacebar);
    funx_register_function(F_KEY, fn_key);
    funx_register_function(F_HASMEM, fn_hasmem);
    funx_register_function(P_PATH, fn_path);
    funx_register_function(P_RESULT, fn_result);
    funx_register_function(P_FRAMERATE, fn_framerate);
    funx_register_function(P_SYSPARAM, fn_sysparam);
    funx_register_function(P_WAVEVOLUME, fn_wavevolume);
    funx_register_function(P_MENUVISIBLE, fn_menuvisible);
    funx_register_function(P_KEYABORTS, fn_keyaborts);
    funx_register_function(P_DOUBLEBUFFER, fn_doublebuffer);
    funx_register_function(P_REGISTRYSTRING, fn_registrystring);
    funx_register_function(P_REGISTRYNUMBER, fn_registrynumber);
    funx_register_function(P_SINGLEBUFFER, fn_singlebuffer);
    funx_register_function(P_APPNAME, fn_appname);
}
