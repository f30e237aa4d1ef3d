// The decisions behind composing a stage's current flat.
#include "world/flat_compose.h"

#include <algorithm>
#include <vector>

#include "platform/prim.h"
#include "world/flat_parse.h"

// Decides what to draw, read ahead and load for the current flat by parsing the raw header and
// tile list anew on each call, keeping no state in between. A full flat is tested before the shown
// one: with flat 0 full, 1 and 2 overlays and 1 shown, going to 2 starts at 2, and going to 0
// starts at 0. An overlay that is already shown gives current + 1, so nothing is left to decode.
int32_t flat_first_to_draw(const uint8_t *stag, int32_t size, int32_t current, int32_t shown) {
    for (int32_t i = current; i >= 0; i--) {
        FlatEntryInfo e;
        flat_parse_entry(stag, size, i, &e);
        if (e.flags & FLAT_FULL) return i;
        if (i == shown) return i + 1;
    }
    return -1;
}

int32_t flat_readahead_ids(const uint8_t *stag, int32_t size, int32_t start, int32_t current,
                           ResourceId out[FLAT_READAHEAD_MAX]) {
    int32_t n = 0;
    auto add = [&](ResourceId id) {
        if (n >= FLAT_READAHEAD_MAX) return false;
        out[n++] = id;
        return true;
    };
    FlatEntryInfo e;
    for (int32_t i = start; i <= current; i++) {
        flat_parse_entry(stag, size, i, &e);
        if (!add(e.image)) return n;
    }
    flat_parse_entry(stag, size, current, &e);
    if (!add(e.script) || !add(e.buttons)) return n;
    FlatStageInfo s;
    flat_parse_stage(stag, size, &s);
    if (current + 1 < s.flat_count) {
        flat_parse_entry(stag, size, current + 1, &e);
        if (add(e.image) && add(e.script)) add(e.buttons);
    }
    return n;
}

int16_t flat_plan_tiles(FlatTileSlot *slots, int32_t count, const uint8_t *tiles, int32_t size, int16_t rows,
                        int16_t cols, const Rect *visible) {
    // Negative counts become 0, and the product is taken in 64 bits so that it cannot overflow.
    const int64_t wanted = int64_t{rows < 0 ? 0 : rows} * (cols < 0 ? 0 : cols);
    if (flat_parse_tile_count(tiles, size) < wanted) return FLAT_PLAN_SHORT_LIST;
    // Planning works on a copy, so the return for want of a slot leaves the caller's slots
    // untouched.
    std::vector<FlatTileSlot> plan(slots, slots + count);
    Rect meet;
    for (int32_t i = 0; i < wanted; i++) {
        FlatTileInfo t;
        flat_parse_tile(tiles, size, i, &t);
        if (!prim_intersect_rects(&t.rect, visible, &meet)) continue;
        bool held = false;
        for (const FlatTileSlot &s : plan)
            if (s.state != FLAT_TILE_FREE && prim_equal_rects(&s.rect, &t.rect)) held = true;
        if (held) continue;
        FlatTileSlot *slot = nullptr;
        // A slot filled earlier in this loop meets the visible area, so no later tile can take it.
        for (FlatTileSlot &s : plan) {
            if (s.state == FLAT_TILE_FREE || !prim_intersect_rects(&s.rect, visible, &meet)) {
                slot = &s;
                break;
            }
        }
        if (!slot) return FLAT_PLAN_NO_SLOT;
        *slot = FlatTileSlot{FLAT_TILE_TO_LOAD, t.picture, t.rect};
    }
    std::stable_sort(plan.begin(), plan.end(),
                     [](const FlatTileSlot &a, const FlatTileSlot &b) { return a.picture < b.picture; });
    std::copy(plan.begin(), plan.end(), slots);
    return FLAT_PLAN_OK;
}
