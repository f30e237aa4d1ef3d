#pragma once
// 3D ports, port side: the device and viewport records a 3D port carries for
// the software renderer, and its 16-bit depth buffer.
#include <cstdint>

#include "platform/pdra.h"
#include "platform/types.h"

struct host_surface;
struct host_depth_buffer;
struct host_d3d_device;

// Where a device's textures live.
enum : uint32_t {
    PDRA_TEXTURE_NONE = 0,
    PDRA_TEXTURE_SYSTEM_MEMORY = 0x800,
    PDRA_TEXTURE_VIDEO_MEMORY = 0x10000000,
    PDRA_TEXTURE_AGP_MEMORY = 0x20000000,
};

// Tests only: the texture memory that 3D ports made from now on report
// (PDRA_TEXTURE_NONE puts back the software device's system memory).
void pdra_set_test_texture_memory(uint32_t kind);

// The device a 3D port renders with: the software device over the port's
// surface and depth buffer.
struct PdraDevice3D {
    int16_t hardware;          // 0: the software device
    int16_t bits;              // renders at this depth (16 or 32)
    host_surface *target;
    host_depth_buffer *depth;
    host_d3d_device *renderer;   // textures, render states and the rasterizer
};

// The viewport of a 3D port: the whole port, scaled to half its size, with
// the depth range 0..1.
struct PdraViewport {
    int32_t x, y, width, height;
    float scale_x, scale_y;
    float max_x, max_y;
    float min_z, max_z;
};

// Gives an offscreen 3D port (surface made) its depth buffer of the port's
// size, its software device and its viewport. A 3D port without Direct3D
// (surface mode 0) is a fatal stop.
void pdra_make_3d_objects(DrawPort *port);
// The same without the display's check: the objects of a port whose
// surfaces exist (the display's 3D hook, and tests without a display).
void pdra_make_3d_device(DrawPort *port);
// Frees them again; the port keeps its 3D flag so that they are made again
// with its surfaces.
void pdra_release_3d_objects(DrawPort *port);

// Locks the 3D port's depth buffer: its first value and its pitch in bytes,
// the port's origin not applied. A port without depth buffer is a fatal
// stop. Answers 0.
ResultCode pdra_lock_depth(DrawPort *port, uint16_t **out, int32_t *pitch);
void pdra_unlock_depth(DrawPort *port, void *address);
// Sets r (depth-buffer coordinates, clipped to the buffer) to the far value
// 0xFFFF.
void pdra_clear_depth(DrawPort *port, const Rect *r);
