// Scaled sprite draws: the step tables, one row program per draw, row
// stepping, and pieces of opaque spans cut to the visible intervals of each
// destination row (the whole visible row, or the runs where the depth
// buffer lets the sprite through).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/err.h"
#include "view/sprite.h"
#include "view/sprite_internal.h"
#include "view/sprite_scaler.h"

namespace {

constexpr int32_t kMaxDrawWidth = 4096;
constexpr int32_t kMaxSide = 32768;
constexpr int32_t kBatch = 256;   // visible intervals drawn at a time

// Working storage sized for the largest sides (main thread only).
struct Storage {
    std::vector<int32_t> a = std::vector<int32_t>(kMaxSide + 1);
    std::vector<int32_t> b = std::vector<int32_t>(kMaxSide + 1);
    std::vector<uint32_t> row = std::vector<uint32_t>(2 * kMaxSide + 8);   // indexed by source column
    std::vector<int32_t> spans = std::vector<int32_t>(kMaxSide + 2);        // start, end pairs
    int32_t intervals[2 * kBatch];
};
Storage &storage() {
    static Storage s;
    return s;
}

struct Format {
    int group_shrink;   // 1-based ScalerTable group
    int group_enlarge;
};

// Decodes sprite row codes over the buffer window [x0, x1) (buffer columns;
// mirrored when flipped) and, when spans is given, records the opaque spans
// of the window in increasing column order. Returns the span count.
template <typename P>
int32_t decode_row(const uint8_t *code, int32_t w, bool hflip, int32_t x0, int32_t x1, const P *table, P *buf,
                   int32_t *spans) {
    // Sprite columns of the window.
    const int32_t c0 = hflip ? w - x1 : x0, c1 = hflip ? w - x0 : x1;
    int32_t count = 0, open = -1;   // open: sprite column where the current span began
    auto close_span = [&](int32_t end) {
        if (open < 0) return;
        if (spans) {
            spans[2 * count] = hflip ? w - end : open;
            spans[2 * count + 1] = hflip ? w - open : end;
            ++count;
        }
        open = -1;
    };
    int32_t c = 0;
    while (c < c1) {
        const uint8_t op = *code & 3;
        const int32_t n = *code++ >> 2;
        const int32_t from = std::max(c, c0), to = std::min(c + n, c1);
        if (from < to) {
            if (op == SPRITE_OP_CLEAR) {
                close_span(from);
            } else if (open < 0) {
                open = from;
            }
            if (op == SPRITE_OP_FILL) {
                const P v = table[*code];
                for (int32_t k = from; k < to; ++k) buf[hflip ? w - 1 - k : k] = v;
            } else if (op == SPRITE_OP_LITERAL) {
                for (int32_t k = from; k < to; ++k) buf[hflip ? w - 1 - k : k] = table[code[k - c]];
            }
        }
        code += op == SPRITE_OP_FILL ? 1 : op == SPRITE_OP_LITERAL ? n : 0;
        c += n;
    }
    close_span(c1);
    if (spans && hflip) {   // recorded right to left
        for (int32_t i = 0, j = count - 1; i < j; ++i, --j) {
            std::swap(spans[2 * i], spans[2 * j]);
            std::swap(spans[2 * i + 1], spans[2 * j + 1]);
        }
    }
    return count;
}

// Runs the routine on each overlap of the spans (from *span on) with the
// intervals; leaves *span at the first span not finished.
template <typename P>
void draw_pieces(SpriteRowRoutine routine, const int32_t *a, const int32_t *b, const P *buf, P *row,
                 const int32_t *spans, int32_t span_count, int32_t *span, const int32_t *intervals,
                 int32_t interval_count) {
    int32_t si = *span, ii = 0;
    while (si < span_count && ii < interval_count) {
        const int32_t ss = spans[2 * si], len = spans[2 * si + 1] - ss;
        // A span's width comes from the row's pattern (A[L]); when
        // shrinking it can reach one column into the next span's, and that
        // column would be combined twice: the next span draws it.
        const int32_t ds = a[ss];
        const int32_t de = si + 1 < span_count ? std::min(ds + a[len], a[spans[2 * si + 2]]) : ds + a[len];
        const int32_t ms = intervals[2 * ii], me = intervals[2 * ii + 1];
        const int32_t d0 = std::max(ms, ds), d1 = std::min(me, de);
        if (d0 < d1) routine(buf + std::max(ss, b[ms]), row + d0, d1 - d0);
        if (me > de)
            ++si;
        else if (me < de)
            ++ii;
        else
            ++si, ++ii;
    }
    *span = si;
}

template <typename P>
void draw_scaled(const uint8_t *sprite, const Rect *clip, Point where, Point size, const P *table, P *pixels,
                 int32_t pitch, const Format &format, int16_t ink, const uint16_t *depth, int32_t depth_pitch,
                 uint16_t z) {
    if (ink < 1 || ink > 9) return;
    const SpriteHeader h = sprite_header(sprite);
    const bool hflip = size.h < 0, vflip = size.v < 0;
    const int32_t w = h.width, ht = h.height;
    const int32_t w2 = std::min(std::abs(static_cast<int32_t>(size.h)), kMaxDrawWidth);
    const int32_t h2 = std::abs(static_cast<int32_t>(size.v));
    if (w <= 0 || ht <= 0 || w2 == 0 || h2 == 0) return;
    Storage &st = storage();
    int32_t *a = st.a.data(), *b = st.b.data();
    sprite_step_tables(w, w2, a, b);
    // Placement, in 64 bits.
    const int64_t hot_h = hflip ? w - h.hot_h : h.hot_h, hot_v = vflip ? ht - h.hot_v : h.hot_v;
    const int64_t left = where.h - hot_h * w2 / w, top = where.v - hot_v * h2 / ht;
    const int64_t right = left + w2, bottom = top + h2;
    const int64_t vt = std::max<int64_t>(top, clip->top), vb = std::min<int64_t>(bottom, clip->bottom);
    if (vt >= vb) return;
    const int64_t vl = std::max<int64_t>(left, clip->left), vr = std::min<int64_t>(right, clip->right);
    if (vl >= vr) return;
    const int32_t m0 = static_cast<int32_t>(vl - left), n = static_cast<int32_t>(vr - vl);
    const int32_t s0 = b[m0];
    const int32_t t = static_cast<int32_t>(vr - left) - a[s0];
    const int32_t length = std::min(t >= w2 - 1 ? w : b[t + 2] + 1, w - s0);
    const bool shrink = w2 < w;
    const SpriteScalerGenerator gen =
        sprite_scaler_table[(shrink ? format.group_shrink : format.group_enlarge) - 1][ink];
    const SpriteRowRoutine routine = gen(w, w2, a, b);

    P *buf = reinterpret_cast<P *>(st.row.data());
    std::fill(buf, buf + 2 * w + 2, table[0]);   // op 0 in the first row shows entry 0
    P *row = pixels + static_cast<ptrdiff_t>(vflip ? vb - 1 : vt) * pitch + left;
    const ptrdiff_t step = vflip ? -pitch : pitch;
    const uint16_t *depth_row =
        depth ? depth + static_cast<ptrdiff_t>(vflip ? vb - 1 : vt) * depth_pitch + left : nullptr;
    const ptrdiff_t depth_step = vflip ? -depth_pitch : depth_pitch;

    int64_t e = (vflip ? bottom - vb : vt - top) * ht;
    const uint8_t *code = sprite_row_codes(sprite, 0);
    int32_t decoded = 0, span_count = 0;
    int32_t *spans = st.spans.data();
    for (int64_t y = vt; y < vb; ++y, row += step, depth_row += depth ? depth_step : 0) {
        const int64_t i = e >= 0 ? e / h2 + 1 : 0;
        e += ht - i * h2;
        for (int64_t k = 0; k < i && decoded < ht; ++k, ++decoded) {
            const bool last = k == i - 1;
            const int32_t c = decode_row(code, w, hflip, s0, s0 + length, table, buf, last ? spans : nullptr);
            if (last) span_count = c;
            code = sprite_next_row(code);
        }
        int32_t span = 0;
        if (!depth) {
            const int32_t whole[2] = {m0, m0 + n};
            draw_pieces(routine, a, b, buf, row, spans, span_count, &span, whole, 1);
            continue;
        }
        // Runs of columns where the depth buffer is at or behind z, in
        // batches.
        int32_t count = 0;
        for (int32_t x = m0; x < m0 + n;) {
            while (x < m0 + n && depth_row[x] < z) ++x;
            if (x == m0 + n) break;
            const int32_t start = x;
            while (x < m0 + n && depth_row[x] >= z) ++x;
            st.intervals[2 * count] = start;
            st.intervals[2 * count + 1] = x;
            if (++count == kBatch) {
                draw_pieces(routine, a, b, buf, row, spans, span_count, &span, st.intervals, count);
                count = 0;
            }
        }
        if (count > 0) draw_pieces(routine, a, b, buf, row, spans, span_count, &span, st.intervals, count);
    }
}

constexpr Format k565{1, 4}, k555{2, 5}, k32{3, 6};

} // namespace

