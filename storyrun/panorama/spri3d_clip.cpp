// View-volume clipping of the placed object's polygons in homogeneous clip
// space, their submission as triangle fans, and their screen bounds.
#include <algorithm>
#include <cmath>
#include <limits>

#include "panorama/spri3d.h"

namespace {

// Carries points of the flat sprite through placement and view into clip space, cuts the polygon
// they form to the visible volume, then either queues it as triangles or measures the box it
// covers on screen. Both routes decide early from outcodes: a plane that all corners lie outside
// ends the work, and a plane that none lies outside is left out of the clipping. The outcode
// travels with its vertex and the clipper reads it instead of measuring again, so a crossing point
// gets its own before the next plane.
constexpr int32_t k_max_vertices = 16;
constexpr float k_facing_epsilon = 1.1920929e-7f;   // 2^-23

// Whether v lies outside plane k (0 left .. 6 eye).
bool outside(const ClipVertex &v, int k) {
    // A point exactly on a plane counts as outside. Crossing points lie on their plane, so
    // spri3d_edge_point has to switch that plane's test off for them.
    switch (k) {
    case 0: return v.x <= -v.w;
    case 1: return v.x >= v.w;
    case 2: return v.y <= -v.w;
    case 3: return v.y >= v.w;
    case 4: return v.z <= 0;
    case 5: return v.z >= v.w;
    default: return v.w <= 0;
    }
}

// The plane of each edge-point member (1 eye .. 7 far) and the bit each
// clips against.
constexpr int k_member_plane[8] = {-1, 6, 0, 1, 2, 3, 4, 5};

// Positive on the side that outside() calls inside, and 0 or less on the other; spri3d_edge_point
// divides by the difference of two such values.
float signed_distance(int plane, const ClipVertex &v) {
    switch (plane) {
    case 6: return v.w;
    case 0: return v.x + v.w;
    case 1: return v.w - v.x;
    case 2: return v.y + v.w;
    case 3: return v.w - v.y;
    case 4: return v.z;
    default: return v.w - v.z;
    }
}

// The edge-point member of plane k.
int member_of(int plane) { return plane == 6 ? 1 : plane + 2; }

// Runs on clipped vertices, since the division needs a w other than 0. Clip y points up and screen
// y down, so y is subtracted from the centre.
void screen_position(const SpriteView3D *view, const ClipVertex &v, float *sx, float *sy, float *rhw) {
    *rhw = 1.0f / v.w;
    *sx = v.x * *rhw * view->half_width + view->centre_x;
    *sy = view->centre_y - v.y * *rhw * view->half_height;
}

// Clips in place against the planes in mask, eye first; false when fewer
// than 3 vertices remain.
bool clip_polygon(ClipVertex *poly, int32_t *count, uint32_t mask) {
    // With the eye plane first, the later planes work on vertices whose w is no longer negative.
    static constexpr int k_order[7] = {6, 2, 3, 0, 1, 4, 5};
    ClipVertex other[k_max_vertices];
    for (int plane : k_order) {
        // Crossing points lie between existing vertices, so a plane that had no vertex outside at
        // the start gains none and can be skipped.
        if (!(mask & (1u << plane))) continue;
        int32_t n = 0;
        spri3d_clip_to_plane(plane, poly, *count, other, &n);
        for (int32_t i = 0; i < n; ++i) poly[i] = other[i];
        *count = n;
        if (n < 3) return false;
    }
    return true;
}

} // namespace

void spri3d_clip_codes(const ClipVertex *v, uint32_t *outcode) {
    // The test bits survive from the old word while the result bits are built afresh; a plane
    // whose test is off reports inside.
    uint32_t code = *outcode & SPRI3D_TEST_ALL;
    for (int k = 0; k < 7; ++k)
        if ((code & (1u << (16 + k))) && outside(*v, k)) code |= 1u << k;
    *outcode = code;
}

