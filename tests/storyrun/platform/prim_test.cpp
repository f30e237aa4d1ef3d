/*
 * Checks the geometry of points and rectangles, then the helpers for counted literals and for
 * comparing text without regard to case. Most tests run a small table of inputs through one
 * function and compare the whole result. Rectangles are top, left, bottom, right, with the bottom
 * and right edges outside. The two operators below let gtest compare and print them.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "platform/prim.h"

// Found by argument lookup, so they live beside Rect.
static bool operator==(const Rect &a, const Rect &b) { return prim_equal_rects(&a, &b); }

// Without this a failed comparison would print the rectangle as raw bytes.
static std::ostream &operator<<(std::ostream &os, const Rect &r) {
    return os << "{" << r.top << "," << r.left << "," << r.bottom << "," << r.right << "}";
}

namespace {

TEST(Prim, PointTravelsAsOneWordWithVInTheLowHalf) {
    // The negative v shows that its sign does not spill into h: -2 fills the low half as FFFE and
    // 3 stands alone in the high half.
    Point p{-2, 3};
    int32_t l = prim_point_to_long(p);
    EXPECT_EQ(static_cast<uint32_t>(l), 0x0003FFFEu);
    Point back = prim_long_to_point(l);
    EXPECT_TRUE(prim_equal_points(back, p));
    EXPECT_FALSE(prim_equal_points(Point{1, 2}, Point{2, 1}));
}

TEST(Prim, IntersectTreatsEdgesAsExclusive) {
    const struct {
        Rect a, b, out;
        bool overlap;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, false},
        {{0, 0, 10, 10}, {0, 10, 10, 20}, {0, 0, 0, 0}, false},
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, true},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, true},
    };
    for (const auto &c : cases) {
        // Filled with nines so that the zero rectangle expected when nothing overlaps must really
        // have been written.
        Rect out{9, 9, 9, 9};
        EXPECT_EQ(prim_intersect_rects(&c.a, &c.b, &out), c.overlap);
        EXPECT_EQ(out, c.out);
    }
}

TEST(Prim, PointInRectExcludesBottomAndRight) {
    Rect r{0, 0, 10, 10};
    EXPECT_FALSE(prim_point_in_rect(&r, Point{10, 0}));
    EXPECT_TRUE(prim_point_in_rect(&r, Point{9, 0}));
    EXPECT_FALSE(prim_point_in_rect(&r, Point{0, 10}));
    EXPECT_FALSE(prim_point_in_rect(&r, Point{-1, 5}));
}

TEST(Prim, UnionEmptyOffsetInset) {
    Rect a{0, 0, 10, 10}, empty{50, 50, 50, 50}, u;
    prim_union_rects(&a, &empty, &u); // empty inputs are not special
    EXPECT_EQ(u, (Rect{0, 0, 50, 50}));
    EXPECT_TRUE(prim_empty_rect(&empty));
    // The bottom lies above the top here; one inverted direction is enough to be empty, though the
    // width is still 1.
    Rect inverted{5, 5, 4, 6};
    EXPECT_TRUE(prim_empty_rect(&inverted));
    EXPECT_FALSE(prim_empty_rect(&a));
    // The horizontal amount comes first: 3 moves left and right, -2 moves top and bottom. The
    // inset below takes its amounts in the same order.
    prim_offset_rect(&a, 3, -2);
    EXPECT_EQ(a, (Rect{-2, 3, 8, 13}));
    prim_inset_rect(&a, 1, 2);
    EXPECT_EQ(a, (Rect{0, 4, 6, 12}));
}

TEST(Prim, MapRectScalesOrMoves) {
    // With different sizes the rectangle is scaled: 10 * 50 / 100 = 5. In the negative case -5 * 3
    // / 10 is -1.5 and becomes -1, not -2.
    const struct {
        Rect r, from, to, out;
    } cases[] = {
        {{10, 10, 20, 20}, {0, 0, 100, 100}, {0, 0, 50, 50}, {5, 5, 10, 10}},
        {{10, 10, 20, 20}, {0, 0, 100, 100}, {100, 100, 200, 200}, {110, 110, 120, 120}},
        // Truncation toward zero of a negative quotient.
        {{-5, 0, 5, 1}, {0, 0, 10, 10}, {0, 0, 3, 3}, {-1, 0, 1, 0}},
        // No source extent: moved, never divided by zero.
        {{4, 4, 8, 8}, {2, 2, 2, 2}, {10, 20, 30, 60}, {12, 22, 16, 26}},
    };
    for (const auto &c : cases) {
        Rect r = c.r;
        prim_map_rect(&r, &c.from, &c.to);
        EXPECT_EQ(r, c.out);
    }
}

TEST(Prim, FixLiteralSetsTheCountOnce) {
    // The first byte is reserved for the count, which is worked out from the terminated text after
    // it.
    uint8_t lit[] = "\0" "Boot";
    EXPECT_EQ(prim_fix_literal(lit), lit);
    EXPECT_EQ(prim_pstring_length(lit), 4);
    EXPECT_EQ(lit[1], 'B');
    // A count already set is left alone.
    uint8_t set[] = "\2" "abcd";
    prim_fix_literal(set);
    EXPECT_EQ(set[0], 2);
    uint8_t empty[] = "\0";
    prim_fix_literal(empty);
    EXPECT_EQ(empty[0], 0);
}

TEST(Prim, EqualNocaseFoldsOnlyAsciiLetters) {
    const uint8_t boot[] = "Boot", boot2[] = "bOOT";
    EXPECT_TRUE(prim_equal_nocase(boot, boot2, 4));
    const uint8_t e_acute[] = {0x8E}, e_acute_upper[] = {0x83}; // é and É in Mac OS Roman
    EXPECT_FALSE(prim_equal_nocase(e_acute, e_acute_upper, 1));
    // Each pair differs by 32, just as upper and lower case letters do, so a fold that merely set
    // that bit would wrongly match them.
    const uint8_t at[] = "@[", grave[] = "`{"; // neighbours of the letters do not fold
    EXPECT_FALSE(prim_equal_nocase(at, grave, 1));
    EXPECT_FALSE(prim_equal_nocase(at + 1, grave + 1, 1));
    // A length of zero compares nothing and counts as equal.
    EXPECT_TRUE(prim_equal_nocase(boot, grave, 0));
    for (int b = 0; b < 256; b++)
        EXPECT_EQ(prim_fold_table[b], (b >= 'A' && b <= 'Z') ? b + 32 : b);
}

} // namespace
