#pragma once
// What the record fuzz targets share: the memory zones started once, the
// input in a handle as the resource checks take it and in a copy exactly as
// large for the readers (no slack for an over-read to hide in), and the
// rules every check keeps: the same answer in both modes, and at most one
// kind of record accepting the same bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/mem.h"

inline void fuzz_start_memory() {
    static bool started = [] {
        mem_init_zones();
        return true;
    }();
    (void)started;
}

class FuzzRecord {
public:
    FuzzRecord() = default;
    FuzzRecord(const FuzzRecord &) = delete;
    FuzzRecord &operator=(const FuzzRecord &) = delete;
    ~FuzzRecord() {
        if (handle) mem_dispose_handle(handle);
    }

    // Takes the input; false (nothing to fuzz) when it is over 1 MiB or no
    // handle can be had.
    bool take(const uint8_t *data, size_t size) {
        fuzz_start_memory();
        if (size > (1 << 20)) return false;
        handle = mem_new_handle(static_cast<int32_t>(size));
        if (!handle) return false;
        if (size) std::memcpy(mem_lock_handle(handle), data, size), mem_unlock_handle(handle);
        exact.assign(data, data + size);
        return true;
    }

    const uint8_t *bytes() const { return exact.data(); }
    int32_t size() const { return static_cast<int32_t>(exact.size()); }

    MemHandle handle = nullptr;
    std::vector<uint8_t> exact;
};

// Runs each kind's check on the record in both modes, then
// `checked(kind, accepted)`.
template <class Kind, size_t N, class Checked>
void fuzz_record_each_kind(const FuzzRecord &r, const Kind (&kinds)[N], Checked checked) {
    int accepted = 0;
    for (const Kind &k : kinds) {
        const int16_t e = k.check(r.handle, 0);
        if (e != k.check(r.handle, 1)) __builtin_trap();  // the mode changes nothing
        accepted += e == 0;
        checked(k, e == 0);
    }
    if (accepted > 1) __builtin_trap();  // one tag, one kind
}
