// The member and container tables: the records' images one after another
// in the 'RUNT' record's table handles, with the counts beside them. Adding
// appends; removing moves the last record into the gap. A table's handle is
// locked only while a record is copied in or out.
#include <cstring>

#include "host/bytes.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/prim.h"
#include "platform/virt.h"
#include "runt.h"
#include "world/acto.h"
#include "world/obj.h"

// Lets one set of functions serve actors and props: the ObjKind row passed in gives the table
// slots, record size, name offset and serialisers. Callers work on copies, which obj_get unpacks
// from an image and obj_put packs back into it. Searches by name compare inside the locked images
// without unpacking them and leave the index in last_hit. obj_write_back stores at that index, so
// a find must come before it, with no removal or other find in between.
const ObjKind obj_kinds[2] = {
    {OBJ_ACTORS, 0, 1, 0x43415354 /*CAST*/, rsrc_check_cast, rsrc_check_acto, rsrc_check_pose, "Actor Script: ",
     "Cast Script: ", "Actor Message: ", "Cast Message: ", ", opencast()", ", openactor()", ", closeactor()",
     ", closecast()", "actor", true, ACTO_RECORD_SIZE, OBJ_NAME_OFFSET_ACTOR, "Acto", 4015, 4016, RUNT_CD_CAST,
     "Actor Sound", acto_record_to_bytes, acto_record_from_bytes},
    {OBJ_PROPS, 2, 3, 0x53484F50 /*SHOP*/, rsrc_check_shop, rsrc_check_prop, rsrc_check_view, "Prop Script: ",
     "Shop Script: ", "Prop Message: ", "Shop Message: ", ", openshop()", ", openprop()", ", closeprop()",
     ", closeshop()", "prop", false, PROP_RECORD_SIZE, OBJ_NAME_OFFSET_PROP, "Prop", 4061, 4062, RUNT_CD_SHOP,
     "Prop Sound", prop_record_to_bytes, prop_record_from_bytes},
};

namespace {

ObjState states[2];

// Indexed by the slots in obj_kinds: 0 actors, 1 casts, 2 props, 3 shops. runt_table_handle takes
// the same numbers, so the order must not change alone.
RuntTable *const tables[4] = {&runt_state.actors, &runt_state.casts, &runt_state.props, &runt_state.shops};
inline RuntTable *table(int slot) { return tables[slot]; }

// The image of record i, with the handle locked; unlock() after use.
uint8_t *lock_at(int slot, int32_t i, int32_t size) {
    // Records have no gaps: actor 3 starts at 3 x 258 = 774. The pointer is good only until the
    // handle is unlocked.
    return static_cast<uint8_t *>(mem_lock_handle(runt_table_handle(slot))) + static_cast<int64_t>(i) * size;
}
void unlock(int slot) { mem_unlock_handle(runt_table_handle(slot)); }

void check_index(const ObjKind *k, int slot, int32_t i) {
    if (i < 0 || i >= table(slot)->count) obj_fatal(k, ERR_LOGIC, __LINE__);
}

void grow(int slot, int32_t size, int32_t by) {
    RuntTable *t = table(slot);
    MemHandle h = runt_table_handle(slot);
    // Makes room only; the caller raises the count. With 10 actors and by = 4 the handle becomes
    // 14 x 258 = 3612 bytes.
    mem_resize_handle(h, (t->count + by) * size);
}

void remove_at(const ObjKind *k, int slot, int32_t i, int32_t size) {
    check_index(k, slot, i);
    RuntTable *t = table(slot);
    uint8_t *base = static_cast<uint8_t *>(mem_lock_handle(runt_table_handle(slot)));
    // The order of records changes: taking out 1 of 5 moves record 4 to index 1, so indexes kept
    // from before may name another record. The last record needs no move, and memcpy must not copy
    // onto itself.
    if (i != t->count - 1) std::memcpy(base + i * size, base + (t->count - 1) * size, static_cast<size_t>(size));
    unlock(slot);
    // Lowered before the resize, which works out the new size from it.
    t->count--;
    mem_resize_handle(runt_table_handle(slot), t->count * size);
}

}  // namespace

ObjState *obj_state(const ObjKind *k) { return &states[k->index]; }

void obj_fatal(const ObjKind *k, int16_t code, int32_t report) {
    // The module's name stands for the source in the fatal report, and the
    // report's number for the line.
    err_fatal(code, 0, k->module, report);
}

// Without open state the count is 0, so the searches below return -1 before they reach for a
// handle.
int32_t obj_count(const ObjKind *k) { return runt_state_open() ? table(k->member_slot)->count : 0; }
int32_t obj_container_count(const ObjKind *k) { return runt_state_open() ? table(k->container_slot)->count : 0; }

