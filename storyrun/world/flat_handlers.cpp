// The script statements, functions and properties of stages. Every entry
// answers 11 when no stage is open unless its row of the surface says
// otherwise; arguments are evaluated first, then checked.
#include <cstring>

#include "coma_hooks.h"
#include "dispatch.h"
#include "exec.h"
#include "platform/prim.h"
#include "platform/rsrc.h"
#include "platform/services.h"
#include "runt.h"
#include "world/flat_internal.h"
#include "world/flat_surface.h"

namespace {

// Ties the numeric codes of the stage words to handlers that evaluate script arguments, check them
// and then read or change the open stage. The shared state is the StageRecord, which handlers copy
// out, alter and store again with runt_put_stage; a changed copy has no effect until then.
// Evaluating an argument or sending a message can run other handlers, so code that goes on to use
// the stage looks it up after that. Flat and button names are resolved by parsing the stage file's
// header and button lists on demand. flat_register_handlers makes the codes known to the script
// core.
enum : int16_t {
    S_OPENSTAGEFILE = 12060, S_CLOSESTAGEFILE = 12061, S_STAGESCRIPT = 12063, S_FLATSCRIPT = 12064,
    S_BUTTONSCRIPT = 12065, S_SENDTOBUTTON = 12068, S_SENDTOFLAT = 12069, S_SENDTOSTAGE = 12070,
    S_FLATWARM = 12124,
    F_COUNTFLATS = 20035, F_INDEXTOFLAT = 20036, F_FLATTOINDEX = 20037, F_POINTINSTAGE = 20042,
    F_POINTINBUTTON = 20043, F_COUNTBUTTONS = 20044, F_INDEXTOBUTTON = 20045, F_CURRENTSTAGE = 20048,
    F_SENDTOBUTTONFX = 20092, F_SENDTOFLATFX = 20093, F_SENDTOSTAGEFX = 20094, F_STAGEWIDTH = 20122,
    F_STAGEHEIGHT = 20123, F_STAGECOLOR = 20173,
    P_STAGEVISIBLE = 16008, P_STAGEPARAM = 16056, P_STAGEORIGIN = 16057, P_STAGEFLAT = 16065,
    P_STAGEBRIGHTNESS = 16085, P_STAGECONTRAST = 16086,
};

bool is_number(const ScriptValue *v) { return val_type(v) == VAL_NUMBER; }

// These writers return 0, so that a handler can end with them in a single return.
ScriptError number_out(int32_t n, ScriptValue *out) {
    val_set(out, VAL_NUMBER, n);
    return 0;
}
ScriptError logic_out(bool b, ScriptValue *out) {
    val_set(out, VAL_LOGIC, b ? 1 : 0);
    return 0;
}
ScriptError text_out(const char *text, ScriptValue *out) {
    // The length goes into one byte ahead of the characters, so text may have at most 255 of them;
    // "None" is stored as 4 and its four letters.
    PStringBuffer t;
    t[0] = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(t + 1, text, t[0]);
    return exec_new_text_value(t, out);
}

// Whatever error the conversion reports, the script sees the one code for a wrong argument type.
ScriptError take_text(const ScriptValue *v, uint8_t *out) {
    return exec_take_text_value(v, out) ? SERR_BAD_ARGUMENT_TYPE : 0;
}

// The open stage, or 11.
ScriptError need_stage(StageRecord *s, VirtualFile **f) { return flat_current(s, f) ? 0 : SERR_STAGE_LIB; }

// Index of the flat of that name (a name longer than any flat's finds none).
int32_t find_flat(VirtualFile *f, const uint8_t *name) {
    if (name[0] > 15) return -1;
    FlatHeld hdr(f, 0, rsrc_check_stag);
    return flat_parse_find_flat(hdr.p, hdr.size, name);
}

// The count is parsed from the header on each call, so there is no stored number to keep in step
// when another stage is opened.
int32_t flat_count(VirtualFile *f) {
    FlatHeld hdr(f, 0, rsrc_check_stag);
    FlatStageInfo info;
    flat_parse_stage(hdr.p, hdr.size, &info);
    return info.flat_count;
}

// The entry is returned by value, so callers can use its name and ids without keeping a FlatHeld
// of their own. The index is not checked here: callers pass one that find_flat returned, one
// already compared with flat_count, or the record's current flat.
FlatEntryInfo entry_of(VirtualFile *f, int32_t i) {
    FlatHeld hdr(f, 0, rsrc_check_stag);
    FlatEntryInfo e;
    flat_parse_entry(hdr.p, hdr.size, i, &e);
    return e;
}

// The flat named by a text value: 14 not text, 10 no such flat.
ScriptError flat_by_value(VirtualFile *f, const ScriptValue *v, int32_t *index) {
    PStringBuffer name;
    if (take_text(v, name)) return SERR_BAD_ARGUMENT_TYPE;
    *index = find_flat(f, name);
    return *index < 0 ? SERR_NO_OBJECT : 0;
}

// The button of that name on flat `flat`: its entry, or 10.
ScriptError button_by_name(VirtualFile *f, int32_t flat, const uint8_t *name, FlatButtonInfo *out) {
    if (name[0] > 15) return SERR_NO_OBJECT;
    FlatHeld list(f, entry_of(f, flat).buttons, rsrc_check_flat);
    const int32_t i = flat_parse_find_button(list.p, list.size, name);
    if (i < 0) return SERR_NO_OBJECT;
    flat_parse_button(list.p, list.size, i, out);
    return 0;
}

// The preamble of a handler that needs the stage: the stage is open, the
// arguments evaluate, and it is still open after that (a handler run while
// evaluating them may have closed it).
ScriptError stage_args(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *v, int n, int32_t *used,
                       StageRecord *s, VirtualFile **f) {
    // Testing for a stage first means that no argument is evaluated when none is open. The last
    // lookup fills *s and *f again, so they describe the stage open after the evaluation, which
    // may be a different one from before.
    if (ScriptError err = need_stage(s, f)) return err;
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, n, used)) return err;
    return need_stage(s, f);
}

