// Regions against pixman's regions (the same banded representation): seeded
// sequences of unions, intersections and differences give exactly pixman's
// rectangles and extents, keep the banding invariants, and hit tests agree.
#include <gtest/gtest.h>
#include <pixman.h>

#include <random>
#include <vector>

#include "view/rgn.h"

namespace {

// Takes a snapshot: the rectangles are copied out between lock and unlock, so the vector stays
// valid while the region is changed or disposed afterwards. A region without rectangles gives an
// empty vector.
std::vector<Rect> rects_of(Region r) {
    Rect *p = nullptr;
    int32_t n = 0;
    rgn_lock_rects(r, &p, &n);
    std::vector<Rect> v(p, p + n);
    rgn_unlock_rects(r);
    return v;
}

// Checks the form that makes a region's rectangle list unique: rows grouped in bands from top to
// bottom, spans from left to right. The ASSERT macros only leave this helper, so a caller that
// must stop has to ask HasFatalFailure.
void expect_banded(Region r) {
    const std::vector<Rect> v = rects_of(r);
    for (size_t i = 0; i < v.size(); ++i) {
        ASSERT_LT(v[i].top, v[i].bottom);
        ASSERT_LT(v[i].left, v[i].right);
        if (i == 0) continue;
        const Rect &p = v[i - 1], &c = v[i];
        if (p.top == c.top) {
            ASSERT_EQ(p.bottom, c.bottom) << "a band shares its bottom";
            ASSERT_LT(p.right, c.left) << "rectangles of a band neither overlap nor touch";
        } else {
            // Touching is allowed here, unlike within a band: two bands may meet when their spans
            // differ, which the second pass checks.
            ASSERT_LE(p.bottom, c.top) << "bands do not overlap";
        }
    }
    // Vertically adjacent bands differ in their spans.
    size_t prev = 0;
    // Walks band by band: i to j is the current band and prev the start of the one before, so i -
    // prev is that band's count. With two bands of two rectangles, the second round has prev 0, i
    // 2, j 4.
    for (size_t i = 0; i < v.size();) {
        size_t j = i;
        while (j < v.size() && v[j].top == v[i].top) ++j;
        // Only bands that meet without a gap and hold equally many rectangles could have been
        // merged; other pairs need no span comparison.
        if (i > 0 && v[prev].bottom == v[i].top && j - i == i - prev) {
            bool same = true;
            for (size_t k = 0; k < j - i; ++k)
                same = same && v[prev + k].left == v[i + k].left && v[prev + k].right == v[i + k].right;
            ASSERT_FALSE(same) << "equal adjacent bands are merged, at row " << v[i].top;
        }
        prev = i;
        i = j;
    }
}

// Compares rectangle by rectangle in list order, not just by covered area. That works because both
// sides keep the same banded order, so a region split differently over the same area fails too.
void expect_same(Region ours, pixman_region32_t *theirs, const char *what) {
    int n = 0;
    const pixman_box32_t *boxes = pixman_region32_rectangles(theirs, &n);
    const std::vector<Rect> v = rects_of(ours);
    // Must be fatal: the loop below indexes v up to pixman's count.
    ASSERT_EQ(static_cast<int>(v.size()), n) << what;
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(v[i].left, boxes[i].x1) << what << " rect " << i;
        ASSERT_EQ(v[i].top, boxes[i].y1) << what << " rect " << i;
        ASSERT_EQ(v[i].right, boxes[i].x2) << what << " rect " << i;
        ASSERT_EQ(v[i].bottom, boxes[i].y2) << what << " rect " << i;
    }
    Rect e;
    rgn_bounds(ours, &e);
    // An empty region has to report bounds of all zeros, whatever it held before; otherwise the
    // bounds must be the tight extents pixman keeps.
    if (n == 0) {
        EXPECT_EQ(rgn_is_empty(ours), RGN_EMPTY);
        EXPECT_TRUE(e.top == 0 && e.left == 0 && e.bottom == 0 && e.right == 0) << what;
    } else {
        EXPECT_EQ(rgn_is_empty(ours), RGN_NOT_EMPTY);
        const pixman_box32_t *x = pixman_region32_extents(theirs);
        EXPECT_TRUE(e.top == x->y1 && e.left == x->x1 && e.bottom == x->y2 && e.right == x->x2) << what;
    }
}

