// Angle and distance helpers shared by walks, actors, the stage view and the
// script built-ins.
#include "idle_math.h"

#include "platform/prim.h"

#include <cmath>


// Works out headings, lengths, ratios and turn steps from integer coordinates and angles. A
// heading comes from atan2, whose negative half the mask lifts by a full turn, so a quarter turn
// back becomes about 0xC00000; a zero vector gives 0. Coordinate and angle differences are taken
// in 64 bits, so distant 32-bit inputs do not overflow.
int32_t idle_heading_of(int64_t dx, int64_t dy) {
    double angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
    double turns = angle * 16777216.0 * 0.15915494309189535;
    int32_t h = static_cast<int32_t>(std::trunc(turns));
    return static_cast<int32_t>(static_cast<uint32_t>(h) & IDLE_ANGLE_MASK);
}

int32_t idle_heading_to(const int32_t *from, const int32_t *to) {
    return idle_heading_of(static_cast<int64_t>(to[3]) - from[3], static_cast<int64_t>(to[4]) - from[4]);
}

int32_t idle_scale_ratio(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return 0;
    return prim_trunc_to_int32(static_cast<long double>(a) * b / c);
}

int32_t idle_vector_length(int64_t x, int64_t y, int64_t z) {
    long double sum = static_cast<long double>(x) * x + static_cast<long double>(y) * y +
                      static_cast<long double>(z) * z;
    return prim_trunc_to_int32(std::sqrt(sum));
}

int32_t idle_angle_diff(int32_t a, int32_t b) {
    int64_t lo = a < b ? a : b, hi = a < b ? b : a;
    // d2 is the way through zero: 0x100000 and 0xF00000 give d1 0xE00000 and d2 0x200000.
    int64_t d1 = hi - lo, d2 = lo - hi + IDLE_FULL_TURN;
    return static_cast<int32_t>(d1 < d2 ? d1 : d2);
}

int32_t idle_turn_step(int32_t current, int32_t target, int64_t step, int32_t wrap) {
    int64_t a = current, b = target, s = step, w = wrap;
    int64_t r;
    if (a < b) {
        if (b - a < w + a - b) {
            r = a + s;
            return static_cast<int32_t>(r < b ? r : b);
        }
        // Down through zero; an exact half turn also lands here. With wrap 360, 10 toward 350 by
        // 30 gives -20, then 340, which is held at 350.
        r = a - s;
        if (r >= 0) return static_cast<int32_t>(r);
        return static_cast<int32_t>(r + w >= b ? r + w : b);
    }
    if (a - b < w + b - a) {
        r = a - s;
        return static_cast<int32_t>(r > b ? r : b);
    }
    r = a + s;
    if (r < w) return static_cast<int32_t>(r);
    return static_cast<int32_t>(r - w <= b ? r - w : b);
}
