#pragma once
// Sprites: the engine's palettised, run-coded pictures with a hot spot,
// 'SPRI' resources (layout in platform/spri.h) held in their MemHandle.
// The functions work on the data of a locked handle and on raw surface
// memory; the high_ wrappers (view/high.h) lock, build the pixel table and
// call them.
#include <cstddef>
#include <cstdint>

#include "platform/mem.h"
#include "platform/spri.h"
#include "platform/types.h"

// The ResourceCheckProc of sprites (the mode is ignored): 111 when the data
// is not a 'SPRI' resource or is malformed (under 1060 bytes, a negative
// side, a row whose byte count, codes or data run past the resource or whose
// counts do not add up to the width), else 112 when the version is not
// 0x50000, else 0. A sprite with a zero side is valid.
int16_t sprite_check_resource(MemHandle h, int16_t mode);

// The structural part of that check on bytes already known to carry the
// 'SPRI' header: 0 or 111.
int16_t sprite_check_data(const uint8_t *data, size_t size);
