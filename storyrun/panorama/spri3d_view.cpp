// The 3D sprite view: opening and closing, the camera, the placement of an
// object and the mapping of a stage point onto the placed sprite.
#include <cmath>
#include <cstring>

#include "panorama/spri3d.h"
#include "platform/err.h"

namespace {

constexpr double k_turn = 6.283185307179586;
// A quarter turn is 4194304 angle units.
constexpr double k_units_per_turn = 16777216.0;

double radians(int32_t angle) { return angle * k_turn / k_units_per_turn; }

int16_t to_int16(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return static_cast<int16_t>(v);
}

} // namespace

void spri3d_open_view(SpriteView3D *view, DrawPort *port, const Rect *stage, TextureCache *cache) {
    // This drops whatever the view held without freeing it, so a view that is still open has to be
    // closed first.
    std::memset(static_cast<void *>(view), 0, sizeof *view);
    view->port = port;
    view->cache = cache;
    view->node = -1;
    tcache_create_client(&view->client, cache, SPRI3D_KEY_LENGTH);
    rend3d_create(&view->context, port);
    // The defaults are run once and hold from then on.
    rend3d_begin_scene(port);
    rend3d_lock(&view->context);
    rend3d_set_default_states(&view->context);
    rend3d_flush(&view->context);
    rend3d_end_scene(port);
    spri3d_set_stage_rect(view, stage);
    int32_t video = 0, local = 0;
    tex3d_query_memory(port, &video, &local);
    if (video != 0 || local != 0) err_fatal(ERR_LOGIC, 0, "spri3d", 36);
    if (!pdra_new_bitmap(&view->work, SPRI3D_WORK_WIDTH, SPRI3D_WORK_HEIGHT)) err_fatal(ERR_MEMORY, 0, "spri3d", 40);
    std::memset(view->work.pixels, 0, static_cast<size_t>(view->work.stride) * SPRI3D_WORK_HEIGHT);
}

void spri3d_set_stage_rect(SpriteView3D *view, const Rect *stage) {
    // An empty or inverted rect leaves the previous geometry in place and keeps a zero height out
    // of the aspect division. For 0..640 by 0..480 the half sizes and the centre are 320 and 240,
    // and the aspect is 4/3.
    if (stage->right <= stage->left || stage->bottom <= stage->top) return;
    const float left = stage->left, right = stage->right, top = stage->top, bottom = stage->bottom;
    view->half_width = (right - left) / 2;
    view->half_height = (bottom - top) / 2;
    view->centre_x = (left + right) / 2;
    view->centre_y = (top + bottom) / 2;
    view->aspect = (right - left) / (bottom - top);
}

void spri3d_close_view(SpriteView3D *view) {
    tcache_free_client(&view->client);
    rend3d_free(&view->context);
    pdra_free_bitmap(&view->work);
    view->port = nullptr;
}

// Set the stage rect before the camera, since the aspect is baked into the matrix here, and the
// camera before an object, since spri3d_place_object uses the eye and far distance stored here.
// fov is in radians.
void spri3d_set_camera(SpriteView3D *view, const PlacementBlock *eye, int32_t far_distance, double fov) {
    view->eye[0] = eye->x, view->eye[1] = eye->y, view->eye[2] = eye->z;
    view->far_distance = far_distance;
    view->fov = fov;
    const double h = radians(eye->heading), p = radians(eye->pitch), r = radians(eye->roll);
    const double sH = std::sin(h), cH = std::cos(h), sP = std::sin(p), cP = std::cos(p), sR = std::sin(r),
                 cR = std::cos(r);
    const double t = std::tan(fov / 2), a = view->aspect, f = far_distance;
    // D points along the view, S to its right and U up. With all angles 0 they are (1, 0, 0), (0,
    // -1, 0) and (0, 0, 1).
    const double D[3] = {cP * cH, cP * sH, sP};
    const double S[3] = {sP * cH * sR + cR * sH, sH * sR * sP - cH * cR, -sR * cP};
    const double U[3] = {sR * sH - sP * cH * cR, -cH * sR - cR * sP * sH, cR * cP};
    for (int i = 0; i < 3; ++i) {
        view->view[0][i] = static_cast<float>(S[i] / t);
        view->view[1][i] = static_cast<float>(U[i] * a / t);
        view->view[2][i] = static_cast<float>(D[i] / f);
        // With the 1 in its last column this row yields the distance along the view plus one, the
        // divisor of the projection. It stays unscaled because spri3d_project_point reads D back
        // from it.
        view->view[3][i] = static_cast<float>(D[i]);
    }
    // The matrix has no translation because spri3d_place_object already subtracts the eye from the
    // object's position.
    view->view[0][3] = view->view[1][3] = view->view[2][3] = 0;
    view->view[3][3] = 1;
    spri3d_mat4_inverse(view->view, view->inverse_view);
}

