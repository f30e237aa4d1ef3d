#pragma once
// Text for the programs: the 8-bit character sets they keep their texts in
// (Windows-1252, Mac OS Roman) and their conversion to UTF-8, and a FreeType
// renderer that measures text and draws it antialiased into 32-bit XRGB
// pixels. Fonts are found by the names the programs use ("Arial", "Courier
// New", "Times New Roman", ...): Liberation fonts stand in for those, DejaVu
// for every other name and for characters a font lacks. Sizes are in points
// at 96 dpi or in pixels.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- UTF-8 ----

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool host_utf8_valid(std::string_view text);
// Decodes the code point at *pos and advances *pos past it; a malformed
// sequence yields U+FFFD and advances one byte. *pos must be < text.size().
uint32_t host_utf8_next(std::string_view text, size_t *pos);
// Appends the UTF-8 form of a code point (U+FFFD for one that has none).
void host_utf8_append(std::string *out, uint32_t code_point);

// ---- 8-bit character sets ----

enum HostCharset {
    HOST_CHARSET_WINDOWS_1252,  // sumquest, Spinrate
    HOST_CHARSET_MAC_ROMAN,     // storyrun
};

// The Unicode code point of one byte. Bytes 0..127 are ASCII in both sets;
// the five unassigned bytes of Windows-1252 map to the C1 controls of the
// same value, as Windows does, so every byte round-trips.
uint32_t host_charset_to_unicode(HostCharset set, uint8_t byte);
// The byte for a code point, or -1 when the set has no form for it.
int host_charset_from_unicode(HostCharset set, uint32_t code_point);

// Converts 8-bit text to UTF-8. Never fails.
std::string host_charset_to_utf8(HostCharset set, std::string_view bytes);
// Converts UTF-8 to 8-bit text. Returns false, leaving *out untouched, when
// the text is not valid UTF-8 or a character has no form in the set.
bool host_charset_from_utf8(HostCharset set, std::string_view utf8, std::string *out);

inline std::string host_cp1252_to_utf8(std::string_view bytes) {
    return host_charset_to_utf8(HOST_CHARSET_WINDOWS_1252, bytes);
}
inline bool host_utf8_to_cp1252(std::string_view utf8, std::string *out) {
    return host_charset_from_utf8(HOST_CHARSET_WINDOWS_1252, utf8, out);
}
inline std::string host_macroman_to_utf8(std::string_view bytes) {
    return host_charset_to_utf8(HOST_CHARSET_MAC_ROMAN, bytes);
}
inline bool host_utf8_to_macroman(std::string_view utf8, std::string *out) {
    return host_charset_from_utf8(HOST_CHARSET_MAC_ROMAN, utf8, out);
}

// ---- Fonts ----

typedef struct HostFont HostFont;

enum HostFontStyle : unsigned {
    HOST_FONT_REGULAR = 0,
    HOST_FONT_BOLD = 1,
    HOST_FONT_ITALIC = 2,
};

enum HostFontUnit {
    HOST_FONT_POINTS,       // points at 96 dpi (8 pt is an em of 11 pixels)
    HOST_FONT_PIXELS,       // the em in pixels (a negative Windows font height)
    HOST_FONT_CELL_PIXELS,  // ascent + descent in pixels (a positive Windows font height)
};

// Opens a font by name (compared without regard to case), size and style.
// Bold and italic use the family's own faces where they are installed and are
// synthesised otherwise. Returns nullptr only when no font file at all can be
// loaded. Safe to call from any thread; a font may be used from several
// threads.
HostFont *host_font_open(const char *name, double size, HostFontUnit unit, unsigned style);
void host_font_close(HostFont *font);

// The file of the face that serves the font (for diagnostics and tests).
const char *host_font_file(const HostFont *font);

struct HostFontMetrics {
    int em;           // the em in pixels
    int ascent;       // pixels above the baseline
    int descent;      // pixels below the baseline (positive)
    int line_height;  // distance between the baselines of two lines
};
HostFontMetrics host_font_metrics(const HostFont *font);

struct HostTextExtent {
    int advance;  // where the next text would start, in pixels from x
    int ascent;
    int descent;
    int line_height;
};
// Measures one line of UTF-8 text. Control characters (below U+0020) take no
// room and draw nothing; a character the font lacks comes from the fallback.
HostTextExtent host_text_measure(HostFont *font, std::string_view utf8);
inline int host_text_width(HostFont *font, std::string_view utf8) {
    return host_text_measure(font, utf8).advance;
}

// A 32-bit XRGB8888 pixel buffer: pitch is the distance between rows in bytes.
struct HostTextCanvas {
    uint32_t *pixels;
    int width;
    int height;
    int pitch;
};

// A rectangle of pixels; right and bottom are exclusive.
struct HostTextRect {
    int left, top, right, bottom;
};

// Draws one line of UTF-8 text with its baseline at y, starting at x,
// antialiased in colour (0xRRGGBB) over the pixels, inside clip (the whole
// canvas when clip is null; a clip is cut to the canvas). Returns the advance.
int host_text_draw(const HostTextCanvas *canvas, const HostTextRect *clip, HostFont *font, int x, int y,
                   std::string_view utf8, uint32_t colour);
