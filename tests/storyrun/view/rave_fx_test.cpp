// Screen transitions on a window 60 wide and 100 high: after every step the
// window shows, pixel for pixel, the part of the new picture the effect has
// brought in and the old picture elsewhere; steps are a tick apart; the
// window ends on the new picture.
#include <gtest/gtest.h>

#include <functional>

#include "stage_harness.h"

namespace {

// Each pixel holds its own origin: the top byte tells the picture (0x40 old, 0x80 in new_pixel),
// the middle byte x and the low byte y. So old_pixel(7, 9) is 0x400709, and a wrong offset shows
// as clearly as a wrong picture. Coordinates must stay below 256 or they run into the next byte.
uint32_t old_pixel(int x, int y) { return 0x400000u | static_cast<uint32_t>(x << 8) | static_cast<uint32_t>(y); }
uint32_t new_pixel(int x, int y) { return 0x800000u | static_cast<uint32_t>(x << 8) | static_cast<uint32_t>(y); }

// What the window shows at (x, y) after step k of n: the new picture at
// (*sx, *sy), or (false) the old picture at (*sx, *sy).
using Model = std::function<bool(int n, int k, int x, int y, int w, int h, int *sx, int *sy)>;

struct Effect {
    int16_t code;
    const char *name;
    Model model;
};

// The result picks the picture and the out parameters the source pixel, so a lambda can return
// this call directly: true here is the new picture, false from old_at the old one.
bool same(int x, int y, int *sx, int *sy) {
    *sx = x;
    *sy = y;
    return true;
}
bool old_at(int x, int y, int *sx, int *sy) {
    *sx = x;
    *sy = y;
    return false;
}

// Steps k count from 0, hence the k + 1 throughout. The first entry must stay one that shows only
// the old picture at k = -1, since the step test uses it that way for the untouched window.
const Effect kEffects[] = {
    {RAVE_FX_BARNDOORCLOSE, "barndoorclose", [](int n, int k, int x, int y, int w, int, int *sx, int *sy) {
         // The + 1 makes n bands reach past the middle despite the integer division: w = 60 and n
         // = 3 give s = 11, so columns 0..10 and 49..59 are new after step 0, and 33 from each
         // side meet at step 2.
         const int s = w / (2 * n) + 1;
         return x < (k + 1) * s || x >= w - (k + 1) * s ? same(x, y, sx, sy) : old_at(x, y, sx, sy);
     }},
    {RAVE_FX_BARNDOOROPEN, "barndooropen", [](int n, int k, int x, int y, int w, int, int *sx, int *sy) {
         const int s = w / (2 * n) + 1, m = w >> 1;
         return x >= m - (k + 1) * s && x < m + (k + 1) * s ? same(x, y, sx, sy) : old_at(x, y, sx, sy);
     }},
    {RAVE_FX_IRISCLOSE, "irisclose", [](int n, int k, int x, int y, int w, int h, int *sx, int *sy) {
         const int sv = h / (2 * n) + 1, sh = w / (2 * n) + 1;
         // The bands are joined with "or", leaving a shrinking old rectangle in the middle;
         // irisopen joins its limits with "and" for a growing new one.
         return y < (k + 1) * sv || y >= h - (k + 1) * sv || x < (k + 1) * sh || x >= w - (k + 1) * sh
                    ? same(x, y, sx, sy)
                    : old_at(x, y, sx, sy);
     }},
    {RAVE_FX_IRISOPEN, "irisopen", [](int n, int k, int x, int y, int w, int h, int *sx, int *sy) {
         const int sv = h / (2 * n) + 1, sh = w / (2 * n) + 1, cv = h >> 1, ch = w >> 1;
         return y >= cv - (k + 1) * sv && y < cv + (k + 1) * sv && x >= ch - (k + 1) * sh && x < ch + (k + 1) * sh
                    ? same(x, y, sx, sy)
                    : old_at(x, y, sx, sy);
     }},
    {RAVE_FX_SCROLLDOWN, "scrolldown", [](int n, int k, int x, int y, int, int h, int *sx, int *sy) {
         // Rows brought in so far, for h = 100 and n = 3: 34, 68, then 102 cut to 100. The cut
         // matters because the value also shifts the source row; the wipes only compare against it
         // and need none.
         const int in = std::min((k + 1) * (h / n + 1), h);
         if (y >= in) return old_at(x, y, sx, sy);
         // The new picture enters with its bottom edge leading: with 34 rows in, row 0 shows new
         // row 66 and row 33 shows new row 99. The old picture stays where it was.
         return same(x, y + h - in, sx, sy);
     }},
    {RAVE_FX_SCROLLUP, "scrollup", [](int n, int k, int x, int y, int, int h, int *sx, int *sy) {
         const int in = std::min((k + 1) * (h / n + 1), h);
         if (y < h - in) return old_at(x, y, sx, sy);
         return same(x, y - (h - in), sx, sy);
     }},
    {RAVE_FX_SCROLLRIGHT, "scrollright", [](int n, int k, int x, int y, int w, int, int *sx, int *sy) {
         const int in = std::min((k + 1) * (w / n + 1), w);
         if (x >= in) return old_at(x, y, sx, sy);
         return same(x + w - in, y, sx, sy);
     }},
    {RAVE_FX_SCROLLLEFT, "scrolleft", [](int n, int k, int x, int y, int w, int, int *sx, int *sy) {
         const int in = std::min((k + 1) * (w / n + 1), w);
         if (x < w - in) return old_at(x, y, sx, sy);
         return same(x - (w - in), y, sx, sy);
     }},
    {RAVE_FX_VENETIAN, "venetian", [](int n, int k, int x, int y, int, int, int *sx, int *sy) {
         // Each blind is n + 1 rows tall but only n steps run, so the last row of a blind is still
         // old after the last step.
         return y % (n + 1) <= k ? same(x, y, sx, sy) : old_at(x, y, sx, sy);
     }},
    {RAVE_FX_WIPEDOWN, "wipedown", [](int n, int k, int x, int y, int, int h, int *sx, int *sy) {
         return y < (k + 1) * (h / n + 1) ? same(x, y, sx, sy) : old_at(x, y, sx, sy);
     }},
    {RAVE_FX_WIPEUP, "wipeup", [](int n, int k, int x, int y, int, int h, int *sx, int *sy) {
         return y >= h - (k + 1) * (h / n + 1) ? same(x, y, sx, sy) : old_at(x, y, sx, sy);
     }},
    {RAVE_FX_WIPERIGHT, "wiperight", [](int n, int k, int x, int y, int w, int, int *sx, int *sy) {
         return x < (k + 1) * (w / n + 1) ? same(x, y, sx, sy) : old_at(x, y, sx, sy);
     }},
    {RAVE_FX_WIPELEFT, "wipeleft", [](int n, int k, int x, int y, int w, int, int *sx, int *sy) {
         return x >= w - (k + 1) * (w / n + 1) ? same(x, y, sx, sy) : old_at(x, y, sx, sy);
     }},
    {RAVE_FX_TURNRIGHT, "turnright", [](int n, int k, int x, int y, int w, int, int *sx, int *sy) {
         const int in = std::min((k + 1) * (w / n + 1), w);
         // Unlike a scroll, a turn moves the old picture too. With w = 60 and n = 3, 21 columns
         // are in after step 0: column 0 shows old column 21, and column 39 shows new column 0.
         if (x < w - in) return old_at(x + in, y, sx, sy);
         return same(x - (w - in), y, sx, sy);
     }},
    {RAVE_FX_TURNLEFT, "turnleft", [](int n, int k, int x, int y, int w, int, int *sx, int *sy) {
         const int in = std::min((k + 1) * (w / n + 1), w);
         if (x >= in) return old_at(x - in, y, sx, sy);
         return same(x + w - in, y, sx, sy);
     }},
    {RAVE_FX_TURNUP, "turnup", [](int n, int k, int x, int y, int, int h, int *sx, int *sy) {
         const int in = std::min((k + 1) * (h / n + 1), h);
         if (y >= in) return old_at(x, y - in, sx, sy);
         return same(x, y + h - in, sx, sy);
     }},
    {RAVE_FX_TURNDOWN, "turndown", [](int n, int k, int x, int y, int, int h, int *sx, int *sy) {
         const int in = std::min((k + 1) * (h / n + 1), h);
         if (y < h - in) return old_at(x, y + in, sx, sy);
         return same(x, y - (h - in), sx, sy);
     }},
};

// Relies on the turn codes forming one unbroken range from turnright to turndown.
bool is_turn(int16_t code) { return code >= RAVE_FX_TURNRIGHT && code <= RAVE_FX_TURNDOWN; }

class RaveFx : public StageView {
  protected:
    std::vector<std::vector<uint32_t>> steps;   // the window at each end of a drawing frame
    std::vector<Ticks> ticks;
    // The frame hook in run captures nothing, so it reaches the fixture through this pointer.
    static inline RaveFx *self = nullptr;

