// The panorama view: opening it on a screen rectangle, its camera, the
// choice of tiles (level of detail), laying the chosen cut out in texel
// space, the per-row ray terms, and the render state machine that warps the
// image strip by strip and pass by pass.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/bytes.h"
#include "panorama/sphr.h"
#include "panorama/sphr_internal.h"
#include "platform/err.h"

namespace {

// Angles are doubles in radians throughout this code, and one whole turn is the period used by
// each wrapping helper below.
constexpr double k_two_pi = 2 * M_PI;
constexpr double k_one_degree = 0.017453292519943295;
// A little under the largest finite float, about 3.4e38, so a value capped to it in capped() stays
// finite when narrowed from double.
constexpr float k_float_cap = 3.0625412e38f;
constexpr int32_t k_work_extra = 32768;

struct Choice {
    PanoNode *node;
    int32_t priority;
};

// Brings an angle into [-pi, pi) by whole turns.
double to_half_turns(double a) {
    // Infinity and NaN have no turns to take off, so they become 0 before they can reach fmod.
    if (!std::isfinite(a)) return 0;
    a = std::fmod(a + M_PI, k_two_pi);
    // fmod keeps the sign of its first operand, so a negative remainder needs one more turn. For a
    // = 3 pi / 2, the remainder of 5 pi / 2 is pi / 2 and the result is -pi / 2.
    if (a < 0) a += k_two_pi;
    return a - M_PI;
}

// Keeps the sign: x - trunc(x / 2 pi) x 2 pi.
double whole_turns_off(double a) {
    if (!std::isfinite(a)) return 0;
    // The result lies between -2 pi and 2 pi and is not folded to half a turn. For example, -5 pi
    // is -2.5 turns, trunc gives -2, and -pi remains.
    return a - std::trunc(a / k_two_pi) * k_two_pi;
}

// Counts the nodes build_node will make from a record, itself included. A record named by two
// parents counts twice, because build_node makes a node for each mention. The two walks must
// follow the same child test and level limit, since the node array is sized from this count.
int32_t count_records(const uint8_t *d, int32_t index, int32_t level) {
    int32_t n = 1;
    // The level limit also ends the recursion when records refer back to each other.
    if (level >= SPHR_MAX_LEVEL) return n;
    const uint8_t *r = d + SPHR_RECORDS_AT + static_cast<ptrdiff_t>(index) * SPHR_RECORD_BYTES;
    for (int j = 0; j < 4; ++j) {
        const int32_t c = le_load_i32(r + 40 + 4 * j);
        if (c >= 0) n += count_records(d, c, level + 1);
    }
    return n;
}

// Takes nodes from v->nodes in the order they are visited, a parent before its children, so the
// root is entry 0 and *next ends as the node count. Child j goes in slot j, and a missing child
// leaves the null pointer written by memset.
PanoNode *build_node(PanoramaView *v, const uint8_t *d, int32_t index, PanoNode *parent, int32_t quadrant,
                     int32_t level, int32_t *next) {
    PanoNode *n = &v->nodes[(*next)++];
    std::memset(n, 0, sizeof *n);
    const uint8_t *r = d + SPHR_RECORDS_AT + static_cast<ptrdiff_t>(index) * SPHR_RECORD_BYTES;
    n->record = index;
    n->parent = parent;
    n->longitude = sphr_load_f64(r + 8);
    n->polar = sphr_load_f64(r + 16);
    n->half = sphr_load_f64(r + 24);
    n->color_tile = le_load_i32(r + 32);
    n->depth_tile = le_load_i32(r + 36);
    n->quadrant = quadrant;
    n->level = level;
    // Until a camera selects a cut, each node counts as the end of it, so sphr_find_node would
    // stop at the root.
    n->stop = 1;
    n->listed = 1;
    n->slot = sphr_blank_slot();
    n->leaf = 1;
    v->deepest = std::max(v->deepest, level);
    if (level >= SPHR_MAX_LEVEL) return n;
    for (int j = 0; j < 4; ++j) {
        const int32_t c = le_load_i32(r + 40 + 4 * j);
        if (c < 0) continue;
        n->children[j] = build_node(v, d, c, n, j, level + 1, next);
        n->leaf = 0;
    }
    return n;
}

// Asks whether the memory fits before allocating it, and reports each failure through ERR_FATAL.
// Callers use the returned pointer without testing it.
void *reserve_and_allocate(int32_t bytes) {
    int16_t fits = 0;
    if (ResultCode e = virt_reserve_memory(bytes, &fits)) ERR_FATAL(e, 0);
    if (!fits) ERR_FATAL(ERR_MEMORY, 0);
    void *p = mem_new_pointer(bytes);
    if (!p) ERR_FATAL(ERR_MEMORY, 0);
    return p;
}

struct Sizes {
    int32_t strip, last_strip, steps, image, segments, rows, half_rows;
};

// Byte sizes of the buffers shared by opening and estimating. Height 100 gives strips of 6 rows
// and a last strip of 10, the remainder being added to it. The image and the segments have 150
// rows, 100 full ones followed by 50 half ones.
Sizes work_sizes(int32_t width, int32_t height, int32_t largest_half) {
    Sizes s{};
    s.strip = std::max(2, (height / 16) & ~1);
    s.last_strip = height - 15 * s.strip;
    // Only one strip's steps exist at a time, so the room is the taller strip size times the
    // longer side, at four bytes a step.
    s.steps = largest_half * std::max(s.last_strip, s.strip) * 4;
    s.image = (3 * height / 2) * width * 2;
    s.segments = 32 * (3 * height / 2) * static_cast<int32_t>(sizeof(PanoSegment));
    s.rows = height * static_cast<int32_t>(sizeof(PanoRow));
    s.half_rows = height / 2 * static_cast<int32_t>(sizeof(PanoRow));
    return s;
}

// ---- level of detail ----

void sphere_to_camera(const PanoramaView *v, double longitude, double polar, double out[3]) {
    // Polar angle runs from 0 at one pole to pi at the other, so subtracting pi / 2 makes the
    // equator 0, with positive values towards the bottom of the screen. The heading is not applied
    // here; callers add it to the longitude first. The result has length focal, so out[0] and
    // out[1] must still be divided by out[2] for projection.
    const double e = to_half_turns(polar - M_PI / 2), lon = to_half_turns(longitude);
    const double p = to_half_turns(v->camera.pitch);
    const double f = v->focal * std::sin(e), g = v->focal * std::cos(e);
    const double x = g * std::sin(lon), q = g * std::cos(lon);
    out[0] = x;
    out[1] = f * std::cos(p) + q * std::sin(p);
    out[2] = q * std::cos(p) - f * std::sin(p);
}

// Right and bottom are outside the view, as usual for a pixel rectangle.
bool on_view(const PanoramaView *v, double sx, double sy) {
    return sx >= v->rect.left && sx < v->rect.right && sy >= v->rect.top && sy < v->rect.bottom;
}

bool corner_visible(const PanoramaView *v, const double c[3]) {
    // Written as a negated test so that NaN is rejected along with points beside or behind the
    // camera.
    if (!(c[2] > 0)) return false;
    return on_view(v, v->centre.h + v->focal * c[0] / c[2], v->centre.v + v->focal * c[1] / c[2]);
}

// Unlike on_view, a point exactly on a border gets no bit. edge_visible depends on this: an
// endpoint moved onto a border must count as inside that border, or the clipping would not settle.
int outcode(const PanoramaView *v, double x, double y) {
    int c = 0;
    if (y > v->rect.bottom) c |= 1;
    else if (y < v->rect.top) c |= 2;
    if (x > v->rect.right) c |= 4;
    else if (x < v->rect.left) c |= 8;
    return c;
}

// Tells whether a straight edge between two camera points crosses the view. The part behind the
// near plane is cut away first, because dividing by a zero or negative depth would project it to
// the wrong place; then the line is clipped against the rectangle by outcodes.
bool edge_visible(const PanoramaView *v, const double a[3], const double b[3]) {
    const double near_z = 1.0 / 65536;
    double A[3] = {a[0], a[1], a[2]}, B[3] = {b[0], b[1], b[2]};
    if (!(A[2] >= near_z) && !(B[2] >= near_z)) return false;
    auto pull = [&](double *p, const double *q) {
        const double t = (near_z - p[2]) / (q[2] - p[2]);
        for (int i = 0; i < 3; ++i) p[i] += (q[i] - p[i]) * t;
        // Set exactly, so rounding in the interpolation cannot leave a depth slightly off the
        // plane before the division.
        p[2] = near_z;
    };
    if (!(A[2] >= near_z)) pull(A, B);
    else if (!(B[2] >= near_z)) pull(B, A);
    double x0 = v->centre.h + v->focal * A[0] / A[2], y0 = v->centre.v + v->focal * A[1] / A[2];
    double x1 = v->centre.h + v->focal * B[0] / B[2], y1 = v->centre.v + v->focal * B[1] / B[2];
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
    const double top = v->rect.top, bottom = v->rect.bottom, left = v->rect.left, right = v->rect.right;
    // Each round moves one endpoint onto one border. The fixed number of rounds ends the loop even
    // if rounding keeps an endpoint just outside.
    for (int round = 0; round < 8; ++round) {
        const int c0 = outcode(v, x0, y0), c1 = outcode(v, x1, y1);
        if (!c0 && !c1) return true;
        // Both ends lie beyond the same border, so no part of the line can reach the view. Past
        // this test the two ends differ on the border being clipped, which keeps the divisors
        // below from being zero.
        if (c0 & c1) return false;
        const bool first = c0 != 0;
        const int c = first ? c0 : c1;
        double x = 0, y = 0;
        if (c & 1) {
            x = x0 + (x1 - x0) * (bottom - y0) / (y1 - y0);
            y = bottom;
        } else if (c & 2) {
            x = x0 + (x1 - x0) * (top - y0) / (y1 - y0);
            y = top;
        } else if (c & 4) {
            y = y0 + (y1 - y0) * (right - x0) / (x1 - x0);
            x = right;
        } else {
            y = y0 + (y1 - y0) * (left - x0) / (x1 - x0);
            x = left;
        }
        if (first) {
            x0 = x;
            y0 = y;
        } else {
            x1 = x;
            y1 = y;
        }
    }
    return false;
}

// Moves a by whole turns into [low, low + 2 pi) where it can.
double into_range(double a, double low) {
    // With low = 0 and a = -pi / 2, floor gives -1 and the result is 3 pi / 2.
    const double k = std::floor((a - low) / k_two_pi);
    return a - k * k_two_pi;
}

// Tests a square of longitude and polar angle, half being half its side. Corners and the two side
// edges are projected; those edges are meridians, which perspective keeps straight. The top and
// bottom edges can project as curves and are not clipped. Instead, points of the view are traced
// back to the sphere, which also finds a square so large that its corners and sides all fall
// outside the view.
bool quad_visible(const PanoramaView *v, double longitude, double polar, double half) {
    // Heading goes in here so that the square and the result of sphr_screen_to_sphere, which
    // leaves heading out, share one frame.
    const double L = longitude + v->camera.heading;
    for (double side : {-1.0, 1.0}) {
        double a[3], b[3];
        sphere_to_camera(v, L + side * half, polar - half, a);
        if (corner_visible(v, a)) return true;
        sphere_to_camera(v, L + side * half, polar + half, b);
        if (corner_visible(v, b)) return true;
        if (edge_visible(v, a, b)) return true;
    }
    // Offsets from the view centre: the four corners of the rectangle, then the top and bottom of
    // the centre column.
    const double x[6] = {static_cast<double>(v->rect.left - v->centre.h), static_cast<double>(v->rect.right - v->centre.h),
                         static_cast<double>(v->rect.left - v->centre.h), static_cast<double>(v->rect.right - v->centre.h),
                         0, 0};
    const double y[6] = {static_cast<double>(v->rect.top - v->centre.v), static_cast<double>(v->rect.top - v->centre.v),
                         static_cast<double>(v->rect.bottom - v->centre.v),
                         static_cast<double>(v->rect.bottom - v->centre.v),
                         static_cast<double>(v->rect.top - v->centre.v),
                         static_cast<double>(v->rect.bottom - v->centre.v)};
    for (int i = 0; i < 6; ++i) {
        double lon = 0, pol = 0;
        sphr_screen_to_sphere(v, x[i], y[i], &lon, &pol);
        lon = into_range(lon, L - half);
        pol = into_range(pol, polar - half);
        if (lon >= L - half && lon < L + half && pol >= polar - half && pol < polar + half) return true;
    }
    return false;
}

// Walks down from a node, linking visible children through active and listing the nodes whose
// tiles are wanted. A node with every visible quadrant covered by a child drops out of the list;
// one with a visible quadrant lacking a child stays listed beside its children, so its coarser
// tile covers the gap.
void mark_visible(PanoramaView *v, PanoNode *node, std::vector<Choice> *list) {
    for (PanoNode *&c : node->active) c = nullptr;
    const double half = node->half, polar = node->polar;
    // The polar angle where the square is widest, on its side nearest the equator. Its sine
    // shrinks the width towards the poles.
    const double a = half >= M_PI / 2 ? M_PI / 2 : polar <= M_PI / 2 ? polar + half : polar - half;
    // Estimated width on screen in pixels. With width 640, a field of view of pi / 2, and half and
    // polar both pi / 4, it is 640, so the node is split. A child touching the equator gives 320
    // and is split again; the next gives 160 and is listed.
    const double size = v->width * (2 * half * std::sin(a)) / v->camera.fov;
    int32_t e = std::isfinite(size) ? static_cast<int32_t>(std::clamp(size, -2e9, 2e9)) : 0;
    // Quality 0 halves the estimate and so stops one level sooner in many places: the 320 above
    // becomes 160.
    if (v->camera.quality == 0) e >>= 1;
    int32_t made = 0;
    bool refined = true;
    if (e > 256) {
        const double q = half / 2;
        for (int j = 0; j < 4; ++j) {
            // Bit 0 of j means the greater longitude and bit 1 the greater polar angle.
            // assign_bounds and sphr_find_node use the same numbering.
            const double lon = node->longitude + (j & 1 ? q : -q), pol = polar + (j & 2 ? q : -q);
            if (!quad_visible(v, lon, pol, q)) continue;
            if (!node->children[j]) {
                refined = false;
                continue;
            }
            node->active[j] = node->children[j];
            mark_visible(v, node->children[j], list);
            ++made;
        }
        // A node none of whose quadrants passed the test is shown itself
        // rather than left without a tile.
        if (refined && made > 0) {
            node->listed = 0;
            node->stop = 0;
            return;
        }
    }
    list->push_back({node, sphr_tile_priority(v, node)});
    node->listed = 1;
    // A node can be listed and still have active children, so stop depends only on whether a child
    // was linked.
    node->stop = made == 0;
}

// Highest priority first. The stable sort keeps equal priorities in their existing order, so the
// same camera gives the same choice.
void sort_choices(std::vector<Choice> *list) {
    std::stable_sort(list->begin(), list->end(), [](const Choice &a, const Choice &b) { return a.priority > b.priority; });
}

// Fits the cut to the tile limit by trading the least important tile for its parent, which covers
// the same area more coarsely. Take four listed siblings a, b, c, d, a limit of 3 and a parent
// that outranks them: d is replaced by the parent, leaving four entries, then c is simply dropped
// because the parent is already listed.
void select_tiles(PanoramaView *v) {
    std::vector<Choice> list;
    mark_visible(v, v->root, &list);
    sort_choices(&list);
    // sphr_set_view_camera keeps the limit at 1 or more, so the list is never emptied.
    const size_t limit = static_cast<size_t>(v->camera.tile_limit);
    while (list.size() > limit) {
        const Choice last = list.back();
        PanoNode *parent = last.node->parent;
        if (!parent) {
            // The root ranks last only when the stored angles make a
            // child look larger than the sphere: the root alone then.
            for (PanoNode *&c : v->root->active) c = nullptr;
            v->root->listed = 1;
            v->root->stop = 1;
            list.assign(1, Choice{v->root, last.priority});
            break;
        }
        // Unlinking the child makes sphr_find_node stop at the parent for that quadrant.
        parent->active[last.node->quadrant] = nullptr;
        parent->stop = 1;
        for (PanoNode *c : parent->active)
            if (c) parent->stop = 0;
        last.node->listed = 0;
        if (parent->listed) {
            list.pop_back();
            continue;
        }
        parent->listed = 1;
        // The length is unchanged here, but the entry has moved one level up, so the loop still
        // comes to an end.
        list.back() = {parent, sphr_tile_priority(v, parent)};
        sort_choices(&list);
    }
    v->tile_count = static_cast<int32_t>(std::min(list.size(), static_cast<size_t>(SPHR_TILE_LIST)));
    for (int32_t i = 0; i < v->tile_count; ++i) v->tiles[i] = list[static_cast<size_t>(i)].node;
}

// Number of levels below the node along its longest chain of active children, 0 when it has none.
int32_t cut_depth(const PanoNode *node) {
    int32_t d = 0;
    for (const PanoNode *c : node->active)
        if (c) d = std::max(d, 1 + cut_depth(c));
    return d;
}

// Places the cut in texel space, halving the square at each level. With depth 2 the root's half is
// 512, its children's 256 and the deepest nodes' 128, so a tile at the deepest level spans 256
// texels whatever the depth.
void assign_bounds(PanoNode *node, int32_t cx, int32_t cy, int32_t half, int32_t levels) {
    node->centre_x = cx;
    node->centre_y = cy;
    node->half_texels = half;
    node->levels_below = levels;
    node->left = cx - half;
    node->top = cy - half;
    if (node->stop || levels == 0) return;
    const int32_t h = half / 2;
    const int32_t dx[4] = {-h, h, -h, h}, dy[4] = {-h, -h, h, h};
    for (int j = 0; j < 4; ++j)
        if (node->active[j]) assign_bounds(node->active[j], cx + dx[j], cy + dy[j], h, levels - 1);
}

float capped(double x) { return static_cast<float>(std::min(std::fabs(x), static_cast<double>(k_float_cap))); }

// Works out the parts of a row's ray that do not depend on the column: h is vertical, g is
// horizontal and forward, as in sphr_screen_to_sphere. The squared tangent of the angle from the
// pole at column offset x is then g2h2 + x * x * inv_h2.
void fill_row(PanoramaView *v, PanoRow *row, double y, bool full) {
    const double p = v->camera.pitch;
    row->h = v->focal * std::sin(-p) + y * std::cos(-p);
    row->g = v->focal * std::cos(-p) - y * std::sin(-p);
    // A half row doubles the scale because one of its steps spans two screen pixels. Where g or h
    // is zero the division gives infinity, which capped() turns into the largest allowed float.
    row->lon_scale = capped((full ? 1.0 : 2.0) / std::fabs(row->g));
    row->g2h2 = capped(row->g * row->g / (row->h * row->h));
    row->inv_h2 = capped(1.0 / (row->h * row->h));
    const int32_t last = v->w / 2 - 1;
    const float *tan2 = sphr_tan2_table(v->table_index);
    // First guess at the table entry, a quarter turn being w / 2 entries. With w = 512 and g equal
    // to h, the angle is pi / 4 and the guess 128. The loop then only moves up, to the first entry
    // above g2h2 or the last one.
    const double start = std::atan(std::fabs(row->g / row->h)) * v->w / M_PI;
    int32_t i = std::isfinite(start) ? static_cast<int32_t>(std::clamp(start, 0.0, static_cast<double>(last))) : last;
    while (i < last && !(row->g2h2 < tan2[i])) ++i;
    row->polar_index = i;
}

void setup_rows(PanoramaView *v) {
    const int32_t height = v->rect.bottom - v->rect.top;
    for (int32_t k = 0; k < height; ++k) {
        // The 0.5 samples the middle of the pixel row.
        const double y = (v->rect.top + k - v->centre.v + 0.5) * v->camera.vertical_scale;
        fill_row(v, &v->rows[k], y, true);
    }
    for (int32_t k = 0; k < height / 2; ++k) {
        // A half row stands for two screen rows and is sampled on the line between them. With top
        // 0 and centre 50, half row 0 gets -49, between -49.5 and -48.5 of the two full rows.
        const double y = (v->rect.top + 2 * k - v->centre.v + 1) * v->camera.vertical_scale;
        fill_row(v, &v->half_rows[k], y, false);
    }
}

// Selection must come first: the depth is read from the active links, the texel scale from the
// depth, and both bounds and rows from that scale. Setting phase 1 and level 0 restarts rendering
// from the first pass.
void relayout(PanoramaView *v) {
    select_tiles(v);
    v->phase = 1;
    v->level = 0;
    int32_t d = 0;
    for (const PanoNode *c : v->root->active)
        if (c) d = std::max(d, cut_depth(c) + 1);
    v->depth = d;
    v->table_index = d + 7;
    v->w = 1 << (d + 7);
    // A whole turn is 2 w texels. With w = 512, heading pi / 2 gives 768 and heading 0 gives 1024;
    // the value is not wrapped here.
    v->centre_texel = static_cast<int32_t>((k_two_pi - v->camera.heading) * 2 * v->w / k_two_pi);
    assign_bounds(v->root, v->w, v->w, v->w, d);
    setup_rows(v);
}

// The rows a pass draws in the current strip: half rows, even, odd or all.
template <class F> void strip_rows(PanoramaView *v, F each) {
    // Each strip has an even number of rows, so count / 2 pairs cover it. Passes 2 and 3 together
    // draw what pass 4 draws at once.
    const int32_t first = v->strip_first[v->strip], count = v->strip_rows[v->strip];
    switch (v->pass) {
    case 1:
        for (int32_t i = 0; i < count / 2; ++i) each(&v->half_rows[first / 2 + i], 0, i);
        break;
    case 2:
        for (int32_t i = 0; i < count / 2; ++i) each(&v->rows[first + 2 * i], 1, 2 * i);
        break;
    case 3:
        for (int32_t i = 0; i < count / 2; ++i) each(&v->rows[first + 2 * i + 1], 1, 2 * i + 1);
        break;
    default:
        for (int32_t i = 0; i < count; ++i) each(&v->rows[first + i], 1, i);
        break;
    }
}

} // namespace

