#pragma once
// Polygon regions of ports: made from a polygon kept in a memory handle,
// filled with the port's brush or inverted.
#include <cstdint>

#include "platform/mem.h"
#include "platform/pdra.h"

struct PdraRegion;

// A region of the polygon in the handle's data: int16 count, then count
// Points {v, h} (port coordinates). A pixel belongs to it when its centre
// lies inside the polygon by the alternate (even-odd) rule. A polygon of
// fewer than two points, or a count beyond the handle's data, is a fatal
// stop.
PdraRegion *pdra_new_polygon_region(MemHandle polygon);
void pdra_dispose_region(PdraRegion *region);
// The smallest Rect holding the region (empty for an empty region).
void pdra_region_bounds(const PdraRegion *region, Rect *out);
// Inverts the region's pixels (cut to the port's clip).
void pdra_invert_region(DrawPort *port, PdraRegion *region);
// Fills the region with the port's brush (cut to the port's clip).
void pdra_fill_region(DrawPort *port, PdraRegion *region);
