// The window tree: child windows composited into their top-level window with
// the decorations we draw (frame, caption with close and maximise boxes,
// scroll bars), and the routing of a top-level window's input to the child
// under the pointer (activation, caption and frame drags, boxes, scroll
// bars, capture). Nothing here touches a back end, so all of it runs headless.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/text.h"
#include "host/window.h"
#include "../core/internal.h"

namespace {

// Pixel sizes of the decorations. hit_child recognises a resizable frame by its width being equal
// to kSizingBorder, so kThinBorder has to stay a different number or fixed captioned windows would
// grow sizing edges.
constexpr int kSizingBorder = 4;
constexpr int kThinBorder = 2;
constexpr int kCaption = 19;
constexpr int kToolCaption = 15;
// Both the thickness of a bar and the length of each arrow button at its ends; it is also the
// thumb's length when the bar has no page size.
constexpr int kScrollBar = 16;
// The smallest client width and height a frame drag may reach. Only drag_to applies it;
// host_window_set_maximized has its own floor of 1.
constexpr int kMinClient = 16;

// Colours are 0xRRGGBB. The caption pair is chosen by whether the window counts as active, see
// draw_decorations.
constexpr uint32_t kFace = 0xC0C0C0, kLight = 0xDFDFDF, kHighlight = 0xFFFFFF, kShadow = 0x808080,
                   kDark = 0x000000, kTrack = 0xE0E0E0, kActiveCaption = 0x000080, kInactiveCaption = 0x808080,
                   kActiveText = 0xFFFFFF, kInactiveText = 0xC0C0C0;

// Recursive because the functions here call each other with it held: host_window_route calls
// host_window_hit_test, which takes it again. Where a window's own mutex is needed too, the tree
// lock is taken first. That mutex is not recursive.
std::recursive_mutex &tree() { return host_window_tree_lock(); }

// A consistent copy of a child's geometry (tree lock held).
struct Geo {
    host_rect client;   // in the parent's client pixels
    // The client area plus frame, caption and scroll bars, in the same pixels as client.
    host_rect outer;
    // Thicknesses; caption, vs and hs are 0 when the window has no such part, and the code below
    // tests them as flags.
    int border, caption, vs, hs;
    unsigned flags;
    bool visible;
};

// Rectangles that do not meet give a width or height of 0, never a negative one: spans 0..10 and
// 20..30 give x0 = 20, x1 = 10 and so w = 0.
host_rect intersect(const host_rect &a, const host_rect &b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return host_rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// The right and bottom edges are outside, so two rectangles that touch never both claim a pixel,
// and an empty one contains nothing.
bool inside(const host_rect &r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

host_rect moved(host_rect r, int dx, int dy) { return host_rect{r.x + dx, r.y + dy, r.w, r.h}; }

// The order matters: a maximised window has no frame whatever its flags, and a resizable one gets
// the wide frame even if it also has a caption.
int border_of(unsigned flags, bool maximized) {
    if (maximized) return 0;
    if (flags & HOST_WINDOW_RESIZABLE) return kSizingBorder;
    return (flags & HOST_WINDOW_CAPTION) ? kThinBorder : 0;
}

int caption_of(unsigned flags) {
    if (!(flags & HOST_WINDOW_CAPTION)) return 0;
    return (flags & HOST_WINDOW_TOOL) ? kToolCaption : kCaption;
}

// Takes the window's mutex, so the caller must not hold it. Everything is worked outwards from the
// client area: a client of 100x50 at (10, 30) with a sizing frame, a normal caption and a vertical
// bar gets an outer rectangle at (6, 7) of 124x77.
Geo geo_of(const host_window *w) {
    Geo g;
    std::lock_guard<std::mutex> wl(w->mutex);
    g.flags = w->flags;
    g.visible = w->visible;
    // The client size is that of the window's surface; only the position is kept in the window
    // itself.
    g.client = host_rect{w->x, w->y, w->surface->width, w->surface->height};
    g.border = border_of(w->flags, w->maximized);
    g.caption = caption_of(w->flags);
    g.vs = (w->flags & HOST_WINDOW_VSCROLL) ? kScrollBar : 0;
    g.hs = (w->flags & HOST_WINDOW_HSCROLL) ? kScrollBar : 0;
    g.outer = host_rect{g.client.x - g.border, g.client.y - g.border - g.caption,
                        g.client.w + 2 * g.border + g.vs, g.client.h + 2 * g.border + g.caption + g.hs};
    return g;
}

// The caption row and its boxes, in the parent's client pixels.
host_rect caption_rect(const Geo &g) {
    return host_rect{g.outer.x + g.border, g.outer.y + g.border, g.outer.w - 2 * g.border, g.caption};
}
// A square with a margin of 2 pixels in the caption: 15 pixels wide in a 19 pixel caption, 11 in a
// 15 pixel one. Drawing and hit testing both use it, so they agree.
host_rect close_box(const Geo &g) {
    const host_rect c = caption_rect(g);
    const int s = g.caption - 4;
    return host_rect{c.x + c.w - 2 - s, c.y + 2, s, s};
}
// Sits left of the close box with a gap of 2, or takes the close box's place when there is none.
host_rect maximize_box(const Geo &g) {
    host_rect r = close_box(g);
    if (g.flags & HOST_WINDOW_CLOSE_BOX) r.x -= r.w + 2;
    return r;
}

// A scroll bar's rectangle and its thumb (w or h 0: no thumb).
struct BarGeo {
    host_rect bar;
    host_rect thumb;
    int track_start, track_len, thumb_len;   // along the bar
    int maxpos;                              // the largest position the thumb reaches
};

// Lays out a bar for drawing, hit testing and dragging alike. With a bar 132 long, min 0, max 99
// and page 10, the track is 100 long, maxpos is 90 and the thumb is 10 long; pos 45 puts it 45
// pixels into the track.
BarGeo bar_geo(const Geo &g, const host_scroll_bar &s, int which) {
    BarGeo b{};
    const bool vertical = which == HOST_SCROLL_VERTICAL;
    b.bar = vertical ? host_rect{g.client.x + g.client.w, g.client.y, g.vs, g.client.h}
                     : host_rect{g.client.x, g.client.y + g.client.h, g.client.w, g.hs};
    const int length = vertical ? b.bar.h : b.bar.w;
    b.track_start = (vertical ? b.bar.y : b.bar.x) + kScrollBar;
    b.track_len = length - 2 * kScrollBar;
    const int range = s.max - s.min + 1;
    // The range is inclusive and the last page must still fit in it, so the furthest position is
    // page - 1 short of max: 99 - 9 = 90.
    b.maxpos = s.max - (s.page > 0 ? s.page - 1 : 0);
    // Leaves the thumb empty, which callers test with thumb.w, while the bar and track are already
    // filled in. The last test also keeps the division for off from dividing by zero.
    if (!s.enabled || s.max <= s.min || b.track_len < 8 || b.maxpos <= s.min) return b;
    const int page = std::clamp(s.page, 0, range);
    // The thumb covers the same share of the track as the page does of the range, but at least 8
    // pixels so it can be grabbed. The product is made in 64 bits because large ranges would
    // overflow an int.
    b.thumb_len = page > 0 ? std::max(8, static_cast<int>(static_cast<long long>(b.track_len) * page / range))
                           : kScrollBar;
    b.thumb_len = std::min(b.thumb_len, b.track_len);
    // A position beyond maxpos is shown at the end of the track; the stored pos is not altered.
    const int pos = std::clamp(s.pos, s.min, b.maxpos);
    const int off = static_cast<int>(static_cast<long long>(pos - s.min) * (b.track_len - b.thumb_len) /
                                     (b.maxpos - s.min));
    b.thumb = vertical ? host_rect{b.bar.x, b.track_start + off, b.bar.w, b.thumb_len}
                       : host_rect{b.track_start + off, b.bar.y, b.thumb_len, b.bar.h};
    return b;
}

// The position a thumb whose leading edge is at off (from the track start) stands for.
int bar_position(const BarGeo &b, const host_scroll_bar &s, int off) {
    // The inverse of the offset in bar_geo, rounded to the nearest position by adding half of
    // room. With room 90 and positions 0 to 9, an offset of 47 gives (423 + 45) / 90 = 5, and 40
    // gives 4.
    const int room = b.track_len - b.thumb_len;
    // The thumb fills the track, so there is nothing to divide by and just one position to report.
    if (room <= 0) return s.min;
    off = std::clamp(off, 0, room);
    return s.min + static_cast<int>((static_cast<long long>(off) * (b.maxpos - s.min) + room / 2) / room);
}

// ---- hit testing ----

host_window_hit hit_child(host_window *w, const Geo &g, int x, int y) {
    host_window_hit h{};
    h.window = w;
    h.code = -1;
    h.x = x - g.client.x;
    h.y = y - g.client.y;
    if (inside(g.client, x, y)) {
        h.part = HOST_HIT_CLIENT;
        return h;
    }
    // Counts through the two bar numbers, which are also the indices into w->scroll.
    for (int which = HOST_SCROLL_HORIZONTAL; which <= HOST_SCROLL_VERTICAL; ++which) {
        if ((which == HOST_SCROLL_VERTICAL ? g.vs : g.hs) == 0) continue;
        const host_scroll_bar &s = w->scroll[which];
        const BarGeo b = bar_geo(g, s, which);
        if (!inside(b.bar, x, y)) continue;
        h.part = HOST_HIT_SCROLL;
        h.bar = which;
        // A bar with nothing to scroll still claims the point but keeps code -1, which
        // host_window_route takes as a press with no effect.
        if (!s.enabled || s.max <= s.min) return h;
        // The arrow buttons are tested first, then the thumb, then the track on either side of it.
        // For a vertical bar at y 0 to 132 with its thumb at 61 to 71: 10 is line up, 30 page up,
        // 65 the thumb, 100 page down and 120 line down.
        const int along = which == HOST_SCROLL_VERTICAL ? y : x;
        const int end = (which == HOST_SCROLL_VERTICAL ? b.bar.y + b.bar.h : b.bar.x + b.bar.w);
        if (along < b.track_start)
            h.code = HOST_SCROLL_LINE_UP;
        else if (along >= end - kScrollBar)
            h.code = HOST_SCROLL_LINE_DOWN;
        else if (b.thumb.w > 0 && inside(b.thumb, x, y))
            h.code = HOST_SCROLL_THUMB_TRACK;
        else if (b.thumb.w > 0)
            h.code = along < (which == HOST_SCROLL_VERTICAL ? b.thumb.y : b.thumb.x) ? HOST_SCROLL_PAGE_UP
                                                                                      : HOST_SCROLL_PAGE_DOWN;
        // Track without a thumb also ends here, with code still -1.
        return h;
    }
    if (g.caption && inside(caption_rect(g), x, y)) {
        if ((g.flags & HOST_WINDOW_CLOSE_BOX) && inside(close_box(g), x, y))
            h.part = HOST_HIT_CLOSE;
        else if ((g.flags & HOST_WINDOW_MAXIMIZE_BOX) && inside(maximize_box(g), x, y))
            h.part = HOST_HIT_MAXIMIZE;
        else
            h.part = HOST_HIT_CAPTION;
        return h;
    }
    h.part = HOST_HIT_NONE;   // the frame, or the corner between the bars
    // The thin frame of a fixed window stays HOST_HIT_NONE and starts no drag.
    if (g.border == kSizingBorder) {
        const host_rect &o = g.outer;
        // Bits: 1 left, 2 top, 4 right, 8 bottom. Corners combine two of them, so top left is 3.
        // drag_to reads the same bits.
        h.edges = (x < o.x + g.border ? 1 : 0) | (y < o.y + g.border ? 2 : 0) | (x >= o.x + o.w - g.border ? 4 : 0) |
                  (y >= o.y + o.h - g.border ? 8 : 0);
        // The square between the two bars works as a size grip for the bottom right corner (4 | 8
        // = 12), although most of it lies inside the frame.
        if (g.vs && g.hs && x >= g.client.x + g.client.w && y >= g.client.y + g.client.h) h.edges = 4 | 8;
        if (h.edges) h.part = HOST_HIT_BORDER;
    }
    return h;
}

// Searches the children of parent, whose client top-left is at (ox, oy) of
// the top-level window and whose visible part is clip.
bool hit_in(host_window *parent, int ox, int oy, const host_rect &clip, int x, int y, host_window_hit *out) {
    // Children are kept front to back, so the first visible one containing the point is the one
    // the user sees there. compose_children walks the same list backwards for the same reason.
    for (host_window *c : parent->children) {
        const Geo g = geo_of(c);
        if (!g.visible) continue;
        const host_rect outer = intersect(moved(g.outer, ox, oy), clip);
        if (!inside(outer, x, y)) continue;
        *out = hit_child(c, g, x - ox, y - oy);
        if (out->part == HOST_HIT_CLIENT) {
            // Only a point in the client area can reach a grandchild, and grandchildren are cut
            // off at that area. If one is hit its result replaces this one, so the caller gets the
            // innermost window.
            const host_rect cclip = intersect(moved(g.client, ox, oy), clip);
            host_window_hit inner{};
            if (hit_in(c, ox + g.client.x, oy + g.client.y, cclip, x, y, &inner)) *out = inner;
        }
        // A hit on a bare frame counts too: the window hides its siblings behind it, so they are
        // not searched.
        return true;
    }
    return false;
}

// ---- drawing ----

void fill(host_surface *s, const host_rect &clip, host_rect r, uint32_t colour) {
    // Drawing by rectangles comes through here, so nothing lands outside clip, and callers may
    // pass rectangles that are partly or wholly out of view.
    r = intersect(r, clip);
    if (r.w > 0 && r.h > 0) host_surface_fill_rect(s, &r, colour);
}

// A raised (or, pressed, sunken) classic edge of two pixels inside r.
void edge(host_surface *s, const host_rect &clip, const host_rect &r, bool raised) {
    const uint32_t tl_out = raised ? kLight : kShadow, tl_in = raised ? kHighlight : kDark;
    const uint32_t br_out = raised ? kDark : kHighlight, br_in = raised ? kShadow : kLight;
    // The bottom and right lines come after the top and left ones and so own the two corners they
    // share.
    fill(s, clip, {r.x, r.y, r.w, 1}, tl_out);
    fill(s, clip, {r.x, r.y, 1, r.h}, tl_out);
    fill(s, clip, {r.x, r.y + r.h - 1, r.w, 1}, br_out);
    fill(s, clip, {r.x + r.w - 1, r.y, 1, r.h}, br_out);
    if (r.w > 2 && r.h > 2) {
        fill(s, clip, {r.x + 1, r.y + 1, r.w - 2, 1}, tl_in);
        fill(s, clip, {r.x + 1, r.y + 1, 1, r.h - 2}, tl_in);
        fill(s, clip, {r.x + 1, r.y + r.h - 2, r.w - 2, 1}, br_in);
        fill(s, clip, {r.x + r.w - 2, r.y + 1, 1, r.h - 2}, br_in);
    }
}

void button(host_surface *s, const host_rect &clip, const host_rect &r) {
    fill(s, clip, r, kFace);
    edge(s, clip, r, true);
}

// A small filled triangle pointing in a direction (0 up, 1 down, 2 left, 3 right).
void arrow(host_surface *s, const host_rect &clip, const host_rect &r, int dir, uint32_t colour) {
    // Four strips of 1, 3, 5 and 7 pixels, the narrowest at the tip, make a triangle 7 wide and 4
    // deep around the centre.
    const int cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    for (int i = 0; i < 4; ++i) {
        switch (dir) {
        case 0: fill(s, clip, {cx - i, cy - 2 + i, 2 * i + 1, 1}, colour); break;
        case 1: fill(s, clip, {cx - i, cy + 1 - i, 2 * i + 1, 1}, colour); break;
        case 2: fill(s, clip, {cx - 2 + i, cy - i, 1, 2 * i + 1}, colour); break;
        default: fill(s, clip, {cx + 1 - i, cy - i, 1, 2 * i + 1}, colour); break;
        }
    }
}

// Both fonts are opened on the first call and kept from then on. The caller checks for null and
// then leaves the title out.
host_font *caption_font(bool tool) {
    static host_font *normal = host_font_open("MS Sans Serif", 8, HOST_FONT_POINTS, HOST_FONT_BOLD);
    static host_font *small = host_font_open("MS Sans Serif", 7, HOST_FONT_POINTS, HOST_FONT_BOLD);
    return tool ? small : normal;
}

// ox and oy are where the parent's client area starts in s; they carry the rectangles of bar_geo,
// which are in the parent's pixels, over to the surface.
void draw_bar(host_surface *s, const host_rect &clip, const Geo &g, const host_scroll_bar &sb, int which, int ox,
              int oy) {
    const BarGeo b = bar_geo(g, sb, which);
    const host_rect bar = moved(b.bar, ox, oy);
    fill(s, clip, bar, kTrack);
    const bool vertical = which == HOST_SCROLL_VERTICAL;
    const host_rect first = vertical ? host_rect{bar.x, bar.y, bar.w, kScrollBar} : host_rect{bar.x, bar.y, kScrollBar, bar.h};
    const host_rect last = vertical ? host_rect{bar.x, bar.y + bar.h - kScrollBar, bar.w, kScrollBar}
                                    : host_rect{bar.x + bar.w - kScrollBar, bar.y, kScrollBar, bar.h};
    // The same condition hit_child uses before giving a code, so the arrows are grey just when a
    // press on the bar does nothing. Change both together.
    const bool active = sb.enabled && sb.max > sb.min;
    const uint32_t ink = active ? kDark : kShadow;
    button(s, clip, first);
    button(s, clip, last);
    arrow(s, clip, first, vertical ? 0 : 2, ink);
    arrow(s, clip, last, vertical ? 1 : 3, ink);
    // An active bar can still lack a thumb, for instance when its track is shorter than 8 pixels.
    if (b.thumb.w > 0) button(s, clip, moved(b.thumb, ox, oy));
}

// Paints from the back forwards: the frame as one slab over the whole outer rectangle, then
// caption, boxes and bars on top. The client area is left covered by the slab until
// compose_children copies the window's pixels over it.
void draw_decorations(host_window *w, const Geo &g, host_surface *s, int ox, int oy, const host_rect &clip) {
    const host_rect outer = moved(g.outer, ox, oy);
    if (g.border) {
        fill(s, clip, outer, kFace);
        edge(s, clip, outer, true);
    }
    if (g.caption) {
        // A caption_state of 0 or 1 forces the look; -1 follows the parent's active child.
        const bool active =
            w->caption_state >= 0 ? w->caption_state == 1 : (w->parent && w->parent->active_child == w);
        const host_rect cap = moved(caption_rect(g), ox, oy);
        fill(s, clip, cap, active ? kActiveCaption : kInactiveCaption);
        // The title is copied under the window's mutex so that the text can be measured and drawn
        // without holding it.
        std::string title;
        {
            std::lock_guard<std::mutex> wl(w->mutex);
            title = host_utf8(w->title.c_str());
        }
        host_font *font = caption_font(g.flags & HOST_WINDOW_TOOL);
        if (font && !title.empty()) {
            const host_font_metrics m = host_font_get_metrics(font);
            // The title must end before the leftmost box. With both boxes present that is the
            // maximise box, so it is asked about first.
            int right = cap.x + cap.w - 2;
            if (g.flags & HOST_WINDOW_MAXIMIZE_BOX) right = maximize_box(g).x + ox - 2;
            else if (g.flags & HOST_WINDOW_CLOSE_BOX) right = close_box(g).x + ox - 2;
            const host_rect tclip = intersect(clip, {cap.x, cap.y, std::max(0, right - cap.x), cap.h});
            // Centres the ascent and descent together in the caption. With height 19, ascent 11
            // and descent 3 the baseline is 13 down, which leaves 2 pixels above the text and 3
            // below.
            const int baseline = cap.y + (cap.h + m.ascent - m.descent) / 2;
            host_text_draw(s, &tclip, font, cap.x + 3, baseline, title, active ? kActiveText : kInactiveText);
        }
        if (g.flags & HOST_WINDOW_CLOSE_BOX) {
            const host_rect b = moved(close_box(g), ox, oy);
            button(s, clip, b);
            // The cross: two diagonals, two pixels wide.
            const int n = b.w - 7;
            // In a 15 pixel box n is 8: one stroke runs from column 3 to 10 and the other from 10
            // back to 3, so they mirror each other.
            for (int i = 0; i < n; ++i) {
                fill(s, clip, {b.x + 3 + i, b.y + 3 + i, 2, 1}, kDark);
                fill(s, clip, {b.x + b.w - 5 - i, b.y + 3 + i, 2, 1}, kDark);
            }
        }
        if (g.flags & HOST_WINDOW_MAXIMIZE_BOX) {
            const host_rect b = moved(maximize_box(g), ox, oy);
            button(s, clip, b);
            if (w->maximized) {
                // Restore: two overlapping windows.
                const int q = (b.w - 6) * 2 / 3;
                // The lower left window is drawn first and the upper right one over it, whose face
                // fill hides the overlap. In a 15 pixel box both are 6 wide, at (3, 6) and (6, 3).
                for (int k = 1; k >= 0; --k) {
                    const host_rect f{b.x + 3 + (1 - k) * (b.w - 6 - q), b.y + 3 + k * (b.h - 6 - q), q, q};
                    fill(s, clip, f, kFace);
                    fill(s, clip, {f.x, f.y, f.w, 2}, kDark);
                    fill(s, clip, {f.x, f.y, 1, f.h}, kDark);
                    fill(s, clip, {f.x + f.w - 1, f.y, 1, f.h}, kDark);
                    fill(s, clip, {f.x, f.y + f.h - 1, f.w, 1}, kDark);
                }
            } else {
                // One outline with a top line of double thickness standing for a caption.
                const host_rect f{b.x + 3, b.y + 3, b.w - 6, b.h - 6};
                fill(s, clip, {f.x, f.y, f.w, 2}, kDark);
                fill(s, clip, {f.x, f.y, 1, f.h}, kDark);
                fill(s, clip, {f.x + f.w - 1, f.y, 1, f.h}, kDark);
                fill(s, clip, {f.x, f.y + f.h - 1, f.w, 1}, kDark);
            }
        }
    }
    if (g.vs) draw_bar(s, clip, g, w->scroll[HOST_SCROLL_VERTICAL], HOST_SCROLL_VERTICAL, ox, oy);
    if (g.hs) draw_bar(s, clip, g, w->scroll[HOST_SCROLL_HORIZONTAL], HOST_SCROLL_HORIZONTAL, ox, oy);
    // Neither bar covers the square where they would meet, so it is filled separately.
    if (g.vs && g.hs) fill(s, clip, moved({g.client.x + g.client.w, g.client.y + g.client.h, g.vs, g.hs}, ox, oy), kFace);
}

// Copies the part of src that falls in clip, with src's top left at (x, y) of dst. dst must have
// 32-bit pixels and already be locked, and clip must lie within it, as nothing here checks against
// dst's size.
void blit(host_surface *dst, const host_rect &clip, host_surface *src, int x, int y) {
    host_surface_lock(src);
    // r is in dst pixels, so x and y are taken off again to find the source. With x = -5 and a
    // clip starting at 0, copying starts at source column 5.
    const host_rect r = intersect(clip, {x, y, src->width, src->height});
    for (int row = 0; row < r.h; ++row) {
        uint32_t *out = reinterpret_cast<uint32_t *>(dst->pixels + static_cast<size_t>(r.y + row) * dst->pitch) + r.x;
        const int sy = r.y + row - y;
        // Rows of the same format are copied whole; other formats are converted pixel by pixel.
        if (src->format == HOST_PIXEL_XRGB8888) {
            std::memcpy(out, src->pixels + static_cast<size_t>(sy) * src->pitch + static_cast<size_t>(r.x - x) * 4,
                        static_cast<size_t>(r.w) * 4);
        } else {
            for (int col = 0; col < r.w; ++col) out[col] = host_surface_get_rgb(src, r.x - x + col, sy);
        }
    }
    host_surface_unlock(src);
}

// Goes from the back child to the front one so that nearer windows paint over farther ones. Each
// child is finished, with its decorations, pixels and own children, before the next starts.
void compose_children(host_window *parent, host_surface *dst, int ox, int oy, const host_rect &clip) {
    for (auto it = parent->children.rbegin(); it != parent->children.rend(); ++it) {
        host_window *c = *it;
        const Geo g = geo_of(c);
        // Hiding a window hides everything inside it, as its children are not visited.
        if (!g.visible) continue;
        draw_decorations(c, g, dst, ox, oy, clip);
        // Decorations are cut only by the parent's area, but pixels and grandchildren also by the
        // child's client area. If that is wholly out of view the decorations may still show, hence
        // the test after drawing them.
        const host_rect cclip = intersect(moved(g.client, ox, oy), clip);
        if (cclip.w <= 0 || cclip.h <= 0) continue;
        blit(dst, cclip, c->surface, ox + g.client.x, oy + g.client.y);
        compose_children(c, dst, ox + g.client.x, oy + g.client.y, cclip);
    }
}

// ---- routing ----

enum DragKind { DRAG_NONE, DRAG_MOVE, DRAG_SIZE, DRAG_THUMB, DRAG_CLOSE, DRAG_MAXIMIZE };
// One press on a decoration, kept from the button going down until it is let go. Positions are
// worked from the values at the press, not from the previous move.
struct Drag {
    DragKind kind = DRAG_NONE;
    host_window *w = nullptr;
    int button = 0;
    int edges = 0;
    int start_x = 0, start_y = 0;       // the press, in the top-level window
    host_rect start{};                  // the child's client area then
    // For a thumb drag: which bar, how far the press was from the thumb's leading edge, and the
    // last position reported.
    int bar = 0, grab = 0, last_pos = 0;
};
// This and the two pointers below are shared by all top-level windows and guarded by the tree
// lock. They do not own their windows; host_window_tree_forget clears them.
Drag g_drag;
host_window *g_capture = nullptr;
host_window *g_mouse_holder = nullptr;   // host_window_hold_mouse

host_event event_for(host_window *w, host_event_type type, uint64_t time) {
    host_event e{};
    e.type = type;
    e.window = w;
    e.time_ms = time;
    return e;
}

// The decorated window a click on w activates (w or an ancestor), or null.
host_window *activation_target(host_window *w) {
    // The search ends at the first captioned window. If that one is marked HOST_WINDOW_NO_ACTIVATE
    // the answer is null, even when a captioned window further out could be activated. The
    // top-level window is never returned.
    for (; w && w->parent; w = w->parent)
        if (w->flags & HOST_WINDOW_CAPTION) return (w->flags & HOST_WINDOW_NO_ACTIVATE) ? nullptr : w;
    return nullptr;
}

// Brings w to the front of its siblings and makes it the active child; the tree lock must be held.
// During routing the events go to out, ahead of the click that caused them; with out null they are
// posted.
void activate_into(host_window *w, std::vector<host_event> *out, uint64_t time) {
    host_window *p = w->parent;
    if (!p) return;
    auto it = std::find(p->children.begin(), p->children.end(), w);
    // Moves w to the front and keeps the others in order: A, B, C becomes C, A, B when C is
    // activated.
    if (it != p->children.end()) std::rotate(p->children.begin(), it, it + 1);
    host_window *old = p->active_child;
    // A window that is already active is still raised and presented, but gets no second focus
    // event.
    if (old != w) {
        p->active_child = w;
        host_event blur = event_for(old, HOST_EVENT_WINDOW_BLUR, time);
        host_event focus = event_for(w, HOST_EVENT_WINDOW_FOCUS, time);
        if (out) {
            if (old) out->push_back(blur);
            out->push_back(focus);
        } else {
            if (old) host_post_event(&blur);
            host_post_event(&focus);
        }
    }
    host_window_present_root(w);
}

int position_of(const host_window *w, int bar) { return w->scroll[bar].pos; }

// A scroll event carries the bar in button, the code in key and the position in x.
host_event scroll_event(host_window *w, int bar, int code, int pos, uint64_t time) {
    host_event e = event_for(w, HOST_EVENT_SCROLL, time);
    e.button = bar;
    e.key = code;
    e.x = pos;
    return e;
}

// Carries the pressed drag on with a pointer at (x, y) of the top-level window.
void drag_to(int x, int y, std::vector<host_event> &out, uint64_t time) {
    Drag &d = g_drag;
    // Measured from the press, so a size held at its minimum picks up correctly when the pointer
    // comes back.
    const int dx = x - d.start_x, dy = y - d.start_y;
    switch (d.kind) {
    case DRAG_MOVE: host_window_set_position(d.w, d.start.x + dx, d.start.y + dy); break;
    case DRAG_SIZE: {
        host_rect r = d.start;
        if (d.edges & 1) {
            // When the left edge moves the right one must stay put, also at the minimum. A client
            // 100 wide at x 50 dragged by 95 would be 5 wide; it becomes 16 at x 134, and its
            // right edge is still 150. The top edge works the same way.
            const int nw = std::max(kMinClient, r.w - dx);
            r.x += r.w - nw;
            r.w = nw;
        }
        if (d.edges & 4) r.w = std::max(kMinClient, r.w + dx);
        if (d.edges & 2) {
            const int nh = std::max(kMinClient, r.h - dy);
            r.y += r.h - nh;
            r.h = nh;
        }
        if (d.edges & 8) r.h = std::max(kMinClient, r.h + dy);
        host_window_resize(d.w, r.w, r.h);
        host_window_set_position(d.w, r.x, r.y);
        break;
    }
    case DRAG_THUMB: {
        // bar_geo answers in the parent's client pixels, so the pointer is brought there first.
        // The geometry is read afresh on each move because the window or its range may have
        // changed since the press.
        int cx = x, cy = y;
        host_window_from_root(d.w->parent, &cx, &cy);
        const Geo g = geo_of(d.w);
        const host_scroll_bar &s = d.w->scroll[d.bar];
        const BarGeo b = bar_geo(g, s, d.bar);
        const int along = d.bar == HOST_SCROLL_VERTICAL ? cy : cx;
        // Taking off grab keeps the thumb at the same spot under the pointer instead of making its
        // edge jump there.
        const int pos = bar_position(b, s, along - d.grab - b.track_start);
        // Moves within one position send nothing. The drag does not write w->scroll itself; the
        // thumb follows once the receiver calls host_window_set_scroll.
        if (pos != d.last_pos) {
            d.last_pos = pos;
            out.push_back(scroll_event(d.w, d.bar, HOST_SCROLL_THUMB_TRACK, pos, time));
        }
        break;
    }
    // The close and maximise boxes ignore movement; drag_end decides.
    default: break;
    }
}

void drag_end(const host_event &in, std::vector<host_event> &out) {
    // Works on a copy and clears the shared drag first, so no drag is in progress any more while
    // the release is carried out.
    Drag d = g_drag;
    g_drag = Drag{};
    if (d.kind == DRAG_THUMB) {
        out.push_back(scroll_event(d.w, d.bar, HOST_SCROLL_THUMB_POSITION, d.last_pos, in.time_ms));
        out.push_back(scroll_event(d.w, d.bar, HOST_SCROLL_END, d.last_pos, in.time_ms));
        return;
    }
    if (d.kind != DRAG_CLOSE && d.kind != DRAG_MAXIMIZE) return;
    // A box acts when the button is let go over it.
    const host_window_hit h = host_window_hit_test(host_window_root(d.w), in.x, in.y);
    // Letting go anywhere but over the box that was pressed cancels it.
    if (h.window != d.w) return;
    if (d.kind == DRAG_CLOSE && h.part == HOST_HIT_CLOSE) out.push_back(event_for(d.w, HOST_EVENT_WINDOW_CLOSE, in.time_ms));
    if (d.kind == DRAG_MAXIMIZE && h.part == HOST_HIT_MAXIMIZE) host_window_set_maximized(d.w, !d.w->maximized);
}

bool is_mouse(host_event_type t) {
    return t == HOST_EVENT_MOUSE_MOVE || t == HOST_EVENT_MOUSE_DOWN || t == HOST_EVENT_MOUSE_UP;
}

}  // namespace

// ---- the tree ----

// A window's parent never changes and children go before their parent, so
// the way up needs no lock (drawers holding a surface take this road).
host_window *host_window_root(const host_window *w) {
    while (w && w->parent) w = w->parent;
    return const_cast<host_window *>(w);
}

int host_window_child_count(const host_window *w) {
    std::lock_guard<std::recursive_mutex> lk(tree());
    return w ? static_cast<int>(w->children.size()) : 0;
}

// Index 0 is the front child. Activation reorders the list, so an index is good only until then.
// An index out of range gives null.
host_window *host_window_child_at(const host_window *w, int i) {
    std::lock_guard<std::recursive_mutex> lk(tree());
    return w && i >= 0 && i < static_cast<int>(w->children.size()) ? w->children[i] : nullptr;
}

// Adds up the offsets of w and its ancestors below the top-level window, whose own position is not
// included. For a window at (5, 5) in a child at (10, 30), (0, 0) becomes (15, 35). One window
// mutex is held at a time.
void host_window_to_root(const host_window *w, int *x, int *y) {
    for (; w && w->parent; w = w->parent) {
        std::lock_guard<std::mutex> wl(w->mutex);
        *x += w->x;
        *y += w->y;
    }
}

void host_window_from_root(const host_window *w, int *x, int *y) {
    int ox = 0, oy = 0;
    host_window_to_root(w, &ox, &oy);
    *x -= ox;
    *y -= oy;
}

// Left, top, right and bottom, for a window that is not maximised. A resizable captioned window
// with a vertical bar gives 4, 23, 20 and 4.
host_window_insets host_window_decor_insets(unsigned flags) {
    const int b = border_of(flags, false), c = caption_of(flags);
    return host_window_insets{b, b + c, b + ((flags & HOST_WINDOW_VSCROLL) ? kScrollBar : 0),
                              b + ((flags & HOST_WINDOW_HSCROLL) ? kScrollBar : 0)};
}

// w must not be null; unlike its neighbours this does not check.
void host_window_outer_rect(const host_window *w, host_rect *out) {
    std::lock_guard<std::recursive_mutex> lk(tree());
    *out = geo_of(w).outer;
}

// Unlike a click, this activates exactly the window given, whatever its caption or
// HOST_WINDOW_NO_ACTIVATE flag. For a child the focus events are posted, with time 0.
void host_window_activate(host_window *w) {
    if (!w) return;
    if (!w->parent) {
        host_window_raise(w);
        return;
    }
    std::lock_guard<std::recursive_mutex> lk(tree());
    activate_into(w, nullptr, 0);
}

// paint runs last in host_window_compose, over all the children, with the tree lock held and the
// surface locked. It is not called while the window has no children or is full screen.
void host_window_set_overlay(host_window *w, void (*paint)(host_surface *s, void *data), void *data) {
    if (!w) return;
    std::lock_guard<std::recursive_mutex> lk(tree());
    w->overlay = paint;
    w->overlay_data = data;
}

// Any negative state hands the choice back to the parent's active child; any positive one counts
// as 1.
void host_window_set_caption_state(host_window *w, int state) {
    if (!w) return;
    {
        std::lock_guard<std::recursive_mutex> lk(tree());
        w->caption_state = state < 0 ? -1 : state > 0 ? 1 : 0;
    }
    if (w->parent) host_window_present_root(w);
}

host_window *host_window_active_child(const host_window *w) {
    std::lock_guard<std::recursive_mutex> lk(tree());
    return w ? w->active_child : nullptr;
}

void host_window_set_maximized(host_window *w, bool maximized) {
    if (!w || !w->parent) return;
    std::lock_guard<std::recursive_mutex> lk(tree());
    host_rect r;
    if (maximized) {
        // The normal place is saved only on the way in. A second call while maximised fits the
        // window to the parent's present size without losing what to restore.
        if (!w->maximized) {
            std::lock_guard<std::mutex> wl(w->mutex);
            w->normal_x = w->x;
            w->normal_y = w->y;
            w->normal_w = w->surface->width;
            w->normal_h = w->surface->height;
        }
        w->maximized = true;
        // Over the parent's client area: the caption and bars stay, the frame goes.
        int pw = 0, ph = 0;
        host_window_size(w->parent, &pw, &ph);
        const Geo g = geo_of(w);
        // This is the client area, so it starts below the caption and leaves out the bars. In a
        // 640x480 parent a window with a normal caption and no bars gets (0, 19) and 640x461. A
        // tiny parent still gives at least 1x1.
        r = host_rect{0, g.caption, std::max(1, pw - g.vs), std::max(1, ph - g.caption - g.hs)};
    } else {
        if (!w->maximized) return;
        w->maximized = false;
        std::lock_guard<std::mutex> wl(w->mutex);
        r = host_rect{w->normal_x, w->normal_y, w->normal_w, w->normal_h};
    }
    host_window_resize(w, r.w, r.h);
    host_window_set_position(w, r.x, r.y);
    host_window_present_root(w);
}

bool host_window_maximized(const host_window *w) {
    std::lock_guard<std::recursive_mutex> lk(tree());
    return w && w->maximized;
}

// Keeps the low 24 bits. It needs the window's mutex only and does not present.
void host_window_set_background(host_window *w, uint32_t colour) {
    if (!w) return;
    std::lock_guard<std::mutex> wl(w->mutex);
    w->background = colour & 0xFFFFFF;
}

// Replaces the bar's whole state. The tree lock is let go before the present.
void host_window_set_scroll(host_window *w, int bar, const host_scroll_bar *s) {
    if (!w || !s || bar < 0 || bar > 1) return;
    {
        std::lock_guard<std::recursive_mutex> lk(tree());
        w->scroll[bar] = *s;
    }
    if (w->parent) host_window_present_root(w);
}

host_scroll_bar host_window_scroll(const host_window *w, int bar) {
    std::lock_guard<std::recursive_mutex> lk(tree());
    return w && bar >= 0 && bar <= 1 ? w->scroll[bar] : host_scroll_bar{};
}

// Replaces any earlier capture; null ends it.
void host_window_set_capture(host_window *w) {
    std::lock_guard<std::recursive_mutex> lk(tree());
    g_capture = w;
}

host_window *host_window_capture(void) {
    std::lock_guard<std::recursive_mutex> lk(tree());
    return g_capture;
}

// Letting go works only for the window that holds the mouse, or for any holder when top is null.
// Holding with a null top does nothing.
void host_window_hold_mouse(host_window *top, bool hold) {
    std::lock_guard<std::recursive_mutex> lk(tree());
    if (hold && top)
        g_mouse_holder = top;
    else if (!hold && (!top || g_mouse_holder == top))
        g_mouse_holder = nullptr;
}

bool host_window_holds_mouse(const host_window *top) {
    std::lock_guard<std::recursive_mutex> lk(tree());
    return top && g_mouse_holder == top;
}

// Finds the innermost child at a point of root. A null window in the result means no child is
// there, and x and y are then the point itself.
host_window_hit host_window_hit_test(host_window *root, int x, int y) {
    host_window_hit h{};
    h.code = -1;
    h.x = x;
    h.y = y;
    if (!root) return h;
    std::lock_guard<std::recursive_mutex> lk(tree());
    int w = 0, hgt = 0;
    host_window_size(root, &w, &hgt);
    host_window_hit found{};
    if (hit_in(root, 0, 0, host_rect{0, 0, w, hgt}, x, y, &found)) return found;
    return h;
}

// Has to run before w is destroyed; otherwise the next mouse event could follow a dangling
// pointer. A drag on w is dropped without any closing events.
void host_window_tree_forget(host_window *w) {
    std::lock_guard<std::recursive_mutex> lk(tree());
    if (g_capture == w) g_capture = nullptr;
    if (g_mouse_holder == w) g_mouse_holder = nullptr;
    if (g_drag.w == w) g_drag = Drag{};
}

// Posts up to two events, the move before the resize, each carrying its pair of numbers in x and
// y.
void host_window_notify_geometry(host_window *w, bool moved_too, bool resized) {
    int x = 0, y = 0, width = 0, height = 0;
    host_window_position(w, &x, &y);
    host_window_size(w, &width, &height);
    if (moved_too) {
        host_event e = event_for(w, HOST_EVENT_WINDOW_MOVED, 0);
        e.x = x;
        e.y = y;
        host_post_event(&e);
    }
    if (resized) {
        host_event e = event_for(w, HOST_EVENT_WINDOW_RESIZED, 0);
        e.x = width;
        e.y = height;
        host_post_event(&e);
    }
}

// Returns the surface to show: the root's own when there is nothing to lay over it, the composed
// one otherwise, or null when wait is false and some child's pixels are in use, in which case
// nothing has been drawn.
host_surface *host_window_compose(host_window *root, bool wait) {
    std::lock_guard<std::recursive_mutex> lk(tree());
    // A full-screen window shows the display's page it was given, over its
    // children, as the exclusive screen did.
    if (root->children.empty() || (host_window_flags(root) & HOST_WINDOW_FULLSCREEN)) return root->surface;
    // Every child's pixels are held while they are copied, so no drawer's
    // half-drawn picture is shown; without wait a held one defers the present.
    std::vector<host_window *> held;
    bool all = true;
    std::vector<host_window *> todo(root->children.begin(), root->children.end());
    // Visits all descendants, hidden ones too, each parent before its children. The first failed
    // try_lock ends the walk, and held lists just the locks that were obtained.
    while (!todo.empty() && all) {
        host_window *c = todo.back();
        todo.pop_back();
        if (wait)
            c->surface_mutex.lock();
        else if (!c->surface_mutex.try_lock())
            all = false;
        if (all) {
            held.push_back(c);
            todo.insert(todo.end(), c->children.begin(), c->children.end());
        }
    }
    host_surface *result = nullptr;
    if (all) {
        host_surface *own = root->surface;
        host_surface_lock(own);
        // The composed surface is reused between presents and made again only when the root's size
        // has changed.
        if (!root->composed || root->composed->width != own->width || root->composed->height != own->height) {
            host_surface_destroy(root->composed);
            root->composed = host_surface_create(HOST_PIXEL_XRGB8888, own->width, own->height);
        }
        host_surface *dst = root->composed;
        if (dst) {
            host_surface_lock(dst);
            // The root's own pixels are the bottom layer. They are needed only for this copy, so
            // its surface is unlocked before the children are drawn.
            host_surface_convert_to_xrgb(own, dst);
            host_surface_unlock(own);
            compose_children(root, dst, 0, 0, host_rect{0, 0, dst->width, dst->height});
            if (root->overlay) root->overlay(dst, root->overlay_data);
            host_surface_unlock(dst);
            result = dst;
        } else {
            host_surface_unlock(own);
            // If no composed surface could be made, the root is shown without its children.
            result = own;
        }
    }
    // Runs on success and on a deferred present alike, so no drawer stays locked out.
    for (host_window *c : held) c->surface_mutex.unlock();
    return result;
}

// Called with the window's own mutex held.
host_surface *host_window_shown_surface(host_window *root) {
    if (!root->composed || (root->flags & HOST_WINDOW_FULLSCREEN)) return root->surface;
    return root->composed;
}

void host_window_route(const host_event &in, std::vector<host_event> &out) {
    // Only mouse events of a top-level window are routed; events already
    // addressed to a child pass as they are.
    std::lock_guard<std::recursive_mutex> lk(tree());
    if (!is_mouse(in.type) || !host_window_is_top_level(in.window)) {
        out.push_back(in);
        return;
    }
    host_window *root = in.window;
    // A drag comes before the mouse holder and the capture. Until its button is let go it swallows
    // all mouse events of top-level windows, presses of other buttons included.
    if (g_drag.kind != DRAG_NONE) {
        if (in.type == HOST_EVENT_MOUSE_MOVE) drag_to(in.x, in.y, out, in.time_ms);
        if (in.type == HOST_EVENT_MOUSE_UP && in.button == g_drag.button) {
            // The release may be at a point no move event reported, so the drag is carried there
            // before it ends.
            drag_to(in.x, in.y, out, in.time_ms);
            drag_end(in, out);
        }
        return;
    }
    // Menu mode holds the mouse before any capture or child.
    if (g_mouse_holder == root) {
        out.push_back(in);
        return;
    }
    // The capture is forgotten when its window goes (host_window_tree_forget).
    if (g_capture && host_window_root(g_capture) == root && g_capture != root) {
        // The captured window gets the event wherever the pointer is, so its coordinates may be
        // negative or beyond its size.
        host_event e = in;
        e.window = g_capture;
        host_window_from_root(g_capture, &e.x, &e.y);
        out.push_back(e);
        return;
    }
    if (root->children.empty()) {
        out.push_back(in);
        return;
    }
    const host_window_hit h = host_window_hit_test(root, in.x, in.y);
    // Over no child, so the event belongs to the top-level window and goes on unchanged.
    if (!h.window) {
        out.push_back(in);
        return;
    }
    // Any button activates, on client area and decorations alike. It comes before the click is
    // handed on, so the window sees its focus event first.
    if (in.type == HOST_EVENT_MOUSE_DOWN)
        if (host_window *target = activation_target(h.window)) activate_into(target, &out, in.time_ms);
    if (h.part == HOST_HIT_CLIENT) {
        host_event e = in;
        e.window = h.window;
        e.x = h.x;
        e.y = h.y;
        out.push_back(e);
        return;
    }
    // Decorations belong to the tree: moves, releases and other buttons over them reach no window.
    if (in.type != HOST_EVENT_MOUSE_DOWN || in.button != HOST_BUTTON_LEFT) return;
    Drag d;
    d.w = h.window;
    d.button = in.button;
    d.start_x = in.x;
    d.start_y = in.y;
    {
        std::lock_guard<std::mutex> wl(h.window->mutex);
        // The client rectangle, since that is what drag_to hands to host_window_set_position and
        // host_window_resize.
        d.start = host_rect{h.window->x, h.window->y, h.window->surface->width, h.window->surface->height};
    }
    switch (h.part) {
    case HOST_HIT_CAPTION:
        // A maximised window stays where it is; the press has still activated it and is used up.
        if (!h.window->maximized) d.kind = DRAG_MOVE;
        break;
    case HOST_HIT_BORDER:
        d.kind = DRAG_SIZE;
        d.edges = h.edges;
        break;
    // Pressing a box only arms it; drag_end acts on the release.
    case HOST_HIT_CLOSE: d.kind = DRAG_CLOSE; break;
    case HOST_HIT_MAXIMIZE: d.kind = DRAG_MAXIMIZE; break;
    case HOST_HIT_SCROLL:
        if (h.code == HOST_SCROLL_THUMB_TRACK) {
            const Geo g = geo_of(h.window);
            const BarGeo b = bar_geo(g, h.window->scroll[h.bar], h.bar);
            d.kind = DRAG_THUMB;
            d.bar = h.bar;
            // h.x and h.y are relative to the client area while the thumb is in the parent's
            // pixels, so the client origin is added back. A press at 65 on a thumb starting at 61
            // gives a grab of 4.
            d.grab = h.bar == HOST_SCROLL_VERTICAL ? (h.y + g.client.y) - b.thumb.y : (h.x + g.client.x) - b.thumb.x;
            // Starts from the present position, so no track event is sent until the drag works out
            // a different one.
            d.last_pos = position_of(h.window, h.bar);
        } else if (h.code >= 0) {
            // Arrows and page areas send one event at the press, with the current position; moving
            // it is left to the receiver. No drag begins, so the later release is routed like any
            // other event.
            out.push_back(scroll_event(h.window, h.bar, h.code, position_of(h.window, h.bar), in.time_ms));
        }
        break;
    default: break;
    }
    if (d.kind != DRAG_NONE) g_drag = d;
}