void sphr_screen_to_sphere(const PanoramaView *v, double x, double y, double *longitude, double *polar) {
    // The inverse of sphere_to_camera, taking offsets from the view centre. The centre itself
    // gives polar pi / 2 - pitch, and the longitude is relative to the heading.
    const double p = v->camera.pitch;
    const double g = v->focal * std::cos(-p) - y * std::sin(-p), h = v->focal * std::sin(-p) + y * std::cos(-p);
    *polar = std::atan2(h, std::sqrt(g * g + x * x)) + M_PI / 2;
    *longitude = std::atan2(x, g);
}

void sphr_sphere_to_camera(const PanoramaView *v, double longitude, double polar, double out[3]) {
    sphere_to_camera(v, longitude, polar, out);
}

// Ranks mainly by the solid angle of the tile, then by how near its centre is to the heading. The
// difference of two polar caps is the area of a band, and c / pi is the tile's share of it. For c
// = p = pi / 4, d is pi / 2, an eighth of the sphere.
int32_t sphr_tile_priority(const PanoramaView *v, const PanoNode *node) {
    const double c = node->half, p = node->polar;
    double d;
    if (c >= M_PI) d = 8 * M_PI;
    else if (c >= M_PI / 2) d = 2 * M_PI;
    else
        d = c * std::fabs(k_two_pi * (1 - std::sin(std::fabs(p - c - M_PI / 2))) -
                          k_two_pi * (1 - std::sin(std::fabs(p + c - M_PI / 2)))) / M_PI;
    const double b = to_half_turns(node->longitude + v->camera.heading);
    // The heading term adds at most about 65536, so it mostly decides between tiles of nearly
    // equal size. A root straight ahead scores about 2147418111 + 65536, just at the top of the
    // int32_t range.
    const double value = d * 85443051.8126776 + (M_PI - std::fabs(b)) * 20860.756700940907;
    if (!std::isfinite(value)) return 0;
    return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

// No centre is known here, so half the width stands in for the longer side; sphr_open_view uses
// the real one. The node array depends on the panorama and is not in the sum.
int32_t sphr_view_bytes(const Rect *r) {
    const int32_t width = std::max(0, r->right - r->left), height = std::max(0, r->bottom - r->top);
    const Sizes s = work_sizes(width, height, width / 2);
    const int64_t sum = int64_t{s.steps} + s.image + s.segments + s.rows + s.half_rows + k_work_extra;
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

void sphr_open_view(PanoramaView *v, VirtualFile *file, MemHandle panorama, const Rect *view, Point centre,
                    ColorTransformNode parent, int32_t near_depth, int32_t far_depth) {
    std::memset(v, 0, sizeof *v);
    const uint8_t *d = static_cast<const uint8_t *>(mem_lock_handle(panorama));
    if (mem_handle_size(panorama) < SPHR_RECORDS_AT || le_load_i32(d + 24) == 0) ERR_FATAL(ERR_BAD_FILE_TYPE, 0);
    Rect r = *view;
    // An even width and height let rows pair up for the half-size and interlaced passes.
    if ((r.right - r.left) & 1) --r.right;
    if ((r.bottom - r.top) & 1) --r.bottom;
    const int32_t height = r.bottom - r.top;
    const int32_t s = (height / 16) & ~1;
    // Sixteen strips of at least two rows need a height of 32 or more.
    if (s < 2) ERR_FATAL(ERR_LOGIC, 0);
    if ((height - 16 * s) & 1) ERR_FATAL(ERR_LOGIC, 0);
    const int32_t root = le_load_i32(d + 32);
    const int32_t count = count_records(d, root, 0);
    v->nodes = static_cast<PanoNode *>(reserve_and_allocate(count * static_cast<int32_t>(sizeof(PanoNode))));
    v->file = file;
    v->parent = parent;
    v->near_depth = near_depth;
    v->far_depth = far_depth;
    // Makes the number of columns left of the centre even. The width is even too, so the right
    // side follows, and clamping to either border keeps this true.
    if ((centre.h - r.left) & 1) --centre.h;
    centre.h = std::clamp(centre.h, r.left, r.right);
    centre.v = std::clamp(centre.v, r.top, r.bottom);
    v->rect = r;
    v->centre = centre;
    v->left_count = centre.h - r.left;
    v->right_count = r.right - centre.h;
    v->largest_half = std::max(v->left_count, v->right_count);
    v->width = r.right - r.left;
    int32_t next = 0;
    v->deepest = 0;
    v->root = build_node(v, d, root, nullptr, -1, 0, &next);
    v->node_count = next;
    mem_unlock_handle(panorama);
    // A negative depth means no camera has been laid out yet. It forces the first
    // sphr_set_view_camera to lay out the view and makes sphr_layout_view do nothing before that.
    v->depth = -1;
    v->phase = 0;
    v->pass = 0;
    v->camera.heading = -M_PI;
    for (int k = 0; k < SPHR_STRIPS; ++k) {
        v->strip_first[k] = k * s;
        v->strip_rows[k] = s;
    }
    // The last strip takes the leftover rows: 4 at height 100, making 10, which must agree with
    // last_strip in work_sizes. Both places write the 16 strips as a number, so SPHR_STRIPS cannot
    // change alone.
    v->strip_rows[SPHR_STRIPS - 1] += height - 16 * s;
    const Sizes z = work_sizes(v->width, height, v->largest_half);
    int16_t fits = 0;
    const int32_t total = z.steps + z.image + z.segments + z.rows + z.half_rows + k_work_extra;
    // Checks the whole amount once, before the separate buffers are allocated.
    if (ResultCode e = virt_reserve_memory(total, &fits)) ERR_FATAL(e, 0);
    if (!fits) ERR_FATAL(ERR_MEMORY, 0);
    v->steps = static_cast<uint32_t *>(reserve_and_allocate(z.steps));
    v->image = static_cast<uint16_t *>(reserve_and_allocate(z.image));
    v->segments = static_cast<PanoSegment *>(reserve_and_allocate(z.segments));
    v->rows = static_cast<PanoRow *>(reserve_and_allocate(z.rows));
    v->half_rows = static_cast<PanoRow *>(reserve_and_allocate(std::max(z.half_rows, 1)));
    std::memset(v->image, 0, static_cast<size_t>(z.image));
    auto place = [&](PanoRow *row, int32_t image_row, int32_t block) {
        std::memset(row, 0, sizeof *row);
        // Points at the centre column rather than the start of the row, so pixels to the left have
        // negative offsets.
        row->pixels = v->image + v->left_count + static_cast<ptrdiff_t>(image_row) * v->width;
        for (int side = 0; side < 2; ++side) {
            row->segments[side] = v->segments + 32 * block + SPHR_SEGMENTS * side;
            row->segment_room[side] = SPHR_SEGMENTS;
        }
    };
    for (int32_t k = 0; k < height; ++k) place(&v->rows[k], k, k);
    // Half rows follow the full ones, in the image as in the segments: at height 100, half row 0
    // uses row 100 of both. sphr_close_view repeats this numbering.
    for (int32_t k = 0; k < height / 2; ++k) place(&v->half_rows[k], height + k, height + k);
    v->level = 0;
    v->open = 1;
}

void sphr_close_view(PanoramaView *v) {
    if (!v->open) return;
    // Must run while the node array still exists, since it is given that array's address range.
    sphr_forget_owner(v->nodes, v->nodes + v->node_count);
    const int32_t height = v->rect.bottom - v->rect.top;
    // A side that no longer points into the shared segment block has an array of its own, which is
    // freed here. This has to happen before the shared block and the rows are released.
    auto drop = [&](PanoRow *row, int32_t block) {
        for (int side = 0; side < 2; ++side)
            if (row->segments[side] != v->segments + 32 * block + SPHR_SEGMENTS * side)
                mem_dispose_pointer(row->segments[side]);
    };
    for (int32_t k = 0; k < height; ++k) drop(&v->rows[k], k);
    for (int32_t k = 0; k < height / 2; ++k) drop(&v->half_rows[k], height + k);
    for (void *p : {static_cast<void *>(v->nodes), static_cast<void *>(v->steps), static_cast<void *>(v->image),
                    static_cast<void *>(v->segments), static_cast<void *>(v->rows), static_cast<void *>(v->half_rows)})
        mem_dispose_pointer(p);
    std::memset(v, 0, sizeof *v);
}

void sphr_set_view_camera(PanoramaView *v, const PanoramaCamera *camera) {
    PanoramaCamera c = *camera;
    c.heading = whole_turns_off(c.heading);
    c.pitch = whole_turns_off(c.pitch);
    // The negated comparison also catches NaN and replaces it with the smallest field of view.
    if (!(c.fov >= k_one_degree)) c.fov = k_one_degree;
    if (c.fov > M_PI) c.fov = M_PI;
    if (!std::isfinite(c.vertical_scale)) c.vertical_scale = 1.0;
    c.tile_limit = std::clamp(c.tile_limit, 1, std::max(1, sphr_slot_count()));
    c.quality = std::clamp(c.quality, 0, 2);
    const PanoramaCamera &s = v->camera;
    // Compares the cleaned values, so headings equal after removing whole turns count as
    // unchanged. Returning here keeps the passes already drawn; going on would restart them.
    if (v->depth >= 0 && c.heading == s.heading && c.pitch == s.pitch && c.fov == s.fov &&
        c.vertical_scale == s.vertical_scale && c.tile_limit == s.tile_limit && c.quality == s.quality)
        return;
    v->camera = c;
    // Distance in pixels at which the view width spans the field of view: 640 wide at pi / 2 gives
    // 320.
    v->focal = v->width / (2 * std::tan(c.fov / 2));
    relayout(v);
}

void sphr_layout_view(PanoramaView *v) {
    if (v->open && v->depth >= 0) relayout(v);
}

// Does one small piece of work and returns 1, or returns 0 when there is nothing to do now. Phase
// 1 picks a pass, phase 2 prepares the spans of a strip, phase 3 warps them, and phase 0 is idle.
// level holds the last finished pass.
int32_t sphr_render_step(PanoramaView *v) {
    switch (v->phase) {
    case 1:
        switch (v->level) {
        case 0:
            // Without the root tile the phase stays 1, so a later call tries again.
            if (!sphr_load_tile(v, v->root)) return 0;
            v->pass = v->camera.quality == 2 ? 4 : 1;
            break;
        case 1:
            // Quality 0 ends after the half rows, and quality 2 has gone straight to all rows.
            // Only quality 1 goes on through even and odd rows.
            if (v->camera.quality != 1) return 0;
            v->pass = 2;
            break;
        case 2:
            v->pass = 3;
            break;
        default:
            return 0;
        }
        v->strip = 0;
        v->phase = 2;
        return 1;
    case 2: {
        // Each strip reuses the step buffer from its start, so phase 3 must warp a strip before
        // phase 2 prepares the next one.
        uint32_t *steps = v->steps;
        strip_rows(v, [&](PanoRow *row, int32_t full, int32_t) {
            row->steps = steps;
            steps += v->largest_half;
            sphr_setup_spans(v, row, full);
        });
        v->phase = 3;
        return 1;
    }
    case 3:
        strip_rows(v, [&](PanoRow *row, int32_t full, int32_t) { sphr_warp_spans(v, row, full); });
        if (++v->strip < SPHR_STRIPS) {
            v->phase = 2;
            return 1;
        }
        // Pass 4 has drawn every row, so it counts as level 3, the finished state.
        v->level = v->pass == 4 ? 3 : v->pass;
        v->phase = v->level == 3 ? 0 : 1;
        v->passes_done++;
        v->cache_generation = sphr_cache_generation();
        return 1;
    default:
        return 0;
    }
}

int32_t sphr_render(PanoramaView *v) {
    const int64_t before = v->passes_done;
    while (sphr_render_step(v)) {
    }
    // Returns 1 only if this call completed a pass. With quality 1 a fresh layout normally runs
    // three passes, and a second call with nothing changed returns 0.
    return v->passes_done != before ? 1 : 0;
}

void sphr_get_view_state(const PanoramaView *v, PanoViewState *out) {
    out->camera = v->camera;
    out->level = v->level;
    out->rect = v->rect;
    out->centre = v->centre;
    // True only inside a pass; between two passes the view reports itself as not busy.
    out->busy = v->phase == 2 || v->phase == 3;
}

// Finds the node of the current cut that covers a texel, so the view must have been laid out
// first. With depth 1 the root centre is 256, and (300, 100) leads to child 1. A texel on the
// centre line belongs to the greater side, matching the inclusive left and top edges.
PanoNode *sphr_find_node(PanoNode *root, int32_t x, int32_t y) {
    PanoNode *n = root;
    while (!n->stop) {
        PanoNode *c = n->active[(x >= n->centre_x ? 1 : 0) | (y >= n->centre_y ? 2 : 0)];
        // A quadrant with no active child is answered by the coarser node above it.
        if (!c) break;
        n = c;
    }
    return n;
}
