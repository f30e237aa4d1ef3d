// Rectangles, the dirty-cell mask, lock counting and the 8-to-32 conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "MLockable.h"
#include "PixelConvert.h"
#include "SBitMask.h"
#include "SRect.h"

// Checks the small building blocks on objects that each test makes for itself. Rectangles include
// their right and bottom edges, and the mask tests build on that: a rectangle in pixels marks
// every 32 by 32 cell it touches, one bit per cell with the lowest bit leftmost, and the row
// queries answer in pixels again. The conversion tests compare whole buffers with a plain table
// lookup or a memmove.
TEST(SRect, IntersectionAndEmptiness) {
    struct Case {
        SRect a, b;
        int intersects;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 10, 20, 20}, 1},
        {{0, 0, 10, 10}, {11, 0, 20, 10}, 0},
        {{0, 0, 10, 10}, {0, 11, 10, 20}, 0},
        {{5, 5, 6, 6}, {0, 0, 100, 100}, 1},
        {{-10, -10, -1, -1}, {0, 0, 5, 5}, 0},
    };
    // Sharing the single point (10, 10) counts as intersecting, while edges at 10 and 11 do not
    // meet. Each pair is asked both ways round, as the answer may not depend on the order.
    for (const Case &c : cases) {
        EXPECT_EQ(c.a.Intersects(c.b), c.intersects);
        EXPECT_EQ(c.b.Intersects(c.a), c.intersects);
    }
    SRect r(0, 0, 10, 10);
    // Takes the larger left and top and the smaller right and bottom: 5 from (0, 5), 0 from (0,
    // -5), 10 from (10, 20) and 8 from (10, 8).
    r.Intersect(SRect(5, -5, 20, 8));
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({5, 0, 10, 8}));
    // Coinciding corners count as empty, as does a bottom above the top. Equal top and bottom
    // alone do not, since they still span one line.
    EXPECT_EQ(SRect(5, 5, 5, 5).IsEmpty(), 1);
    EXPECT_EQ(SRect(0, 0, 1, -1).IsEmpty(), 1);
    EXPECT_EQ(SRect(0, 0, 1, 0).IsEmpty(), 0);
    r.Offset(2, 3);
    EXPECT_EQ(r.Copy(SRect(1, 2, 3, 4)), 4);
    EXPECT_EQ(r.IsSame(r), 1);
    EXPECT_EQ(r.IsSame(SRect(1, 2, 3, 4)), 0);
}

TEST(SBitMask, SetRectClipsToTheBuffer) {
    SBitMask mask(640, 480);
    EXPECT_EQ(mask.GetWordsPerRow(), 1);
    // 480 lines fill 15 rows of cells, yet 16 words are expected, one row more than the picture
    // fills.
    EXPECT_EQ(mask.GetWordCount(), 16);
    mask.SetRect(SRect(600, 470, 700, 500), 1);
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(mask.GetWord(row), row == 14 ? (1u << 18) | (1u << 19) : 0u) << row;
    // The start is the first set cell's left edge, 18 x 32 = 576; the end is one past the last
    // cell, 20 x 32 = 640.
    EXPECT_EQ(mask.RowStart(470), 576);
    EXPECT_EQ(mask.RowEnd(470), 640);
    EXPECT_EQ(mask.AnyInRect(SRect(0, 0, 575, 479)), 0);
    EXPECT_EQ(mask.AnyInRect(SRect(607, 448, 608, 449)), 1);
    mask.SetRect(SRect(560, 448, 600, 479), 0);  // clears cells 17 and 18
    EXPECT_EQ(mask.GetWord(14), 1u << 19);
    EXPECT_EQ(mask.RowStart(470), 608);
    mask.SetRect(SRect(5, 5, 5, 5), 1);  // empty: nothing
    mask.SetRect(SRect(700, 0, 800, 10), 1);  // outside: nothing
    EXPECT_EQ(mask.GetWord(0), 0u);
}

TEST(SBitMask, WideMasksSpanWords) {
    SBitMask mask(3000, 64);
    EXPECT_EQ(mask.GetWordsPerRow(), 3);
    mask.SetRect(SRect(1000, 0, 2100, 31), 1);
    EXPECT_EQ(mask.GetWord(0), 1u << 31);
    EXPECT_EQ(mask.GetWord(1), 0xFFFFFFFFu);
    EXPECT_EQ(mask.GetWord(2), (1u << 2) - 1);
    EXPECT_EQ(mask.GetWord(3), 0u);
    EXPECT_EQ(mask.AnyInRect(SRect(1100, 10, 1200, 20)), 1);
    EXPECT_EQ(mask.RowStart(0), 0);  // row queries serve one word per row only
    int state = 9;
    EXPECT_EQ(mask.RunAt(0, 0, state), 0);
    EXPECT_EQ(state, 0);
}

TEST(SBitMask, RunsAndRows) {
    SBitMask mask(640, 480);
    mask.SetRect(SRect(32, 0, 127, 31), 1);  // cells 1 to 3
    int state = -1;
    // Pixel 40 lies in cell 1, and the run is measured from that cell's left edge: 3 x 32 = 96,
    // not the 88 pixels that remain from 40.
    EXPECT_EQ(mask.RunAt(40, 0, state), 96);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(mask.RunAt(0, 0, state), 32);
    EXPECT_EQ(state, 0);
    // Cells 4 to 31 make 28, so a clear run can reach past the 640-pixel picture.
    EXPECT_EQ(mask.RunAt(128, 0, state), 28 * 32);  // nothing above: the rest of the word
    EXPECT_EQ(state, 0);
    EXPECT_EQ(mask.RunAt(700, 0, state), 0);
    EXPECT_EQ(mask.RunAt(0, 480, state), 0);
    EXPECT_EQ(mask.RunAt(-1, 0, state), 0);
    EXPECT_EQ(mask.RowStart(32), -1);
    EXPECT_EQ(mask.RowEnd(480), -1);
    EXPECT_EQ(mask.IsRowClear(0), 0);
    EXPECT_EQ(mask.IsRowClear(40), 1);
    EXPECT_EQ(mask.IsRowClear(480), 1);
}

