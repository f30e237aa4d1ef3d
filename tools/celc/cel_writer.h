#pragma once
// Builds the bytes of one 'CEL ' chunk from 8-bit colour indexes.
#include <cstdint>
#include <string>
#include <vector>

struct CelPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    std::vector<uint8_t> pixels;  // width x height indexes, row by row
};

// Run-codes one row: runs of three or more equal pixels as (n, v), other
// stretches as literals, a trailing colour-0 stretch dropped, then the end
// code (0, 0).
std::vector<uint8_t> EncodeCelRow(const uint8_t *pixels, int32_t width);

// The chunk: INFO, PAL (when palette has entries; 256 x RGB, entries
// firstEntry..lastEntry written), LINZ and DATA. bigEndian swaps every header
// word; row offsets are big-endian either way.
std::vector<uint8_t> BuildCelChunk(const CelPicture &picture, const std::vector<uint8_t> *palette, int firstEntry,
                                   int lastEntry, bool bigEndian);
