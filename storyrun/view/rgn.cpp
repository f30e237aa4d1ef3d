// Rectangle-list regions: the banded-rectangle algorithm. An operation
// sweeps both operands from the top, band by band: rows where both have
// rectangles go to the operation's overlap handler, rows where only one has
// go to that operand's handler (or are dropped), and each new band is merged
// into the band above it when their column spans are equal. The result is
// built in module storage (main thread only) and then replaces the
// destination's array.
#include "view/rgn.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// Builds, combines and tests areas held as lists of rectangles. A list runs from top to bottom in
// bands; a band's rectangles share top and bottom and are ordered by left edge without
// overlapping. The operations on two regions lock their records through Three, try shortcuts on
// counts and extents, then let operate sweep the bands into g_sweep and copy the outcome to the
// destination, whose extents are set afterwards. g_sweep is one buffer that keeps its grown size
// between calls, so one operation must finish before the next begins.
struct Sweep {
    std::vector<Rect> buf = std::vector<Rect>(1024);   // the result so far: buf[0..n)
    size_t n = 0;
    size_t peak = 0;        // the most rectangles the result held at once
};
Sweep g_sweep;

using OverlapFn = void (*)(const Rect *a, const Rect *a_end, const Rect *b, const Rect *b_end, int16_t top,
                           int16_t bottom);
using AloneFn = void (*)(const Rect *r, const Rect *r_end, int16_t top, int16_t bottom);

// The record pointer is used while the handle is locked; a close has to follow on each way out.
RegionRecord *open(Region rgn) { return static_cast<RegionRecord *>(mem_lock_handle(rgn)); }
void close(Region rgn) { mem_unlock_handle(rgn); }

Rect *lock_array(RegionRecord *r) { return static_cast<Rect *>(mem_lock_handle(r->rects)); }
void unlock_array(RegionRecord *r) { mem_unlock_handle(r->rects); }

// Edges that merely touch do not overlap: columns 0 to 10 and 10 to 20 share no pixel.
bool overlap(const Rect &a, const Rect &b) {
    return b.top < a.bottom && a.top < b.bottom && b.left < a.right && a.left < b.right;
}

inline void append(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    // Growing can move the buffer, so a pointer from last_rect must not be kept across an append.
    if (g_sweep.n == g_sweep.buf.size()) g_sweep.buf.resize(2 * g_sweep.n);
    g_sweep.buf[g_sweep.n++] = Rect{top, left, bottom, right};
}

inline Rect *last_rect() { return g_sweep.n ? &g_sweep.buf[g_sweep.n - 1] : nullptr; }

// Gives the region an array of exactly n slots (at least one), keeping what fits.
void resize_array(RegionRecord *r, int32_t n) {
    if (n < 1) n = 1;
    mem_resize_handle(r->rects, n * static_cast<int32_t>(sizeof(Rect)));
    r->capacity = n;
}

void set_extents(RegionRecord *r, const Rect *rects) {
    if (r->count == 0) {
        r->extents = Rect{0, 0, 0, 0};
        return;
    }
    // Bands are sorted, so the first rectangle gives the top and the last one the bottom. Left and
    // right can come from any band and need the scan.
    Rect e{rects[0].top, rects[0].left, rects[r->count - 1].bottom, rects[0].right};
    for (int32_t i = 1; i < r->count; ++i) {
        e.left = std::min(e.left, rects[i].left);
        e.right = std::max(e.right, rects[i].right);
    }
    r->extents = e;
}

// ---- band handlers ----

void intersect_bands(const Rect *a, const Rect *a_end, const Rect *b, const Rect *b_end, int16_t top, int16_t bottom) {
    while (a != a_end && b != b_end) {
        const int16_t left = std::max(a->left, b->left);
        const int16_t right = std::min(a->right, b->right);
        if (left < right) append(top, left, bottom, right);
        if (a->right < b->right)
            ++a;
        else if (b->right < a->right)
            ++b;
        else
            ++a, ++b;
    }
}

