// The functions that read the frame update's walk, loop and cricket tables
// (iswalk, walkdest, countwalks, indextowalk, isloop, countloops,
// indextoloop, iscricket, countcrickets, indextocricket and the three pause
// getters), and what the boot file's run does with the tables.
#include <cstring>

#include "coma_statements.h"
#include "dispatch.h"
#include "exec.h"
#include "funx_frame.h"
#include "world/idle.h"
#include "world/idle_walks.h"
#include "world/world_hooks.h"

namespace {

// Answers script questions about running walks, loops and crickets, and empties or stops them for
// the boot file's run. A handler evaluates its arguments, passes them to the idle_ calls that own
// the tables, and hands back a logic, number or text value with 0, or a script error. The handlers
// keep no state between calls. Counting and indexing go together: a script asks for the count,
// then for the names from 1 up to it. Text arguments sit in slots that have to be taken out of
// their values, which is why refused arguments are still taken in several places.
enum : int16_t {
    F_ISLOOP = 20010,
    F_ISCRICKET = 20011,
    F_INDEXTOCRICKET = 20101,
    F_COUNTCRICKETS = 20104,
    G_PAUSECRICKET = 16047,
    F_INDEXTOLOOP = 20102,
    F_COUNTLOOPS = 20105,
    G_PAUSELOOP = 16046,
    F_ISWALK = 20009,
    F_WALKDEST = 20099,
    F_INDEXTOWALK = 20103,
    F_COUNTWALKS = 20106,
    G_PAUSEWALK = 16048,
};

// Evaluates n arguments into texts (14 when one is not a text).
ScriptError texts(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int n, PStr255 *out, int32_t *used) {
    // Room for two values, so n may be 1 or 2 here, and out needs as many strings.
    ScriptValue v[2] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, n, used);
    if (err) return err;
    // The error is kept until the loop ends. With isloop(5, "door") the first pass sets 14, the
    // second still takes "door" out of its slot, and only then is 14 returned.
    ScriptError bad = 0;
    for (int i = 0; i < n; i++)  // every text slot is taken, also after a bad one
        if (val_type(&v[i]) != VAL_TEXT || exec_take_text_value(&v[i], out[i])) bad = SERR_BAD_ARGUMENT_TYPE;
    return bad;
}

ScriptError fn_iswalk(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    PStr255 t[1];
    ScriptError err = texts(ctx, args, locals, 1, t, used);
    // On an error out stays untouched and the code goes back to the interpreter.
    if (!err) val_set(out, VAL_LOGIC, idle_is_walking(t[0]) ? 1 : 0);
    return err;
}

ScriptError fn_pausewalk(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    PStr255 t[1];
    ScriptError err = texts(ctx, args, locals, 1, t, used);
    // Reduces the stored pause to yes or no: any nonzero value reads as 1, so a script can't learn
    // its size here.
    if (!err) val_set(out, VAL_LOGIC, idle_get_walk_pause(t[0]) != 0 ? 1 : 0);
    return err;
}

ScriptError fn_walkdest(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    PStr255 t[1];
    ScriptError err = texts(ctx, args, locals, 1, t, used);
    if (err) return err;
    PStr255 dest;
    idle_get_walk_dest(t[0], dest);
    // Making the text value can fail by itself, so its code becomes the function's result.
    return exec_new_text_value(dest, out);
}

ScriptError fn_countwalks(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    // No argument is evaluated, so the used count is 0 and the table's count goes out directly.
    val_set(out, VAL_NUMBER, idle_count_walks());
    return 0;
}

// One number argument n, 1..count (14 when not a number, 10 outside).
ScriptError index_arg(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t count, int32_t *n,
                      int32_t *used) {
    ScriptValue v;
    ScriptError err = exec_eval_expression(ctx, args, locals, &v, used);
    if (err) return err;
    if (val_type(&v) != VAL_NUMBER) {
        PStr255 drop;
        // A refused text still has to be taken, or its slot would stay in use; the string itself
        // is dropped.
        if (val_type(&v) == VAL_TEXT) exec_take_text_value(&v, drop);
        return SERR_BAD_ARGUMENT_TYPE;
    }
    *n = val_int(&v);
    // With count 3, the numbers 1 and 3 pass while 0 and 4 give error 10. With an empty table no
    // number passes, so the callers don't look up a name in it.
    return *n < 1 || *n > count ? SERR_NO_OBJECT : 0;
}

ScriptError fn_indextowalk(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                           int32_t *used) {
    int32_t i = 0;
    // Past this check i is within the count that was handed in, and it goes to the lookup as it
    // is, still counted from 1.
    ScriptError err = index_arg(ctx, args, locals, idle_count_walks(), &i, used);
    if (err) return err;
    PStr255 name;
    idle_walk_name_at(i, name);
    return exec_new_text_value(name, out);
}

// Two texts: the loop's kind first, then the name, the same order that idle_stop_loop takes.
ScriptError fn_isloop(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    PStr255 t[2];
    ScriptError err = texts(ctx, args, locals, 2, t, used);
    if (!err) val_set(out, VAL_LOGIC, idle_is_looping(t[0], t[1]) ? 1 : 0);
    return err;
}

