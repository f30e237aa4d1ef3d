// The software 3D device: its textures and the executor of execute
// buffers. Render states live on the device and persist from one execute to
// the next.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "internal.h"

using render3d::Texture;

namespace {

std::atomic<int> g_creations_left{-1};   // the test hook: -1 never fails

// Bounds the state array: set_state refuses a type of 64 or more, and host_d3d_render_state reads
// one as 0.
constexpr int kStates = 64;

// The default of two bytes also covers unknown formats, so the range check in
// host_d3d_texture_create has to come first.
int texel_bytes(int format) {
    switch (format) {
    case HOST_TEX_PAL8: return 1;
    case HOST_TEX_ARGB8888: return 4;
    default: return 2;
    }
}

} // namespace

struct host_d3d_device {
    host_surface *target = nullptr;
    host_depth_buffer *depth = nullptr;
    // A handle is the slot's index plus one. Freed slots stay as null entries, so the other
    // handles keep their meaning.
    std::vector<std::unique_ptr<Texture>> textures;
    uint32_t states[kStates] = {};
    // Vertices copied out by process() during the current execute; triangle indices refer to this
    // list, not to the buffer.
    std::vector<host_d3d_tlvertex> processed;

    Texture *texture(uint32_t handle) {
        // Handle 0 means no texture. A freed slot also gives null, so callers need only the one
        // check.
        if (handle == 0 || handle > textures.size()) return nullptr;
        return textures[handle - 1].get();
    }
};

host_d3d_device *host_d3d_create(host_surface *target, host_depth_buffer *depth) {
    // With 8-bit targets refused here, host_d3d_texture_set_pixels has only 32-bit and 16-bit
    // tables to tell apart.
    if (!target || target->format == HOST_PIXEL_INDEX8) return nullptr;
    auto *d = new (std::nothrow) host_d3d_device;
    if (!d) return nullptr;
    d->target = target;
    // May be null; host_d3d_execute then skips the depth lock. The device frees neither buffer, so
    // both must outlive its last execute.
    d->depth = depth;
    // States not set here stay 0, so depth test, depth writes and alpha blending are off and no
    // texture is bound until a buffer changes them.
    d->states[HOST_D3D_RS_FILL_MODE] = HOST_D3D_FILL_SOLID;
    d->states[HOST_D3D_RS_SHADE_MODE] = 2;
    d->states[HOST_D3D_RS_SOURCE_BLEND] = HOST_D3D_BLEND_ONE;
    d->states[HOST_D3D_RS_DEST_BLEND] = HOST_D3D_BLEND_ZERO;
    d->states[HOST_D3D_RS_TEXTURE_MAP_BLEND] = HOST_D3D_TEXTURE_DECAL;
    d->states[HOST_D3D_RS_Z_FUNC] = HOST_D3D_CMP_LESS_EQUAL;
    d->states[HOST_D3D_RS_TEXTURE_PERSPECTIVE] = 1;
    return d;
}

void host_d3d_destroy(host_d3d_device *d) { delete d; }

// With n = 2 the next two creations pass and the third reports out of memory, as do later ones
// until this is called again. Calls refused for a bad format do not count.
void host_d3d_fail_texture_creation_after(int n) { g_creations_left = n; }

int host_d3d_texture_create(host_d3d_device *d, int format, uint32_t *handle) {
    *handle = 0;
    if (!d || format < HOST_TEX_PAL8 || format > HOST_TEX_ARGB8888) return HOST_D3D_BAD_CALL;
    int left = g_creations_left.load();
    while (left >= 0) {
        if (left == 0) return HOST_D3D_OUT_OF_MEMORY;
        // A failed exchange reloads left, so the loop tests the fresh count again and two threads
        // cannot use up the same creation.
        if (g_creations_left.compare_exchange_weak(left, left - 1)) break;
    }
    auto t = std::unique_ptr<Texture>(new (std::nothrow) Texture);
    if (!t) return HOST_D3D_OUT_OF_MEMORY;
    t->format = format;
    t->bytes_per_texel = texel_bytes(format);
    t->texels.assign(static_cast<size_t>(HOST_D3D_TEXTURE_SIDE) * HOST_D3D_TEXTURE_SIDE * t->bytes_per_texel, 0);
    size_t slot = 0;
    while (slot < d->textures.size() && d->textures[slot]) ++slot;
    // The lowest free slot is reused: with handles 1 and 3 alive, the next texture gets 2. A freed
    // handle may thus name a different texture later.
    if (slot == d->textures.size()) d->textures.emplace_back();
    d->textures[slot] = std::move(t);
    *handle = static_cast<uint32_t>(slot + 1);
    return HOST_D3D_OK;
}

