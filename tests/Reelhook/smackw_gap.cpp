// An entry library with a hole: the real entries, except that entry 33
// (decoding a frame) is missing, as in an incomplete install.
#include <cstdint>

#include "host/smacker.h"

extern "C" void *smackw_entry_full(uint32_t ordinal);

extern "C" __attribute__((visibility("default"))) void *smackw_entry(uint32_t ordinal) {
    return ordinal == 33 ? nullptr : smackw_entry_full(ordinal);
}
