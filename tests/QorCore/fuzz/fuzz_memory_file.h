#pragma once
// A memory file over the fuzzer's bytes (copied into a block of exactly that
// size, so reading past it is caught).
#include <cstring>

#include "PMemory.h"
#include "SMemoryFile.h"

struct FuzzFile {
    PMemHandle *handle;
    SMemoryFile *file;
    FuzzFile(const uint8_t *data, size_t size) {
        handle = PMemory::AllocHandle(static_cast<int32_t>(size), 0);
        if (size) std::memcpy(PMemory::Lock(handle), data, size);
        PMemory::Unlock(handle);
        file = new SMemoryFile(handle);
    }
    ~FuzzFile() {
        delete file;
        PMemory::FreeHandle(handle);
    }
};
