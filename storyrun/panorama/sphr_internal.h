#pragma once
// What the renderer's files share among themselves.
#include <cstdint>

#include "panorama/sphr.h"

double sphr_load_f64(const uint8_t *p);
TileCacheSlot *sphr_blank_slot(void);
// Slots owned by nodes of a block that is being freed forget their owner.
void sphr_forget_owner(const PanoNode *first, const PanoNode *end);
// The deepest active node holding global texel (x, y), from the root.
PanoNode *sphr_find_node(PanoNode *root, int32_t x, int32_t y);

// Reads the segments of one half row from pixel k on: the slot of each
// pixel as the walk moves outward.
struct SphrSegmentCursor {
    const PanoSegment *segment;
    const PanoSegment *end;
    int32_t left;   // pixels of the current segment still ahead

    // Positions the cursor at pixel k of the half; false past its end.
    bool start(const PanoRow *row, int32_t side, int32_t k) {
        segment = row->segments[side];
        end = segment + row->segment_count[side];
        while (segment < end && k >= segment->count) {
            k -= segment->count;
            ++segment;
        }
        if (segment >= end) return false;
        left = segment->count - k;
        return true;
    }
    // Moves one pixel on; false past the end.
    bool next(void) {
        if (--left > 0) return true;
        if (++segment >= end) return false;
        left = segment->count;
        return left > 0;
    }
};