ScriptError fn_pauseloop(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                         int32_t *used) {
    PStr255 t[2];
    ScriptError err = texts(ctx, args, locals, 2, t, used);
    if (!err) val_set(out, VAL_LOGIC, idle_get_loop_pause(t[0], t[1]) != 0 ? 1 : 0);
    return err;
}

// Loops are counted per kind, so unlike countwalks and countcrickets this one needs an argument.
ScriptError fn_countloops(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                          int32_t *used) {
    PStr255 t[1];
    ScriptError err = texts(ctx, args, locals, 1, t, used);
    if (!err) val_set(out, VAL_NUMBER, idle_count_loops(t[0]));
    return err;
}

// Takes a text and a number, so neither texts() nor index_arg() fits. The kind also has to be
// known before the count that limits the index can be asked for.
ScriptError fn_indextoloop(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                           int32_t *used) {
    ScriptValue v[2] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 2, used);
    if (err) return err;
    PStr255 kind;
    if (val_type(&v[0]) != VAL_TEXT) {
        if (val_type(&v[1]) == VAL_TEXT) exec_take_text_value(&v[1], kind);  // free its slot
        return SERR_BAD_ARGUMENT_TYPE;
    }
    // Taken before the index is judged, so the kind's slot is already free on each return below.
    exec_take_text_value(&v[0], kind);
    if (val_type(&v[1]) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t i = val_int(&v[1]);
    // The same 1..count rule as index_arg(), but against the loops of this kind alone: with two
    // loops of the kind, 2 passes and 3 gives error 10.
    if (i < 1 || i > idle_count_loops(kind)) return SERR_NO_OBJECT;
    PStr255 name;
    idle_loop_name_at(kind, i, name);
    return exec_new_text_value(name, out);
}

ScriptError fn_iscricket(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    PStr255 t[1];
    ScriptError err = texts(ctx, args, locals, 1, t, used);
    if (!err) val_set(out, VAL_LOGIC, idle_is_cricket(t[0]) ? 1 : 0);
    return err;
}

ScriptError fn_pausecricket(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                            int32_t *used) {
    PStr255 t[1];
    ScriptError err = texts(ctx, args, locals, 1, t, used);
    if (!err) val_set(out, VAL_LOGIC, idle_get_cricket_pause(t[0]) != 0 ? 1 : 0);
    return err;
}

ScriptError fn_countcrickets(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    val_set(out, VAL_NUMBER, idle_count_crickets());
    return 0;
}

ScriptError fn_indextocricket(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                              int32_t *used) {
    int32_t i = 0;
    ScriptError err = index_arg(ctx, args, locals, idle_count_crickets(), &i, used);
    if (err) return err;
    PStr255 name;
    idle_cricket_name_at(i, name);
    return exec_new_text_value(name, out);
}

}  // namespace

// Clears the three tables directly, where funx_stop_frame_activity() goes through the stop calls
// with the name "all".
void funx_clear_frame_tables(void) {
    idle_clear_walks();
    idle_clear_loops();
    idle_clear_crickets();
}

void funx_stop_frame_activity(void) {
    // A length byte followed by the characters: the escape \3 is the length of "all". Whoever
    // changes the word has to change the number too.
    static const uint8_t all[] = "\3all";
    idle_stop_walk(all);
    // Loops are stopped by kind, so "all" covers the names within one kind only and the call is
    // repeated for each. A kind left out of this list would keep its loops running after the stop.
    static const uint8_t *const kinds[] = {reinterpret_cast<const uint8_t *>("\5actor"),
                                           reinterpret_cast<const uint8_t *>("\4prop"),
                                           reinterpret_cast<const uint8_t *>("\4flat"),
                                           reinterpret_cast<const uint8_t *>("\5scene")};
    for (const uint8_t *kind : kinds) idle_stop_loop(kind, all);
    idle_stop_cricket(all);
}

// The handlers are local to this file, so they can be reached only through the numbers bound here.
// A new one needs its number in the enum and a line in this list.
void funx_register_frame_queries() {
    funx_register_function(F_ISWALK, fn_iswalk);
    funx_register_function(F_WALKDEST, fn_walkdest);
    funx_register_function(F_INDEXTOWALK, fn_indextowalk);
    funx_register_function(F_COUNTWALKS, fn_countwalks);
    funx_register_function(G_PAUSEWALK, fn_pausewalk);
    funx_register_function(F_ISLOOP, fn_isloop);
    funx_register_function(F_INDEXTOLOOP, fn_indextoloop);
    funx_register_function(F_COUNTLOOPS, fn_countloops);
    funx_register_function(G_PAUSELOOP, fn_pauseloop);
    funx_register_function(F_ISCRICKET, fn_iscricket);
    funx_register_function(F_INDEXTOCRICKET, fn_indextocricket);
    funx_register_function(F_COUNTCRICKETS, fn_countcrickets);
    funx_register_function(G_PAUSECRICKET, fn_pausecricket);
}