void host_d3d_texture_free(host_d3d_device *d, uint32_t handle) {
    // Empties the slot without erasing it, which would shift later handles. The texture-handle
    // state may still name it; triangle() checks for that.
    if (d && d->texture(handle)) d->textures[handle - 1].reset();
}

int host_d3d_texture_format(host_d3d_device *d, uint32_t handle) {
    Texture *t = d ? d->texture(handle) : nullptr;
    return t ? t->format : -1;
}

int host_d3d_texture_lock(host_d3d_device *d, uint32_t handle, uint8_t **texels, int *pitch) {
    Texture *t = d ? d->texture(handle) : nullptr;
    if (!t) return HOST_D3D_BAD_HANDLE;
    // Loss is reported ahead of an existing lock, so a texture that is both gives the lost code.
    if (t->lost) return HOST_D3D_SURFACE_LOST;
    if (t->locked) return HOST_D3D_BAD_CALL;
    t->locked = true;
    *texels = t->texels.data();
    *pitch = HOST_D3D_TEXTURE_SIDE * t->bytes_per_texel;
    return HOST_D3D_OK;
}

int host_d3d_texture_unlock(host_d3d_device *d, uint32_t handle) {
    Texture *t = d ? d->texture(handle) : nullptr;
    if (!t) return HOST_D3D_BAD_HANDLE;
    if (!t->locked) return HOST_D3D_BAD_CALL;
    t->locked = false;
    // The lock is released even when the texture was lost meanwhile; the result tells the caller
    // of the loss.
    return t->lost ? HOST_D3D_SURFACE_LOST : HOST_D3D_OK;
}

int host_d3d_texture_is_lost(host_d3d_device *d, uint32_t handle) {
    Texture *t = d ? d->texture(handle) : nullptr;
    return t && t->lost ? 1 : 0;
}

int host_d3d_texture_restore(host_d3d_device *d, uint32_t handle) {
    Texture *t = d ? d->texture(handle) : nullptr;
    if (!t) return HOST_D3D_BAD_HANDLE;
    // Only the flag is cleared: texels, pixel table, key and any lock stay as they were.
    t->lost = false;
    return HOST_D3D_OK;
}

void host_d3d_lose_texture(host_d3d_device *d, uint32_t handle) {
    if (Texture *t = d ? d->texture(handle) : nullptr) t->lost = true;
}

int host_d3d_texture_set_pixels(host_d3d_device *d, uint32_t handle, const void *table) {
    Texture *t = d ? d->texture(handle) : nullptr;
    if (!t) return HOST_D3D_BAD_HANDLE;
    if (t->format != HOST_TEX_PAL8) return HOST_D3D_BAD_CALL;
    // The table holds 256 entries already in the target's pixel format: 32-bit ones are copied
    // whole, 16-bit ones widened one by one.
    if (d->target->format == HOST_PIXEL_XRGB8888) {
        std::memcpy(t->pixels, table, sizeof t->pixels);
    } else {
        const auto *p = static_cast<const uint16_t *>(table);
        for (int i = 0; i < 256; ++i) t->pixels[i] = p[i];
    }
    return HOST_D3D_OK;
}

int host_d3d_texture_set_color_key(host_d3d_device *d, uint32_t handle, uint32_t key) {
    Texture *t = d ? d->texture(handle) : nullptr;
    if (!t) return HOST_D3D_BAD_HANDLE;
    t->key = key;
    return HOST_D3D_OK;
}

uint32_t host_d3d_render_state(const host_d3d_device *d, uint32_t type) {
    return d && type < kStates ? d->states[type] : 0;
}

namespace {

// The work of one execute over borrowed pointers. The first handler to fail ends the stream, but
// states already set and triangles already drawn remain.
struct Run {
    host_d3d_device *d;
    const uint8_t *buffer;
    size_t size;
    char *error;
    size_t error_size;