// Spans must arrive in order of left edge. One that overlaps or touches the last span extends it,
// so 0 to 10 and 10 to 20 become 0 to 20. Comparing top and bottom keeps it from growing a
// rectangle of an earlier band.
inline void union_merge(const Rect *r, int16_t top, int16_t bottom) {
    if (Rect *last = last_rect(); last && last->top == top && last->bottom == bottom && last->right >= r->left) {
        if (last->right < r->right) last->right = r->right;
        return;
    }
    append(top, r->left, bottom, r->right);
}

void union_bands(const Rect *a, const Rect *a_end, const Rect *b, const Rect *b_end, int16_t top, int16_t bottom) {
    while (a != a_end && b != b_end) union_merge(a->left < b->left ? a++ : b++, top, bottom);
    while (a != a_end) union_merge(a++, top, bottom);
    while (b != b_end) union_merge(b++, top, bottom);
}

void union_outside(const Rect *r, const Rect *r_end, int16_t top, int16_t bottom) {
    // Copied without merging, since the spans within an operand's band are already separate.
    for (; r != r_end; ++r) append(top, r->left, bottom, r->right);
}

void subtract_bands(const Rect *a, const Rect *a_end, const Rect *b, const Rect *b_end, int16_t top, int16_t bottom) {
    // x is the left end of the part of a not yet dealt with. Taking 10 to 15 and 20 to 40 from 0
    // to 30 leaves 0 to 10, moves x to 15, then leaves 15 to 20. The band must not be empty, as a
    // is read at once.
    int16_t x = a->left;
    while (a != a_end && b != b_end) {
        if (b->right <= x) {
            ++b;   // wholly left of what is left of a
        } else if (b->left <= x) {
            x = b->right;   // covers a's left edge
            if (x >= a->right) {
                if (++a != a_end) x = a->left;
            } else {
                ++b;
            }
        } else if (b->left < a->right) {
            append(top, x, bottom, b->left);   // a's part left of b survives
            x = b->right;
            if (x >= a->right) {
                // b is kept here, because a span that reaches past a's right edge may cut into the
                // next one as well.
                if (++a != a_end) x = a->left;
            } else {
                ++b;
            }
        } else {
            // b begins at or beyond a's right edge, so the rest of a survives whole.
            if (a->right > x) append(top, x, bottom, a->right);
            if (++a != a_end) x = a->left;
        }
    }
    // Nothing is left to subtract. The first span starts at x, which may lie in its middle, the
    // following ones at their own left edges.
    while (a != a_end) {
        append(top, x, bottom, a->right);
        if (++a != a_end) x = a->left;
    }
}

void subtract_outside(const Rect *r, const Rect *r_end, int16_t top, int16_t bottom) {
    union_outside(r, r_end, top, bottom);
}

// Merges the band at cur into the one at prev when it lies right below it
// with the same spans. Returns where the next merge compares from.
size_t coalesce(size_t prev, size_t cur) {
    Rect *out = g_sweep.buf.data();
    const size_t end = g_sweep.n;
    // Noted before merging shrinks the result, because operate sizes the destination from the
    // highest count.
    if (end > g_sweep.peak) g_sweep.peak = end;
    size_t p = cur;
    while (p < end && out[p].top == out[cur].top) ++p;
    const size_t cur_n = p - cur, prev_n = cur - prev;
    size_t next = cur;
    if (p != end) {   // more than one band was added: the next merge starts at the last
        // Just the first added band is compared with prev; the later ones come from one operand's
        // tail, where equal neighbours were merged already.
        next = end - 1;
        while (next > 0 && out[next - 1].top == out[end - 1].top) --next;
    }
    // A gap in rows fails the bottom and top comparison. At the start of a result prev equals cur,
    // so prev_n is 0 and nothing is merged.
    if (cur_n == 0 || cur_n != prev_n || out[prev].bottom != out[cur].top) return next;
    for (size_t i = 0; i < cur_n; ++i)
        if (out[prev + i].left != out[cur + i].left || out[prev + i].right != out[cur + i].right) return next;
    const int16_t bottom = out[cur].bottom;
    for (size_t i = 0; i < cur_n; ++i) out[prev + i].bottom = bottom;
    // Closes the hole left by the merged band. The ranges can overlap, hence memmove.
    std::memmove(out + cur, out + cur + cur_n, (end - cur - cur_n) * sizeof(Rect));
    g_sweep.n -= cur_n;
    // If the merged band was the last, the band at prev is now the one to compare with; otherwise
    // the last band has moved down by cur_n.
    return next == cur ? prev : next - cur_n;
}

