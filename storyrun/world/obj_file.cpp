// Opening and closing cast and shop files, building, copying and removing
// actor and prop records, and the steps of the end of a title.
#include <cstring>
#include <vector>

#include "coma_hooks.h"
#include "host/bytes.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/puti.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "runt.h"
#include "runt_areas.h"
#include "world/obj.h"
#include "world/obj_parse.h"
#include "idle_math.h"
#include "world/world_hooks.h"

namespace {

// Copies a 16-byte name field, whose first byte is the length and which leaves 15 bytes for text.
// A stored length above 15 is cut to 15, so that readers who go by the length byte stay inside the
// field.
void copy_name(uint8_t *out, const uint8_t *in) {
    std::memcpy(out, in, 16);
    if (out[0] > 15) out[0] = 15;
}

// Builds a name field from a C string: "None" becomes the length 4, its four letters and eleven
// zero bytes. The text must have at most 15 characters, because nothing here shortens it.
void set_name(uint8_t *out, const char *text) {
    std::memset(out, 0, 16);
    out[0] = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(out + 1, text, out[0]);
}

// A resource's data, locked while in scope.
struct Locked {
    // The destructor ends the lock but not the hold on the resource. Users therefore put a Locked
    // in a block of its own: the lock ends at the closing brace, before obj_release_resource gives
    // the resource back. The pointer must not be used after that brace.
    MemHandle h;
    const uint8_t *p;
    int32_t size;
    explicit Locked(MemHandle handle)
        : h(handle), p(static_cast<const uint8_t *>(mem_lock_handle(handle))), size(mem_handle_size(handle)) {}
    ~Locked() { mem_unlock_handle(h); }
};

bool set_is_open(SetRecord *set) {
    // The caller's record is filled whatever the answer, so both users can read the set's name
    // from it after a true result.
    runt_get_set(set);
    return set->open != 0;
}

void place_at_star(ObjectRecord *r) {
    SetRecord set;
    // The record changes only when a set is open, it is the set the record names, and the star is
    // found on it. Otherwise the placement and is3d keep the values they had.
    if (!set_is_open(&set) || !obj_same_name(r->set_name, set.name)) return;
    int32_t x = 0, y = 0, z = 0;
    if (world_scene.scen_find_star(r->star_name, &x, &y, &z) == 0) {
        r->placement.x = x, r->placement.y = y, r->placement.z = z;
        r->is3d = 1;
    }
}

void end_walk_and_loops(const ObjKind *k, const ObjectRecord *r) {
    if (k->walks) idle_stop_walk(r->name);
    uint8_t word[16];
    set_name(word, k->loop_word);
    idle_stop_loop(word, r->name);
}

// The steps that take a member out without messages: its walk and loops
// end, its locks, its own hold on the member resource and its colour node
// go.
void take_down(const ObjKind *k, ObjectRecord *r) {
    // Works on the caller's copy and leaves the row in the table. The callers here either remove
    // the row afterwards or, at the end of a title, set the whole table's count to zero.
    end_walk_and_loops(k, r);
    obj_unlock(k, r);
    // Gives back the one hold that obj_init_record, obj_make_instance or obj_reattach_member took
    // for this record. It goes through the record's file, so the file must still be open.
    obj_release_resource(k, r->file, r->member_id);
    if (r->node >= 0) glut_free_node(r->node);
    r->node = -1;
}

void release_header_and_close(const ObjKind *k, VirtualFile *f) {
    // Everything that depends on the file goes before the file does: its sound, the hold on the
    // header (resource 0) that was kept while the container was open, and its scripts. A failed
    // close is fatal.
    obj_stop_file_sound(k, f);
    obj_release_resource(k, f, 0);
    runt_drop_file_scripts(f);
    ResultCode r = virt_close_file(f);
    if (r) obj_fatal(k, r, __LINE__);
}

}  // namespace

