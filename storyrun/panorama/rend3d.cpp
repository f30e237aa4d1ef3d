// The render context's execute buffer writer. Every append checks that it
// stays inside the buffer (a fatal stop otherwise): the 3D view keeps room
// through rend3d_is_full, so the check never fires in a sound draw.
#include "panorama/rend3d.h"

#include <cstdlib>
#include <cstring>

#include "platform/err.h"
#include "platform/pdra_3d.h"
#include "platform/pdra_depth.h"

namespace {

// Builds an execute buffer with vertices growing from offset 0 and instructions from
// REND3D_STREAM_START, then hands it to the 3D device. The order is rend3d_lock, the add and set
// calls, then rend3d_flush; rend3d_is_full tells when to flush and lock again. States and
// triangles collect in runs under one header, which stays open until the other kind arrives or the
// flush closes it. All writes pass through the bounds check in `put`.
void put(RenderContext *ctx, int32_t at, const void *record, int32_t size) {
    if (at < 0 || at + size > ctx->buffer_size) err_fatal(ERR_LOGIC, 0, "3drend", 402);
    std::memcpy(ctx->buffer + at, record, static_cast<size_t>(size));
}

void put_instruction(RenderContext *ctx, int32_t at, uint8_t opcode, uint8_t size, uint16_t count) {
    const D3DInstruction h{opcode, size, count};
    put(ctx, at, &h, sizeof h);
}

void close_open(RenderContext *ctx) {
    if (ctx->open_kind == REND3D_OPEN_NONE) return;
    // The count is known only now, so the placeholder header is overwritten in place; the cursor
    // doesn't move.
    put_instruction(ctx, ctx->open_header, static_cast<uint8_t>(ctx->open_kind == REND3D_OPEN_STATES ? 8 : 3), 8,
                    static_cast<uint16_t>(ctx->open_count));
    ctx->open_kind = REND3D_OPEN_NONE;
}

void open_header(RenderContext *ctx, int32_t kind) {
    // Records of the same kind join the open run, so ten states in a row cost one header.
    if (ctx->open_kind == kind) return;
    close_open(ctx);
    // Triangle records must start on an 8-byte boundary: an empty triangle
    // instruction in front of the header moves it there.
    if (kind == REND3D_OPEN_TRIANGLES && ctx->instruction_cursor % 8 == 0) {
        // With the cursor at 200, the filler takes 200, the header 204, and the first triangle
        // lands on 208.
        put_instruction(ctx, ctx->instruction_cursor, 3, 8, 0);
        ctx->instruction_cursor += 4;
    }
    put_instruction(ctx, ctx->instruction_cursor, 0, 0, 0);   // filled in when closed
    ctx->open_header = ctx->instruction_cursor;
    ctx->instruction_cursor += 4;
    ctx->open_kind = kind;
    ctx->open_count = 0;
}

void add_state(RenderContext *ctx, uint32_t type, uint32_t value) {
    // May close a triangle run, so alternating states and triangles costs a new header each time.
    open_header(ctx, REND3D_OPEN_STATES);
    const D3DState s{type, value};
    put(ctx, ctx->instruction_cursor, &s, sizeof s);
    ctx->instruction_cursor += 8;
    ctx->open_count++;
}

} // namespace

void rend3d_create(RenderContext *ctx, DrawPort *port) {
    *ctx = RenderContext{};
    // The reset above also drops any buffer pointer, so a context that already owns a buffer must
    // go through rend3d_free first.
    ctx->port = port;
    ctx->buffer_size = REND3D_BUFFER_SIZE;
    // The base is 8-byte aligned so that the offsets open_header aligns are aligned addresses too.
    ctx->buffer = static_cast<uint8_t *>(std::aligned_alloc(8, REND3D_BUFFER_SIZE));
    if (!ctx->buffer) err_fatal(ERR_MEMORY, 0, "3drend", 117);
    std::memset(ctx->buffer, 0, REND3D_BUFFER_SIZE);
    ctx->locked = 0;
}

void rend3d_free(RenderContext *ctx) {
    std::free(ctx->buffer);
    // A later rend3d_lock then stops on the null pointer instead of writing to freed memory.
    ctx->buffer = nullptr;
}

void rend3d_begin_scene(DrawPort *port) { pdra_3d_begin_scene(port); }
void rend3d_end_scene(DrawPort *port) { pdra_3d_end_scene(port); }

void rend3d_lock(RenderContext *ctx) {
    if (!ctx->buffer) err_fatal(ERR_LOGIC, 0, "3drend", 224);
    // Only counters and cursors are reset; old bytes stay in the buffer until overwritten. Vertex
    // indices start again from 0, so those from an earlier lock no longer apply.
    ctx->vertex_count = 0;
    ctx->vertex_cursor = 0;
    ctx->instruction_cursor = REND3D_STREAM_START;
    ctx->locked = 1;
    ctx->open_kind = REND3D_OPEN_NONE;
    ctx->open_count = 0;
}