// Never empty: top and left fall in 0 to span - 1, height and width in 1 to span / 4. The largest
// span used, 4000, ends at 4999 at most, well inside int16_t. A span below 4 would divide by zero.
// The four draws happen in declaration order, so a seed repeats the same rectangles.
Rect random_rect(std::mt19937 &rng, int span) {
    const int16_t t = static_cast<int16_t>(rng() % span), l = static_cast<int16_t>(rng() % span);
    const int16_t h = static_cast<int16_t>(1 + rng() % (span / 4)), w = static_cast<int16_t>(1 + rng() % (span / 4));
    return Rect{t, l, static_cast<int16_t>(t + h), static_cast<int16_t>(l + w)};
}

class Regions : public ::testing::Test {
  protected:
    // Regions live in memory handles, so the zones have to be set up before a test makes its first
    // one.
    void SetUp() override { mem_init_zones(); }
};

// Long seeded sequences: the destination is always the first operand, as
// the stage view calls them; operands are single rectangles and regions
// built the same way, so results reach up to about 2,000 rectangles.
TEST_F(Regions, SequencesMatchPixman) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        // Edges drawn from 400 values coincide far more often than from 4000, so odd seeds bring
        // more touching rectangles and merged bands.
        const int span = seed % 2 ? 400 : 4000;
        Region acc = rgn_new(), other = rgn_new(), one = rgn_new();
        pixman_region32_t pacc, pother, pone;
        pixman_region32_init(&pacc);
        pixman_region32_init(&pother);
        pixman_region32_init(&pone);
        size_t largest = 0;
        for (int step = 0; step < 700; ++step) {
            const Rect r = random_rect(rng, span);
            rgn_set_rect(one, &r);
            // The init call below overwrites the struct without freeing it, so the old contents
            // are released first. From here one and pone describe the same rectangle.
            pixman_region32_fini(&pone);
            pixman_region32_init_rect(&pone, r.left, r.top, r.right - r.left, r.bottom - r.top);
            // Grow "other" by unions now and then, to have many-rectangle operands.
            if (rng() % 3 == 0) {
                rgn_union(other, other, one);
                pixman_region32_union(&pother, &pother, &pone);
            }
            // Early in a sequence other may still be empty, so empty operands come up as well.
            const bool with_other = rng() % 4 == 0;
            Region b = with_other ? other : one;
            pixman_region32_t *pb = with_other ? &pother : &pone;
            // Six in ten steps are unions, two subtractions and two intersections, so the
            // accumulated region tends to grow.
            const int op = static_cast<int>(rng() % 10);
            const char *what = op < 6 ? "union" : op < 8 ? "subtract" : "intersect";
            if (op < 6) {
                rgn_union(acc, acc, b);
                pixman_region32_union(&pacc, &pacc, pb);
            } else if (op < 8) {
                rgn_subtract(acc, acc, b);
                pixman_region32_subtract(&pacc, &pacc, pb);
            } else {
                // Intersections shrink fast: intersect a copy, keep it one step in four.
                Region t = rgn_new();
                // This branch works on other, whatever b was chosen to be. When the result is not
                // kept, the comparison after the branch also shows that working on the copy left
                // acc unchanged.
                rgn_copy(t, acc);
                rgn_intersect(t, t, other);
                pixman_region32_t pt;
                pixman_region32_init(&pt);
                pixman_region32_intersect(&pt, &pacc, &pother);
                expect_same(t, &pt, "intersect");
                expect_banded(t);
                if (rng() % 4 == 0) {
                    rgn_copy(acc, t);
                    pixman_region32_copy(&pacc, &pt);
                }
                pixman_region32_fini(&pt);
                rgn_dispose(t);
            }
            expect_same(acc, &pacc, what);
            expect_banded(acc);
            // An operand must come out of the operation untouched, so other is compared even on
            // steps that did not change it.
            expect_same(other, &pother, "other");
            // A fatal failure in the helpers returns only from the helper; without this line the
            // steps after a mismatch would go on from regions that already differ.
            if (HasFatalFailure()) return;
            largest = std::max(largest, rects_of(acc).size());
            // Hit tests against pixman's containment.
            const Rect q = random_rect(rng, span);
            pixman_box32_t box{q.left, q.top, q.right, q.bottom};
            const pixman_region_overlap_t want = pixman_region32_contains_rectangle(&pacc, &box);
            const int16_t got = rgn_hit_test(acc, &q);
            // IN means that q is wholly covered, OUT that it shares no area with the region, and
            // PART everything between.
            EXPECT_EQ(got, want == PIXMAN_REGION_OUT ? RGN_OUT : want == PIXMAN_REGION_IN ? RGN_IN : RGN_PART)
                << "seed " << seed << " step " << step;
        }
        // Guards the test itself: if the sequence kept collapsing to a few rectangles, the
        // comparisons above would pass without exercising large regions.
        EXPECT_GT(largest, 100u) << "seed " << seed << " reached only " << largest << " rectangles";
        rgn_dispose(acc);
        rgn_dispose(other);
        rgn_dispose(one);
        pixman_region32_fini(&pacc);
        pixman_region32_fini(&pother);
        pixman_region32_fini(&pone);
    }
}

