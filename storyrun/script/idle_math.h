#pragma once
// Angle and distance arithmetic in the engine's 24-bit turn units
// (0x1000000 is a full turn; heading 0 points along +x, headings grow toward
// +y).
#include <cstdint>

enum : int32_t { IDLE_FULL_TURN = 0x1000000, IDLE_ANGLE_MASK = 0xFFFFFF };

// Heading of the direction (dx, dy): trunc(atan2(dy, dx) / 2pi turns), masked
// into 0..0xFFFFFF.
int32_t idle_heading_of(int64_t dx, int64_t dy);
// Heading from one position block {heading, pitch, roll, x, y, z} to another.
int32_t idle_heading_to(const int32_t *from_block, const int32_t *to_block);
// trunc(a x b / c) in extended precision; 0 when c is 0, 0x80000000 when the
// quotient does not fit.
int32_t idle_scale_ratio(int32_t a, int32_t b, int32_t c);
// trunc(sqrt(x^2 + y^2 + z^2)); 0x80000000 when it does not fit.
int32_t idle_vector_length(int64_t x, int64_t y, int64_t z);
// The smaller way round between two angles: 0..0x800000 for angles in range.
int32_t idle_angle_diff(int32_t a, int32_t b);
// The current heading moved toward the target by at most step, the shorter
// way round, never past the target. wrap is the length of the circle.
int32_t idle_turn_step(int32_t current, int32_t target, int64_t step, int32_t wrap);
