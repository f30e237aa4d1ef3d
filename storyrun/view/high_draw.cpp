// Sprites held in handles: lock the sprite, build its pixel table through
// its colour transform for the port's pixel format, pick the unscaled or
// the scaled drawer, unlock in reverse order.
#include <cstdlib>

#include "host/bytes.h"
#include "platform/err.h"
#include "platform/pdra_depth.h"
#include "platform/pdra_draw.h"
#include "view/high.h"
#include "view/sprite.h"

namespace {

// Draws and hit-tests sprites stored in memory handles. Each drawing call locks the port's pixels
// and notes their format in a Target, then locks the sprite and converts its 256 palette colours
// into a Table of ready pixels, which a 16-bit or 32-bit drawer uses. Bounds and hit tests need
// the sprite lock alone. Once the locks are held, every path runs down to the unlocks, even when
// the format is one that cannot be drawn.
struct Target {
    int bits = 0;        // 16 or 32, 0 when the port cannot take sprites
    int16_t layout = 0;  // 16-bit: 0 RGB 565, 1 ARGB 1555
    void *pixels = nullptr;
    int32_t pitch = 0;   // in pixels
};

// After ERR_NONE the caller owes pdra_unlock_pixels, even if bits is 0; after an error it returns
// without unlocking.
ResultCode lock_target(DrawPort *port, Target *t) {
    int32_t pitch = 0;
    const ResultCode err = pdra_lock_pixels(port, &t->pixels, &pitch);
    if (err != ERR_NONE) return err;
    const host_surface *s = pdra_held_surface(port);
    // A missing surface is treated as an indexed one, which ends with bits 0 and nothing drawn.
    const host_pixel_format f = s ? s->format : HOST_PIXEL_INDEX8;
    t->bits = f == HOST_PIXEL_XRGB8888 ? 32 : f == HOST_PIXEL_RGB565 || f == HOST_PIXEL_RGB555 ? 16 : 0;
    t->layout = f == HOST_PIXEL_RGB555 ? 1 : 0;
    // Bytes to pixels: 2560 bytes are 640 pixels at 32 bits and 1280 at 16. The test also avoids
    // dividing by zero when bits is 0.
    t->pitch = t->bits ? pitch / (t->bits / 8) : 0;
    return ERR_NONE;
}

// The pixel table of the sprite's palette through the node.
struct Table {
    // Sized for 256 four-byte pixels, of which the 16-bit formats need half; the alignment is what
    // lets t16 and t32 read the bytes as whole pixels.
    alignas(4) uint8_t bytes[256 * 4];
    Table(const uint8_t *sprite, const Target &t, ColorTransformNode node) {
        uint32_t palette[256];
        for (int i = 0; i < 256; ++i) palette[i] = le_load_u32(sprite + SPRI_OFF_PALETTE + 4 * i);
        const int32_t format = t.bits == 32 ? GLUT_FORMAT_32 : t.layout ? GLUT_FORMAT_ARGB1555 : GLUT_FORMAT_RGB565;
        glut_apply(palette, node, format, bytes);
    }
    const uint16_t *t16() const { return reinterpret_cast<const uint16_t *>(bytes); }
    const uint32_t *t32() const { return reinterpret_cast<const uint32_t *>(bytes); }
};

// Each call needs a mem_unlock_handle once the returned bytes are no longer used.
const uint8_t *lock_sprite(SpriteHandle h) { return static_cast<const uint8_t *>(mem_lock_handle(h)); }

} // namespace

void high_sprite_bounds(SpriteHandle sprite, Rect *out, Point position) {
    sprite_bounds(lock_sprite(sprite), 0, position, 0, out);
    mem_unlock_handle(sprite);
}

int16_t high_hit_test_scaled(SpriteHandle sprite, Point position, int16_t height, int16_t width, Point test) {
    // The answer is kept in a local so that the sprite stays locked while its bytes are read.
    const int16_t hit = sprite_hit_test_scaled(lock_sprite(sprite), position, Point{height, width}, test);
    mem_unlock_handle(sprite);
    return hit;
}

int16_t high_hit_test(SpriteHandle sprite, Point position, Point test) {
    const int16_t hit = sprite_hit_test(lock_sprite(sprite), 0, position, 0, test);
    mem_unlock_handle(sprite);
    return hit;
}

