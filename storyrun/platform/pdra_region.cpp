// Polygon regions: the polygon is kept as it came and filled scan line by
// scan line at pixel centres with the alternate rule, so a region is exact
// at any size and costs no memory per pixel.
#include "platform/pdra_region.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/bytes.h"
#include "platform/err.h"
#include "platform/pdra_draw_internal.h"

struct PdraRegion {
    std::vector<Point> points;
    Rect bounds;
};

namespace {

const uint8_t kSolid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Calls span(y, x0, x1) for every run of pixels [x0, x1) of row y inside
// the region moved by (dh, dv) and cut to clip.
template <typename Span> void for_each_span(const PdraRegion &rg, int dh, int dv, const Rect &clip, Span span) {
    const int top = std::max<int>(rg.bounds.top + dv, clip.top), bottom = std::min<int>(rg.bounds.bottom + dv, clip.bottom);
    const size_t n = rg.points.size();
    std::vector<double> xs;
    for (int y = top; y < bottom; ++y) {
        const double cy = y - dv + 0.5;  // the row's centre in region coordinates
        xs.clear();
        for (size_t i = 0; i < n; ++i) {
            const Point a = rg.points[i], b = rg.points[(i + 1) % n];
            if ((a.v <= cy) == (b.v <= cy)) continue;
            xs.push_back(a.h + (cy - a.v) * double(b.h - a.h) / double(b.v - a.v));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            // Pixels whose centre x + 0.5 lies in [xs[i], xs[i + 1]).
            int x0 = int(std::ceil(xs[i] - 0.5)) + dh, x1 = int(std::ceil(xs[i + 1] - 0.5)) + dh;
            x0 = std::max<int>(x0, clip.left);
            x1 = std::min<int>(x1, clip.right);
            if (x0 < x1) span(y, x0, x1);
        }
    }
}

void draw(DrawPort *port, PdraRegion *region, bool invert) {
    if (!region || region->points.empty()) return;
    PdraDraw d(port);
    if (!d) return;
    host_surface *s = d.surface();
    const Rect surface = {0, 0, int16_t(s->height), int16_t(s->width)};
    const Rect clip = pdra_intersect(d.clip(), surface);
    const uint32_t fore = pdra_color_to_pixel(s->format, port->fore_colour);
    const uint32_t back = pdra_color_to_pixel(s->format, port->back_colour);
    for_each_span(*region, -port->origin.h, -port->origin.v, clip, [&](int y, int x0, int x1) {
        const Rect run = {int16_t(y), int16_t(x0), int16_t(y + 1), int16_t(x1)};
        if (invert)
            pdra_surface_invert(s, &clip, &run);
        else
            pdra_surface_brush_fill(s, &clip, &run, port->solid ? kSolid : port->pattern, fore, back, Point{0, 0},
                                    PDRA_PEN_COPY);
    });
}

} // namespace

PdraRegion *pdra_new_polygon_region(MemHandle polygon) {
    const int32_t size = polygon ? mem_handle_size(polygon) : 0;
    if (size < 2) err_fatal(ERR_LOGIC, 0, "pdra", 4652);
    const uint8_t *data = static_cast<const uint8_t *>(mem_lock_handle(polygon));
    const int32_t count = le_load_i16(data);
    if (count < 2 || int64_t(count) * 4 + 2 > size) {
        mem_unlock_handle(polygon);
        err_fatal(ERR_LOGIC, 0, "pdra", 4652);
    }
    PdraRegion *region = new PdraRegion;
    region->points.resize(size_t(count));
    int top = 32767, left = 32767, bottom = -32768, right = -32768;
    for (int32_t i = 0; i < count; ++i) {
        Point &p = region->points[size_t(i)];
        p.v = le_load_i16(data + 2 + 4 * i);
        p.h = le_load_i16(data + 4 + 4 * i);
        top = std::min<int>(top, p.v);
        bottom = std::max<int>(bottom, p.v);
        left = std::min<int>(left, p.h);
        right = std::max<int>(right, p.h);
    }
    mem_unlock_handle(polygon);
    region->bounds = Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
    return region;
}

void pdra_dispose_region(PdraRegion *region) {
    if (!region) err_fatal(ERR_LOGIC, 0, "pdra", 4660);
    delete region;
}

void pdra_region_bounds(const PdraRegion *region, Rect *out) {
    *out = region && !pdra_empty(region->bounds) ? region->bounds : Rect{0, 0, 0, 0};
}

void pdra_invert_region(DrawPort *port, PdraRegion *region) { draw(port, region, true); }
void pdra_fill_region(DrawPort *port, PdraRegion *region) { draw(port, region, false); }
