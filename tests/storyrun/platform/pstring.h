/*
 * Lets tests pass ordinary text where the engine takes a counted string; the one-byte count limits
 * it to 255 characters.
 */
#pragma once
// Counted strings for tests.
#include <cstring>
#include <string>

#include "platform/types.h"

struct PStr {
    PStringBuffer b{};
    PStr() = default;
    explicit PStr(const std::string &s) {
        b[0] = static_cast<uint8_t>(s.size());
        std::memcpy(b + 1, s.data(), s.size());
    }
    operator PString *() { return b; }
    std::string str() const { return std::string(reinterpret_cast<const char *>(b + 1), b[0]); }
};
