#include "platform/mem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/err.h"
#include "host/memstat.h"

namespace {

constexpr int32_t k_usable_margin = 4127;
constexpr int32_t k_stack_budget = 409600;
constexpr uint64_t k_working_set_reserve = 6291456;
constexpr int32_t k_working_set_step = 262144;
constexpr int32_t k_cache_budget_min = 2048000;
constexpr int32_t k_cache_budget_max = 32768000;
// Blocks from this size on are mapped by the allocator (the resource cache
// sets the threshold) and are tried before mem_test_room answers.
constexpr int64_t k_trial_from = 4 << 20;

MemZone g_application_zone;
MemZone *g_current_zone = &g_application_zone;
int32_t g_cache_budget = k_cache_budget_min;
uintptr_t g_stack_base;

int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void charge(MemZone *z, int32_t real_size) { z->free_bytes = clamp32(int64_t{z->free_bytes} - real_size); }
void credit(MemZone *z, int32_t real_size) { z->free_bytes = clamp32(int64_t{z->free_bytes} + real_size); }

MemBlockHeader *header_of(uint8_t *block) { return reinterpret_cast<MemBlockHeader *>(block); }
MemBlockHeader *header_of_data(const void *data) {
    return reinterpret_cast<MemBlockHeader *>(const_cast<uint8_t *>(static_cast<const uint8_t *>(data)) -
                                              MEM_HEADER_SIZE);
}

// Takes a block of n data bytes from the platform. A refusal after the caller
// has tested for room is a defined stop rather than a null the caller would
// not check.
uint8_t *allocate_block(int32_t n) {
    if (n < 0)
        ERR_FATAL(ERR_MEMORY, 0);
    void *p = std::malloc(static_cast<size_t>(n) + MEM_HEADER_SIZE);
    if (!p)
        ERR_FATAL(ERR_MEMORY, 0);
    return static_cast<uint8_t *>(p);
}

uint8_t *reallocate_block(uint8_t *block, int32_t n) {
    if (n < 0)
        ERR_FATAL(ERR_MEMORY, 0);
    void *p = std::realloc(block, static_cast<size_t>(n) + MEM_HEADER_SIZE);
    if (!p)
        ERR_FATAL(ERR_MEMORY, 0);
    return static_cast<uint8_t *>(p);
}

void init_header(uint8_t *block, MemZone *zone, int32_t n) {
    MemBlockHeader *h = header_of(block);
    std::memset(h, 0, sizeof *h);
    h->zone = zone;
    h->data_size = n;
}

} // namespace

int32_t mem_real_size(int32_t n) {
    int64_t real = (int64_t{n} + MEM_HEADER_SIZE + 15) & ~int64_t{15};
    return clamp32(real);
}

void mem_init_zones(void) {
    host_memory_status st;
    host_memory_status_get(&st);

    // The original sums two 32-bit counts and may wrap; the sum is taken
    // wide here so that a large machine is not mistaken for a small one.
    uint64_t total = st.total_physical + st.total_page_file;
    int32_t size = static_cast<int32_t>(std::min<uint64_t>(total, INT32_MAX));
    g_application_zone = MemZone{size, size, 0};
    g_current_zone = &g_application_zone;

    uint64_t physical_less_reserve =
        st.total_physical > k_working_set_reserve ? st.total_physical - k_working_set_reserve : 0;
    int32_t w = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(size), physical_less_reserve));
    // The host accepts every request unless a test injects a machine that
    // refuses; the loop then walks w down to nothing.
    while (w > 0 && !host_set_working_set(static_cast<uint64_t>(w / 4), static_cast<uint64_t>(w)))
        w -= k_working_set_step;

    g_cache_budget = std::clamp(w / 4, k_cache_budget_min, k_cache_budget_max);
}

int32_t mem_get_zone_size(void) { return g_application_zone.size; }

int32_t mem_get_free_bytes(void) { return g_current_zone->free_bytes; }

int32_t mem_get_usable_bytes(void) {
    return std::max<int32_t>(0, clamp32(int64_t{g_current_zone->free_bytes} - k_usable_margin));
}

ResultCode mem_test_room(int32_t n) {
    int64_t free_bytes = g_current_zone->free_bytes;
    if (n < 0 || free_bytes - k_usable_margin < n)
        return ERR_MEMORY;
    // A trial block proves that the platform can still give a block of that
    // size; it is given back at once. Below the size the allocator maps on
    // its own the block comes from the heap, which does not refuse short of
    // exhaustion (where the allocation that follows stops the program
    // anyway), so there the zone's figures answer alone and the test costs
    // no allocation: the cache asks for twice every record it loads.
    if (static_cast<int64_t>(n) + MEM_HEADER_SIZE >= k_trial_from) {
        void *trial = std::malloc(static_cast<size_t>(n) + MEM_HEADER_SIZE);
        if (!trial)
            return ERR_MEMORY;
        std::free(trial);
    }
    if (mem_real_size(n) > free_bytes)
        return ERR_MEMORY;
    return 0;
}

void mem_init_zone(MemZone *z, int32_t n) {
    *z = MemZone{n, n, 0};
    g_current_zone = z;
}