    // Both values are widened to unsigned long to match the %lu in the formats; a message that
    // uses fewer ignores the rest. Long messages are cut to error_size.
    int fail(const char *format, unsigned long a = 0, unsigned long b = 0) {
        if (error && error_size) std::snprintf(error, error_size, format, a, b);
        return HOST_D3D_INVALID_BUFFER;
    }

    // The value is checked before it is stored, so a refused one leaves the previous state in
    // force.
    int set_state(uint32_t type, uint32_t value) {
        switch (type) {
        case HOST_D3D_RS_FILL_MODE:
            if (value != HOST_D3D_FILL_SOLID) return fail("the device does not draw fill mode %lu", value);
            break;
        case HOST_D3D_RS_SOURCE_BLEND:
            if (value != HOST_D3D_BLEND_ONE && value != HOST_D3D_BLEND_BOTH_SOURCE_ALPHA)
                return fail("the device does not draw source blend %lu", value);
            break;
        case HOST_D3D_RS_DEST_BLEND:
            if (value != HOST_D3D_BLEND_ZERO) return fail("the device does not draw destination blend %lu", value);
            break;
        case HOST_D3D_RS_TEXTURE_MAP_BLEND:
            if (value != HOST_D3D_TEXTURE_DECAL)
                return fail("the device does not draw texture-map blend %lu (modulate)", value);
            break;
        case HOST_D3D_RS_Z_FUNC:
            if (value != HOST_D3D_CMP_EQUAL && value != HOST_D3D_CMP_LESS_EQUAL)
                return fail("the device does not test z function %lu", value);
            break;
        case HOST_D3D_RS_TEXTURE_HANDLE:
            if (value != 0 && !d->texture(value)) return fail("texture handle %lu does not exist", value);
            break;
        default:
            // States without a case of their own are stored unexamined, as long as they fit the
            // array.
            if (type >= kStates) return fail("unknown render state %lu", type);
        }
        d->states[type] = value;
        return HOST_D3D_OK;
    }

    int triangle(const host_d3d_triangle &t) {
        const size_t n = d->processed.size();
        // Indices 0, 1 and 5 against 4 vertices fail, and the message names 5, the largest.
        if (t.v1 >= n || t.v2 >= n || t.v3 >= n)
            return fail("triangle index %lu is not below the %lu processed vertices",
                        std::max({t.v1, t.v2, t.v3}), n);
        render3d::RasterState s;
        s.target = d->target;
        s.depth = d->depth;
        const uint32_t handle = d->states[HOST_D3D_RS_TEXTURE_HANDLE];
        s.texture = handle ? d->texture(handle) : nullptr;
        // set_state checked the handle when it was stored, but the state outlives the execute and
        // the texture may have been freed since.
        if (handle && !s.texture) return fail("texture handle %lu does not exist", handle);
        s.z_enable = d->states[HOST_D3D_RS_Z_ENABLE] != 0;
        s.z_write = d->states[HOST_D3D_RS_Z_WRITE_ENABLE] != 0;
        s.z_func = d->states[HOST_D3D_RS_Z_FUNC];
        // Both states are needed: with blending enabled but the source blend still ONE, the
        // triangle is drawn opaque.
        s.translucent = d->states[HOST_D3D_RS_ALPHA_BLEND_ENABLE] != 0 &&
                        d->states[HOST_D3D_RS_SOURCE_BLEND] == HOST_D3D_BLEND_BOTH_SOURCE_ALPHA;
        render3d::raster_triangle(s, d->processed[t.v1], d->processed[t.v2], d->processed[t.v3]);
        return HOST_D3D_OK;
    }

    int process(const host_d3d_process_vertices &p, const host_d3d_execute_data &data) {
        if (p.flags != HOST_D3D_PROCESS_COPY) return fail("process-vertices flags %lu are not copy", p.flags);
        // Added in 64 bits so the sum cannot wrap: start 10 with count 5 needs at least 15
        // vertices.
        if (static_cast<uint64_t>(p.start) + p.count > data.vertex_count)
            return fail("process-vertices reaches past the %lu vertices", data.vertex_count);
        const uint64_t end = static_cast<uint64_t>(p.dest) + p.count;
        // Caps the list at 65536 vertices: destination 65530 with count 10 would end at 65540 and
        // is refused.
        if (end > 65536) return fail("process-vertices destination %lu is too far", end);
        // The list only grows within an execute, so a later copy to lower places keeps the
        // vertices above them.
        if (d->processed.size() < end) d->processed.resize(end);
        for (uint32_t i = 0; i < p.count; ++i)
            std::memcpy(&d->processed[p.dest + i],
                        buffer + data.vertex_offset + (static_cast<size_t>(p.start) + i) * sizeof(host_d3d_tlvertex),
                        sizeof(host_d3d_tlvertex));
        return HOST_D3D_OK;
    }

