// The stage and set record checks on arbitrary bytes: whatever a check
// accepts, every field the stage and set code reads from it (the fixed
// fields, every entry its counts name, every name) lies within the data.
// The reads go to a copy exactly as large as the data, so that an over-read
// shows under ASan instead of hiding in slack.
#include <cstring>
#include <vector>

#include "host/bytes.h"
#include "platform/mem.h"
#include "record_fuzz.h"
#include "platform/rsrc.h"

namespace {

using Check = int16_t (*)(MemHandle, int16_t);

// One kind: the fixed fields read (their last byte), where its entries
// start, how long each is, the count fields whose sum names them, and the
// names inside each entry.
struct Kind {
    Check check;
    int32_t fixed_end;   // one past the last fixed field read
    int32_t fixed_names[3];
    int32_t first;
    int32_t entry;
    int32_t counts[3];
    int32_t entry_names[2];
};

constexpr int32_t NONE = -1;

const Kind kinds[] = {
    {rsrc_check_stag, 84, {64, NONE, NONE}, 84, 50, {80, NONE, NONE}, {34, NONE}},
    {rsrc_check_flat, 32, {NONE, NONE, NONE}, 32, 40, {28, NONE, NONE}, {24, NONE}},
    {rsrc_check_tile, 32, {NONE, NONE, NONE}, 32, 28, {28, NONE, NONE}, {NONE, NONE}},
    {rsrc_check_maze, 310, {116, 278, 294}, 310, 0, {NONE, NONE, NONE}, {NONE, NONE}},
    {rsrc_check_mapr, 28, {NONE, NONE, NONE}, 28, 64, {16, 20, 24}, {48, NONE}},
    {rsrc_check_mark, 32, {NONE, NONE, NONE}, 32, 66, {24, NONE, NONE}, {18, 50}},
    {rsrc_check_driv, 52, {NONE, NONE, NONE}, 52, 16, {32, NONE, NONE}, {NONE, NONE}},
    {rsrc_check_scen, 76, {NONE, NONE, NONE}, 76, 56, {72, NONE, NONE}, {40, NONE}},
    {rsrc_check_node, 52, {NONE, NONE, NONE}, 52, 0, {NONE, NONE, NONE}, {NONE, NONE}},
    {rsrc_check_blis, 32, {NONE, NONE, NONE}, 32, 36, {24, NONE, NONE}, {20, NONE}},
    {rsrc_check_bli3, 32, {NONE, NONE, NONE}, 32, 80, {24, NONE, NONE}, {28, NONE}},
    {rsrc_check_cmov, 36, {NONE, NONE, NONE}, 36, 112, {28, NONE, NONE}, {NONE, NONE}},
};

volatile uint32_t g_sink;

void read_name(const uint8_t *field) {
    PString name[16];
    rsrc_read_name(field, name);
    if (name[0] > 15) __builtin_trap();
    g_sink = g_sink + name[0] + name[name[0]];
}

// Reads what the stage and set code reads from an accepted record.
void walk(const Kind &k, const std::vector<uint8_t> &exact) {
    const uint8_t *p = exact.data();
    g_sink = g_sink + p[k.fixed_end - 1];
    for (int32_t at : k.fixed_names)
        if (at != NONE) read_name(p + at);
    int64_t n = 0;
    for (int32_t at : k.counts) {
        if (at == NONE) continue;
        const int32_t c = le_load_i32(p + at);
        if (c < 0) __builtin_trap();  // accepted a count below 0
        n += c;
    }
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t *e = p + k.first + i * k.entry;
        g_sink = g_sink + e[k.entry - 1];
        for (int32_t at : k.entry_names)
            if (at != NONE) read_name(e + at);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzRecord r;
    if (!r.take(data, size)) return 0;
    fuzz_record_each_kind(r, kinds, [&](const Kind &k, bool accepted) {
        if (accepted) walk(k, r.exact);
    });
    return 0;
}