    // Puts the old picture in the window and the new one in the stage surface, the source of the
    // transition. Call it before each run, as a finished run leaves the window on the new picture,
    // and with the size of the open stage.
    void paint(int16_t height, int16_t width) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                window->set(x, y, old_pixel(x, y));
                uint32_t v = new_pixel(x, y);
                std::memcpy(rave.stage.surface->pixels + static_cast<size_t>(y) * rave.stage.surface->pitch + 4 * x,
                            &v, 4);
            }
    }

    void run(int16_t effect, int16_t n) {
        steps.clear();
        ticks.clear();
        self = this;
        // Records window and clock together, so steps[i] and ticks[i] belong to the same frame.
        // The hook stays installed after run returns.
        rave_frame_bracket.end = [] {
            self->steps.push_back(self->shot());
            self->ticks.push_back(puti_get_ticks());
        };
        EXPECT_EQ(rave_run_transition(&rave.port_rect, n, effect), 0);
    }

    // Built row by row, the order shot() uses, so pixel (x, y) is at y * w + x.
    std::vector<uint32_t> expected(const Effect &e, int n, int k, int w, int h) const {
        std::vector<uint32_t> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sx = 0, sy = 0;
                const bool fresh = e.model(n, k, x, y, w, h, &sx, &sy);
                out.push_back(fresh ? new_pixel(sx, sy) : old_pixel(sx, sy));
            }
        return out;
    }

    std::vector<uint32_t> all_new(int w, int h) const {
        std::vector<uint32_t> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.push_back(new_pixel(x, y));
        return out;
    }
};

