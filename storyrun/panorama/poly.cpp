// Convex polygons in doubles, for set quads on the screen.
#include "panorama/poly.h"

#include <cmath>
#include <cstring>

#include "platform/err.h"

namespace {

// Cuts, projects, moves and turns convex polygons whose vertices are rows of doubles starting with
// x, y and z. poly_clip finds which box planes are crossed and has poly_clip_plane cut at those
// alone; poly_project clips through it before dividing by z. The three turns share one angle
// reduction, and the point test reads just x and y.
constexpr int k_values = 11;
constexpr int k_most_vertices = 16;

double reduced(double angle) {
    const double turn = 2 * M_PI;
    // Truncation goes toward zero: 1.5 pi gives k = 1 and becomes -0.5 pi, but -1.5 pi gives k = 0
    // and stays. Sine and cosine come out the same either way.
    const double k = std::trunc((angle + M_PI) / turn);
    return angle - turn * k;
}

// Positive means outside. A lower bound uses side -1 and a negated limit: for x >= 2, x = 1 gives
// -1 + 2 = 1, outside.
double distance(const double *v, int32_t axis, int32_t side, double limit) { return side * v[axis] - limit; }

} // namespace

void poly_clip_plane(const ClipPolygon *in, ClipPolygon *out, int32_t axis, int32_t side, double limit) {
    out->mask = in->mask;
    // `out` must be a different polygon from `in`, whose count is still needed below.
    out->count = 0;
    if (in->count <= 0) return;
    // Starting from the last vertex makes the closing edge the first one tested.
    const double *prev = in->vertices[in->count - 1];
    double dp = distance(prev, axis, side, limit);
    for (int32_t i = 0; i < in->count; ++i) {
        const double *cur = in->vertices[i];
        const double dc = distance(cur, axis, side, limit);
        if ((dp > 0) != (dc > 0) && out->count < k_most_vertices) {
            double *n = out->vertices[out->count++];
            // The signs differ, so the divisor can't be zero. With limit 10, an edge from x = 12
            // to x = 4 has dp = 2 and dc = -6, so t = 0.25 and the new x is 10. Values outside the
            // mask become 0 in new vertices only.
            const double t = dp / (dp - dc);
            for (int k = 0; k < k_values; ++k) n[k] = (in->mask >> k & 1) ? prev[k] + t * (cur[k] - prev[k]) : 0;
        }
        // A vertex exactly on the plane is kept. The crossing point was stored before it, which
        // preserves the order round the polygon.
        if (!(dc > 0) && out->count < k_most_vertices) std::memcpy(out->vertices[out->count++], cur, sizeof(double) * k_values);
        prev = cur;
        dp = dc;
    }
}

int32_t poly_clip(ClipPolygon *p, const ClipBox *box) {
    if (p->count > 10) ERR_FATAL(0, 0);
    if (p->count <= 0) return 2;
    int32_t outside[6] = {};
    for (int32_t i = 0; i < p->count; ++i) {
        const double *v = p->vertices[i];
        // Written as a negated >= so that a NaN coordinate also counts as outside.
        outside[0] += !(v[0] >= box->x_min);
        outside[1] += v[0] > box->x_max;
        outside[2] += !(v[1] >= box->y_min);
        outside[3] += v[1] > box->y_max;
        outside[4] += !(v[2] >= box->z_min);
        outside[5] += v[2] > box->z_max;
    }
    bool any = false;
    for (int32_t n : outside) {
        // All vertices beyond one plane means nothing can remain, so no cutting is needed.
        if (n == p->count) {
            p->count = 0;
            return 2;
        }
        any = any || n > 0;
    }
    if (!any) return 0;
    const int32_t axis[6] = {0, 0, 1, 1, 2, 2}, side[6] = {-1, 1, -1, 1, -1, 1};
    const double limit[6] = {-box->x_min, box->x_max, -box->y_min, box->y_max, -box->z_min, box->z_max};
    ClipPolygon other;
    // The two buffers swap after every cut, so `from` holds the latest result.
    ClipPolygon *from = p, *to = &other;
    for (int k = 0; k < 6; ++k) {
        if (!outside[k]) continue;
        poly_clip_plane(from, to, axis[k], side[k], limit[k]);
        std::swap(from, to);
        // A polygon can miss the box without lying wholly beyond any single plane; it then runs
        // empty here.
        if (from->count == 0) {
            p->count = 0;
            return 2;
        }
    }
    // After an odd number of cuts the result sits in the local buffer and must be copied back.
    if (from != p) {
        p->count = from->count;
        p->mask = from->mask;
        std::memcpy(p->vertices, from->vertices, sizeof(double) * k_values * static_cast<size_t>(from->count));
    }
    return 1;
}