void sprite_step_tables(int32_t w, int32_t w2, int32_t *a, int32_t *b) {
    const int32_t shortest = std::min(w, w2), longest = std::max(w, w2);
    int32_t *l = w <= w2 ? b : a;   // the long side's table: L[i] for i = 0..long
    int32_t *s = w <= w2 ? a : b;   // the short side's: S[j] for j = 0..short
    l[0] = 0;
    s[0] = 0;
    int32_t j = 0;
    int64_t err = 2 * static_cast<int64_t>(shortest) - longest;
    for (int32_t i = 0; i < longest; ++i) {
        if (err > 0) {
            ++j;
            s[j] = i + 1;
            err += 2 * static_cast<int64_t>(shortest - longest);
        } else {
            err += 2 * static_cast<int64_t>(shortest);
        }
        l[i + 1] = j;
    }
    s[shortest] = longest;
    l[longest] = shortest;
    // Far enlargements round the last columns up to W: they show W - 1.
    for (int32_t k = 0; k < w2; ++k) b[k] = std::min(b[k], w - 1);
}

void sprite_draw_scaled16(const uint8_t *sprite, const Rect *clip, Point where, Point size, const uint16_t *table,
                          uint16_t *pixels, int32_t pitch, int16_t layout, int16_t ink) {
    if (!sprite_version_ok(sprite)) ERR_FATAL(0, 9018);
    draw_scaled(sprite, clip, where, size, table, pixels, pitch, layout ? k555 : k565, ink, nullptr, 0, 0);
}