// Returns the number of animations the member has, not the number written. With max 1 and five
// animations it fills out[0] and returns 5, so a caller must bound its own loop by both numbers.
int32_t obj_anim_entries(const ObjKind *k, const ObjectRecord *r, ObjAnimEntry *out, int32_t max) {
    MemHandle h = obj_get_resource(k, r->file, r->member_id, k->check_member);
    int32_t n = 0;
    {
        Locked m(h);
        ObjMemberInfo info;
        obj_parse_member(m.p, m.size, &info);
        n = info.anim_count;
        for (int32_t i = 0; i < n && i < max; i++) obj_parse_member_anim(m.p, m.size, i, &out[i]);
    }
    obj_release_resource(k, r->file, r->member_id);
    return n;
}

bool obj_find_anim(const ObjKind *k, const ObjectRecord *r, const PString *name, ObjAnimEntry *out) {
    MemHandle h = obj_get_resource(k, r->file, r->member_id, k->check_member);
    bool found = false;
    {
        Locked m(h);
        ObjMemberInfo info;
        obj_parse_member(m.p, m.size, &info);
        for (int32_t i = 0; i < info.anim_count && !found; i++) {
            // Each entry is parsed straight into the caller's record, and the loop stops at the
            // first name that matches. After a false result the record may hold the last entry
            // that was tried, so it is of use only after true.
            obj_parse_member_anim(m.p, m.size, i, out);
            found = obj_same_name(out->name, name);
        }
    }
    obj_release_resource(k, r->file, r->member_id);
    return found;
}

void obj_read_anim(const ObjKind *k, VirtualFile *f, ResourceId id, ObjAnim *out) {
    MemHandle h = obj_get_resource(k, f, id, k->check_anim);
    {
        Locked a(h);
        obj_parse_anim(a.p, a.size, out);
    }
    obj_release_resource(k, f, id);
}

void obj_read_view(const ObjKind *k, VirtualFile *f, ResourceId id, int32_t i, PoseView *out) {
    MemHandle h = obj_get_resource(k, f, id, k->check_anim);
    {
        Locked a(h);
        obj_parse_view(a.p, a.size, i, out);
    }
    obj_release_resource(k, f, id);
}

void obj_set_anim(const ObjKind *k, VirtualFile *file, ResourceId anim_id, ObjectRecord *r) {
    ObjAnim a;
    obj_read_anim(k, file, anim_id, &a);
    // Rewinds the record to the first frame and takes flags, length and timing from the animation,
    // without the three bits that track a running animation. The animation's name is left to the
    // caller, and so is storing the record in the table.
    r->start = 0;
    r->frame = 0;
    r->anim_flags = a.flags & ~(OBJ_ANIM_ENDED | OBJ_ANIM_STARTED | OBJ_ANIM_END_NOTICE);
    r->frame_count = a.frame_count;
    r->frame_time = a.frame_time;
}

void obj_init_record(const ObjKind *k, VirtualFile *file, ResourceId member_id, ObjectRecord *out) {
    ObjectRecord &r = *out;
    std::memset(&r, 0, sizeof r);
    r.file = file;
    r.member_id = member_id;
    MemHandle h = obj_get_resource(k, file, member_id, k->check_member);  // held for the record's life
    r.turn = k->walks ? 16 : 0;
    r.speed = 4;
    r.order = -1;
    r.scale = 1000;
    r.ink = 8;
    {
        Locked m(h);
        ObjMemberInfo info;
        obj_parse_member(m.p, m.size, &info);
        r.world_size = info.world_size;
        r.script = info.script;
        // These names must be in the record before place_at_star runs, since it compares the set
        // name and looks up the star name.
        std::memcpy(r.name, info.name, 16);
        std::memcpy(r.set_name, info.set_name, 16);
        std::memcpy(r.star_name, info.star_name, 16);
    }
    r.identity = virt_next_unique_id();
    set_name(r.owner, "None");
    place_at_star(&r);
    // Only the first animation is wanted, as the one a new member starts with, so one entry of
    // room is enough. A member without animations gets the name "None", and its frame fields stay
    // zero.
    ObjAnimEntry first[1];
    if (obj_anim_entries(k, &r, first, 1) > 0) {
        copy_name(r.anim_name, first[0].name);
        obj_set_anim(k, file, first[0].id, &r);
    } else {
        set_name(r.anim_name, "None");
    }
    // The script is fetched and given back at once, so unlike the member resource it is not held
    // by the record.
    obj_get_resource(k, file, r.script, rsrc_accept_any);
    obj_release_resource(k, file, r.script);
    r.transform = GLUT_IDENTITY;
    int32_t screen = -1;
    ColorTransform *unused = nullptr;
    // The record says LIGHT_DEFAULT while its node hangs under the screen's group.
    // obj_reattach_member makes the same translation when it builds the node again.
    coma_get_light_group(LIGHT_SCREEN, &screen, &unused);
    r.node = glut_new_node(screen, &r.transform);
    r.light_group = LIGHT_DEFAULT;
    r.isfacer = 1;
}