void mem_set_zone(MemZone *z) { g_current_zone = z; }

void mem_set_application_zone(void) { g_current_zone = &g_application_zone; }

MemZone *mem_get_current_zone(void) { return g_current_zone; }

MemZone *mem_get_application_zone(void) { return &g_application_zone; }

void *mem_new_pointer(int32_t n) {
    uint8_t *block = allocate_block(n);
    init_header(block, g_current_zone, n);
    charge(g_current_zone, mem_real_size(n));
    g_current_zone->block_count++;
    return block + MEM_HEADER_SIZE;
}

void mem_dispose_pointer(void *data) {
    if (!data)
        return;
    MemBlockHeader *h = header_of_data(data);
    credit(h->zone, mem_real_size(h->data_size));
    h->zone->block_count--;
    std::free(h);
}

void mem_resize_pointer(void **data, int32_t n) {
    MemBlockHeader *h = header_of_data(*data);
    MemZone *zone = h->zone;
    credit(zone, mem_real_size(h->data_size));
    uint8_t *block = reallocate_block(reinterpret_cast<uint8_t *>(h), n);
    header_of(block)->data_size = n;
    charge(zone, mem_real_size(n));
    *data = block + MEM_HEADER_SIZE;
}

MemZone *mem_pointer_zone(const void *data) { return header_of_data(data)->zone; }

MemZone *mem_handle_zone(MemHandle h) { return header_of(h->block)->zone; }

MemHandle mem_new_handle(int32_t n) {
    uint8_t *block = allocate_block(n);
    MemHandle h = static_cast<MemHandle>(std::malloc(sizeof(MemHandleRecord)));
    if (!h)
        ERR_FATAL(ERR_MEMORY, 0);
    *h = MemHandleRecord{block, 0};
    init_header(block, g_current_zone, n);
    charge(g_current_zone, mem_real_size(n));
    g_current_zone->block_count++;
    return h;
}

MemHandle mem_new_handle_from_pstring(const PString *s) {
    MemHandle h = mem_new_handle(s[0]);
    std::memcpy(h->block + MEM_HEADER_SIZE, s + 1, s[0]);
    return h;
}

void mem_duplicate_handle(MemHandle *h) {
    // The copy is charged to the current zone, not to the source's.
    int32_t n = header_of((*h)->block)->data_size;
    MemHandle copy = mem_new_handle(n);
    std::memcpy(copy->block + MEM_HEADER_SIZE, (*h)->block + MEM_HEADER_SIZE, static_cast<size_t>(n));
    *h = copy;
}

void mem_resize_handle(MemHandle h, int32_t n) {
    MemZone *zone = header_of(h->block)->zone;
    credit(zone, mem_real_size(header_of(h->block)->data_size));
    h->block = reallocate_block(h->block, n);
    init_header(h->block, zone, n);
    charge(zone, mem_real_size(n));
}

MemHandle mem_new_uncharged_handle(int32_t capacity) {
    if (capacity < 0)
        return nullptr;
    void *block = std::malloc(static_cast<size_t>(capacity) + MEM_HEADER_SIZE);
    MemHandle h = static_cast<MemHandle>(std::malloc(sizeof(MemHandleRecord)));
    if (!block || !h) {
        std::free(block);
        std::free(h);
        return nullptr;
    }
    *h = MemHandleRecord{static_cast<uint8_t *>(block), 0};
    init_header(h->block, nullptr, capacity);
    return h;
}

void mem_charge_handle(MemHandle h, int32_t n) {
    MemBlockHeader *hdr = header_of(h->block);
    if (hdr->zone || n < 0 || n > hdr->data_size)
        ERR_FATAL(ERR_LOGIC, 0);
    init_header(h->block, g_current_zone, n);
    charge(g_current_zone, mem_real_size(n));
    g_current_zone->block_count++;
}

void mem_dispose_handle(MemHandle h) {
    if (!h)
        return;
    MemBlockHeader *hdr = header_of(h->block);
    if (!hdr->zone) { // never charged
        std::free(h->block);
        std::free(h);
        return;
    }
    credit(hdr->zone, mem_real_size(hdr->data_size));
    hdr->zone->block_count--;
    std::free(h->block);
    std::free(h);
}

int32_t mem_handle_lock_count(MemHandle h) { return h->lock_count; }

int32_t mem_handle_size(MemHandle h) { return header_of(h->block)->data_size; }

int32_t mem_get_physical_memory(void) {
    host_memory_status st;
    host_memory_status_get(&st);
    return static_cast<int32_t>(std::min<uint64_t>(st.total_physical, INT32_MAX));
}

int32_t mem_get_stack_left(void) {
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (g_stack_base == 0)
        g_stack_base = here;
    // The stack grows downward; a position above the base (a call from a
    // shallower frame than the first one) counts as no depth used.
    int64_t used = g_stack_base > here ? static_cast<int64_t>(g_stack_base - here) : 0;
    return clamp32(k_stack_budget - used);
}

int32_t mem_get_cache_budget(void) { return g_cache_budget; }