    int run(const host_d3d_execute_data &data) {
        if (data.size != sizeof(host_d3d_execute_data)) return fail("execute data size %lu is not 48", data.size);
        // Checks the whole vertex range once, so process() need only compare its entries with
        // vertex_count.
        if (static_cast<uint64_t>(data.vertex_offset) + uint64_t{data.vertex_count} * sizeof(host_d3d_tlvertex) >
            size)
            return fail("the %lu vertices at %lu run past the buffer", data.vertex_count, data.vertex_offset);
        const uint64_t end = static_cast<uint64_t>(data.instruction_offset) + data.instruction_length;
        if (end > size) return fail("the instructions end at %lu, past the buffer", end);
        // Unlike the states, vertices do not carry over: a triangle before any process-vertices
        // instruction fails.
        d->processed.clear();
        uint64_t at = data.instruction_offset;
        while (at < end) {
            if (end - at < sizeof(host_d3d_instruction)) return fail("an instruction header at %lu is cut off", at);
            host_d3d_instruction h;
            // Headers and entries are copied out because the stream promises no alignment.
            std::memcpy(&h, buffer + at, sizeof h);
            at += sizeof h;
            // Bytes after an exit are not looked at. A stream that simply reaches its end succeeds
            // too.
            if (h.opcode == HOST_D3D_OP_EXIT) return HOST_D3D_OK;
            size_t want = 0;
            switch (h.opcode) {
            case HOST_D3D_OP_TRIANGLE: want = sizeof(host_d3d_triangle); break;
            case HOST_D3D_OP_STATE_RENDER: want = sizeof(host_d3d_state); break;
            case HOST_D3D_OP_PROCESS_VERTICES: want = sizeof(host_d3d_process_vertices); break;
            default: return fail("opcode %lu at %lu is not one the device runs", h.opcode, at - sizeof h);
            }
            if (h.size != want) return fail("opcode %lu has entries of %lu bytes", h.opcode, h.size);
            // Checked before the first entry runs: three 8-byte entries need 24 bytes, so with 20
            // left none is executed. A count of 0 passes and does nothing.
            if (uint64_t{h.count} * want > end - at)
                return fail("the entries of the instruction at %lu run past the stream", at - sizeof h);
            // Advancing at with each entry leaves it on the next header when the loop ends.
            for (uint32_t i = 0; i < h.count; ++i, at += want) {
                int r = HOST_D3D_OK;
                if (h.opcode == HOST_D3D_OP_TRIANGLE) {
                    host_d3d_triangle t;
                    std::memcpy(&t, buffer + at, sizeof t);
                    r = triangle(t);
                } else if (h.opcode == HOST_D3D_OP_STATE_RENDER) {
                    host_d3d_state s;
                    std::memcpy(&s, buffer + at, sizeof s);
                    r = set_state(s.type, s.value);
                } else {
                    host_d3d_process_vertices p;
                    std::memcpy(&p, buffer + at, sizeof p);
                    r = process(p, data);
                }
                if (r != HOST_D3D_OK) return r;
            }
        }
        return HOST_D3D_OK;
    }
};

} // namespace

int host_d3d_execute(host_d3d_device *d, const uint8_t *buffer, size_t size, const host_d3d_execute_data *data,
                     char *error, size_t error_size) {
    // Cleared before the argument checks, so a bad call leaves an empty message and not an older
    // one.
    if (error && error_size) error[0] = 0;
    if (!d || !buffer || !data) return HOST_D3D_BAD_CALL;
    Run run{d, buffer, size, error, error_size};
    // Both locks are held for the whole stream and released in reverse order. Failures come back
    // through r, so they reach the unlocks as well.
    if (d->depth) host_depth_lock(d->depth);
    host_surface_lock(d->target);
    const int r = run.run(*data);
    host_surface_unlock(d->target);
    if (d->depth) host_depth_unlock(d->depth);
    return r;
}
