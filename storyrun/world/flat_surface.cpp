// The sizes of a stage's drawing surfaces.
#include "world/flat_surface.h"

#include "script_types.h"

namespace {

constexpr int64_t PICTURE_ROOM = 409600;

int64_t bitmap_bytes(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return 0;
    return ((width + 3) & ~int64_t{3}) * height;
}

// Tiles across a port side, with one to spare, never more than there are.
int64_t tiles_across(int64_t port, int64_t tile, int64_t tiles) {
    const int64_t need = (port > 0 ? (port + tile - 1) / tile : 0) + 1;
    return need < tiles ? need : tiles;
}

}  // namespace

bool flat_is_tiled(const FlatStageInfo *s) { return s->tile_rows > 1 || s->tile_cols > 1; }

int32_t flat_tile_record_count(const FlatStageInfo *s, int16_t port_width, int16_t port_height) {
    if (!flat_is_tiled(s) || s->tile_width < 1 || s->tile_height < 1) return 0;
    // At most 32767 x 32767 tiles: the product fits.
    return static_cast<int32_t>(tiles_across(port_width, s->tile_width, s->tile_cols) *
                                tiles_across(port_height, s->tile_height, s->tile_rows));
}

int16_t flat_surface_reservation(const FlatStageInfo *s, int16_t port_width, int16_t port_height, int32_t *bytes) {
    int64_t total = PICTURE_ROOM;
    if (flat_is_tiled(s))
        total += bitmap_bytes(s->tile_width, s->tile_height) * flat_tile_record_count(s, port_width, port_height);
    else
        total += bitmap_bytes(s->width, s->height);
    if (total > INT32_MAX) return SERR_NO_MEMORY;
    *bytes = static_cast<int32_t>(total);
    return 0;
}
