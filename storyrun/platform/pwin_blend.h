#pragma once
// The dissolve of two ports into a third and the tracking of a button press
// inside a Rect.
#include <cstdint>

#include "platform/pdra.h"

// Writes the dissolve of A and B into dst: every colour field becomes
// a - a*step/total + b*step/total (integer divisions) over r's size, A and B
// read from their port point (0, 0), written at r's top-left; all three
// ports are locked meanwhile. Nothing is drawn when a port cannot be locked,
// the ports differ in format, r is empty or total is not positive; step is
// kept within 0..total. The block is cut to the three surfaces.
void pwin_blend_ports(DrawPort *a, DrawPort *b, DrawPort *dst, int16_t step, int16_t total, const Rect *r);

// While the button stays down, frames r (port coordinates) in XOR whenever
// the pointer is inside; takes at least 10 ticks in all. 1 when the button
// was released inside.
int16_t pwin_track_box(DrawPort *port, const Rect *r);
