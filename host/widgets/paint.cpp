// The classic look: flat labels, raised push buttons with a black frame when
// focused, etched group frames.
#include "widgets_internal.h"

#include <algorithm>
#include <string>
#include <vector>

namespace host_widget {
namespace {

// Skips empty and negative sizes, so callers can shrink rectangles without checking what is left.
void Fill(host_surface *s, int x, int y, int w, int h, uint32_t colour) {
    if (w <= 0 || h <= 0) return;
    host_rect r{x, y, w, h};
    host_surface_fill_rect(s, &r, colour);
}

// A one-pixel frame: top and left in one colour, bottom and right in another.
void Frame(host_surface *s, const host_rect &r, uint32_t top_left, uint32_t bottom_right) {
    // The bottom and right edges are drawn last, so the top right and bottom left corners take the
    // second colour.
    Fill(s, r.x, r.y, r.w, 1, top_left);
    Fill(s, r.x, r.y, 1, r.h, top_left);
    Fill(s, r.x, r.y + r.h - 1, r.w, 1, bottom_right);
    Fill(s, r.x + r.w - 1, r.y, 1, r.h, bottom_right);
}

// A rectangle of 20 by 10 inset by 2 becomes 16 by 6. One that is too small gets a negative size,
// which Fill then ignores.
host_rect Inset(const host_rect &r, int by) { return host_rect{r.x + by, r.y + by, r.w - 2 * by, r.h - 2 * by}; }

// Every other pixel of the rectangle's edge, as the focus rectangle is drawn.
void DottedFrame(host_surface *s, const host_rect &r, uint32_t colour) {
    // Both loops start at the top left corner and step by 2, so opposite edges carry their dots at
    // the same offsets.
    for (int x = r.x; x < r.x + r.w; x += 2) {
        Fill(s, x, r.y, 1, 1, colour);
        Fill(s, x, r.y + r.h - 1, 1, 1, colour);
    }
    for (int y = r.y; y < r.y + r.h; y += 2) {
        Fill(s, r.x, y, 1, 1, colour);
        Fill(s, r.x + r.w - 1, y, 1, 1, colour);
    }
}

}  // namespace

// A label's lines: its own line ends, and with WRAP the words that pass its width.
static std::vector<std::string> LabelLines(const Widget &w) {
    std::vector<std::string> lines;
    size_t i = 0;
    // The end is included so that empty text gives one empty line, and a final line end gives an
    // empty last line. When no line end is left, j is the text size and i passes it, which ends
    // the loop.
    while (i <= w.text.size()) {
        size_t j = w.text.find('\n', i);
        if (j == std::string::npos) j = w.text.size();
        std::string line = w.text.substr(i, j - i);
        if (!(w.flags & HOST_WIDGET_WRAP)) {
            lines.push_back(line);
        } else {
            std::string cur;
            size_t k = 0;
            while (k < line.size()) {
                size_t e = line.find(' ', k);
                if (e == std::string::npos) e = line.size();
                const std::string word = line.substr(k, e - k);
                const std::string tried = cur.empty() ? word : cur + " " + word;
                // A line is closed only if it already holds something, so a word wider than the
                // label gets a line to itself instead of being split. If "one two" fits and "one
                // two three" does not, "one two" is stored and "three" starts the next line.
                if (!cur.empty() && host_text_width(w.font, tried) > w.rect.w) {
                    lines.push_back(cur);
                    cur = word;
                } else {
                    cur = tried;
                }
                k = e + 1;
            }
            // The last line is still open here. An empty source line also lands here and keeps its
            // place as a blank line.
            lines.push_back(cur);
        }
        i = j + 1;
    }
    return lines;
}

void PaintLabel(host_surface *s, const Widget &w) {
    host_font_metrics m = host_font_get_metrics(w.font);
    const uint32_t colour = w.enabled() ? w.colour : HOST_COLOUR_SHADOW;
    // Text is placed by its baseline, so the first line sits one ascent below the top edge.
    int y = w.rect.y + m.ascent;
    for (const std::string &line : LabelLines(w)) {
        int x = w.rect.x;
        // A line wider than the label gives a negative offset and sticks out about equally on both
        // sides.
        if (w.flags & HOST_WIDGET_CENTRED) x += (w.rect.w - host_text_width(w.font, line)) / 2;
        host_text_draw(s, &w.rect, w.font, x, y, line, colour);
        y += m.line_height;
    }
}

// The sunken two-pixel border of edit fields and lists.
static void Sunken(host_surface *s, const host_rect &r) {
    Frame(s, r, HOST_COLOUR_SHADOW, HOST_COLOUR_HIGHLIGHT);
    Frame(s, Inset(r, 1), HOST_COLOUR_DARK_SHADOW, HOST_COLOUR_LIGHT);
}

void PaintEdit(host_surface *s, const Widget &w, bool focused) {
    Sunken(s, w.rect);
    const host_rect inner = Inset(w.rect, 2);
    Fill(s, inner.x, inner.y, inner.w, inner.h, w.enabled() ? HOST_COLOUR_HIGHLIGHT : HOST_COLOUR_FACE);
    host_font_metrics m = host_font_get_metrics(w.font);
    // Centres ascent plus descent in the field, then steps down to the baseline. For a height of
    // 20, ascent 11 and descent 3 this is 3 + 11 = 14 below the inner top.
    const int baseline = inner.y + (inner.h - m.ascent - m.descent) / 2 + m.ascent;
    // The text scrolls left so that the caret stays in view.
    const int caret_x = host_text_width(w.font, w.text.substr(0, w.caret));
    const int room = inner.w - 4;
    // With 100 pixels of room and the caret at 130, the text moves left by 30 and the caret is
    // drawn at offset 102, just inside the right edge. While the caret fits, nothing moves.
    const int shift = caret_x > room ? caret_x - room : 0;
    const int x = inner.x + 2 - shift;
    const uint32_t colour = w.enabled() ? w.colour : HOST_COLOUR_SHADOW;
    // Selected text in a focused field is drawn light on a dark band, and the return leaves out
    // the caret. Without focus the selection is not shown.
    if (focused && w.all_selected) {
        const int width = host_text_width(w.font, w.text);
        host_rect band{std::max(x, inner.x), inner.y + 1, std::min(width, inner.w - 2), inner.h - 2};
        Fill(s, band.x, band.y, band.w, band.h, 0x000080);
        host_text_draw(s, &inner, w.font, x, baseline, w.text, HOST_COLOUR_HIGHLIGHT);
        return;
    }
    host_text_draw(s, &inner, w.font, x, baseline, w.text, colour);
    if (focused) Fill(s, inner.x + 2 + caret_x - shift, inner.y + 2, 1, inner.h - 4, HOST_COLOUR_TEXT);
}

// Maps the value to the thumb's place, with 4 pixels free at each end. For a width of 119 and a
// range of 0 to 100 the travel is 100, so value 50 puts the thumb 54 pixels from the left.
host_rect SliderThumb(const Widget &w) {
    const int thumb_w = 11;
    // At least 1, so an empty range does not divide by zero.
    const int span = std::max(1, w.max - w.min);
    const int travel = w.rect.w - thumb_w - 8;
    const int x = w.rect.x + 4 + (w.value - w.min) * travel / span;
    return host_rect{x, w.rect.y + 2, thumb_w, w.rect.h - 4};
}

// The inverse of SliderThumb, taking x as the middle of the thumb. Places beyond the ends give the
// nearest end. The minimum must not exceed the maximum, as std::clamp requires.
int SliderValueAt(const Widget &w, int x) {
    const int thumb_w = 11;
    const int span = std::max(1, w.max - w.min);
    const int travel = std::max(1, w.rect.w - thumb_w - 8);
    const int at = x - (w.rect.x + 4 + thumb_w / 2);
    // The nearest value: rounded, not truncated.
    const int v = w.min + (at * span + (at >= 0 ? travel / 2 : -travel / 2)) / travel;
    return std::clamp(v, w.min, w.max);
}

void PaintSlider(host_surface *s, const Widget &w, bool focused) {
    // The channel across the middle, the thumb over it.
    const int mid = w.rect.y + w.rect.h / 2;
    // Inset by the same 4 pixels as the thumb's travel, so at either end the thumb lines up with
    // the end of the channel.
    host_rect channel{w.rect.x + 4, mid - 2, w.rect.w - 8, 4};
    Frame(s, channel, HOST_COLOUR_SHADOW, HOST_COLOUR_HIGHLIGHT);
    Fill(s, channel.x + 1, channel.y + 1, channel.w - 2, channel.h - 2, w.enabled() ? HOST_COLOUR_DARK_SHADOW : HOST_COLOUR_FACE);
    const host_rect t = SliderThumb(w);
    Frame(s, t, HOST_COLOUR_HIGHLIGHT, HOST_COLOUR_DARK_SHADOW);
    Frame(s, Inset(t, 1), HOST_COLOUR_LIGHT, HOST_COLOUR_SHADOW);
    Fill(s, t.x + 2, t.y + 2, t.w - 4, t.h - 4, HOST_COLOUR_FACE);
    if (focused) DottedFrame(s, w.rect, HOST_COLOUR_TEXT);
}

std::vector<std::string> Rows(const Widget &w) {
    std::vector<std::string> rows;
    // Empty text means no rows at all, unlike a label, where it is one empty line. A final line
    // end still adds an empty row.
    if (w.text.empty()) return rows;
    size_t i = 0;
    while (i <= w.text.size()) {
        size_t j = w.text.find('\n', i);
        if (j == std::string::npos) j = w.text.size();
        rows.push_back(w.text.substr(i, j - i));
        i = j + 1;
    }
    return rows;
}

// One spare pixel above and one below the text. The minimum of 1 keeps the division below valid
// and the loop in PaintList moving on.
int ListRowHeight(const Widget &w) { return std::max(1, host_font_get_metrics(w.font).line_height + 2); }
// Counts whole rows inside the two-pixel border. With a height of 90 and rows of 16 this is 86 /
// 16 = 5, while PaintList also draws the top 6 pixels of a sixth.
int ListVisibleRows(const Widget &w) { return std::max(1, (w.rect.h - 4) / ListRowHeight(w)); }

void PaintList(host_surface *s, const Widget &w, bool focused) {
    Sunken(s, w.rect);
    const host_rect inner = Inset(w.rect, 2);
    Fill(s, inner.x, inner.y, inner.w, inner.h, HOST_COLOUR_HIGHLIGHT);
    const std::vector<std::string> rows = Rows(w);
    const int h = ListRowHeight(w);
    host_font_metrics m = host_font_get_metrics(w.font);
    // Starts at the first row scrolled into view; w.top must not be negative, as it indexes the
    // rows. A value that matches no row leaves nothing lit.
    for (int i = w.top, y = inner.y; i < static_cast<int>(rows.size()) && y < inner.y + inner.h; ++i, y += h) {
        const bool lit = i == w.value;
        // The last row is cut at the inner edge, so neither its bar nor its text runs over the
        // border.
        host_rect row{inner.x, y, inner.w, std::min(h, inner.y + inner.h - y)};
        if (lit) Fill(s, row.x, row.y, row.w, row.h, focused ? 0x000080u : uint32_t{HOST_COLOUR_FACE});
        const uint32_t colour = lit && focused ? HOST_COLOUR_HIGHLIGHT : w.colour;
        host_text_draw(s, &row, w.font, row.x + 2, y + 1 + m.ascent, rows[static_cast<size_t>(i)], colour);
        if (lit && focused) DottedFrame(s, row, HOST_COLOUR_LIGHT);
    }
}

// A 12-pixel circle drawn as spans of the classic sunken ring, with a dot
// when selected, and the text to its right.
void PaintRadio(host_surface *s, const Widget &w, bool focused) {
    constexpr int d = 12;
    const int cx = w.rect.x, cy = w.rect.y + (w.rect.h - d) / 2;
    for (int y = 0; y < d; ++y) {
        for (int x = 0; x < d; ++x) {
            // Twice the distance from the centre, which lies between two pixels. For 12 pixels dx
            // runs through the odd numbers from -11 to 11, so the circle is symmetric without
            // fractions.
            const int dx = 2 * x + 1 - d, dy = 2 * y + 1 - d;
            const int r2 = dx * dx + dy * dy;
            if (r2 > d * d) continue;
            uint32_t c = w.enabled() ? HOST_COLOUR_HIGHLIGHT : HOST_COLOUR_FACE;
            // The rings are told apart by squared distance: above 64 is the outer one, above 36
            // the inner one. A negative dx + dy means the upper left half, which is the shaded
            // side.
            if (r2 > (d - 4) * (d - 4)) c = dx + dy < 0 ? HOST_COLOUR_SHADOW : HOST_COLOUR_HIGHLIGHT;
            else if (r2 > (d - 6) * (d - 6) && dx + dy < 0) c = HOST_COLOUR_DARK_SHADOW;
            // A limit of 16 takes in offsets such as (1, 1) and (3, 1) but not (3, 3), which gives
            // 18: a dot of 4 by 4 pixels without its corners.
            if (w.value == 1 && r2 <= 16) c = w.enabled() ? HOST_COLOUR_TEXT : HOST_COLOUR_SHADOW;
            Fill(s, cx + x, cy + y, 1, 1, c);
        }
    }
    host_font_metrics m = host_font_get_metrics(w.font);
    const int tx = cx + d + 5;
    const int baseline = w.rect.y + (w.rect.h - m.ascent - m.descent) / 2 + m.ascent;
    host_text_draw(s, &w.rect, w.font, tx, baseline, w.text, w.enabled() ? w.colour : HOST_COLOUR_SHADOW);
    if (focused) {
        const int tw = host_text_width(w.font, w.text);
        // Surrounds the text only, not the circle, with 2 pixels to spare at each side and 1 above
        // and below.
        DottedFrame(s, host_rect{tx - 2, baseline - m.ascent - 1, tw + 4, m.ascent + m.descent + 2}, HOST_COLOUR_TEXT);
    }
}

int ProgressFill(const Widget &w) {
    const int64_t span = std::max(1, w.max - w.min);
    // Multiplied in 64 bits before dividing, so a wide bar with large values does not overflow. A
    // width of 200 at 3 of 8 gives 600 / 8 = 75.
    return static_cast<int>(static_cast<int64_t>(w.rect.w) * (w.value - w.min) / span);
}

// Black from the left to the position, grey beyond (the stock black and
// grey brushes).
void PaintProgress(host_surface *s, const Widget &w) {
    const int fill = ProgressFill(w);
    // At either end of the range one of the two parts has no width, and Fill leaves it out.
    Fill(s, w.rect.x, w.rect.y, fill, w.rect.h, 0x000000);
    Fill(s, w.rect.x + fill, w.rect.y, w.rect.w - fill, w.rect.h, 0x808080);
}

void PaintButton(host_surface *s, const Widget &w, bool focused, bool pressed) {
    host_rect r = w.rect;
    if (focused) {
        Frame(s, r, HOST_COLOUR_DARK_SHADOW, HOST_COLOUR_DARK_SHADOW);
        // The black frame takes the outermost pixel and the raised edge moves inwards. The caption
        // is placed from w.rect, so gaining focus does not shift it.
        r = Inset(r, 1);
    }
    if (pressed) {
        Frame(s, r, HOST_COLOUR_SHADOW, HOST_COLOUR_SHADOW);
        Fill(s, r.x + 1, r.y + 1, r.w - 2, r.h - 2, HOST_COLOUR_FACE);
    } else {
        Frame(s, r, HOST_COLOUR_HIGHLIGHT, HOST_COLOUR_DARK_SHADOW);
        host_rect inner = Inset(r, 1);
        Frame(s, inner, HOST_COLOUR_LIGHT, HOST_COLOUR_SHADOW);
        Fill(s, inner.x + 1, inner.y + 1, inner.w - 2, inner.h - 2, HOST_COLOUR_FACE);
    }
    host_text_extent extent = host_text_measure(w.font, w.text);
    // A pressed button moves its caption one pixel right and down, along with the flat edge drawn
    // above.
    int shift = pressed ? 1 : 0;
    int x = w.rect.x + (w.rect.w - extent.advance) / 2 + shift;
    int y = w.rect.y + (w.rect.h - extent.ascent - extent.descent) / 2 + extent.ascent + shift;
    host_rect clip = Inset(w.rect, 2);
    host_text_draw(s, &clip, w.font, x, y, w.text, w.colour);
    if (focused) DottedFrame(s, Inset(w.rect, 4), HOST_COLOUR_TEXT);
}

void PaintGroup(host_surface *s, const Widget &w, uint32_t background) {
    host_text_extent extent = host_text_measure(w.font, w.text);
    int text_height = extent.ascent + extent.descent;
    // The etched frame starts halfway down the caption.
    host_rect frame{w.rect.x, w.rect.y + text_height / 2, w.rect.w, w.rect.h - text_height / 2};
    host_rect outer{frame.x, frame.y, frame.w - 1, frame.h - 1};
    host_rect inner{frame.x + 1, frame.y + 1, frame.w - 1, frame.h - 1};
    Frame(s, inner, HOST_COLOUR_HIGHLIGHT, HOST_COLOUR_HIGHLIGHT);
    // Drawn second, one pixel up and to the left of the light frame, so the dark line wins where
    // the two cross. The pair reads as a groove.
    Frame(s, outer, HOST_COLOUR_SHADOW, HOST_COLOUR_SHADOW);
    if (w.text.empty()) return;
    int x = w.rect.x + 8;
    // Wipes the frame behind the caption with 2 pixels to spare on each side, so it must come
    // after both frames and before the text. The colour has to match what lies around the group.
    Fill(s, x - 2, w.rect.y, extent.advance + 4, text_height, background);
    host_text_draw(s, &w.rect, w.font, x, w.rect.y + extent.ascent, w.text, w.colour);
}

}  // namespace host_widget
