#pragma once
// Convex polygons in doubles (ClipPolygon): clipping against an axis-aligned
// box, perspective projection, moves, turns about the axes and a
// point-in-polygon test. Each vertex holds x, y, z and eight further values;
// the mask says which of the eleven clipping interpolates.
#include <cstdint>

#include "platform/services.h"

constexpr double POLY_HUGE = 1.7976931348623157e308;

struct ClipBox {
    double x_min, y_min, z_min, x_max, y_max, z_max;
};

// 0 when no vertex lies outside (unchanged), 2 when all of it does (count
// 0), 1 when clipped. More than 10 vertices is a fatal stop: each of the six
// planes may add one.
int32_t poly_clip(ClipPolygon *p, const ClipBox *box);
// Keeps the part where side x value[axis] - limit <= 0.
void poly_clip_plane(const ClipPolygon *in, ClipPolygon *out, int32_t axis, int32_t side, double limit);
// Clips to z >= 1, then x = d x / z, y = d y / z, z = 1.
void poly_project(ClipPolygon *p, double d);
void poly_translate(ClipPolygon *p, const double v[3], int32_t add);
// Turns about an axis; the angle is first brought near [-pi, pi) by whole
// turns (k = trunc((angle + pi) / 2 pi)).
void poly_rotate_x(ClipPolygon *p, double angle);
void poly_rotate_y(ClipPolygon *p, double angle);
void poly_rotate_z(ClipPolygon *p, double angle);
// 1 when the point lies inside by the quadrant-winding rule.
int16_t poly_contains_point(const ClipPolygon *p, Point pt);
