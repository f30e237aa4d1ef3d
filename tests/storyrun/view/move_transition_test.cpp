// The slide-movie transitions in whole engine runs: the Rects each type
// draws step by step on a 100 x 60 frame at n = 1, 3 and 7, the random
// types showing each block or band at most once, the cuts, the dissolve
// and the pushes, types outside 0..22, and a frame time too long for int16.
#include <set>

#include "move_fixture.h"

namespace {

// The frame: 100 x 60 at (20, 10) of the frame's own coordinates, placed at
// h 8, v 4 in the window.
constexpr int T = 10, L = 20, B = 70, R = 120, W = 100, H = 60, DH = 8, DV = 4;
const Rect k_frame{T, L, B, R};

Rect rect(int t, int l, int b, int r) {
    auto c = [](int v) { return static_cast<int16_t>(v); };
    return Rect{c(t), c(l), c(b), c(r)};
}

bool clip(Rect *r) {
    Rect out{static_cast<int16_t>(std::max(r->top, k_frame.top)), static_cast<int16_t>(std::max(r->left, k_frame.left)),
             static_cast<int16_t>(std::min(r->bottom, k_frame.bottom)),
             static_cast<int16_t>(std::min(r->right, k_frame.right))};
    if (out.bottom <= out.top || out.right <= out.left) return false;
    *r = out;
    return true;
}

// What a draw of source s at destination d records: both clipped to the
// frame, the destination placed in the window.
void expect_draw(std::vector<std::string> *out, Rect s, Rect d) {
    if (!clip(&s) || !clip(&d)) return;
    d.top = static_cast<int16_t>(d.top + DV), d.bottom = static_cast<int16_t>(d.bottom + DV);
    d.left = static_cast<int16_t>(d.left + DH), d.right = static_cast<int16_t>(d.right + DH);
    out->push_back(rect_text(s) + " -> " + rect_text(d));
}
void expect_draw(std::vector<std::string> *out, Rect r) { expect_draw(out, r, r); }

// The draws of types 0-12 at n steps, step by step, then the whole frame.
std::vector<std::string> expected(int type, int n) {
    std::vector<std::string> out;
    const int hw = W / (2 * n) + 1, hh = H / (2 * n) + 1, ww = W / n + 1, wh = H / n + 1;
    const int m = (L + R) >> 1, mv = (T + B) >> 1;
    for (int k = 0; k < n; k++) {
        switch (type) {
        case 0:
            expect_draw(&out, rect(T, L + k * hw, B, L + (k + 1) * hw));
            expect_draw(&out, rect(T, R - (k + 1) * hw, B, R - k * hw));
            break;
        case 1:
            expect_draw(&out, rect(T, m - (k + 1) * hw, B, m - k * hw));
            expect_draw(&out, rect(T, m + k * hw, B, m + (k + 1) * hw));
            break;
        case 2:
            expect_draw(&out, rect(T + k * hh, L, T + (k + 1) * hh, R));
            expect_draw(&out, rect(B - (k + 1) * hh, L, B - k * hh, R));
            expect_draw(&out, rect(T, R - (k + 1) * hw, B, R - k * hw));
            expect_draw(&out, rect(T, L + k * hw, B, L + (k + 1) * hw));
            break;
        case 3:
            expect_draw(&out, rect(mv - (k + 1) * hh, m - (k + 1) * hw, mv + (k + 1) * hh, m + (k + 1) * hw));
            break;
        case 4: expect_draw(&out, rect(B - (k + 1) * wh, L, B, R), rect(T, L, T + (k + 1) * wh, R)); break;
        case 5: expect_draw(&out, rect(T, L, T + (k + 1) * wh, R), rect(B - (k + 1) * wh, L, B, R)); break;
        case 6: expect_draw(&out, rect(T, R - (k + 1) * ww, B, R), rect(T, L, B, L + (k + 1) * ww)); break;
        case 7: expect_draw(&out, rect(T, L, B, L + (k + 1) * ww), rect(T, R - (k + 1) * ww, B, R)); break;
        case 8: expect_draw(&out, rect(T + k * wh, L, T + (k + 1) * wh, R)); break;
        case 9: expect_draw(&out, rect(B - (k + 1) * wh, L, B - k * wh, R)); break;
        case 10: expect_draw(&out, rect(T, L + k * ww, B, L + (k + 1) * ww)); break;
        case 11: expect_draw(&out, rect(T, R - (k + 1) * ww, B, R - k * ww)); break;
        case 12:
            for (int s = 0; s < H; s += n + 1) expect_draw(&out, rect(T + s, L, T + s + k + 1, R));
            break;
        }
    }
    expect_draw(&out, k_frame);
    return out;
}

class Transitions : public Movie {
protected:
    // Plays frame a (cut in), then frame b with the transition, its time
    // (the step count when b is shown on time) and extra lines; answers the
    // draws made while b was current.
    std::vector<std::string> run_transition(int type, int n, const std::string &extra = "",
                                            const std::string &header = "") {
        g_blits.clear();
        g_trace.clear();
        movie("m", "section main\n  rect 10 20 70 120\n  at 8 4\n" + header +
                       "  frame a\n    picture solid 112233\n    time 1\n    action next\n"
                       "  frame b\n    picture bars 445566 778899\n    time " +
                       std::to_string(n) + "\n    transition " + std::to_string(type) + "\n" + extra +
                       "    action end\n");
        g_on_frame = [](int32_t frame) {
            if (frame == 1) g_blits.clear(), g_blit_ticks.clear(), g_brackets.clear();
        };
        play("m");
        std::vector<std::string> out;
        for (const auto &b : g_blits) out.push_back(rect_text(b.first) + " -> " + rect_text(b.second));
        return out;
    }
};

TEST_F(Transitions, StripsSlidesWipesAndBlindsDrawTheirRectsStepByStep) {
    for (int type = 0; type <= 12; type++)
        for (int n : {1, 3, 7}) {
            std::vector<std::string> got = run_transition(type, n);
            EXPECT_EQ(got, expected(type, n)) << "type " << type << " n " << n;
            EXPECT_EQ(g_status, 0);
        }
}

// One step a tick: a transition of n steps ends n - 1 ticks after it began,
// as the frame's deadline comes.
TEST_F(Transitions, StepsArePacedOneATick) {
    run_transition(10, 7);
    ASSERT_EQ(g_blit_ticks.size(), 8u);
    const Ticks start = g_blit_ticks[0];
    const Ticks expected_at[8] = {0, 0, 1, 2, 3, 4, 5, 6};
    for (size_t i = 0; i < 8; i++) EXPECT_EQ(g_blit_ticks[i] - start, expected_at[i]) << "draw " << i;
}

// Random blocks and bands: each block or band at most once, a block of each
// group per step, then the whole frame.
TEST_F(Transitions, RandomBlocksAndBandsShowEachPartAtMostOnce) {
    for (int n : {1, 3, 7}) {
        // Blocks of 16: 7 x 4 = 28 cells in groups of n + 1.
        std::vector<std::string> got = run_transition(13, n, "    block 16\n");
        const size_t groups = 28 / (n + 1);
        ASSERT_EQ(got.size(), groups * n + 1) << "blocks, n " << n;
        EXPECT_EQ(std::set<std::string>(got.begin(), got.end() - 1).size(), got.size() - 1) << "a block drawn twice";
        for (size_t i = 0; i + 1 < got.size(); i++) {
            const Rect s = g_blits[i].first;
            EXPECT_EQ((s.top - T) % 16, 0);
            EXPECT_EQ((s.left - L) % 16, 0);
        }
        EXPECT_EQ(got.back(), "10,20,70,120 -> 14,28,74,128");
        for (int type : {14, 15}) {
            got = run_transition(type, n);
            ASSERT_EQ(got.size(), static_cast<size_t>(n) + 1) << "bands " << type << " n " << n;
            EXPECT_EQ(std::set<std::string>(got.begin(), got.end() - 1).size(), static_cast<size_t>(n));
            for (int i = 0; i < n; i++) {
                const Rect s = g_blits[static_cast<size_t>(i)].first;
                if (type == 14) { EXPECT_TRUE(s.left == L && s.right == R) << got[static_cast<size_t>(i)]; }
                if (type == 15) { EXPECT_TRUE(s.top == T && s.bottom == B) << got[static_cast<size_t>(i)]; }
            }
            EXPECT_EQ(got.back(), "10,20,70,120 -> 14,28,74,128");
        }
    }
}

// Type 13 with no block size is a cut of the whole frame.
TEST_F(Transitions, RandomBlocksOfNoSizeCutTheFrame) {
    for (const char *block : {"    block 0\n", "    block -4\n"})
        EXPECT_EQ(run_transition(13, 3, block), (std::vector<std::string>{"10,20,70,120 -> 14,28,74,128"})) << block;
}

// Cuts: 16 draws the change area (nothing when it is empty), 17 the frame;
// types outside 0..22 draw nothing.
TEST_F(Transitions, CutsAndTypesOutsideTheTable) {
    EXPECT_EQ(run_transition(16, 3, "    change 20 30 40 50\n"), (std::vector<std::string>{"20,30,40,50 -> 24,38,44,58"}));
    EXPECT_EQ(run_transition(16, 3, "    change none\n"), std::vector<std::string>{});
    EXPECT_EQ(run_transition(17, 3, "    change 20 30 40 50\n"), (std::vector<std::string>{"10,20,70,120 -> 14,28,74,128"}));
    for (int type : {23, -1, 400}) EXPECT_EQ(run_transition(type, 3), std::vector<std::string>{}) << type;
}

// Pushes: each step draws the entering part of the new picture, then the
// whole frame.
TEST_F(Transitions, PushesDrawTheEnteringPart) {
    for (int n : {1, 3, 7})
        for (int type = 19; type <= 22; type++) {
            std::vector<std::string> want;
            const bool across = type == 19 || type == 20;
            const int w = (across ? W : H) / n + 1;
            for (int k = 0; k < n; k++) {
                const int d = (k + 1) * w;
                if (type == 19) expect_draw(&want, rect(T, L, B, L + d), rect(T, R - d, B, R));
                if (type == 20) expect_draw(&want, rect(T, R - d, B, R), rect(T, L, B, L + d));
                if (type == 21) expect_draw(&want, rect(B - d, L, B, R), rect(T, L, T + d, R));
                if (type == 22) expect_draw(&want, rect(T, L, T + d, R), rect(B - d, L, B, R));
            }
            expect_draw(&want, k_frame);
            EXPECT_EQ(run_transition(type, n), want) << "type " << type << " n " << n;
        }
}

// The dissolve: the old picture copied into an offscreen port in a drawing
// frame, then one blend a step in drawing frames that keep the page, then
// the whole new frame drawn once.
TEST_F(Transitions, DissolveBlendsAStepATickThenDrawsTheFrame) {
    for (int n : {1, 3, 7}) {
        std::vector<std::string> got = run_transition(18, n);
        EXPECT_EQ(got, (std::vector<std::string>{"10,20,70,120 -> 14,28,74,128"})) << n;
        std::vector<std::string> want{"open 0", "close"};
        for (int i = 0; i < n; i++) want.insert(want.end(), {"open 1", "close"});
        EXPECT_EQ(g_brackets, want) << n;
    }
}

// A frame placed partly outside the window: the dissolve and the pushes cut
// the frame in instead.
TEST_F(Transitions, DissolveAndPushesCutWhenTheFrameLeavesTheWindow) {
    for (int type = 18; type <= 22; type++) {
        g_blits.clear();
        movie("m", "section main\n  rect 10 20 70 120\n  at 30000 4\n"
                   "  frame a\n    picture solid 112233\n    time 1\n    action next\n"
                   "  frame b\n    picture solid 445566\n    time 5\n    transition " + std::to_string(type) +
                       "\n    action end\n");
        g_on_frame = [](int32_t frame) {
            if (frame == 1) g_blits.clear(), g_brackets.clear();
        };
        play("m");
        ASSERT_EQ(g_blits.size(), 1u) << type;
        EXPECT_EQ(rect_text(g_blits[0].second), "14,30020,74,30120") << type;
        // The cut of the whole frame, in a drawing frame that keeps the page.
        EXPECT_EQ(g_brackets, (std::vector<std::string>{"open 1", "close"})) << type;
    }
}

// A frame time past 32767 ticks: the step count is held at 32767 instead of
// wrapping negative, so the wipe runs a row a step until Escape stops it.
TEST_F(Transitions, AFrameTimePastInt16KeepsItsSteps) {
    g_on_frame = [](int32_t frame) {
        if (frame == 1) {
            g_blits.clear();
            post(EVT_KEY_DOWN, {0, 0}, "escape");
        }
    };
    movie("m", "section main\n  rect 10 20 70 120\n  at 8 4\n  flags stoppable\n"
               "  frame a\n    picture solid 112233\n    time 1\n    action next\n"
               "  frame b\n    picture solid 445566\n    time 98304\n    transition 8\n    action end\n");
    play("m");
    std::vector<std::string> got;
    for (const auto &b : g_blits) got.push_back(rect_text(b.first));
    EXPECT_EQ(got, (std::vector<std::string>{"10,20,11,120", "11,20,12,120", "10,20,70,120"}));
}

// A trigger that fires during a transition ends it at once; the whole new
// frame is drawn before the player moves to the trigger's frame.
TEST_F(Transitions, ATriggerDuringATransitionEndsItWithTheWholeFrame) {
    g_on_frame = [](int32_t frame) {
        if (frame == 1) g_blits.clear(), g_blit_ticks.clear();
        if (frame == 2) note("at c");
    };
    movie("m", "section main\n  rect 10 20 70 120\n  at 8 4\n  trigger 4 c\n"
               "  frame a\n    picture solid 112233\n    time 1\n    action next\n"
               "  frame b\n    picture solid 445566\n    time 20\n    transition 8\n    action end\n"
               "  frame c\n    picture solid 778899\n    time 5\n    transition 16\n    change none\n    action end\n");
    play("m");
    // Frame b starts at tick 1 with steps of 4 rows (steps 0 and 1 share
    // the first tick); the trigger fires at tick 4, in the first wait round
    // after the step drawn then.
    std::vector<std::string> got;
    for (size_t i = 0; i < g_blits.size(); i++)
        got.push_back(std::to_string(g_blit_ticks[i]) + " " + rect_text(g_blits[i].first));
    EXPECT_EQ(got, (std::vector<std::string>{"1 10,20,14,120", "1 14,20,18,120", "2 18,20,22,120", "3 22,20,26,120",
                                             "4 26,20,30,120", "4 10,20,70,120"}));
    EXPECT_EQ(trace_without({"stop", "status"}).back(), "4 at c");
}

// An update of the window during a transition redraws the whole new frame
// at once.
TEST_F(Transitions, AnUpdateDuringATransitionRedrawsTheWholeFrame) {
    g_on_frame = [](int32_t frame) {
        if (frame == 1) {
            g_blits.clear();
            EventRecord e;
            pevt_init_event(&e, runt_stage_port);
            e.kind = EVT_UPDATE;
            Rect r{0, 0, 10, 10};
            pevt_set_event_rect(&e, &r);
            pevt_post_event(&e);
        }
    };
    movie("m", "section main\n  rect 10 20 70 120\n  at 8 4\n"
               "  frame a\n    picture solid 112233\n    time 1\n    action next\n"
               "  frame b\n    picture solid 445566\n    time 5\n    transition 10\n    action end\n");
    play("m");
    std::vector<std::string> got;
    for (const auto &b : g_blits) got.push_back(rect_text(b.first));
    // Steps 0 and 1 share the first tick; the update is taken in the first
    // wait round, after step 1.
    EXPECT_EQ(got, (std::vector<std::string>{"10,20,70,41", "10,41,70,62", "10,20,70,120", "10,62,70,83",
                                             "10,83,70,104", "10,104,70,120", "10,20,70,120"}));
}

}  // namespace
