#pragma once
// The program's own resources, compiled in: cursor images and raw data.
//
// Cursors carry the names the programs use ("CURS.ARROW", "CURS9000", ...),
// looked up without regard to case. Raw resources are registered by the
// program at start-up under a type and a name.
#include <cstddef>
#include <cstdint>

typedef struct host_cursor_image {
    const char *name;
    int width, height;
    int hot_x, hot_y;
    const uint32_t *pixels;   // width * height, ARGB8888; alpha 0 is transparent
} host_cursor_image;

// Null when no cursor has that name.
const host_cursor_image *host_find_cursor(const char *name);
size_t host_cursor_count(void);
const host_cursor_image *host_cursor_at(size_t i);

typedef struct host_resource {
    const char *type;   // e.g. "RAW"
    const char *name;   // upper case
    const void *data;
    size_t size;
} host_resource;

// Adds resources (kept by pointer; they must stay valid).
void host_register_resources(const host_resource *list, size_t count);
// Null when there is none of that type and name (compared without regard to case).
const host_resource *host_find_resource(const char *type, const char *name);
