#pragma once
// Drawing on ports: the drawing state (colours, pen, pattern, position,
// font), offscreen ports and the surfaces of every port, holding a port's
// pixels (device context and pixel locks), the drawing operations, port
// text, 8-bit pictures through palettes and colour transforms, and port
// copies.
//
// Every port draws into a host surface: an offscreen port into its own, a
// window port into its window's (the full-screen port into the screen's).
// A surface is locked from pdra_get_dc / pdra_lock_pixels to the matching
// release / unlock, so the event thread never resizes or shows it while it
// is drawn into. Rects are in port coordinates; a port point p is at surface
// point p - origin. A thread that holds a port must not wait for the event
// thread meanwhile: the event thread may be waiting for the port.
#include <cstdint>

#include "host/surface.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/pdra.h"
#include "platform/pdra_pixels.h"
#include "platform/types.h"

// What the display layer tells the drawing layer. Each hook has a working
// default: a windowed 32-bit display, no full-screen port, no frames.
struct PdraScreenHooks {
    // The display's pixel format: the format of new offscreen surfaces.
    host_pixel_format (*display_format)(void);
    // The port that owns the full screen now, or null. While a full-screen
    // mode is on (platform_seams.in_full_screen) every other window port is
    // refused.
    DrawPort *(*full_screen_port)(void);
    // The surface the full-screen port draws into now (the back page while
    // pages flip); null when there is none.
    host_surface *(*screen_surface)(void);
    // The frame bracket around drawing into the full-screen port.
    void (*begin_frame)(int16_t keep);
    void (*end_frame)(void);
    // The 3D objects of an offscreen 3D port (depth buffer, device), made
    // after and released before its surface; null: a 3D port is drawn as a
    // plain one.
    void (*make_3d_objects)(DrawPort *port);
    void (*release_3d_objects)(DrawPort *port);
};
extern PdraScreenHooks pdra_screen_hooks;
// Puts every hook back to its default.
void pdra_screen_hooks_reset(void);

// Colour transforms live above the platform layer; their module installs
// its apply routine here when it starts (transform a palette by a node into
// a table of the given format, the transform module's format numbers).
extern void (*pdra_transform_palette)(const uint32_t palette[256], int32_t node, int32_t format, void *table);

// ---- drawing state ----
void pdra_reset_state(DrawPort *port);
void pdra_set_fore_color(DrawPort *port, uint32_t rgb);
void pdra_set_pen_size(DrawPort *port, int16_t size);
void pdra_set_pen_mode(DrawPort *port, int16_t mode);
void pdra_set_pattern(DrawPort *port, const uint8_t pattern[8]);
void pdra_move_to(DrawPort *port, int16_t h, int16_t v);
void pdra_set_font_name(DrawPort *port, const PString *name);
void pdra_set_font_size(DrawPort *port, int16_t points);

// ---- ports and surfaces ----
// Offscreen port of the Rect's size (at least 8 x 8), origin 0,0, clip the
// whole port; linked into the port list. A surface that cannot be made is a
// fatal stop.
void pdra_open_offscreen(const Rect *r, DrawPort *port, int16_t with_3d);
// Makes a port's surfaces for the display format (nothing when it has them).
void pdra_make_surfaces(DrawPort *port);
void pdra_release_surfaces(DrawPort *port);
// Around display-mode switches: release every open port's surfaces once,
// then make them again for the new format.
void pdra_release_all_surfaces(void);
void pdra_recreate_all_surfaces(void);
// The display layer notes a lost and restored surface; the stage view takes
// the note once (1) to redraw everything.
void pdra_note_surface_lost(void);
int16_t pdra_take_surface_lost_flag(void);
// Closing a port releases its surfaces and the drawing layer's state.
void pdra_forget_port(DrawPort *port);

// ---- holding the pixels ----
// 0 when the port's pixels are held (a second hold nests; a third is a fatal
// stop); 1 when the port may not be drawn now (a window port other than the
// full-screen port during full screen, or a port without a surface).
int32_t pdra_get_dc(DrawPort *port);
void pdra_release_dc(DrawPort *port);
int32_t pdra_begin_draw(DrawPort *port);
void pdra_end_draw(DrawPort *port);
// Direct pixel access: the address of port point (0, 0) and the pitch.
// Nonzero (nothing locked) when the port may not be drawn now.
ResultCode pdra_lock_pixels(DrawPort *port, void **address, int32_t *pitch);
void pdra_unlock_pixels(DrawPort *port, void *address);
// The surface under the port's hold (null when not held).
host_surface *pdra_held_surface(const DrawPort *port);
// The alternative back end is never active here.
ResultCode pdra_lock_backend_pixels(DrawPort *port, void **address, int32_t *pitch, int32_t flags);
void pdra_unlock_backend_pixels(DrawPort *port, void *address);

// Drawing objects made on demand: bits 0x02 pen, 0x04 brush, 0x08 font,
// 0x20 clip. Remakes what is asked for and stale (the pixels must be held);
// answers the bits made.
int32_t pdra_apply_state(DrawPort *port, int32_t bits);
void pdra_select_state(int32_t previous, int32_t bits, DrawPort *port);
void pdra_init_stock_objects(void);
void pdra_free_stock_objects(void);

// ---- queries ----
void pdra_port_bounds(const DrawPort *port, Rect *out);
// 1 when r reaches beyond the port's bounds; r is not changed.
int16_t pdra_clip_to_port(const DrawPort *port, const Rect *r);

// ---- drawing ----
void pdra_erase_rect(DrawPort *port, const Rect *r);
void pdra_invert_rect(DrawPort *port, const Rect *r);
void pdra_invalidate_rect(DrawPort *port, const Rect *r);
void pdra_fill_rect(DrawPort *port, const Rect *r);
void pdra_fill_rect_color(DrawPort *port, const Rect *r, uint32_t rgb);
void pdra_frame_rect(DrawPort *port, const Rect *r);
void pdra_frame_rect_gray(DrawPort *port, const Rect *r);
void pdra_line_to(DrawPort *port, int16_t h, int16_t v);

// ---- text (the port's font: name and size in points at 96 dpi) ----
int16_t pdra_line_height(DrawPort *port);
int16_t pdra_string_width(DrawPort *port, const PString *text);
void pdra_draw_string(DrawPort *port, const PString *text);
void pdra_draw_centered_string(DrawPort *port, const Rect *r, const PString *text);

// ---- pictures and port copies ----
int16_t pdra_draw_bitmap_rect(const Bitmap8 *b, const uint32_t palette[256], DrawPort *port, const Rect *r);
void pdra_draw_picture_plain(const Bitmap8 *b, const uint32_t palette[256], DrawPort *port, const Rect *src,
                             const Rect *dst);
int16_t pdra_copy_bitmap_to_surface(const Bitmap8 *b, const uint32_t palette[256], int32_t node,
                                    DrawPort *port, const Rect *r);
int16_t pdra_draw_picture(const Bitmap8 *b, const uint32_t palette[256], int32_t node, DrawPort *port,
                          const Rect *src, const Rect *dst);
int16_t pdra_copy_port(DrawPort *from, DrawPort *to, const Rect *src, const Rect *dst);
int16_t pdra_copy_rect(DrawPort *from, DrawPort *to, const Rect *r);
