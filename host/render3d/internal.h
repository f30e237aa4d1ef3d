#pragma once
// The software 3D device's own records, shared by the device (textures,
// execute) and the rasterizer.
#include <cstdint>
#include <vector>

#include "host/render3d.h"

namespace render3d {

struct Texture {
    int format = HOST_TEX_PAL8;
    int bytes_per_texel = 1;
    std::vector<uint8_t> texels;   // 128 rows of 128 texels
    uint32_t pixels[256] = {};     // PAL8: what each index draws, in the target's format
    uint32_t key = 0;
    bool locked = false;
    bool lost = false;
};

// What one triangle is drawn with.
struct RasterState {
    host_surface *target = nullptr;
    host_depth_buffer *depth = nullptr;
    const Texture *texture = nullptr;   // null: the vertex colour
    bool z_enable = false;
    bool z_write = false;
    uint32_t z_func = HOST_D3D_CMP_LESS_EQUAL;
    bool translucent = false;
};

// Draws one triangle (already clipped to the view volume, in screen
// coordinates) by the rules of render3d.h.
void raster_triangle(const RasterState &s, const host_d3d_tlvertex &a, const host_d3d_tlvertex &b,
                     const host_d3d_tlvertex &c);

// 0x00RRGGBB to a pixel of a 32- or 16-bit target.
uint32_t rgb_to_target(host_pixel_format f, uint32_t rgb);
// A texel of a direct-colour texture as 0x00RRGGBB.
uint32_t texel_rgb(int format, uint32_t texel);

} // namespace render3d
