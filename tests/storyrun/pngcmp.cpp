// Compares two PNG files pixel by pixel (alpha ignored); exit status 0 when
// they are equal, 1 with the first difference on stderr. With --except
// X Y W H (one or more) the pixels of those rectangles are not compared
// (parts that are meant to differ, such as a line of text).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/surface.h"

int main(int argc, char **argv) {
    struct Rect {
        int x, y, w, h;
    };
    std::vector<Rect> except;
    int at = 3;
    while (at + 4 < argc && std::strcmp(argv[at], "--except") == 0) {
        except.push_back({std::atoi(argv[at + 1]), std::atoi(argv[at + 2]), std::atoi(argv[at + 3]), std::atoi(argv[at + 4])});
        at += 5;
    }
    if (argc < 3 || at != argc) {
        std::fprintf(stderr, "usage: pngcmp A.png B.png [--except X Y W H]...\n");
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
                bool skipped = false;
                for (const Rect &r : except) skipped = skipped || (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
                if (skipped) continue;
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
