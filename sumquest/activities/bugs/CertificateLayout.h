#pragma once
// The lines of glyph pictures on a Bug Collecting certificate: the player's
// name in letter pictures and the date in month and number pictures, laid
// out left to right with 3 pixels between glyphs and a gap of its own
// width for each blank. The certificate on screen and the printed page use
// the same layout with their own pictures and gap widths.
#include <cstdint>
#include <functional>

struct GlyphLine {
    enum : int32_t { kMaxGlyphs = 32 };
    enum Picture : int32_t { kLetter, kMonth, kDigit };
    int32_t count = 0;
    int32_t frame[kMaxGlyphs] = {};     // 0: a gap, no picture
    Picture picture[kMaxGlyphs] = {};
    int32_t x[kMaxGlyphs] = {};         // the left edge of each glyph
};

// The letter frame of a character: 'A'..'Z' are 1..26, '-' is 27; anything
// else (a blank) has none and leaves a gap.
int32_t CertificateGlyphIndex(char c);

// The name's glyphs, at most 32; an empty name reads "TEST PRINT".
void BuildNameLine(const char *name, GlyphLine &line);
// Month (1..12), a gap, the day's digits (no leading 0), the comma, a gap
// and the year's four digits.
void BuildDateLine(int32_t year, int32_t month, int32_t day, GlyphLine &line);

// Places the glyphs: centred on centre, or from start when centred is false.
// A glyph after another goes 3 pixels right of it; a glyph after k gaps
// goes k gaps right of the last glyph before them, or k gaps right of the
// line's start when no glyph comes before.
void LayOutGlyphLine(GlyphLine &line, const std::function<int32_t(GlyphLine::Picture, int32_t)> &width,
                     int32_t gap, int32_t position, bool centred);