void spri3d_edge_point(int32_t member, ClipVertex *out, const ClipVertex *in, const ClipVertex *outv) {
    const int plane = k_member_plane[member];
    const float d_in = signed_distance(plane, *in), d_out = signed_distance(plane, *outv);
    // d_in is above 0 and d_out at most 0, so the divisor is not 0. Against the left plane with w
    // 1 at both ends, x = 0 inside and x = -3 outside give distances 1 and -2, so t = 1/3 and x =
    // -1.
    const float t = d_in / (d_in - d_out);
    out->x = in->x + (outv->x - in->x) * t;
    out->y = in->y + (outv->y - in->y) * t;
    out->z = in->z + (outv->z - in->z) * t;
    out->w = in->w + (outv->w - in->w) * t;
    out->u = in->u + (outv->u - in->u) * t;
    out->v = in->v + (outv->v - in->v) * t;
    out->spare = 0;
    uint32_t tests = (in->outcode | outv->outcode) & SPRI3D_TEST_ALL;
    // The clipped coordinate is set exactly onto its plane, where rounding could leave it slightly
    // off. The tests of that plane and its opposite go off, so neither cuts the point again.
    switch (member) {
    // With w at 0, z <= 0 is outside near and z >= 0 outside far, so both tests are switched on to
    // catch the point whatever its z.
    case 1: out->w = 0, tests = (tests & ~(1u << 22)) | (1u << 20) | (1u << 21); break;
    case 2: out->x = -out->w, tests &= ~((1u << 16) | (1u << 17)); break;
    case 3: out->x = out->w, tests &= ~((1u << 16) | (1u << 17)); break;
    case 4: out->y = -out->w, tests &= ~((1u << 18) | (1u << 19)); break;
    case 5: out->y = out->w, tests &= ~((1u << 18) | (1u << 19)); break;
    case 6: out->z = 0, tests &= ~((1u << 20) | (1u << 21)); break;
    default: out->z = out->w, tests &= ~((1u << 20) | (1u << 21)); break;
    }
    out->outcode = tests;
    spri3d_clip_codes(out, &out->outcode);
}

void spri3d_clip_to_plane(int32_t plane, const ClipVertex *in, int32_t count, ClipVertex *out, int32_t *out_count) {
    const uint32_t bit = 1u << plane;
    const int32_t member = member_of(plane);
    int32_t n = 0;
    for (int32_t i = 0; i < count && n < k_max_vertices; ++i) {
        const ClipVertex &previous = in[i == 0 ? count - 1 : i - 1], &current = in[i];
        const bool current_in = !(current.outcode & bit), previous_in = !(previous.outcode & bit);
        // The crossing is computed from the inside end to the outside end whichever way the edge
        // is walked. Cutting one corner off a triangle thus replaces one vertex by two and leaves
        // four.
        if (current_in && !previous_in) spri3d_edge_point(member, &out[n++], &current, &previous);
        if (current_in && n < k_max_vertices) out[n++] = current;
        if (!current_in && previous_in && n < k_max_vertices) spri3d_edge_point(member, &out[n++], &previous, &current);
    }
    *out_count = n;
}

void spri3d_transform(const SpriteView3D *view, int32_t px, int32_t py, int32_t pz, ClipVertex *out) {
    // Subtracting the hot spot first makes it the point the placement turns about and the one that
    // lands on relative.
    const float a[3] = {static_cast<float>(px - view->hot.h), static_cast<float>(py - view->hot.v),
                        static_cast<float>(pz)};
    float world[4];
    for (int r = 0; r < 3; ++r)
        world[r] = view->placement[r][0] * a[0] + view->placement[r][1] * a[1] + view->placement[r][2] * a[2] +
                   static_cast<float>(view->relative[r]);
    world[3] = 1.0f;
    float clip[4];
    spri3d_mat4_mul_vec4(view->view, world, clip);
    out->x = clip[0], out->y = clip[1], out->z = clip[2], out->w = clip[3];
    out->u = out->v = 0;
    out->spare = 0;
    out->outcode = SPRI3D_TEST_ALL;
    spri3d_clip_codes(out, &out->outcode);
}

