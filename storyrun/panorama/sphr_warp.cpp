// The warp: per row, the step table of texel moves from the centre column
// outward (span set-up), then the walk through the tile quadtree that copies
// one {colour, depth} pair per pixel and notes which slot each run of pixels
// came from. The pixel loop exists once per direction of the two moves and
// per scale of the node's tile (levels below 0..7); a change of node jumps to
// the loop of the new node's scale.
#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <cstring>

#include "panorama/sphr.h"
#include "panorama/sphr_internal.h"
#include "platform/err.h"

namespace {

// First index from i whose entry exceeds b, never past the last entry.
int32_t search(const float *table, int32_t i, int32_t last, double b) {
    while (i < last && !(table[i] > b)) ++i;
    return i;
}

struct WarpWalk {
    const uint16_t *tile;
    uint16_t *out;
    const uint32_t *steps;
    int32_t lx, ly;        // local coordinates inside the node, 0..65535
    bool has_children;     // crossing the node's middle may go down
};

// Copies pixels k.. of a half until one leaves the node's square or crosses
// its middle towards a child; returns the pixel after the last copied.
template <int XS, int YS, int L> int32_t warp_run(WarpWalk &w, int32_t k, int32_t n) {
    constexpr int shift = 8 - L;
    const uint16_t *tile = w.tile;
    uint16_t *out = w.out;
    const uint32_t *steps = w.steps;
    int32_t lx = w.lx, ly = w.ly;
    const int32_t middle = w.has_children ? 0x8000 : 0;
    while (k < n) {
        out[k] = tile[(ly >> 8) << 8 | (lx >> 8)];
        const uint32_t st = steps[k];
        const int32_t nx = lx + XS * (static_cast<int32_t>(st & 0xFFFF) << shift);
        const int32_t ny = ly + YS * (static_cast<int32_t>(st >> 16) << shift);
        ++k;
        if (((nx | ny) & ~0xFFFF) || (((nx ^ lx) | (ny ^ ly)) & middle)) {
            w.lx = nx;
            w.ly = ny;
            return k;
        }
        lx = nx;
        ly = ny;
    }
    w.lx = lx;
    w.ly = ly;
    return k;
}

using WarpRun = int32_t (*)(WarpWalk &, int32_t, int32_t);

template <int XS, int YS, int... L> constexpr auto runs_of(std::integer_sequence<int, L...>) {
    return std::array<WarpRun, sizeof...(L)>{&warp_run<XS, YS, L>...};
}

// [x direction][y direction][levels below]
const std::array<WarpRun, 8> k_runs[2][2] = {
    {runs_of<-1, -1>(std::make_integer_sequence<int, 8>{}), runs_of<-1, 1>(std::make_integer_sequence<int, 8>{})},
    {runs_of<1, -1>(std::make_integer_sequence<int, 8>{}), runs_of<1, 1>(std::make_integer_sequence<int, 8>{})},
};

bool any_child(const PanoNode *n) {
    if (n->stop) return false;
    for (const PanoNode *c : n->active)
        if (c) return true;
    return false;
}

void add_segment(PanoRow *row, int side, int32_t count, TileCacheSlot *slot) {
    if (row->segment_count[side] == row->segment_room[side]) {
        const int32_t room = row->segment_room[side] * 2;
        auto *grown = static_cast<PanoSegment *>(mem_new_pointer(room * static_cast<int32_t>(sizeof(PanoSegment))));
        if (!grown) ERR_FATAL(ERR_MEMORY, 0);
        std::memcpy(grown, row->segments[side], sizeof(PanoSegment) * static_cast<size_t>(row->segment_count[side]));
        if (row->segment_room[side] > SPHR_SEGMENTS) mem_dispose_pointer(row->segments[side]);
        row->segments[side] = grown;
        row->segment_room[side] = room;
    }
    row->segments[side][row->segment_count[side]++] = PanoSegment{count, slot};
}

void warp_half(PanoramaView *v, PanoRow *row, int side, int32_t x, int32_t y, int xs, int ys, int32_t n,
               uint16_t *out) {
    row->segment_count[side] = 0;
    if (n <= 0) return;
    const int32_t w2 = 2 * v->w, w1 = v->w;
    x &= w2 - 1;
    y &= w1 - 1;
    PanoNode *node = sphr_find_node(v->root, x, y);
    WarpWalk walk{};
    walk.out = out;
    walk.steps = row->steps;
    int32_t k = 0, opened = 0;
    for (;;) {
        const int32_t L = std::clamp(node->levels_below, 0, 7), shift = 8 - L;
        walk.tile = node->slot->pixels;
        walk.has_children = any_child(node);
        walk.lx = (x - node->left) << shift;
        walk.ly = (y - node->top) << shift;
        k = k_runs[xs > 0][ys > 0][L](walk, k, n);
        if (k >= n) break;
        // Back to global texels, wrapped round the sphere, and down from
        // the root to the node that holds the new point.
        x = (node->left + (walk.lx >> shift)) & (w2 - 1);
        y = node->top + (walk.ly >> shift);
        y = ((y % w1) + w1) % w1;
        PanoNode *next = sphr_find_node(v->root, x, y);
        if (next != node) {
            add_segment(row, side, k - opened, node->slot);
            opened = k;
            node = next;
        }
    }
    add_segment(row, side, n - opened, node->slot);
}

} // namespace