void rend3d_flush(RenderContext *ctx) {
    if (!ctx->locked) err_fatal(ERR_LOGIC, 0, "3drend", 271);
    // The open run needs its count before the final instruction is appended and the buffer
    // executed.
    close_open(ctx);
    put_instruction(ctx, ctx->instruction_cursor, 11, 0, 0);
    ctx->instruction_cursor += 4;
    if (ctx->vertex_count == 0) {
        // Five empty 4-byte instructions fill the same 20 bytes as the 4-byte header and 16-byte
        // record of the other branch, so the stream never starts with stale data.
        for (int i = 0; i < 5; ++i) put_instruction(ctx, REND3D_INSTRUCTION_START + 4 * i, 3, 8, 0);
    } else {
        put_instruction(ctx, REND3D_INSTRUCTION_START, 9, 16, 1);
        const D3DProcessVertices p{HOST_D3D_PROCESS_COPY, 0, 0, static_cast<uint32_t>(ctx->vertex_count), 0};
        put(ctx, REND3D_INSTRUCTION_START + 4, &p, sizeof p);
    }
    // Another flush is a fatal stop until rend3d_lock runs again.
    ctx->locked = 0;
    D3DExecuteData data{};
    data.size = sizeof data;
    data.vertex_offset = 0;
    data.vertex_count = static_cast<uint32_t>(ctx->vertex_count);
    data.instruction_offset = REND3D_INSTRUCTION_START;
    // Measured from the reserved head, so the instruction written above is part of the executed
    // length.
    data.instruction_length = static_cast<uint32_t>(ctx->instruction_cursor - REND3D_INSTRUCTION_START);
    data.hvertex_offset = 12;
    pdra_3d_execute(ctx->port, ctx->buffer, static_cast<size_t>(ctx->buffer_size), &data);
}

uint16_t rend3d_add_vertex(RenderContext *ctx, float sx, float sy, float sz, float rhw, uint32_t colour, float u,
                           float v) {
    // `put` checks only the end of the whole buffer; without this test extra vertices would
    // overwrite the instructions.
    if (ctx->vertex_cursor + 32 > REND3D_INSTRUCTION_START) err_fatal(ERR_LOGIC, 0, "3drend", 420);
    D3DTLVertex vertex{sx, sy, sz, rhw, colour, 0, u, v};
    put(ctx, ctx->vertex_cursor, &vertex, sizeof vertex);
    ctx->vertex_cursor += 32;
    // Returns the index before counting up: the third vertex sits at byte 64 and gets index 2.
    return static_cast<uint16_t>(ctx->vertex_count++);
}

void rend3d_add_triangle(RenderContext *ctx, uint16_t first, uint16_t second, uint16_t third, uint8_t edges) {
    open_header(ctx, REND3D_OPEN_TRIANGLES);
    // The edge bits go in the high byte of the flags, so 7 becomes 0x0700. The three indices are
    // those rend3d_add_vertex returned since the last lock.
    const D3DTriangle t{first, second, third, static_cast<uint16_t>(edges << 8)};
    put(ctx, ctx->instruction_cursor, &t, sizeof t);
    ctx->instruction_cursor += 8;
    ctx->open_count++;
}

bool rend3d_is_full(const RenderContext *ctx) {
    // Either area running short counts as full. The two margins must cover everything added
    // between checks, and the stream margin also the 4 bytes rend3d_flush appends.
    return REND3D_INSTRUCTION_START - ctx->vertex_cursor < REND3D_VERTEX_ROOM ||
           ctx->buffer_size - ctx->instruction_cursor < REND3D_STREAM_ROOM;
}

void rend3d_set_default_states(RenderContext *ctx) {
    // A null port counts as system memory and gives 0. Four of the states below depend on this
    // value; state 17 gets 1 or 2.
    const uint32_t h = ctx->port && ctx->port->texture_memory != PDRA_TEXTURE_SYSTEM_MEMORY ? 1 : 0;
    add_state(ctx, 9, 2);
    add_state(ctx, 42, 1);
    add_state(ctx, 27, 1);
    add_state(ctx, 29, 0);
    add_state(ctx, 18, 1);
    add_state(ctx, 4, 1);
    add_state(ctx, 2, h);
    add_state(ctx, 26, h);
    add_state(ctx, 17, h + 1);
    add_state(ctx, 31, h);
}

void rend3d_set_texture(RenderContext *ctx, const DeviceTexture *texture) {
    // Null selects handle 0.
    add_state(ctx, 1, texture ? texture->handle : 0);
}

void rend3d_set_depth(RenderContext *ctx, int32_t z_write, int32_t mode) {
    add_state(ctx, 14, static_cast<uint32_t>(z_write));
    if (mode == 0) {
        // State 23 is left as it was here. A mode other than 0, 1 or 2 changes only state 14.
        add_state(ctx, 7, 0);
    } else if (mode == 1) {
        add_state(ctx, 7, 1);
        add_state(ctx, 23, 4);
    } else if (mode == 2) {
        add_state(ctx, 7, 1);
        add_state(ctx, 23, 3);
    }
}

void rend3d_set_fill(RenderContext *ctx, int32_t wireframe) {
    // Values other than 0 and 1 append nothing, so the earlier fill setting stays.
    if (wireframe == 0) add_state(ctx, 8, 3);
    else if (wireframe == 1) add_state(ctx, 8, 2);
}

void rend3d_set_blend(RenderContext *ctx, int32_t mode) {
    switch (mode) {
    case 0: add_state(ctx, 19, 2), add_state(ctx, 20, 1); break;
    // Only state 19 is set in this mode; state 20 keeps its last value, which the other modes
    // overwrite.
    case 1: add_state(ctx, 19, 12); break;
    case 2: add_state(ctx, 19, 1), add_state(ctx, 20, 3); break;
    case 3: add_state(ctx, 19, 1), add_state(ctx, 20, 4); break;
    case 4: add_state(ctx, 19, 5), add_state(ctx, 20, 2); break;
    case 5: add_state(ctx, 19, 2), add_state(ctx, 20, 2); break;
    default: break;
    }
}

void rend3d_set_texture_blend(RenderContext *ctx, int32_t mode) {
    // Modes 0, 1 and 2 map to 1, 2 and 4; others leave state 21 alone.
    if (mode == 0) add_state(ctx, 21, 1);
    else if (mode == 1) add_state(ctx, 21, 2);
    else if (mode == 2) add_state(ctx, 21, 4);
}