void obj_get(const ObjKind *k, int32_t i, ObjectRecord *out) {
    check_index(k, k->member_slot, i);
    k->from_bytes(lock_at(k->member_slot, i, k->record_size), out);
    unlock(k->member_slot);
}

void obj_put(const ObjKind *k, int32_t i, const ObjectRecord *r) {
    check_index(k, k->member_slot, i);
    k->to_bytes(r, lock_at(k->member_slot, i, k->record_size));
    unlock(k->member_slot);
}

void obj_reserve(const ObjKind *k, int32_t n) {
    // The count stays as it is; obj_append then fills the room without resizing for each member.
    if (n > 0) grow(k->member_slot, k->record_size, n);
}

void obj_append(const ObjKind *k, const ObjectRecord *r) {
    RuntTable *t = table(k->member_slot);
    // The room may have been reserved already (an open grows by all its
    // members at once); the handle never shrinks here.
    if (mem_handle_size(runt_table_handle(k->member_slot)) < (t->count + 1) * k->record_size)
        grow(k->member_slot, k->record_size, 1);
    // Raised first, because obj_put checks its index against the count.
    t->count++;
    obj_put(k, t->count - 1, r);
}

void obj_remove(const ObjKind *k, int32_t i) { remove_at(k, k->member_slot, i, k->record_size); }

void obj_get_container(const ObjKind *k, int32_t i, ContainerRecord *out) {
    check_index(k, k->container_slot, i);
    container_record_from_bytes(lock_at(k->container_slot, i, CONTAINER_RECORD_SIZE), out);
    unlock(k->container_slot);
}

void obj_append_container(const ObjKind *k, const ContainerRecord *r) {
    RuntTable *t = table(k->container_slot);
    grow(k->container_slot, CONTAINER_RECORD_SIZE, 1);
    // Written at index count directly, with no check_index, so here the count can rise after the
    // copy.
    container_record_to_bytes(r, lock_at(k->container_slot, t->count, CONTAINER_RECORD_SIZE));
    unlock(k->container_slot);
    t->count++;
}

void obj_remove_container(const ObjKind *k, int32_t i) {
    remove_at(k, k->container_slot, i, CONTAINER_RECORD_SIZE);
}

// Reads the id from the image alone, which spares unpacking the record and looking the file up.
uint32_t obj_file_id_at(const ObjKind *k, int32_t i) {
    check_index(k, k->member_slot, i);
    uint32_t id = obj_image_file_id(lock_at(k->member_slot, i, k->record_size));
    unlock(k->member_slot);
    return id;
}

int32_t obj_identity_at(const ObjKind *k, int32_t i) {
    check_index(k, k->member_slot, i);
    // The identity sits 4 bytes earlier in a prop's image.
    const int32_t at = k->index == OBJ_ACTORS ? 84 : 80;
    int32_t id = le_load_i32(lock_at(k->member_slot, i, k->record_size) + at);
    unlock(k->member_slot);
    return id;
}

int32_t obj_flags_at(const ObjKind *k, int32_t i) {
    check_index(k, k->member_slot, i);
    // The flags follow the turning step too, hence 60 for an actor and 56 for a prop.
    const int32_t at = k->index == OBJ_ACTORS ? 60 : 56;
    int32_t flags = le_load_i32(lock_at(k->member_slot, i, k->record_size) + at);
    unlock(k->member_slot);
    return flags;
}

namespace {

// obj_same_name in line: names spelled alike (the usual case) settle with
// one byte compare.
inline bool same_name(const uint8_t *a, const uint8_t *b) {
    // Byte 0 is the length, so names of different length never match, and two empty ones do. At
    // the first differing byte the whole names go to the compare without case.
    const uint8_t n = a[0];
    if (n != b[0]) return false;
    for (int i = 1; i <= n; i++)
        if (a[i] != b[i]) return prim_equal_nocase(a + 1, b + 1, n);
    return true;
}

}  // namespace

bool obj_same_name(const uint8_t *a, const uint8_t *b) { return same_name(a, b); }

namespace {

// The member of that name in the locked table at base (n records), the last
// hit tried first; -1 when none. Remembers a hit.
int32_t find_in_locked(const ObjKind *k, const uint8_t *base, int32_t n, const PString *name) {
    ObjState *s = obj_state(k);
    int32_t found = -1;
    // last_hit may be stale after a removal, so its range and its name are both checked before
    // use. When two members share a name, the remembered one wins over an earlier one.
    if (s->last_hit >= 0 && s->last_hit < n && same_name(base + s->last_hit * k->record_size + k->name_offset, name))
        found = s->last_hit;
    for (int32_t i = 0; found < 0 && i < n; i++)
        if (same_name(base + i * k->record_size + k->name_offset, name)) found = i;
    if (found >= 0) s->last_hit = found;
    return found;
}

}  // namespace

