// Vector components computed in extended precision and truncated toward zero.
#include "rave_vect.h"

#include <cmath>

namespace {

// Splits a length into cosine and sine parts, with a full turn being 16777216 angle units: 2097152
// is an eighth, so length 100 gives 70 on both axes.
constexpr long double kTurnToRadians = 6.283185307179586476925286766559L / 16777216.0L;

int32_t truncate(long double v) {
    long double t = std::trunc(v);
    // Written negated so that NaN also yields INT32_MIN.
    if (!(t >= -2147483648.0L && t <= 2147483647.0L)) return INT32_MIN;
    return static_cast<int32_t>(t);
}

}  // namespace

int32_t rave_calc_vect_x(int32_t angle, int32_t length) {
    return truncate(static_cast<long double>(length) * std::cos(static_cast<long double>(angle) * kTurnToRadians));
}

int32_t rave_calc_vect_y(int32_t angle, int32_t length) {
    return truncate(static_cast<long double>(length) * std::sin(static_cast<long double>(angle) * kTurnToRadians));
}
