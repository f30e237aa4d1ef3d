// Device textures on the 3D port's software device.
#include "panorama/tex3d.h"

#include <cstring>

#include "host/bytes.h"
#include "platform/err.h"
#include "platform/pdra_3d.h"
#include "platform/pdra_depth.h"

namespace {

constexpr uint32_t k_white = 0xFFFFFF;

// The key of a texture of a direct-colour format: palette entry 0 (white)
// in that format.
uint32_t key_in_format(int32_t format) {
    switch (format) {
    case TEXFMT_ARGB4444: return 0x0FFF;
    case TEXFMT_ARGB1555: return 0x7FFF;
    case TEXFMT_RGB565: return 0xFFFF;
    default: return k_white;
    }
}

// The palette copy as the port's pixels: 16-bit ports through the colour
// transforms' own pixel conversion, so a texel draws exactly what a 2D
// sprite draw of the same palette draws.
void load_pixels(DeviceTexture *t) {
    const host_surface *s = t->port->surface;
    if (s && s->format == HOST_PIXEL_XRGB8888) {
        uint32_t table[256];
        glut_palette_to_pixels(t->palette, GLUT_FORMAT_32, table);
        pdra_3d_set_texture_pixels(t->port, t->handle, table);
    } else {
        uint16_t table[256];
        glut_palette_to_pixels(t->palette,
                               s && s->format == HOST_PIXEL_RGB555 ? GLUT_FORMAT_ARGB1555 : GLUT_FORMAT_RGB565,
                               table);
        pdra_3d_set_texture_pixels(t->port, t->handle, table);
    }
}

} // namespace

void tex3d_query_memory(DrawPort *port, int32_t *video, int32_t *local) {
    switch (port ? port->texture_memory : 0) {
    case PDRA_TEXTURE_SYSTEM_MEMORY: *video = 0, *local = 0; return;
    case PDRA_TEXTURE_VIDEO_MEMORY: *video = 1, *local = 1; return;
    case PDRA_TEXTURE_AGP_MEMORY: *video = 1, *local = 0; return;
    default: err_fatal(ERR_LOGIC, 0, "3dtex", 81);
    }
}

ResultCode tex3d_create(DeviceTexture *t, DrawPort *port, int32_t side, int32_t format) {
    std::memset(t->palette, 0, sizeof t->palette);
    t->palette[0] = k_white;
    t->side = side;
    t->port = port;
    t->format = format;
    t->handle = 0;
    t->palette_node = -2;
    t->palette_transform = ColorTransform{};
    t->system_memory = port->texture_memory == PDRA_TEXTURE_AGP_MEMORY ? 0 : 1;
    if (ResultCode e = pdra_3d_create_texture(port, format, &t->handle)) return e;
    if (format == TEXFMT_PAL8) {
        load_pixels(t);
        pdra_3d_set_color_key(port, t->handle, 0);
    } else {
        pdra_3d_set_color_key(port, t->handle, key_in_format(format));
    }
    return ERR_NONE;
}

void tex3d_free(DeviceTexture *t) {
    if (t->handle) pdra_3d_free_texture(t->port, t->handle);
    t->handle = 0;
}

void tex3d_set_palette(DeviceTexture *t, const uint32_t *entries, int32_t first, int32_t count) {
    if (first < 0 || count < 0 || first + count > 256) err_fatal(ERR_LOGIC, 0, "3dtex", 290);
    std::memcpy(t->palette + first, entries, static_cast<size_t>(count) * sizeof(uint32_t));
    if (first == 0) t->palette[0] = k_white;
    if (t->format == TEXFMT_PAL8) load_pixels(t);
}

void tex3d_lock(DeviceTexture *t, uint8_t **pixels, int32_t *pitch, int32_t *format) {
    for (;;) {
        const int32_t r = pdra_3d_lock_texture(t->port, t->handle, pixels, pitch);
        if (r == PDRA_3D_OK) break;
        // Lost: restore and try again; a texture that cannot come back stops.
        if (!pdra_3d_texture_is_lost(t->port, t->handle) || pdra_3d_restore_texture(t->port, t->handle) != 0)
            err_fatal(ERR_LOGIC, 0, "3dtex", 434);
    }
    *format = t->format;
}

void tex3d_unlock(DeviceTexture *t) {
    if (pdra_3d_unlock_texture(t->port, t->handle) == PDRA_3D_OK) return;
    // Lost while locked: it is unlocked; restore it (the texels written
    // before the loss are not written again here).
    if (!pdra_3d_texture_is_lost(t->port, t->handle) || pdra_3d_restore_texture(t->port, t->handle) != 0)
        err_fatal(ERR_LOGIC, 0, "3dtex", 474);
}
