#pragma once
// Where a stage lies on the screen: which part of a screen rectangle the
// stage surface supplies, and the colour of a tile's pixel.
#include <cstdint>

#include "platform/pdra_pixels.h"
#include "platform/types.h"

enum : int16_t {
    FLAT_DRAW_NONE = 0,    // the rect misses the stage: fill it black
    FLAT_DRAW_INSIDE = 1,  // wholly inside: draw it from the surface
    FLAT_DRAW_PART = 2,    // partly: fill it black, then draw *src
};

// The source of a screen rect on a width x height stage at the origin
// (stage coordinates; *src is set for INSIDE and PART). Reckoned in 32 bits,
// so a rect near the edge of the 16-bit range never wraps.
int16_t flat_source_rect(const Rect *screen, int16_t origin_h, int16_t origin_v, int16_t width, int16_t height,
                         Rect *src);

// The 0x00RRGGBB colour of stage point (h, v) in a tile whose Rect is
// tile_rect and whose bitmap is width pixels wide: 0 when the point lies
// outside the bitmap, also where the Rect is larger than the bitmap.
uint32_t flat_tile_color(const Bitmap8 *bitmap, int16_t width, const uint32_t palette[256], const Rect *tile_rect,
                         int16_t h, int16_t v);
