#pragma once
// Drawing on ports: the drawing state (colour, pen, pattern, position,
// font), offscreen ports with their surfaces, the drawing operations, 8-bit
// pictures through palettes and colour transforms, and port copies. Ports
// that have a surface are drawn into under the surface's lock.
#include <cstdint>

#include "host/surface.h"
#include "platform/pdra.h"
#include "platform/pdra_pixels.h"
#include "platform/types.h"

// The pixel format new surfaces are made in (the display format; 32-bit
// until a display mode says otherwise).
void pdra_set_surface_format(host_pixel_format format);
host_pixel_format pdra_surface_format(void);

void pdra_reset_state(DrawPort *port);
void pdra_set_fore_color(DrawPort *port, uint32_t rgb);
void pdra_set_pen_size(DrawPort *port, int16_t size);
void pdra_set_pen_mode(DrawPort *port, int16_t mode);
void pdra_set_pattern(DrawPort *port, const uint8_t pattern[8]);
void pdra_move_to(DrawPort *port, int16_t h, int16_t v);
void pdra_set_font_name(DrawPort *port, const PString *name);
void pdra_set_font_size(DrawPort *port, int16_t points);

// Offscreen port of the Rect's size (at least 8 x 8), origin 0,0. Returns
// ERR_NONE, or ERR_VIDEO_MEMORY (and a port without surface) when the
// surface cannot be made.
ResultCode pdra_open_offscreen(const Rect *r, DrawPort *port, int16_t with_3d);
void pdra_make_surfaces(DrawPort *port);
void pdra_release_surfaces(DrawPort *port);

ResultCode pdra_lock_pixels(DrawPort *port, void **address, int32_t *pitch);
void pdra_unlock_pixels(DrawPort *port, void *address);

void pdra_port_bounds(const DrawPort *port, Rect *out);
// 1 when r reaches beyond the port's bounds; r is not changed.
int16_t pdra_clip_to_port(const DrawPort *port, const Rect *r);

void pdra_erase_rect(DrawPort *port, const Rect *r);
void pdra_invert_rect(DrawPort *port, const Rect *r);
void pdra_fill_rect(DrawPort *port, const Rect *r);
void pdra_fill_rect_color(DrawPort *port, const Rect *r, uint32_t rgb);
void pdra_frame_rect(DrawPort *port, const Rect *r);
void pdra_frame_rect_gray(DrawPort *port, const Rect *r);
void pdra_line_to(DrawPort *port, int16_t h, int16_t v);

int16_t pdra_draw_bitmap_rect(const Bitmap8 *b, const uint32_t palette[256], DrawPort *port, const Rect *r);
void pdra_draw_picture_plain(const Bitmap8 *b, const uint32_t palette[256], DrawPort *port, const Rect *src,
                             const Rect *dst);
int16_t pdra_copy_bitmap_to_surface(const Bitmap8 *b, const uint32_t palette[256], int32_t node,
                                    DrawPort *port, const Rect *r);
int16_t pdra_draw_picture(const Bitmap8 *b, const uint32_t palette[256], int32_t node, DrawPort *port,
                          const Rect *src, const Rect *dst);
int16_t pdra_copy_port(DrawPort *from, DrawPort *to, const Rect *src, const Rect *dst);
int16_t pdra_copy_rect(DrawPort *from, DrawPort *to, const Rect *r);
