#pragma once
// Pixel-level drawing on host surfaces in the display formats the engine
// draws into (32-bit XRGB, 16-bit 565 and 555): colour conversion, fills,
// patterns, XOR, frames, lines, 8-bit pictures through pixel tables (one to
// one and scaled, always clipped), and the dissolve between two images.
// The port operations hold the port's lock and call these with the port's
// surface, clip and origin already applied.
#include <cstdint>

#include "host/surface.h"
#include "platform/types.h"

// Bitmap8 (an 8-bit indexed bitmap, rows top first) is the plug-in
// protocol's record: platform/types.h brings it.

enum : int16_t { PDRA_PEN_COPY = 0, PDRA_PEN_XOR = 1, PDRA_PEN_MERGE = 2 };

// Allocates a bitmap of width x height; null (and an empty record) when a
// size is not positive or the memory cannot be had.
uint8_t *pdra_new_bitmap(Bitmap8 *b, int32_t width, int16_t height);
void pdra_free_bitmap(Bitmap8 *b);
void pdra_bitmap_bounds(const Bitmap8 *b, Rect *out);
void pdra_bitmap_size(const Rect *r, int32_t *bytes, int16_t *stride);
void pdra_bitmap32_size(const Rect *r, int32_t *bytes, int16_t *stride);

// Cuts destination d to clip c and the source s in proportion; false when
// nothing is left.
bool pdra_clip_scaled_rects(Rect *s, Rect *d, const Rect *c);

// A colour 0x00RRGGBB as a surface pixel; 16-bit fields truncate, 32-bit
// keeps the low 24 bits.
uint32_t pdra_color_to_pixel(host_pixel_format format, uint32_t rgb);
// Pixel tables of a palette (0x00RRGGBB entries): 16-bit 565 or 1555.
void pwin_palette_to_pixels16(const uint32_t palette[256], uint16_t table[256], int16_t is_555);
// A pixel table for the surface's format: uint32 entries for 32-bit, uint16
// for 16-bit. Returns false for other formats.
bool pdra_pixel_table(const uint32_t palette[256], host_pixel_format format, uint32_t table32[256],
                      uint16_t table16[256]);

void pdra_copy_rows32(const uint8_t *src, int32_t src_stride, uint8_t *dst, int32_t dst_pitch, int32_t width,
                      int32_t rows, const uint32_t table[256]);
void pdra_copy_rows16(const uint8_t *src, int32_t src_stride, uint8_t *dst, int32_t dst_pitch, int32_t width,
                      int32_t rows, const uint16_t table[256]);

// Draws the source Rect of the bitmap (of the given width) into the
// destination Rect of the surface, nearest-neighbour scaled when the sizes
// differ. The destination is cut to clip and to the surface, the source moved
// and scaled with it, then the source to the bitmap. Returns false when
// nothing was drawn.
bool pdra_surface_draw_picture(const Bitmap8 *b, int32_t bitmap_width, const uint32_t palette[256],
                               host_surface *s, const Rect *clip, const Rect *src, const Rect *dst);

// Fills r (cut to clip and the surface) with a pixel value.
void pdra_surface_fill(host_surface *s, const Rect *clip, const Rect *r, uint32_t pixel);
// Inverts the colour bits of r (bit 15 of 555 and the top byte of 32-bit
// pixels stay 0).
void pdra_surface_invert(host_surface *s, const Rect *clip, const Rect *r);
// Fills r with the brush: pattern bit 1 shows fore, 0 back (pixel values),
// the pattern anchored at surface (0, 0) shifted by origin; pen mode copy or
// merge writes (merge ORs), XOR inverts the pixels.
void pdra_surface_brush_fill(host_surface *s, const Rect *clip, const Rect *r, const uint8_t pattern[8],
                             uint32_t fore, uint32_t back, Point origin, int16_t mode);
// Outlines r inside itself with a pen of the given size and the brush.
void pdra_surface_frame(host_surface *s, const Rect *clip, const Rect *r, int16_t pen_size,
                        const uint8_t pattern[8], uint32_t fore, uint32_t back, Point origin, int16_t mode);
// Line from (h0, v0) to (h1, v1), end point excluded.
void pdra_surface_line(host_surface *s, const Rect *clip, int16_t h0, int16_t v0, int16_t h1, int16_t v1,
                       const uint8_t pattern[8], uint32_t fore, uint32_t back, Point origin, int16_t mode);

// Dissolve of surfaces of one format: every colour field of the block of r's
// size becomes a - a*step/total + b*step/total (integer divisions), A and B
// read from their top-left pixels, written at r's top-left (cut to the
// surfaces); the top byte of 32-bit pixels and bit 15 of 555 stay 0.
void pwin_blend_pixels(const host_surface *a, const host_surface *b, host_surface *dst, const Rect *r,
                       int32_t step, int32_t total);