// A flat (name or number) and a button name as the first two arguments.
ScriptError button_args(VirtualFile *f, const ScriptValue *v, FlatButtonInfo *b) {
    int32_t i = 0;
    PStringBuffer button;
    // The flat is settled before the button's value is looked at, so an unknown flat answers 10
    // even if the second argument is not text.
    if (ScriptError err = flat_by_value(f, &v[0], &i)) return err;
    if (take_text(&v[1], button)) return SERR_BAD_ARGUMENT_TYPE;
    return button_by_name(f, i, button, b);
}

// ---- statements ----

ScriptError st_openstagefile(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    StageRecord s;
    // The record is read directly rather than through need_stage, because here an open stage is
    // the error and no stage is the normal case.
    runt_get_stage(&s);
    if (s.open) return SERR_STAGE_LIB;
    ScriptValue v[2] = {};
    int32_t n = 0;
    ScriptError err = exec_eval_expression(ctx, args, locals, &v[0], &n);
    if (err) return err;
    bool with_flat = false;
    // The flat name is optional, and only a comma after the first expression announces it. The
    // token count must cover the comma as well: a first expression of 3 tokens and a second of 2
    // give 3 + 1 + 2 = 6.
    if (tok_code(args + n) == KW_COMMA) {
        int32_t more = 0;
        if ((err = exec_eval_expression(ctx, args + n + 1, locals, &v[1], &more))) return err;
        n += 1 + more;
        with_flat = true;
    }
    *used = n;
    PStringBuffer file, flat;
    if (take_text(&v[0], file)) return SERR_BAD_ARGUMENT_TYPE;
    if (with_flat && take_text(&v[1], flat)) return SERR_BAD_ARGUMENT_TYPE;
    // A null flat name asks for the first flat; flat holds nothing meaningful unless with_flat is
    // set.
    return flat_open_stage(file, with_flat ? flat : nullptr);
}

ScriptError st_closestagefile(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    *used = 0;
    // Nothing is checked here, so the answer when no stage is open is the one
    // flat_close_stage_file gives.
    return flat_close_stage_file();
}

// The runtime holds no script editor: a request for an object that exists
// empties `result`.
ScriptError st_stagescript(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    *used = 0;
    StageRecord s;
    VirtualFile *f = nullptr;
    if (ScriptError err = need_stage(&s, &f)) return err;
    coma_set_result("");
    return 0;
}

ScriptError st_flatscript(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    StageRecord s;
    VirtualFile *f = nullptr;
    ScriptValue v[1] = {};
    if (ScriptError err = stage_args(ctx, args, locals, v, 1, used, &s, &f)) return err;
    int32_t i = 0;
    // The lookup is made only for its error, so that a script naming a missing flat gets 10; the
    // index is not used further.
    if (ScriptError err = flat_by_value(f, &v[0], &i)) return err;
    coma_set_result("");
    return 0;
}

