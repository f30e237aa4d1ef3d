#pragma once
// The script debugger's window and its push-button tracking, which the
// console's history arrows share.
#include <cstdint>

#include "platform/types.h"

struct DrawPort;

// Tracks a click on a drawn push button: the rect shows inverted while the
// pointer is inside it with the button down; the press lasts at least 10
// ticks. True when the button was let go inside the rect (which is then
// invalidated).
bool debg_track_button(DrawPort *port, const Rect *r);
