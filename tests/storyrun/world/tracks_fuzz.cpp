// The sound-track record checks on arbitrary bytes: whatever a check
// accepts, every field the track loader reads from it (the header's ids and
// name, each order entry, each theme and sound entry with its name) lies
// within the data, every count is one a track record holds, and a name
// never runs past its field. The reads go to a copy exactly as large as the
// data, so that an over-read shows under ASan.
#include <cstring>
#include <vector>

#include "host/bytes.h"
#include "platform/mem.h"
#include "../platform/record_fuzz.h"
#include "platform/rsrc.h"

namespace {

volatile uint32_t g_sink;

void read_name(const uint8_t *field, int32_t room) {
    if (field[0] >= room) __builtin_trap();  // a name past its field
    g_sink = g_sink + field[field[0]];
}

void walk_header(const std::vector<uint8_t> &d) {
    g_sink = g_sink + le_load_u32(d.data() + 24) + le_load_u32(d.data() + 28) + le_load_u32(d.data() + 32);
    read_name(d.data() + 36, 16);
}

void walk_themes(const std::vector<uint8_t> &d) {
    const uint8_t *p = d.data();
    const int16_t order = le_load_i16(p + 28), themes = le_load_i16(p + 546);
    if (order < 0 || order > 256 || themes < 0 || (themes == 0 && order > 0)) __builtin_trap();
    g_sink = g_sink + le_load_u32(p + 24);
    for (int32_t j = 0; j < order; j++) g_sink = g_sink + le_load_u16(p + 30 + 2 * j);
    for (int32_t i = 0; i < themes; i++) {
        const uint8_t *e = p + 554 + 26 * i;
        g_sink = g_sink + le_load_u32(e);
        read_name(e + 6, 20);
    }
}

void walk_sounds(const std::vector<uint8_t> &d) {
    const uint8_t *p = d.data();
    const int32_t sounds = le_load_i32(p + 28);
    if (sounds < 0 || sounds > 32767) __builtin_trap();
    for (int32_t j = 0; j < sounds; j++) {
        const uint8_t *e = p + 32 + 26 * j;
        g_sink = g_sink + e[0] + le_load_u32(e + 4);
        read_name(e + 10, 16);
    }
}

struct Kind {
    int16_t (*check)(MemHandle, int16_t);
    void (*walk)(const std::vector<uint8_t> &);
};

const Kind kinds[] = {{rsrc_check_shed, walk_header}, {rsrc_check_sthm, walk_themes}, {rsrc_check_ssnd, walk_sounds}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzRecord r;
    if (!r.take(data, size)) return 0;
    fuzz_record_each_kind(r, kinds, [&](const Kind &k, bool accepted) {
        if (accepted) k.walk(r.exact);
    });
    return 0;
}