ScriptError obj_open_file(const ObjKind *k, const PString *name) {
    PStringBuffer path;
    // The search gets a writable copy of the name, and the file is then opened by what that buffer
    // holds after the search.
    std::memcpy(path, name, static_cast<size_t>(name[0]) + 1);
    ScriptError err = runt_find_file(path, k->file_type);
    if (err) return err;
    VirtualFile *f = nullptr;
    ResultCode r = virt_open_file(path, &f);
    if (r) obj_fatal(k, r, __LINE__);
    MemHandle h = nullptr;
    r = virt_get_resource(f, 0, &h, k->check_container);
    if (r == ERR_BAD_VERSION) {
        // A header of another version: the file closes and the script is
        // told, as for any old title file. The refused header leaves the
        // cache too, so that a second open checks it again.
        virt_release_and_drop(f, 0);
        virt_close_file(f);
        return SERR_OLD_FILE_VERSION;
    }
    if (r) obj_fatal(k, r, __LINE__);
    ContainerRecord c;
    c.file = f;
    int32_t n = 0;
    // The member ids are copied out under the lock, so the header is already unlocked when the
    // records are built. Its hold is kept on purpose: release_header_and_close gives it back.
    std::vector<ResourceId> members;
    {
        Locked hdr(h);
        ObjHeaderInfo info;
        obj_parse_header(hdr.p, hdr.size, &info);
        c.script = info.script;
        std::memcpy(c.name, info.name, 16);
        n = info.count;
        for (int32_t i = 0; i < n; i++) members.push_back(obj_parse_header_member(hdr.p, hdr.size, i));
    }
    obj_get_resource(k, f, c.script, rsrc_accept_any);
    obj_release_resource(k, f, c.script);
    obj_append_container(k, &c);
    obj_reserve(k, n);
    for (ResourceId id : members) {
        ObjectRecord m;
        obj_init_record(k, f, id, &m);
        obj_append(k, &m);
    }
    // The messages go last because a send looks up both the member and its container in the
    // tables. An error from a handler is returned with the file open and its records in place.
    return obj_send_open_messages(k, f);
}

ScriptError obj_close_file(const ObjKind *k, const PString *container_name) {
    int32_t ci = obj_find_container(k, container_name);
    if (ci < 0) return SERR_NO_OBJECT;
    ContainerRecord c;
    obj_get_container(k, ci, &c);
    if (!c.file) return SERR_NO_OBJECT;
    // The id is saved before any handler runs. A close handler may itself close this file, and
    // then the pointer in the record can no longer be used, while the id can still be looked up.
    const int32_t id = c.file->id;
    ScriptError err = obj_send_close_messages(k, c.file);
    if (err) return err;
    VirtualFile *f = nullptr;
    // If the file is gone, a handler has closed it and nothing is left to do, which counts as
    // success.
    if (!virt_find_file(id, &f)) return 0;
    ci = obj_find_container_of(k, static_cast<uint32_t>(id));
    if (ci < 0) return SERR_NO_OBJECT;
    // The index stays put after a removal, because another row takes the freed place. With three
    // rows, of which 1 and 2 belong to the file, row 1 is removed twice and the loop ends at a
    // count of 1.
    for (int32_t i = 0; i < obj_count(k);) {
        if (obj_file_id_at(k, i) != static_cast<uint32_t>(id)) {
            i++;
            continue;
        }
        ObjectRecord r;
        obj_get(k, i, &r);
        take_down(k, &r);
        obj_remove(k, i);
    }
    release_header_and_close(k, f);
    obj_remove_container(k, obj_find_container_of(k, static_cast<uint32_t>(id)));
    rave_services.raise_redraw_level(2);
    return 0;
}

