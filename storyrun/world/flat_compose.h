#pragma once
// The decisions behind composing a stage's current flat, apart from the
// drawing itself: which flat to start decoding from, which resources to
// read ahead, and which tile slots to fill with which tiles.
#include <cstdint>

#include "platform/types.h"

// The flat to start decoding from when `current` is shown and `shown` was
// last composed (-1: nothing yet): walking back from current, a full flat is
// the start, and reaching the flat shown makes the one after it the start
// (the surface already holds everything up to it). -1 when the walk passes
// flat 0 without either (a stage whose first flat is an overlay).
int32_t flat_first_to_draw(const uint8_t *stag, int32_t size, int32_t current, int32_t shown);

enum : int32_t { FLAT_READAHEAD_MAX = 64 };

// The read-ahead list for showing `current` from `start`, at most 64 ids,
// stopping when full: the image of each flat from start to current, the
// current flat's script and button list, then the next flat's image, script
// and button list when there is a next flat. Returns the count.
int32_t flat_readahead_ids(const uint8_t *stag, int32_t size, int32_t start, int32_t current,
                           ResourceId out[FLAT_READAHEAD_MAX]);

enum : int16_t { FLAT_TILE_FREE = 0, FLAT_TILE_LOADED = 1, FLAT_TILE_TO_LOAD = -1 };

// The part of a tile record the planning reads and writes.
struct FlatTileSlot {
    int16_t state;
    ResourceId picture;
    Rect rect;  // in stage coordinates
};

enum : int16_t { FLAT_PLAN_OK = 0, FLAT_PLAN_NO_SLOT = 1, FLAT_PLAN_SHORT_LIST = 2 };

// Plans a tile refresh: each of the rows x cols entries of the tile list
// whose Rect meets the visible area (stage coordinates) and that no used
// slot already holds goes to the first slot that is free or lies wholly
// outside the visible area, which is marked to be loaded. Then the slots
// are sorted by picture, ascending, so that the tiles are read in file
// order. FLAT_PLAN_SHORT_LIST when the list holds fewer than rows x cols
// entries, FLAT_PLAN_NO_SLOT when a tile finds no slot (both leave the
// slots as they were).
int16_t flat_plan_tiles(FlatTileSlot *slots, int32_t count, const uint8_t *tiles, int32_t size, int16_t rows,
                        int16_t cols, const Rect *visible);