const Rect *band_end(const Rect *r, const Rect *end) {
    const Rect *e = r;
    while (e != end && e->top == r->top) ++e;
    return e;
}

// The band sweep; the result replaces dst's array and count (the caller
// sets the extents).
void operate(RegionRecord *dst, const RegionRecord *ra, const RegionRecord *rb, OverlapFn both, AloneFn only_a,
             AloneFn only_b) {
    g_sweep.n = 0;
    g_sweep.peak = 0;
    const Rect *a_start = static_cast<const Rect *>(mem_lock_handle(ra->rects));
    const Rect *b_start = static_cast<const Rect *>(mem_lock_handle(rb->rects));
    const Rect *a = a_start, *a_end = a_start + ra->count;
    const Rect *b = b_start, *b_end = b_start + rb->count;
    // ybot is the row down to which both operands have been handled. Starting at the higher of the
    // two tops, it cuts nothing from the first band.
    int16_t ybot = std::min(ra->extents.top, rb->extents.top);
    size_t prev_band = 0;
    while (a != a_end && b != b_end) {
        const Rect *a_band = band_end(a, a_end);
        const Rect *b_band = band_end(b, b_end);
        size_t cur_band = g_sweep.n;
        int16_t ytop;
        if (a->top < b->top) {
            // The upper rows of a's band may have been used in an earlier pass, so it restarts at
            // ybot and stops where b begins. With a on rows 0 to 10 and b on 4 to 20, a is alone
            // on 0 to 4, both share 4 to 10, and the tail gives b 10 to 20.
            const int16_t top = std::max(a->top, ybot), bottom = std::min(a->bottom, b->top);
            if (top != bottom && only_a) only_a(a, a_band, top, bottom);
            ytop = b->top;
        } else if (b->top < a->top) {
            const int16_t top = std::max(b->top, ybot), bottom = std::min(b->bottom, a->top);
            if (top != bottom && only_b) only_b(b, b_band, top, bottom);
            ytop = a->top;
        } else {
            ytop = a->top;
        }
        if (g_sweep.n != cur_band) prev_band = coalesce(prev_band, cur_band);
        ybot = std::min(a->bottom, b->bottom);
        cur_band = g_sweep.n;
        // When one band ends before the other starts there are no shared rows: a on 0 to 5 and b
        // on 10 to 20 give ytop 10 and ybot 5.
        if (ybot > ytop) both(a, a_band, b, b_band, ytop, ybot);
        if (g_sweep.n != cur_band) prev_band = coalesce(prev_band, cur_band);
        // A band is left once its last row is used. Both move on when they end together; a longer
        // one stays for the next pass.
        if (a->bottom == ybot) a = a_band;
        if (b->bottom == ybot) b = b_band;
    }
    const size_t cur_band = g_sweep.n;
    if (a != a_end && only_a) {
        while (a != a_end) {
            const Rect *a_band = band_end(a, a_end);
            // The first band of the tail may be partly used, so it too starts no higher than ybot.
            only_a(a, a_band, std::max(a->top, ybot), a->bottom);
            a = a_band;
        }
    } else if (b != b_end && only_b) {
        while (b != b_end) {
            const Rect *b_band = band_end(b, b_end);
            only_b(b, b_band, std::max(b->top, ybot), b->bottom);
            b = b_band;
        }
    }
    if (g_sweep.n != cur_band) coalesce(prev_band, cur_band);
    // Released before the resize below, because dst may be one of the operands and its array may
    // move.
    mem_unlock_handle(ra->rects);
    mem_unlock_handle(rb->rects);

    // The array starts at twice the larger operand's count and doubles
    // whenever an append finds it one short of full.
    const int32_t count = static_cast<int32_t>(g_sweep.n);
    const int64_t peak = static_cast<int64_t>(std::max(g_sweep.peak, g_sweep.n));
    int64_t grown = std::max<int64_t>(1, 2 * static_cast<int64_t>(std::max(ra->count, rb->count)));
    while (grown <= peak) grown *= 2;
    // A Rect is four 16-bit values, so the cap keeps the byte size within int32_t. With operand
    // counts 3 and 5 the capacity starts at 10 and a peak of 12 makes it 20; a final count of 8 is
    // under half of that, so the array is cut to 8.
    int32_t capacity = static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX / 8));
    if (count < capacity / 2) capacity = std::max<int32_t>(count, 1);
    // The result replaces the destination's array (resized in place: the
    // operands' arrays were read already).
    if (capacity != dst->capacity) mem_resize_handle(dst->rects, capacity * static_cast<int32_t>(sizeof(Rect)));
    if (count > 0) {
        std::memcpy(mem_lock_handle(dst->rects), g_sweep.buf.data(), static_cast<size_t>(count) * sizeof(Rect));
        mem_unlock_handle(dst->rects);
    }
    // Written after the capacity is worked out, since ra or rb may be this same record.
    dst->capacity = capacity;
    dst->count = count;
}

