// The general statements that reach the stage: drawing text, the frame
// update and screen transitions, walks, loops and crickets, the camera, the
// full-screen buffer modes, slide movies and movie players, and the screen
// and movie light groups.
#include <cstring>

#include "coma_args.h"
#include "coma_hooks.h"
#include "coma_statements.h"
#include "dispatch.h"
#include "exec.h"
#include "platform/err.h"
#include "platform/pdra.h"
#include "platform/pdra_display.h"
#include "platform/pdra_draw.h"
#include "platform/services.h"

namespace {

// Implements script statements that act on the stage. Each handler reads its arguments from the
// tokens, stores in used how many it consumed, and then calls the engine, world, rave, sprite or
// movie services; a returned error is the statement's own. The buffer modes share one sequence:
// free the surfaces, change the mode, then lay the stage out again, which makes the surfaces anew.
// Nothing here can be reached from a script until coma_register_stage_statements has tied the
// codes to their handlers.
enum : int16_t {
    S_VISUALEFFECT = 12009,
    S_STOPWALK = 12010,
    S_STOPLOOP = 12011,
    S_STOPCRICKET = 12012,
    S_PLAYMOVIE = 12017,
    S_BLACKSCREEN = 12051,
    S_FORCEUPDATE = 12052,
    S_DRAWSTRING = 12080,
    S_PLAYDVD = 12131,
    S_PLAYMPEG = 12132,
    S_PLAYACTIVEMOVIE = 12140,
    S_PLAYSMACKER = 12141,
    P_CAMERAHI = 16035,
    P_PAUSELOOP = 16046,
    P_PAUSECRICKET = 16047,
    P_PAUSEWALK = 16048,
    P_DOUBLEBUFFER = 16066,
    P_SCREENBRIGHTNESS = 16071,
    P_SCREENCONTRAST = 16072,
    P_MOVIEBRIGHTNESS = 16079,
    P_MOVIECONTRAST = 16080,
    P_SINGLEBUFFER = 16092,
    P_CAMERAXYZ = 16101,
    EFFECT_FIRST = 24001,
    EFFECT_LAST = 24020,
};

constexpr FourCharCode k_cursor = 0x43555253;  // 'CURS'

// Takes the text, a packed point, the font name and the size, in that order.
ScriptError st_drawstring(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[4] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 4, used);
    if (err) return err;
    PStr255 text, font;
    if (exec_take_text_value(&v[0], text) || exec_take_text_value(&v[2], font)) return SERR_BAD_ARGUMENT_TYPE;
    DrawPort *port = coma_engine.stage_port();
    // Without a stage window the statement succeeds and draws nothing. The arguments have been
    // evaluated by then, so used is set and the script can go on.
    if (!port) return 0;
    int32_t point = val_int(&v[1]);
    pdra_reset_state(port);
    // The point carries two signed 16-bit coordinates, the first in the high half: 0x00640032
    // gives 100 and 50.
    pdra_move_to(port, static_cast<int16_t>(point >> 16), static_cast<int16_t>(point & 0xFFFF));
    pdra_set_font_name(port, font);
    pdra_set_font_size(port, static_cast<int16_t>(val_int(&v[3])));
    pdra_draw_string(port, text);
    return 0;
}

// Sets no colour itself: the fill uses whatever pdra_reset_state leaves in the port.
ScriptError st_blackscreen(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    *used = 0;
    DrawPort *port = coma_engine.stage_port();
    if (port) {
        pdra_reset_state(port);
        const Rect all{0, 0, port->height, port->width};
        pdra_fill_rect(port, &all);
    }
    return 0;
}

ScriptError st_forceupdate(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    *used = 0;
    return coma_world.frame_update();
}

// Rect is filled as top, left, bottom, right, so height comes before width. The depth is fetched
// only because the call delivers all three.
void stage_bounds(Rect *r) {
    int16_t depth = 0, width = 0, height = 0;
    coma_engine.stage_geometry(&depth, &width, &height);
    *r = Rect{0, 0, height, width};
}

