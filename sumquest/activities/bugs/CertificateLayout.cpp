/*
 * Turns a name or a date into a row of picture frames and then works out where each stands. A
 * Build function comes first and fills count, picture and frame; LayOutGlyphLine then reads those
 * and writes x, asking the caller for the widths so that screen and paper can share it. Frame 0
 * marks a gap throughout.
 */
#include "CertificateLayout.h"

int32_t CertificateGlyphIndex(char c) {
    // 'A' is 65, so it becomes 1. Lower-case letters are not matched and end up as gaps.
    if (c >= 'A' && c <= 'Z') return c - 64;
    if (c == '-') return 27;
    return 0;
}

namespace {
void Add(GlyphLine &line, GlyphLine::Picture picture, int32_t frame) {
    // Glyphs past the 32nd are dropped, which keeps the arrays within bounds.
    if (line.count >= GlyphLine::kMaxGlyphs) return;
    line.picture[line.count] = picture;
    line.frame[line.count] = frame;
    line.x[line.count] = 0;
    ++line.count;
}
}  // namespace

void BuildNameLine(const char *name, GlyphLine &line) {
    line = GlyphLine{};
    if (!name || !*name) name = "TEST PRINT";
    for (int32_t i = 0; name[i] && i < GlyphLine::kMaxGlyphs; ++i)
        Add(line, GlyphLine::kLetter, CertificateGlyphIndex(name[i]));
}

void BuildDateLine(int32_t year, int32_t month, int32_t day, GlyphLine &line) {
    line = GlyphLine{};
    Add(line, GlyphLine::kMonth, month);
    Add(line, GlyphLine::kDigit, 0);
    // A digit's frame is its value plus 1, since frame 0 means a gap: day 25 gives frames 3 and 6,
    // and frame 11 is the comma.
    if (day >= 10) Add(line, GlyphLine::kDigit, (day / 10) % 10 + 1);
    Add(line, GlyphLine::kDigit, day % 10 + 1);
    Add(line, GlyphLine::kDigit, 11);
    Add(line, GlyphLine::kDigit, 0);
    for (int32_t d = 1000; d >= 1; d /= 10) Add(line, GlyphLine::kDigit, (year / d) % 10 + 1);
}

void LayOutGlyphLine(GlyphLine &line, const std::function<int32_t(GlyphLine::Picture, int32_t)> &width,
                     int32_t gap, int32_t position, bool centred) {
    if (line.count == 0) return;
    int32_t widths[GlyphLine::kMaxGlyphs];
    int32_t total = 0;
    for (int32_t i = 0; i < line.count; ++i) {
        widths[i] = line.frame[i] ? width(line.picture[i], line.frame[i]) : 0;
        total += line.frame[i] ? widths[i] + 3 : gap;
    }
    // The last glyph has no neighbour, so its 3 pixels come off before halving.
    int32_t start = centred ? position - (total - 3) / 2 : position;
    line.x[0] = start;
    int32_t lastGlyph = line.frame[0] ? 0 : -1;
    int32_t gaps = line.frame[0] ? 0 : 1;
    for (int32_t i = 1; i < line.count; ++i) {
        if (!line.frame[i]) {
            // A gap has no picture; it stands where the next glyph would.
            line.x[i] = (lastGlyph >= 0 ? line.x[lastGlyph] + widths[lastGlyph] : start) + (gaps + 1) * gap;
            ++gaps;
            continue;
        }
        // A gap replaces the 3 pixels instead of adding to them. With widths of 20 and a gap of
        // 10, "AB" starting at 100 puts B at 123, and "A B" puts it at 130.
        if (gaps == 0) line.x[i] = line.x[lastGlyph] + widths[lastGlyph] + 3;
        else if (lastGlyph >= 0) line.x[i] = line.x[lastGlyph] + widths[lastGlyph] + gaps * gap;
        else line.x[i] = start + gaps * gap;
        lastGlyph = i;
        gaps = 0;
    }
}
