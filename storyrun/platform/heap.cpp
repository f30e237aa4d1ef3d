// The private zone heap. A zone is a fixed area divided into blocks that tile
// it in address order; free blocks are also kept in a list in address order.
// New blocks are taken from the highest free block that fits, carved from
// its top; freed blocks merge with free neighbours. Each block in use owns a
// master pointer, an entry of a global table that points back at it.
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/err.h"
#include "platform/heap.h"

namespace {

struct BlockHeader {
    uint32_t master; // master pointer index, HEAP_NONE while free
    int32_t asked;   // size asked for
    int32_t data_size;
    uint32_t next; // neighbours in address order (offsets)
    uint32_t prev;
    uint32_t next_free; // free blocks only
    uint32_t prev_free;
    int32_t lock_count; // 1 while in use
    HeapZone *zone;
    uint8_t reserved[8];
};
static_assert(sizeof(BlockHeader) == HEAP_HEADER_SIZE, "the block header is 48 bytes");

constexpr int k_master_entries = 254;
constexpr int k_zone_stack_depth = 32;

struct MasterEntry {
    BlockHeader *block;
    uint32_t next_free;
};

struct MasterBlock {
    MasterEntry entries[k_master_entries];
};

// The master pointer table: global, in blocks of 254 entries; the free
// entries of all blocks form one list, taken from its head and returned at
// its tail.
struct MasterTable {
    std::mutex guard;
    std::vector<std::unique_ptr<MasterBlock>> blocks;
    uint32_t free_head = HEAP_NONE;
    uint32_t free_tail = HEAP_NONE;
};

MasterTable g_masters;
HeapZone g_system_zone;
uint8_t *g_system_memory;

thread_local HeapZone *t_current_zone;
thread_local HeapZone *t_zone_stack[k_zone_stack_depth];
thread_local int t_zone_depth;

[[noreturn]] void heap_error(int16_t number, int32_t line) { err_fatal(ERR_HEAP, number, __FILE__, line); }
#define HEAP_ERROR(number) heap_error((number), __LINE__)

MasterEntry &master_entry(uint32_t index) {
    return g_masters.blocks[index / k_master_entries]->entries[index % k_master_entries];
}

// Adds one master block, its entries appended to the free list; false when
// no memory is left for it.
bool add_master_block_locked() {
    std::unique_ptr<MasterBlock> block(new (std::nothrow) MasterBlock);
    if (!block)
        return false;
    uint32_t first = static_cast<uint32_t>(g_masters.blocks.size() * k_master_entries);
    g_masters.blocks.push_back(std::move(block));
    for (uint32_t i = 0; i < k_master_entries; i++) {
        uint32_t index = first + i;
        master_entry(index) = MasterEntry{nullptr, HEAP_NONE};
        if (g_masters.free_tail == HEAP_NONE)
            g_masters.free_head = index;
        else
            master_entry(g_masters.free_tail).next_free = index;
        g_masters.free_tail = index;
    }
    return true;
}

uint32_t take_master(BlockHeader *block) {
    std::lock_guard<std::mutex> guard(g_masters.guard);
    if (g_masters.free_head == HEAP_NONE && !add_master_block_locked())
        HEAP_ERROR(HEAP_ERR_NO_MASTER);
    uint32_t index = g_masters.free_head;
    MasterEntry &e = master_entry(index);
    g_masters.free_head = e.next_free;
    if (g_masters.free_head == HEAP_NONE)
        g_masters.free_tail = HEAP_NONE;
    e = MasterEntry{block, HEAP_NONE};
    return index;
}

void return_master(uint32_t index) {
    std::lock_guard<std::mutex> guard(g_masters.guard);
    master_entry(index) = MasterEntry{nullptr, HEAP_NONE};
    if (g_masters.free_tail == HEAP_NONE)
        g_masters.free_head = index;
    else
        master_entry(g_masters.free_tail).next_free = index;
    g_masters.free_tail = index;
}

bool master_points_at(uint32_t index, const BlockHeader *block) {
    std::lock_guard<std::mutex> guard(g_masters.guard);
    return index < g_masters.blocks.size() * k_master_entries && master_entry(index).block == block;
}

BlockHeader *at(const HeapZone *z, uint32_t offset) { return reinterpret_cast<BlockHeader *>(z->base + offset); }
uint32_t offset_of(const HeapZone *z, const BlockHeader *b) {
    return static_cast<uint32_t>(reinterpret_cast<const uint8_t *>(b) - z->base);
}

void unlink_free(HeapZone *z, BlockHeader *b) {
    if (b->prev_free == HEAP_NONE)
        z->first_free = b->next_free;
    else
        at(z, b->prev_free)->next_free = b->next_free;
    if (b->next_free == HEAP_NONE)
        z->last_free = b->prev_free;
    else
        at(z, b->next_free)->prev_free = b->prev_free;
    b->next_free = b->prev_free = HEAP_NONE;
}

// Links b into the free list at its place in address order.
void link_free(HeapZone *z, BlockHeader *b) {
    uint32_t off = offset_of(z, b);
    uint32_t after = HEAP_NONE; // the last free block below b
    for (uint32_t f = z->last_free; f != HEAP_NONE; f = at(z, f)->prev_free)
        if (f < off) {
            after = f;
            break;
        }
    b->prev_free = after;
    b->next_free = after == HEAP_NONE ? z->first_free : at(z, after)->next_free;
    if (after == HEAP_NONE)
        z->first_free = off;
    else
        at(z, after)->next_free = off;
    if (b->next_free == HEAP_NONE)
        z->last_free = off;
    else
        at(z, b->next_free)->prev_free = off;
}

// Absorbs the block after b (which must be free) into b.
void absorb_next(HeapZone *z, BlockHeader *b) {
    BlockHeader *n = at(z, b->next);
    unlink_free(z, n);
    b->data_size += n->data_size + HEAP_HEADER_SIZE;
    b->next = n->next;
    if (n->next != HEAP_NONE)
        at(z, n->next)->prev = offset_of(z, b);
}

// Holds a zone's section and busy flag for one operation; both are released
// on every way out.
class ZoneOperation {
  public:
    explicit ZoneOperation(HeapZone *z) : z_(z) {
        z_->section->lock();
        z_->busy.store(1);
    }
    ~ZoneOperation() {
        z_->busy.store(0);
        z_->section->unlock();
    }
    ZoneOperation(const ZoneOperation &) = delete;
    ZoneOperation &operator=(const ZoneOperation &) = delete;

