#pragma once
// 'STEP' pictures: the engine's compressed 8-bit pictures (flats, overlays,
// road frames, slide-movie frames, panorama tiles). A palette and rows coded
// one opcode per row, some of them against what the destination bitmap
// already holds, then optionally a depth block for the depth mask.
//
// Layout (little-endian, offsets from the start of the resource data):
//   0     int32 version 0x50000      4  'STEP'
//   24    int32 offset of the depth block, 0 for none
//   32    int16 height H (>= 1)      34 int16 width W (even, >= 0)
//   38    int16 depth level count L (0..256)
//   40    256 x uint32 palette 0x00RRGGBB
//   1064  coded rows
// Row opcodes: 4 literal; 8/12/16/20 delta against the row 4/3/2/1 back;
// 24/28/32/36 delta against the row 1/2/3/4 ahead; 40 keep; 44/48/52/56 copy
// the row 4/3/2/1 back; 60/64/68/72 copy the row 1/2/3/4 ahead. A delta row
// is commands covering exactly W pixels: c & 7 selects, n = c >> 3 (1..31,
// or 0 and a byte b: b + 32): 0 left-predicted run (n >= 2: a byte, then
// bits), 1 reference-predicted run (bits), 2 skip, 3 copy from the
// reference, 4 repeat the byte before, 5 literal, 6 fill, 7 copy from d
// (uint16) bytes back. Predicted pixels: 1 -> 0; 0^z 1 s -> +-z (z 1..7);
// 8 zeros and 8 bits v -> +v; each run's bits end on a byte boundary.
// The depth block: L int32 level depths, H uint16 row offsets (from the
// offsets' start), per row a pair count and {length, level} pairs.
#include <cstdint>

#include "platform/mem.h"
#include "platform/pdra_pixels.h"

enum : int32_t {
    STEP_KIND = 0x53544550,   // 'STEP'
    STEP_OFF_DEPTH = 24,
    STEP_OFF_HEIGHT = 32,
    STEP_OFF_WIDTH = 34,
    STEP_OFF_LEVELS = 38,
    STEP_OFF_PALETTE = 40,
    STEP_OFF_ROWS = 1064,
    STEP_MAX_LEVELS = 256,
};

// The ResourceCheckProc of pictures (the mode is ignored): 111 when the tag
// is not 'STEP' or the picture is malformed (any row, command, bit stream
// or depth block that a reader could run off or that would not cover the
// picture), else 112 when the version is not 0x50000, else 0.
int16_t step_check_resource(MemHandle picture, int16_t mode);
// The structural part on data already known to be a 'STEP': 0 or 111.
int16_t step_check_data(const uint8_t *data, int32_t size);

// Copies the palette out and decodes the rows into the destination over
// what it holds. The destination's stride must be at least W rounded up to
// 4 and its height at least H (the copy distances assume a bitmap made at
// the picture's size); a smaller one is a fatal stop (ERR_LOGIC).
void step_decode(MemHandle picture, uint32_t palette[256], Bitmap8 *destination);
// The same, and the depth block's offset and level count.
void step_decode_frame(MemHandle picture, uint32_t palette[256], Bitmap8 *destination, int32_t *depth_offset,
                       int16_t *level_count);
// The row decoder on checked data of size bytes; false (with the rows up to
// the fault decoded) when the data is malformed.
bool step_decode_rows(const uint8_t *data, int32_t size, Bitmap8 *destination);
