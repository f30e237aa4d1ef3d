#pragma once
// The software 3D device: 128 x 128 textures in five formats and an executor
// of execute buffers that rasterises pre-transformed, pre-lit, pre-clipped
// triangles into a target surface (XRGB8888, RGB565 or RGB555) and its 16-bit
// depth buffer.
//
// An execute buffer holds the device's command records below, byte for byte
// (little-endian, no pointers): a vertex area of 32-byte vertices and an
// instruction stream of 4-byte headers {opcode, entry size, entry count},
// each followed by its entries. Render states set by one execute persist on
// the device for the next.
//
// Rasterizer rules:
//  - A pixel is covered when its centre (x + 0.5, y + 0.5) lies inside the
//    triangle (positions snapped to 1/256 pixel; top-left rule on edges);
//    pixels outside the target are never touched. Triangles that run
//    counter-clockwise on the screen (y down) are culled.
//  - u and v are interpolated perspective-correct through rhw and computed
//    afresh at every pixel centre; the texel is (floor(u x 128), floor(v x
//    128)) wrapped to 0..127 (nearest, repeat).
//  - A texel equal to the texture's colour key (for PAL8 a palette index)
//    writes neither colour nor depth.
//  - z is interpolated linearly on the screen; its 16-bit value is 0 at or
//    below 0, 0xFFFF at or above 1, else trunc(z x 65535). With z enabled
//    the test is LEQUAL (4) or EQUAL (3) and the value is written when
//    z-write is on; with z disabled there is neither test nor write.
//  - Decal: the texel's colour with the first vertex's alpha. Opaque blend
//    (source one, destination zero) writes the colour; translucent (both
//    source alpha) writes (s x a + d x (255 - a) + 127) / 255 per channel, in
//    the target's field widths.
//  - States the device does not do (wireframe or point fill, other blend
//    factors, modulating texture blends, other depth functions) stop the
//    execute with an error naming the state.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "host/depth.h"
#include "host/surface.h"

static_assert(std::endian::native == std::endian::little, "execute buffers are little-endian memory images");

// ---- the records of an execute buffer ----

struct host_d3d_instruction {   // 4 bytes
    uint8_t opcode;
    uint8_t size;               // bytes per entry
    uint16_t count;             // entries that follow
};
struct host_d3d_state {         // 8 bytes: a render state
    uint32_t type;
    uint32_t value;
};
struct host_d3d_triangle {      // 8 bytes: three vertex indexes and flags
    uint16_t v1, v2, v3;
    uint16_t flags;
};
struct host_d3d_process_vertices {   // 16 bytes
    uint32_t flags;             // HOST_D3D_PROCESS_COPY: vertices already transformed and lit
    uint16_t start;             // first vertex of the vertex area
    uint16_t dest;              // first processed vertex
    uint32_t count;
    uint32_t reserved;
};
struct host_d3d_tlvertex {      // 32 bytes: a transformed and lit vertex
    float sx, sy, sz, rhw;
    uint32_t color;             // 0xAARRGGBB
    uint32_t specular;          // not used
    float tu, tv;
};
struct host_d3d_execute_data {  // 48 bytes: where the vertices and instructions lie
    uint32_t size;              // 48
    uint32_t vertex_offset;
    uint32_t vertex_count;
    uint32_t instruction_offset;
    uint32_t instruction_length;
    uint32_t hvertex_offset;
    uint32_t status[6];         // ignored
};
static_assert(sizeof(host_d3d_instruction) == 4);
static_assert(sizeof(host_d3d_state) == 8);
static_assert(sizeof(host_d3d_triangle) == 8);
static_assert(sizeof(host_d3d_process_vertices) == 16);
static_assert(sizeof(host_d3d_tlvertex) == 32);
static_assert(sizeof(host_d3d_execute_data) == 48);

enum : uint8_t {
    HOST_D3D_OP_TRIANGLE = 3,
    HOST_D3D_OP_STATE_RENDER = 8,
    HOST_D3D_OP_PROCESS_VERTICES = 9,
    HOST_D3D_OP_EXIT = 11,
};
enum : uint32_t { HOST_D3D_PROCESS_COPY = 2 };