// A region made in one sweep from a list of rectangles (some empty, some
// repeated, touching and nested) is pixman's union of them.
TEST_F(Regions, UnionOfAListMatchesPixman) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const int span = seed % 2 ? 60 : 600;
        std::vector<Rect> list;
        const int n = static_cast<int>(rng() % 90);
        for (int i = 0; i < n; ++i) {
            // The three changes below apply in order and a later one replaces an earlier one. A
            // repeated rectangle may itself be an empty one, and one touching an empty rectangle
            // is empty too, since it takes over its rows.
            Rect r = random_rect(rng, span);
            if (rng() % 10 == 0) r.bottom = r.top;   // empty
            if (rng() % 8 == 0 && !list.empty()) r = list[rng() % list.size()];
            if (rng() % 8 == 0 && !list.empty()) {   // touching the one before
                const Rect &p = list.back();
                r = Rect{p.top, p.right, p.bottom, static_cast<int16_t>(p.right + 5)};
            }
            list.push_back(r);
        }
        // One call does two jobs: it appends a last rectangle to the list and starts the region
        // from that same rectangle. The list therefore has at least one entry even when n is 0.
        Region ours = rgn_from_rect(&list.emplace_back(Rect{1, 1, 2, 2}));
        rgn_set_union_of(ours, list.data(), static_cast<int32_t>(list.size()));
        pixman_region32_t theirs;
        pixman_region32_init(&theirs);
        // Empty rectangles add no area and are left out for pixman, while rgn_set_union_of
        // received them and has to ignore them itself.
        for (const Rect &r : list)
            if (r.top < r.bottom && r.left < r.right)
                pixman_region32_union_rect(&theirs, &theirs, r.left, r.top, r.right - r.left, r.bottom - r.top);
        expect_same(ours, &theirs, "union of a list");
        expect_banded(ours);
        // A count of 0 must clear what the region held, so the call replaces the contents and does
        // not add to them.
        rgn_set_union_of(ours, list.data(), 0);
        EXPECT_EQ(rgn_is_empty(ours), RGN_EMPTY);
        pixman_region32_fini(&theirs);
        rgn_dispose(ours);
    }
}

