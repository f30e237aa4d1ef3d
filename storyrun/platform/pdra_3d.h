#pragma once
// 3D ports, drawing side: the software 3D device's textures and execute
// buffers as the 3D sprite view reaches them. The records of an execute
// buffer are the device's own (host/render3d.h); they are memory images, so
// the writer fills them byte for byte.
#include <cstddef>
#include <cstdint>

#include "host/render3d.h"
#include "platform/pdra.h"
#include "platform/types.h"

using D3DInstruction = host_d3d_instruction;
using D3DState = host_d3d_state;
using D3DTriangle = host_d3d_triangle;
using D3DProcessVertices = host_d3d_process_vertices;
using D3DTLVertex = host_d3d_tlvertex;
using D3DExecuteData = host_d3d_execute_data;

// What the texture calls answer besides 0.
enum : int32_t {
    PDRA_3D_OK = HOST_D3D_OK,
    PDRA_3D_SURFACE_LOST = HOST_D3D_SURFACE_LOST,
};

// The scene brackets of a 3D port. Blits into the port are synchronous, so
// beginning a scene never waits. A port without a device is a fatal stop.
void pdra_3d_begin_scene(DrawPort *port);
void pdra_3d_end_scene(DrawPort *port);

// A 128 x 128 texture of the port's device in format 0..4 (PAL8, ARGB4444,
// ARGB1555, RGB565, ARGB8888): 0 and its handle, or ERR_MEMORY when the
// device cannot make one.
ResultCode pdra_3d_create_texture(DrawPort *port, int32_t format, uint32_t *handle);
void pdra_3d_free_texture(DrawPort *port, uint32_t handle);
// The texels for writing: texel (0, 0) and the pitch in bytes. PDRA_3D_OK or
// PDRA_3D_SURFACE_LOST; anything else is a fatal stop.
int32_t pdra_3d_lock_texture(DrawPort *port, uint32_t handle, uint8_t **texels, int32_t *pitch);
int32_t pdra_3d_unlock_texture(DrawPort *port, uint32_t handle);
// 1 when the texture's memory was lost; restore answers 0 when it is back.
int32_t pdra_3d_texture_is_lost(DrawPort *port, uint32_t handle);
int32_t pdra_3d_restore_texture(DrawPort *port, uint32_t handle);
// A PAL8 texture's pixel table: 256 pixels in the port's format (uint16 for
// 16-bit ports, uint32 for 32-bit ones).
void pdra_3d_set_texture_pixels(DrawPort *port, uint32_t handle, const void *table);
// The source colour key (a palette index for PAL8, else a texel value).
void pdra_3d_set_color_key(DrawPort *port, uint32_t handle, uint32_t key);

// Runs an execute buffer on the port's device (its viewport is the whole
// port). A buffer the device refuses stops the program with the device's
// reason.
void pdra_3d_execute(DrawPort *port, const uint8_t *buffer, size_t size, const D3DExecuteData *data);
