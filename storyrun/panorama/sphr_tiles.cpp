// The panorama resource check, the renderer's start-up (tangent tables and
// the blank tile), the tile cache and tile loading, warming a panorama into
// the resource cache, and the tile lists the stage view reads ahead.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/bytes.h"
#include "panorama/sphr.h"
#include "panorama/sphr_internal.h"
#include "panorama/step.h"
#include "platform/err.h"
#include "platform/pdra_pixels.h"

namespace {

// The block stays locked from creation to freeing, because slots and the nodes' slot pointers
// point straight into it. Without a cache the count is 0, so the loops over the slots find
// nothing.
struct TileCache {
    MemHandle block = nullptr;
    TileCacheSlot *slots = nullptr;
    int32_t count = 0;
    uint64_t counter = 0;
};
// Raised both when a cache is made and when one is freed, so a view that noted an earlier value no
// longer matches.
uint64_t generation = 1;

// Only tables 7 to 15 are filled; the lower indices stay empty. Nodes without a tile share the one
// blank slot.
struct Renderer {
    bool started = false;
    std::vector<float> tan[16], tan2[16];
    TileCacheSlot *blank = nullptr;
};

TileCache cache;
Renderer renderer;

// Entry j is tan((j + 1) * pi / a), and the second table holds the square of the stored float. For
// n = 7, a is 128 and there are 64 entries; entry 31 is tan(pi / 4) = 1.
void make_tables(void) {
    for (int32_t n = 7; n <= 15; ++n) {
        const int32_t a = 1 << n;
        std::vector<float> &t = renderer.tan[n], &t2 = renderer.tan2[n];
        t.assign(static_cast<size_t>(a / 2), 0.0f);
        t2.assign(static_cast<size_t>(a / 2), 0.0f);
        for (int32_t j = 0; j <= a / 2 - 2; ++j) {
            const double v = std::tan((j + 1) * M_PI / a);
            t[static_cast<size_t>(j)] = static_cast<float>(v);
            t2[static_cast<size_t>(j)] = static_cast<float>(v) * static_cast<float>(v);
        }
        // The last entry would be the tangent of a right angle, so the largest float stands there
        // and the table still ends on its greatest value.
        t.back() = 3.4028235e38f;
        t2.back() = 3.4028235e38f;
    }
}

void make_blank(void) {
    renderer.blank = static_cast<TileCacheSlot *>(mem_new_pointer(static_cast<int32_t>(sizeof(TileCacheSlot))));
    if (!renderer.blank) ERR_FATAL(ERR_MEMORY, 0);
    // Zeroed pixels all use colour 0 and depth 0, so the blank slot can be drawn and queried like
    // a real one: colour 0 everywhere, infinitely far. Its colour node of -1 makes the table
    // refresh pass it by.
    TileCacheSlot *b = renderer.blank;
    std::memset(b, 0, sizeof *b);
    for (int i = 0; i < 256; ++i) {
        b->depths[i] = SPHR_FAR;
        b->z[i] = 0xFFFF;
    }
    b->color_node = -1;
}

// The used flag has to be tested because a free slot's ids are 0, which could equal a real key.
// The depth tile is not part of the key: a match on the colour tile brings the depths decoded with
// it.
bool used_key(const TileCacheSlot &s, int32_t file_id, int32_t tile_id) {
    return s.used && s.file_id == file_id && s.tile_id == tile_id;
}

TileCacheSlot *find_slot(int32_t file_id, int32_t tile_id) {
    for (int32_t i = 0; i < cache.count; ++i)
        if (used_key(cache.slots[i], file_id, tile_id)) return &cache.slots[i];
    return nullptr;
}

// Each stamp is one higher than the last, so the smallest stamp marks the slot untouched for
// longest.
void stamp(TileCacheSlot *s) { s->stamp = cache.counter++; }

// False only means the tile is not in the resource cache; a failure of the question itself is
// fatal.
bool is_cached(VirtualFile *f, ResourceId id) {
    int16_t cached = 0;
    if (ResultCode e = virt_is_cached(f, id, &cached)) ERR_FATAL(e, 0);
    return cached != 0;
}

// The first free slot, else the least recently used (the first on ties).
TileCacheSlot *choose_slot(void) {
    TileCacheSlot *best = nullptr;
    for (int32_t i = 0; i < cache.count; ++i) {
        TileCacheSlot *s = &cache.slots[i];
        if (!s->used) return s;
        if (!best || s->stamp < best->stamp) best = s;
    }
    // The old colour node is given back here because fill_slot makes a new one for the slot.
    if (best->color_node >= 0) glut_free_node(best->color_node);
    best->color_node = -1;
    // The former owner would otherwise show the next tile's pixels. It is reset only if it still
    // points here, as it may have taken another slot since.
    if (best->owner && best->owner->slot == best) best->owner->slot = renderer.blank;
    return best;
}

// Whether a tile picture fits a slot: 256 x 256. A smaller one would leave
// the slot's pixels partly unwritten.
bool square_tile(MemHandle h) {
    const uint8_t *d = static_cast<const uint8_t *>(mem_lock_handle(h));
    const int32_t size = mem_handle_size(h);
    // The size test comes first so that the height and width are read only when the header is all
    // there.
    const bool square = size >= STEP_OFF_ROWS && le_load_i16(d + STEP_OFF_HEIGHT) == SPHR_TILE_SIDE &&
                        le_load_i16(d + STEP_OFF_WIDTH) == SPHR_TILE_SIDE;
    mem_unlock_handle(h);
    return square;
}

// Decodes the node's held tiles into the slot.
void fill_slot(PanoramaView *v, PanoNode *node, TileCacheSlot *s, MemHandle color, MemHandle depth) {
    s->color_node = glut_new_node(v->parent, &GLUT_IDENTITY);
    // Format 0 makes the next refresh build the pixel table, which still holds the previous tile's
    // colours.
    s->table_format = 0;
    s->owner = node;
    s->used = 1;
    s->file_id = v->file->id;
    s->tile_id = node->color_tile;
    stamp(s);
    Bitmap8 cb{}, db{};
    if (!pdra_new_bitmap(&cb, SPHR_TILE_SIDE, SPHR_TILE_SIDE) || !pdra_new_bitmap(&db, SPHR_TILE_SIDE, SPHR_TILE_SIDE))
        ERR_FATAL(ERR_MEMORY, 0);
    step_decode(color, s->palette, &cb);
    // A depth picture decodes like a colour one, but its palette entries are depths.
    uint32_t depth_palette[256];
    step_decode(depth, depth_palette, &db);
    for (int i = 0; i < 256; ++i) s->depths[i] = static_cast<int32_t>(depth_palette[i]);
    // The z table is computed from the repaired depths, so this order matters.
    sphr_fix_depth_table(s->depths);
    sphr_make_z_table(s->depths, s->z, v->near_depth, v->far_depth);
    for (int32_t y = 0; y < SPHR_TILE_SIDE; ++y) {
        const uint8_t *c = cb.pixels + static_cast<ptrdiff_t>(y) * cb.stride;
        const uint8_t *z = db.pixels + static_cast<ptrdiff_t>(y) * db.stride;
        uint16_t *out = s->pixels + y * SPHR_TILE_SIDE;
        // Colour index 0x12 with depth index 0x34 is stored as 0x3412.
        for (int32_t x = 0; x < SPHR_TILE_SIDE; ++x) out[x] = static_cast<uint16_t>(c[x] | z[x] << 8);
    }
    pdra_free_bitmap(&cb);
    pdra_free_bitmap(&db);
}

// Whether the graph below root is a tree of records inside the block with
// finite angles.
bool records_form_tree(const uint8_t *data, int32_t count, int32_t root) {
    // One mark per record catches both a shared child and a loop, and ends the walk after at most
    // count records.
    std::vector<uint8_t> seen(static_cast<size_t>(count), 0);
    // An explicit stack keeps a long chain of records from using up the call stack.
    std::vector<int32_t> todo{root};
    while (!todo.empty()) {
        const int32_t i = todo.back();
        todo.pop_back();
        if (seen[static_cast<size_t>(i)]) return false;
        seen[static_cast<size_t>(i)] = 1;
        const uint8_t *r = data + SPHR_RECORDS_AT + static_cast<ptrdiff_t>(i) * SPHR_RECORD_BYTES;
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(sphr_load_f64(r + 8 + 8 * k))) return false;
        for (int j = 0; j < 4; ++j) {
            const int32_t c = le_load_i32(r + 40 + 4 * j);
            if (c == -1) continue;
            // Checked before the push, so a record taken from the stack lies inside the block. Of
            // the negative values only -1 is accepted, as no child.
            if (c < 0 || c >= count) return false;
            todo.push_back(c);
        }
    }
    return true;
}