TEST_F(Regions, BigRegionsOfTwoThousandRectangles) {
    std::mt19937 rng(99);
    Region a = rgn_new(), b = rgn_new(), one = rgn_new();
    pixman_region32_t pa, pb;
    pixman_region32_init(&pa);
    pixman_region32_init(&pb);
    // A grid of separate cells: every cell is a rectangle of its own.
    for (int16_t y = 0; y < 40; ++y)
        for (int16_t x = 0; x < 50; ++x) {
            // Cells are 7 x 7 at a pitch of 10; the gaps of 3 keep them from merging, which gives
            // 40 * 50 = 2000 rectangles.
            const Rect r{static_cast<int16_t>(y * 10), static_cast<int16_t>(x * 10), static_cast<int16_t>(y * 10 + 7),
                         static_cast<int16_t>(x * 10 + 7)};
            rgn_set_rect(one, &r);
            rgn_union(a, a, one);
            pixman_region32_union_rect(&pa, &pa, r.left, r.top, 7, 7);
            // Overlaps only its own cell. For the first cell, r is rows 0 to 7 and columns 0 to 7,
            // s rows 3 to 9 and columns 4 to 8. Their union needs three bands (columns 0-7, 0-8,
            // 4-8), their intersection is rows 3 to 7, columns 4 to 7, and r without s leaves two
            // bands.
            const Rect s{static_cast<int16_t>(r.top + 3), static_cast<int16_t>(r.left + 4),
                         static_cast<int16_t>(r.bottom + 2), static_cast<int16_t>(r.right + 1)};
            rgn_set_rect(one, &s);
            rgn_union(b, b, one);
            pixman_region32_union_rect(&pb, &pb, s.left, s.top, s.right - s.left, s.bottom - s.top);
        }
    expect_same(a, &pa, "grid");
    ASSERT_EQ(rects_of(a).size(), 2000u);
    Region d = rgn_new();
    pixman_region32_t pd;
    pixman_region32_init(&pd);
    rgn_copy(d, a);
    rgn_union(d, d, b);
    pixman_region32_union(&pd, &pa, &pb);
    expect_same(d, &pd, "union");
    expect_banded(d);
    // The operations overwrite d in place, so each one starts from a fresh copy of a.
    rgn_copy(d, a);
    rgn_intersect(d, d, b);
    pixman_region32_intersect(&pd, &pa, &pb);
    expect_same(d, &pd, "intersect");
    rgn_copy(d, a);
    rgn_subtract(d, d, b);
    pixman_region32_subtract(&pd, &pa, &pb);
    expect_same(d, &pd, "subtract");
    expect_banded(d);
    (void)rng;
    for (Region r : {a, b, one, d}) rgn_dispose(r);
    pixman_region32_fini(&pa);
    pixman_region32_fini(&pb);
    pixman_region32_fini(&pd);
}

// Builds the region by one union per rectangle, each given as top, left, bottom, right. The caller
// owns the result and must dispose it.
Region region_of(std::initializer_list<Rect> rects) {
    Region r = rgn_new(), one = rgn_new();
    for (const Rect &x : rects) {
        rgn_set_rect(one, &x);
        rgn_union(r, r, one);
    }
    rgn_dispose(one);
    return r;
}