ScriptError st_buttonscript(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    StageRecord s;
    VirtualFile *f = nullptr;
    ScriptValue v[2] = {};
    if (ScriptError err = stage_args(ctx, args, locals, v, 2, used, &s, &f)) return err;
    FlatButtonInfo b;
    // As with the flat, the entry found is not used; only the errors for a wrong type or a missing
    // object matter.
    if (ScriptError err = button_args(f, v, &b)) return err;
    coma_set_result("");
    return 0;
}

// The statement and function forms share one sender each. A null result tells the sender that no
// value is wanted, and its count, the names plus the message, goes straight into *used.
ScriptError st_sendtobutton(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return flat_send_button(ctx, args, locals, nullptr, used);
}
ScriptError st_sendtoflat(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return flat_send_flat(ctx, args, locals, nullptr, used);
}
ScriptError st_sendtostage(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return flat_send_stage(ctx, args, locals, nullptr, used);
}
ScriptError fn_sendtobutton(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                            int32_t *used) {
    return flat_send_button(ctx, args, locals, out, used);
}
ScriptError fn_sendtoflat(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    return flat_send_flat(ctx, args, locals, out, used);
}
ScriptError fn_sendtostage(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                           int32_t *used) {
    return flat_send_stage(ctx, args, locals, out, used);
}

ScriptError st_flatwarm(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    StageRecord s;
    VirtualFile *f = nullptr;
    ScriptValue v[1] = {};
    if (ScriptError err = stage_args(ctx, args, locals, v, 1, used, &s, &f)) return err;
    int32_t i = 0;
    // The name is resolved after the evaluation, against the stage that is open now, so the index
    // belongs to the same file that flat_warm will find.
    if (ScriptError err = flat_by_value(f, &v[0], &i)) return err;
    flat_warm(i);
    return 0;
}

// ---- functions ----

ScriptError fn_countflats(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    StageRecord s;
    VirtualFile *f = nullptr;
    if (ScriptError err = need_stage(&s, &f)) return err;
    return number_out(flat_count(f), out);
}

ScriptError fn_indextoflat(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                           int32_t *used) {
    StageRecord s;
    VirtualFile *f = nullptr;
    ScriptValue v[1] = {};
    if (ScriptError err = stage_args(ctx, args, locals, v, 1, used, &s, &f)) return err;
    if (!is_number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t n = val_int(&v[0]);
    // Scripts count flats from 1 and the header from 0. In a stage of 5 flats, 5 reads entry 4,
    // while 0 and 6 answer 10.
    if (n < 1 || n > flat_count(f)) return SERR_NO_OBJECT;
    return exec_new_text_value(entry_of(f, n - 1).name, out);
}

ScriptError fn_flattoindex(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                           int32_t *used) {
    StageRecord s;
    VirtualFile *f = nullptr;
    ScriptValue v[1] = {};
    if (ScriptError err = stage_args(ctx, args, locals, v, 1, used, &s, &f)) return err;
    PStringBuffer name;
    if (take_text(&v[0], name)) return SERR_BAD_ARGUMENT_TYPE;
    // An unknown name is no error here: find_flat gives -1, and the script receives 0. The first
    // flat gives 1.
    return number_out(find_flat(f, name) + 1, out);
}

ScriptError fn_countbuttons(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                            int32_t *used) {
    StageRecord s;
    VirtualFile *f = nullptr;
    ScriptValue v[1] = {};
    if (ScriptError err = stage_args(ctx, args, locals, v, 1, used, &s, &f)) return err;
    int32_t i = 0;
    if (ScriptError err = flat_by_value(f, &v[0], &i)) return err;
    // The button list is a resource of its own, whose id stands in the flat's entry, so counting
    // takes two reads: the header, then the list.
    FlatHeld list(f, entry_of(f, i).buttons, rsrc_check_flat);
    return number_out(flat_parse_button_count(list.p, list.size), out);
}

ScriptError fn_indextobutton(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                             int32_t *used) {
    StageRecord s;
    VirtualFile *f = nullptr;
    ScriptValue v[2] = {};
    if (ScriptError err = stage_args(ctx, args, locals, v, 2, used, &s, &f)) return err;
    int32_t i = 0;
    if (ScriptError err = flat_by_value(f, &v[0], &i)) return err;
    if (!is_number(&v[1])) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t n = val_int(&v[1]);
    FlatButtonInfo b;
    {
        // b is declared outside these braces so that the hold on the button list ends before the
        // text value is made. The number counts from 1 here too, and the range test needs the list
        // itself.
        FlatHeld list(f, entry_of(f, i).buttons, rsrc_check_flat);
        if (n < 1 || n > flat_parse_button_count(list.p, list.size)) return SERR_NO_OBJECT;
        flat_parse_button(list.p, list.size, n - 1, &b);
    }
    return exec_new_text_value(b.name, out);
}

ScriptError fn_currentstage(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    StageRecord s;
    VirtualFile *f = nullptr;
    // Having no stage is an ordinary answer for this function, not error 11, so scripts can use it
    // to test for one. The result text is left as it was in that case.
    if (!flat_current(&s, &f)) return text_out("None", out);
    // The result text is the name of the stage's file.
    const uint8_t *path = f->star.path;
    // The path is a counted string, so its characters run from 1 to path[0]. The walk goes back to
    // the last colon: for "CD:Art:Hall", 11 characters long, start stops at 7, the length is 11 -
    // 7 = 4 and "Hall" is copied from position 8. Without a colon start reaches 0 and the whole
    // path is taken.
    int32_t start = path[0];
    while (start > 0 && path[start] != ':') start--;
    PString *result = coma_result_text();
    result[0] = static_cast<uint8_t>(path[0] - start);
    std::memcpy(result + 1, path + start + 1, result[0]);
    // The function's value is the stage's own name from the record, which is separate from the
    // file name just put into the result text.
    return exec_new_text_value(s.name, out);
}

// One body serves both size functions, which are registered as two instantiations. Without a stage
// the size is 0 rather than an error.
template <bool Width>
ScriptError fn_stagesize(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f)) return number_out(0, out);
    return number_out(Width ? s.width : s.height, out);
}