void sphr_setup_spans(PanoramaView *v, PanoRow *row, int32_t full) {
    const int32_t n = full ? v->largest_half : v->largest_half / 2;
    const int32_t last = v->w / 2 - 1;
    const float *tan = sphr_tan_table(v->table_index), *tan2 = sphr_tan2_table(v->table_index);
    uint32_t *steps = row->steps;
    const double a = row->lon_scale;
    int32_t i = search(tan, 0, last, a / 2);
    row->lon_start = i;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t next = search(tan, i, last, a * (j + 1.5));
        steps[j] = static_cast<uint32_t>(next - i);
        i = next;
    }
    if (std::trunc(row->h) == 0) {
        row->polar_index = 0;
        row->polar_start = v->w / 2 - 1;
        return;
    }
    // Pixel k's ray passes k + 1/2 pixels from the centre column (2k + 1
    // for a half row), in the polar direction as in the longitude one, so
    // the image agrees with the ray through each pixel's centre.
    const double c = row->inv_h2, e0 = row->g2h2, scale = full ? 1.0 : 2.0;
    const double x0 = 0.5 * scale;
    int32_t p = search(tan2, std::min(row->polar_index, last), last, e0 + x0 * x0 * c);
    const int32_t first = p;
    for (int32_t j = 0; j < n; ++j) {
        const double x = (j + 1.5) * scale;
        const int32_t next = search(tan2, p, last, e0 + x * x * c);
        steps[j] |= static_cast<uint32_t>(next - p) << 16;
        p = next;
    }
    row->polar_start = row->h > 0 ? v->w - 1 - first : first;
}

void sphr_warp_spans(PanoramaView *v, PanoRow *row, int32_t full) {
    // A ray whose forward part is negative looks past the pole: its
    // longitude is half a turn away. That holds for -1 < g < 0 too (those
    // rows pass right by the pole), so the sign decides, not trunc(g).
    const bool g_back = row->g < 0, h_up = std::trunc(row->h) < 0;
    const int32_t C = v->centre_texel, s = row->lon_start, W = v->w;
    const int ys = h_up ? 1 : -1;
    const int32_t lc = full ? v->left_count : v->left_count / 2, rc = full ? v->right_count : v->right_count / 2;
    const int32_t y = row->polar_start;
    if (!g_back) {
        warp_half(v, row, 0, C - s - 1, y, -1, ys, lc, row->pixels - lc);
        warp_half(v, row, 1, C + s, y, 1, ys, rc, row->pixels);
    } else {
        warp_half(v, row, 0, C + s + W, y, 1, ys, lc, row->pixels - lc);
        warp_half(v, row, 1, C - s - 1 + W, y, -1, ys, rc, row->pixels);
    }
}
