#pragma once
// The layout of a 'SPRI' sprite resource: a palettised, run-coded picture
// with a hot spot. Offsets count from the first byte of the resource data;
// every multi-byte field is little-endian. Layout only: the code that reads
// it is the sprite module of the stage view (view/sprite.h) and the true-3D
// sprite tiles; the one writer is the raster encoder of tools/rasterc.
//
//   0     int32  version 0x50000        (the resource header)
//   4     int32  kind 'SPRI'
//   8     18     reserved, written 0, never read
//   26    int16  height H, rows
//   28    int16  width W, columns
//   30    2      reserved
//   32    int16  hot spot row (v), may lie outside the picture
//   34    int16  hot spot column (h)
//   36    256 x uint32 palette 0x00RRGGBB
//   1060  H coded rows, top row first
//
// A coded row is an int16 byte count L and L code bytes; the next row starts
// 2 + L bytes after this one. A code byte holds its operation in the low two
// bits and a pixel count 0..63 above them; the counts of a row add up to W.
#include <cstdint>

enum : int32_t {
    SPRI_VERSION = 0x50000,
    SPRI_KIND = 0x53505249,   // 'SPRI'
    SPRI_OFF_VERSION = 0,
    SPRI_OFF_KIND = 4,
    SPRI_OFF_HEIGHT = 26,
    SPRI_OFF_WIDTH = 28,
    SPRI_OFF_HOT_V = 32,
    SPRI_OFF_HOT_H = 34,
    SPRI_OFF_PALETTE = 36,
    SPRI_PALETTE_ENTRIES = 256,
    SPRI_OFF_ROWS = 1060,     // also the size of a sprite without rows
    SPRI_ROW_COUNT_BYTES = 2, // the int16 byte count in front of each row
    SPRI_MAX_COUNT = 63,      // pixels one code byte can carry
};

// The operation of a code byte (byte & 3); the count is byte >> 2.
enum : uint8_t {
    SPRITE_OP_ABOVE = 0,      // count pixels of the colour in the row above, same column (opaque)
    SPRITE_OP_CLEAR = 1,      // count transparent pixels
    SPRITE_OP_FILL = 2,       // one palette index follows: count pixels of it
    SPRITE_OP_LITERAL = 3,    // count palette indexes follow, one per pixel
};

constexpr uint8_t spri_code(uint8_t op, int count) { return static_cast<uint8_t>((count << 2) | op); }
