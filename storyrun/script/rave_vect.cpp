// Vector components computed in extended precision and truncated toward zero.
#include "rave_vect.h"

#include "platform/prim.h"

#include <cmath>

namespace {

// Radians in one angle unit, kept in long double so that little is lost before the product is
// truncated.
constexpr long double kTurnToRadians = 6.283185307179586476925286766559L / 16777216.0L;

}  // namespace

int32_t rave_calc_vect_x(int32_t angle, int32_t length) {
    return prim_trunc_to_int32(static_cast<long double>(length) * std::cos(static_cast<long double>(angle) * kTurnToRadians));
}

int32_t rave_calc_vect_y(int32_t angle, int32_t length) {
    // The angle needs no masking because sine repeats every turn: -0x400000 acts like 0xC00000.
    return prim_trunc_to_int32(static_cast<long double>(length) * std::sin(static_cast<long double>(angle) * kTurnToRadians));
}
