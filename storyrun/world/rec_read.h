#pragma once
// Bounded reads from a resource's data, shared by the stage and set file
// readers: a field past the end reads as zero, a name is clamped to 15
// characters, and a count never names more entries than the data holds.
#include <cstdint>
#include <cstring>

#include "host/bytes.h"
#include "platform/types.h"

struct RecData {
    const uint8_t *p;
    int32_t size;
    bool has(int64_t at, int64_t n) const { return p && at >= 0 && at + n <= size; }
    int32_t i32(int64_t at) const { return has(at, 4) ? le_load_i32(p + at) : 0; }
    int16_t i16(int64_t at) const { return has(at, 2) ? le_load_i16(p + at) : 0; }
    double f64(int64_t at) const {
        if (!has(at, 8)) return 0;
        const uint64_t bits = uint64_t{le_load_u32(p + at)} | uint64_t{le_load_u32(p + at + 4)} << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    Rect rect(int64_t at) const { return Rect{i16(at), i16(at + 2), i16(at + 4), i16(at + 6)}; }
    void name(int64_t at, uint8_t *out) const {
        std::memset(out, 0, 16);
        if (!has(at, 16)) return;
        std::memcpy(out, p + at, 16);
        if (out[0] > 15) out[0] = 15;
    }
    // Entries of the count at `at` that the data holds from `first`: a
    // negative count names none.
    int32_t count(int64_t at, int32_t first, int32_t entry) const {
        const int32_t n = i32(at);
        if (n <= 0 || size < first) return 0;
        const int32_t fit = (size - first) / entry;
        return n < fit ? n : fit;
    }
    // Where entry i of such a list starts, or -1 when the data lacks it.
    int64_t entry_at(int64_t count_at, int32_t first, int32_t entry, int32_t i) const {
        if (i < 0 || i >= count(count_at, first, entry)) return -1;
        return first + int64_t{entry} * i;
    }
};