void copy_record(RegionRecord *d, const RegionRecord *s) {
    if (d == s) return;
    // Reuses the array unless it is too small or more than twice as large as needed.
    if (d->capacity < s->count || d->capacity > 2 * s->count) resize_array(d, s->count);
    d->count = s->count;
    d->extents = s->extents;
    if (s->count > 0) {
        std::memcpy(lock_array(d), mem_lock_handle(s->rects), static_cast<size_t>(s->count) * sizeof(Rect));
        mem_unlock_handle(s->rects);
        unlock_array(d);
    }
}

void recompute_extents(RegionRecord *r) {
    const Rect *rects = lock_array(r);
    set_extents(r, rects);
    unlock_array(r);
}

// Opens up to three regions that may be the same handle.
struct Three {
    Region handles[3];
    RegionRecord *records[3];
    // Locks the same handle more than once when regions repeat; the destructor undoes as many
    // locks, also on the early returns of the operations.
    Three(Region d, Region a, Region b) : handles{d, a, b} {
        for (int i = 0; i < 3; ++i) records[i] = open(handles[i]);
    }
    ~Three() {
        for (int i = 2; i >= 0; --i) close(handles[i]);
    }
};

} // namespace

Region rgn_new(void) {
    Region rgn = mem_new_handle(static_cast<int32_t>(sizeof(RegionRecord)));
    RegionRecord *r = open(rgn);
    r->capacity = 1;
    r->count = 0;
    r->extents = Rect{0, 0, 0, 0};
    r->rects = mem_new_handle(static_cast<int32_t>(sizeof(Rect)));
    r->locked = nullptr;
    close(rgn);
    return rgn;
}

Region rgn_from_rect(const Rect *rect) {
    Region rgn = rgn_new();
    rgn_set_rect(rgn, rect);
    return rgn;
}

// Accepts null. Locks left by rgn_lock_rects are released before the array goes, and the record is
// unlocked before its own handle is disposed.
void rgn_dispose(Region rgn) {
    if (!rgn) return;
    RegionRecord *r = open(rgn);
    while (r->locked && mem_handle_lock_count(r->rects) > 0) mem_unlock_handle(r->rects);
    mem_dispose_handle(r->rects);
    close(rgn);
    mem_dispose_handle(rgn);
}

void rgn_bounds(Region rgn, Rect *out) {
    *out = open(rgn)->extents;
    close(rgn);
}

int16_t rgn_is_empty(Region rgn) {
    // Goes by the count, not the area: a region set from a rect without area still counts as not
    // empty.
    const bool empty = open(rgn)->count == 0;
    close(rgn);
    return empty ? RGN_EMPTY : RGN_NOT_EMPTY;
}

void rgn_make_empty(Region rgn) {
    RegionRecord *r = open(rgn);
    resize_array(r, 1);
    r->count = 0;
    r->extents = Rect{0, 0, 0, 0};
    close(rgn);
}

void rgn_set_box(Region rgn, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    // The arguments come left edge first, while a Rect holds its top first.
    const Rect rect{top, left, bottom, right};
    rgn_set_rect(rgn, &rect);
}

// Stores the rect unchecked as the one rectangle of the region, so callers must deal with empty
// rects themselves.
void rgn_set_rect(Region rgn, const Rect *rect) {
    RegionRecord *r = open(rgn);
    resize_array(r, 1);
    *lock_array(r) = *rect;
    unlock_array(r);
    r->count = 1;
    r->extents = *rect;
    close(rgn);
}