ScriptError fn_pointinstage(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                            int32_t *used) {
    ScriptValue v[1] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used)) return err;
    if (!is_number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    // The lookup comes after the argument's evaluation, so a stage closed or hidden meanwhile
    // counts as gone. No stage and a hidden stage both answer false instead of 11.
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f) || !s.visible) return logic_out(false, out);
    Rect r;
    flat_get_stage_rect(&r);
    return logic_out(prim_point_in_rect(&r, prim_long_to_point(val_int(&v[0]))), out);
}

ScriptError fn_pointinbutton(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                             int32_t *used) {
    StageRecord s;
    VirtualFile *f = nullptr;
    ScriptValue v[3] = {};
    if (ScriptError err = stage_args(ctx, args, locals, v, 3, used, &s, &f)) return err;
    FlatButtonInfo b;
    if (ScriptError err = button_args(f, v, &b)) return err;
    if (!is_number(&v[2])) return SERR_BAD_ARGUMENT_TYPE;
    const Point p = prim_long_to_point(val_int(&v[2]));
    // Button rects are in stage coordinates, so the origin is taken off the screen point first:
    // with the origin at h 100, v 50, the point h 130, v 70 becomes h 30, v 20. Point lists v
    // before h. Neither the stage's visibility nor which flat is current plays a part in the test.
    const Point at{static_cast<int16_t>(p.v - s.origin_v), static_cast<int16_t>(p.h - s.origin_h)};
    return logic_out(prim_point_in_rect(&b.rect, at), out);
}

ScriptError fn_stagecolor(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                          int32_t *used) {
    ScriptValue v[1] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used)) return err;
    if (!is_number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    // There is no stage check because flat_stage_color answers 0 off the stage. The colour's top
    // byte is 0, so the value stays positive as a signed number.
    return number_out(static_cast<int32_t>(flat_stage_color(prim_long_to_point(val_int(&v[0])))), out);
}

// ---- properties: the statement sets, the function gets ----

ScriptError set_stagevisible(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (ScriptError err = need_stage(&s, &f)) return err;
    ScriptValue v[1] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used)) return err;
    if (val_type(&v[0]) != VAL_LOGIC) return SERR_BAD_ARGUMENT_TYPE;
    // This second lookup also refreshes s. Evaluating the argument may have changed the record,
    // and storing the earlier copy would undo those changes.
    if (!flat_current(&s, &f)) return SERR_STAGE_LIB;
    // Any nonzero value is brought to 1, so that the comparison with the stored flag is exact and
    // setting the same state again costs no redraw.
    const int16_t visible = val_int(&v[0]) ? 1 : 0;
    if (visible == s.visible) return 0;
    s.visible = visible;
    // The record has to be stored before flat_show_current, which takes no arguments and so can
    // learn of the new state only from there.
    runt_put_stage(&s);
    if (visible) flat_show_current();
    // Shown again over a surface that still holds the current flat, the
    // stage is drawn anew too (else it would stay black until something
    // else asked for a redraw).
    rave_services.raise_redraw_level(2);
    return 0;
}