void high_draw_sprite_blended(SpriteHandle sprite, DrawPort *port, Point position, Point size, const Rect *clip,
                              int16_t ink, ColorTransformNode node) {
    Target t;
    // With no result to return, a failed lock just leaves the sprite undrawn.
    if (lock_target(port, &t) != ERR_NONE) return;
    const uint8_t *s = lock_sprite(sprite);
    if (t.bits) {
        Rect natural;
        sprite_bounds(s, 0, position, 0, &natural);
        const int32_t nw = natural.right - natural.left, nh = natural.bottom - natural.top;
        const Table table(s, t, node);
        // The plain drawer serves only opaque ink at natural size, flipped or not. For a sprite 40
        // wide and 30 high, size h 40, v -30 with ink 8 is drawn plainly, upside down; ink 3 or a
        // width of 41 takes the scaled drawer.
        const bool scaled = ink != 8 || std::abs(static_cast<int32_t>(size.h)) != nw ||
                            std::abs(static_cast<int32_t>(size.v)) != nh;
        if (scaled && t.bits == 32)
            sprite_draw_scaled32(s, clip, position, size, table.t32(), static_cast<uint32_t *>(t.pixels), t.pitch, ink);
        else if (scaled)
            sprite_draw_scaled16(s, clip, position, size, table.t16(), static_cast<uint16_t *>(t.pixels), t.pitch,
                                 t.layout, ink);
        else if (t.bits == 32)
            sprite_draw32(s, clip, position, size.h < 0, size.v < 0, table.t32(), static_cast<uint32_t *>(t.pixels),
                          t.pitch);
        else
            sprite_draw16(s, clip, position, size.h < 0, size.v < 0, table.t16(), static_cast<uint16_t *>(t.pixels),
                          t.pitch);
    }
    mem_unlock_handle(sprite);
    pdra_unlock_pixels(port, t.pixels);
}

ResultCode high_draw_sprite(SpriteHandle sprite, DrawPort *port, Point position, int16_t hflip, int16_t vflip,
                            const Rect *clip, ColorTransformNode node) {
    Target t;
    const ResultCode err = lock_target(port, &t);
    if (err != ERR_NONE) return err;
    const uint8_t *s = lock_sprite(sprite);
    // A port in another format is skipped, yet the call still returns ERR_NONE.
    if (t.bits) {
        const Table table(s, t, node);
        if (t.bits == 32)
            sprite_draw32(s, clip, position, hflip, vflip, table.t32(), static_cast<uint32_t *>(t.pixels), t.pitch);
        else
            sprite_draw16(s, clip, position, hflip, vflip, table.t16(), static_cast<uint16_t *>(t.pixels), t.pitch);
    }
    mem_unlock_handle(sprite);
    pdra_unlock_pixels(port, t.pixels);
    return ERR_NONE;
}

ResultCode high_draw_sprite_ztest(SpriteHandle sprite, DrawPort *port, Point position, Point size, const Rect *clip,
                                  int16_t ink, uint16_t z, ColorTransformNode node) {
    Target t;
    const ResultCode err = lock_target(port, &t);
    if (err != ERR_NONE) return err;
    uint16_t *depth = nullptr;
    int32_t depth_pitch = 0;
    // The pixels are already locked here, and a port without a lockable depth buffer is a fatal
    // stop, not an error for the caller.
    if (pdra_lock_depth(port, &depth, &depth_pitch) != ERR_NONE) ERR_FATAL(ERR_LOGIC, 0);
    // Bytes to 16-bit depth values. A pitch of 1280 gives dp 640, so a client corner at v 10, h 20
    // lies 6420 values after port (0, 0).
    const int32_t dp = depth_pitch / 2;
    // The buffer is addressed from the client's corner; the draws want port (0, 0).
    const uint16_t *depth00 = depth - static_cast<ptrdiff_t>(port->origin.v) * dp - port->origin.h;
    const uint8_t *s = lock_sprite(sprite);
    if (t.bits) {
        const Table table(s, t, node);
        if (t.bits == 32)
            sprite_draw_scaled_depth32(s, clip, position, size, table.t32(), static_cast<uint32_t *>(t.pixels),
                                       t.pitch, ink, depth00, dp, z);
        else
            sprite_draw_scaled_depth16(s, clip, position, size, table.t16(), static_cast<uint16_t *>(t.pixels),
                                       t.pitch, t.layout, ink, depth00, dp, z);
    }
    mem_unlock_handle(sprite);
    pdra_unlock_pixels(port, t.pixels);
    // Takes the pointer the lock returned, not the shifted depth00.
    pdra_unlock_depth(port, depth);
    return ERR_NONE;
}