void rgn_set_union_of(Region rgn, const Rect *rects, int32_t n) {
    // Every row edge of the rects bounds a band; a band holds the merged
    // column spans of the rects that cover it (those begun and not yet
    // ended, the sweep's active ones), and joins the band above it when
    // their spans are equal.
    std::vector<Rect> byTop;
    byTop.reserve(static_cast<size_t>(std::max(n, 0)));
    std::vector<int16_t> edges;
    edges.reserve(2 * static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i)
        if (rects[i].top < rects[i].bottom && rects[i].left < rects[i].right) {
            byTop.push_back(rects[i]);
            edges.push_back(rects[i].top);
            edges.push_back(rects[i].bottom);
        }
    std::sort(byTop.begin(), byTop.end(), [](const Rect &a, const Rect &b) { return a.top < b.top; });
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    g_sweep.n = 0;
    g_sweep.peak = 0;
    std::vector<Rect> active;
    size_t next = 0, prev_band = 0;
    // Rows 0 to 10 with columns 0 to 10 and rows 5 to 15 with columns 5 to 20 give the edges 0, 5,
    // 10 and 15, and so the bands 0 to 5 with 0 to 10, 5 to 10 with 0 to 20, and 10 to 15 with 5
    // to 20.
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const int16_t top = edges[e], bottom = edges[e + 1];
        while (next < byTop.size() && byTop[next].top <= top) active.push_back(byTop[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [top](const Rect &r) { return r.bottom <= top; }),
                     active.end());
        // No rect covers these rows. The gap needs no mark, as coalesce will not join bands that
        // do not touch.
        if (active.empty()) continue;
        // union_merge depends on this order; additions since the last band may have broken it.
        std::sort(active.begin(), active.end(), [](const Rect &a, const Rect &b) { return a.left < b.left; });
        const size_t cur_band = g_sweep.n;
        for (const Rect &a : active) union_merge(&a, top, bottom);
        prev_band = coalesce(prev_band, cur_band);
    }
    RegionRecord *r = open(rgn);
    const int32_t count = static_cast<int32_t>(g_sweep.n);
    resize_array(r, count);
    Rect *out = lock_array(r);
    if (count > 0) std::memcpy(out, g_sweep.buf.data(), static_cast<size_t>(count) * sizeof(Rect));
    r->count = count;
    set_extents(r, out);
    unlock_array(r);
    close(rgn);
}

void rgn_copy(Region dst, Region src) {
    if (dst == src) return;
    Three t(dst, src, src);
    copy_record(t.records[0], t.records[1]);
}

// The destination may be either operand. Extents are recomputed after the sweep, because the
// result can be smaller than the overlap of the two bounding boxes.
void rgn_intersect(Region dst, Region a, Region b) {
    Three t(dst, a, b);
    RegionRecord *d = t.records[0], *ra = t.records[1], *rb = t.records[2];
    if (ra->count == 0 || rb->count == 0 || !overlap(ra->extents, rb->extents)) {
        d->count = 0;
        d->extents = Rect{0, 0, 0, 0};
        return;
    }
    operate(d, ra, rb, intersect_bands, nullptr, nullptr);
    recompute_extents(d);
}

void rgn_union(Region dst, Region a, Region b) {
    Three t(dst, a, b);
    RegionRecord *d = t.records[0], *ra = t.records[1], *rb = t.records[2];
    // Holds only for a region of one rectangle, whose extents are its whole area; with more, the
    // box could have holes.
    auto contains = [](const RegionRecord *one, const Rect &e) {
        const Rect &r = one->extents;
        return one->count == 1 && r.top <= e.top && r.left <= e.left && r.bottom >= e.bottom && r.right >= e.right;
    };
    if (a == b || ra->count == 0) return copy_record(d, rb);
    if (rb->count == 0) return copy_record(d, ra);
    if (contains(ra, rb->extents)) return copy_record(d, ra);
    if (contains(rb, ra->extents)) return copy_record(d, rb);
    const Rect ea = ra->extents, eb = rb->extents;
    operate(d, ra, rb, union_bands, union_outside, union_outside);
    // The union's bounding box follows from the two operands' boxes, so the result need not be
    // scanned.
    d->extents = Rect{std::min(ea.top, eb.top), std::min(ea.left, eb.left), std::max(ea.bottom, eb.bottom),
                      std::max(ea.right, eb.right)};
}