  private:
    HeapZone *z_;
};

void make_zone(HeapZone *z, uint8_t *memory, int32_t size) {
    uint8_t *base = reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(memory) + 15) & ~uintptr_t{15});
    size -= static_cast<int32_t>(base - memory);
    size &= ~15;
    if (size < HEAP_HEADER_SIZE)
        HEAP_ERROR(HEAP_ERR_TOO_SMALL);
    z->base = base;
    z->size = size;
    z->used = 0;
    z->first = 0;
    z->section = new std::recursive_mutex;
    z->busy.store(0);
    BlockHeader *b = at(z, 0);
    *b = BlockHeader{HEAP_NONE, 0, size - HEAP_HEADER_SIZE, HEAP_NONE, HEAP_NONE, HEAP_NONE, HEAP_NONE, 0, z, {}};
    z->first_free = z->last_free = 0;
}

} // namespace

void heap_init(int32_t size, int32_t handle_count) {
    if (size < HEAP_HEADER_SIZE)
        HEAP_ERROR(HEAP_ERR_TOO_SMALL);

    {
        std::lock_guard<std::mutex> guard(g_masters.guard);
        g_masters.blocks.clear();
        g_masters.free_head = g_masters.free_tail = HEAP_NONE;
        int32_t blocks = handle_count > 0 ? (handle_count + 255) / 256 : 0;
        for (int32_t i = 0; i < blocks; i++)
            if (!add_master_block_locked())
                HEAP_ERROR(HEAP_ERR_NO_MASTER_BLOCK);
    }

    // Starting again (tests do) releases the previous system zone first.
    if (g_system_memory) {
        delete g_system_zone.section;
        std::free(g_system_memory);
        g_system_memory = nullptr;
    }
    t_current_zone = nullptr;
    t_zone_depth = 0;

    uint8_t *memory = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size) + 96));
    if (!memory)
        HEAP_ERROR(HEAP_ERR_NO_SYSTEM_MEMORY);
    g_system_memory = memory;
    make_zone(&g_system_zone, memory, size);
    t_current_zone = &g_system_zone;
}

void heap_init_zone(HeapZone *zone, void *memory, int32_t size) {
    if (t_current_zone == zone)
        HEAP_ERROR(HEAP_ERR_RECREATE_CURRENT);
    make_zone(zone, static_cast<uint8_t *>(memory), size);
}

void heap_dispose_zone(HeapZone *zone) {
    if (zone == &g_system_zone)
        HEAP_ERROR(HEAP_ERR_FREE_SYSTEM_ZONE);
    delete zone->section;
    zone->section = nullptr;
    if (t_current_zone == zone)
        t_current_zone = &g_system_zone;
}

HeapZone *heap_current_zone(void) { return t_current_zone; }

HeapZone *heap_system_zone(void) { return &g_system_zone; }

