#pragma once
// The render context: one execute buffer on a 3D port's device. The 3D view
// locks it, appends pre-transformed, pre-lit, pre-clipped vertices, render
// states and triangles, and flushes: the stream is closed and the buffer
// run on the port's device.
//
// Buffer layout (offsets from the start):
//   0       vertex area: 32-byte vertices, index 0 first, at most 512
//   0x4000  20-byte slot of the vertex-processing instruction, written at flush
//   0x4014  the instruction stream, to 0xC400
#include <cstdint>

#include "panorama/tex3d.h"
#include "platform/pdra.h"

enum : int32_t {
    REND3D_BUFFER_SIZE = 0xC400,
    REND3D_INSTRUCTION_START = 0x4000,
    REND3D_STREAM_START = 0x4014,
    REND3D_VERTEX_ROOM = 0x180,        // 12 vertices
    // Room kept in the stream: the most one clipped polygon appends (9
    // triangles under a header and its alignment filler, 80 bytes) and a
    // texture change before it (12), and the exit instruction of the
    // flush after them (4).
    REND3D_STREAM_ROOM = 0x60,
};

// The kind of the instruction whose header is still open.
enum : int32_t { REND3D_OPEN_NONE = 0, REND3D_OPEN_STATES = 2, REND3D_OPEN_TRIANGLES = 3 };

struct RenderContext {
    DrawPort *port;
    int32_t locked;
    int32_t buffer_size;
    int32_t vertex_count;
    int32_t vertex_cursor;        // offsets into the buffer
    int32_t instruction_cursor;
    int32_t open_kind;
    int32_t open_count;
    int32_t open_header;
    uint8_t *buffer;              // REND3D_BUFFER_SIZE bytes, 8-byte aligned
};

void rend3d_create(RenderContext *ctx, DrawPort *port);
void rend3d_free(RenderContext *ctx);
void rend3d_begin_scene(DrawPort *port);
void rend3d_end_scene(DrawPort *port);
void rend3d_lock(RenderContext *ctx);
// Closes the stream, writes the vertex-processing slot, unlocks and runs the
// buffer. A flush while not locked is a fatal stop.
void rend3d_flush(RenderContext *ctx);
// Appends a vertex; its index.
uint16_t rend3d_add_vertex(RenderContext *ctx, float sx, float sy, float sz, float rhw, uint32_t colour, float u,
                           float v);
void rend3d_add_triangle(RenderContext *ctx, uint16_t first, uint16_t second, uint16_t third, uint8_t edges);
// True when a clipped polygon might not fit: fewer than 384 bytes left in
// the vertex area or fewer than REND3D_STREAM_ROOM in the stream.
bool rend3d_is_full(const RenderContext *ctx);

void rend3d_set_default_states(RenderContext *ctx);
void rend3d_set_texture(RenderContext *ctx, const DeviceTexture *texture);
// Mode 0 no depth test, 1 less-or-equal, 2 equal.
void rend3d_set_depth(RenderContext *ctx, int32_t z_write, int32_t mode);
void rend3d_set_fill(RenderContext *ctx, int32_t wireframe);
// 0 opaque, 1 translucent, 2 multiply, 3 inverse multiply, 4 additive by
// alpha, 5 additive.
void rend3d_set_blend(RenderContext *ctx, int32_t mode);
// 0 decal, 1 modulate, 2 modulate alpha.
void rend3d_set_texture_blend(RenderContext *ctx, int32_t mode);