ScriptError st_visualeffect(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    // The effect is a word of its own, compared by token code and not evaluated as an expression.
    // On an error ctx->current is set to the token that did not fit.
    int16_t effect = tok_code(args);
    if (effect < EFFECT_FIRST || effect > EFFECT_LAST) {
        ctx->current = args;
        return SERR_BAD_ARGUMENT_TYPE;
    }
    if (tok_code(args + 1) != KW_COMMA) {
        ctx->current = args + 1;
        return SERR_EXPECTED_COMMA;
    }
    int32_t steps = 0, n = 0;
    ScriptError err = coma_number_arg(ctx, args + 2, locals, &steps, &n);
    if (err) return err;
    *used = n + 2;
    // Keeps the steps within 1 to 1000, which also makes the later cast to int16_t lossless.
    steps = steps < 1 ? 1 : steps > 1000 ? 1000 : steps;
    rave_services.ensure_scene_shown();
    rave_services.raise_redraw_level(2);
    // The effect depth is raised just around the frame update. It is lowered before the error is
    // looked at, so that a failed update cannot leave it raised.
    coma_engine.add_effect_depth(1);
    err = coma_world.frame_update();
    coma_engine.add_effect_depth(-1);
    if (err) return err;
    Rect bounds;
    stage_bounds(&bounds);
    // The transition's own status is not the statement's: the picture is
    // shown either way, and the script goes on.
    rave_services.run_transition(bounds, static_cast<int16_t>(steps), effect);
    return 0;
}

// ---- walks, loops and crickets ----

ScriptError read_texts(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int texts, bool with_logic,
                       PStr255 *out, bool *logic, int32_t *used) {
    // Room for three values: at most two texts and one logic value, which comes last. A caller
    // asking for more has to enlarge this. logic may be null only when with_logic is false.
    ScriptValue v[3] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, texts + (with_logic ? 1 : 0), used);
    if (err) return err;
    for (int i = 0; i < texts; i++)
        if (exec_take_text_value(&v[i], out[i])) return SERR_BAD_ARGUMENT_TYPE;
    if (with_logic) {
        if (val_type(&v[texts]) != VAL_LOGIC) return SERR_BAD_ARGUMENT_TYPE;
        *logic = val_int(&v[texts]) != 0;
    }
    return 0;
}

// The stop and pause statements share this pattern: read_texts checks the arguments, and the world
// is called only if they were all good, so a faulty statement stops nothing.
ScriptError st_stopwalk(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 t[1];
    ScriptError err = read_texts(ctx, args, locals, 1, false, t, nullptr, used);
    if (!err) coma_world.stop_walk(t[0]);
    return err;
}

ScriptError st_stoploop(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 t[2];
    ScriptError err = read_texts(ctx, args, locals, 2, false, t, nullptr, used);
    if (!err) coma_world.stop_loop(t[0], t[1]);
    return err;
}

ScriptError st_stopcricket(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 t[1];
    ScriptError err = read_texts(ctx, args, locals, 1, false, t, nullptr, used);
    if (!err) coma_world.stop_cricket(t[0]);
    return err;
}

ScriptError st_pauseloop(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 t[2];
    bool on = false;
    ScriptError err = read_texts(ctx, args, locals, 2, true, t, &on, used);
    if (!err) coma_world.pause_loop(t[0], t[1], on);
    return err;
}

ScriptError st_pausewalk(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 t[1];
    bool on = false;
    ScriptError err = read_texts(ctx, args, locals, 1, true, t, &on, used);
    if (!err) coma_world.pause_walk(t[0], on);
    return err;
}

ScriptError st_pausecricket(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 t[1];
    bool on = false;
    ScriptError err = read_texts(ctx, args, locals, 1, true, t, &on, used);
    if (!err) coma_world.pause_cricket(t[0], on);
    return err;
}

// ---- camera ----

