#pragma once
// Geometry primitives, the first-use fill of counted-string literals and the
// engine's one case-folding comparison.
#include "platform/types.h"

#include <cmath>

// A counted-string constant: a count byte of 0 followed by zero-terminated
// text, e.g.  static uint8_t k_name[] = "\0" "Storyloom";
// prim_fix_literal sets the count on first use.
using PStringLiteral = uint8_t;

int32_t prim_point_to_long(Point p);
Point prim_long_to_point(int32_t l);
PString *prim_fix_literal(PStringLiteral *literal);
bool prim_equal_points(Point a, Point b);
bool prim_intersect_rects(const Rect *a, const Rect *b, Rect *out);
bool prim_equal_rects(const Rect *a, const Rect *b);
bool prim_point_in_rect(const Rect *r, Point p);
void prim_union_rects(const Rect *a, const Rect *b, Rect *out);
bool prim_empty_rect(const Rect *r);
void prim_offset_rect(Rect *r, int16_t dh, int16_t dv);
void prim_inset_rect(Rect *r, int16_t dh, int16_t dv);
void prim_map_rect(Rect *r, const Rect *from, const Rect *to);
int16_t prim_pstring_length(const PString *p);
bool prim_equal_nocase(const uint8_t *a, const uint8_t *b, int16_t n);

// The case-folding table: every byte maps to itself except 'A'..'Z', which
// map to 'a'..'z'. Bytes 128..255 are never folded.
extern const uint8_t prim_fold_table[256];

// Truncates a floating result toward zero the way the engine's arithmetic
// did: a value that does not fit an int32 becomes 0x80000000.
inline int32_t prim_trunc_to_int32(long double v) {
    long double t = std::trunc(v);
    if (!(t >= -2147483648.0L && t <= 2147483647.0L)) return INT32_MIN;
    return static_cast<int32_t>(t);
}
