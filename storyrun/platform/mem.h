#pragma once
// Memory handles and zones. Every dynamic block of the engine is a movable
// handle or a fixed pointer block, each with a 32-byte header in front of the
// caller's data that names the zone charged for it. The engine asks for room
// first (mem_test_room) and then allocates; a zone's free bytes may go
// negative. Used only from the engine thread; nothing here is locked.
#include <cstddef>

#include "platform/types.h"

// An accounting zone: free bytes = size less the real sizes of the blocks
// charged to it.
struct MemZone {
    int32_t size;
    int32_t free_bytes;
    int32_t block_count;
};

// The 32 bytes in front of every block's data. The zone comes first, as in
// the original layout; the data size is ours (the platform's block size
// stands in for it there); the rest is reserved.
struct MemBlockHeader {
    MemZone *zone;
    int32_t data_size;
    uint8_t reserved[32 - sizeof(MemZone *) - sizeof(int32_t)];
};
static_assert(sizeof(MemBlockHeader) == 32, "the block header is 32 bytes");

constexpr int32_t MEM_HEADER_SIZE = 32;

// A movable block. The handle stays valid while the block moves; lock it to
// reach the data and unlock it when done. A resize may move the block, so an
// address taken before a resize is stale after it, locked or not.
using MemHandle = struct MemHandleRecord *;

// What a handle points to: the block (header, then data) and its locks.
struct MemHandleRecord {
    uint8_t *block;
    int32_t lock_count;
};

// The real size of a block of n data bytes: header included, rounded up to
// 16 as the platform's allocator reports it. It is used only for zone
// accounting; the data size a caller sees is always the n it asked for.
int32_t mem_real_size(int32_t n);

void mem_init_zones(void);
int32_t mem_get_zone_size(void);
int32_t mem_get_free_bytes(void);
int32_t mem_get_usable_bytes(void);
ResultCode mem_test_room(int32_t n);
void mem_init_zone(MemZone *z, int32_t n);
void mem_set_zone(MemZone *z);
void mem_set_application_zone(void);
MemZone *mem_get_current_zone(void);
MemZone *mem_get_application_zone(void);

void *mem_new_pointer(int32_t n);
void mem_dispose_pointer(void *data);
void mem_resize_pointer(void **data, int32_t n);
// The zone charged for a pointer block or for a handle's block.
MemZone *mem_pointer_zone(const void *data);
MemZone *mem_handle_zone(MemHandle h);

MemHandle mem_new_handle(int32_t n);
MemHandle mem_new_handle_from_pstring(const PString *s);
void mem_duplicate_handle(MemHandle *h);
void mem_resize_handle(MemHandle h, int32_t n);
void mem_dispose_handle(MemHandle h);
// A handle whose block (room for capacity data bytes) is taken but charged to
// no zone yet: for a reader that fills a block before it knows whether it
// keeps it, and that must not disturb the zone's figures until then. The 8
// bytes in front of its data are the caller's until the charge (a reader may
// land a record header there so that the data fall in place). Null when the
// platform refuses the block. mem_charge_handle gives it data size n (at most
// the capacity) and charges it to the current zone exactly as mem_new_handle
// (n) would have; mem_dispose_handle frees a block charged or not.
MemHandle mem_new_uncharged_handle(int32_t capacity);
void mem_charge_handle(MemHandle h, int32_t n);

// Locking pins the block and gives the address of the caller's data (the
// byte after the header). Locks nest; every lock is paired with an unlock.
// Locking is a count kept in the handle, in line: every script send locks
// and unlocks the scripts of its chain.
inline void *mem_lock_handle(MemHandle h) {
    h->lock_count++;
    return h->block + MEM_HEADER_SIZE;
}
// Unlocking an unlocked block does nothing, as with the platform's global
// memory.
inline void mem_unlock_handle(MemHandle h) {
    if (h->lock_count > 0) h->lock_count--;
}
int32_t mem_handle_lock_count(MemHandle h);
// The data size last asked for (new, resize or duplicate).
int32_t mem_handle_size(MemHandle h);

int32_t mem_get_physical_memory(void);
int32_t mem_get_stack_left(void);
// Bytes the resource cache may use, set by mem_init_zones.
int32_t mem_get_cache_budget(void);