ScriptError obj_make_instance(const ObjKind *k, const PString *name, const PString *new_name) {
    ObjectRecord r;
    if (obj_find_by_name(k, name, &r)) return SERR_NO_OBJECT;
    if (new_name[0] > 15) return SERR_STRING_TOO_LONG;
    ObjectRecord other;
    // A name already in use is no error: the call succeeds without making a copy or sending a
    // message.
    if (obj_find_by_name(k, new_name, &other) == 0) return 0;
    // The whole field is cleared first, so no letters of a longer source name remain behind the
    // new one. Name fields are also compared over all 16 bytes when a remembered chain is matched.
    std::memset(r.name, 0, 16);
    std::memcpy(r.name, new_name, static_cast<size_t>(new_name[0]) + 1);
    r.identity = virt_next_unique_id();
    // The rest of the record comes from the source, but its lock and last sprite belong to the
    // source alone, so the copy starts without them.
    r.last_sprite = 0;
    r.locked = 0;
    obj_get_resource(k, r.file, r.member_id, k->check_member);  // the instance's own hold
    int32_t parent = -1;
    ColorTransform *unused = nullptr;
    if (r.light_group != LIGHT_DEFAULT) coma_get_light_group(r.light_group, &parent, &unused);
    r.node = glut_new_node(parent, &r.transform);
    obj_append(k, &r);
    return obj_message_to_member(k, r.name, k->open_member);
}

ScriptError obj_delete(const ObjKind *k, const PString *name) {
    ScriptError err = obj_message_to_member(k, name, k->close_member);
    if (err) return err;
    // The row is looked for only after the close message, since the handler may have added or
    // removed rows. If it has removed this member, the answer is SERR_NO_OBJECT.
    const int32_t n = obj_count(k);
    ObjectRecord r;
    int32_t i = 0;
    for (; i < n; i++) {
        obj_get(k, i, &r);
        if (obj_same_name(r.name, name)) break;
    }
    if (i >= n) return SERR_NO_OBJECT;
    take_down(k, &r);
    obj_remove(k, i);
    rave_services.raise_redraw_level(2);
    return 0;
}

void obj_place_on_set(const ObjKind *k) {
    SetRecord set;
    if (!set_is_open(&set)) return;
    for (int32_t i = 0; i < obj_count(k); i++) {
        ObjectRecord r;
        obj_get(k, i, &r);
        // Moves only records that are already 3D and name the open set, whereas place_at_star can
        // also turn a record 3D. If the star is missing, the row is not written.
        if (!r.is3d || !obj_same_name(r.set_name, set.name)) continue;
        int32_t x = 0, y = 0, z = 0;
        if (world_scene.scen_find_star(r.star_name, &x, &y, &z) == 0) {
            r.placement.x = x, r.placement.y = y, r.placement.z = z;
            obj_put(k, i, &r);
        }
    }
}

void obj_dispose_member(const ObjKind *k, ObjectRecord *r) { take_down(k, r); }

void obj_reattach_container(const ObjKind *k, int32_t i) {
    ContainerRecord c;
    obj_get_container(k, i, &c);
    // Takes the hold on the header that obj_open_file would have left, so that the later release
    // in release_header_and_close has its counterpart. The record's file must already be the open
    // one.
    obj_get_resource(k, c.file, 0, k->check_container);   // held while the container is open
}

void obj_reattach_member(const ObjKind *k, int32_t i) {
    ObjectRecord r;
    obj_get(k, i, &r);
    int32_t parent = -1;
    ColorTransform *unused = nullptr;
    coma_get_light_group(r.light_group == LIGHT_DEFAULT ? int16_t{LIGHT_SCREEN} : r.light_group, &parent, &unused);
    r.node = glut_new_node(parent, &r.transform);
    obj_get_resource(k, r.file, r.member_id, k->check_member);   // held for the record's life
    r.identity = virt_next_unique_id();
    r.start = static_cast<int32_t>(puti_get_ticks());
    // Nothing of it is on the screen yet; warm resources are taken again.
    r.last_sprite = 0;
    // The flag says the member was locked, but the lock must be taken anew. It is cleared first,
    // so obj_lock starts from an unlocked record, and the row is stored once all fields are
    // renewed.
    const bool relock = r.locked == 1;
    r.locked = 0;
    if (relock) obj_lock(k, &r);
    obj_put(k, i, &r);
}