void spri3d_place_object(SpriteView3D *view, const PlacementBlock *object, int32_t scale, int16_t height,
                         int16_t width, Point hot, int32_t radius) {
    const double a0 = radians(object->heading), a1 = radians(object->pitch), a2 = radians(object->roll);
    const double s0 = std::sin(a0), c0 = std::cos(a0), s1 = std::sin(a1), c1 = std::cos(a1), s2 = std::sin(a2),
                 c2 = std::cos(a2);
    const double s = scale / 1000.0;
    // Columns 0 and 1 are the steps in space for one sprite pixel right and down; column 2 is the
    // plane's unit normal and is not scaled. With all angles 0 and scale 1000 they are (0, -1, 0),
    // (0, 0, -1) and (1, 0, 0).
    const double rows[3][3] = {
        {(c2 * s0 + s1 * c0 * s2) * s, (s2 * s0 - s1 * c0 * c2) * s, c1 * c0},
        {(s2 * s1 * s0 - c0 * c2) * s, -(c2 * s1 * s0 + c0 * s2) * s, c1 * s0},
        {c1 * s2 * s, -c2 * c1 * s, -s1},
    };
    float m[4][4] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) view->placement[r][c] = m[r][c] = static_cast<float>(rows[r][c]);
    m[3][3] = 1;
    float inverse[4][4];
    spri3d_mat4_inverse(m, inverse);
    spri3d_mat4_upper3x3(inverse, view->inverse_placement);
    view->radius_over_far =
        view->far_distance != 0 ? static_cast<float>(static_cast<double>(radius) / view->far_distance) : 0.0f;
    view->size_height = height;
    view->size_width = width;
    view->hot = hot;
    // The subtraction is done unsigned so that coordinates far apart wrap around instead of
    // overflowing a signed integer, which is undefined.
    view->relative[0] = static_cast<int32_t>(static_cast<uint32_t>(object->x) - static_cast<uint32_t>(view->eye[0]));
    view->relative[1] = static_cast<int32_t>(static_cast<uint32_t>(object->y) - static_cast<uint32_t>(view->eye[1]));
    view->relative[2] = static_cast<int32_t>(static_cast<uint32_t>(object->z) - static_cast<uint32_t>(view->eye[2]));
}

// The half pixel aims at the pixel's centre, and y is flipped because v grows downwards. On a
// stage 640 wide starting at 0, h = 0 gives about -0.998 and h = 639 about 0.998.
void spri3d_point_direction(const SpriteView3D *view, Point p, float *x, float *y) {
    *x = (static_cast<float>(p.h) + 0.5f - view->centre_x) / view->half_width;
    *y = (view->centre_y - static_cast<float>(p.v) - 0.5f) / view->half_height;
}

int16_t spri3d_project_point(SpriteView3D *view, Point stage_point, Point *sprite_point, int32_t *depth) {
    float x = 0, y = 0;
    spri3d_point_direction(view, stage_point, &x, &y);
    const float far_inverse = view->far_distance != 0 ? 1.0f / static_cast<float>(view->far_distance) : 0.0f;
    // The third entry asks for the point at distance 1 along the view, so q advances exactly one
    // unit along D and t below counts view distance.
    const float in[4] = {x, y, far_inverse, 1.0f};
    float q[4];
    spri3d_mat4_mul_vec4(view->inverse_view, in, q);
    // The projection divides by the distance along the view plus one, so
    // the points drawn at (x, y) lie on the line through the point one unit
    // behind the eye, along q. Starting the ray there makes the hit the
    // sprite point drawn under the stage point, at any field of view.
    const double D[3] = {view->view[3][0], view->view[3][1], view->view[3][2]};
    const double n[3] = {view->placement[0][2], view->placement[1][2], view->placement[2][2]};
    // o is the object's position seen from the ray's start, one unit behind the eye, hence the
    // added D.
    const double o[3] = {static_cast<double>(view->relative[0]) + D[0], static_cast<double>(view->relative[1]) + D[1],
                         static_cast<double>(view->relative[2]) + D[2]};
    const double nq = n[0] * q[0] + n[1] * q[1] + n[2] * q[2];
    // The division comes before the test for nq == 0: in floating point it gives an infinity or
    // NaN, which the check below turns into a miss.
    const double t = (n[0] * o[0] + n[1] * o[1] + n[2] * o[2]) / nq;
    double L[3];
    for (int i = 0; i < 3; ++i) L[i] = q[i] * t - o[i];
    // L is the hit relative to the hot spot. Rows 0 and 1 of the inverse turn it into pixels right
    // and down; row 2 would only give the offset from the plane.
    const double h = view->hot.h + (view->inverse_placement[0][0] * L[0] + view->inverse_placement[0][1] * L[1] +
                                    view->inverse_placement[0][2] * L[2]);
    const double v = view->hot.v + (view->inverse_placement[1][0] * L[0] + view->inverse_placement[1][1] * L[1] +
                                    view->inverse_placement[1][2] * L[2]);
    // A ray along the sprite's plane, or a hit whose numbers do not fit,
    // misses: no depth, and a point outside any sprite.
    if (nq == 0 || !std::isfinite(t) || !std::isfinite(h) || !std::isfinite(v) || std::fabs(t) >= 2147483647.0 ||
        std::fabs(h) >= 32767.0 || std::fabs(v) >= 32767.0) {
        *depth = SPRI3D_NO_DEPTH;
        *sprite_point = Point{-32768, -32768};
        return 0;
    }
    *depth = spri3d_to_int32(t - 1);   // along the view from the eye
    *sprite_point = Point{to_int16(v), to_int16(h)};
    // A result of 1 says only that the plane was hit at numbers that fit. Neither the sprite's
    // size nor the sign of the depth is tested here.
    return 1;
}
