// The stage camera: its defaults, the rotation matrix, the projection of a
// world point onto the stage, the on-screen size of a sprite at a depth,
// the setters and the node quality. The first 72 bytes (what the scripts'
// getters read) are kept in 'RUNT' after every change; the radians and the
// matrix are derived from them.
#include <cmath>
#include <cstring>

#include "platform/err.h"
#include "platform/hotf.h"
#include "runt.h"
#include "runt_areas.h"
#include "view/rave_internal.h"

namespace {

// A full turn is 16777216 units, so 4194304 units come out as pi/2.
constexpr double k_turn_to_radians = 6.283185307179586 / 16777216.0;
constexpr double k_pi = 3.141592653589793;

double radians_of(int32_t turn) { return turn * k_turn_to_radians; }

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The eye: the camera moved eye advance along the view direction.
void update_eye(void) {
    // Starts again from the camera on every call, so repeated calls don't add up. Only heading and
    // pitch count. Each offset is cut to a whole number before it is added: with an advance of
    // 100, pitch 0 and a heading of a quarter turn, x gains 0 and y gains 100. The eye height is
    // left out here; rave_project_point applies it.
    RaveCamera &c = rave.cam;
    c.pub.eye = c.pub.camera;
    const double advance = c.pub.eye_advance;
    const double sp = std::sin(c.pitch), cp = std::cos(c.pitch);
    c.pub.eye.z = rave_saturate(c.pub.eye.z + static_cast<double>(rave_saturate(advance * sp)));
    c.pub.eye.x = rave_saturate(c.pub.eye.x + static_cast<double>(rave_saturate(advance * cp * std::cos(c.heading))));
    c.pub.eye.y = rave_saturate(c.pub.eye.y + static_cast<double>(rave_saturate(advance * cp * std::sin(c.heading))));
}

int16_t clamp16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// F is screen pixels per sprite unit, so a side of 100 at 0.5 gives 50. A sprite behind the camera
// has a negative f and gets 0; at depth zero f is infinite, and the cap of 4096 applies.
int16_t side_on_screen(int16_t side, double f) {
    const double v = side * f;
    if (!(v > 0)) return 0;   // negative, or not a number
    if (v > 4096) return 4096;
    return static_cast<int16_t>(v);
}

// The common end of the angle setters.
int32_t angle_changed(bool with_eye) {
    // The eye belongs to the block that rave_store_camera puts away, so it has to be recomputed
    // before that call.
    rave_update_camera_matrix();
    if (with_eye) update_eye();
    rave_store_camera();
    if (rave.road_state == 0) rave_node_camera_step();
    rave_raise_redraw_level(1);
    return 1;
}

// Returns 1 after a change. An equal value returns the road state instead, with no store and no
// redraw, and leaves the radians as they were, including those a road frame supplied through
// rave_camera_from_frame. Angles can't be set while the road state is positive.
int32_t set_angle(int32_t *turn, double *radians, int32_t value, bool with_eye) {
    if (rave.road_state > 0) ERR_FATAL(ERR_LOGIC, 0);
    if (*turn == value) return rave.road_state;
    *turn = value;
    *radians = radians_of(value);
    return angle_changed(with_eye);
}

} // namespace

// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined in C++. Values in range lose their fraction toward zero: 2.9 gives 2 and -2.9 gives
// -2.
int32_t rave_saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

void rave_store_camera(void) { runt_put_camera(&rave.cam.pub); }

// Needs rave.stage_rect to be set already, for both the centre and the focal length. A stage from
// top 20 to bottom 420 gets centre_v 220. Eye advance and eye height keep their values.
void rave_camera_defaults(void) {
    RaveCamera &c = rave.cam;
    const Rect &st = rave.stage_rect;
    c.pub.fov = RAVE_QUARTER_TURN;
    c.fov = k_pi / 2;
    c.pub.camera = PlacementBlock{};
    c.heading = c.pitch = c.roll = 0;
    c.pub.centre_v = static_cast<int16_t>(st.top + (st.bottom - st.top) / 2);
    c.pub.centre_h = static_cast<int16_t>(st.left + (st.right - st.left) / 2);
    rave_update_camera_matrix();
    update_eye();
    rave_store_camera();
}