ScriptError st_camerahi(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    int32_t n = 0;
    ScriptError err = coma_number_arg(ctx, args, locals, &n, used);
    if (!err) rave_services.set_camera_height(n);
    return err;
}

ScriptError st_cameraxyz(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[3] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 3, used);
    if (err) return err;
    // All three types are checked before the camera is touched, so it is not moved by a partly
    // valid call.
    for (const ScriptValue &x : v)
        if (val_type(&x) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    // The position can be set only in the still view; in other road states the statement fails
    // with SERR_NO_OBJECT.
    if (rave_services.get_road_state() != RAVE_ROAD_STILL_VIEW) return SERR_NO_OBJECT;
    rave_services.set_camera_position(val_int(&v[0]), val_int(&v[1]), val_int(&v[2]));
    return 0;
}

// ---- full-screen buffer modes ----

// The full-screen mode of the display, page flipping (doublebuffer) or a
// single page (singlebuffer), entered over the stage window.
bool mode_on(bool page_flipping) {
    return (page_flipping ? pwin_double_buffer_state() : pwin_single_buffer_state()) != 0;
}

// Without a stage window there is nothing to enter the mode over, so this fails before the display
// is touched.
ResultCode enter_mode(bool page_flipping, int16_t width, int16_t height, int16_t depth) {
    DrawPort *port = coma_engine.stage_port();
    if (!port) return ERR_LOGIC;
    return page_flipping ? pwin_enter_double_buffer(port, width, height, depth)
                         : pwin_enter_single_buffer(port, width, height, depth);
}

void leave_mode(bool page_flipping) {
    if (page_flipping)
        pwin_leave_double_buffer();
    else
        pwin_leave_single_buffer();
}

// After a mode change: the stage window is laid out again and its surfaces
// made for the new display.
void relayout_stage() {
    // The last part of a mode change, run after the surfaces were freed. It is needed even if
    // entering the mode failed, because the surfaces are gone by then and are made again only
    // here.
    coma_engine.stage_window_event(COMA_WEV_MOVED);
    coma_engine.stage_window_event(COMA_WEV_BEGIN_DRAWING);
    rave_services.raise_redraw_level(2);
    coma_world.remake_tile_cache();
    rave_services.create_surfaces();
}

}  // namespace

// Returns the error of entering the mode; leaving it, or asking for the state it already has,
// gives ERR_NONE. The surfaces are freed and remade in all these cases.
int16_t coma_switch_buffer_mode(bool page_flipping, bool on, int16_t width, int16_t height, int16_t depth) {
    rave_services.free_surfaces();
    ResultCode entering = ERR_NONE;
    if (on) {
        // A mode that is already on is not entered again, so a new size given here has no effect
        // and the result text stays as it was.
        if (!mode_on(page_flipping)) {
            // The failure text is set first and replaced only on success, so a failed entry leaves
            // it for the script to read.
            coma_set_result("buffer error");
            entering = enter_mode(page_flipping, width, height, depth);
            if (entering == ERR_NONE) coma_set_result("buffer OK");
        }
    } else if (mode_on(page_flipping)) {
        leave_mode(page_flipping);
    }
    relayout_stage();
    return entering;
}