TEST_F(RaveFx, EveryEffectShowsItsStepsATickApartAndEndsOnTheNewPicture) {
    for (const Effect &e : kEffects)
        for (int16_t n : {1, 3, 7}) {
            paint(kHeight, kWidth);
            const Ticks t0 = puti_get_ticks();
            run(e.code, n);
            const size_t first = is_turn(e.code) ? 1 : 0;   // a turn first keeps the old picture
            // The extra frame is the closing copy of the whole picture. This has to be an ASSERT,
            // because the checks below index into steps.
            ASSERT_EQ(steps.size(), first + n + 1) << e.name << " n " << n;
            if (first) {
                // With k = -1 the barn door bands are zero columns wide, so the model gives the
                // old picture everywhere.
                EXPECT_EQ(steps[0], expected(kEffects[0], 1, -1, kWidth, kHeight)) << e.name;   // untouched
            }
            for (int k = 0; k < n; ++k) {
                EXPECT_EQ(steps[first + k], expected(e, n, k, kWidth, kHeight)) << e.name << " n " << n << " step " << k;
                // Steps 0 and 1 both end at t0 and each later one a tick after the one before:
                // with n = 7, step 6 ends at t0 + 5.
                EXPECT_EQ(ticks[first + k], t0 + std::max(k - 1, 0)) << e.name << " step " << k;
            }
            EXPECT_EQ(steps.back(), all_new(kWidth, kHeight)) << e.name;
        }
}

