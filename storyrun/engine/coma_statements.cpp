// The general statements and property setters that belong to no object
// kind: dialogs and the cursor, delays and quitting, engine switches, volume
// slots, preferences, variables by name and the master volume.
#include <cstring>

#include "boat_keywords.h"
#include "coma_args.h"
#include "coma_hooks.h"
#include "dispatch.h"
#include "exec.h"
#include "menu.h"
#include "platform/pevt.h"
#include "platform/puti_dialogs.h"
#include "platform/puti_prefs.h"
#include "platform/puti_sysinfo.h"
#include "platform/virt.h"
#include "platform/wave.h"
#include "runt.h"
#include "coma_statements.h"
#include "vars.h"

// Carries out script statements and property assignments that act on the engine as a whole. As a
// rule a handler receives the tokens after its keyword, evaluates them with the argument helpers,
// checks types and ranges, and passes the values to the platform layer, the engine object or a
// runtime global. It answers 0 or a ScriptError, and through used the number of tokens its
// arguments took. coma_register_statements binds the numeric codes to the handlers and then runs
// the other registration functions, so one call sets up the whole group.
void coma_register_stage_statements();
void coma_register_text_file_statements();

namespace {

// Codes with S_ are statements and those with P_ are property setters; both are registered through
// the same call. S_DEBUGGER has no handler here: the debugger registers its own constant for the
// same number, 12040, so the two must stay equal.
enum : int16_t {
    S_HIDECURSOR = 12002,
    S_SHOWCURSOR = 12003,
    S_DELAY = 12004,
    S_CURSOR = 12039,
    S_DEBUGGER = 12040,
    S_QUIT = 12071,
    S_FLUSHEVENTS = 12073,
    S_NOTEDIALOG = 12079,
    S_PROFILESTART = 12118,
    S_PLAYQT = 12120,
    S_FLUSHCACHE = 12139,
    P_PATH = 16009,
    P_RESULT = 16010,
    P_FRAMERATE = 16022,
    P_SYSPARAM = 16026,
    P_VARIABLE = 16030,
    P_WAVEVOLUME = 16033,
    P_MENUVISIBLE = 16037,
    P_KEYABORTS = 16045,
    P_REGISTRYSTRING = 16090,
    P_REGISTRYNUMBER = 16091,
    P_APPNAME = 16102,
};

constexpr FourCharCode k_cursor = 0x43555253;  // 'CURS'
// Mouse down and up, key down, repeat and up, menu opening and command, mouse
// moved and window command.
constexpr int32_t k_input_events = 17311;

// Reports that no tokens were taken, so a handler without arguments can end with a single return.
ScriptError no_args(int32_t *used) {
    *used = 0;
    return 0;
}

ScriptError st_hidecursor(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    puti_hide_cursor();
    return no_args(used);
}

ScriptError st_showcursor(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    puti_show_cursor();
    return no_args(used);
}

// Accepts S_PLAYQT with no effect, so a script that contains it carries on.
ScriptError st_nothing(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) { return no_args(used); }

// The text carries its length in byte 0 and its characters from byte 1. Both lengths are passed
// on, so "in" does not match "init" and neither side needs a terminator.
bool is_word(const PString *text, const char *word) {
    return boat_equal_nocase(text + 1, text[0], reinterpret_cast<const uint8_t *>(word),
                             static_cast<int32_t>(std::strlen(word)));
}

// A number picks a cursor resource by id, a text picks a keyword or a resource name. The keywords
// are tested first, so a cursor resource called "arrow" cannot be reached by its name.
ScriptError st_cursor(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v;
    ScriptError err = exec_eval_expression(ctx, args, locals, &v, used);
    if (err) return err;
    ProgramResource cursor = nullptr;
    if (val_type(&v) == VAL_NUMBER) {
        cursor = puti_load_numbered_resource(k_cursor, static_cast<int16_t>(val_int(&v)));
    } else {
        PStr255 name;
        if (exec_take_text_value(&v, name)) return SERR_BAD_ARGUMENT_TYPE;
        if (is_word(name, "init")) {
            puti_reset_cursor();
            return 0;
        }
        if (is_word(name, "arrow")) {
            puti_set_arrow_cursor();
            return 0;
        }
        // Resource 2000 is the same watch cursor that st_quit shows.
        cursor = is_word(name, "watch") ? puti_load_numbered_resource(k_cursor, 2000)
                                        : puti_load_named_resource(k_cursor, name);
    }
    if (!cursor) return SERR_RESOURCE_NOT_FOUND;
    puti_set_cursor(static_cast<CursorHandle>(cursor));
    return 0;
}

ScriptError st_delay(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    int32_t n = 0;
    ScriptError err = coma_number_arg(ctx, args, locals, &n, used);
    // The wait happens after the argument evaluated without error; a bad argument returns at once.
    if (!err) puti_wait_ticks(n);
    return err;
}

// Raises the quit flag and returns success; the script is not stopped here. A missing watch cursor
// is skipped, so it cannot keep the program from quitting.
ScriptError st_quit(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    ProgramResource watch = puti_load_numbered_resource(k_cursor, 2000);
    if (watch) puti_set_cursor(static_cast<CursorHandle>(watch));
    runt_quit_flag = 1;
    return no_args(used);
}

ScriptError st_flushevents(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    // The pump comes before the flush, so that input it adds to the queue is dropped as well. In
    // the other order that input would survive the statement.
    pevt_idle_pump(nullptr);
    pevt_flush_events(k_input_events);
    return no_args(used);
}

ScriptError st_notedialog(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 text;
    ScriptError err = coma_text_arg(ctx, args, locals, text, used);
    if (!err) puti_show_note(text);
    return err;
}

ScriptError st_profilestart(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    int32_t n = 0;
    ScriptError err = coma_number_arg(ctx, args, locals, &n, used);
    if (err) return err;
    // Ten timers, numbered from 1: 0 and 11 are refused before any start time is stored.
    if (n < 1 || n > 10) return SERR_NO_OBJECT;
    coma_set_profile_start(static_cast<int16_t>(n), puti_get_milliseconds());
    return 0;
}

ScriptError st_flushcache(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    // Changes are written out before the cached data is purged, and the purge is skipped when the
    // write fails. A failure of either step is fatal and not a script error.
    ResultCode r = virt_flush_all();
    if (!r) r = virt_purge_all();
    if (r) err_fatal(r, 0, "COMA", __LINE__);
    return no_args(used);
}

ScriptError st_path(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[2] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 2, used);
    if (err) return err;
    PStr255 folder;
    if (val_type(&v[0]) != VAL_NUMBER || exec_take_text_value(&v[1], folder)) return SERR_BAD_ARGUMENT_TYPE;
    int32_t slot = val_int(&v[0]);
    // There are eight volume slots, numbered from 1; a number outside them leaves the paths as
    // they were.
    if (slot < 1 || slot > 8) return SERR_NO_OBJECT;
    runt_set_volume_path(static_cast<int16_t>(slot), folder);
    return 0;
}

