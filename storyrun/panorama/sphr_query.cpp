// Questions about the panorama being shown: the colour and depth under a
// screen point and the depth range of a rectangle, both read from the image
// the last completed pass left; and where a quad of the set lands on the
// screen.
#include <algorithm>
#include <cmath>

#include "panorama/poly.h"
#include "panorama/sphr.h"
#include "panorama/sphr_draw_rows.h"

// The centre column and those right of it belong to the right half, the rest to the left, and each
// half counts its pixels outward from the centre. When false comes back, slot and pair are
// untouched.
bool sphr_pixel_at(const PanoramaView *v, Point p, const TileCacheSlot **slot, uint16_t *pair) {
    const int32_t level = sphr_shown_level(v);
    if (!level) return false;
    if (p.h < v->rect.left || p.h >= v->rect.right || p.v < v->rect.top || p.v >= v->rect.bottom) return false;
    int32_t shift = 0;
    const PanoRow *row = sphr_source_row(v, p.v - v->rect.top, level, &shift);
    const int32_t b = p.h - v->centre.h;
    const int side = b >= 0 ? 1 : 0;
    // The left half begins one column left of the centre, so b = -1 is its pixel 0. On a half row
    // b = -1 and b = -2 both give 0, and b = -3 gives 1.
    const int32_t k = side ? b >> shift : (-b - 1) >> shift;
    SphrSegmentCursor cur;
    if (!cur.start(row, side, k)) return false;
    // The left half is stored outward as well: its lowest address holds the pixel next to the
    // centre, so src[k] serves both sides.
    const uint16_t *src = side ? row->pixels : row->pixels - (v->left_count >> shift);
    *slot = cur.segment->slot;
    *pair = src[k];
    return true;
}

// The colour is the palette's own entry, not the pixel table's, so colour transforms do not show
// in it. Either output may be null.
int32_t sphr_query_point(const PanoramaView *v, uint32_t *color, Point p, int32_t *depth) {
    const TileCacheSlot *slot = nullptr;
    uint16_t pair = 0;
    if (!sphr_pixel_at(v, p, &slot, &pair)) return 0;
    if (color) *color = slot->palette[pair & 0xFF];
    if (depth) *depth = slot->depths[pair >> 8];
    return 1;
}

// Both results are SPHR_FAR when no pixel of r is shown.
void sphr_depth_range(const PanoramaView *v, const Rect *r, int32_t *nearest, int32_t *farthest) {
    int32_t lo = SPHR_FAR, hi = 0;
    bool any = false;
    sphr_each_shown_run(v, r, [&](int32_t, int32_t, int32_t, int32_t count, const TileCacheSlot *slot,
                                  const uint16_t *src, int32_t shift, int32_t first) {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t d = slot->depths[src[(first + i) >> shift] >> 8];
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        any = any || count > 0;
    });
    *nearest = any ? lo : SPHR_FAR;
    *farthest = any ? hi : SPHR_FAR;
}

int32_t sphr_project_quad(const QuadPlacement *quad, ClipPolygon *out, Point centre, const Rect *stage, double fov,
                          double heading, double pitch, double roll, double camera_x, double camera_y,
                          double camera_z) {
    // A stage 640 wide with a right angle of view gives 640 / (2 * 1) = 320.
    const double focal = (stage->right - stage->left) / (2 * std::tan(fov / 2));
    const double w = quad->width / 2.0, h = quad->height / 2.0;
    const double corners[4][2] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
    out->count = 4;
    out->mask = 7;
    for (int i = 0; i < 4; ++i) {
        for (double &x : out->vertices[i]) x = 0;
        out->vertices[i][0] = corners[i][0];
        out->vertices[i][1] = corners[i][1];
    }
    // The quad's own turns come first, while its centre is the origin. The camera's turns must
    // wait until the move has made the camera the origin.
    poly_rotate_x(out, quad->turn_x);
    poly_rotate_y(out, quad->turn_y);
    const double move[3] = {quad->x - camera_x, quad->y - camera_y, quad->z - camera_z};
    poly_translate(out, move, 1);
    poly_rotate_y(out, heading);
    poly_rotate_x(out, pitch);
    poly_rotate_z(out, roll);
    poly_project(out, focal);
    // Projection works about the origin, so the screen centre is added only after it; the clip box
    // is in stage coordinates.
    const double shift[3] = {static_cast<double>(centre.h), static_cast<double>(centre.v), 0};
    poly_translate(out, shift, 1);
    const ClipBox box{static_cast<double>(stage->left), static_cast<double>(stage->top), -POLY_HUGE,
                      static_cast<double>(stage->right - 1), static_cast<double>(stage->bottom - 1), POLY_HUGE};
    return poly_clip(out, &box);
}
