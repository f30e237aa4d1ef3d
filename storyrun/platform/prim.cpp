/*
 * Does integer geometry on points and rectangles, fills in the count of counted-string literals
 * and compares bytes without regard to ASCII case. Rectangles are half-open: top and left belong
 * to them, bottom and right do not, and the intersection, emptiness and hit tests agree on that.
 * Results go back into 16-bit coordinates by plain casts, with no range check. Mapping a rectangle
 * handles its two axes independently through one helper.
 */
#include "platform/prim.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t fold(int b) { return static_cast<uint8_t>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b); }

struct FoldTable {
    uint8_t bytes[256];
    constexpr FoldTable() : bytes() {
        for (int b = 0; b < 256; b++)
            bytes[b] = fold(b);
    }
};

// Built at compile time and read by prim_equal_nocase. The exported prim_fold_table goes through
// the same fold function, so the two tables cannot disagree.
constexpr FoldTable k_fold;

// Maps one axis of r from the span [from_lo, from_hi) onto [to_lo, to_hi).
void map_axis(int16_t *lo, int16_t *hi, int16_t from_lo, int16_t from_hi, int16_t to_lo, int16_t to_hi) {
    // With different extents a coordinate is scaled about from_lo. Mapping 3 from [0, 10) onto
    // [100, 120) gives 100 + 20 * 3 / 10 = 106. The product is formed in 32 bits before the
    // division, which truncates toward zero.
    int16_t s = static_cast<int16_t>(from_hi - from_lo);
    int16_t d = static_cast<int16_t>(to_hi - to_lo);
    // A source of no extent cannot be scaled from; it is moved like an equal
    // extent instead of dividing by zero.
    if (s == d || s == 0) {
        int16_t delta = static_cast<int16_t>(to_lo - from_lo);
        *lo = static_cast<int16_t>(*lo + delta);
        *hi = static_cast<int16_t>(*hi + delta);
        return;
    }
    *lo = static_cast<int16_t>(to_lo + (int32_t{d} * (*lo - from_lo)) / s);
    *hi = static_cast<int16_t>(to_lo + (int32_t{d} * (*hi - from_lo)) / s);
}

} // namespace

const uint8_t prim_fold_table[256] = {
#define ROW(r) fold(r), fold(r + 1), fold(r + 2), fold(r + 3), fold(r + 4), fold(r + 5), fold(r + 6), fold(r + 7)
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),
    ROW(64),  ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

int32_t prim_point_to_long(Point p) {
    // v fills the low half and h the high half. Going through uint16_t stops a negative v from
    // sign-extending over h: v = -1, h = 2 packs to 0x0002FFFF.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(p.v)) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(p.h)) << 16));
}

Point prim_long_to_point(int32_t l) {
    uint32_t u = static_cast<uint32_t>(l);
    return Point{static_cast<int16_t>(u & 0xFFFF), static_cast<int16_t>(u >> 16)};
}

PString *prim_fix_literal(PStringLiteral *literal) {
    // A count that is already set, or an empty text, is left alone, so repeated calls do no harm.
    // The count is written in place, so the literal must be writable.
    if (literal[0] == 0 && literal[1] != 0) {
        size_t n = strnlen(reinterpret_cast<const char *>(literal + 1), PSTRING_MAX);
        literal[0] = static_cast<uint8_t>(n);
    }
    return literal;
}

bool prim_equal_points(Point a, Point b) { return a.v == b.v && a.h == b.h; }

bool prim_intersect_rects(const Rect *a, const Rect *b, Rect *out) {
    // The result is built in a local first, so out may be the same rectangle as a or b.
    Rect r{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
           std::min(a->right, b->right)};
    // Rectangles that only share an edge do not intersect: bottom 10 against top 10 fails the
    // strict test and yields the zero rectangle.
    if (r.top < r.bottom && r.left < r.right) {
        *out = r;
        return true;
    }
    *out = Rect{0, 0, 0, 0};
    return false;
}

bool prim_equal_rects(const Rect *a, const Rect *b) {
    return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}

bool prim_point_in_rect(const Rect *r, Point p) {
    return r->top <= p.v && p.v < r->bottom && r->left <= p.h && p.h < r->right;
}

// Empty rectangles get no special treatment: a zero rectangle still stretches the union to the
// origin.
void prim_union_rects(const Rect *a, const Rect *b, Rect *out) {
    *out = Rect{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
                std::max(a->right, b->right)};
}

bool prim_empty_rect(const Rect *r) { return r->bottom <= r->top || r->right <= r->left; }

void prim_offset_rect(Rect *r, int16_t dh, int16_t dv) {
    r->left = static_cast<int16_t>(r->left + dh);
    r->right = static_cast<int16_t>(r->right + dh);
    r->top = static_cast<int16_t>(r->top + dv);
    r->bottom = static_cast<int16_t>(r->bottom + dv);
}

// Both sides move, so the width shrinks by twice dh and the height by twice dv; negative amounts
// grow the rectangle. Too large an inset leaves it inverted, which prim_empty_rect reports as
// empty.
void prim_inset_rect(Rect *r, int16_t dh, int16_t dv) {
    r->left = static_cast<int16_t>(r->left + dh);
    r->right = static_cast<int16_t>(r->right - dh);
    r->top = static_cast<int16_t>(r->top + dv);
    r->bottom = static_cast<int16_t>(r->bottom - dv);
}

void prim_map_rect(Rect *r, const Rect *from, const Rect *to) {
    map_axis(&r->top, &r->bottom, from->top, from->bottom, to->top, to->bottom);
    map_axis(&r->left, &r->right, from->left, from->right, to->left, to->right);
}

int16_t prim_pstring_length(const PString *p) { return p[0]; }

// Compares n raw bytes and knows nothing of count bytes, so callers compare lengths themselves. An
// n of zero or less counts as equal.
bool prim_equal_nocase(const uint8_t *a, const uint8_t *b, int16_t n) {
    for (int16_t i = 0; i < n; i++)
        if (k_fold.bytes[a[i]] != k_fold.bytes[b[i]])
            return false;
    return true;
}