ScriptError st_result(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    // The text is evaluated straight into the shared result buffer, with no local copy in between.
    return coma_text_arg(ctx, args, locals, coma_result_text(), used);
}

ScriptError st_framerate(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    int32_t n = 0;
    ScriptError err = coma_number_arg(ctx, args, locals, &n, used);
    // Out-of-range rates are clamped and not refused: -5 becomes 0, 24 stays 24 and 75 becomes 60.
    if (!err) coma_engine.set_framerate(n < 0 ? 0 : n > 60 ? 60 : n);
    return err;
}

// Assigning to this property is refused whatever the argument is; the argument is not evaluated
// and used is left untouched.
ScriptError st_sysparam(ScriptContext *, ScriptToken *, VarTable *, int32_t *) { return SERR_BAD_ARGUMENT_TYPE; }

// Assigns to a variable whose name is itself a text worked out at run time. The text is compiled
// and parsed into a name and an element, then the value after the comma is evaluated and stored.
// If the name expression takes 1 token and the value 1, used becomes 1 + 1 + 1 = 3, counting the
// comma.
ScriptError st_variable(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 ref;
    int32_t n = 0;
    ScriptError err = coma_text_arg(ctx, args, locals, ref, &n);
    if (err) return err;
    MemHandle compiled = nullptr;
    int32_t offset = 0;
    if (runt_compile_message(ref + 1, ref[0], &compiled, &offset)) return SERR_TOKENIZATION;
    // The handle stays locked while the parser walks the tokens, since the pointer is good just
    // for that time.
    auto *tokens = static_cast<ScriptToken *>(mem_lock_handle(compiled));
    PStr255 name;
    int16_t element = 0;
    int32_t ref_used = 0;
    ScriptToken *saved = ctx->current;
    // The error is kept and tested after the compiled text has been released, so success and
    // failure share one cleanup.
    err = funx_parse_variable_ref(ctx, tokens, locals, name, &element, &ref_used);
    // The compiled text goes away below: the error position stays in the
    // calling script.
    ctx->current = saved;
    mem_unlock_handle(compiled);
    runt_free_message(compiled);
    if (err) return err;
    ScriptToken *t = args + n;
    if (tok_code(t) != KW_COMMA) {
        // Points the error position at the token found where the comma was expected.
        ctx->current = t;
        return SERR_EXPECTED_COMMA;
    }
    ScriptValue value;
    int32_t m = 0;
    err = exec_eval_expression(ctx, t + 1, locals, &value, &m);
    if (err) return err;
    *used = n + 1 + m;
    // Search order: a local hides a global of the same name, and a global hides a permanent. A
    // null table is skipped. No variable is created here, so a name found in none of them ends in
    // SERR_NO_VARIABLE. The search follows the evaluation of the value, so the entry index is
    // fresh when it is used.
    VarTable *tables[3] = {locals, vars_globals, vars_permanents};
    for (VarTable *table : tables) {
        int32_t entry = 0;
        if (table && vars_find_by_name(table, name, element, &entry, nullptr) == 0) return vars_set(table, entry, &value);
    }
    return SERR_NO_VARIABLE;
}