// These numbers are worked out by hand, apart from the models in kEffects. Photodissolve is
// checked here because it mixes both pictures within a pixel, which a Model cannot express.
TEST_F(RaveFx, EdgeCases) {
    // wipedown over 100 rows in 3 steps: bands of 34 rows.
    paint(kHeight, kWidth);
    run(RAVE_FX_WIPEDOWN, 3);
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < kHeight; ++y)
            ASSERT_EQ(steps[static_cast<size_t>(k)][static_cast<size_t>(y * kWidth)],
                      y < 34 * (k + 1) ? new_pixel(0, y) : old_pixel(0, y))
                << k << " " << y;
    // venetian in 3 steps leaves rows 3, 7, 11, ... to the closing copy.
    paint(kHeight, kWidth);
    run(RAVE_FX_VENETIAN, 3);
    // steps[2] is the last step proper; steps[3] would already be the closing copy.
    for (int y = 0; y < kHeight; ++y)
        EXPECT_EQ(steps[2][static_cast<size_t>(y * kWidth + 5)], y % 4 == 3 ? old_pixel(5, y) : new_pixel(5, y)) << y;
    // barndooropen on an odd width starts at the centre column.
    open_stage(10, 61);
    paint(10, 61);
    run(RAVE_FX_BARNDOOROPEN, 10);   // s = 61 / 20 + 1 = 4
    // The centre is 61 >> 1 = 30, so the first band of 4 to each side covers columns 26..33.
    for (int x = 0; x < 61; ++x)
        EXPECT_EQ(steps[0][static_cast<size_t>(x)], x >= 26 && x < 34 ? new_pixel(x, 0) : old_pixel(x, 0)) << x;
    // photodissolve: step k of n is old + (new - old) k / n per channel.
    open_stage(kHeight, kWidth);
    paint(kHeight, kWidth);
    run(RAVE_FX_PHOTODISSOLVE, 4);
    // One frame before the mixing, four steps and the closing copy.
    ASSERT_EQ(steps.size(), 6u);
    for (int k = 0; k < 4; ++k) {
        const uint32_t a = old_pixel(7, 9), b = new_pixel(7, 9);
        uint32_t mix = 0;
        for (int shift : {0, 8, 16}) {
            const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            // The two products are divided separately, and the rounding depends on it. The top
            // channel goes from 64 to 128: 64, 80, 96, 112 for k = 0..3, so step 0 still looks old
            // and the closing copy supplies the last quarter. Channels equal in both pictures keep
            // their value.
            mix |= static_cast<uint32_t>(ca - ca * k / 4 + cb * k / 4) << shift;
        }
        EXPECT_EQ(steps[static_cast<size_t>(1 + k)][9 * kWidth + 7] & 0xFFFFFF, mix) << k;
    }
    EXPECT_EQ(steps.back(), all_new(kWidth, kHeight));
}

// A turn whose memory cannot be had shows the new picture at once; nodraw
// leaves the old one and answers nonzero.
TEST_F(RaveFx, ATurnWithoutMemoryAndNodraw) {
    paint(kHeight, kWidth);
    // A zone with little room, kept for the run (blocks charged to it may
    // outlive the turn).
    static MemZone small{};
    // Must be read before mem_init_zone, which replaces the current zone.
    MemZone *was = mem_get_current_zone();
    mem_init_zone(&small, 4000);   // and makes it the current zone
    run(RAVE_FX_TURNLEFT, 5);
    // Restored before the ASSERT, which leaves the test on failure and would otherwise keep the
    // small zone current.
    mem_set_zone(was);
    // A single frame means that neither the held old picture nor any of the 5 steps was shown.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0], all_new(kWidth, kHeight));
    paint(kHeight, kWidth);
    const std::vector<uint32_t> before = shot();
    // The hook from the run above is still in place, so any frame drawn by nodraw would land in
    // the emptied list.
    steps.clear();
    EXPECT_NE(rave_run_transition(&rave.port_rect, 3, RAVE_FX_NODRAW), 0);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(shot(), before);
}

} // namespace
