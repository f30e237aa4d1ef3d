#pragma once
// Small system queries the script built-ins need: the screen size, the
// program caption, and the width of a text in a named font.
#include <cstdint>

#include "platform/types.h"

void puti_get_screen_size(int16_t *width, int16_t *height);
void puti_get_program_caption(PString *out);
void puti_set_program_caption(const PString *caption);
// Width in pixels of a Mac OS Roman text in the font of that name and size
// in points, as the text renderer lays it out.
int16_t puti_text_width(const PString *font_name, int16_t points, const PString *text);
