#pragma once
// Shuffles for the game's activities.
#include <cstdint>

// Element i swaps with SRangePicker(i, count - 1, flag).Next(): a
// Fisher-Yates shuffle; with the flag clear nothing moves.
void APIShuffle(int32_t *values, int32_t count, int32_t randomFlag);
// Fills count values with lo..hi (bounds swapped when reversed), block after
// block, each block a shuffle of the whole range; with the flag clear lo,
// lo + 1, ..., hi, lo, ...
void APIFillShuffled(int32_t count, int32_t lo, int32_t hi, int32_t *out, int32_t randomFlag);