TEST_F(Regions, EdgeCases) {
    // Side by side on the same rows: one rectangle.
    Region r = region_of({{0, 0, 10, 10}, {0, 10, 10, 20}});
    std::vector<Rect> v = rects_of(r);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(v[0].top == 0 && v[0].left == 0 && v[0].bottom == 10 && v[0].right == 20);
    rgn_dispose(r);
    // Stacked exactly: the bands merge.
    r = region_of({{0, 0, 10, 10}, {10, 0, 20, 10}});
    v = rects_of(r);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(v[0].top == 0 && v[0].bottom == 20 && v[0].left == 0 && v[0].right == 10);
    // Subtracting a region from its own copy: empty, extents 0.
    Region c = rgn_new();
    rgn_copy(c, r);
    rgn_subtract(c, c, r);
    // From here on c stays empty and serves as the empty operand of the hit test, the strips and
    // the intersection below, so it is disposed only at the end.
    EXPECT_EQ(rgn_is_empty(c), RGN_EMPTY);
    Rect e;
    rgn_bounds(c, &e);
    EXPECT_TRUE(e.top == 0 && e.left == 0 && e.bottom == 0 && e.right == 0);
    rgn_dispose(r);
    // Hit tests: across a gap between bands PART, wholly in the gap OUT,
    // equal to a one-rectangle region IN, against an empty region OUT.
    r = region_of({{0, 0, 10, 10}, {20, 0, 30, 10}});
    const Rect across{5, 2, 25, 8}, gap{12, 2, 18, 8}, whole{0, 0, 10, 10};
    EXPECT_EQ(rgn_hit_test(r, &across), RGN_PART);
    EXPECT_EQ(rgn_hit_test(r, &gap), RGN_OUT);
    Region single = rgn_from_rect(&whole);
    EXPECT_EQ(rgn_hit_test(single, &whole), RGN_IN);
    EXPECT_EQ(rgn_hit_test(c, &whole), RGN_OUT);
    // Strips of an L shape between 0 and 640: one strip over both bands.
    Region l = region_of({{0, 0, 10, 30}, {10, 0, 20, 10}});
    ASSERT_EQ(rects_of(l).size(), 2u);
    // Works in place: each band's spans become the single span 0 to 640. The two bands then have
    // equal spans and meet at row 10, so they merge into one.
    EXPECT_EQ(rgn_to_strips(l, 0, 640), RGN_NOT_EMPTY);
    v = rects_of(l);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(v[0].top == 0 && v[0].left == 0 && v[0].bottom == 20 && v[0].right == 640);
    EXPECT_EQ(rgn_to_strips(c, 0, 640), RGN_EMPTY);
    // Intersecting with an empty region empties the destination, its array kept.
    Region big = region_of({{0, 0, 5, 5}, {0, 10, 5, 15}, {10, 0, 15, 5}, {20, 0, 25, 5}});
    int32_t cap_before = 0;
    {
        // The record is read only while its handle is locked, so the capacity is saved in a local
        // for the comparison after the intersection.
        RegionRecord *rec = static_cast<RegionRecord *>(mem_lock_handle(big));
        cap_before = rec->capacity;
        mem_unlock_handle(big);
    }
    rgn_intersect(big, big, c);
    EXPECT_EQ(rgn_is_empty(big), RGN_EMPTY);
    RegionRecord *rec = static_cast<RegionRecord *>(mem_lock_handle(big));
    EXPECT_EQ(rec->capacity, cap_before);
    // A Rect is four int16_t, 8 bytes; the rectangle array must really have the size that the
    // capacity claims.
    EXPECT_EQ(mem_handle_size(rec->rects), cap_before * 8);
    mem_unlock_handle(big);
    // Union of a region with itself, copy onto itself.
    rgn_union(r, r, r);
    EXPECT_EQ(rects_of(r).size(), 2u);
    rgn_copy(r, r);
    EXPECT_EQ(rects_of(r).size(), 2u);
    for (Region x : {r, c, single, l, big}) rgn_dispose(x);
}

TEST_F(Regions, StorageDoublesAndShrinks) {
    Region r = rgn_new();
    RegionRecord *rec = static_cast<RegionRecord *>(mem_lock_handle(r));
    EXPECT_EQ(rec->capacity, 1);
    EXPECT_EQ(mem_handle_size(rec->rects), 8);
    mem_unlock_handle(r);
    // Five cells in one row with gaps of 1 between them, so none merge and the count is 5.
    Region grid = region_of({{0, 0, 1, 1}, {0, 2, 1, 3}, {0, 4, 1, 5}, {0, 6, 1, 7}, {0, 8, 1, 9}});
    rgn_union(r, r, grid);   // a copy: capacity is the count
    rec = static_cast<RegionRecord *>(mem_lock_handle(r));
    EXPECT_EQ(rec->count, 5);
    // The bounds accept an exact fit of 5 as well as growth by doubling, where 1, 2, 4, 8 stops
    // within the limit of 10.
    EXPECT_GE(rec->capacity, rec->count);
    EXPECT_LE(rec->capacity, 2 * rec->count);
    EXPECT_EQ(mem_handle_size(rec->rects), rec->capacity * 8);
    mem_unlock_handle(r);
    // Unlike the intersection with an empty region in EdgeCases, which keeps the array, this call
    // gives the storage back down to a single rectangle.
    rgn_make_empty(r);
    rec = static_cast<RegionRecord *>(mem_lock_handle(r));
    EXPECT_EQ(rec->capacity, 1);
    EXPECT_EQ(rec->count, 0);
    mem_unlock_handle(r);
    rgn_dispose(r);
    rgn_dispose(grid);
}

} // namespace
