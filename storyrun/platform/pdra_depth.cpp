// 3D ports: depth buffer, software device and viewport records.
#include "platform/pdra_depth.h"

#include <atomic>

#include "host/depth.h"
#include "host/render3d.h"
#include "platform/err.h"
#include "platform/pdra_display.h"

namespace {
// Texture memory kind forced by a test, where PDRA_TEXTURE_NONE means no override. It is read
// once, when a port's device is made, so a later change leaves existing ports as they are.
std::atomic<uint32_t> g_test_texture_memory{PDRA_TEXTURE_NONE};
}

void pdra_set_test_texture_memory(uint32_t kind) { g_test_texture_memory = kind; }

// Adds a surface mode check to pdra_make_3d_device: mode 0 is a fatal stop.
void pdra_make_3d_objects(DrawPort *port) {
    if (wins_surface_mode() == 0) err_fatal(ERR_LOGIC, 0, "pdra", 4061);
    pdra_make_3d_device(port);
}

void pdra_make_3d_device(DrawPort *port) {
    // The depth buffer doubles as the mark that the 3D objects exist, so a second call does
    // nothing until pdra_release_3d_objects has cleared it.
    if (port->depth_buffer) return;
    port->depth_buffer = host_depth_create(port->width, port->height);
    if (!port->depth_buffer) err_fatal(ERR_MEMORY, 0, "pdra", 2499);
    // Null on a surface the rasterizer does not draw (8-bit): the 3D calls
    // then stop the program, while the port itself stays usable.
    host_d3d_device *renderer = host_d3d_create(port->surface, port->depth_buffer);
    port->device3d = new PdraDevice3D{0, port->depth, port->surface, port->depth_buffer, renderer};
    const uint32_t memory = g_test_texture_memory.load();
    port->texture_memory = memory != PDRA_TEXTURE_NONE ? memory : PDRA_TEXTURE_SYSTEM_MEMORY;
    const float w = static_cast<float>(port->width), h = static_cast<float>(port->height);
    // The viewport covers the whole port; a 640 by 480 port gets 320 and 240 as its half sizes.
    port->viewport = new PdraViewport{0, 0, port->width, port->height, w * 0.5f, h * 0.5f, 1.0f, 1.0f, 0.0f, 1.0f};
    port->has_3d = 1;
}

void pdra_release_3d_objects(DrawPort *port) {
    // The renderer was created on the depth buffer, so it goes first and the buffer after it. The
    // port's surface is not freed here.
    if (port->device3d) host_d3d_destroy(port->device3d->renderer);
    delete port->viewport;
    delete port->device3d;
    host_depth_destroy(port->depth_buffer);
    port->viewport = nullptr;
    port->device3d = nullptr;
    port->depth_buffer = nullptr;
    port->texture_memory = PDRA_TEXTURE_NONE;
}

ResultCode pdra_lock_depth(DrawPort *port, uint16_t **out, int32_t *pitch) {
    if (!port || !port->depth_buffer) err_fatal(ERR_LOGIC, 0, "pdra", 3028);
    // The pixel address and pitch are read under the lock; each call needs a matching
    // pdra_unlock_depth.
    host_depth_lock(port->depth_buffer);
    *out = port->depth_buffer->pixels;
    *pitch = port->depth_buffer->pitch;
    return ERR_NONE;
}

// The second argument is ignored; the port alone identifies the buffer.
void pdra_unlock_depth(DrawPort *port, void *) {
    if (!port || !port->depth_buffer) err_fatal(ERR_LOGIC, 0, "pdra", 3064);
    host_depth_unlock(port->depth_buffer);
}

void pdra_clear_depth(DrawPort *port, const Rect *r) {
    if (!port || !port->depth_buffer) err_fatal(ERR_LOGIC, 0, "pdra", 3098);
    // Turns edges into position and size: left 10, top 20, right 110, bottom 70 becomes 100 by 50
    // at (10, 20). An empty or inverted rectangle returns before the lock is taken.
    host_rect hr{r->left, r->top, r->right - r->left, r->bottom - r->top};
    if (hr.w <= 0 || hr.h <= 0) return;
    host_depth_lock(port->depth_buffer);
    host_depth_fill(port->depth_buffer, &hr, HOST_DEPTH_FAR);
    host_depth_unlock(port->depth_buffer);
}
