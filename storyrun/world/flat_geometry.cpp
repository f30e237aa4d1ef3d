// Where a stage lies on the screen.
#include "world/flat_geometry.h"

#include <algorithm>

// Clips a screen rect to the stage after shifting it by the origin, and looks up single tile
// pixels, both in 32-bit arithmetic. For a 640 x 480 stage at h 100, v 50, the screen rect from 0,
// 0 to h 300, v 200 gives the source h 0 to 200, v 0 to 150 and FLAT_DRAW_PART.
int16_t flat_source_rect(const Rect *screen, int16_t origin_h, int16_t origin_v, int16_t width, int16_t height,
                         Rect *src) {
    const int32_t top = int32_t{screen->top} - origin_v, left = int32_t{screen->left} - origin_h;
    const int32_t bottom = int32_t{screen->bottom} - origin_v, right = int32_t{screen->right} - origin_h;
    const int32_t t = std::max(top, 0), l = std::max(left, 0);
    const int32_t b = std::min(bottom, int32_t{height}), r = std::min(right, int32_t{width});
    if (t >= b || l >= r) return FLAT_DRAW_NONE;
    // The parts lie within the stage, so they fit 16 bits.
    *src = Rect{static_cast<int16_t>(t), static_cast<int16_t>(l), static_cast<int16_t>(b), static_cast<int16_t>(r)};
    return t == top && l == left && b == bottom && r == right ? FLAT_DRAW_INSIDE : FLAT_DRAW_PART;
}

uint32_t flat_tile_color(const Bitmap8 *bitmap, int16_t width, const uint32_t palette[256], const Rect *tile_rect,
                         int16_t h, int16_t v) {
    const int32_t row = int32_t{v} - tile_rect->top, col = int32_t{h} - tile_rect->left;
    // Rows may be longer than the picture is wide, so col is held to both width and stride.
    if (!bitmap->pixels || row < 0 || col < 0 || row >= bitmap->height || col >= width || col >= bitmap->stride)
        return 0;
    return palette[bitmap->pixels[row * bitmap->stride + col]];
}
