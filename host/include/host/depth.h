#pragma once
// 16-bit depth buffers of 3D drawing: one uint16 per pixel, 0 nearest,
// 0xFFFF farthest. Drawn into under the buffer's lock like a surface.
#include <cstdint>

#include "host/surface.h"

typedef struct host_depth_buffer {
    int width, height;
    int pitch;          // bytes from one row to the next
    uint16_t *pixels;
    void *internal;
} host_depth_buffer;

enum { HOST_DEPTH_FAR = 0xFFFF };

// A buffer filled with the far value; null when a side is not positive or
// too large, or the memory cannot be had.
host_depth_buffer *host_depth_create(int width, int height);
void host_depth_destroy(host_depth_buffer *d);
void host_depth_lock(host_depth_buffer *d);
void host_depth_unlock(host_depth_buffer *d);
// Fills r (clipped to the buffer) with value.
void host_depth_fill(host_depth_buffer *d, const host_rect *r, uint16_t value);
// The value at (x, y); HOST_DEPTH_FAR outside the buffer.
uint16_t host_depth_get(const host_depth_buffer *d, int x, int y);
