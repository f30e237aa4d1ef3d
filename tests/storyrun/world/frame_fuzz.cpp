// The frame update's saved tables and walk paths on arbitrary bytes: the
// slot readers and the table checks take or refuse any image without
// reading past it, and a path the check accepts is walked to its end from
// any distance without running past its last segment (which would be a
// fatal stop).
#include <cstring>
#include <vector>

#include "host/bytes.h"
#include "platform/mem.h"
#include "../platform/record_fuzz.h"
#include "world/idle.h"
#include "world/idle_walks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start_memory();
    if (size > (1 << 16)) return 0;
    // An exact copy: no slack for an over-read to hide in.
    std::vector<uint8_t> exact(data, data + size);
    const uint8_t *p = exact.data();

    WalkSlot walk;
    LoopSlot loop;
    CricketSlot cricket;
    if (size >= IDLE_WALK_IMAGE && idle_walk_from_image(p, &walk)) {
        uint8_t again[IDLE_WALK_IMAGE];
        idle_walk_to_image(&walk, again);
    }
    if (size >= IDLE_LOOP_IMAGE) idle_loop_from_image(p, &loop);
    if (size >= IDLE_CRICKET_IMAGE) idle_cricket_from_image(p, &cricket);

    // The bytes as a walk path: accepted, every distance reaches a point of
    // it, the total reaches its end, and so does road point N.
    if (idle_walk_path_ok(p, size)) {
        const int32_t total = le_load_i32(p + 24), n = le_load_i32(p + 32);
        const int32_t before = total == INT32_MIN ? total : total - 1;
        const int32_t distances[] = {INT32_MIN, -1, 0, 1, total / 2, before, total, INT32_MAX};
        for (int32_t d : distances) {
            PlacementBlock at{};
            const bool end = idle_path_position(p, size, d, false, &at);
            if (d >= total && !end) __builtin_trap();
        }
        for (int32_t k = 1; k <= n && k <= 64; k++) {
            PlacementBlock at{};
            idle_path_position(p, size, k, true, &at);
        }
        PlacementBlock at{};
        if (!idle_path_position(p, size, n, true, &at)) __builtin_trap();
    }

    // A whole walk table with the rest of the bytes as its paths, taken
    // all or nothing.
    const size_t table = size_t{IDLE_WALK_SLOTS} * IDLE_WALK_IMAGE;
    if (size >= table) {
        idle_walks_check(p, table);
        std::vector<std::vector<uint8_t>> paths;
        if (size > table) paths.emplace_back(p + table, p + size);
        if (idle_walks_restore(p, table, paths)) idle_clear_walks();
    }
    return 0;
}
