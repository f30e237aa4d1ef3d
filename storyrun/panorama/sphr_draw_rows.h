#pragma once
// The walk over the shown pixels of a rectangle that drawing, the z-buffer
// fill and the depth range share: which image row shows each screen row at
// the completed level, the split at the centre column, and the runs of
// pixels that come from one slot.
#include <algorithm>

#include "panorama/sphr.h"
#include "panorama/sphr_internal.h"

// The image row that shows view row k (from the view's top) and its scale:
// half rows (shift 1) show two screen rows and two columns per pixel.
inline const PanoRow *sphr_source_row(const PanoramaView *v, int32_t k, int32_t level, int32_t *shift) {
    if (level == 1 || (level == 2 && (k & 1))) {
        *shift = 1;
        return &v->half_rows[k >> 1];
    }
    *shift = 0;
    return &v->rows[k];
}

// Calls g(offset, count, slot, pixels, first) for the runs of one half from
// pixel k0 outward over m screen pixels: offset counts from the first
// pixel, first is the run's first pixel counted from the centre, and image
// pixel (first + i) >> shift of pixels shows run pixel i.
template <class G>
void sphr_half_runs(const PanoramaView *v, const PanoRow *row, int side, int32_t shift, int32_t k0, int32_t m, G g) {
    if (m <= 0) return;
    const uint16_t *src = side ? row->pixels : row->pixels - (v->left_count >> shift);
    SphrSegmentCursor cur;
    if (!cur.start(row, side, k0 >> shift)) return;
    int32_t seg_end = (k0 >> shift) + cur.left;
    int32_t i = 0;
    while (i < m) {
        const int32_t dest_end = std::min(m, (seg_end << shift) - k0);
        if (dest_end > i) g(i, dest_end - i, cur.segment->slot, src, k0 + i);
        i = std::max(i, dest_end);
        if (i >= m || ++cur.segment >= cur.end) break;
        seg_end += cur.segment->count;
    }
}

// Calls f(row, column, direction, count, slot, pixels, shift, first) for
// every run of shown pixels of r (port coordinates): the run's pixels lie
// from column outward by direction; see sphr_half_runs for the rest.
template <class F> void sphr_each_shown_run(const PanoramaView *v, const Rect *r, F f) {
    const int32_t level = sphr_shown_level(v);
    if (!level) return;
    const int32_t top = std::max<int32_t>(r->top, v->rect.top), bottom = std::min<int32_t>(r->bottom, v->rect.bottom);
    const int32_t left = std::max<int32_t>(r->left, v->rect.left), right = std::min<int32_t>(r->right, v->rect.right);
    if (top >= bottom || left >= right) return;
    const int32_t ch = v->centre.h;
    for (int32_t y = top; y < bottom; ++y) {
        int32_t shift = 0;
        const PanoRow *row = sphr_source_row(v, y - v->rect.top, level, &shift);
        const int32_t start = std::max(left, ch);
        sphr_half_runs(v, row, 1, shift, start - ch, right - start,
                       [&](int32_t at, int32_t count, const TileCacheSlot *slot, const uint16_t *src, int32_t first) {
                           f(y, start + at, 1, count, slot, src, shift, first);
                       });
        const int32_t end = std::min(right, ch);
        sphr_half_runs(v, row, 0, shift, ch - end, end - left,
                       [&](int32_t at, int32_t count, const TileCacheSlot *slot, const uint16_t *src, int32_t first) {
                           f(y, end - 1 - at, -1, count, slot, src, shift, first);
                       });
    }
}