void heap_push_zone(HeapZone *zone) {
    if (t_zone_depth >= k_zone_stack_depth)
        HEAP_ERROR(HEAP_ERR_STACK_OVERFLOW);
    t_zone_stack[t_zone_depth++] = t_current_zone;
    t_current_zone = zone;
}

void heap_pop_zone(void) {
    if (t_zone_depth <= 0)
        HEAP_ERROR(HEAP_ERR_STACK_UNDERFLOW);
    t_current_zone = t_zone_stack[--t_zone_depth];
}

int32_t heap_max_free_block(void) {
    HeapZone *z = t_current_zone;
    if (!z)
        return 0;
    ZoneOperation op(z);
    int32_t largest = 0;
    for (uint32_t f = z->first_free; f != HEAP_NONE; f = at(z, f)->next_free)
        if (at(z, f)->data_size > largest)
            largest = at(z, f)->data_size;
    return largest;
}

void *heap_new_block(int32_t n) {
    HeapZone *z = t_current_zone;
    if (!z)
        HEAP_ERROR(HEAP_ERR_UNDEFINED);
    if (n < 0)
        HEAP_ERROR(HEAP_ERR_NO_ROOM);
    int32_t b = static_cast<int32_t>((int64_t{n} + 15) & ~int64_t{15});
    if (b < n)
        HEAP_ERROR(HEAP_ERR_NO_ROOM);

    ZoneOperation op(z);
    BlockHeader *f = nullptr;
    for (uint32_t off = z->last_free; off != HEAP_NONE; off = at(z, off)->prev_free)
        if (at(z, off)->data_size >= b) {
            f = at(z, off);
            break;
        }
    if (!f)
        HEAP_ERROR(HEAP_ERR_NO_ROOM);

    BlockHeader *block;
    if (f->data_size - b > HEAP_HEADER_SIZE) {
        // Carve the new block from the top of f.
        uint32_t off = offset_of(z, f) + HEAP_HEADER_SIZE + static_cast<uint32_t>(f->data_size - b - HEAP_HEADER_SIZE);
        block = at(z, off);
        *block = BlockHeader{HEAP_NONE, 0, b, f->next, offset_of(z, f), HEAP_NONE, HEAP_NONE, 0, z, {}};
        if (f->next != HEAP_NONE)
            at(z, f->next)->prev = off;
        f->next = off;
        f->data_size -= b + HEAP_HEADER_SIZE;
    } else {
        unlink_free(z, f);
        block = f;
    }
    z->used += block->data_size + HEAP_HEADER_SIZE;
    if (z->used > z->size)
        HEAP_ERROR(HEAP_ERR_ZONE_OVERFLOW);

    block->master = take_master(block);
    block->asked = n;
    block->lock_count = 1;
    block->zone = z;
    return reinterpret_cast<uint8_t *>(block) + HEAP_HEADER_SIZE;
}

void heap_free_block(void *data) {
    if (!data)
        HEAP_ERROR(HEAP_ERR_FREE_NULL);
    BlockHeader *block = reinterpret_cast<BlockHeader *>(static_cast<uint8_t *>(data) - HEAP_HEADER_SIZE);
    if (block->lock_count != 1)
        HEAP_ERROR(HEAP_ERR_INVALID_POINTER);
    if (block->master == HEAP_NONE)
        HEAP_ERROR(HEAP_ERR_FREE_NULL);
    // A header whose master pointer does not point back is not a block of
    // ours (or was freed and reused); it is refused before anything is
    // written through it.
    if (!master_points_at(block->master, block))
        HEAP_ERROR(HEAP_ERR_INVALID_POINTER);

    HeapZone *z = block->zone;
    ZoneOperation op(z);
    return_master(block->master);
    z->used -= block->data_size + HEAP_HEADER_SIZE;
    if (z->used < 0)
        HEAP_ERROR(HEAP_ERR_UNDERFLOW);
    block->master = HEAP_NONE;
    block->lock_count = 0;
    link_free(z, block);

    if (block->next != HEAP_NONE && at(z, block->next)->master == HEAP_NONE)
        absorb_next(z, block);
    if (block->prev != HEAP_NONE && at(z, block->prev)->master == HEAP_NONE) {
        BlockHeader *prev = at(z, block->prev);
        absorb_next(z, prev);
    }
}

int32_t heap_block_data_size(const void *data) {
    return reinterpret_cast<const BlockHeader *>(static_cast<const uint8_t *>(data) - HEAP_HEADER_SIZE)->data_size;
}

int32_t heap_free_block_count(const HeapZone *zone) {
    int32_t count = 0;
    for (uint32_t f = zone->first_free; f != HEAP_NONE; f = at(zone, f)->next_free)
        count++;
    return count;
}