void spri3d_draw_polygon(SpriteView3D *view, const PolygonVertex *vertices, int32_t count) {
    if (count < 3 || count > k_max_vertices - 7) return;   // each plane may add one vertex
    ClipVertex poly[k_max_vertices];
    uint32_t all = 0x7F, any = 0;
    for (int32_t i = 0; i < count; ++i) {
        spri3d_transform(view, vertices[i].x, vertices[i].y, vertices[i].z, &poly[i]);
        // Set after spri3d_transform, which zeroes both texture coordinates.
        poly[i].u = vertices[i].u;
        poly[i].v = vertices[i].v;
        all &= poly[i].outcode;
        any |= poly[i].outcode;
    }
    if (all & 0x7F) return;
    int32_t n = count;
    if (!clip_polygon(poly, &n, any & 0x7F)) return;
    // Checked before the polygon's first vertex, because the indices gathered below are used
    // together by the fan.
    if (rend3d_is_full(&view->context)) {
        rend3d_flush(&view->context);
        rend3d_lock(&view->context);
    }
    uint16_t index[k_max_vertices];
    for (int32_t i = 0; i < n; ++i) {
        float sx, sy, rhw;
        screen_position(view, poly[i], &sx, &sy, &rhw);
        // Depth is z itself, not z / w, and taking off radius_over_far brings the sprite nearer by
        // that amount.
        index[i] = rend3d_add_vertex(&view->context, sx, sy, poly[i].z - view->radius_over_far, rhw,
                                     view->vertex_colour, poly[i].u, poly[i].v);
    }
    // A clipped convex polygon stays convex, so a fan from vertex 0 covers it: five vertices give
    // (0,1,2), (0,2,3) and (0,3,4).
    for (int32_t i = 1; i + 1 < n; ++i) rend3d_add_triangle(&view->context, index[0], index[i], index[i + 1], 0);
}

int32_t spri3d_screen_bounds(SpriteView3D *view, int32_t low[3], int32_t high[3], int32_t *reversed,
                             int32_t *outcodes) {
    const int32_t W = view->size_width, H = view->size_height;
    const int32_t corners[4][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    ClipVertex poly[k_max_vertices];
    uint32_t all = 0x7F, any = 0;
    for (int i = 0; i < 4; ++i) {
        spri3d_transform(view, corners[i][0], corners[i][1], 0, &poly[i]);
        all &= poly[i].outcode;
        any |= poly[i].outcode;
    }
    if (all & 0x7F) return 0;
    const ClipVertex &p0 = poly[0], &p1 = poly[1], &p2 = poly[2];
    // The sign of this determinant tells which way round the corners appear, without dividing by
    // w. With w 1 and corners (-1,1), (1,1), (1,-1) it is 4; mirrored in x it is -4.
    const float f = p0.x * (p1.w * p2.y - p1.y * p2.w) - p0.y * (p1.w * p2.x - p1.x * p2.w) +
                    p0.w * (p1.y * p2.x - p1.x * p2.y);
    if (f > k_facing_epsilon) {
        *reversed = 0;
    } else if (f < k_facing_epsilon) {
        *reversed = 1;
        std::swap(poly[0], poly[1]);
        std::swap(poly[2], poly[3]);
    } else {
        return 0;
    }
    int32_t n = 4;
    // A 0 returned here leaves low, high and outcodes untouched, although reversed is already
    // written.
    if (!clip_polygon(poly, &n, any & 0x7F)) return 0;
    int32_t lo[3] = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                     std::numeric_limits<int32_t>::max()};
    int32_t hi[3] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
                     std::numeric_limits<int32_t>::min()};
    for (int32_t i = 0; i < n; ++i) {
        float sx, sy, rhw;
        screen_position(view, poly[i], &sx, &sy, &rhw);
        // The same depth as in spri3d_draw_polygon, scaled back to distance: z 0.5,
        // radius_over_far 0.125 and far_distance 8000 give 3000.
        const int32_t v[3] = {spri3d_to_int32(sx), spri3d_to_int32(sy),
                              spri3d_to_int32((static_cast<double>(poly[i].z) - view->radius_over_far) *
                                              view->far_distance)};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
    }
    for (int k = 0; k < 3; ++k) low[k] = lo[k], high[k] = hi[k];
    *outcodes = static_cast<int32_t>(any & 0x7F007F);
    return 1;
}
