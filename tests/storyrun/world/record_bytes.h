// Builds stage and set records byte by byte for the readers' tests: fields
// stored little-endian at their offsets, names as counted strings (with a
// count that may lie), and a counted name read back as text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/bytes.h"
#include "platform/prim.h"

struct RecordBytes {
    std::vector<uint8_t> d;
    explicit RecordBytes(size_t n) : d(n) {}
    RecordBytes &i32(size_t at, int32_t v) { return le_store_i32(d.data() + at, v), *this; }
    RecordBytes &i16(size_t at, int16_t v) { return le_store_i16(d.data() + at, v), *this; }
    RecordBytes &f64(size_t at, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof v);
        le_store_u32(d.data() + at, static_cast<uint32_t>(bits));
        le_store_u32(d.data() + at + 4, static_cast<uint32_t>(bits >> 32));
        return *this;
    }
    RecordBytes &rect(size_t at, Rect r) {
        return i16(at, r.top).i16(at + 2, r.left).i16(at + 4, r.bottom).i16(at + 6, r.right);
    }
    RecordBytes &name(size_t at, const char *s, int count = -1) {
        d[at] = static_cast<uint8_t>(count < 0 ? std::strlen(s) : count);
        std::memcpy(d.data() + at + 1, s, std::strlen(s));
        return *this;
    }
    int32_t size() const { return static_cast<int32_t>(d.size()); }
};

inline std::string record_text(const uint8_t *name) {
    return std::string(reinterpret_cast<const char *>(name + 1), name[0]);
}
