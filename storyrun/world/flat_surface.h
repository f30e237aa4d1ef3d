#pragma once
// The sizes of a stage's drawing surfaces: one bitmap as large as the stage,
// or for a tiled stage the few tile bitmaps that cover the stage port with a
// tile to spare each way.
#include <cstdint>

#include "world/flat_parse.h"

// A stage is tiled when it has more than one row or column of tiles.
bool flat_is_tiled(const FlatStageInfo *s);

// Tile records a tiled stage keeps: min(ceil(port width / tile width) + 1,
// columns) x min(ceil(port height / tile height) + 1, rows); 0 when the
// stage is not tiled or its tiles are empty.
int32_t flat_tile_record_count(const FlatStageInfo *s, int16_t port_width, int16_t port_height);

// The bytes to reserve from the resource cache before the surfaces are
// made: the bitmaps (rows padded to 4 bytes) and 409600 bytes of room for
// the pictures. Reckoned in 64 bits; a total above 2^31 - 1 cannot be had
// and answers 41 (no memory), else 0 with the total in *bytes.
int16_t flat_surface_reservation(const FlatStageInfo *s, int16_t port_width, int16_t port_height, int32_t *bytes);