void obj_close_container_file(const ObjKind *k, const ContainerRecord *c) {
    if (c->file) release_header_and_close(k, c->file);
}

void obj_end_title_close_messages(const ObjKind *k) {
    for (int32_t i = 0; i < obj_container_count(k); i++) {
        ContainerRecord c;
        obj_get_container(k, i, &c);
        // The result is dropped, so an error in one container's handlers does not keep the others
        // from getting their messages.
        if (c.file) obj_send_close_messages(k, c.file);
    }
}

void obj_end_title_dispose_members(const ObjKind *k) {
    // The count can be read once, because take_down removes no rows; the table is emptied in one
    // step below. This must run before the containers close, as the members give back their
    // resources through those files.
    const int32_t n = obj_count(k);
    for (int32_t i = 0; i < n; i++) {
        ObjectRecord r;
        obj_get(k, i, &r);
        take_down(k, &r);
    }
    if (runt_state_open()) (k->index == OBJ_ACTORS ? runt_state.actors : runt_state.props).count = 0;
    obj_state(k)->last_hit = 0;
}

void obj_end_title_close_containers(const ObjKind *k) {
    const int32_t n = obj_container_count(k);
    for (int32_t i = 0; i < n; i++) {
        ContainerRecord c;
        obj_get_container(k, i, &c);
        obj_close_container_file(k, &c);
    }
    if (runt_state_open()) (k->index == OBJ_ACTORS ? runt_state.casts : runt_state.shops).count = 0;
}

void *obj_list_scripts(const ObjKind *k) {
    const int32_t containers = obj_container_count(k), members = obj_count(k);
    const int32_t total = containers + members;
    // The block starts with a 4-byte count, followed by 28 bytes per entry: file id, script and
    // depth at 0, 4 and 8, and the name at 12. One container with two members makes three entries
    // and 88 bytes. The caller receives the block and has to dispose of it.
    uint8_t *block = static_cast<uint8_t *>(mem_new_pointer(4 + 28 * total));
    le_store_i32(block, total);
    int32_t written = 0;
    auto put = [&](int32_t file_id, ResourceId script, int32_t depth, const uint8_t *name) {
        if (written >= total) obj_fatal(k, ERR_LOGIC, __LINE__);
        uint8_t *e = block + 4 + 28 * written++;
        le_store_i32(e, file_id);
        le_store_i32(e + 4, script);
        le_store_i32(e + 8, depth);
        std::memcpy(e + 12, name, 16);
    };
    for (int32_t ci = 0; ci < containers; ci++) {
        ContainerRecord c;
        obj_get_container(k, ci, &c);
        const uint32_t id = c.file ? static_cast<uint32_t>(c.file->id) : 0;
        put(static_cast<int32_t>(id), c.script, 0, c.name);
        for (int32_t i = 0; i < members; i++) {
            if (obj_file_id_at(k, i) != id) continue;
            ObjectRecord r;
            obj_get(k, i, &r);
            put(static_cast<int32_t>(id), r.script, 1, r.name);
        }
    }
    // Each member must have been listed under exactly one container. A member whose file belongs
    // to no container would leave the count short, and that is fatal.
    if (written != total) obj_fatal(k, ERR_LOGIC, __LINE__);
    return block;
}