// Render-state types and the values the device knows.
enum : uint32_t {
    HOST_D3D_RS_TEXTURE_HANDLE = 1,
    HOST_D3D_RS_ANTIALIAS = 2,
    HOST_D3D_RS_TEXTURE_PERSPECTIVE = 4,
    HOST_D3D_RS_Z_ENABLE = 7,
    HOST_D3D_RS_FILL_MODE = 8,
    HOST_D3D_RS_SHADE_MODE = 9,
    HOST_D3D_RS_Z_WRITE_ENABLE = 14,
    HOST_D3D_RS_TEXTURE_MAG = 17,
    HOST_D3D_RS_TEXTURE_MIN = 18,
    HOST_D3D_RS_SOURCE_BLEND = 19,
    HOST_D3D_RS_DEST_BLEND = 20,
    HOST_D3D_RS_TEXTURE_MAP_BLEND = 21,
    HOST_D3D_RS_Z_FUNC = 23,
    HOST_D3D_RS_DITHER = 26,
    HOST_D3D_RS_BLEND_ENABLE = 27,
    HOST_D3D_RS_SPECULAR_ENABLE = 29,
    HOST_D3D_RS_SUBPIXEL = 31,
    HOST_D3D_RS_ALPHA_BLEND_ENABLE = 42,

    HOST_D3D_FILL_SOLID = 3,
    HOST_D3D_BLEND_ZERO = 1,
    HOST_D3D_BLEND_ONE = 2,
    HOST_D3D_BLEND_BOTH_SOURCE_ALPHA = 12,
    HOST_D3D_TEXTURE_DECAL = 1,
    HOST_D3D_CMP_EQUAL = 3,
    HOST_D3D_CMP_LESS_EQUAL = 4,
};

// ---- textures ----

enum host_d3d_texture_format {
    HOST_TEX_PAL8 = 0,
    HOST_TEX_ARGB4444 = 1,
    HOST_TEX_ARGB1555 = 2,
    HOST_TEX_RGB565 = 3,
    HOST_TEX_ARGB8888 = 4,
};
enum { HOST_D3D_TEXTURE_SIDE = 128 };

// Results of the device's calls.
enum {
    HOST_D3D_OK = 0,
    HOST_D3D_OUT_OF_MEMORY = 1,   // a texture could not be made
    HOST_D3D_SURFACE_LOST = 2,    // the texture's memory was lost: restore it, then try again
    HOST_D3D_BAD_HANDLE = 3,
    HOST_D3D_BAD_CALL = 4,        // locked twice, unlocked when not locked, a bad format
    HOST_D3D_INVALID_BUFFER = 5,  // the execute stopped: see the error text
};

typedef struct host_d3d_device host_d3d_device;

// A device drawing into target (held, not owned) and depth (may be null: no
// depth test or write then). Null when target is not 32 or 16 bits.
host_d3d_device *host_d3d_create(host_surface *target, host_depth_buffer *depth);
// Frees the device and every texture it still has.
void host_d3d_destroy(host_d3d_device *d);

// A texture is a 32-bit handle: table index + 1, never 0. The texels start
// as zero; a PAL8 texture's pixel table starts all zero.
int host_d3d_texture_create(host_d3d_device *d, int format, uint32_t *handle);
void host_d3d_texture_free(host_d3d_device *d, uint32_t handle);
int host_d3d_texture_format(host_d3d_device *d, uint32_t handle);
// The texels for writing: texel (0, 0) and the row pitch in bytes.
int host_d3d_texture_lock(host_d3d_device *d, uint32_t handle, uint8_t **texels, int *pitch);
int host_d3d_texture_unlock(host_d3d_device *d, uint32_t handle);
// 1 when the texture's memory is lost; restoring gives it back (its texels
// are undefined then).
int host_d3d_texture_is_lost(host_d3d_device *d, uint32_t handle);
int host_d3d_texture_restore(host_d3d_device *d, uint32_t handle);
// A PAL8 texture's 256 screen pixels, in the target's format (uint16 for a
// 16-bit target, uint32 0x00RRGGBB for a 32-bit one): what each index draws.
int host_d3d_texture_set_pixels(host_d3d_device *d, uint32_t handle, const void *table);
// The source colour key: a palette index for PAL8, else a texel value in
// the texture's format (its alpha bits ignored).
int host_d3d_texture_set_color_key(host_d3d_device *d, uint32_t handle, uint32_t key);

// Runs the execute buffer of size bytes as data describes. The stream is
// checked as it runs: known opcodes only, entry sizes as the records,
// everything inside the buffer, triangle indexes below the processed vertex
// count, texture handles that exist, states the device does. On a fault the
// execute stops (what was drawn stays) and HOST_D3D_INVALID_BUFFER comes
// back with the reason in error (when given). A triangle with a value that
// is not finite, or a position beyond 4194304 pixels, is skipped.
int host_d3d_execute(host_d3d_device *d, const uint8_t *buffer, size_t size, const host_d3d_execute_data *data,
                     char *error, size_t error_size);

// The current value of a render state (tests).
uint32_t host_d3d_render_state(const host_d3d_device *d, uint32_t type);

// Test hooks: the next n texture creations succeed and the rest fail (-1:
// all succeed); make a texture's memory lost.
void host_d3d_fail_texture_creation_after(int n);
void host_d3d_lose_texture(host_d3d_device *d, uint32_t handle);