// Getting a tile and releasing it at once brings it into the resource cache without holding it.
// The first error stays in result and ends the whole walk. The indices are not checked here;
// sphr_check_data has to have accepted the data.
void preload_node(VirtualFile *f, const uint8_t *data, int32_t index, int32_t level, ResultCode *result) {
    const uint8_t *r = data + SPHR_RECORDS_AT + static_cast<ptrdiff_t>(index) * SPHR_RECORD_BYTES;
    for (int k = 0; k < 2 && !*result; ++k) {
        const ResourceId id = le_load_i32(r + 32 + 4 * k);
        MemHandle h = nullptr;
        if ((*result = virt_get_resource(f, id, &h, step_check_resource))) return;
        if ((*result = virt_release_resource(f, id))) return;
    }
    // With the root at level 0, tiles of levels 0 to 7 are fetched; deeper records never become
    // nodes.
    if (level >= SPHR_MAX_LEVEL) return;
    for (int j = 0; j < 4 && !*result; ++j) {
        const int32_t c = le_load_i32(r + 40 + 4 * j);
        if (c >= 0) preload_node(f, data, c, level + 1, result);
    }
}

// A parent comes before its children, so when the list runs out of room the coarser tiles are
// already in it. The room is tested after each entry because a node can add two.
void collect(PanoramaView *v, PanoNode *node, ResourceId *out, int32_t n, int32_t *count) {
    if (*count >= n) return;
    if (node->listed) {
        if (TileCacheSlot *s = find_slot(v->file->id, node->color_tile)) {
            // A tile already decoded needs no reading. The fresh stamp keeps it from being the
            // next one evicted.
            stamp(s);
            node->slot = s;
        } else {
            if (!is_cached(v->file, node->color_tile)) out[(*count)++] = node->color_tile;
            if (*count >= n) return;
            if (!is_cached(v->file, node->depth_tile)) out[(*count)++] = node->depth_tile;
            if (*count >= n) return;
        }
    }
    if (node->stop) return;
    for (PanoNode *c : node->active)
        if (c) {
            collect(v, c, out, n, count);
            if (*count >= n) return;
        }
}

} // namespace

