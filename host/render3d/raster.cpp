// The triangle rasterizer of the software 3D device. Coverage runs on
// positions snapped to 1/256 pixel in 64-bit integers, so the top-left rule
// is exact and triangles sharing an edge cover every pixel once; the
// attributes are plane equations in doubles evaluated at each pixel centre.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "internal.h"

namespace render3d {

namespace {

// Draws one front-facing triangle into a 16- or 32-bit target, with optional depth test,
// perspective-correct texture, colour key and constant alpha. raster_triangle rejects unusable
// vertices, snaps, culls, builds the edges and clamps the bounding box; fill then narrows each row
// to a span and shades its pixels. Nothing is kept between calls. fill does no bounds checks of
// its own and relies on the clamped box it is given.
constexpr int64_t kSub = 256;                 // sub-pixel steps per pixel
// At this limit a snapped coordinate is 2^30 in size, a difference at most 2^31 and one product at
// most 2^62.
constexpr double kPositionLimit = 4194304.0;  // keeps the edge products inside 64 bits

// C++ division truncates toward zero, so a negative inexact quotient is stepped down: -300 / 256
// gives -1 and becomes -2.
int64_t floor_div(int64_t a, int64_t b) {     // b > 0
    int64_t q = a / b;
    if ((a % b) != 0 && a < 0) --q;
    return q;
}
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// One edge a -> b: E(p) = (bx - ax)(py - ay) - (by - ay)(px - ax), positive
// inside for the triangles that are drawn; bias -1 makes the test strict on
// edges that are neither top nor left.
struct Edge {
    int64_t ax, ay, dx, dy, bias;
    // With the bias added, at() >= 0 is the whole inside test: zero on a top or left edge passes,
    // elsewhere E must be at least 1.
    int64_t at(int64_t px, int64_t py) const { return dx * (py - ay) - dy * (px - ax) + bias; }
};

Edge make_edge(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    Edge e{ax, ay, bx - ax, by - ay, 0};
    // Clockwise with y down, a top edge runs rightwards and a left edge upwards. Two triangles
    // sharing an edge walk it in opposite directions, so just one of them owns the pixel centres
    // on it.
    const bool top = e.dy == 0 && e.dx > 0, left = e.dy < 0;
    e.bias = (top || left) ? 0 : -1;
    return e;
}

// A linear function of the screen position.
struct Plane {
    double f0 = 0, fx = 0, fy = 0, x0 = 0, y0 = 0;
    double at(double x, double y) const { return f0 + fx * (x - x0) + fy * (y - y0); }
};

// Solves for both gradients by Cramer's rule; det must be non-zero, which fill checks first.
// Corners (0,0), (4,0), (0,4) with values 0, 1, 0 give det 16, fx = 4 / 16 = 0.25 and fy = 0.
Plane make_plane(const double x[3], const double y[3], double det, double f0, double f1, double f2) {
    Plane p;
    p.x0 = x[0];
    p.y0 = y[0];
    p.f0 = f0;
    p.fx = ((f1 - f0) * (y[2] - y[0]) - (f2 - f0) * (y[1] - y[0])) / det;
    p.fy = ((f2 - f0) * (x[1] - x[0]) - (f1 - f0) * (x[2] - x[0])) / det;
    return p;
}

int wrap_texel(double t) {
    const double f = std::floor(t * 128.0);
    // Written so that NaN fails too, as when the interpolated rhw is zero; the bound keeps the
    // cast to int64_t defined.
    if (!(std::fabs(f) < 1e15)) return 0;
    // The mask wraps in both directions: t = 1.25 gives 160 and texel 32, t = -0.25 gives -32 and
    // texel 96.
    return static_cast<int>(static_cast<int64_t>(f) & (HOST_D3D_TEXTURE_SIDE - 1));
}

uint16_t depth_value(double z) {
    if (!(z > 0)) return 0;
    if (z >= 1) return 0xFFFF;
    return static_cast<uint16_t>(z * 65535.0);
}

uint32_t blend_field(uint32_t s, uint32_t d, uint32_t a, int shift, uint32_t mask) {
    const uint32_t sf = (s >> shift) & mask, df = (d >> shift) & mask;
    // Adding 127 rounds to nearest, and the ends are exact: a = 255 returns s, a = 0 returns d.
    // For s = 31, d = 0, a = 128 the field is 4095 / 255 = 16.
    return ((sf * a + df * (255 - a) + 127) / 255) << shift;
}

uint32_t blend(host_pixel_format f, uint32_t s, uint32_t d, uint32_t a) {
    switch (f) {
    case HOST_PIXEL_RGB565:
        return blend_field(s, d, a, 11, 31) | blend_field(s, d, a, 5, 63) | blend_field(s, d, a, 0, 31);
    case HOST_PIXEL_RGB555:
        return blend_field(s, d, a, 10, 31) | blend_field(s, d, a, 5, 31) | blend_field(s, d, a, 0, 31);
    default:
        return blend_field(s, d, a, 16, 255) | blend_field(s, d, a, 8, 255) | blend_field(s, d, a, 0, 255);
    }
}

// The texel's pixel in the target's format; false when it is keyed out.
bool sample(const Texture &t, host_pixel_format target, int tx, int ty, uint32_t *out) {
    const uint8_t *p = t.texels.data() + (static_cast<size_t>(ty) * HOST_D3D_TEXTURE_SIDE + tx) * t.bytes_per_texel;
    if (t.format == HOST_TEX_PAL8) {
        if (*p == t.key) return false;
        *out = t.pixels[*p];
        return true;
    }
    uint32_t texel = 0;
    std::memcpy(&texel, p, static_cast<size_t>(t.bytes_per_texel));
    uint32_t colour_bits = 0xFFFFFF;
    if (t.format == HOST_TEX_ARGB4444) colour_bits = 0x0FFF;
    else if (t.format == HOST_TEX_ARGB1555) colour_bits = 0x7FFF;
    else if (t.format == HOST_TEX_RGB565) colour_bits = 0xFFFF;
    // Alpha bits are masked off both sides, so a texel differing from the key only in alpha is
    // keyed out as well.
    if ((texel & colour_bits) == (t.key & colour_bits)) return false;
    *out = rgb_to_target(target, texel_rgb(t.format, texel));
    return true;
}

template <typename Pixel>
void fill(const RasterState &s, const host_d3d_tlvertex *v[3], const Edge e[3], int64_t x_lo, int64_t x_hi,
          int64_t y_lo, int64_t y_hi) {
    double x[3], y[3];
    for (int i = 0; i < 3; ++i) x[i] = v[i]->sx, y[i] = v[i]->sy;
    const double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    // The planes use the unsnapped positions, so det can be zero here although the snapped area
    // was positive.
    if (det == 0 || !std::isfinite(det)) return;
    const Plane q = make_plane(x, y, det, v[0]->rhw, v[1]->rhw, v[2]->rhw);
    // u and v are not linear on the screen, but u * rhw, v * rhw and rhw are; dividing by the
    // interpolated rhw at each pixel recovers the perspective-correct coordinate.
    const Plane uq = make_plane(x, y, det, double(v[0]->tu) * v[0]->rhw, double(v[1]->tu) * v[1]->rhw,
                                double(v[2]->tu) * v[2]->rhw);
    const Plane vq = make_plane(x, y, det, double(v[0]->tv) * v[0]->rhw, double(v[1]->tv) * v[1]->rhw,
                                double(v[2]->tv) * v[2]->rhw);
    const Plane z = make_plane(x, y, det, v[0]->sz, v[1]->sz, v[2]->sz);
    const uint32_t alpha = v[0]->color >> 24;
    const host_pixel_format format = s.target->format;
    const uint32_t flat = rgb_to_target(format, v[0]->color & 0xFFFFFF);
    const bool z_test = s.z_enable && s.depth, z_write = z_test && s.z_write;
    const bool equal = s.z_func == HOST_D3D_CMP_EQUAL;

    for (int64_t py = y_lo; py <= y_hi; ++py) {
        const int64_t cy = py * kSub + kSub / 2;
        // The span of this row: every edge's function is linear in x, so each
        // bounds the pixels it admits from one side.
        int64_t lo = x_lo, hi = x_hi;
        for (int i = 0; i < 3 && lo <= hi; ++i) {
            const int64_t at_lo = e[i].at(lo * kSub + kSub / 2, cy);
            const int64_t step = -e[i].dy * kSub;
            if (step == 0) {
                if (at_lo < 0) hi = lo - 1;
            } else if (step > 0) {
                // Going right enters this edge: at_lo = -300 with step 256 skips 2 pixels, where
                // the function is 212.
                if (at_lo < 0) lo += ceil_div(-at_lo, step);
            } else {
                // Going right leaves this edge: a negative start empties the row, while at_lo =
                // 300 with step -256 admits one pixel beyond lo.
                if (at_lo < 0) hi = lo - 1;
                else hi = std::min(hi, lo + floor_div(at_lo, -step));
            }
        }
        if (lo > hi) continue;
        Pixel *row = reinterpret_cast<Pixel *>(s.target->pixels + static_cast<size_t>(py) * s.target->pitch);
        uint16_t *zrow = s.depth ? reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(s.depth->pixels) +
                                                                static_cast<size_t>(py) * s.depth->pitch)
                                 : nullptr;
        const double fy = static_cast<double>(py) + 0.5;
        for (int64_t px = lo; px <= hi; ++px) {
            const double fx = static_cast<double>(px) + 0.5;
            uint16_t zv = 0;
            if (z_test) {
                zv = depth_value(z.at(fx, fy));
                // EQUAL needs an exact match; any other z_func is treated as less-or-equal.
                if (equal ? zv != zrow[px] : zv > zrow[px]) continue;
            }
            uint32_t colour = flat;
            if (s.texture) {
                const double w = q.at(fx, fy);
                const int tx = wrap_texel(uq.at(fx, fy) / w), ty = wrap_texel(vq.at(fx, fy) / w);
                // A keyed-out texel leaves before the writes below, so neither colour nor depth
                // changes there.
                if (!sample(*s.texture, format, tx, ty, &colour)) continue;
            }
            if (s.translucent) colour = blend(format, colour, row[px], alpha);
            row[px] = static_cast<Pixel>(colour);
            if (z_write) zrow[px] = zv;
        }
    }
}

bool usable(const host_d3d_tlvertex &v) {
    return std::isfinite(v.sx) && std::isfinite(v.sy) && std::isfinite(v.sz) && std::isfinite(v.rhw) &&
           std::isfinite(v.tu) && std::isfinite(v.tv) && std::fabs(v.sx) <= kPositionLimit &&
           std::fabs(v.sy) <= kPositionLimit;
}

} // namespace

