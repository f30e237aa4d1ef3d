// 3D ports, drawing side: thin calls into the software 3D device.
#include "platform/pdra_3d.h"

#include "platform/err.h"
#include "platform/pdra_depth.h"

namespace {

// Gives the renderer of a port, or stops the program when the port, its device record or the
// renderer in it is null. The last case is real: pdra_make_3d_device keeps the record even when
// host_d3d_create returns null. Each caller passes its own number as line, so the fatal report
// tells which call failed.
host_d3d_device *device_of(DrawPort *port, int32_t line) {
    if (!port || !port->device3d || !port->device3d->renderer) err_fatal(ERR_LOGIC, 0, "pdra", line);
    return port->device3d->renderer;
}

} // namespace

// Only the check in device_of happens here; the renderer it returns is dropped and the device is
// told nothing.
void pdra_3d_begin_scene(DrawPort *port) { device_of(port, 5101); }
void pdra_3d_end_scene(DrawPort *port) { device_of(port, 5102); }

// Running out of memory is the one failure handed back to the caller; any other stops the program,
// so no return follows the last call.
ResultCode pdra_3d_create_texture(DrawPort *port, int32_t format, uint32_t *handle) {
    const int r = host_d3d_texture_create(device_of(port, 5110), format, handle);
    if (r == HOST_D3D_OK) return ERR_NONE;
    if (r == HOST_D3D_OUT_OF_MEMORY) return ERR_MEMORY;
    err_fatal(ERR_LOGIC, 0, "pdra", 5114);
}

void pdra_3d_free_texture(DrawPort *port, uint32_t handle) { host_d3d_texture_free(device_of(port, 5118), handle); }

int32_t pdra_3d_lock_texture(DrawPort *port, uint32_t handle, uint8_t **texels, int32_t *pitch) {
    int p = 0;
    // A lost surface is returned like success, so the caller must test the result before it writes
    // texels. p starts at 0 to keep the pitch defined if the device sets none.
    const int r = host_d3d_texture_lock(device_of(port, 5122), handle, texels, &p);
    if (r != HOST_D3D_OK && r != HOST_D3D_SURFACE_LOST) err_fatal(ERR_LOGIC, 0, "pdra", 5124);
    *pitch = p;
    return r;
}

int32_t pdra_3d_unlock_texture(DrawPort *port, uint32_t handle) {
    const int r = host_d3d_texture_unlock(device_of(port, 5130), handle);
    if (r != HOST_D3D_OK && r != HOST_D3D_SURFACE_LOST) err_fatal(ERR_LOGIC, 0, "pdra", 5132);
    return r;
}

int32_t pdra_3d_texture_is_lost(DrawPort *port, uint32_t handle) {
    return host_d3d_texture_is_lost(device_of(port, 5137), handle);
}

int32_t pdra_3d_restore_texture(DrawPort *port, uint32_t handle) {
    // Unlike lock and unlock, the device's answer is passed on unfiltered, so a failed restore is
    // the caller's to handle.
    return host_d3d_texture_restore(device_of(port, 5141), handle);
}

void pdra_3d_set_texture_pixels(DrawPort *port, uint32_t handle, const void *table) {
    if (host_d3d_texture_set_pixels(device_of(port, 5145), handle, table) != HOST_D3D_OK)
        err_fatal(ERR_LOGIC, 0, "pdra", 5146);
}

void pdra_3d_set_color_key(DrawPort *port, uint32_t handle, uint32_t key) {
    if (host_d3d_texture_set_color_key(device_of(port, 5150), handle, key) != HOST_D3D_OK)
        err_fatal(ERR_LOGIC, 0, "pdra", 5151);
}

void pdra_3d_execute(DrawPort *port, const uint8_t *buffer, size_t size, const D3DExecuteData *data) {
    char reason[160];
    // The device's text in reason is read only when the buffer is refused.
    if (host_d3d_execute(device_of(port, 5155), buffer, size, data, reason, sizeof reason) != HOST_D3D_OK)
        err_fatal_text(ERR_LOGIC, reason, "pdra", 5157);
}
