#pragma once
// The private zone heap, which divides fixed areas of memory into blocks (the
// read-ahead queue keeps its requests and buffers in one), and the Lock, the
// engine's one mutual-exclusion primitive.
#include <atomic>
#include <mutex>

#include "platform/types.h"

// A re-entrant lock with a flag that tells whether it is held. The flag is
// neither a count nor per thread: it is 1 after an enter and 0 after a
// leave, so entering twice and leaving once clears it. The event thread
// reads it from another thread, hence atomic.
struct Lock {
    std::recursive_mutex *section;
    std::atomic<int32_t> held;
};

ResultCode heap_new_lock(Lock *lock);
void heap_delete_lock(Lock *lock);
void heap_enter_lock(Lock *lock);
ResultCode heap_leave_lock(Lock *lock);
int32_t heap_lock_held(Lock *lock);

// Heap errors: each stops the program through err_fatal(ERR_HEAP, number).
enum : int16_t {
    HEAP_ERR_NO_MASTER_BLOCK = 200,
    HEAP_ERR_FREE_NULL = 201,
    HEAP_ERR_UNDERFLOW = 210,
    HEAP_ERR_RECREATE_CURRENT = 223,
    HEAP_ERR_FREE_SYSTEM_ZONE = 225,
    HEAP_ERR_OUT_OF_HANDLES = 232,
    HEAP_ERR_INVALID_POINTER = 236,
    HEAP_ERR_TOO_SMALL = 238,
    HEAP_ERR_STACK_OVERFLOW = 249,
    HEAP_ERR_STACK_UNDERFLOW = 250,
    HEAP_ERR_UNDEFINED = 260,
    HEAP_ERR_NO_SYSTEM_MEMORY = 261,
    HEAP_ERR_ZONE_OVERFLOW = 267,
    HEAP_ERR_NO_ROOM = 268,
    HEAP_ERR_NO_MASTER = 269,
};

// Every block starts with a 48-byte header, as on the 32-bit original: its
// links are 32-bit offsets from the zone's base and its master pointer a
// 32-bit index, so the figures of the layout (16-byte data granules, 48
// bytes per block) hold on 64-bit.
constexpr int32_t HEAP_HEADER_SIZE = 48;
constexpr uint32_t HEAP_NONE = 0xFFFFFFFFu;

struct HeapZone {
    uint8_t *base;       // first block's header
    uint32_t first;      // first block (offset)
    uint32_t first_free; // free list in address order
    uint32_t last_free;
    int32_t size;        // a multiple of 16
    int32_t used;        // data and headers of the blocks in use
    std::recursive_mutex *section;
    std::atomic<int32_t> busy; // 1 while an operation is inside
};

void heap_init(int32_t size, int32_t handle_count);
void heap_init_zone(HeapZone *zone, void *memory, int32_t size);
void heap_dispose_zone(HeapZone *zone);
HeapZone *heap_current_zone(void);
HeapZone *heap_system_zone(void);
void heap_push_zone(HeapZone *zone);
void heap_pop_zone(void);
int32_t heap_max_free_block(void);
void *heap_new_block(int32_t n);
void heap_free_block(void *data);

// Read-only views used by tests and by the read-ahead queue's checks.
int32_t heap_block_data_size(const void *data);
int32_t heap_free_block_count(const HeapZone *zone);
