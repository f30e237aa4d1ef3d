#pragma once
// Byte-order helpers for data written on the other kind of processor.
#include <cstdint>

// Swaps the bytes of each 16-bit word, two words at a time: an odd count
// leaves the last word alone, a count below 2 does nothing.
void SwapWordBytes(void *buffer, int32_t wordCount);
// The same for byteCount / 4 pairs of words.
void SwapWordBytesInBytes(void *buffer, int32_t byteCount);
// Reverses the four bytes of each 32-bit word.
void SwapLongs(void *buffer, int32_t longCount);

// The sample rate in Hz of an AIFF file's 80-bit extended rate, its first
// three 16-bit words (sign and exponent, then the top 32 bits of the
// mantissa) already in host order. 0 for a rate below 1 Hz or too large.
int32_t AIFFRateToHz(const uint16_t rate[3]);
