#pragma once
// Device textures: one 128 x 128 texture of a 3D port's device in one of
// five formats, with its palette copy (palettised textures), its device
// handle and a source colour key, and where a port's textures live.
#include <cstdint>

#include "platform/glut.h"
#include "platform/pdra.h"
#include "platform/types.h"

enum : int32_t {
    TEXFMT_PAL8 = 0,
    TEXFMT_ARGB4444 = 1,
    TEXFMT_ARGB1555 = 2,
    TEXFMT_RGB565 = 3,
    TEXFMT_ARGB8888 = 4,
    TEXFMT_COUNT = 5,
    TEX3D_SIDE = 128,
};

struct DeviceTexture {
    uint32_t handle;             // the device's texture handle, 0 for none
    int32_t format;              // TEXFMT_...
    int32_t system_memory;       // 1 when the texture lives in system memory
    DrawPort *port;
    int32_t side;
    uint32_t palette[256];       // 0x00RRGGBB; entry 0 starts white, the rest black
    // The colour node and composed transform of the palette the texture
    // holds (node -2 before the first), so that a texture found in the cache
    // for another object's draw is given that object's colours.
    ColorTransformNode palette_node;
    ColorTransform palette_transform;
};

// Where textures of the port's device live: video and local both 0 for
// system memory, 1 and 1 for local video memory, 1 and 0 for AGP; another
// kind is a fatal stop.
void tex3d_query_memory(DrawPort *port, int32_t *video, int32_t *local);
// Makes the texture: 0, or ERR_MEMORY (nothing made) when the device has no
// room.
ResultCode tex3d_create(DeviceTexture *t, DrawPort *port, int32_t side, int32_t format);
void tex3d_free(DeviceTexture *t);
// Loads count entries 0x00RRGGBB into palette slots first..first + count - 1
// (slot 0 stays white); a palettised texture's pixel table is made from the
// whole palette copy in the port's pixel format.
void tex3d_set_palette(DeviceTexture *t, const uint32_t *entries, int32_t first, int32_t count);
// Locks the texels for writing (a lost texture is restored first): texel
// (0, 0), the row pitch in bytes and the format.
void tex3d_lock(DeviceTexture *t, uint8_t **pixels, int32_t *pitch, int32_t *format);
void tex3d_unlock(DeviceTexture *t);
