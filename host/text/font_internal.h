#pragma once
// The inside of a font: its FreeType faces and the glyphs rendered so far.
#include "host/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace host_text {

// One rendered glyph: its 8-bit coverage and where it sits on the pen.
struct Glyph {
    int advance = 0;  // pixels
    int left = 0;     // from the pen to the bitmap's left edge
    int top = 0;      // from the baseline up to the bitmap's top row
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;  // width * height bytes, rows top down
};

// A loaded face and the styles FreeType must add because the family has no
// face of its own for them.
struct Face {
    FT_Face face = nullptr;
    std::string file;
    bool synthetic_bold = false;
    bool synthetic_italic = false;
};

}  // namespace host_text

struct host_font {
    std::mutex lock;  // FreeType faces and the glyph cache are not thread-safe
    host_text::Face primary;
    host_text::Face fallback;  // for characters the primary face lacks
    host_font_metrics metrics{};
    std::unordered_map<uint32_t, host_text::Glyph> glyphs;
};

namespace host_text {
// The glyph of a code point, rendered on first use. Caller holds font->lock.
const Glyph &GlyphFor(host_font *font, uint32_t code_point);
}  // namespace host_text
