// Warming, locking and the member sound of actors and props.
#include <cstring>

#include "platform/err.h"
#include "platform/puti.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "platform/wave.h"
#include "world/obj.h"

namespace {

// Walks the resources a member draws on and gets or releases them through obj_get_resource and
// obj_release_resource. Warming gets and releases each one at once, while locking keeps its holds
// until obj_unlock makes the same walk over the same record. The member sound lives in ObjState,
// one slot for each kind: obj_play_sound fills or reuses it, and obj_sound_upkeep empties it once
// the voice has ended.
enum : int32_t { LOCK_ROOM = 409600, MAX_ANIMS = 256 };

// Calls fn(file, id, check) for the member's script, each animation, each
// animation's sound and the sprites of its views (only the first view's
// with first_view_only).
template <typename Fn>
void for_each_resource(const ObjKind *k, const ObjectRecord *r, bool first_view_only, Fn fn) {
    if (!r->file) return;
    fn(r->script, rsrc_accept_any);
    // The buffer is static, so fn must not start the same walk again from inside.
    static ObjAnimEntry entries[MAX_ANIMS];
    const int32_t n = obj_anim_entries(k, r, entries, MAX_ANIMS);
    for (int32_t e = 0; e < n && e < MAX_ANIMS; e++) {
        const ResourceId id = entries[e].id;
        ObjAnim a;
        obj_read_anim(k, r->file, id, &a);
        fn(id, k->check_anim);
        if (a.sound) fn(a.sound, wave_check_sound);
        // An animation that names a shared one takes its view count and views from there, while
        // its own id and sound are still passed on.
        const ResourceId views = a.shared ? a.shared : id;
        ObjAnim v = a;
        if (a.shared) obj_read_anim(k, r->file, a.shared, &v);
        const int32_t count = first_view_only && v.view_count > 0 ? 1 : v.view_count;
        for (int32_t j = 0; j < count; j++) {
            PoseView pv;
            obj_read_view(k, r->file, views, j, &pv);
            fn(pv.sprite, sprite_services.check_resource);
        }
    }
}

void drop_sound(ObjState *s) {
    // Stopped before it is released, so that no voice plays from a sound already given back.
    wave_stop_sound(&s->sound);
    wave_release_sound(&s->sound);
    s->sound_loaded = 0;
}

}  // namespace

void obj_warm(const ObjKind *k, const ObjectRecord *r, int16_t seek) {
    for_each_resource(k, r, seek != 0, [&](ResourceId id, ResourceCheckProc check) {
        obj_get_resource(k, r->file, id, check);
        obj_release_resource(k, r->file, id);
    });
}

void obj_lock(const ObjKind *k, ObjectRecord *r) {
    // Locks do not nest: a second call takes no further holds, so one unlock is enough.
    if (r->locked) return;
    int16_t fits = 0;
    ResultCode rc = virt_reserve_memory(LOCK_ROOM, &fits);
    if (rc) obj_fatal(k, rc, __LINE__);
    // Too little room is no error: locked stays 0 and a later obj_unlock does nothing.
    if (!fits) return;
    for_each_resource(k, r, false,
                      [&](ResourceId id, ResourceCheckProc check) { obj_get_resource(k, r->file, id, check); });
    r->locked = 1;
}

void obj_unlock(const ObjKind *k, ObjectRecord *r) {
    if (r->locked != 1) return;
    for_each_resource(k, r, false, [&](ResourceId id, ResourceCheckProc) { obj_release_resource(k, r->file, id); });
    r->locked = 0;
}

ScriptError obj_play_sound(const ObjKind *k, const PString *name, int32_t volume, int32_t pan) {
    ObjectRecord r;
    if (obj_find_by_name(k, name, &r) || !r.file) return SERR_NO_OBJECT;
    ObjAnimEntry e;
    if (!obj_find_anim(k, &r, r.anim_name, &e)) return SERR_NO_OBJECT;
    ObjAnim a;
    obj_read_anim(k, r.file, e.id, &a);
    if (!a.sound) return SERR_NO_OBJECT;
    ObjState *s = obj_state(k);
    // Playing the same sound of the same file again skips the load; a different one must drop the
    // old first, as the slot holds one.
    if (!(s->sound_loaded && s->sound.file == r.file && s->sound.id == a.sound)) {
        if (s->sound_loaded) drop_sound(s);
        std::memset(&s->sound, 0, sizeof s->sound);
        uint8_t sound_name[16];
        sound_name[0] = static_cast<uint8_t>(std::strlen(k->sound_name));
        std::memcpy(sound_name + 1, k->sound_name, sound_name[0]);
        wave_load_sound(r.file, a.sound, sound_name, &s->sound);
        s->sound_loaded = 1;
    }
    wave_set_volume(&s->sound, static_cast<int16_t>(volume < 0 ? 0 : volume > 255 ? 255 : volume));
    wave_set_pan(&s->sound, static_cast<int16_t>(pan < 0 ? 0 : pan > 255 ? 255 : pan));
    wave_play_voice(&s->sound);
    if (!(r.anim_flags & (OBJ_ANIM_STARTED | OBJ_ANIM_ENDED)) && r.frame_time > 0) {
        // The animation runs in step with its sound.
        r.anim_flags |= OBJ_ANIM_STARTED;
        r.start = puti_get_ticks();
        r.frame = 0;
        // Stores at the index obj_find_by_name left in last_hit above.
        obj_write_back(k, &r);
    }
    return 0;
}

void obj_sound_upkeep(const ObjKind *k) {
    ObjState *s = obj_state(k);
    if (s->sound_loaded && !wave_is_playing(&s->sound)) drop_sound(s);
}

void obj_stop_file_sound(const ObjKind *k, VirtualFile *f) {
    ObjState *s = obj_state(k);
    if (s->sound_loaded && s->sound.file == f) drop_sound(s);
}