ScriptError get_stagevisible(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    StageRecord s;
    VirtualFile *f = nullptr;
    // The lookup must come first: s is read only when it succeeded, and no stage counts as not
    // visible.
    return logic_out(flat_current(&s, &f) && s.visible, out);
}

ScriptError set_stageflat(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    StageRecord s;
    VirtualFile *f = nullptr;
    ScriptValue v[1] = {};
    if (ScriptError err = stage_args(ctx, args, locals, v, 1, used, &s, &f)) return err;
    // The number counts from 1, as flat_change_flat expects, and an unknown name becomes -1 + 1 =
    // 0. One range test below thus rejects bad numbers and unknown names alike with 10.
    int32_t number = 0;
    if (is_number(&v[0])) {
        number = val_int(&v[0]);
    } else {
        PStringBuffer name;
        if (take_text(&v[0], name)) return SERR_BAD_ARGUMENT_TYPE;
        number = find_flat(f, name) + 1;
    }
    if (number < 1 || number > flat_count(f)) return SERR_NO_OBJECT;
    return flat_change_flat(number);
}

ScriptError get_stageflat(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f)) return text_out("None", out);
    return exec_new_text_value(entry_of(f, s.current).name, out);
}

// stageparam keeps its values without a stage: they live for the whole run.
ScriptError set_stageparam(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[2] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 2, used)) return err;
    if (!is_number(&v[0]) || !is_number(&v[1])) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t n = val_int(&v[0]);
    // The values live in the runtime record, so without that record there is nowhere to keep them,
    // and the same code is answered as for a number other than 1 or 2.
    if ((n != 1 && n != 2) || !runt_state_open()) return SERR_BAD_ARGUMENT_TYPE;
    StageRecord s;
    // The whole record is read so that storing it again leaves its other fields as they are; only
    // the chosen parameter changes, kept in 16 bits.
    runt_get_stage(&s);
    (n == 1 ? s.param1 : s.param2) = static_cast<int16_t>(val_int(&v[1]));
    runt_put_stage(&s);
    return 0;
}

ScriptError get_stageparam(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                           int32_t *used) {
    ScriptValue v[1] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used)) return err;
    if (!is_number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t n = val_int(&v[0]);
    if ((n != 1 && n != 2) || !runt_state_open()) return SERR_BAD_ARGUMENT_TYPE;
    StageRecord s;
    runt_get_stage(&s);
    return number_out(n == 1 ? s.param1 : s.param2, out);
}

ScriptError set_stageorigin(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (ScriptError err = need_stage(&s, &f)) return err;
    ScriptValue v[2] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 2, used)) return err;
    if (!is_number(&v[0]) || !is_number(&v[1])) return SERR_BAD_ARGUMENT_TYPE;
    // The stage is looked up again because the arguments may have run a handler, and the
    // comparison and the store below must start from the current record.
    if (!flat_current(&s, &f)) return SERR_STAGE_LIB;
    const int16_t h = static_cast<int16_t>(val_int(&v[0])), v_ = static_cast<int16_t>(val_int(&v[1]));
    // An unchanged origin returns before the tile refresh and the redraw, so a script may set it
    // repeatedly at little cost.
    if (h == s.origin_h && v_ == s.origin_v) return 0;
    s.origin_h = h;
    s.origin_v = v_;
    // Stored first, since flat_refresh_tiles gets no arguments and has to work from the new origin
    // in the record. The redraw is asked for only after the tiles are up to date.
    runt_put_stage(&s);
    flat_refresh_tiles();
    rave_services.raise_redraw_level(2);
    return 0;
}

ScriptError get_stageorigin(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                            int32_t *used) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (ScriptError err = need_stage(&s, &f)) return err;
    ScriptValue v[1] = {};
    if (ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used)) return err;
    if (!is_number(&v[0])) return SERR_BAD_ARGUMENT_TYPE;
    if (!flat_current(&s, &f)) return SERR_STAGE_LIB;
    // 1 gives the horizontal part, 2 the vertical, and 3 both packed into one number, the form in
    // which fn_pointinstage and fn_stagecolor take their points.
    switch (val_int(&v[0])) {
    case 1: return number_out(s.origin_h, out);
    case 2: return number_out(s.origin_v, out);
    case 3: return number_out(prim_point_to_long(Point{s.origin_v, s.origin_h}), out);
    default: return SERR_BAD_ARGUMENT_TYPE;
    }
}

}  // namespace

