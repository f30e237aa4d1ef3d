/*
 * Edge arithmetic on rectangles, where each edge is a plain int32 and nothing here orders or
 * checks them.
 */
#include "SRect.h"

const SRect gUnboundedRect(-2147483647, -2147483647, 2147483647, 2147483647);

SRect &SRect::Assign(const SRect &other) {
    Set(other.left, other.top, other.right, other.bottom);
    return *this;
}

void SRect::Set(int32_t l, int32_t t, int32_t r, int32_t b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
}

int32_t SRect::Copy(const SRect &other) {
    Set(other.left, other.top, other.right, other.bottom);
    return bottom;
}

int32_t SRect::Intersects(const SRect &other) const {
    if (bottom < other.top || other.bottom < top || right < other.left || other.right < left) return 0;
    return 1;
}

void SRect::Intersect(const SRect &other) {
    // Each edge only moves inward; rectangles that do not meet end up inverted, as (0,0,4,4) with
    // (10,0,12,4) gives left 10, right 4.
    if (other.left > left) left = other.left;
    if (other.top > top) top = other.top;
    if (other.right < right) right = other.right;
    if (other.bottom < bottom) bottom = other.bottom;
}

int32_t SRect::IsEmpty() const {
    // Widened first: the width of gUnboundedRect is 4294967294, past the int32 range.
    int64_t sum = (static_cast<int64_t>(right) - left) + (static_cast<int64_t>(bottom) - top);
    return sum == 0 ? 1 : 0;
}

void SRect::Offset(int32_t dx, int32_t dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
}