void sprite_draw_scaled32(const uint8_t *sprite, const Rect *clip, Point where, Point size, const uint32_t *table,
                          uint32_t *pixels, int32_t pitch, int16_t ink) {
    if (!sprite_version_ok(sprite)) ERR_FATAL(0, 9019);
    draw_scaled(sprite, clip, where, size, table, pixels, pitch, k32, ink, nullptr, 0, 0);
}

void sprite_draw_scaled_depth16(const uint8_t *sprite, const Rect *clip, Point where, Point size,
                                const uint16_t *table, uint16_t *pixels, int32_t pitch, int16_t layout, int16_t ink,
                                const uint16_t *depth, int32_t depth_pitch, uint16_t z) {
    if (!sprite_version_ok(sprite)) ERR_FATAL(0, 9024);
    draw_scaled(sprite, clip, where, size, table, pixels, pitch, layout ? k555 : k565, ink, depth, depth_pitch, z);
}

void sprite_draw_scaled_depth32(const uint8_t *sprite, const Rect *clip, Point where, Point size,
                                const uint32_t *table, uint32_t *pixels, int32_t pitch, int16_t ink,
                                const uint16_t *depth, int32_t depth_pitch, uint16_t z) {
    if (!sprite_version_ok(sprite)) ERR_FATAL(0, 9025);
    draw_scaled(sprite, clip, where, size, table, pixels, pitch, k32, ink, depth, depth_pitch, z);
}
