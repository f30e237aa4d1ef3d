// The properties of actors and props: one table of rows, each with the
// actor's and the prop's keyword code, its setter and its getter over the
// native record. A setter works on the found copy and writes it back; the
// checks run in a fixed order: the arguments, the name's type, the tests
// made before the find, the find, then the value checks.
#include <cstring>
#include <utility>

#include "coma_hooks.h"
#include "dispatch.h"
#include "exec.h"
#include "platform/glut.h"
#include "platform/prim.h"
#include "runt_areas.h"
#include "world/obj.h"
#include "world/world_hooks.h"

namespace {

// Gives scripts a statement that sets and a function that reads each property of a named actor or
// prop. obj_register_properties walks k_rows and registers a pair of handlers for each code its
// kind has, with kind and row fixed as template arguments. A handler calls run_set or run_get,
// which evaluates the arguments, finds the object by name into a local ObjectRecord and hands that
// to the row's setter or getter. A set reaches the object table only through obj_write_back, after
// the setter has succeeded and left write true.
enum : int32_t { ANGLE_MASK = 0xFFFFFF, NOT_DRAWN_DISTANCE = 32000 };

// What a setter works on. The record is run_set's local copy, so a setter may return an error
// halfway and the table keeps its old values; calls made to other modules, such as the node calls,
// take effect at once.
struct SetCall {
    const ObjKind *k;
    ObjectRecord *r;
    ScriptValue *v;  // the values after the name
    bool write;      // false: leave the table as it is
};

typedef ScriptError (*Setter)(SetCall *c);
typedef ScriptError (*Getter)(const ObjKind *k, ObjectRecord *r, ScriptValue *v, ScriptValue *out);
// A test of the values made before the find.
typedef ScriptError (*PreCheck)(ScriptValue *v);

// The argument counts leave out the object's name, which comes first in each call. They are
// bounded by the arrays in run_set and run_get: at most three values for a set and one for a get.
struct PropertyRow {
    int16_t actor_code, prop_code;  // 0: the kind has no such property
    int set_args, get_args;
    PreCheck set_check, get_check;
    Setter set;
    Getter get;
};

bool is_number(const ScriptValue *v) { return val_type(v) == VAL_NUMBER; }
bool is_logic(const ScriptValue *v) { return val_type(v) == VAL_LOGIC; }

ScriptError number_out(int32_t n, ScriptValue *out) {
    val_set(out, VAL_NUMBER, n);
    return 0;
}
ScriptError logic_out(bool b, ScriptValue *out) {
    val_set(out, VAL_LOGIC, b ? 1 : 0);
    return 0;
}

// A text of at most 15 characters into a 16-byte name field.
ScriptError short_text(ScriptValue *v, uint8_t *field) {
    PStringBuffer t;
    if (exec_take_text_value(v, t)) return SERR_BAD_ARGUMENT_TYPE;
    if (t[0] > 15) return SERR_STRING_TOO_LONG;
    // Cleared first so the bytes after a short text are zero. Both refusals come before this, so a
    // failed call leaves the field as it was. The copy takes the length byte plus the characters:
    // 4 bytes for a text of 3.
    std::memset(field, 0, 16);
    std::memcpy(field, t, static_cast<size_t>(t[0]) + 1);
    return 0;
}

// Setters that move the object call this after their value checks, so a refused value does not
// stop a walk. Kinds that do not walk skip it.
void stop_walk(const SetCall *c) {
    if (c->k->walks) idle_stop_walk(c->r->name);
}

// Takes the star's coordinates only when a set is open, the record names that set and the star is
// found in it. Otherwise the old coordinates stay, but the object becomes 3D in either case.
void place_if_open(ObjectRecord *r) {
    SetRecord set;
    runt_get_set(&set);
    int32_t x = 0, y = 0, z = 0;
    if (set.open && obj_same_name(r->set_name, set.name) && world_scene.scen_find_star(r->star_name, &x, &y, &z) == 0)
        r->placement.x = x, r->placement.y = y, r->placement.z = z;
    r->is3d = 1;
}

// --- setters and getters ---

ScriptError set_visible(SetCall *c) {
    if (!is_logic(c->v)) return SERR_BAD_ARGUMENT_TYPE;
    const bool on = val_int(c->v) != 0;
    // An actor's flag is simply 0 or 1. A prop can hold a negative value: showing it sets 1
    // whatever the value was, while hiding it changes only a positive one, so -2 stays -2.
    if (c->k->index == OBJ_ACTORS)
        c->r->visible = on ? 1 : 0;
    else if (on)
        c->r->visible = 1;
    else if (c->r->visible > 0)
        c->r->visible = 0;  // a prop's hide count below 0 stays
    return 0;
}
ScriptError get_visible(const ObjKind *, ObjectRecord *r, ScriptValue *, ScriptValue *out) {
    return logic_out(r->visible > 0, out);
}

// Field picks the angle at compile time: 0 is heading, 1 pitch, anything else roll. One setter and
// one getter template thus serve three rows.
template <int Field>
int32_t *angle_field(ObjectRecord *r) {
    return Field == 0 ? &r->placement.heading : Field == 1 ? &r->placement.pitch : &r->placement.roll;
}
template <int Field>
ScriptError set_angle(SetCall *c) {
    // The value is not refused for its range but masked to its low 24 bits, so -1 is stored as
    // 0xFFFFFF and 0x1000005 as 5.
    if (!is_number(c->v)) return SERR_BAD_ARGUMENT_TYPE;
    *angle_field<Field>(c->r) = val_int(c->v) & ANGLE_MASK;
    return 0;
}
template <int Field>
ScriptError get_angle(const ObjKind *, ObjectRecord *r, ScriptValue *, ScriptValue *out) {
    return number_out(*angle_field<Field>(r), out);
}

ScriptError set_xyz(SetCall *c) {
    for (int i = 0; i < 3; i++)
        if (!is_number(&c->v[i])) return SERR_BAD_ARGUMENT_TYPE;
    // Reached only once all three values are known to be numbers, so a bad third value changes
    // nothing.
    stop_walk(c);
    c->r->placement.x = val_int(&c->v[0]);
    c->r->placement.y = val_int(&c->v[1]);
    c->r->placement.z = val_int(&c->v[2]);
    c->r->is3d = 1;
    std::memset(c->r->star_name, 0, 16);
    // The literal is split because a hex escape takes as many hex digits as follow, and the c of
    // custom is one. The 7 bytes are the length 6 and the six letters; the name replaces the
    // star's, since the object no longer stands on it.
    std::memcpy(c->r->star_name, "\x06" "custom", 7);
    return 0;
}
ScriptError get_xyz(const ObjKind *, ObjectRecord *r, ScriptValue *v, ScriptValue *out) {
    if (!is_number(v)) return SERR_BAD_ARGUMENT_TYPE;
    // The script's index picks one coordinate, counted from 1; an index outside 1..3 gives the
    // same error as a value of the wrong type.
    switch (val_int(v)) {
    case 1: return number_out(r->placement.x, out);
    case 2: return number_out(r->placement.y, out);
    case 3: return number_out(r->placement.z, out);
    default: return SERR_BAD_ARGUMENT_TYPE;
    }
}

ScriptError set_xy(SetCall *c) {
    if (!is_number(&c->v[0]) || !is_number(&c->v[1])) return SERR_BAD_ARGUMENT_TYPE;
    stop_walk(c);
    // The script gives horizontal then vertical, but Point is built with the vertical first, hence
    // the swapped indices.
    c->r->position = Point{static_cast<int16_t>(val_int(&c->v[1])), static_cast<int16_t>(val_int(&c->v[0]))};
    c->r->is3d = 0;
    // For an object that is not 3D, order is what get_dist reports and set_dist lets scripts set
    // to negative values only. An order of 0 or more therefore becomes -1, while one that is
    // already negative is kept.
    if (c->r->order >= 0) c->r->order = -1;
    return 0;
}
ScriptError get_xy(const ObjKind *, ObjectRecord *r, ScriptValue *v, ScriptValue *out) {
    if (!is_number(v)) return SERR_BAD_ARGUMENT_TYPE;
    switch (val_int(v)) {
    case 1: return number_out(r->position.h, out);
    case 2: return number_out(r->position.v, out);
    // Index 3 gives both coordinates packed into one number.
    case 3: return number_out(prim_point_to_long(r->position), out);
    default: return SERR_BAD_ARGUMENT_TYPE;
    }
}

ScriptError set_is3d(SetCall *c) {
    if (!is_logic(c->v)) return SERR_BAD_ARGUMENT_TYPE;
    c->r->is3d = val_int(c->v) ? 1 : 0;
    // Done for a switch in either direction, so no order of 0 or more is left after the call.
    if (c->r->order >= 0) c->r->order = -1;
    return 0;
}
ScriptError get_is3d(const ObjKind *, ObjectRecord *r, ScriptValue *, ScriptValue *out) {
    return logic_out(r->is3d != 0, out);
}

ScriptError set_set(SetCall *c) {
    uint8_t name[16];
    ScriptError err = short_text(c->v, name);
    if (err) return err;
    stop_walk(c);
    std::memcpy(c->r->set_name, name, 16);
    // The record must already hold the new set name here, as place_if_open compares it with the
    // open set. The star name is the old one, looked up in the new set.
    place_if_open(c->r);
    return 0;
}
ScriptError get_set(const ObjKind *, ObjectRecord *r, ScriptValue *, ScriptValue *out) {
    return exec_new_text_value(r->set_name, out);
}

ScriptError set_star(SetCall *c) {
    uint8_t name[16];
    ScriptError err = short_text(c->v, name);
    if (err) return err;
    stop_walk(c);
    // Stored before placing, because place_if_open looks the star up by the record's name.
    std::memcpy(c->r->star_name, name, 16);
    place_if_open(c->r);
    return 0;
}
ScriptError get_star(const ObjKind *, ObjectRecord *r, ScriptValue *, ScriptValue *out) {
    return exec_new_text_value(r->star_name, out);
}

ScriptError set_anim(SetCall *c) {
    uint8_t name[16];
    ScriptError err = short_text(c->v, name);
    if (err) return err;
    ObjAnimEntry e;
    // The file is tested first, so the search runs only for a record that has one. An unknown
    // animation gives the same error as an unknown object, and the record keeps its current
    // animation.
    if (!c->r->file || !obj_find_anim(c->k, c->r, name, &e)) return SERR_NO_OBJECT;
    obj_set_anim(c->k, c->r->file, e.id, c->r);
    std::memcpy(c->r->anim_name, name, 16);
    return 0;
}
ScriptError get_anim(const ObjKind *, ObjectRecord *r, ScriptValue *, ScriptValue *out) {
    return exec_new_text_value(r->anim_name, out);
}

ScriptError set_dist(SetCall *c) {
    if (!is_number(c->v)) return SERR_BAD_ARGUMENT_TYPE;
    // A 3D object, or a value of 0 or more, is passed over without an error: -5 on a flat object
    // sets its order to -5, while 5 leaves the order alone.
    if (!c->r->is3d && val_int(c->v) < 0) c->r->order = val_int(c->v);
    return 0;
}
ScriptError get_dist(const ObjKind *k, ObjectRecord *r, ScriptValue *, ScriptValue *out) {
    if (!r->is3d) return number_out(r->order, out);
    // The draw item is built from a copy, so changes made to the record on the way do not reach
    // the caller's. When no item results, the distance reported is 32000.
    ObjectRecord copy = *r;
    DrawItem item;
    return number_out(obj_make_draw_item(k, &copy, &item, 0) ? item.distance : NOT_DRAWN_DISTANCE, out);
}

// Which maps 0 to speed, 1 to turn, 2 to scale, 3 to value and any other number to zclip; the rows
// use 0 to 4.
template <int Which>
int32_t *number_field(ObjectRecord *r) {
    switch (Which) {
    case 0: return &r->speed;
    case 1: return &r->turn;
    case 2: return &r->scale;
    case 3: return &r->value;
    default: return &r->zclip;
    }
}
// The lowest value a field takes (speed and turn 1, scale 0), or none.
template <int Which>
ScriptError set_number(SetCall *c) {
    if (!is_number(c->v)) return SERR_BAD_ARGUMENT_TYPE;
    int32_t n = val_int(c->v);
    // Low values are raised and not refused: a speed of -3 is stored as 1 and the call succeeds.
    // Value and zclip are stored as given.
    if ((Which == 0 || Which == 1) && n < 1) n = 1;
    if (Which == 2 && n < 0) n = 0;
    *number_field<Which>(c->r) = n;
    return 0;
}
template <int Which>
ScriptError get_number(const ObjKind *, ObjectRecord *r, ScriptValue *, ScriptValue *out) {
    return number_out(*number_field<Which>(r), out);
}

// Writes straight into the record's field, which is fine because short_text touches it only once
// the text has passed.
ScriptError set_owner(SetCall *c) { return short_text(c->v, c->r->owner); }
ScriptError get_owner(const ObjKind *, ObjectRecord *r, ScriptValue *, ScriptValue *out) {
    return exec_new_text_value(r->owner, out);
}

template <int Which>
int16_t *flag_field(ObjectRecord *r) {
    return Which == 0 ? &r->isfacer : Which == 1 ? &r->istrue3d : &r->snap;
}
template <int Which>
ScriptError set_flag(SetCall *c) {
    if (!is_logic(c->v)) return SERR_BAD_ARGUMENT_TYPE;
    *flag_field<Which>(c->r) = val_int(c->v) ? 1 : 0;
    return 0;
}
template <int Which>
ScriptError get_flag(const ObjKind *, ObjectRecord *r, ScriptValue *, ScriptValue *out) {
    return logic_out(*flag_field<Which>(r) != 0, out);
}

ScriptError set_flip(SetCall *c) {
    if (!is_number(c->v)) return SERR_BAD_ARGUMENT_TYPE;
    c->r->flip = static_cast<int16_t>(val_int(c->v));
    return 0;
}
ScriptError get_flip(const ObjKind *, ObjectRecord *r, ScriptValue *, ScriptValue *out) {
    return number_out(r->flip, out);
}

ScriptError set_ink(SetCall *c) {
    // The range test comes before the narrowing below, so only 1 to 9 can be stored.
    if (!is_number(c->v) || val_int(c->v) < 1 || val_int(c->v) > 9) return SERR_BAD_ARGUMENT_TYPE;
    c->r->ink = static_cast<int16_t>(val_int(c->v));
    return 0;
}
ScriptError get_ink(const ObjKind *, ObjectRecord *r, ScriptValue *, ScriptValue *out) {
    return number_out(r->ink, out);
}

// Run by run_set before the find, which lets set_colour read its three values without testing them
// again.
ScriptError three_numbers(ScriptValue *v) {
    for (int i = 0; i < 3; i++)
        if (!is_number(&v[i])) return SERR_BAD_ARGUMENT_TYPE;
    return 0;
}
// A wrong type and a number outside 1..3 give different errors. Passing this test is what keeps
// the array index in get_colour within 0..2.
ScriptError channel(ScriptValue *v) {
    if (!is_number(v)) return SERR_BAD_ARGUMENT_TYPE;
    return val_int(v) < 1 || val_int(v) > 3 ? SERR_NO_OBJECT : 0;
}

template <bool Contrast>
ScriptError set_colour(SetCall *c) {
    // Starts from the record's present transform and changes a copy, so the record still has the
    // old one while the node is updated.
    ColorTransform t = c->r->transform;
    if (Contrast)
        coma_set_contrast_values(&t, val_int(&c->v[0]), val_int(&c->v[1]), val_int(&c->v[2]));
    else
        coma_set_brightness_values(&t, val_int(&c->v[0]), val_int(&c->v[1]), val_int(&c->v[2]));
    // Written back only when the node's transform changed.
    c->write = glut_set_transform(c->r->node, &t) != 0;
    c->r->transform = t;
    return 0;
}
template <bool Contrast>
ScriptError get_colour(const ObjKind *, ObjectRecord *r, ScriptValue *v, ScriptValue *out) {
    const ColorTransform &t = r->transform;
    const int16_t gains[3] = {t.gain_red, t.gain_green, t.gain_blue};
    const int16_t offsets[3] = {t.offset_red, t.offset_green, t.offset_blue};
    const int i = val_int(v) - 1;
    // Contrast is reported as 128 minus the stored gain, so a gain of 100 reads as 28; brightness
    // is the stored offset itself.
    return number_out(Contrast ? 128 - gains[i] : offsets[i], out);
}

ScriptError set_litby(SetCall *c) {
    PStringBuffer t;
    if (exec_take_text_value(c->v, t)) return SERR_BAD_ARGUMENT_TYPE;
    const int16_t group = coma_light_group_by_name(t);
    // LIGHT_DEFAULT is the lowest group accepted and LIGHT_UNKNOWN lies just past the highest, so
    // the record never takes a code outside that range here.
    if (group < LIGHT_DEFAULT || group >= LIGHT_UNKNOWN) return SERR_NO_OBJECT;
    // Choosing the present group again succeeds but touches neither the node nor the table.
    if (group == c->r->light_group) {
        c->write = false;
        return 0;
    }
    glut_mark_dirty(c->r->node);
    c->r->light_group = group;
    if (group != LIGHT_DEFAULT) {
        int32_t parent = -1;
        ColorTransform *unused = nullptr;
        // The call also hands back a transform, which is not needed here; only parent is used.
        coma_get_light_group(group, &parent, &unused);
        glut_set_parent(c->r->node, parent);
    }
    return 0;
}
ScriptError get_litby(const ObjKind *, ObjectRecord *r, ScriptValue *, ScriptValue *out) {
    PStringBuffer name;
    coma_light_group_name(r->light_group, name);
    return exec_new_text_value(name, out);
}

// A new property needs only a new row, since the count and the registration follow from the table.
// A code of 0 leaves that kind without a handler, as for props in the two rows with set_number<0>
// and set_number<1>. A getter that needs an index has get_args 1.
const PropertyRow k_rows[] = {
    {16001, 16015, 1, 0, nullptr, nullptr, set_visible, get_visible},
    {16002, 16016, 1, 0, nullptr, nullptr, set_angle<0>, get_angle<0>},
    {16096, 16093, 1, 0, nullptr, nullptr, set_angle<1>, get_angle<1>},
    {16097, 16094, 1, 0, nullptr, nullptr, set_angle<2>, get_angle<2>},
    {16003, 16017, 3, 1, nullptr, nullptr, set_xyz, get_xyz},
    {16004, 16018, 2, 1, nullptr, nullptr, set_xy, get_xy},
    {16005, 16019, 1, 0, nullptr, nullptr, set_is3d, get_is3d},
    {16021, 16027, 1, 0, nullptr, nullptr, set_set, get_set},
    {16006, 16020, 1, 0, nullptr, nullptr, set_star, get_star},
    {16014, 16025, 1, 0, nullptr, nullptr, set_anim, get_anim},
    {16012, 16013, 1, 0, nullptr, nullptr, set_dist, get_dist},
    {16023, 0, 1, 0, nullptr, nullptr, set_number<0>, get_number<0>},
    {16036, 0, 1, 0, nullptr, nullptr, set_number<1>, get_number<1>},
    {16024, 16028, 1, 0, nullptr, nullptr, set_number<2>, get_number<2>},
    {16043, 16032, 1, 0, nullptr, nullptr, set_owner, get_owner},
    {16044, 16042, 1, 0, nullptr, nullptr, set_number<3>, get_number<3>},
    {16051, 16052, 1, 0, nullptr, nullptr, set_number<4>, get_number<4>},
    {16098, 16095, 1, 0, nullptr, nullptr, set_flag<0>, get_flag<0>},
    {16100, 16099, 1, 0, nullptr, nullptr, set_flag<1>, get_flag<1>},
    {16062, 16061, 1, 0, nullptr, nullptr, set_flag<2>, get_flag<2>},
    {16069, 16070, 1, 0, nullptr, nullptr, set_flip, get_flip},
    {16059, 16060, 1, 0, nullptr, nullptr, set_ink, get_ink},
    {16073, 16076, 3, 1, three_numbers, channel, set_colour<false>, get_colour<false>},
    {16074, 16077, 3, 1, three_numbers, channel, set_colour<true>, get_colour<true>},
    {16075, 16078, 1, 0, nullptr, nullptr, set_litby, get_litby},
};
constexpr int k_row_count = sizeof k_rows / sizeof k_rows[0];

// The name takes v[0] and the values follow from v[1], which is why one more argument than
// set_args is evaluated and why setters get v + 1. The set_check comes before the find, so a
// colour call with a bad value and an unknown name reports the bad value.
ScriptError run_set(int kind_index, int row, ScriptContext *ctx, ScriptToken *args, VarTable *locals,
                    int32_t *used) {
    const ObjKind *k = &obj_kinds[kind_index];
    const PropertyRow &p = k_rows[row];
    ScriptValue v[4] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 1 + p.set_args, used);
    if (err) return err;
    PStringBuffer name;
    if (exec_take_text_value(&v[0], name)) return SERR_BAD_ARGUMENT_TYPE;
    if (p.set_check && (err = p.set_check(v + 1))) return err;
    ObjectRecord r;
    if (obj_find_by_name(k, name, &r)) return SERR_NO_OBJECT;
    SetCall c{k, &r, v + 1, true};
    // Returning here skips the write-back, which is how a failed set leaves the table alone.
    if ((err = p.set(&c))) return err;
    if (c.write) obj_write_back(k, &r);
    return 0;
}