// Built from two little-endian halves, so p needs no alignment and the host's byte order does not
// matter.
double sphr_load_f64(const uint8_t *p) {
    const uint64_t bits = static_cast<uint64_t>(le_load_u32(p)) | static_cast<uint64_t>(le_load_u32(p + 4)) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

int16_t sphr_check_data(const uint8_t *data, int32_t size) {
    if (!data || size < SPHR_RECORDS_AT || le_load_u32(data + 4) != static_cast<uint32_t>(SPHR_KIND))
        return ERR_BAD_FILE_TYPE;
    const int32_t root = le_load_i32(data + 32), count = le_load_i32(data + 36);
    // Dividing the size avoids the overflow that multiplying a huge count could cause. A size of
    // 152 leaves 112 bytes, room for 2 records.
    if (count < 1 || count > (size - SPHR_RECORDS_AT) / SPHR_RECORD_BYTES) return ERR_BAD_FILE_TYPE;
    if (root < 0 || root >= count) return ERR_BAD_FILE_TYPE;
    return records_form_tree(data, count, root) ? 0 : ERR_BAD_FILE_TYPE;
}

// The version is judged only once the tag matches: other data is a bad file type, while a panorama
// of another version gets ERR_BAD_VERSION. The mode is ignored.
int16_t sphr_check_resource(MemHandle h, int16_t) {
    if (!h) return ERR_BAD_FILE_TYPE;
    const uint8_t *d = static_cast<const uint8_t *>(mem_lock_handle(h));
    const int32_t size = mem_handle_size(h);
    int16_t r = ERR_BAD_FILE_TYPE;
    if (size >= 8 && le_load_u32(d + 4) == static_cast<uint32_t>(SPHR_KIND))
        r = le_load_i32(d) != 0x50000 ? static_cast<int16_t>(ERR_BAD_VERSION) : sphr_check_data(d, size);
    mem_unlock_handle(h);
    return r;
}

void sphr_startup(void) {
    if (renderer.started) ERR_FATAL(ERR_LOGIC, 0);
    glut_init();
    make_tables();
    make_blank();
    renderer.started = true;
}

// The tile cache has to be freed before this, since freeing it gives back colour nodes and points
// owners at the blank slot.
void sphr_shutdown(void) {
    if (!renderer.started) ERR_FATAL(ERR_LOGIC, 0);
    glut_shutdown();
    for (int n = 0; n < 16; ++n) {
        // Swapping with an empty vector releases the memory, which clear() need not do.
        std::vector<float>().swap(renderer.tan[n]);
        std::vector<float>().swap(renderer.tan2[n]);
    }
    mem_dispose_pointer(renderer.blank);
    renderer.blank = nullptr;
    renderer.started = false;
}

bool sphr_started(void) { return renderer.started; }

// Valid for n from 7 to 15, and only between start-up and shutdown.
const float *sphr_tan_table(int32_t n) { return renderer.tan[n].data(); }
const float *sphr_tan2_table(int32_t n) { return renderer.tan2[n].data(); }
const TileCacheSlot *sphr_blank_tile(void) { return renderer.blank; }
TileCacheSlot *sphr_blank_slot(void) { return renderer.blank; }

// Zero or less asks about the present cache. With no cache that comes to one slot, and larger
// requests are held to SPHR_MAX_SLOTS.
int32_t sphr_cache_bytes(int32_t n) {
    if (n <= 0) n = cache.count;
    if (n > SPHR_MAX_SLOTS) n = SPHR_MAX_SLOTS;
    if (n < 1) n = 1;
    return n * SPHR_SLOT_BYTES;
}

// A second cache without freeing the first is a fatal stop, but a lack of memory is returned and
// leaves no cache behind.
ResultCode sphr_create_tile_cache(int32_t n) {
    if (cache.block) ERR_FATAL(ERR_LOGIC, 0);
    n = std::clamp(n, 1, static_cast<int32_t>(SPHR_MAX_SLOTS));
    int16_t fits = 0;
    if (ResultCode e = virt_reserve_memory(n * SPHR_SLOT_BYTES, &fits)) ERR_FATAL(e, 0);
    if (!fits) return ERR_MEMORY;
    cache.block = mem_new_handle(n * static_cast<int32_t>(sizeof(TileCacheSlot)));
    if (!cache.block) return ERR_MEMORY;
    cache.slots = static_cast<TileCacheSlot *>(mem_lock_handle(cache.block));
    // Palettes, depths and pixels stay unset; the cleared used flag keeps them from being read
    // until fill_slot has written them.
    for (int32_t i = 0; i < n; ++i) {
        TileCacheSlot &s = cache.slots[i];
        s.used = 0;
        s.file_id = 0;
        s.tile_id = 0;
        s.stamp = 0;
        s.owner = nullptr;
        s.color_node = -1;
        s.table_format = 0;
    }
    cache.count = n;
    cache.counter = 0;
    ++generation;
    return ERR_NONE;
}

void sphr_free_tile_cache(void) {
    if (!cache.block) ERR_FATAL(ERR_LOGIC, 0);
    for (int32_t i = 0; i < cache.count; ++i) {
        TileCacheSlot &s = cache.slots[i];
        if (s.used && s.color_node >= 0) glut_free_node(s.color_node);
        // Nodes outlive the cache, so they must not keep pointers into the block about to go.
        if (s.owner && s.owner->slot == &s) s.owner->slot = renderer.blank;
    }
    mem_unlock_handle(cache.block);
    mem_dispose_handle(cache.block);
    cache = TileCache{};
    ++generation;
}

uint64_t sphr_cache_generation(void) { return generation; }
// Drawing and queries go through this first. After the cache is freed or remade, the view's
// segments still point at old slots, and level 0 keeps them from being followed.
int32_t sphr_shown_level(const PanoramaView *v) {
    return v->open && v->cache_generation == generation ? v->level : 0;
}

int32_t sphr_slot_count(void) { return cache.count; }
TileCacheSlot *sphr_slot(int32_t i) { return i >= 0 && i < cache.count ? &cache.slots[i] : nullptr; }
uint64_t sphr_lru_counter(void) { return cache.counter; }
void sphr_test_set_lru_counter(uint64_t value) { cache.counter = value; }

// A later eviction would otherwise write through a pointer to a freed node. The slots stay in use,
// so their tiles can still be found by key.
void sphr_forget_owner(const PanoNode *first, const PanoNode *end) {
    for (int32_t i = 0; i < cache.count; ++i)
        if (cache.slots[i].owner >= first && cache.slots[i].owner < end) cache.slots[i].owner = nullptr;
}

// Loads a node before its children and returns 0 at the first tile missing from the resource
// cache, 1 when the active tree is done. A repeated call finds the tiles loaded earlier by their
// keys, as long as they have not been evicted.
int32_t sphr_load_tile(PanoramaView *v, PanoNode *node) {
    // Set first, so a node whose tile is missing, or which is not listed, shows the blank tile.
    node->slot = renderer.blank;
    if (node->listed) {
        if (!cache.block) ERR_FATAL(ERR_LOGIC, 0);
        TileCacheSlot *s = find_slot(v->file->id, node->color_tile);
        if (s) {
            stamp(s);
            s->owner = node;
        } else {
            // Both pictures must be at hand before either is fetched, as a slot is filled from the
            // two together.
            if (!is_cached(v->file, node->color_tile) || !is_cached(v->file, node->depth_tile)) return 0;
            int16_t fits = 0;
            // Room for the two 8-bit pictures fill_slot decodes into: 2 * 256 * 256 = 131072
            // bytes.
            if (ResultCode e = virt_reserve_memory(2 * SPHR_TILE_SIDE * SPHR_TILE_SIDE, &fits)) ERR_FATAL(e, 0);
            if (!fits) ERR_FATAL(ERR_MEMORY, 0);
            MemHandle color = nullptr, depth = nullptr;
            if (ResultCode e = virt_get_resource(v->file, node->color_tile, &color, step_check_resource))
                ERR_FATAL(e, 0);
            if (ResultCode e = virt_get_resource(v->file, node->depth_tile, &depth, step_check_resource))
                ERR_FATAL(e, 0);
            if (!square_tile(color) || !square_tile(depth)) ERR_FATAL(ERR_BAD_FILE_TYPE, 0);
            s = choose_slot();
            fill_slot(v, node, s, color, depth);
            // The handles are needed until the slot is filled, so the release comes last.
            if (ResultCode e = virt_release_resource(v->file, node->color_tile)) ERR_FATAL(e, 0);
            if (ResultCode e = virt_release_resource(v->file, node->depth_tile)) ERR_FATAL(e, 0);
        }
        node->slot = s;
    }
    if (node->stop) return 1;
    for (PanoNode *c : node->active)
        if (c && !sphr_load_tile(v, c)) return 0;
    return 1;
}

ResultCode sphr_preload(VirtualFile *file, ResourceId panorama) {
    MemHandle h = nullptr;
    if (ResultCode e = virt_get_resource(file, panorama, &h, sphr_check_resource)) return e;
    const uint8_t *d = static_cast<const uint8_t *>(mem_lock_handle(h));
    ResultCode result = 0;
    preload_node(file, d, le_load_i32(d + 32), 0, &result);
    mem_unlock_handle(h);
    const ResultCode released = virt_release_resource(file, panorama);
    // A tile's error takes precedence over one from releasing the panorama.
    return result ? result : released;
}

// Besides listing, this restamps the slots of tiles already decoded. Nothing is listed before the
// first layout. The limit applies in tree order and the sort comes after it.
void sphr_list_view_tiles(PanoramaView *v, ResourceId *out, int32_t n, int32_t *count) {
    *count = 0;
    if (v->root && n > 0 && v->depth >= 0) collect(v, v->root, out, n, count);
    std::sort(out, out + *count);
}

// Asks the resource cache alone, so a tile that is decoded in a slot but gone from that cache is
// listed too. Sorting comes before the limit here, so the lowest ids are kept.
void sphr_list_uncached_tiles(PanoramaView *v, ResourceId *out, int32_t n, int32_t *count) {
    *count = 0;
    std::vector<ResourceId> ids;
    for (int32_t i = 0; i < v->tile_count; ++i) {
        ids.push_back(v->tiles[i]->color_tile);
        ids.push_back(v->tiles[i]->depth_tile);
    }
    std::sort(ids.begin(), ids.end());
    for (ResourceId id : ids) {
        if (*count >= n) break;
        if (!is_cached(v->file, id)) out[(*count)++] = id;
    }
}

void sphr_fix_depth_table(int32_t depths[256]) {
    int first = -1;
    for (int i = 0; i < 256; ++i)
        if (depths[i] == SPHR_FAR) {
            first = i;
            break;
        }
    // With no SPHR_FAR in the table, depths must rise strictly from entry to entry. In 10, 20, 15,
    // 30 the third breaks the rise, so it and everything after become SPHR_FAR.
    if (first < 0)
        for (int i = 1; i < 256; ++i)
            if (depths[i] < 0 || depths[i] <= depths[i - 1]) {
                first = i;
                break;
            }
    if (first >= 0)
        for (int i = first; i < 256; ++i) depths[i] = SPHR_FAR;
}

// Maps near to 0 and far to 0xFFFF in a straight line. With near 100 and far 1100, depth 600 gives
// 0.5 and is stored as 32767. Subtracting in double avoids integer overflow, and values outside
// the range are clamped before the cast.
void sphr_make_z_table(const int32_t depths[256], uint16_t z[256], int32_t near_depth, int32_t far_depth) {
    const double range = static_cast<double>(far_depth) - near_depth;
    for (int i = 0; i < 256; ++i) {
        const double d = static_cast<double>(depths[i]) - near_depth;
        // An empty range puts everything past near at the far end.
        const double x = range > 0 ? d / range : d > 0 ? 1.0 : 0.0;
        z[i] = x <= 0 ? 0 : x >= 1 ? 0xFFFF : static_cast<uint16_t>(x * 65535);
    }
}
