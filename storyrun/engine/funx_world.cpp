// The functions that ask about the running world: what lies under a stage
// point (hittest), where a world point is drawn (calcpoint), where stars,
// scene entries, the camera and the player are, the set view's size, the
// screen and movie light groups, and the script variables by name and by
// index.
#include <cstring>

#include "coma_args.h"
#include "coma_hooks.h"
#include "coma_statements.h"
#include "dispatch.h"
#include "exec.h"
#include "platform/err.h"
#include "platform/prim.h"
#include "platform/services.h"
#include "runt.h"
#include "runt_areas.h"
#include "vars.h"
#include "world/acto.h"
#include "world/flat.h"
#include "world/prop.h"
#include "world/scen.h"

namespace {

enum : int16_t {
    F_COUNTGLOBALS = 20051,
    F_INDEXTOGLOBAL = 20052,
    F_CAMERAXYZ = 20063,
    F_PLAYERXYZ = 20064,
    F_HITTEST = 20070,
    F_STARXYZ = 20073,
    F_SCENEXYZ = 20096,
    F_COUNTPERMANENTS = 20129,
    F_INDEXTOPERMANENT = 20130,
    F_SETWIDTH = 20145,
    F_SETHEIGHT = 20146,
    F_CALCPOINT = 20167,
    G_VARIABLE = 16030,
    G_CAMERAHI = 16035,
    G_CAMERAXYZ = 16101,
};

// The point of no projection: (32000, 32000) packed.
constexpr int16_t k_not_shown = 32000;

ScriptError number_out(int32_t n, ScriptValue *out) {
    val_set(out, VAL_NUMBER, n);
    return 0;
}

// Frees a text value's slot when the value is one.
void drop(ScriptValue *v) {
    if (val_type(v) != VAL_TEXT) return;
    PStr255 unused;
    exec_take_text_value(v, unused);
}

// x, y or z of a position by axis 1..3; false for another axis.
bool axis_of(const PlacementBlock &p, int32_t axis, int32_t *out) {
    if (axis < 1 || axis > 3) return false;
    *out = axis == 1 ? p.x : axis == 2 ? p.y : p.z;
    return true;
}

// ---- stage and world ----

// The name and kind of what lies under the point: a drawn actor or prop,
// then a painting, quad or the scene of a visible set, then a button or the
// flat of a visible stage.
const char *hit_test(Point p, PString *name) {
    name[0] = 0;
    int32_t identity = 0;
    if (rave_services.hit_test(&identity, p)) {
        if (acto_name_by_id(identity, name) == 0) return "actor";
        if (prop_name_by_id(identity, name) == 0) return "prop";
        // The stage view drew something that is no actor or prop.
        err_fatal(ERR_LOGIC, 0, "Funx", __LINE__);
    }
    SetRecord set;
    runt_get_set(&set);
    Rect stage;
    rave_services.get_stage_rect(&stage);
    if (set.open && set.visible && prim_point_in_rect(&stage, p)) {
        if (scen_find_painting_at(name, p)) return "painting";
        if (scen_find_quad_at(name, p)) return "quad";
        std::memcpy(name, set.scene, (set.scene[0] > 15 ? 15 : set.scene[0]) + 1u);
        if (name[0] > 15) name[0] = 15;
        return "scene";
    }
    StageRecord st;
    runt_get_stage(&st);
    if (st.open && st.visible) {
        flat_get_stage_rect(&stage);
        if (prim_point_in_rect(&stage, p)) {
            if (flat_find_button_at(name, p)) return "button";
            if (flat_current_flat_name(name)) return "flat";
        }
    }
    name[0] = 0;
    return "none";
}

ScriptError fn_hittest(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    int32_t point = 0;
    ScriptError err = coma_number_arg(ctx, args, locals, &point, used);
    if (err) return err;
    PStr255 name;
    coma_set_result(hit_test(prim_long_to_point(point), name));
    return exec_new_text_value(name, out);
}

ScriptError fn_calcpoint(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    ScriptValue v[3] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 3, used);
    if (err) return err;
    ScriptError bad = 0;
    for (ScriptValue &x : v)
        if (val_type(&x) != VAL_NUMBER) drop(&x), bad = SERR_BAD_ARGUMENT_TYPE;
    if (bad) return bad;
    const PlacementBlock where{0, 0, 0, val_int(&v[0]), val_int(&v[1]), val_int(&v[2])};
    Point p{0, 0};
    int32_t distance = 0, depth = 0;
    rave_services.project_point(&where, &p, &distance, &depth);
    if (depth <= 0) p = Point{k_not_shown, k_not_shown};
    return number_out(prim_point_to_long(p), out);
}

// A name and an axis.
ScriptError name_and_axis(ScriptContext *ctx, ScriptToken *args, VarTable *locals, PString *name, ScriptValue *axis,
                          int32_t *used) {
    ScriptValue v[2] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 2, used);
    if (err) return err;
    *axis = v[1];
    if (val_type(&v[0]) != VAL_TEXT || exec_take_text_value(&v[0], name)) {
        drop(&v[1]);
        return SERR_BAD_ARGUMENT_TYPE;
    }
    if (val_type(&v[1]) != VAL_NUMBER) {
        drop(&v[1]);
        val_set(axis, VAL_LOGIC, 0);  // marks it as no number
    }
    return 0;
}