// Builds three perpendicular unit vectors from the angles. With all angles zero, forward is +x,
// left is +y and up is +z. Position plays no part, so moving the camera doesn't require this call,
// but a new angle, field of view or stage width does.
void rave_update_camera_matrix(void) {
    RaveCamera &c = rave.cam;
    c.sh = std::sin(c.heading);
    c.ch = std::cos(c.heading);
    c.sp = std::sin(c.pitch);
    c.cp = std::cos(c.pitch);
    c.sr = std::sin(c.roll);
    c.cr = std::cos(c.roll);
    c.forward[0] = c.ch * c.cp;
    c.forward[1] = c.sh * c.cp;
    c.forward[2] = c.sp;
    c.up[0] = c.sh * c.sr - c.sp * c.ch * c.cr;
    c.up[1] = -c.ch * c.sr - c.sp * c.sh * c.cr;
    c.up[2] = c.cp * c.cr;
    c.left[0] = -c.sh * c.cr - c.sp * c.ch * c.sr;
    c.left[1] = c.ch * c.cr - c.sp * c.sh * c.sr;
    c.left[2] = c.cp * c.sr;
    const double half_width = (rave.stage_rect.right - rave.stage_rect.left) / 2;
    // The distance at which the stage's width fills the field of view: a 640-wide stage at pi/2
    // gives 320.
    c.focal = half_width / std::tan(c.fov * 0.5);
}

const StageCamera *rave_camera(void) { return &rave.cam.pub; }

// Leaves the camera-relative point in c.last, where rave_scale_at_depth picks it up. With focal
// 320, zero angles and no eye height, a point 640 ahead and 100 to the left lands 50 pixels left
// of centre, with depth 640 and distance 647. Points behind the camera are projected too; a
// negative depth tells them apart.
int32_t rave_project_point(int32_t x, int32_t y, int32_t z, Point *screen, int32_t *distance, int32_t *depth) {
    RaveCamera &c = rave.cam;
    const PlacementBlock &at = c.pub.camera;
    c.last[0] = static_cast<double>(x) - at.x;
    c.last[1] = static_cast<double>(y) - at.y;
    c.last[2] = static_cast<double>(z) - at.z - c.pub.eye_height;
    const double d = dot(c.last, c.forward), up = dot(c.last, c.up), left = dot(c.last, c.left);
    // A point level with the camera plane would divide by zero; k = 0 puts it at the stage centre.
    const double k = d == 0 ? 0 : c.focal / d;
    screen->v = clamp16(rave_saturate(c.pub.centre_v - static_cast<double>(rave_saturate(k * up))));
    screen->h = clamp16(rave_saturate(c.pub.centre_h - static_cast<double>(rave_saturate(k * left))));
    *distance = rave_saturate(std::sqrt(up * up + d * d + left * left));
    *depth = rave_saturate(d);
    return *depth;
}

// Must follow rave_project_point for the same sprite, since it lowers the point left in c.last. A
// second call without a new projection would lower it twice. Scale is in thousandths: at scale
// 1000, focal 320 and depth 640, a 100 by 200 sprite becomes 50 by 100.
void rave_scale_at_depth(int16_t width, int16_t height, int32_t offset, int32_t scale, int16_t *flip,
                         int16_t *screen_height, int16_t *screen_width) {
    RaveCamera &c = rave.cam;
    // In this range the cosine of the pitch is negative and, without roll, the up vector points
    // down, so the caller's flip is inverted rather than set.
    if (c.pitch > k_pi / 2 && c.pitch <= 3 * k_pi / 2) *flip = static_cast<int16_t>(!*flip);
    // The product is taken in 64 bits because offset times scale can exceed 32.
    const int64_t lowered = static_cast<int64_t>(offset) * scale / 1000;
    c.last[2] -= static_cast<double>(lowered);
    const double d = dot(c.last, c.forward);
    const double f = scale * c.focal / (d * 1000);
    *screen_width = side_on_screen(width, f);
    *screen_height = side_on_screen(height, f);
}

int32_t rave_set_camera_head(int32_t angle) {
    return set_angle(&rave.cam.pub.camera.heading, &rave.cam.heading, angle, true);
}
int32_t rave_set_camera_pitch(int32_t angle) {
    return set_angle(&rave.cam.pub.camera.pitch, &rave.cam.pitch, angle, true);
}
int32_t rave_set_camera_roll(int32_t angle) {
    return set_angle(&rave.cam.pub.camera.roll, &rave.cam.roll, angle, true);
}
// The eye doesn't depend on the field of view, so it isn't recomputed.
int32_t rave_set_camera_fov(int32_t angle) { return set_angle(&rave.cam.pub.fov, &rave.cam.fov, angle, false); }

