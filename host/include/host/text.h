#pragma once
// Text drawing: a FreeType renderer that measures lines of UTF-8 text and
// draws them antialiased into surfaces. Fonts are found by the names the
// programs use: the Liberation fonts stand in for "Arial", "Courier New" and
// "Times New Roman" (and their Mac and old Windows cousins), DejaVu Sans for
// every other name and for characters a font lacks. Sizes are in points at
// 96 dpi or in pixels.
//
// Texts arrive here as UTF-8: the programs convert their 8-bit texts at the
// boundary (host/charset.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/surface.h"

// ---- UTF-8 ----

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool host_utf8_valid(std::string_view text);
// Decodes the code point at *pos and advances *pos past it; a malformed
// sequence yields U+FFFD and advances one byte. *pos must be < text.size().
uint32_t host_utf8_next(std::string_view text, size_t *pos);
// Appends the UTF-8 form of a code point (U+FFFD for one that has none).
void host_utf8_append(std::string *out, uint32_t code_point);

// ---- Fonts ----

typedef struct host_font host_font;

enum {
    HOST_FONT_REGULAR = 0,
    HOST_FONT_BOLD = 1,
    HOST_FONT_ITALIC = 2,
};

typedef enum host_font_unit {
    HOST_FONT_POINTS,       // points at 96 dpi (8 pt is an em of 11 pixels)
    HOST_FONT_PIXELS,       // the em in pixels (a negative Windows font height)
    HOST_FONT_CELL_PIXELS,  // ascent + descent in pixels (a positive Windows font height)
} host_font_unit;

// Opens a font by name (compared without regard to case; null or unknown
// names get the fallback), size and style bits. Bold and italic use the
// family's own faces where installed and are synthesised otherwise. Returns
// null only when no font file at all can be loaded. A font may be used from
// several threads.
host_font *host_font_open(const char *name, double size, host_font_unit unit, unsigned style);
void host_font_close(host_font *font);

// The file of the face that serves the font (for diagnostics and tests).
const char *host_font_file(const host_font *font);

typedef struct host_font_metrics {
    int em;           // the em in pixels
    int ascent;       // pixels above the baseline
    int descent;      // pixels below the baseline (positive)
    int line_height;  // distance between the baselines of two lines
} host_font_metrics;
host_font_metrics host_font_get_metrics(const host_font *font);

typedef struct host_text_extent {
    int advance;  // where the next text would start, in pixels from x
    int ascent;
    int descent;
    int line_height;
} host_text_extent;

// Measures one line of UTF-8 text. Control characters (below U+0020) take no
// room and draw nothing; there is no kerning, as in the programs' originals.
host_text_extent host_text_measure(host_font *font, std::string_view utf8);
int host_text_width(host_font *font, std::string_view utf8);

// Draws one line of UTF-8 text with its baseline at y, starting at x, inside
// clip (the whole surface when null; cut to the surface). On XRGB8888 and
// 16-bit surfaces colour is 0x00RRGGBB and the edges are blended; on INDEX8
// surfaces colour is a palette index, set where a glyph covers at least half
// a pixel. Takes no surface lock: the caller holds it where other threads
// draw too. Returns the advance.
int host_text_draw(host_surface *surface, const host_rect *clip, host_font *font, int x, int y,
                   std::string_view utf8, uint32_t colour);
