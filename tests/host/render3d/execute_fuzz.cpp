// The 3D device's execute over any bytes: the first 48 bytes are the
// execute data, the rest the buffer. Whatever they hold, the execute checks
// the stream, draws inside the target and answers.
#include <cstring>

#include "host/render3d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static host_surface *target = host_surface_create(HOST_PIXEL_RGB565, 64, 48);
    static host_depth_buffer *depth = host_depth_create(64, 48);
    static host_d3d_device *device = [] {
        host_d3d_device *d = host_d3d_create(target, depth);
        uint32_t h = 0;
        host_d3d_texture_create(d, HOST_TEX_PAL8, &h);
        host_d3d_texture_create(d, HOST_TEX_ARGB4444, &h);
        return d;
    }();
    if (size < sizeof(host_d3d_execute_data)) return 0;
    host_d3d_execute_data ed;
    std::memcpy(&ed, data, sizeof ed);
    char error[128];
    host_d3d_execute(device, data + sizeof ed, size - sizeof ed, &ed, error, sizeof error);
    return 0;
}