uint32_t rgb_to_target(host_pixel_format f, uint32_t rgb) {
    const uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    switch (f) {
    // Low bits are dropped, not rounded: 0xFF8040 gives fields 31, 32 and 8, that is 0xFC08.
    case HOST_PIXEL_RGB565: return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    case HOST_PIXEL_RGB555: return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    default: return rgb & 0xFFFFFF;
    }
}

uint32_t texel_rgb(int format, uint32_t t) {
    // Repeating the top bits below fills the 8-bit range: 31 becomes 255 and 16 becomes 132.
    auto five = [](uint32_t x) { return (x << 3) | (x >> 2); };
    switch (format) {
    case HOST_TEX_ARGB4444: return ((t >> 8) & 15) * 17 << 16 | ((t >> 4) & 15) * 17 << 8 | (t & 15) * 17;
    case HOST_TEX_ARGB1555: return five((t >> 10) & 31) << 16 | five((t >> 5) & 31) << 8 | five(t & 31);
    case HOST_TEX_RGB565:
        return five((t >> 11) & 31) << 16 | (((t >> 5) & 63) << 2 | ((t >> 5) & 63) >> 4) << 8 | five(t & 31);
    default: return t & 0xFFFFFF;
    }
}

void raster_triangle(const RasterState &s, const host_d3d_tlvertex &a, const host_d3d_tlvertex &b,
                     const host_d3d_tlvertex &c) {
    if (!usable(a) || !usable(b) || !usable(c)) return;
    const host_d3d_tlvertex *v[3] = {&a, &b, &c};
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = static_cast<int64_t>(std::nearbyint(static_cast<double>(v[i]->sx) * kSub));
        Y[i] = static_cast<int64_t>(std::nearbyint(static_cast<double>(v[i]->sy) * kSub));
    }
    // Clockwise on the screen (y down) is front-facing; the rest is culled.
    const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    // Zero covers triangles that collapse when snapped. A positive area is also what makes the
    // three edge functions positive inside.
    if (area <= 0) return;
    const Edge e[3] = {make_edge(X[0], Y[0], X[1], Y[1]), make_edge(X[1], Y[1], X[2], Y[2]),
                       make_edge(X[2], Y[2], X[0], Y[0])};
    const int64_t min_x = std::min({X[0], X[1], X[2]}), max_x = std::max({X[0], X[1], X[2]});
    const int64_t min_y = std::min({Y[0], Y[1], Y[2]}), max_y = std::max({Y[0], Y[1], Y[2]});
    // Pixel i has its centre at i * 256 + 128, and the box keeps only pixels whose centres lie
    // within it: min_x = 300 gives ceil(172 / 256) = 1.
    const int64_t x_lo = std::max<int64_t>(0, ceil_div(min_x - kSub / 2, kSub));
    const int64_t x_hi = std::min<int64_t>(s.target->width - 1, floor_div(max_x - kSub / 2, kSub));
    const int64_t y_lo = std::max<int64_t>(0, ceil_div(min_y - kSub / 2, kSub));
    int64_t y_hi = std::min<int64_t>(s.target->height - 1, floor_div(max_y - kSub / 2, kSub));
    // A depth buffer smaller than the target shrinks the box, even with the depth test off.
    if (s.depth) y_hi = std::min<int64_t>(y_hi, s.depth->height - 1);
    const int64_t x_hi_all = s.depth ? std::min<int64_t>(x_hi, s.depth->width - 1) : x_hi;
    if (x_lo > x_hi_all || y_lo > y_hi) return;
    if (s.target->format == HOST_PIXEL_XRGB8888) fill<uint32_t>(s, v, e, x_lo, x_hi_all, y_lo, y_hi);
    else fill<uint16_t>(s, v, e, x_lo, x_hi_all, y_lo, y_hi);
}

} // namespace render3d
