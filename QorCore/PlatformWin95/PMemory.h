#pragma once
// Memory blocks: fixed pointers and movable handles, and the scavenger that
// frees cached assets when a large allocation is coming.
#include <cstdint>

// A movable block and the size asked for.
struct PMemHandle {
    void *m_pBlock;
    int32_t m_nSize;
    int32_t m_nLocks;
};

typedef int32_t (*PScavengerFn)(int32_t bytes);

enum { kPMemZeroFill = 1 };

class PMemory {
public:
    // A fixed block, zero-filled when flags is kPMemZeroFill; null when it
    // cannot be had.
    static void *AllocPtr(int32_t bytes, int32_t flags);
    // 0, or 0x10000001 for a block that cannot be freed.
    static int32_t FreePtr(void *pointer);

    // A movable block of bytes (zero-filled with kPMemZeroFill); null when it
    // cannot be had.
    static PMemHandle *AllocHandle(int32_t bytes, int32_t flags);
    // Frees the block and the record: 0, or 0x10000002 for a null handle.
    static int32_t FreeHandle(PMemHandle *handle);
    static void *Lock(PMemHandle *handle);
    // 0 while other locks remain; 0x10000002 once this call released the last.
    static int32_t Unlock(PMemHandle *handle);
    static int32_t GetSize(const PMemHandle *handle);

    static int32_t Zero(void *buffer, int32_t bytes);
    static int32_t Copy(void *destination, const void *source, int32_t bytes);

    static void SetScavenger(PScavengerFn fn);
};

// Asks the scavenger to free bytes + 100; without one it is a broken
// invariant. Answers the scavenger's result.
int32_t ScavengeMemory(int32_t bytes);