// The star is looked for first (10 without it), then the axis judged.
ScriptError fn_starxyz(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    PStr255 name;
    ScriptValue axis;
    ScriptError err = name_and_axis(ctx, args, locals, name, &axis, used);
    if (err) return err;
    PlacementBlock star{};
    if (!scen_find_star(name, &star)) return SERR_NO_OBJECT;
    int32_t n = 0;
    if (val_type(&axis) != VAL_NUMBER || !axis_of(star, val_int(&axis), &n)) return SERR_BAD_ARGUMENT_TYPE;
    return number_out(n, out);
}

// The axis must be a number before the search, and one of 1..3 after it.
ScriptError fn_scenexyz(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    PStr255 name;
    ScriptValue axis;
    ScriptError err = name_and_axis(ctx, args, locals, name, &axis, used);
    if (err) return err;
    if (val_type(&axis) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    SetEntry e{};
    if (ResultCode r = scen_find_entry(name, &e, SCEN_GROUP_SCENES)) return r;
    int32_t n = 0;
    if (!axis_of(PlacementBlock{0, 0, 0, e.x, e.y, e.z}, val_int(&axis), &n)) return SERR_BAD_ARGUMENT_TYPE;
    return number_out(n, out);
}

template <bool Width>
ScriptError fn_setsize(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    SetRecord set;
    runt_get_set(&set);
    if (!set.open) return SERR_SCENE_LIB;
    Rect r;
    rave_services.get_stage_rect(&r);
    return number_out(Width ? r.right - r.left : r.bottom - r.top, out);
}

ScriptError fn_camerahi(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    return number_out(rave_services.camera()->eye_height, out);
}

// The camera's position (cameraxyz) or the player's (playerxyz) by axis.
template <bool Camera>
ScriptError fn_position(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    int32_t axis = 0;
    ScriptError err = coma_number_arg(ctx, args, locals, &axis, used);
    if (err) return err;
    const StageCamera *c = rave_services.camera();
    int32_t n = 0;
    if (!axis_of(Camera ? c->camera : c->eye, axis, &n)) return SERR_BAD_ARGUMENT_TYPE;
    return number_out(n, out);
}

// ---- variables ----

// variable(reference): the reference text is read as a name and an index,
// then looked up in the caller's locals, the globals and the permanents.
ScriptError fn_variable(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    PStr255 ref;
    ScriptError err = coma_text_arg(ctx, args, locals, ref, used);
    if (err) return err;
    MemHandle compiled = nullptr;
    int32_t offset = 0;
    if (runt_compile_message(ref + 1, ref[0], &compiled, &offset)) return SERR_TOKENIZATION;
    auto *tokens = static_cast<ScriptToken *>(mem_lock_handle(compiled));
    PStr255 name;
    int16_t element = 0;
    int32_t ref_used = 0;
    ScriptToken *saved = ctx->current;
    err = funx_parse_variable_ref(ctx, tokens, locals, name, &element, &ref_used);
    // The compiled text goes away below: an error points into the caller.
    ctx->current = saved;
    mem_unlock_handle(compiled);
    runt_free_message(compiled);
    if (err) return err;
    VarTable *tables[3] = {locals, vars_globals, vars_permanents};
    for (VarTable *table : tables) {
        int32_t entry = 0;
        if (table && vars_find_by_name(table, name, element, &entry, nullptr) == 0) return vars_get(table, entry, out);
    }
    return SERR_NO_VARIABLE;
}

template <bool Globals>
VarTable *table_of() {
    return Globals ? vars_globals : vars_permanents;
}

template <bool Globals>
ScriptError fn_count_vars(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    VarTable *t = table_of<Globals>();
    return number_out(t ? t->count : 0, out);
}

template <bool Globals>
ScriptError fn_index_vars(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                          int32_t *used) {
    int32_t n = 0;
    ScriptError err = coma_number_arg(ctx, args, locals, &n, used);
    if (err) return err;
    VarTable *t = table_of<Globals>();
    if (!t || n < 1 || n > t->count) return SERR_NO_OBJECT;
    return vars_entry_name(t, n - 1, out);
}

}  // namespace

void funx_register_world_queries() {
    funx_register_function(F_HITTEST, fn_hittest);
    funx_register_function(F_CALCPOINT, fn_calcpoint);
    funx_register_function(F_STARXYZ, fn_starxyz);
    funx_register_function(F_SCENEXYZ, fn_scenexyz);
    funx_register_function(F_SETWIDTH, fn_setsize<true>);
    funx_register_function(F_SETHEIGHT, fn_setsize<false>);
    funx_register_function(G_CAMERAHI, fn_camerahi);
    funx_register_function(F_CAMERAXYZ, fn_position<true>);
    funx_register_function(G_CAMERAXYZ, fn_position<true>);
    funx_register_function(F_PLAYERXYZ, fn_position<false>);
    funx_register_function(G_VARIABLE, fn_variable);
    funx_register_function(F_COUNTGLOBALS, fn_count_vars<true>);
    funx_register_function(F_INDEXTOGLOBAL, fn_index_vars<true>);
    funx_register_function(F_COUNTPERMANENTS, fn_count_vars<false>);
    funx_register_function(F_INDEXTOPERMANENT, fn_index_vars<false>);
}
