// The track table's records and their images: TrackRecord as the 564 bytes
// a saved game keeps, each SoundRef as 46 bytes, and the module's table of
// SoundRef blocks whose ids stand for the blocks in the images.
#include <cstring>
#include <map>
#include <memory>

#include "host/bytes.h"
#include "platform/mem.h"
#include "platform/prim.h"
#include "platform/virt.h"
#include "runt.h"
#include "world/soun.h"
#include "world/soun_internal.h"

namespace {

// The blocks of SoundRef records by id. A block stays at its address until
// it is freed, so that a channel may play its records meanwhile.
struct Blocks {
    // The array is owned here, while `ids` and `counts` are keyed by its start address.
    // soun_new_block and soun_free_block change all three maps together, so an entry in one has
    // its match in the others.
    std::map<uint32_t, std::unique_ptr<SoundRef[]>> by_id;
    std::map<const SoundRef *, uint32_t> ids;
    std::map<const SoundRef *, int32_t> counts;
    // Ids start at 1 because an image stores 0 for a null pointer.
    uint32_t next = 1;
};
Blocks &blocks() {
    static Blocks b;
    return b;
}

uint32_t file_id(const VirtualFile *f) { return f ? static_cast<uint32_t>(f->id) : 0; }

VirtualFile *file_of(uint32_t id) {
    VirtualFile *f = nullptr;
    if (id == 0 || !virt_find_file(static_cast<int32_t>(id), &f)) return nullptr;
    return f;
}

// Only the start address of a block is found; a pointer into the middle of one gives 0, just as
// null does.
uint32_t block_id(const SoundRef *p) {
    if (!p) return 0;
    auto at = blocks().ids.find(p);
    return at == blocks().ids.end() ? 0 : at->second;
}

SoundRef *block_of(uint32_t id) {
    auto at = blocks().by_id.find(id);
    return at == blocks().by_id.end() ? nullptr : at->second.get();
}

// Stored as 0xFFFFFFFF, so it differs from 0 (null) and from a position counted from 1.
enum : int32_t { NEXT_OUTSIDE = -1 };

}  // namespace

SoundRef *soun_new_block(int32_t count) {
    if (count <= 0) return nullptr;
    Blocks &b = blocks();
    std::unique_ptr<SoundRef[]> block(new SoundRef[static_cast<size_t>(count)]());
    SoundRef *p = block.get();
    uint32_t id = b.next++;
    // When the counter wraps, 0 is skipped so that no block gets the id that means null.
    if (b.next == 0) b.next = 1;
    b.by_id[id] = std::move(block);
    b.ids[p] = id;
    b.counts[p] = count;
    return p;
}

void soun_free_block(SoundRef *block) {
    if (!block) return;
    Blocks &b = blocks();
    auto at = b.ids.find(block);
    if (at == b.ids.end()) soun_fatal(ERR_LOGIC, __LINE__);
    // The id is copied out first, since erasing the entry makes the iterator unusable.
    const uint32_t id = at->second;
    b.ids.erase(at);
    b.counts.erase(block);
    b.by_id.erase(id);
}

int32_t soun_block_count(const SoundRef *block) {
    auto at = blocks().counts.find(block);
    return at == blocks().counts.end() ? 0 : at->second;
}

int32_t soun_live_blocks(void) { return static_cast<int32_t>(blocks().by_id.size()); }

// Pointers are written as ids, so the image holds no address. Order entry i lies at 48 + 2 * i,
// which puts entry 3 at byte 54.
void soun_track_to_image(const TrackRecord *t, uint8_t *p) {
    std::memset(p, 0, SOUN_TRACK_IMAGE);
    le_store_u32(p + 0, file_id(t->file));
    le_store_i16(p + 4, t->sound_count);
    le_store_i16(p + 6, t->theme_count);
    le_store_i16(p + 8, t->order_count);
    le_store_i16(p + 10, t->previous_count);
    le_store_i16(p + 12, t->sounds_loaded);
    le_store_i16(p + 14, t->themes_loaded);
    le_store_u32(p + 16, block_id(t->sounds));
    le_store_u32(p + 20, block_id(t->themes));
    le_store_u32(p + 24, block_id(t->chain));
    std::memcpy(p + 28, t->name, 16);
    le_store_i32(p + 44, t->loop_back);
    for (int i = 0; i < SOUN_MAX_ORDER; i++) le_store_i16(p + 48 + 2 * i, t->order[i]);
    le_store_u32(p + 560, block_id(t->previous));
}

// Looks the ids up again in the block and file tables; an id that is not found comes back as a
// null pointer.
void soun_track_from_image(const uint8_t *p, TrackRecord *t) {
    t->file = file_of(le_load_u32(p + 0));
    t->sound_count = le_load_i16(p + 4);
    t->theme_count = le_load_i16(p + 6);
    t->order_count = le_load_i16(p + 8);
    t->previous_count = le_load_i16(p + 10);
    t->sounds_loaded = le_load_i16(p + 12);
    t->themes_loaded = le_load_i16(p + 14);
    t->sounds = block_of(le_load_u32(p + 16));
    t->themes = block_of(le_load_u32(p + 20));
    t->chain = block_of(le_load_u32(p + 24));
    std::memcpy(t->name, p + 28, 16);
    t->loop_back = le_load_i32(p + 44);
    for (int i = 0; i < SOUN_MAX_ORDER; i++) t->order[i] = le_load_i16(p + 48 + 2 * i);
    t->previous = block_of(le_load_u32(p + 560));
}

