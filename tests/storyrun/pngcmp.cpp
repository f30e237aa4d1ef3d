// Compares two PNG files pixel by pixel (alpha ignored); exit status 0 when
// they are equal, 1 with the first difference on stderr.
#include <cstdio>

#include "host/surface.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pngcmp A.png B.png\n");
        return 2;
    }
    host_surface *a = host_png_read(argv[1]);
    host_surface *b = host_png_read(argv[2]);
    int status = 0;
    if (!a || !b) {
        status = 2;
    } else if (a->width != b->width || a->height != b->height) {
        std::fprintf(stderr, "sizes differ: %dx%d and %dx%d\n", a->width, a->height, b->width, b->height);
        status = 1;
    } else {
        for (int y = 0; y < a->height && !status; ++y)
            for (int x = 0; x < a->width && !status; ++x) {
                uint32_t pa = host_surface_get_rgb(a, x, y), pb = host_surface_get_rgb(b, x, y);
                if (pa != pb) {
                    std::fprintf(stderr, "pixel %d,%d differs: %06x and %06x\n", x, y, pa, pb);
                    status = 1;
                }
            }
    }
    host_surface_destroy(a);
    host_surface_destroy(b);
    return status;
}
