#pragma once
// Colour transforms: a pool of nodes, each with its own per-channel gain and
// offset and a parent, composed along the chain to the root and applied to
// 256-entry palettes, which are then converted into pixel tables.
#include <cstdint>

struct ColorTransform {
    int16_t gain_red, gain_green, gain_blue;       // 0..256, 128 is the identity
    int16_t offset_red, offset_green, offset_blue; // -255..255
};
static_assert(sizeof(ColorTransform) == 12);

using ColorTransformNode = int32_t;

enum : int32_t {
    GLUT_FORMAT_ARGB4444 = 1,
    GLUT_FORMAT_ARGB1555 = 2,
    GLUT_FORMAT_RGB565 = 3,
    GLUT_FORMAT_32 = 4,
};

enum : int32_t { GLUT_POOL_SIZE = 1024 };

inline constexpr ColorTransform GLUT_IDENTITY = {128, 128, 128, 0, 0, 0};

void glut_init();
void glut_shutdown();
ColorTransformNode glut_new_node(int32_t parent, const ColorTransform *transform);
void glut_free_node(ColorTransformNode node);
int32_t glut_set_transform(ColorTransformNode node, const ColorTransform *transform);
int32_t glut_set_parent(ColorTransformNode node, int32_t parent);
bool glut_needs_update(ColorTransformNode node);
void glut_mark_dirty(ColorTransformNode node);
void glut_apply(const uint32_t palette[256], ColorTransformNode node, int32_t format, void *table);
void glut_palette_to_pixels(const uint32_t palette[256], int32_t format, void *table);
void glut_clamp_transform(ColorTransform *transform);
void glut_compose(const ColorTransform *a, const ColorTransform *b, ColorTransform *out);
uint32_t glut_chain_stamp(ColorTransformNode node);

// The power curve of gain g (0..256) at channel value v (0..255).
uint8_t glut_curve(int32_t gain, int32_t value);
// The node's composed transform as last made by glut_apply.
ColorTransform glut_composed(ColorTransformNode node);
// Number of free nodes in the pool.
int32_t glut_free_count();