// `next` is stored as a position: 0 for null, index + 1 for a record of `list`, NEXT_OUTSIDE for a
// pointer elsewhere. In a chain of three whose last entry links back to the second, the last one
// stores 2.
void soun_sound_to_image(const SoundRef *s, const SoundRef *list, int32_t count, uint8_t *p) {
    std::memset(p, 0, SOUN_SOUND_IMAGE);
    le_store_i32(p + 0, s->priority);
    le_store_i16(p + 4, s->volume);
    le_store_i16(p + 6, s->pan);
    std::memcpy(p + 8, s->name, 16);
    uint32_t next = 0;
    if (s->next) {
        const bool inside = list && s->next >= list && s->next < list + count;
        next = inside ? static_cast<uint32_t>(s->next - list) + 1 : static_cast<uint32_t>(NEXT_OUTSIDE);
    }
    le_store_u32(p + 24, next);
    // data (28) and handle (32) are pointers of this run only: 0.
    le_store_i32(p + 36, s->id);
    le_store_u32(p + 40, file_id(s->file));
    le_store_i16(p + 44, s->state);
}

// Hands the stored link back raw in `*next` and leaves s->next null, because the list it counts in
// is known only to the caller. The stored file id is not read either.
void soun_sound_from_image(const uint8_t *p, SoundRef *s, uint32_t *next) {
    *s = SoundRef{};
    s->priority = le_load_i32(p + 0);
    s->volume = le_load_i16(p + 4);
    s->pan = le_load_i16(p + 6);
    std::memcpy(s->name, p + 8, 16);
    *next = le_load_u32(p + 24);
    s->id = le_load_i32(p + 36);
    s->state = le_load_i16(p + 44);
}

// ---- the table in 'RUNT' ----

namespace {

MemHandle table_handle() { return runt_table_handle(4); }

void check_index(int32_t i) {
    if (i < 0 || i >= soun_track_count()) soun_fatal(ERR_LOGIC, __LINE__);
}

}  // namespace

int32_t soun_track_count(void) { return runt_state_open() ? runt_state.tracks.count : 0; }

// The caller gets a copy of the record, but its sounds, themes and chain point to the live blocks.
// A change to a SoundRef therefore takes effect at once, while a change to the record's own fields
// is lost unless soun_put_track follows.
void soun_get_track(int32_t i, TrackRecord *out) {
    check_index(i);
    MemHandle h = table_handle();
    soun_track_from_image(static_cast<const uint8_t *>(mem_lock_handle(h)) + int64_t{i} * SOUN_TRACK_IMAGE, out);
    mem_unlock_handle(h);
}

void soun_put_track(int32_t i, const TrackRecord *t) {
    check_index(i);
    MemHandle h = table_handle();
    soun_track_to_image(t, static_cast<uint8_t *>(mem_lock_handle(h)) + int64_t{i} * SOUN_TRACK_IMAGE);
    mem_unlock_handle(h);
}

void soun_append_track(const TrackRecord *t) {
    MemHandle h = table_handle();
    mem_resize_handle(h, (runt_state.tracks.count + 1) * SOUN_TRACK_IMAGE);
    // The count goes up before the write because soun_put_track refuses an index equal to the
    // count, and the handle must already have grown to hold the new image.
    runt_state.tracks.count++;
    soun_put_track(runt_state.tracks.count - 1, t);
}

// Drops only the image. soun_close_track has to come first, because the ids of the track's blocks
// and file go with it. Removing track 1 of four moves two images down by one place.
void soun_remove_track(int32_t i) {
    check_index(i);
    MemHandle h = table_handle();
    const int32_t n = runt_state.tracks.count;
    uint8_t *base = static_cast<uint8_t *>(mem_lock_handle(h));
    // The later tracks move down, keeping their order (the earlier track
    // wins a name).
    if (i < n - 1)
        std::memmove(base + int64_t{i} * SOUN_TRACK_IMAGE, base + int64_t{i + 1} * SOUN_TRACK_IMAGE,
                     static_cast<size_t>(n - 1 - i) * SOUN_TRACK_IMAGE);
    mem_unlock_handle(h);
    runt_state.tracks.count = n - 1;
    mem_resize_handle(h, (n - 1) * SOUN_TRACK_IMAGE);
}

bool soun_same_name(const uint8_t *a, const uint8_t *b) {
    return a[0] == b[0] && prim_equal_nocase(a + 1, b + 1, a[0]);
}

// Searches from index 0, so of two tracks with the same name the one opened earlier is found.
int32_t soun_find_track(const PString *name) {
    for (int32_t i = 0; i < soun_track_count(); i++) {
        TrackRecord t;
        soun_get_track(i, &t);
        if (soun_same_name(t.name, name)) return i;
    }
    return -1;
}
