#pragma once
// Sprites: the engine's palettised, run-coded pictures with a hot spot,
// 'SPRI' resources (layout in platform/spri.h) held in their MemHandle.
// The functions work on the data of a locked handle and on raw surface
// memory; the high_ wrappers (view/high.h) lock, build the pixel table and
// call them.
#include <cstddef>
#include <cstdint>

#include "platform/mem.h"
#include "platform/spri.h"
#include "platform/types.h"

// The ResourceCheckProc of sprites (the mode is ignored): 111 when the data
// is not a 'SPRI' resource or is malformed (under 1060 bytes, a negative
// side, a row whose byte count, codes or data run past the resource or whose
// counts do not add up to the width), else 112 when the version is not
// 0x50000, else 0. A sprite with a zero side is valid.
int16_t sprite_check_resource(MemHandle h, int16_t mode);

// The structural part of that check on bytes already known to carry the
// 'SPRI' header: 0 or 111.
int16_t sprite_check_data(const uint8_t *data, size_t size);

// ---- placement, hit tests and unscaled draws (on a locked sprite's data) ----
//
// A sprite is drawn with its hot spot at where; a horizontal flip makes the
// hot column W - hot h, a vertical flip the hot row H - hot v. A scaled size
// is a Point {v: height, h: width}; a negative side flips that axis.

void sprite_bounds(const uint8_t *sprite, int16_t hflip, Point where, int16_t vflip, Rect *out);
// 1 when point falls on an opaque pixel of the sprite drawn at where.
int16_t sprite_hit_test(const uint8_t *sprite, int16_t hflip, Point where, int16_t vflip, Point point);
// The same for the sprite drawn at size; a zero side answers 0.
int16_t sprite_hit_test_scaled(const uint8_t *sprite, Point where, Point size, Point point);
// 1 when column of the row whose codes start at codes is opaque.
int16_t sprite_row_hit(const uint8_t *codes, int16_t width, int16_t column);

// Unscaled, clipped draws into a surface whose pixel at port (0, 0) is at
// pixels, pitch in pixels apart; table holds the 256 screen pixels of the
// palette.
void sprite_draw16(const uint8_t *sprite, const Rect *clip, Point where, int16_t hflip, int16_t vflip,
                   const uint16_t *table, uint16_t *pixels, int32_t pitch);
void sprite_draw32(const uint8_t *sprite, const Rect *clip, Point where, int16_t hflip, int16_t vflip,
                   const uint32_t *table, uint32_t *pixels, int32_t pitch);

// ---- scaled draws (view/sprite_scaled.cpp) ----
//
// The sprite at size {v: H', h: W'} (negative flips; W' clamped to 4096) in
// ink 1..9 (1..7 blend k/8, 8 opaque, 9 XOR; any other ink draws nothing);
// layout 0 RGB 565, 1 ARGB 1555. A zero side draws nothing. The depth draws
// write only where the depth buffer (uint16 values, depth_pitch apart, at
// port (0, 0)) holds a value >= z; they never write it.
void sprite_draw_scaled16(const uint8_t *sprite, const Rect *clip, Point where, Point size, const uint16_t *table,
                          uint16_t *pixels, int32_t pitch, int16_t layout, int16_t ink);
void sprite_draw_scaled32(const uint8_t *sprite, const Rect *clip, Point where, Point size, const uint32_t *table,
                          uint32_t *pixels, int32_t pitch, int16_t ink);
void sprite_draw_scaled_depth16(const uint8_t *sprite, const Rect *clip, Point where, Point size,
                                const uint16_t *table, uint16_t *pixels, int32_t pitch, int16_t layout, int16_t ink,
                                const uint16_t *depth, int32_t depth_pitch, uint16_t z);
void sprite_draw_scaled_depth32(const uint8_t *sprite, const Rect *clip, Point where, Point size,
                                const uint32_t *table, uint32_t *pixels, int32_t pitch, int16_t ink,
                                const uint16_t *depth, int32_t depth_pitch, uint16_t z);

// The step tables of a scaled row (W source, W' destination columns): B[k]
// for k = 0..W' is the source column destination column k shows (clamped to
// W - 1 below W'); A[s] for s = 0..W is the first destination column of
// source column s when enlarging, its destination column when shrinking.
// a has room for W + 1 entries, b for W' + 1.
void sprite_step_tables(int32_t w, int32_t w2, int32_t *a, int32_t *b);
