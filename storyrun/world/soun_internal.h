#pragma once
// What the sound tracks' files share among themselves.
#include <cstdint>

#include "platform/err.h"
#include "world/soun.h"

// The module's fatal stop (module "Soun"; the number stands for the line).
[[noreturn]] void soun_fatal(int16_t code, int32_t line);

// Blocks of SoundRef records (zeroed), at fixed addresses until freed; a
// count of 0 or less gives null. Freeing null does nothing; freeing what is
// no block is a logic error.
SoundRef *soun_new_block(int32_t count);
void soun_free_block(SoundRef *block);
int32_t soun_block_count(const SoundRef *block);
// Blocks alive now (for tests: everything a closed track held is freed).
int32_t soun_live_blocks(void);

void soun_append_track(const TrackRecord *t);
void soun_remove_track(int32_t i);
bool soun_same_name(const uint8_t *a, const uint8_t *b);

// Builds the chain of an order: a copy of each entry's theme (numbers
// clamped to 1..T), linked in order, the last entry back to the loop-back
// entry (clamped to the themes and to the chain).
SoundRef *soun_build_chain(const TrackRecord *t, const int16_t *order, int32_t n, int32_t loop_back);
