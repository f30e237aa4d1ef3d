// The classic look: flat labels, raised push buttons with a black frame when
// focused, etched group frames.
#include "widgets_internal.h"

namespace host_widget {
namespace {

void Fill(host_surface *s, int x, int y, int w, int h, uint32_t colour) {
    if (w <= 0 || h <= 0) return;
    host_rect r{x, y, w, h};
    host_surface_fill_rect(s, &r, colour);
}

// A one-pixel frame: top and left in one colour, bottom and right in another.
void Frame(host_surface *s, const host_rect &r, uint32_t top_left, uint32_t bottom_right) {
    Fill(s, r.x, r.y, r.w, 1, top_left);
    Fill(s, r.x, r.y, 1, r.h, top_left);
    Fill(s, r.x, r.y + r.h - 1, r.w, 1, bottom_right);
    Fill(s, r.x + r.w - 1, r.y, 1, r.h, bottom_right);
}

host_rect Inset(const host_rect &r, int by) { return host_rect{r.x + by, r.y + by, r.w - 2 * by, r.h - 2 * by}; }

// Every other pixel of the rectangle's edge, as the focus rectangle is drawn.
void DottedFrame(host_surface *s, const host_rect &r, uint32_t colour) {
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

void PaintLabel(host_surface *s, const Widget &w) {
    host_font_metrics m = host_font_get_metrics(w.font);
    host_text_draw(s, &w.rect, w.font, w.rect.x, w.rect.y + m.ascent, w.text, w.colour);
}

void PaintButton(host_surface *s, const Widget &w, bool focused, bool pressed) {
    host_rect r = w.rect;
    if (focused) {
        Frame(s, r, HOST_COLOUR_DARK_SHADOW, HOST_COLOUR_DARK_SHADOW);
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
    Frame(s, outer, HOST_COLOUR_SHADOW, HOST_COLOUR_SHADOW);
    if (w.text.empty()) return;
    int x = w.rect.x + 8;
    Fill(s, x - 2, w.rect.y, extent.advance + 4, text_height, background);
    host_text_draw(s, &w.rect, w.font, x, w.rect.y + extent.ascent, w.text, w.colour);
}

}  // namespace host_widget
