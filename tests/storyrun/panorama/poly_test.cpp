// Polygons in doubles: point in polygon, box and plane clips, projection,
// turns, and set quads projected through the stage camera.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "fatal_expect.h"
#include "panorama/poly.h"
#include "panorama/sphr.h"

namespace {

ClipPolygon polygon(std::initializer_list<std::array<double, 3>> points) {
    ClipPolygon p{};
    p.mask = 7;
    for (auto v : points) {
        for (int k = 0; k < 3; ++k) p.vertices[p.count][k] = v[static_cast<size_t>(k)];
        ++p.count;
    }
    return p;
}

TEST(Poly, PointInPolygonByQuadrantWinding) {
    const ClipPolygon square = polygon({{10, 10, 1}, {30, 10, 1}, {30, 30, 1}, {10, 30, 1}});
    const ClipPolygon reversed = polygon({{10, 30, 1}, {30, 30, 1}, {30, 10, 1}, {10, 10, 1}});
    const ClipPolygon triangle = polygon({{0, 0, 1}, {40, 0, 1}, {0, 40, 1}});
    const ClipPolygon diamond = polygon({{20, 0, 1}, {40, 20, 1}, {20, 40, 1}, {0, 20, 1}});
    const ClipPolygon line = polygon({{0, 0, 1}, {10, 10, 1}});
    struct Case {
        const ClipPolygon *poly;
        int16_t v, h;
        int16_t inside;
    };
    const Case cases[] = {
        {&square, 20, 20, 1},   {&reversed, 20, 20, 1}, {&square, 5, 20, 0},    {&square, 20, 35, 0},
        {&square, 40, 40, 0},   {&triangle, 5, 5, 1},   {&triangle, 30, 30, 0}, {&triangle, 19, 19, 1},
        {&triangle, 21, 21, 0},
        // A diagonal jump across the point's row decides by where the edge
        // crosses it.
        {&diamond, 20, 20, 1},  {&diamond, 2, 2, 0},    {&line, 5, 5, 0},
        // On the left or bottom edge: the lower-left quadrants, decided
        // the same way every time.
        {&square, 20, 10, 1},   {&square, 10, 20, 1},   {&square, 30, 20, 0},   {&square, 20, 30, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(poly_contains_point(c.poly, Point{c.v, c.h}), c.inside) << c.v << "," << c.h;
}

TEST(Poly, BoxClipsKeepCutOrEmptyThePolygon) {
    const ClipBox box{0, 0, 0, 100, 100, 100};
    struct Case {
        ClipPolygon poly;
        int32_t result, count;
    };
    const Case cases[] = {
        {polygon({{10, 10, 10}, {90, 10, 10}, {90, 90, 10}, {10, 90, 10}}), 0, 4},
        {polygon({{10, 10, -5}, {90, 10, -5}, {90, 90, -1}, {10, 90, -1}}), 2, 0},   // wholly behind z min
        {polygon({{-50, 10, 10}, {50, 10, 10}, {50, 90, 10}, {-50, 90, 10}}), 1, 4},
        {polygon({{-50, 50, 10}, {50, -50, 10}, {150, 50, 10}, {50, 150, 10}}), 1, 8},   // every corner cut
    };
    for (const Case &c : cases) {
        ClipPolygon p = c.poly;
        EXPECT_EQ(poly_clip(&p, &box), c.result);
        EXPECT_EQ(p.count, c.count);
        for (int i = 0; i < p.count; ++i)
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(p.vertices[i][k], 0.0 - 1e-9);
                EXPECT_LE(p.vertices[i][k], 100.0 + 1e-9);
            }
    }
    // The unclipped polygon is untouched.
    ClipPolygon in = cases[0].poly;
    poly_clip(&in, &box);
    EXPECT_EQ(std::memcmp(&in, &cases[0].poly, sizeof in), 0);
    // Ten vertices are accepted; eleven stop the program.
    ClipPolygon ten{};
    ten.mask = 7;
    for (int i = 0; i < 11; ++i) {
        const double a = 2 * M_PI * i / 11;
        ten.vertices[i][0] = 50 + 80 * std::cos(a);
        ten.vertices[i][1] = 50 + 80 * std::sin(a);
        ten.vertices[i][2] = 10;
    }
    ClipPolygon eleven = ten;
    ten.count = 10;
    eleven.count = 11;
    EXPECT_EQ(poly_clip(&ten, &box), 1);
    EXPECT_LE(ten.count, 16);
    EXPECT_FATAL_WITH(poly_clip(&eleven, &box), "");
}

TEST(Poly, PlaneClipsInterpolateTheMaskedValues) {
    ClipPolygon in = polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    in.mask = 1 | 2 | 8;   // x, y and the first extra value
    for (int i = 0; i < 4; ++i) in.vertices[i][3] = 100.0 * i;
    ClipPolygon out{};
    poly_clip_plane(&in, &out, 0, 1, 4.0);   // keep x <= 4
    EXPECT_EQ(out.mask, in.mask);
    ASSERT_EQ(out.count, 4);
    // The new vertex on the edge from (10, 10) to (0, 10): 60 % of the way.
    bool found = false;
    for (int i = 0; i < out.count; ++i)
        if (out.vertices[i][0] == 4.0 && out.vertices[i][1] == 10.0) {
            EXPECT_NEAR(out.vertices[i][3], 200 + 0.6 * 100, 1e-9);
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST(Poly, ProjectionTurnsAndMoves) {
    ClipPolygon p = polygon({{1, 2, 2}, {3, -4, 4}, {0, 0, 0.5}});
    poly_project(&p, 100);
    // The vertex at z = 0.5 is cut away by the z >= 1 clip.
    ASSERT_EQ(p.count, 4);
    int at_first = 0;
    for (int i = 0; i < p.count; ++i) {
        EXPECT_EQ(p.vertices[i][2], 1.0);
        at_first += p.vertices[i][0] == 50.0 && p.vertices[i][1] == 100.0;
    }
    EXPECT_EQ(at_first, 1) << "(1, 2, 2) lands at (50, 100)";
    ClipPolygon all_near = polygon({{1, 1, 0.5}, {2, 2, 0.9}});
    poly_project(&all_near, 100);
    EXPECT_EQ(all_near.count, 0);
    ClipPolygon q = polygon({{1, 2, 3}, {-4, 5, 6}});
    const ClipPolygon before = q;
    poly_rotate_x(&q, 2 * M_PI);
    poly_rotate_y(&q, 2 * M_PI);
    poly_rotate_z(&q, -2 * M_PI);
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(q.vertices[i][k], before.vertices[i][k], 1e-12);
    ClipPolygon r = polygon({{1, 0, 0}});
    poly_rotate_y(&r, M_PI / 2);   // z' = -x, x' = z
    EXPECT_NEAR(r.vertices[0][2], -1, 1e-12);
    EXPECT_NEAR(r.vertices[0][0], 0, 1e-12);
    poly_rotate_z(&r, M_PI / 2);
    poly_rotate_x(&r, 3 * M_PI);   // reduced by a whole turn first: a half turn
    EXPECT_NEAR(r.vertices[0][2], 1, 1e-12);
    const double v[3] = {1, 2, 3};
    poly_translate(&r, v, 0);
    EXPECT_NEAR(r.vertices[0][0], -1, 1e-12);
    EXPECT_NEAR(r.vertices[0][2], -2, 1e-12);
}

TEST(Poly, QuadsLandWhereTheCameraSeesThem) {
    const Rect stage{0, 0, 240, 320};
    const Point centre{120, 160};
    // A 100 x 50 quad straight ahead at distance 160 (the focal length of a
    // 90 degree view 320 wide) covers 100 x 50 pixels round the centre.
    QuadPlacement q{0, 0, 160, 0, 0, 100, 50};
    ClipPolygon out{};
    EXPECT_EQ(sphr_project_quad(&q, &out, centre, &stage, M_PI / 2, 0, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(out.count, 4);
    EXPECT_NEAR(out.vertices[0][0], 110, 1e-9);
    EXPECT_NEAR(out.vertices[0][1], 95, 1e-9);
    EXPECT_NEAR(out.vertices[2][0], 210, 1e-9);
    EXPECT_NEAR(out.vertices[2][1], 145, 1e-9);
    EXPECT_EQ(poly_contains_point(&out, centre), 1);
    // The camera moved right by 200: the quad moves left by 200 pixels and is
    // cut at the stage's left edge.
    EXPECT_EQ(sphr_project_quad(&q, &out, centre, &stage, M_PI / 2, 0, 0, 0, 200, 0, 0), 1);
    for (int i = 0; i < out.count; ++i) EXPECT_GE(out.vertices[i][0], 0.0);
    // Turned half round, it is behind the camera.
    EXPECT_EQ(sphr_project_quad(&q, &out, centre, &stage, M_PI / 2, M_PI, 0, 0, 0, 0, 0), 2);
    EXPECT_EQ(out.count, 0);
    // A quad turned a quarter about y is seen edge on: no area left.
    QuadPlacement side{0, 0, 160, M_PI / 2, 0, 100, 50};
    sphr_project_quad(&side, &out, centre, &stage, M_PI / 2, 0, 0, 0, 0, 0, 0);
    for (int i = 0; i < out.count; ++i) EXPECT_NEAR(out.vertices[i][0], 160, 1e-6);
}

} // namespace
