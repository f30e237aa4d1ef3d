// Colour transforms. All powers are computed once at start-up into a table of
// gains by channel values; palettes are transformed by table lookups, and a
// node's composed transform is rebuilt only when a stamp up its chain is newer
// than the stamp at which it was last composed.
#include "platform/glut.h"

#include <cmath>
#include <cstring>

#include "platform/err.h"
#include "platform/pdra_draw.h"

namespace {

// Bends palette colours through trees of transforms and packs them as pixels. Nodes come from a
// fixed pool, and glut_init must fill the tables and make the root, node 0, before the rest is
// used. A change marks its node with g_stamp; glut_apply composes the chain up to the root when it
// holds a stamp above composed_stamp, then moves g_stamp on, so that a later change compares as
// newer: composed at 5, next change at 6.
struct Node {
    int32_t parent;  // or, while free, the next free node
    uint32_t change_stamp;
    uint32_t composed_stamp;
    int32_t dirty;
    ColorTransform own;
    ColorTransform composed;
};

Node g_pool[GLUT_POOL_SIZE];
int32_t g_free_head = -1;
int32_t g_free_tail = -1;
uint32_t g_stamp = 1;
int32_t g_refs = 0;
uint8_t g_curve[257][256];
double g_exponent[257];
// Per channel value: the 4-, 5- and 6-bit rounded fields.
uint8_t g_field4[256], g_field5[256], g_field6[256];

bool is_identity(const ColorTransform &t) {
    return t.gain_red == 128 && t.gain_green == 128 && t.gain_blue == 128 && t.offset_red == 0 &&
           t.offset_green == 0 && t.offset_blue == 0;
}

bool same(const ColorTransform &a, const ColorTransform &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int16_t clamp16(int32_t v, int32_t lo, int32_t hi) { return int16_t(v < lo ? lo : v > hi ? hi : v); }

Node &node_at(ColorTransformNode n) {
    if (n < 0 || n >= GLUT_POOL_SIZE)
        ERR_FATAL(ERR_LOGIC, 0);
    return g_pool[n];
}

// Gains combine by multiplying their exponents, and the second formula turns an exponent back into
// a gain: 192 has exponent 3, so 192 with 192 gives 9, and 256 * 0.9 = 230.4 is cut to 230.
int16_t compose_gain(int16_t a, int16_t b) {
    double e = g_exponent[a] * g_exponent[b];
    double g = 256.0 * (1.0 - 1.0 / (e + 1.0));
    return clamp16(int32_t(g), 0, 256);
}

// The gain indexes g_curve unchecked, so the transform must already be clamped. The offset comes
// after the curve: gain 128, offset 20 and value 250 give 270, capped at 255.
uint8_t channel(const ColorTransform &t, int which, uint8_t v) {
    int32_t gain = which == 0 ? t.gain_red : which == 1 ? t.gain_green : t.gain_blue;
    int32_t off = which == 0 ? t.offset_red : which == 1 ? t.offset_green : t.offset_blue;
    int32_t r = g_curve[gain][v] + off;
    return uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

} // namespace

uint8_t glut_curve(int32_t gain, int32_t value) { return g_curve[gain][value]; }

void glut_init() {
    // Only the first call builds the tables; later ones add a reference that glut_shutdown has to
    // take back.
    if (g_refs++ >= 1)
        return;
    // Pictures drawn into ports go through the transforms from now on.
    pdra_transform_palette = glut_apply;
    for (int v = 0; v < 256; ++v) {
        // Rounds to the nearest step and needs the cap near the top: 250 gives (250 + 8) >> 4 =
        // 16, stored as 15.
        int f4 = (v + 8) >> 4, f5 = (v + 4) >> 3, f6 = (v + 2) >> 2;
        g_field4[v] = uint8_t(f4 > 15 ? 15 : f4);
        g_field5[v] = uint8_t(f5 > 31 ? 31 : f5);
        g_field6[v] = uint8_t(f6 > 63 ? 63 : f6);
    }
    for (int g = 0; g <= 256; ++g) {
        // With x = g / 256 the exponent is x / (1 - x): gain 64 gives 1/3 and brightens, 128 gives
        // 1 and changes nothing, 192 gives 3 and darkens. Gain 256 would divide by zero, so it
        // gets 1024.
        g_exponent[g] = g == 256 ? 1024.0 : -1.0 / (g * 0.00390625 - 1.0) - 1.0;
        double d = 0.0;
        for (int v = 0; v < 256; ++v) {
            g_curve[g][v] = uint8_t(int32_t(0.5 + 255.0 * std::pow(d, g_exponent[g])));
            d += 0.00392156862745098;
        }
    }
    // pow(0, 0) is 1: gain 0 maps every value, 0 included, to 255.
    for (int i = 0; i < GLUT_POOL_SIZE; ++i)
        g_pool[i].parent = i + 1 < GLUT_POOL_SIZE ? i + 1 : -1;
    g_free_head = 0;
    g_free_tail = GLUT_POOL_SIZE - 1;
    g_stamp = 1;
    ColorTransform id = GLUT_IDENTITY;
    // The free list starts at 0 here, so the root gets the index that glut_shutdown frees.
    ColorTransformNode root = glut_new_node(-1, &id);
    g_pool[root].composed_stamp = 0;
}

// The bound ends the walk even if the list loops; the count is then one above the pool size and
// fails the check in glut_shutdown.
int32_t glut_free_count() {
    int32_t count = 0;
    for (int32_t n = g_free_head; n >= 0 && count <= GLUT_POOL_SIZE; n = g_pool[n].parent)
        ++count;
    return count;
}

// The last call expects the other nodes to be freed already: one still held leaves the count
// short, which is fatal.
void glut_shutdown() {
    if (g_refs <= 0)
        ERR_FATAL(ERR_LOGIC, 0);
    if (--g_refs > 0)
        return;
    glut_free_node(0);
    if (glut_free_count() != GLUT_POOL_SIZE)
        ERR_FATAL(ERR_LOGIC, 0);
}

ColorTransformNode glut_new_node(int32_t parent, const ColorTransform *transform) {
    if (g_free_head < 0)
        ERR_FATAL(ERR_LOGIC, 0);
    ColorTransformNode n = g_free_head;
    Node &node = g_pool[n];
    // While a node is free, parent links to the next free one, so it is read before the new parent
    // goes in.
    g_free_head = node.parent;
    if (g_free_head < 0)
        g_free_tail = -1;
    node.parent = parent;
    node.own = *transform;
    glut_clamp_transform(&node.own);
    node.composed = node.own;
    node.change_stamp = g_stamp;
    // One below change_stamp, so the first glut_apply composes; until then composed is just a copy
    // of own, without the parent.
    node.composed_stamp = g_stamp - 1;
    node.dirty = 1;
    return n;
}

// Freed nodes join the tail, so an index is reused as late as possible. Children need another
// parent first, since this node's parent field becomes a free-list link.
void glut_free_node(ColorTransformNode n) {
    Node &node = node_at(n);
    node.parent = -1;
    if (g_free_tail >= 0)
        g_pool[g_free_tail].parent = n;
    else
        g_free_head = n;
    g_free_tail = n;
}

int32_t glut_set_transform(ColorTransformNode n, const ColorTransform *transform) {
    Node &node = node_at(n);
    ColorTransform t = *transform;
    glut_clamp_transform(&t);
    // Compared after clamping, so offset 300 over a stored 255 is no change and causes no
    // recomposing.
    if (same(t, node.own))
        return 0;
    node.own = t;
    node.change_stamp = g_stamp;
    return 1;
}

int32_t glut_set_parent(ColorTransformNode n, int32_t parent) {
    Node &node = node_at(n);
    if (node.parent == parent)
        return 0;
    node.parent = parent;
    node.change_stamp = g_stamp;
    return 1;
}

// Finds the newest change from the node up to its root; the depth limit ends a chain that loops.
uint32_t glut_chain_stamp(ColorTransformNode n) {
    uint32_t stamp = 0;
    for (int32_t depth = 0; n >= 0 && depth < GLUT_POOL_SIZE; n = g_pool[n].parent, ++depth)
        if (node_at(n).change_stamp > stamp)
            stamp = g_pool[n].change_stamp;
    return stamp;
}

// A dirty node needs its pixels made again even if its colours are current: glut_apply clears the
// flag but decides by stamps alone whether to compose.
bool glut_needs_update(ColorTransformNode n) {
    Node &node = node_at(n);
    return node.dirty != 0 || node.composed_stamp < glut_chain_stamp(n);
}

void glut_mark_dirty(ColorTransformNode n) { node_at(n).dirty = 1; }

ColorTransform glut_composed(ColorTransformNode n) { return node_at(n).composed; }

void glut_clamp_transform(ColorTransform *t) {
    t->offset_red = clamp16(t->offset_red, -255, 255);
    t->offset_green = clamp16(t->offset_green, -255, 255);
    t->offset_blue = clamp16(t->offset_blue, -255, 255);
    t->gain_red = clamp16(t->gain_red, 0, 256);
    t->gain_green = clamp16(t->gain_green, 0, 256);
    t->gain_blue = clamp16(t->gain_blue, 0, 256);
}

void glut_compose(const ColorTransform *a, const ColorTransform *b, ColorTransform *out) {
    // Built aside because glut_apply passes the same transform as a and out. Offsets only add up;
    // the other transform's curve doesn't bend them.
    ColorTransform r;
    r.offset_red = clamp16(a->offset_red + b->offset_red, -255, 255);
    r.offset_green = clamp16(a->offset_green + b->offset_green, -255, 255);
    r.offset_blue = clamp16(a->offset_blue + b->offset_blue, -255, 255);
    r.gain_red = compose_gain(a->gain_red, b->gain_red);
    r.gain_green = compose_gain(a->gain_green, b->gain_green);
    r.gain_blue = compose_gain(a->gain_blue, b->gain_blue);
    *out = r;
}

// The table must hold 256 entries, 32 bits wide for GLUT_FORMAT_32 and 16 bits for the others.
void glut_palette_to_pixels(const uint32_t palette[256], int32_t format, void *table) {
    if (format == GLUT_FORMAT_32) {
        std::memcpy(table, palette, 256 * sizeof(uint32_t));
        return;
    }
    if (format < GLUT_FORMAT_ARGB4444 || format > GLUT_FORMAT_RGB565)
        ERR_FATAL(ERR_LOGIC, 0);
    auto *out = static_cast<uint16_t *>(table);
    // Alpha is dropped for RGB565 and becomes one bit, set from 128 up, for ARGB1555. Entry
    // 0x00FFFFFF gives 0x0FFF, 0x7FFF or 0xFFFF in the three formats.
    for (int i = 0; i < 256; ++i) {
        uint32_t p = palette[i];
        uint8_t a = uint8_t(p >> 24), r = uint8_t(p >> 16), g = uint8_t(p >> 8), b = uint8_t(p);
        uint16_t px;
        if (format == GLUT_FORMAT_ARGB4444)
            px = uint16_t(g_field4[a] << 12 | g_field4[r] << 8 | g_field4[g] << 4 | g_field4[b]);
        else if (format == GLUT_FORMAT_ARGB1555)
            px = uint16_t((a >= 128 ? 0x8000 : 0) | g_field5[r] << 10 | g_field5[g] << 5 | g_field5[b]);
        else
            px = uint16_t(g_field5[r] << 11 | g_field6[g] << 5 | g_field5[b]);
        out[i] = px;
    }
}

void glut_apply(const uint32_t palette[256], ColorTransformNode n, int32_t format, void *table) {
    if (n < 0) {
        glut_palette_to_pixels(palette, format, table);
        return;
    }
    Node &node = node_at(n);
    node.dirty = 0;
    if (node.composed_stamp < glut_chain_stamp(n)) {
        // Combines the own transforms along the chain, since an ancestor's composed one may be out
        // of date.
        ColorTransform c = node.own;
        int32_t depth = 0;
        for (int32_t p = node.parent; p >= 0 && depth < GLUT_POOL_SIZE; p = g_pool[p].parent, ++depth)
            glut_compose(&c, &node_at(p).own, &c);
        node.composed = c;
        node.composed_stamp = g_stamp++;
    }
    if (is_identity(node.composed)) {
        glut_palette_to_pixels(palette, format, table);
        return;
    }
    uint32_t moved[256];
    for (int i = 0; i < 256; ++i) {
        uint32_t p = palette[i];
        // The top byte is carried over as it is; only the three colour channels are moved.
        moved[i] = (p & 0xFF000000u) | uint32_t(channel(node.composed, 0, uint8_t(p >> 16))) << 16 |
                   uint32_t(channel(node.composed, 1, uint8_t(p >> 8))) << 8 |
                   channel(node.composed, 2, uint8_t(p));
    }
    glut_palette_to_pixels(moved, format, table);
}