// Follows the same order as run_set but writes nothing back, so anything a getter did to the
// record would be lost when the call ends.
ScriptError run_get(int kind_index, int row, ScriptContext *ctx, ScriptToken *args, VarTable *locals,
                    ScriptValue *out, int32_t *used) {
    const ObjKind *k = &obj_kinds[kind_index];
    const PropertyRow &p = k_rows[row];
    ScriptValue v[2] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 1 + p.get_args, used);
    if (err) return err;
    PStringBuffer name;
    if (exec_take_text_value(&v[0], name)) return SERR_BAD_ARGUMENT_TYPE;
    if (p.get_check && (err = p.get_check(v + 1))) return err;
    ObjectRecord r;
    if (obj_find_by_name(k, name, &r)) return SERR_NO_OBJECT;
    return p.get(k, &r, v + 1, out);
}

// The handler signature has no place for a kind or a row, so each pair gets its own function with
// both built in.
template <int K, int Row>
ScriptError st_property(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return run_set(K, Row, ctx, args, locals, used);
}
template <int K, int Row>
ScriptError fn_property(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    return run_get(K, Row, ctx, args, locals, out, used);
}

// The fold over the comma operator calls one() for each row in table order, using the actor or the
// prop code as K says. Handlers are instantiated even for a row whose code is 0; they are just not
// registered.
template <int K, int... Rows>
void register_rows(std::integer_sequence<int, Rows...>) {
    auto one = [](int16_t code, StatementHandler s, FunctionHandler f) {
        if (!code) return;
        coma_register_statement(code, s);
        funx_register_function(code, f);
    };
    (one(K == OBJ_ACTORS ? k_rows[Rows].actor_code : k_rows[Rows].prop_code, st_property<K, Rows>,
         fn_property<K, Rows>),
     ...);
}

}  // namespace

// The kind is known only at run time while the handlers need it as a template argument, so each
// branch names its constant.
void obj_register_properties(const ObjKind *k) {
    if (k->index == OBJ_ACTORS)
        register_rows<OBJ_ACTORS>(std::make_integer_sequence<int, k_row_count>());
    else
        register_rows<OBJ_PROPS>(std::make_integer_sequence<int, k_row_count>());
}
