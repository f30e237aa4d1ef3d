#pragma once
// Regions: sets of pixels as lists of rectangles, kept y-x banded (sorted by
// top then left; rectangles of one band share top and bottom, bands do not
// overlap, rectangles of a band neither overlap nor touch, vertically
// adjacent bands never have the same column spans, no rectangle is empty).
// Union, intersection and difference sweep both operands band by band, so
// each is linear in the rectangles. The stage view keeps its redraw, sprite
// and z-buffer areas in them.
#include <cstdint>

#include "platform/mem.h"
#include "platform/types.h"

// A region is a MemHandle of a RegionRecord; the rectangles live in a
// handle of their own.
using Region = MemHandle;

struct RegionRecord {
    int32_t capacity;     // rectangles the array has room for, at least 1
    int32_t count;
    Rect extents;         // bounding rectangle, all 0 when empty
    MemHandle rects;      // capacity x Rect
    Rect *locked;         // the array while rgn_lock_rects holds it
};

enum : int16_t {
    RGN_OUT = 403,
    RGN_IN = 404,
    RGN_PART = 405,
    RGN_NOT_EMPTY = 406,
    RGN_EMPTY = 407,
};

Region rgn_new(void);
// A region of exactly r (callers pass non-empty rectangles).
Region rgn_from_rect(const Rect *r);
void rgn_dispose(Region rgn);
void rgn_bounds(Region rgn, Rect *out);
int16_t rgn_is_empty(Region rgn);
void rgn_make_empty(Region rgn);
void rgn_set_box(Region rgn, int16_t left, int16_t top, int16_t right, int16_t bottom);
void rgn_set_rect(Region rgn, const Rect *r);
// rgn := the union of n rectangles (empty ones ignored), in one sweep.
void rgn_set_union_of(Region rgn, const Rect *rects, int32_t n);
// Copying a region onto itself does nothing.
void rgn_copy(Region dst, Region src);
// dst := a op b; dst may be a (or b).
void rgn_union(Region dst, Region a, Region b);
void rgn_intersect(Region dst, Region a, Region b);
void rgn_subtract(Region dst, Region a, Region b);
// RGN_OUT, RGN_IN (r wholly inside) or RGN_PART.
int16_t rgn_hit_test(Region rgn, const Rect *r);
// Every band becomes one rectangle from left to right over its rows, strips
// that touch vertically merged. The extents stay as they were.
int16_t rgn_to_strips(Region rgn, int16_t left, int16_t right);
// The rectangles, readable until rgn_unlock_rects.
void rgn_lock_rects(Region rgn, Rect **out, int32_t *count);
void rgn_unlock_rects(Region rgn);
