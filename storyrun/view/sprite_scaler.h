#pragma once
// Row scalers: per draw, a generator writes into the code buffer the row
// program of exactly that draw's widths, and returns the routine that runs
// it: per destination pixel the source offset (shrink), per source pixel
// its repeat count (enlarge), or the source offsets of each group of four
// (copy). The routine is one tight loop per ink mode and pixel format; every
// resampling decision was taken when the program was written.
//
// A routine (source cursor, destination cursor, count >= 1) sets destination
// pixel k to combine(destination pixel k, source pixel B[k]) for k = 0 to
// count - 1, the pattern always starting at B[0]. It runs the program the
// buffer holds: a new generation replaces it.
#include <cstdint>

using SpriteRowRoutine = void (*)(const void *source, void *dest, int32_t count);
// (source width W, destination width W', source step table A, destination
// step table B) -> the routine.
using SpriteScalerGenerator = SpriteRowRoutine (*)(int32_t w, int32_t w2, const int32_t *a, const int32_t *b);

enum : int32_t {
    SPRITE_CODE_BYTES = 131072,
    // Groups: 1 565 shrink, 2 555 shrink, 3 32-bit shrink, 4 565 enlarge,
    // 5 555 enlarge, 6 32-bit enlarge; slots 1..7 blend k/8, 8 copy, 9 XOR.
    SPRITE_SCALER_GROUPS = 6,
    SPRITE_SCALER_SLOTS = 10,
};

// ScalerTable[group - 1][ink]; slot 0 of every group is empty.
extern const SpriteScalerGenerator sprite_scaler_table[SPRITE_SCALER_GROUPS][SPRITE_SCALER_SLOTS];

// Frees the code buffer (made, zero-filled, at the first generation).
void sprite_free_code_buffer(void);
// The buffer, null before the first generation or after a free.
const uint8_t *sprite_code_buffer(void);

// Tests only: the room a program may take (SPRITE_CODE_BYTES normally), so
// that the stops for programs that do not fit can be reached.
void sprite_set_code_capacity(int32_t bytes);

// One combine on whole pixel words: format 0 565, 1 555, 2 32-bit; ink 1..9.
uint32_t sprite_combine(int format, int ink, uint32_t d, uint32_t s);