int32_t obj_find_index(const ObjKind *k, const PString *name) {
    const int32_t n = obj_count(k);
    if (n == 0) return -1;
    const uint8_t *base = static_cast<uint8_t *>(mem_lock_handle(runt_table_handle(k->member_slot)));
    const int32_t found = find_in_locked(k, base, n, name);
    unlock(k->member_slot);
    return found;
}

ScriptError obj_find_by_name(const ObjKind *k, const PString *name, ObjectRecord *out) {
    const int32_t i = obj_find_index(k, name);
    if (i < 0) return SERR_NO_OBJECT;
    obj_get(k, i, out);
    return 0;
}

int32_t obj_find_send_brief(const ObjKind *k, const PString *name, ObjSendBrief *out) {
    const int32_t n = obj_count(k);
    if (n == 0) return -1;
    const uint8_t *base = static_cast<uint8_t *>(mem_lock_handle(runt_table_handle(k->member_slot)));
    const int32_t found = find_in_locked(k, base, n, name);
    // out is filled only on a hit; on -1 the caller's brief is untouched.
    if (found >= 0) {
        const uint8_t *p = base + found * k->record_size;
        out->file_id = obj_image_file_id(p);
        // The script id is at 14 in both images, since it comes before the turning step.
        out->script = le_load_i32(p + 14);
        std::memcpy(out->name, p + k->name_offset, 16);
        // The field has 16 bytes, so a length above 15 is cut to keep readers inside it.
        if (out->name[0] > 15) out->name[0] = 15;
    }
    unlock(k->member_slot);
    return found;
}

int32_t obj_find_container_brief(const ObjKind *k, uint32_t file_id, ResourceId *script, uint8_t *name) {
    const int32_t n = obj_container_count(k);
    if (n == 0) return -1;
    const uint8_t *base = static_cast<uint8_t *>(mem_lock_handle(runt_table_handle(k->container_slot)));
    int32_t found = -1;
    for (int32_t i = 0; found < 0 && i < n; i++)
        if (le_load_u32(base + i * CONTAINER_RECORD_SIZE) == file_id) found = i;
    if (found >= 0) {
        const uint8_t *p = base + found * CONTAINER_RECORD_SIZE;
        *script = le_load_i32(p + 8);
        std::memcpy(name, p + 12, 16);
        if (name[0] > 15) name[0] = 15;
    }
    unlock(k->container_slot);
    return found;
}

void obj_write_back(const ObjKind *k, const ObjectRecord *r) {
    ObjState *s = obj_state(k);
    // The target is the last find's index, not one passed in, so a find of this member must come
    // first.
    if (s->last_hit < 0 || s->last_hit >= obj_count(k)) obj_fatal(k, ERR_LOGIC, k->fatal_index);
    // The identity shows whether another find or a removal has put a different record at that
    // index since; a mismatch is fatal and guards against overwriting that member.
    if (obj_identity_at(k, s->last_hit) != r->identity) obj_fatal(k, ERR_LOGIC, k->fatal_identity);
    obj_put(k, s->last_hit, r);
}

int32_t obj_find_container(const ObjKind *k, const PString *name) {
    const int32_t n = obj_container_count(k);
    ContainerRecord c;
    for (int32_t i = 0; i < n; i++) {
        obj_get_container(k, i, &c);
        if (obj_same_name(c.name, name)) return i;
    }
    return -1;
}

int32_t obj_find_container_of(const ObjKind *k, uint32_t file_id) {
    const int32_t n = obj_container_count(k);
    for (int32_t i = 0; i < n; i++) {
        uint32_t id = le_load_u32(lock_at(k->container_slot, i, CONTAINER_RECORD_SIZE));
        unlock(k->container_slot);
        if (id == file_id) return i;
    }
    return -1;
}

MemHandle obj_get_resource(const ObjKind *k, VirtualFile *f, ResourceId id, ResourceCheckProc check) {
    MemHandle h = nullptr;
    // A null file becomes ERR_LOGIC without a call, so it is reported like a failed get.
    ResultCode r = f ? virt_get_resource(f, id, &h, check) : ResultCode{ERR_LOGIC};
    if (r) obj_fatal(k, r, __LINE__);
    return h;
}

void obj_release_resource(const ObjKind *k, VirtualFile *f, ResourceId id) {
    ResultCode r = f ? virt_release_resource(f, id) : ResultCode{ERR_LOGIC};
    if (r) obj_fatal(k, r, __LINE__);
}