int32_t rave_set_camera_position(int32_t x, int32_t y, int32_t z) {
    if (rave.road_state != RAVE_ROAD_STILL_VIEW) ERR_FATAL(ERR_LOGIC, 0);
    PlacementBlock &at = rave.cam.pub.camera;
    if (at.x == x && at.y == y && at.z == z) return rave.road_state;
    at.x = x;
    at.y = y;
    at.z = z;
    // The matrix holds only rotation and focal length, so a move leaves it valid.
    update_eye();
    rave_store_camera();
    rave_raise_redraw_level(1);
    return 1;
}

void rave_set_camera_height(int32_t height) {
    rave.cam.pub.eye_height = height;
    rave_store_camera();
}

// Also clears the eye height, so a height has to be set after this call, not before.
void rave_set_header_values(int32_t eye_advance, int32_t far_distance, int32_t further) {
    rave.cam.pub.eye_advance = eye_advance;
    rave.cam.pub.far_distance = far_distance;
    rave.cam.pub.further = further;
    rave.cam.pub.eye_height = 0;
    update_eye();
    rave_store_camera();
}

// Angles and radians both run heading, pitch, roll, field of view. The radians are taken as given,
// not derived from the turn units. No redraw is raised here.
void rave_camera_from_frame(const int32_t position[3], const int32_t angles[4], const double radians[4]) {
    RaveCamera &c = rave.cam;
    c.pub.camera = PlacementBlock{angles[0], angles[1], angles[2], position[0], position[1], position[2]};
    c.pub.fov = angles[3];
    c.heading = radians[0];
    c.pitch = radians[1];
    c.roll = radians[2];
    c.fov = radians[3];
    rave_update_camera_matrix();
    update_eye();
    rave_store_camera();
}

void rave_camera_to_position(int32_t x, int32_t y, int32_t z) {
    rave.cam.pub.camera.x = x;
    rave.cam.pub.camera.y = y;
    rave.cam.pub.camera.z = z;
    update_eye();
    rave_store_camera();
}

// The values are stored even when no node can be aimed now; the tile limit and quality then apply
// at the next rave_node_camera_step.
void rave_set_node_quality(int16_t first, int16_t tile_limit, int16_t quality) {
    int32_t *q = runt_state.panorama;
    if (q[0] == first && q[1] == tile_limit && q[2] == quality) return;
    q[0] = first;
    q[1] = tile_limit;
    q[2] = quality;
    if (rave.up && rave_set_visible() && rave.road_state == 0) {
        rave_node_camera_step();
        rave_raise_redraw_level(1);
    }
}

// A node without a panorama has no view to aim.
void rave_node_camera_step(void) {
    if (!rave.panorama) return;
    // The panorama's heading is half a turn away from the camera's.
    const PanoramaCamera camera{rave.cam.heading + k_pi, rave.cam.pitch, rave.cam.fov, 1.0, runt_state.panorama[1],
                                runt_state.panorama[2]};
    sphr_services.set_view_camera(&camera);
    ResourceId ids[RAVE_READ_AHEAD];
    const int32_t n = sphr_services.list_view_tiles(ids, RAVE_READ_AHEAD);
    rave_prefetch(ids, n);
}

int32_t rave_project_quad(ClipPolygon *out, const QuadPlacement *quad) {
    const Rect &st = rave.stage_rect;
    const Point centre{static_cast<int16_t>((st.top + st.bottom) / 2), static_cast<int16_t>((st.left + st.right) / 2)};
    const double angles[4] = {rave.cam.fov, rave.cam.heading, rave.cam.pitch, rave.cam.roll};
    const PlacementBlock &at = rave.cam.pub.camera;
    // The projector's axes differ from the world's: a camera at (10, 20, 30) is passed as (-20,
    // -30, 10). The angles above also start with the field of view, unlike those of
    // rave_camera_from_frame.
    const double position[3] = {-static_cast<double>(at.y), -static_cast<double>(at.z), static_cast<double>(at.x)};
    return sphr_services.project_quad(quad, out, centre, &st, angles, position);
}