TEST(SBitMask, BoundsMergeAndCopy) {
    SBitMask mask(640, 480);
    SRect bounds(1, 1, 1, 1);
    mask.GetBounds(bounds);
    EXPECT_EQ(std::vector<int>({bounds.left, bounds.top, bounds.right, bounds.bottom}), std::vector<int>({0, 0, 0, 0}));
    mask.SetRect(SRect(100, 40, 150, 50), 1);
    mask.SetRect(SRect(10, 200, 20, 210), 1);
    // The rectangles touch columns 3 to 4 in row 1 and column 0 in row 6. The right bound is one
    // past the last cell, 5 x 32 = 160, but the bottom is the last line itself, 7 x 32 - 1 = 223.
    mask.GetBounds(bounds);
    EXPECT_EQ(std::vector<int>({bounds.left, bounds.top, bounds.right, bounds.bottom}),
              std::vector<int>({0, 32, 160, 223}));
    SBitMask other(640, 480);
    other.SetRect(SRect(0, 0, 639, 31), 1);
    SBitMask copy(mask);
    copy.Merge(other, 1);
    EXPECT_EQ(copy.GetWord(0), (1u << 20) - 1);
    // With 0 the other mask's set cells are cleared here; cells it does not have set, such as
    // those in word 1, stay as they were.
    copy.Merge(other, 0);
    EXPECT_EQ(copy.GetWord(0), 0u);
    EXPECT_EQ(copy.GetWord(1), mask.GetWord(1));
    copy.CopyFrom(other);
    EXPECT_EQ(copy.GetWord(1), 0u);
    copy.Clear();
    EXPECT_EQ(copy.GetWord(0), 0u);
}

namespace {
class Counted : public MLockable {
public:
    int locks = 0, unlocks = 0;
    void OnLock() override { ++locks; }
    void OnUnlock() override { ++unlocks; }
};
}  // namespace

TEST(MLockable, NestedLocksCallTheHooksOnce) {
    Counted c;
    c.Lock();
    c.Lock();
    c.Unlock();
    EXPECT_EQ(c.locks, 1);
    EXPECT_EQ(c.unlocks, 0);
    c.Unlock();
    EXPECT_EQ(c.unlocks, 1);
    EXPECT_EQ(c.GetLockCount(), 0);
}

// Every width from 1 to 19 (whole groups of eight and the bytes after them),
// with pitches wider than the rows: each pixel is colours[byte], the copy
// holds the source bytes, and nothing outside the rows is touched.
TEST(PixelConvert, ConvertsAndCopiesEveryWidth) {
    uint32_t colours[256];
    // The low byte differs for every index, so looking up the wrong byte gives a wrong colour.
    for (int i = 0; i < 256; ++i) colours[i] = 0x00010203u * static_cast<uint32_t>(i) ^ 0x00A5A5A5u;
    for (int w = 1; w < 20; ++w) {
        // The three pitches are in bytes and all differ, so using one in place of another shows up
        // in the second row.
        const int h = 3, sp = 24, cp = 28, dp = 25 * 4;
        std::vector<uint8_t> src(sp * h), copy(cp * h, 0xEE);
        // The source holds 7 to 78, so no pixel can be mistaken for the 0xEE filler in the copy.
        std::iota(src.begin(), src.end(), uint8_t(7));
        std::vector<uint32_t> plain(25 * h, 0xDEADBEEF), both(25 * h, 0xDEADBEEF);
        ConvertIndexedToXRGB(src.data(), sp, plain.data(), dp, w, h, colours);
        CopyAndConvertIndexed(src.data(), sp, copy.data(), cp, both.data(), dp, w, h, colours);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 25; ++x) {
                uint32_t expect = x < w ? colours[src[y * sp + x]] : 0xDEADBEEF;
                ASSERT_EQ(plain[y * 25 + x], expect) << w << " " << x << "," << y;
                ASSERT_EQ(both[y * 25 + x], expect) << w << " " << x << "," << y;
                if (x < cp) {
                    ASSERT_EQ(copy[y * cp + x], x < w ? src[y * sp + x] : 0xEE) << w << " " << x << "," << y;
                }
            }
    }
}

// A copy within one picture, onto an overlapping place, moves the bytes as
// memmove would before converting them.
TEST(PixelConvert, CopiesOntoAnOverlappingPlaceAsAMove) {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = static_cast<uint32_t>(i) * 3;
    std::vector<uint8_t> picture(40);
    std::iota(picture.begin(), picture.end(), uint8_t(0));
    std::vector<uint8_t> expect = picture;
    // Worked out before the call, because the call overwrites part of its own source.
    std::memmove(expect.data() + 5, expect.data(), 20);
    std::vector<uint32_t> out(20);
    CopyAndConvertIndexed(picture.data(), 40, picture.data() + 5, 40, out.data(), 80, 20, 1, colours);
    EXPECT_EQ(picture, expect);
    // Copying forward byte by byte would repeat the first five bytes, and reading them afterwards
    // would give out[5] the colour of 0 instead of 5.
    for (int x = 0; x < 20; ++x) EXPECT_EQ(out[x], colours[x]) << x;
}
