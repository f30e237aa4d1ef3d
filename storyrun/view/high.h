#pragma once
// The stage's depth mask and the sprite layer the stage view, the world
// objects and the plug-in host draw and test sprites through.
//
// The depth mask is the depth block behind a still picture or road frame
// ('STEP', panorama/step.h): a table of level depths, then per picture row
// (16-bit offsets from the start of the offsets, read unsigned) a pair count
// and {run length, level} pairs from the left edge. It tells how far the
// set's background is at a pixel, fills the stage's z-buffer, and gives the
// depth range of a rectangle. Main thread only.
#include <cstdint>

#include "platform/glut.h"
#include "platform/mem.h"
#include "platform/pdra.h"
#include "platform/types.h"

using SpriteHandle = MemHandle;

void high_init(void);
void high_shutdown(void);
// The point query answers 0 until the next load; fills and ranges still
// use the rows and levels loaded last.
void high_reset_depth_mask(void);
// Loads count bytes of depth block. With table_levels L > 0 the block starts
// with L int32 level depths; otherwise a level's depth is level x scale and
// scaled_levels is the level count. height and width are the picture's: the
// mask covers them. A 0-byte load leaves a mask with no depth.
void high_load_depth_mask(const void *block, int32_t count, int32_t scale, int16_t scaled_levels, int16_t table_levels,
                          int32_t height, int32_t width);
// Bracket the z-buffer fills of a frame; locking twice or unlocking when not
// locked is a fatal stop (ERR_LOGIC).
void high_lock_depth_mask(void);
void high_unlock_depth_mask(void);
// Writes, for each pixel of r (mask coordinates, which are the buffer's), the
// z value 0..0xFFFF of its level between near (0) and far (0xFFFF); 0xFFFF
// outside the picture and everywhere when the mask has no levels. pitch in
// 16-bit values.
void high_fill_zbuffer(uint16_t *buffer, int32_t pitch, const Rect *r, int32_t near_depth, int32_t far_depth);
// The nearest and farthest depth of the pixels of r inside the picture;
// without levels the widest range (INT32_MIN, INT32_MAX); nothing counted
// leaves nearest above farthest (INT32_MAX, INT32_MIN).
void high_depth_range(const Rect *r, int32_t *nearest, int32_t *farthest);
// The depth at a point (v, h from the mask's top-left): 0 after a reset,
// INT32_MAX without levels. A point outside the picture is a fatal stop.
int32_t high_depth_at(Point p);

// ---- sprites held in handles ----
void high_sprite_bounds(SpriteHandle sprite, Rect *out, Point position);
int16_t high_hit_test_scaled(SpriteHandle sprite, Point position, int16_t height, int16_t width, Point test);
int16_t high_hit_test(SpriteHandle sprite, Point position, Point test);
// size {v: height, h: width}, negative flipping; ink 1..9 (8 opaque).
void high_draw_sprite_blended(SpriteHandle sprite, DrawPort *port, Point position, Point size, const Rect *clip,
                              int16_t ink, ColorTransformNode node);
// Unscaled, with flips: the error of the pixel lock, or 0.
ResultCode high_draw_sprite(SpriteHandle sprite, DrawPort *port, Point position, int16_t hflip, int16_t vflip,
                            const Rect *clip, ColorTransformNode node);
// Scaled and depth-tested against the port's depth buffer at z.
ResultCode high_draw_sprite_ztest(SpriteHandle sprite, DrawPort *port, Point position, Point size, const Rect *clip,
                                  int16_t ink, uint16_t z, ColorTransformNode node);