void rgn_subtract(Region dst, Region a, Region b) {
    Three t(dst, a, b);
    RegionRecord *d = t.records[0], *ra = t.records[1], *rb = t.records[2];
    // Nothing of a can be removed, so it is copied as it stands.
    if (ra->count == 0 || rb->count == 0 || !overlap(ra->extents, rb->extents)) return copy_record(d, ra);
    // Rows found in b alone contribute nothing, hence the null handler.
    operate(d, ra, rb, subtract_bands, subtract_outside, nullptr);
    recompute_extents(d);
}

int16_t rgn_hit_test(Region rgn, const Rect *r) {
    RegionRecord *reg = open(rgn);
    if (reg->count == 0 || !overlap(reg->extents, *r)) {
        close(rgn);
        return RGN_OUT;
    }
    const Rect *rects = lock_array(reg);
    bool part_out = false, part_in = false;
    // y is the first row of r not yet known to be covered. The walk ends once parts inside and
    // outside are both seen, or r's last row is reached.
    int y = r->top, x = r->left;
    for (int32_t i = 0; i < reg->count; ++i) {
        const Rect &b = rects[i];
        if (b.bottom <= y) continue;
        // The rows between y and this band are uncovered. If the band starts below r there is
        // nothing more to find.
        if (b.top > y) {
            part_out = true;
            if (part_in || b.top >= r->bottom) break;
            y = b.top;
        }
        if (b.right <= x) continue;
        if (b.left > x) {
            part_out = true;
            if (part_in) break;
        }
        if (b.left < r->right) {
            part_in = true;
            if (part_out) break;
        }
        // This rectangle reaches r's right edge, so the search goes on below it. For r of 0 to 10
        // both ways, a band on rows 0 to 5 spanning 0 to 20 moves y to 5; a next one spanning 0 to
        // 8 falls short, leaving y at 5 and the answer RGN_PART.
        if (b.right >= r->right) {
            y = b.bottom;
            if (y >= r->bottom) break;
            x = r->left;
        } else {
            break;   // this band cannot cover r
        }
    }
    unlock_array(reg);
    close(rgn);
    if (!part_in) return RGN_OUT;
    return y < r->bottom ? RGN_PART : RGN_IN;
}

// Replaces the bands by rows running from left to right and joins those that touch: rows 0 to 10,
// 10 to 20 and 30 to 40 become 0 to 20 and 30 to 40. Works in place, as the write position does
// not pass the read position.
int16_t rgn_to_strips(Region rgn, int16_t left, int16_t right) {
    RegionRecord *reg = open(rgn);
    Rect *rects = lock_array(reg);
    int32_t n = 0;
    for (int32_t i = 0; i < reg->count;) {
        const int16_t top = rects[i].top, bottom = rects[i].bottom;
        while (i < reg->count && rects[i].top == top) ++i;
        if (n > 0 && rects[n - 1].bottom == top)
            rects[n - 1].bottom = bottom;
        else
            rects[n++] = Rect{top, left, bottom, right};
    }
    unlock_array(reg);
    reg->count = n;
    // Resized after the unlock, once the loop's pointer is no longer used.
    if (reg->capacity < n || reg->capacity > 2 * n) resize_array(reg, n);
    close(rgn);
    return n == 0 ? RGN_EMPTY : RGN_NOT_EMPTY;
}

// Hands out the region's own array, not a copy. It stays locked until rgn_unlock_rects, and the
// region should not be changed in the meantime.
void rgn_lock_rects(Region rgn, Rect **out, int32_t *count) {
    RegionRecord *r = open(rgn);
    r->locked = lock_array(r);
    *out = r->locked;
    *count = r->count;
    close(rgn);
}

void rgn_unlock_rects(Region rgn) {
    RegionRecord *r = open(rgn);
    // Does nothing when no lock from rgn_lock_rects is outstanding, so the lock count stays
    // balanced.
    if (r->locked) {
        unlock_array(r);
        r->locked = nullptr;
    }
    close(rgn);
}