void poly_project(ClipPolygon *p, double d) {
    // Only z has a real bound; keeping z >= 1 protects the division below. With d = 400, x = 3 and
    // z = 6 give 200.
    const ClipBox box{-POLY_HUGE, -POLY_HUGE, 1.0, POLY_HUGE, POLY_HUGE, POLY_HUGE};
    if (poly_clip(p, &box) == 2) return;
    for (int32_t i = 0; i < p->count; ++i) {
        double *v = p->vertices[i];
        v[0] = d * (v[0] / v[2]);
        v[1] = d * (v[1] / v[2]);
        v[2] = 1.0;
    }
}

void poly_translate(ClipPolygon *p, const double v[3], int32_t add) {
    const double s = add ? 1.0 : -1.0;
    for (int32_t i = 0; i < p->count; ++i)
        for (int k = 0; k < 3; ++k) p->vertices[i][k] += s * v[k];
}

void poly_rotate_y(ClipPolygon *p, double angle) {
    const double a = reduced(angle), c = std::cos(a), s = std::sin(a);
    for (int32_t i = 0; i < p->count; ++i) {
        double *v = p->vertices[i];
        // Both results are computed before either is stored, since each needs the old x and z. A
        // quarter turn takes +z to +x.
        const double z = c * v[2] - s * v[0], x = s * v[2] + c * v[0];
        v[2] = z;
        v[0] = x;
    }
}

void poly_rotate_x(ClipPolygon *p, double angle) {
    const double a = reduced(angle), c = std::cos(a), s = std::sin(a);
    for (int32_t i = 0; i < p->count; ++i) {
        double *v = p->vertices[i];
        const double z = c * v[2] - s * v[1], y = c * v[1] + s * v[2];
        v[2] = z;
        v[1] = y;
    }
}

void poly_rotate_z(ClipPolygon *p, double angle) {
    const double a = reduced(angle), c = std::cos(a), s = std::sin(a);
    for (int32_t i = 0; i < p->count; ++i) {
        double *v = p->vertices[i];
        const double y = c * v[1] + s * v[0], x = c * v[0] - s * v[1];
        v[1] = y;
        v[0] = x;
    }
}

// Quadrant winding: the quadrants of the vertices around the point turn
// once round it (a sum of 4 or -4) when it lies inside.
int16_t poly_contains_point(const ClipPolygon *poly, Point pt) {
    if (!poly || poly->count < 1 || poly->count > k_most_vertices) return 0;
    const double a = pt.h, b = pt.v;
    auto quadrant = [&](int32_t i) {
        const double x = poly->vertices[i][0], y = poly->vertices[i][1];
        // Quadrants run 0 to 3 counter-clockwise with y up; points level with the centre fall on
        // the lower or left side.
        if (x > a) return y > b ? 0 : 3;
        return y > b ? 1 : 2;
    };
    int32_t prev = quadrant(0);
    int16_t sum = 0;
    for (int32_t i = 0; i < poly->count; ++i) {
        const int32_t j = (i + 1) % poly->count;
        const int32_t q = quadrant(j);
        int32_t step = q - prev;
        // A step between quadrants 3 and 0 is one quadrant, not three.
        if (step == 3) step = -1;
        else if (step == -3) step = 1;
        else if (step == 2 || step == -2) {
            const double xp = poly->vertices[i][0], yp = poly->vertices[i][1];
            const double x = poly->vertices[j][0], y = poly->vertices[j][1];
            // An edge between opposite quadrants may pass on either side of the point. Its x at
            // height b decides: right of the point reverses the step. The y values differ here, so
            // the division holds.
            if (x - (xp - x) / (yp - y) * (y - b) > a) step = -step;
        }
        sum = static_cast<int16_t>(sum + step);
        prev = q;
    }
    return sum == 4 || sum == -4 ? 1 : 0;
}