ScriptError st_wavevolume(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    int32_t n = 0;
    ScriptError err = coma_number_arg(ctx, args, locals, &n, used);
    if (err) return err;
    // Volume runs from 0 to 9 and, unlike the frame rate, is refused and not clamped outside that
    // range.
    if (n < 0 || n > 9) return SERR_NO_OBJECT;
    wave_set_master_volume(static_cast<int16_t>(n));
    return 0;
}

ScriptError st_menuvisible(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    bool on = false;
    ScriptError err = coma_logic_arg(ctx, args, locals, &on, used);
    if (err) return err;
    if (on)
        puti_show_menu_bar();
    else
        puti_hide_menu_bar();
    return 0;
}

ScriptError st_keyaborts(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    bool on = false;
    ScriptError err = coma_logic_arg(ctx, args, locals, &on, used);
    if (!err) runt_keyaborts = on ? 1 : 0;
    return err;
}

ScriptError st_appname(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 caption;
    ScriptError err = coma_text_arg(ctx, args, locals, caption, used);
    if (err) return err;
    puti_set_program_caption(caption);
    // The new caption has to be stored before the engine refreshes what it shows.
    coma_engine.refresh_caption();
    return 0;
}

ScriptError st_registrystring(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[2] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 2, used);
    if (err) return err;
    PStr255 name, value;
    if (exec_take_text_value(&v[0], name) || exec_take_text_value(&v[1], value)) return SERR_BAD_ARGUMENT_TYPE;
    puti_set_pref_text(nullptr, name, value);
    return 0;
}

ScriptError st_registrynumber(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[2] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 2, used);
    if (err) return err;
    PStr255 name;
    // The value must already be a number; a text holding digits is refused and not converted.
    if (exec_take_text_value(&v[0], name) || val_type(&v[1]) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    puti_set_pref_number(nullptr, name, val_int(&v[1]));
    return 0;
}

}  // namespace

void coma_register_statements() {
    coma_register_statement(S_HIDECURSOR, st_hidecursor);
    coma_register_statement(S_SHOWCURSOR, st_showcursor);
    coma_register_statement(S_DELAY, st_delay);
    coma_register_statement(S_CURSOR, st_cursor);
    coma_register_statement(S_QUIT, st_quit);
    coma_register_statement(S_FLUSHEVENTS, st_flushevents);
    coma_register_statement(S_NOTEDIALOG, st_notedialog);
    coma_register_statement(S_PROFILESTART, st_profilestart);
    coma_register_statement(S_PLAYQT, st_nothing);
    coma_register_statement(S_FLUSHCACHE, st_flushcache);
    coma_register_statement(P_PATH, st_path);
    coma_register_statement(P_RESULT, st_result);
    coma_register_statement(P_FRAMERATE, st_framerate);
    coma_register_statement(P_SYSPARAM, st_sysparam);
    coma_register_statement(P_VARIABLE, st_variable);
    coma_register_statement(P_WAVEVOLUME, st_wavevolume);
    coma_register_statement(P_MENUVISIBLE, st_menuvisible);
    coma_register_statement(P_KEYABORTS, st_keyaborts);
    coma_register_statement(P_REGISTRYSTRING, st_registrystring);
    coma_register_statement(P_REGISTRYNUMBER, st_registrynumber);
    coma_register_statement(P_APPNAME, st_appname);
    // The stage and text file handlers live in files of their own and are reached through these
    // two calls, so leaving one out would leave its statements unregistered.
    coma_register_stage_statements();
    coma_register_text_file_statements();
    menu_register_handlers();
    funx_register_system();
    funx_register_frame_queries();
    funx_register_world_queries();
}