// Changes the flat in a fixed order: closeflat() to the old flat while it is still current, then
// the new index stored and composed, and last openflat() to the new one. Asking for the current
// flat sends nothing. The number must already lie within the stage's flats, as set_stageflat makes
// sure, because it is not compared with the count here.
ScriptError flat_change_flat(int32_t number) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f)) return SERR_STAGE_LIB;
    const int32_t to = number - 1;
    if (to == s.current) return 0;
    // The id is kept because f may no longer be valid once a handler has closed the stage;
    // comparing ids tells whether the same file is still open.
    const int32_t id = f->id;
    ScriptError err = flat_message_to_flat(s.current, "closeflat()");
    // A failing closeflat() stops the change before anything is stored, so the old flat stays
    // current.
    if (err) return err;
    if (!flat_still_open(id)) return 0;  // closed, or another stage opened
    // The closeflat() handler may have moved the origin or set a parameter, so the record is read
    // again; writing back the copy from before the message would lose that.
    runt_get_stage(&s);
    s.current = to;
    runt_put_stage(&s);
    flat_show_current();
    // The file is checked once more after composing, as openflat() must not go to a flat of some
    // other stage.
    if (!flat_still_open(id)) return SERR_STAGE_LIB;
    return flat_message_to_flat(to, "openflat()");
}

// Statements and functions are registered through separate calls. The send words have a code for
// each form, while a property uses one code in both, the statement setting it and the function
// getting it.
void flat_register_handlers(void) {
    coma_register_statement(S_OPENSTAGEFILE, st_openstagefile);
    coma_register_statement(S_CLOSESTAGEFILE, st_closestagefile);
    coma_register_statement(S_STAGESCRIPT, st_stagescript);
    coma_register_statement(S_FLATSCRIPT, st_flatscript);
    coma_register_statement(S_BUTTONSCRIPT, st_buttonscript);
    coma_register_statement(S_SENDTOBUTTON, st_sendtobutton);
    coma_register_statement(S_SENDTOFLAT, st_sendtoflat);
    coma_register_statement(S_SENDTOSTAGE, st_sendtostage);
    coma_register_statement(S_FLATWARM, st_flatwarm);
    funx_register_function(F_COUNTFLATS, fn_countflats);
    funx_register_function(F_INDEXTOFLAT, fn_indextoflat);
    funx_register_function(F_FLATTOINDEX, fn_flattoindex);
    funx_register_function(F_POINTINSTAGE, fn_pointinstage);
    funx_register_function(F_POINTINBUTTON, fn_pointinbutton);
    funx_register_function(F_COUNTBUTTONS, fn_countbuttons);
    funx_register_function(F_INDEXTOBUTTON, fn_indextobutton);
    funx_register_function(F_CURRENTSTAGE, fn_currentstage);
    funx_register_function(F_SENDTOBUTTONFX, fn_sendtobutton);
    funx_register_function(F_SENDTOFLATFX, fn_sendtoflat);
    funx_register_function(F_SENDTOSTAGEFX, fn_sendtostage);
    // The template argument picks the field: true answers the width, false the height.
    funx_register_function(F_STAGEWIDTH, fn_stagesize<true>);
    funx_register_function(F_STAGEHEIGHT, fn_stagesize<false>);
    funx_register_function(F_STAGECOLOR, fn_stagecolor);
    coma_register_statement(P_STAGEVISIBLE, set_stagevisible);
    funx_register_function(P_STAGEVISIBLE, get_stagevisible);
    coma_register_statement(P_STAGEPARAM, set_stageparam);
    funx_register_function(P_STAGEPARAM, get_stageparam);
    coma_register_statement(P_STAGEORIGIN, set_stageorigin);
    funx_register_function(P_STAGEORIGIN, get_stageorigin);
    coma_register_statement(P_STAGEFLAT, set_stageflat);
    funx_register_function(P_STAGEFLAT, get_stageflat);
    // Brightness and contrast have no handlers in this module; the script core is given the two
    // codes along with the stage's light.
    coma_register_light_words(LIGHT_STAGE, P_STAGEBRIGHTNESS, P_STAGECONTRAST);
}
