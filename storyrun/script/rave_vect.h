#pragma once
// Vector components of a length along an angle in 24-bit turn units.
#include <cstdint>

// trunc(length x cos(angle x 2pi / 0x1000000)); 0x80000000 when it does not fit.
int32_t rave_calc_vect_x(int32_t angle, int32_t length);
// trunc(length x sin(angle x 2pi / 0x1000000)); 0x80000000 when it does not fit.
int32_t rave_calc_vect_y(int32_t angle, int32_t length);
