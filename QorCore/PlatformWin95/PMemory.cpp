/*
 * Provides heap blocks, handles with a lock count, and a hook through which memory is asked back.
 * A handle's block never moves, so Lock only counts and answers the same pointer, and FreeHandle
 * frees the block whatever the count is.
 */
#include "PMemory.h"

#include <cstdlib>
#include <cstring>

#include "PlatformServices.h"

namespace {
PScavengerFn gScavFn = nullptr;
}

void *PMemory::AllocPtr(int32_t bytes, int32_t flags) {
    if (bytes < 0) return nullptr;
    // A request for 0 bytes takes 1, so null is left to mean failure.
    size_t n = bytes ? static_cast<size_t>(bytes) : 1;
    return flags == kPMemZeroFill ? std::calloc(1, n) : std::malloc(n);
}

int32_t PMemory::FreePtr(void *pointer) {
    if (!pointer) return 0x10000001;
    std::free(pointer);
    return 0;
}

PMemHandle *PMemory::AllocHandle(int32_t bytes, int32_t flags) {
    void *block = AllocPtr(bytes, flags);
    if (!block) return nullptr;
    return new PMemHandle{block, bytes, 0};
}

int32_t PMemory::FreeHandle(PMemHandle *handle) {
    if (!handle) return 0x10000002;
    std::free(handle->m_pBlock);
    delete handle;
    return 0;
}

void *PMemory::Lock(PMemHandle *handle) {
    if (!handle) return nullptr;
    ++handle->m_nLocks;
    return handle->m_pBlock;
}

int32_t PMemory::Unlock(PMemHandle *handle) {
    if (!handle || handle->m_nLocks <= 0) return 0;
    // After two locks the first Unlock answers 0 and the second 0x10000002; a further one answers
    // 0 and leaves the count at 0.
    return --handle->m_nLocks == 0 ? 0x10000002 : 0;
}

int32_t PMemory::GetSize(const PMemHandle *handle) { return handle ? handle->m_nSize : 0; }

int32_t PMemory::Zero(void *buffer, int32_t bytes) {
    if (buffer && bytes > 0) std::memset(buffer, 0, static_cast<size_t>(bytes));
    return 0;
}

int32_t PMemory::Copy(void *destination, const void *source, int32_t bytes) {
    // memmove allows the two ranges to overlap.
    if (bytes > 0) std::memmove(destination, source, static_cast<size_t>(bytes));
    return bytes;
}

void PMemory::SetScavenger(PScavengerFn fn) { gScavFn = fn; }

int32_t ScavengeMemory(int32_t bytes) {
    if (!gScavFn) ShowAssertion(kAssertMemory, "gScavFn != 0", "PMemory", 327);
    // A request for 512000 bytes reaches the scavenger as 512100.
    return gScavFn(bytes + 100);
}