namespace {

// Two forms are accepted, told apart by the type of the first value: a logic value switches the
// mode on or off, and a number starts a list of width, height and depth.
ScriptError buffer_mode(bool page_flipping, ScriptContext *ctx, ScriptToken *args, VarTable *locals,
                        int32_t *used) {
    ScriptValue first;
    int32_t n = 0;
    ScriptError err = exec_eval_expression(ctx, args, locals, &first, &n);
    if (err) return err;
    if (val_type(&first) == VAL_LOGIC) {
        *used = n;
        int16_t depth = 0, width = 0, height = 0;
        // Switching on takes the stage's present size and depth. Switching off passes zeros, which
        // are not used.
        if (val_int(&first)) coma_engine.stage_geometry(&depth, &width, &height);
        // The returned error is dropped on purpose of the form used here: the statement itself
        // succeeds, and the result text tells the script whether the mode was entered.
        coma_switch_buffer_mode(page_flipping, val_int(&first) != 0, width, height, depth);
        return 0;
    } else if (val_type(&first) == VAL_NUMBER) {
        ScriptToken *t = args + n;
        if (tok_code(t) != KW_COMMA) {
            ctx->current = t;
            return SERR_EXPECTED_COMMA;
        }
        ScriptValue rest[2] = {};
        int32_t m = 0;
        err = funx_eval_args(ctx, t + 1, locals, rest, 2, &m);
        if (err) return err;
        // The last check before anything changes, so a bad argument leaves the display and its
        // surfaces alone.
        if (val_type(&rest[0]) != VAL_NUMBER || val_type(&rest[1]) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
        *used = n + 1 + m;
        rave_services.free_surfaces();
        // Unlike the logic form, this leaves a mode that is on and enters it again, so that the
        // new size and depth take effect.
        if (mode_on(page_flipping)) leave_mode(page_flipping);
        coma_set_result("buffer error");
        if (enter_mode(page_flipping, static_cast<int16_t>(val_int(&first)), static_cast<int16_t>(val_int(&rest[0])),
                       static_cast<int16_t>(val_int(&rest[1]))) == ERR_NONE)
            coma_set_result("buffer OK");
    } else {
        return SERR_BAD_ARGUMENT_TYPE;
    }
    relayout_stage();
    return 0;
}

ScriptError st_doublebuffer(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return buffer_mode(true, ctx, args, locals, used);
}

ScriptError st_singlebuffer(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return buffer_mode(false, ctx, args, locals, used);
}

// ---- movies ----

ScriptError st_playmovie(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 name;
    ScriptError err = coma_text_arg(ctx, args, locals, name, used);
    if (err) return err;
    coma_engine.clear_movie_flags();
    int32_t node = -1;
    ColorTransform *t = nullptr;
    // Only the node of the movie light group is used, passed on to the player; the transform is
    // fetched because the call delivers both.
    coma_get_light_group(LIGHT_MOVIE, &node, &t);
    // Either cursor may be missing; the movie is played all the same. The busy cursor is set
    // before playing and the watch cursor after it.
    ProgramResource busy = puti_load_numbered_resource(k_cursor, 9000);
    if (busy) puti_set_cursor(static_cast<CursorHandle>(busy));
    ProgramResource watch = puti_load_numbered_resource(k_cursor, 2000);
    err = sprite_services.play_movie(name, coma_engine.stage_port(), busy, watch, node);
    if (watch) puti_set_cursor(static_cast<CursorHandle>(watch));
    // Done whether or not the movie played; the player's error is returned only after this.
    coma_world.clear_puppet_skip();
    rave_services.raise_redraw_level(2);
    return err;
}

// The file name, the DVD player's name, then up to five numbers, each after
// a comma: from, to, point, size and abort mode.
ScriptError play_with(int player, ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 name, player_name = {0};
    int32_t n = 0;
    ScriptError err = coma_text_arg(ctx, args, locals, name, &n);
    if (err) return err;
    ScriptToken *t = args + n;
    if (player == COMA_MOVIE_DVD) {
        if (tok_code(t) != KW_COMMA) {
            ctx->current = t;
            return SERR_EXPECTED_COMMA;
        }
        err = coma_text_arg(ctx, t + 1, locals, player_name, &n);
        if (err) return err;
        t += 1 + n;
        // An empty player name in the script selects this default.
        if (player_name[0] == 0) puti_pstring_from_cstring("dvdvideo", player_name);
    }
    int32_t numbers[5] = {};
    int given = 0;
    // Ends at the first token that is not a comma, or after five numbers; a further comma is left
    // for the caller.
    while (given < 5 && tok_code(t) == KW_COMMA) {
        err = coma_number_arg(ctx, t + 1, locals, &numbers[given], &n);
        if (err) return err;
        t += 1 + n;
        given++;
    }
    *used = static_cast<int32_t>(t - args);
    // The first two numbers are a range, so a start without an end is refused.
    if (given == 1) return SERR_BAD_ARGUMENT_TYPE;
    PStr255 path;
    // Files in use are passed over. A path that grows too long is reported as file not found too,
    // since the search's own error is not passed on.
    err = coma_find_on_slots(name, true, path);
    if (err) return SERR_FILE_NOT_FOUND;
    if (player < 0) return 0;  // the smacker player is a plug-in's
    // Defaults for a call that gives no numbers; those given replace them below.
    ComaMovieRequest r{path, player_name, 0, 2147483647, static_cast<int32_t>(0xFC18FC18u), 0, 2,
                       coma_result_text()};
    if (given >= 2) {
        r.from = numbers[0];
        r.to = numbers[1];
    }
    // The meaning of the third number depends on how many there are: with three it is the abort
    // mode, with four or five it is the point, and the abort mode is then the fifth if given.
    if (given == 3) r.abort_mode = numbers[2];
    if (given >= 4) {
        r.point = numbers[2];
        r.size = numbers[3];
    }
    if (given == 5) r.abort_mode = numbers[4];
    if (!coma_movies.play(static_cast<ComaMoviePlayer>(player), &r)) return SERR_FILE_NOT_FOUND;
    rave_services.raise_redraw_level(2);
    return 0;
}

ScriptError st_playdvd(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return play_with(COMA_MOVIE_DVD, ctx, args, locals, used);
}
ScriptError st_plaympeg(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return play_with(COMA_MOVIE_MPEG, ctx, args, locals, used);
}
ScriptError st_playactivemovie(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return play_with(COMA_MOVIE_ACTIVE, ctx, args, locals, used);
}
// -1 is not a player: play_with returns on it before the cast to ComaMoviePlayer, after checking
// the arguments and finding the file.
ScriptError st_playsmacker(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return play_with(-1, ctx, args, locals, used);
}

}  // namespace

// A new statement needs a code in the enum, a handler and a line here. The effect codes are absent
// because they are arguments of S_VISUALEFFECT, not statements. Brightness and contrast are
// registered in pairs for a light group and need no handler in this code.
void coma_register_stage_statements() {
    coma_register_statement(S_VISUALEFFECT, st_visualeffect);
    coma_register_statement(S_STOPWALK, st_stopwalk);
    coma_register_statement(S_STOPLOOP, st_stoploop);
    coma_register_statement(S_STOPCRICKET, st_stopcricket);
    coma_register_statement(S_PLAYMOVIE, st_playmovie);
    coma_register_statement(S_BLACKSCREEN, st_blackscreen);
    coma_register_statement(S_FORCEUPDATE, st_forceupdate);
    coma_register_statement(S_DRAWSTRING, st_drawstring);
    coma_register_statement(S_PLAYDVD, st_playdvd);
    coma_register_statement(S_PLAYMPEG, st_plaympeg);
    coma_register_statement(S_PLAYACTIVEMOVIE, st_playactivemovie);
    coma_register_statement(S_PLAYSMACKER, st_playsmacker);
    coma_register_statement(P_CAMERAHI, st_camerahi);
    coma_register_statement(P_PAUSELOOP, st_pauseloop);
    coma_register_statement(P_PAUSECRICKET, st_pausecricket);
    coma_register_statement(P_PAUSEWALK, st_pausewalk);
    coma_register_statement(P_DOUBLEBUFFER, st_doublebuffer);
    coma_register_statement(P_SINGLEBUFFER, st_singlebuffer);
    coma_register_light_words(LIGHT_SCREEN, P_SCREENBRIGHTNESS, P_SCREENCONTRAST);
    coma_register_light_words(LIGHT_MOVIE, P_MOVIEBRIGHTNESS, P_MOVIECONTRAST);
    coma_register_statement(P_CAMERAXYZ, st_cameraxyz);
}
