// The script statements and functions of casts, actors, shops and props:
// files, sends, instances, counts and indexes, hiding, warming, locking,
// the member sound, the order report and the point test. Each handler is
// one function written over both kinds, registered under the actor's and
// the prop's code.
#include <cstring>
#include <utility>

#include "coma_hooks.h"
#include "dispatch.h"
#include "exec.h"
#include "platform/prim.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "runt.h"
#include "world/obj.h"

namespace {

// The handler signatures have no room for a kind, so each handler is a template over K, and K is
// the index into this table.
const ObjKind *kind(int k) { return &obj_kinds[k]; }

ScriptError text_of(ScriptValue *v, uint8_t *out) { return exec_take_text_value(v, out) ? SERR_BAD_ARGUMENT_TYPE : 0; }

// n arguments; the first must be text.
ScriptError named_args(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *v, int n,
                       uint8_t *name, int32_t *used) {
    // The array must have room for n values. Only the first is checked here; the types of the
    // others are up to the caller, who must test them before use.
    ScriptError err = funx_eval_args(ctx, args, locals, v, n, used);
    if (err) return err;
    return text_of(&v[0], name);
}

// Arguments whose first names an object of kind k, which must exist (10).
ScriptError named_object(ScriptContext *ctx, ScriptToken *args, VarTable *locals, const ObjKind *k, ScriptValue *v,
                         int n, ObjectRecord *r, int32_t *used) {
    // The caller gets a copy of the record. A handler that changes it must write it back, or the
    // change is lost.
    PStringBuffer name;
    ScriptError err = named_args(ctx, args, locals, v, n, name, used);
    if (err) return err;
    return obj_find_by_name(k, name, r) ? SERR_NO_OBJECT : 0;
}

bool is_all(const uint8_t *name) {
    // The length is tested first, so "ALL" and "all" match while "allan" does not, and the
    // comparison never reads beyond the three letters.
    return name[0] == 3 && prim_equal_nocase(name + 1, reinterpret_cast<const uint8_t *>("all"), 3);
}

// ---- files ----

template <int K>
ScriptError st_open_file(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[1];
    PStringBuffer name;
    ScriptError err = named_args(ctx, args, locals, v, 1, name, used);
    return err ? err : obj_open_file(kind(K), name);
}

template <int K>
ScriptError st_close_file(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[1];
    PStringBuffer name;
    ScriptError err = named_args(ctx, args, locals, v, 1, name, used);
    return err ? err : obj_close_file(kind(K), name);
}

template <int K>
ScriptError st_instance(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[2];
    PStringBuffer name, new_name;
    ScriptError err = named_args(ctx, args, locals, v, 2, name, used);
    // The second value is examined only after the first has proved to be text; either one of
    // another type gives SERR_BAD_ARGUMENT_TYPE.
    if (!err) err = text_of(&v[1], new_name);
    return err ? err : obj_make_instance(kind(K), name, new_name);
}

template <int K>
ScriptError st_delete(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[1];
    // obj_delete needs the name again after the close handler has run, so it is kept in a buffer
    // of this call.
    PStringBuffer name;
    ScriptError err = named_args(ctx, args, locals, v, 1, name, used);
    return err ? err : obj_delete(kind(K), name);
}

// The runtime holds no script editor: an edit request for an object that
// exists empties `result`, as the boot scripts' requests do.
template <int K, bool Member>
ScriptError st_edit(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[1];
    PStringBuffer name;
    ScriptError err = named_args(ctx, args, locals, v, 1, name, used);
    if (err) return err;
    ObjectRecord r;
    // The two lookups report a miss differently: the member search returns nonzero, the container
    // search a negative index.
    if (Member ? obj_find_by_name(kind(K), name, &r) != 0 : obj_find_container(kind(K), name) < 0)
        return SERR_NO_OBJECT;
    coma_set_result("");
    return 0;
}

// ---- sends ----

template <int K, bool Member>
ScriptError st_send(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    // The arguments are passed on unevaluated, because the send reads the name itself and then
    // hands the remaining tokens to the chain. A statement has no value, hence the null result;
    // fn_send passes its output there instead.
    return Member ? obj_send_member(kind(K), ctx, args, locals, nullptr, used)
                  : obj_send_container(kind(K), ctx, args, locals, nullptr, used);
}

template <int K, bool Member>
ScriptError fn_send(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    return Member ? obj_send_member(kind(K), ctx, args, locals, out, used)
                  : obj_send_container(kind(K), ctx, args, locals, out, used);
}

// ---- counts, indexes, existence ----

template <int K, bool Member>
ScriptError fn_count(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    // Takes no arguments, so no tokens are reported as used.
    val_set(out, VAL_NUMBER, Member ? obj_count(kind(K)) : obj_container_count(kind(K)));
    return 0;
}

template <int K, bool Member>
ScriptError fn_index(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    const ObjKind *k = kind(K);
    ScriptValue v[1];
    ScriptError err = funx_eval_args(ctx, args, locals, v, 1, used);
    if (err) return err;
    if (val_type(&v[0]) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t i = val_int(&v[0]);
    // Scripts count from one and the tables from zero. With three actors, 1 to 3 are accepted and
    // 3 reads row 2, while 0 and 4 give SERR_NO_OBJECT.
    if (i < 1 || i > (Member ? obj_count(k) : obj_container_count(k))) return SERR_NO_OBJECT;
    if (Member) {
        ObjectRecord r;
        obj_get(k, i - 1, &r);
        // A member answers with two texts: its own name as the value, and its container's name in
        // the result text. A member without a file or a container therefore cannot be reported and
        // gives SERR_NO_OBJECT.
        const int32_t ci = r.file ? obj_find_container_of(k, static_cast<uint32_t>(r.file->id)) : -1;
        if (ci < 0) return SERR_NO_OBJECT;
        ContainerRecord c;
        obj_get_container(k, ci, &c);
        std::memcpy(coma_result_text(), c.name, static_cast<size_t>(c.name[0]) + 1);
        return exec_new_text_value(r.name, out);
    }
    ContainerRecord c;
    obj_get_container(k, i - 1, &c);
    if (c.file) {
        // The result text is the name of the container's file.
        const uint8_t *path = c.file->star.path;
        // Searches back from the end for the last colon. For "HD:Shops:toys", 13 characters long,
        // it stops at 9, so the length is 4 and the copy starts at character 10: "toys". Without a
        // colon it reaches 0 and the whole path is taken.
        int32_t start = path[0];
        while (start > 0 && path[start] != ':') start--;
        PString *result = coma_result_text();
        result[0] = static_cast<uint8_t>(path[0] - start);
        std::memcpy(result + 1, path + start + 1, result[0]);
    }
    return exec_new_text_value(c.name, out);
}

template <int K>
ScriptError fn_exists(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    ScriptValue v[1];
    PStringBuffer name;
    ScriptError err = named_args(ctx, args, locals, v, 1, name, used);
    if (err) return err;
    ObjectRecord r;
    // A missing object is the answer false, not an error as in the other handlers. An argument
    // that is not text still fails.
    val_set(out, VAL_LOGIC, obj_find_by_name(kind(K), name, &r) == 0);
    return 0;
}

// ---- hide, warm, lock, sound ----

template <int K>
ScriptError st_hide(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    const ObjKind *k = kind(K);
    ScriptValue v[2];
    PStringBuffer name;
    ScriptError err = named_args(ctx, args, locals, v, 2, name, used);
    if (err) return err;
    if (val_type(&v[1]) != VAL_LOGIC) return SERR_BAD_ARGUMENT_TYPE;
    const bool hide = val_int(&v[1]) != 0;
    // Hides add up, shows do not. From 1, two hides lead to -1, and it takes two shows to get back
    // to 1; a further show leaves it at 1.
    auto change = [hide](ObjectRecord *r) {
        if (hide) {
            r->visible--;
        } else {
            r->visible++;
            if (r->visible > 0) r->visible = 1;
        }
    };
    ObjectRecord r;
    // The name is tried as an object first, so an object that is really called "all" is changed
    // alone. Only when there is none does the word stand for every object of the kind.
    if (obj_find_by_name(k, name, &r) == 0) {
        change(&r);
        obj_write_back(k, &r);
        return 0;
    }
    if (!is_all(name)) return SERR_NO_OBJECT;
    for (int32_t i = 0; i < obj_count(k); i++) {
        obj_get(k, i, &r);
        change(&r);
        obj_put(k, i, &r);
    }
    return 0;
}

template <int K, bool Seek>
ScriptError st_warm(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[1];
    ObjectRecord r;
    ScriptError err = named_object(ctx, args, locals, kind(K), v, 1, &r, used);
    if (err) return err;
    // Both warm statements share this handler and differ only in the Seek flag passed here.
    // Warming a whole container passes 0, as the plain statement does.
    obj_warm(kind(K), &r, Seek);
    return 0;
}

template <int K>
ScriptError st_container_warm(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    const ObjKind *k = kind(K);
    ScriptValue v[1];
    PStringBuffer name;
    ScriptError err = named_args(ctx, args, locals, v, 1, name, used);
    if (err) return err;
    const int32_t ci = obj_find_container(k, name);
    if (ci < 0) return SERR_NO_OBJECT;
    ContainerRecord c;
    obj_get_container(k, ci, &c);
    // Members belong to a container by file id alone. A container without a file has nothing to
    // warm and the statement still succeeds; the test also keeps the id from being read through a
    // null pointer.
    for (int32_t i = 0; c.file && i < obj_count(k); i++) {
        if (obj_file_id_at(k, i) != static_cast<uint32_t>(c.file->id)) continue;
        ObjectRecord r;
        obj_get(k, i, &r);
        obj_warm(k, &r, 0);
    }
    return 0;
}

template <int K>
ScriptError st_lock(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    const ObjKind *k = kind(K);
    ScriptValue v[2];
    PStringBuffer name;
    ScriptError err = named_args(ctx, args, locals, v, 2, name, used);
    if (err) return err;
    if (val_type(&v[1]) != VAL_LOGIC) return SERR_BAD_ARGUMENT_TYPE;
    ObjectRecord r;
    if (obj_find_by_name(k, name, &r)) return SERR_NO_OBJECT;
    if (val_int(&v[1]))
        obj_lock(k, &r);
    else
        obj_unlock(k, &r);
    // The lock and unlock calls work on the local copy. Without this step the table would keep the
    // old lock state, which obj_memory_total and obj_reattach_member go by.
    obj_write_back(k, &r);
    return 0;
}

template <int K>
ScriptError st_container_lock(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    const ObjKind *k = kind(K);
    ScriptValue v[2];
    PStringBuffer name;
    ScriptError err = named_args(ctx, args, locals, v, 2, name, used);
    if (err) return err;
    if (val_type(&v[1]) != VAL_LOGIC) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t ci = obj_find_container(k, name);
    if (ci < 0) return SERR_NO_OBJECT;
    ContainerRecord c;
    obj_get_container(k, ci, &c);
    for (int32_t i = 0; c.file && i < obj_count(k); i++) {
        if (obj_file_id_at(k, i) != static_cast<uint32_t>(c.file->id)) continue;
        ObjectRecord r;
        obj_get(k, i, &r);
        // The same switch applies to each member of the file, and each record is stored by its
        // index before the next one is read.
        if (val_int(&v[1]))
            obj_lock(k, &r);
        else
            obj_unlock(k, &r);
        obj_put(k, i, &r);
    }
    return 0;
}

template <int K>
ScriptError st_sound(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[3];
    ObjectRecord r;
    ScriptError err = named_object(ctx, args, locals, kind(K), v, 3, &r, used);
    if (err) return err;
    if (val_type(&v[1]) != VAL_NUMBER || val_type(&v[2]) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    // The sound is played under the name stored in the record, not the one the script wrote. Both
    // numbers are passed on without a range check here.
    return obj_play_sound(kind(K), r.name, val_int(&v[1]), val_int(&v[2]));
}

// ---- order report and point test ----

template <int K>
ScriptError fn_order(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    const ObjKind *k = kind(K);
    ScriptValue v[2];
    ObjectRecord r;
    ScriptError err = named_object(ctx, args, locals, k, v, 2, &r, used);
    if (err) return err;
    if (val_type(&v[1]) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    const int32_t which = val_int(&v[1]);
    // The selector picks the report: 1 the frame count, 2 the current frame counted from one, 3
    // the current cel, 4 and 5 the numbers of cels and angles, 6 the highest heading, 7 the number
    // of views.
    if (which < 0 || which > 7) return SERR_NO_OBJECT;
    int32_t result = 0;  // which 0 has no report of its own
    ObjAnimEntry e;
    const bool has = r.file && obj_find_anim(k, &r, r.anim_name, &e);
    if (which == 1) result = r.frame_count;
    if (which == 2) result = r.frame + 1;
    if (which >= 3 && which <= 7) {
        // Without a current animation, 3 to 6 have nothing to report and fail, while 7 answers 0.
        // Reports 1 and 2 come from the record and need no animation.
        if (!has) {
            if (which != 7) return SERR_NO_OBJECT;
        } else {
            ObjAnim a;
            obj_read_anim(k, r.file, e.id, &a);
            // The views, and with them reports 4 to 7, may come from a shared animation. The frame
            // table for report 3 is always read from the member's own.
            const ResourceId views = a.shared ? a.shared : e.id;
            ObjAnim va = a;
            if (a.shared) obj_read_anim(k, r.file, a.shared, &va);
            // Starting at -1 makes the maxima work for numbers that begin at zero: views with cels
            // 0, 1 and 2 end at 2, and report 4 adds one to give 3.
            int32_t cels = -1, angles = -1, heading = -1;
            for (int32_t i = 0; i < va.view_count; i++) {
                PoseView pv;
                obj_read_view(k, r.file, views, i, &pv);
                if (pv.cel > cels) cels = pv.cel;
                if (pv.angle > angles) angles = pv.angle;
                if (pv.heading > heading) heading = pv.heading;
            }
            switch (which) {
            // The cel is given as the table stores it, one higher than the cel number in the
            // matching view. A frame outside 0 to 255 has no entry and gives 0.
            case 3: result = r.frame >= 0 && r.frame <= 255 ? a.cels[r.frame] : 0; break;
            case 4: result = va.view_count ? cels + 1 : -1; break;
            case 5: result = va.view_count ? angles + 1 : -1; break;
            case 6: result = va.view_count ? heading : -1; break;
            case 7: result = va.view_count; break;
            }
        }
    }
    val_set(out, VAL_NUMBER, result);
    return 0;
}

template <int K>
ScriptError fn_point_in(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    const ObjKind *k = kind(K);
    ScriptValue v[2];
    ObjectRecord r;
    ScriptError err = named_object(ctx, args, locals, k, v, 2, &r, used);
    if (err) return err;
    if (val_type(&v[1]) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    const Point p = prim_long_to_point(val_int(&v[1]));
    DrawItem item;
    // The order matters: the rectangle in the item is read only if the item could be made. An
    // object that yields no draw item is simply not hit.
    bool hit = obj_make_draw_item(k, &r, &item, 0) && prim_point_in_rect(&item.screen, p);
    // A true-3D item has no 2D size: its screen rectangle is the test.
    if (hit && !item.true_3d) {
        // The rectangle is the cheap first test. Only a point inside it costs fetching the sprite
        // and testing against its scaled shape, and the sprite is given back right after.
        MemHandle sprite = obj_get_resource(k, r.file, item.sprite, sprite_services.check_resource);
        hit = sprite_services.hit_test_scaled(sprite, item.position, item.size_height, item.size_width, p) != 0;
        obj_release_resource(k, r.file, item.sprite);
    }
    val_set(out, VAL_LOGIC, hit);
    return 0;
}

// The two script codes of one handler, the actor's first. The order in the braces decides which
// kind answers to which code.
struct Codes {
    int16_t actor, prop;
};

template <int K>
void register_kind() {
    // K is fixed for each instantiation, so one list of pairs serves both kinds, and each call
    // registers only its own half.
    auto pick = [](Codes c) { return K == OBJ_ACTORS ? c.actor : c.prop; };
    coma_register_statement(pick({12013, 12056}), st_open_file<K>);
    coma_register_statement(pick({12014, 12057}), st_close_file<K>);
    coma_register_statement(pick({12075, 12076}), st_instance<K>);
    coma_register_statement(pick({12093, 12094}), st_delete<K>);
    coma_register_statement(pick({12015, 12054}), st_edit<K, true>);
    coma_register_statement(pick({12047, 12058}), st_edit<K, false>);
    coma_register_statement(pick({12016, 12055}), st_send<K, true>);
    coma_register_statement(pick({12048, 12059}), st_send<K, false>);
    funx_register_function(pick({20084, 20088}), fn_send<K, true>);
    funx_register_function(pick({20087, 20089}), fn_send<K, false>);
    funx_register_function(pick({20012, 20031}), fn_count<K, true>);
    funx_register_function(pick({20029, 20033}), fn_count<K, false>);
    funx_register_function(pick({20013, 20032}), fn_index<K, true>);
    funx_register_function(pick({20030, 20034}), fn_index<K, false>);
    funx_register_function(pick({20023, 20024}), fn_exists<K>);
    coma_register_statement(pick({12104, 12105}), st_hide<K>);
    coma_register_statement(pick({12085, 12086}), st_warm<K, false>);
    coma_register_statement(pick({12116, 12117}), st_warm<K, true>);
    // The higher code is the actor's here, unlike in most pairs, and the same holds for the
    // container lock below. Putting the numbers in ascending order would swap the kinds.
    coma_register_statement(pick({12088, 12087}), st_container_warm<K>);
    coma_register_statement(pick({12107, 12108}), st_lock<K>);
    coma_register_statement(pick({12110, 12109}), st_container_lock<K>);
    coma_register_statement(pick({12121, 12122}), st_sound<K>);
    funx_register_function(pick({20131, 20132}), fn_order<K>);
    funx_register_function(pick({20039, 20040}), fn_point_in<K>);
}

}  // namespace

void obj_register_handlers(const ObjKind *k) {
    // Turns the index known at run time into the template argument. It has to be called once for
    // each kind, and an index other than OBJ_ACTORS is taken as props.
    if (k->index == OBJ_ACTORS)
        register_kind<OBJ_ACTORS>();
    else
        register_kind<OBJ_PROPS>();
}
