#pragma once
// Window positions: the engine windows' rectangles kept as preferences, and
// moving a rectangle back onto the display.
#include <cstdint>

#include "platform/types.h"

struct DrawPort;
// Reads the preference ".type.windpos" (8 raw bytes, a Rect) into r; r stays
// as given when the preference is missing or not 8 bytes long.
void boat_read_window_rect(FourCharCode type, Rect *r);
// Writes the window's client-area Rect as that preference.
void boat_save_window_rect(DrawPort *window, FourCharCode type);
// Moves r onto the display's usable area {36, 20, H - 36, W - 36}; unless
// keep_size is set, then cuts what still sticks out on the right and below.
void boat_keep_rect_on_screen(Rect *r, int16_t keep_size);
// The same against a display of the given size.
void boat_keep_rect_on_display(Rect *r, int16_t keep_size, int32_t display_width, int32_t display_height);