int32_t obj_memory_total(const ObjKind *k) {
    if (!runt_state_open()) return 0;
    auto measure = [&](VirtualFile *f, ResourceId id, ResourceCheckProc check) {
        MemHandle h = obj_get_resource(k, f, id, check);
        int32_t n = mem_handle_size(h);
        obj_release_resource(k, f, id);
        return n;
    };
    // The sum goes by use, not by distinct resource: two instances of one member add its size
    // twice, and so does a sprite that two views share.
    int32_t total = mem_handle_size(runt_table_handle(k->container_slot)) +
                    mem_handle_size(runt_table_handle(k->member_slot));
    for (int32_t i = 0; i < obj_container_count(k); i++) {
        ContainerRecord c;
        obj_get_container(k, i, &c);
        if (c.file) total += measure(c.file, 0, k->check_container);
    }
    for (int32_t i = 0; i < obj_count(k); i++) {
        ObjectRecord r;
        obj_get(k, i, &r);
        if (!r.file) continue;
        total += measure(r.file, r.member_id, k->check_member);
        // Scripts, animations, sounds and sprites are added only for locked members; the others
        // count with their member resource alone.
        if (!r.locked) continue;
        total += measure(r.file, r.script, rsrc_accept_any);
        ObjAnimEntry entries[64];
        const int32_t n = obj_anim_entries(k, &r, entries, 64);
        for (int32_t e = 0; e < n && e < 64; e++) {
            total += measure(r.file, entries[e].id, k->check_anim);
            ObjAnim a;
            obj_read_anim(k, r.file, entries[e].id, &a);
            if (a.sound) total += measure(r.file, a.sound, wave_check_sound);
            const ResourceId views = a.shared ? a.shared : entries[e].id;
            ObjAnim v = a;
            if (a.shared) obj_read_anim(k, r.file, a.shared, &v);
            for (int32_t j = 0; j < v.view_count; j++) {
                PoseView pv;
                obj_read_view(k, r.file, views, j, &pv);
                total += measure(r.file, pv.sprite, sprite_services.check_resource);
            }
        }
    }
    return total;
}

ScriptError obj_name_by_id(const ObjKind *k, int32_t identity, PString *out) {
    // An identity lasts only as long as its record stays attached: obj_reattach_member hands out a
    // new one, and an instance gets its own. If none matches, the output is left untouched.
    for (int32_t i = 0; i < obj_count(k); i++) {
        if (obj_identity_at(k, i) != identity) continue;
        ObjectRecord r;
        obj_get(k, i, &r);
        std::memcpy(out, r.name, static_cast<size_t>(r.name[0]) + 1);
        return 0;
    }
    return SERR_NO_OBJECT;
}

bool obj_cd_file(const ObjKind *k, uint8_t *path_out) {
    for (int32_t i = 0; i < obj_container_count(k); i++) {
        ContainerRecord c;
        obj_get_container(k, i, &c);
        if (c.file && runt_file_on_mounted_cd(c.file)) {
            std::memcpy(path_out, c.file->star.path, static_cast<size_t>(c.file->star.path[0]) + 1);
            return true;
        }
    }
    return false;
}

int16_t obj_pick_view(const ObjKind *k, const ObjectRecord *r, int32_t angle, PoseView *out) {
    ObjAnimEntry e;
    if (!r->file || !obj_find_anim(k, r, r->anim_name, &e)) return 0;
    // A frame outside the table (a restored record, a plug-in's argument)
    // has no cel and so no view.
    if (r->frame < 0 || r->frame > 255) return 0;
    ObjAnim a;
    obj_read_anim(k, r->file, e.id, &a);
    // The frame table counts cels from one and the views count from zero: an entry of 5 looks for
    // views with cel 4. An entry of 0 becomes -1.
    const int32_t wanted = a.cels[r->frame] - 1;
    const ResourceId views = a.shared ? a.shared : e.id;
    // The views may sit in another animation's resource, which a nonzero `shared` names. It stays
    // locked for the whole search, so the views are not fetched one by one as obj_read_view would
    // do.
    MemHandle h = obj_get_resource(k, r->file, views, k->check_anim);
    int32_t best = -1, best_diff = 0;
    {
        Locked v(h);
        ObjAnim table;
        obj_parse_anim(v.p, v.size, &table);
        for (int32_t i = 0; i < table.view_count; i++) {
            PoseView pv;
            obj_parse_view(v.p, v.size, i, &pv);
            if (pv.cel != wanted) continue;
            const int32_t diff = idle_angle_diff(pv.heading, angle);
            if (best >= 0 && diff >= best_diff) continue;  // the earlier view wins a tie
            best = i, best_diff = diff;
            *out = pv;
            if (diff == 0) break;
        }
    }
    obj_release_resource(k, r->file, views);
    return best >= 0;
}
