// The stage view's frame cycle on a headless window: changed-area redraws
// against full redraws, the drawing-frame bracket, pacing on the virtual
// clock, the draw list's order and limit, the hit test, the set-point
// queries and the camera.
#include <gtest/gtest.h>

#include <cmath>

#include "fatal_expect.h"
#include "host/bytes.h"
#include "platform/prim.h"
#include "stage_harness.h"

namespace {

// A depth block: the level table, then per row its offset and its runs.
std::vector<uint8_t> depth_block(const std::vector<int32_t> &levels,
                                 const std::vector<std::vector<std::pair<int, int>>> &rows) {
    std::vector<uint8_t> d(4 * levels.size());
    for (size_t i = 0; i < levels.size(); ++i) le_store_i32(&d[4 * i], levels[i]);
    const size_t base = d.size();
    d.resize(base + 2 * rows.size(), 0);
    for (size_t r = 0; r < rows.size(); ++r) {
        le_store_u16(&d[base + 2 * r], static_cast<uint16_t>(d.size() - base));
        d.push_back(static_cast<uint8_t>(rows[r].size()));
        for (auto [len, level] : rows[r]) d.push_back(static_cast<uint8_t>(len)), d.push_back(static_cast<uint8_t>(level));
    }
    return d;
}

class RaveFrame : public StageView {
  protected:
    // A visible set whose view rect is r: its picture shows palette entry
    // (x + y) & 3 (four colours), its depth mask is near (level 0, depth
    // 100) in the left half and far (level 1, depth 5000) in the right half.
    void open_set(Rect r, int32_t near_depth = 100) {
        SetRecord set{};
        set.open = 1;
        set.visible = 1;
        set.top = r.top;
        set.left = r.left;
        set.height = static_cast<int16_t>(r.bottom - r.top);
        set.width = static_cast<int16_t>(r.right - r.left);
        runt_put_set(&set);
        rave_open_set_view();
        const int h = set.height, w = set.width;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) rave.picture.pixels[y * rave.picture.stride + x] = static_cast<uint8_t>((x + y) & 3);
        const uint32_t colours[4] = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
        for (int i = 0; i < 4; ++i) rave.palette[i] = colours[i];
        std::vector<std::vector<std::pair<int, int>>> rows(static_cast<size_t>(h), {{w / 2, 0}, {w - w / 2, 1}});
        const std::vector<uint8_t> block = depth_block({near_depth, 5000}, rows);
        high_load_depth_mask(block.data(), static_cast<int32_t>(block.size()), 0, 0, 2, h, w);
        rave.mask_height = h;
        rave.mask_width = w;
        rave_raise_redraw_level(2);
    }

    // The window after one more frame with a full redraw of what is there.
    std::vector<uint32_t> full_redraw() {
        rave_raise_redraw_level(2);
        rave_update_frame();
        return shot();
    }
};

DrawItem random_item(RaveFrame *t, std::mt19937 &rng, int sprites, int16_t height, int16_t width) {
    const ResourceId id = static_cast<ResourceId>(rng() % static_cast<uint32_t>(sprites));
    DrawItem it = t->item(id, static_cast<int16_t>(static_cast<int>(rng() % (height + 20)) - 10),
                          static_cast<int16_t>(static_cast<int>(rng() % (width + 20)) - 10),
                          static_cast<int16_t>(rng() % 2), static_cast<int16_t>(1 + rng() % 9));
    const int16_t h = static_cast<int16_t>(1 + rng() % 24), w = static_cast<int16_t>(1 + rng() % 24);
    it.size_height = rng() % 4 == 0 ? static_cast<int16_t>(-h) : h;
    it.size_width = rng() % 4 == 0 ? static_cast<int16_t>(-w) : w;
    // A screen rect around what the sprite can cover at that size (its hot
    // spot lies at most 4 pixels outside it), so that frames leave bands
    // without sprites.
    const Point p = it.position;
    it.screen = Rect{static_cast<int16_t>(p.v - 2 * h - 8), static_cast<int16_t>(p.h - 2 * w - 8),
                     static_cast<int16_t>(p.v + 2 * h + 8), static_cast<int16_t>(p.h + 2 * w + 8)};
    it.low_v = it.screen.top;
    it.low_h = it.screen.left;
    it.high_v = it.screen.bottom;
    it.high_h = it.screen.right;
    it.distance = static_cast<int32_t>(rng() % 6000);
    it.depth = static_cast<int32_t>(rng() % 6000);
    it.zclip = static_cast<int32_t>(rng() % 50);
    it.low_depth = static_cast<int32_t>(rng() % 3000);
    it.high_depth = it.low_depth + 1 + static_cast<int32_t>(rng() % 3000);
    it.background_nearest = rng() % 2 ? 100 : RAVE_NO_DEPTH;
    it.identity = static_cast<int32_t>(rng());
    return it;
}

// Random items over random frames, with and without a set behind them (its
// rect away from the port's corner): after every frame the window is what a
// full redraw of the same items gives, and the band path of page flipping
// leaves the same pictures as the windowed path.
class RaveComposition : public RaveFrame {
  protected:
    std::vector<std::vector<uint32_t>> play(int16_t buffer_state, uint32_t seed, bool with_set) {
        open_stage(kHeight, kWidth);
        g_buffer_state = buffer_state;
        std::mt19937 rng(seed);
        if (with_set) open_set(Rect{6, 4, 90, 56});
        fake.items.clear();
        fake.last.clear();
        for (int i = 0; i < 8; ++i) fake.items.push_back(random_item(this, rng, 6, kHeight, kWidth));
        rave_update_frame();
        std::vector<std::vector<uint32_t>> shots;
        for (int frame = 0; frame < 25; ++frame) {
            for (DrawItem &it : fake.items) {
                if (rng() % 3) continue;
                DrawItem moved = random_item(this, rng, 6, kHeight, kWidth);
                moved.color_node = it.color_node;
                it = moved;
            }
            rave_update_frame();
            shots.push_back(shot());
            EXPECT_EQ(shots.back(), full_redraw()) << "frame " << frame << " buffer state " << buffer_state;
        }
        return shots;
    }
};

TEST_F(RaveComposition, ChangedAreaRedrawsEqualFullRedrawsOnBothPaths) {
    make_sprites(6, 11);
    for (int with_set = 0; with_set < 2; ++with_set) {
        const uint32_t seed = 77 + static_cast<uint32_t>(with_set);
        const std::vector<std::vector<uint32_t>> windowed = play(0, seed, with_set != 0);
        const std::vector<std::vector<uint32_t>> bands = play(2, seed, with_set != 0);
        EXPECT_TRUE(windowed == bands) << "set " << with_set;
    }
}

// One item moving: exactly the bounding rect of its old and new screen
// rects, widened to even coordinates, reaches the window.
TEST_F(RaveFrame, AMovingItemCopiesTheBoundingRectOfItsWidenedRects) {
    make_sprites(1, 5);
    DrawItem it = item(0, 30, 20, 0);
    it.screen = Rect{11, 7, 25, 19};
    fake.items = {it};
    rave_update_frame();
    const Rect all{0, 0, kHeight, kWidth};
    pdra_fill_rect_color(*window, &all, 0xFF00FF);
    fake.items[0].screen = Rect{41, 33, 50, 47};
    fake.items[0].changed = 1;
    frames.clear();
    rave_update_frame();
    EXPECT_EQ(frames, (std::vector<std::string>{"begin(0)", "end"}));
    const Rect copied{10, 6, 50, 48};   // {11,7,25,19} u {41,33,50,47}, widened
    const uint32_t magenta = pdra_color_to_pixel(HOST_PIXEL_XRGB8888, 0xFF00FF);
    for (int16_t y = 0; y < kHeight; ++y)
        for (int16_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(window->at(x, y) == magenta, !prim_point_in_rect(&copied, Point{y, x})) << x << "," << y;
}

// The drawing frame: a redraw of the whole port opens it without copying
// the shown page; a part copies it first; nothing to redraw opens none and
// still paces; a lost surface redraws all.
TEST_F(RaveFrame, FrameBracketFollowsWhatIsRedrawn) {
    make_sprites(1, 5);
    rave_raise_redraw_level(2);
    rave_update_frame();
    EXPECT_EQ(frames, (std::vector<std::string>{"begin(1)", "end"}));
    frames.clear();
    runt_state.framerate = 5;
    const Ticks before = puti_get_ticks();
    rave_update_frame();
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(puti_get_ticks(), rave.last_tick);
    EXPECT_GE(rave.last_tick - before, 0);
    runt_state.framerate = 0;
    fake.items = {item(0, 10, 10, 0)};
    rave_update_frame();
    EXPECT_EQ(frames, (std::vector<std::string>{"begin(0)", "end"}));
    frames.clear();
    fake.items.clear();
    fake.last.clear();
    pdra_note_surface_lost();
    rave_update_frame();
    EXPECT_EQ(frames, (std::vector<std::string>{"begin(1)", "end"}));
}

// Pacing on the virtual clock: each frame ends at the tick the period sets
// after the last one (a period of 0 never waits).
TEST_F(RaveFrame, FramesArePacedToTheirPeriod) {
    for (int32_t period : {0, 3, 60}) {
        runt_state.framerate = period;
        rave_raise_redraw_level(2);
        rave_update_frame();
        const Ticks first = rave.last_tick;
        for (int k = 1; k <= 3; ++k) {
            rave_raise_redraw_level(2);
            rave_update_frame();
            EXPECT_EQ(rave.last_tick, first + k * period) << "period " << period;
            EXPECT_EQ(puti_get_ticks(), rave.last_tick);
        }
    }
}

TEST_F(RaveFrame, FrameEntryCountsFramesAndShowsThePuppetAlone) {
    const int32_t before = runt_state.frame_counter;
    rave_update_frame();
    rave_update_frame();
    const int32_t after = runt_state.frame_counter;
    EXPECT_EQ(after, before + 2);
    static int puppet_frames;
    puppet_frames = 0;
    world_services.pupp_draw_frame = [] { ++puppet_frames; };
    PuppetRecord p{};
    p.open = 1;
    p.visible = 1;
    runt_put_puppet(&p);
    frames.clear();
    const int32_t built = fake.frames;
    rave_update_frame();
    EXPECT_EQ(puppet_frames, 1);
    EXPECT_EQ(fake.frames, built);   // nothing of the stage is built
    EXPECT_EQ(frames, (std::vector<std::string>{"begin(0)", "end"}));
}

// The painting order: items on the set farthest first (view depth, then
// distance), then overlays by distance, largest first.
TEST_F(RaveFrame, TheListIsSortedForPainting) {
    struct Row { int16_t on_set; int32_t depth, distance, id; };
    const Row rows[] = {{0, 0, 5, 1}, {1, 10, 1, 2}, {0, 0, 9, 3}, {1, 30, 0, 4}, {1, 10, 7, 5}, {0, 0, 5, 6}};
    for (const Row &r : rows) {
        DrawItem it{};
        it.on_set = r.on_set;
        it.depth = r.depth;
        it.distance = r.distance;
        it.identity = r.id;
        rave_add_draw_item(&it);
    }
    rave_sort_draw_list();
    std::vector<int32_t> order;
    for (int16_t i = 0; i < rave_draw_count(); ++i) order.push_back(rave_draw_item(i)->identity);
    EXPECT_EQ(order, (std::vector<int32_t>{4, 5, 2, 3, 1, 6}));
}

TEST_F(RaveFrame, TheTwoHundredthItemOfAFrameIsAFatalStop) {
    DrawItem it{};
    for (int i = 0; i < 199; ++i) rave_add_draw_item(&it);
    EXPECT_EQ(rave_draw_count(), 199);
    EXPECT_FATAL_WITH(rave_add_draw_item(&it), "Logic error");
}

// hittest: the topmost item whose opaque pixel is at the point and that the
// set's depth does not hide; outside the stage rect only pixels count.
TEST_F(RaveFrame, HitTestFindsTheTopmostVisibleItem) {
    make_solid_sprites(2, 10);
    open_set(Rect{10, 10, 90, 50});   // near (100) left of h = 30, far (5000) right of it
    struct Case {
        const char *what;
        std::vector<DrawItem> items;
        Point at;
        int32_t expect;
    };
    auto at = [&](ResourceId s, int16_t v, int16_t h, int16_t on_set, int32_t distance, int32_t id) {
        DrawItem it = item(s, v, h, on_set);
        it.distance = distance;
        it.depth = distance;
        it.identity = id;
        it.screen = Rect{v, h, static_cast<int16_t>(v + 10), static_cast<int16_t>(h + 10)};
        return it;
    };
    const Case cases[] = {
        {"an overlay", {at(0, 20, 20, 0, 9999, 1)}, Point{25, 25}, 1},
        {"on the set, in front of the background", {at(0, 20, 35, 1, 1000, 2)}, Point{25, 40}, 2},
        {"on the set, hidden by the near background", {at(0, 20, 20, 1, 1000, 3)}, Point{25, 25}, 0},
        {"hidden, but the overlay over it is hit", {at(0, 20, 20, 1, 1000, 3), at(1, 20, 20, 0, 5, 4)}, Point{25, 25}, 4},
        {"outside the stage rect only pixels count", {at(0, 0, 0, 1, 99999, 5)}, Point{5, 5}, 5},
        {"the topmost of two on the set", {at(0, 20, 35, 1, 3000, 6), at(1, 20, 35, 1, 1000, 7)}, Point{25, 40}, 7},
        {"a clear point", {at(0, 20, 35, 1, 1000, 8)}, Point{60, 40}, 0},
    };
    for (const Case &c : cases) {
        fake.items = c.items;
        int32_t id = -1;
        const int16_t hit = rave_hit_test(&id, c.at);
        EXPECT_EQ(hit, c.expect != 0) << c.what;
        EXPECT_EQ(id, c.expect) << c.what;
    }
}

// setdepth and setcolor read the picture and the mask relative to the
// stage rect's corner; 0 outside it or with no set open.
TEST_F(RaveFrame, SetPointQueriesReadTheBackgroundFromTheStageRectsCorner) {
    EXPECT_EQ(rave_set_depth_at(Point{20, 20}), 0);
    open_set(Rect{10, 6, 50, 46});   // 40 x 40: near left of h = 26
    struct Case { Point p; int32_t depth; uint32_t colour; };
    const uint32_t colours[4] = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    const Case cases[] = {
        {{10, 6}, 100, colours[0]},     // the picture's (0, 0)
        {{11, 25}, 100, colours[(1 + 19) & 3]},
        {{11, 26}, 5000, colours[(1 + 20) & 3]},
        {{49, 45}, 5000, colours[(39 + 39) & 3]},
        {{9, 20}, 0, 0},                // above the stage rect
        {{20, 46}, 0, 0},               // right of it
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rave_set_depth_at(c.p), c.depth) << c.p.v << "," << c.p.h;
        EXPECT_EQ(rave_set_color_at(c.p), c.colour) << c.p.v << "," << c.p.h;
    }
    int32_t nearest = 0, farthest = 0;
    const Rect left_half{20, 6, 30, 20};
    rave_background_depth_range(&left_half, &nearest, &farthest);
    EXPECT_EQ(nearest, 100);
    EXPECT_EQ(farthest, 100);
    const Rect across{20, 20, 30, 40};
    rave_background_depth_range(&across, &nearest, &farthest);
    EXPECT_EQ(nearest, 100);
    EXPECT_EQ(farthest, 5000);
}

// With a far distance of 0 the z of a depth-tested sprite is the farthest
// when its near side is beyond the camera, else the nearest: it hides
// behind background at depth 0 (z 0) only in the first case.
TEST_F(RaveFrame, AFarDistanceOfZeroGivesTheSpritesZWithoutDividing) {
    make_solid_sprites(1, 10);
    open_set(Rect{0, 0, kHeight, kWidth}, 0);   // depth 0 left of h = 30, 5000 right of it
    rave.cam.pub.far_distance = 0;
    const uint32_t white = pdra_color_to_pixel(HOST_PIXEL_XRGB8888, 0xFFFFFF);
    struct Case { int32_t distance, zclip; bool left_drawn; };
    for (const Case &c : {Case{500, 20, false}, Case{20, 20, true}, Case{10, 20, true}}) {
        DrawItem it = item(0, 40, 25, 1);   // columns 25..34, across the two halves
        it.screen = Rect{40, 25, 50, 35};
        it.low_v = 40, it.low_h = 25, it.high_v = 50, it.high_h = 35;
        it.high_depth = 10;
        it.background_nearest = 0;   // nearer than the item: depth-tested
        it.distance = c.distance;
        it.zclip = c.zclip;
        fake.items = {it};
        fake.last.clear();
        rave_raise_redraw_level(2);
        rave_update_frame();
        EXPECT_EQ(window->at(27, 45) == white, c.left_drawn) << c.distance;
        EXPECT_EQ(window->at(32, 45), white) << c.distance;
    }
}

// A set rect outside the port stops the program.
TEST_F(RaveFrame, ASetRectOutsideThePortIsAFatalStop) {
    SetRecord set{};
    set.open = 1;
    set.top = 10;
    set.left = 10;
    set.height = kHeight;
    set.width = 20;
    runt_put_set(&set);
    EXPECT_FATAL_WITH(rave_open_set_view(), "Memory error");
}

// ---- the camera ----

class RaveCameraTest : public StageView {};

TEST_F(RaveCameraTest, ProjectionAndSizes) {
    const StageCamera *c = rave_camera();
    EXPECT_EQ(c->centre_v, 50);
    EXPECT_EQ(c->centre_h, 30);
    EXPECT_EQ(c->fov, RAVE_QUARTER_TURN);
    Point p{0, 0};
    int32_t distance = 0, depth = 0;
    // A point on the camera's plane (depth 0) projects to the centre.
    EXPECT_EQ(rave_project_point(0, 500, 70, &p, &distance, &depth), 0);
    EXPECT_EQ(p.v, 50);
    EXPECT_EQ(p.h, 30);
    EXPECT_EQ(distance, static_cast<int32_t>(std::sqrt(500.0 * 500 + 70 * 70)));
    // Straight ahead at 1000, 100 to the left and 50 up: focal 30 / tan 45.
    EXPECT_EQ(rave_project_point(1000, 100, 50, &p, &distance, &depth), 1000);
    EXPECT_EQ(p.v, 50 - 1);
    EXPECT_EQ(p.h, 30 - 3);
    int16_t flip = 0, h = 0, w = 0;
    rave_project_point(1000, 0, 0, &p, &distance, &depth);
    rave_scale_at_depth(40, 80, 0, 1000, &flip, &h, &w);
    EXPECT_EQ(w, static_cast<int16_t>(40 * 30.0 / 1000));
    EXPECT_EQ(h, static_cast<int16_t>(80 * 30.0 / 1000));
    EXPECT_EQ(flip, 0);
    // Very near: the size clamps at 4096.
    rave_project_point(1, 0, 0, &p, &distance, &depth);
    rave_scale_at_depth(1000, 1000, 0, 1000, &flip, &h, &w);
    EXPECT_EQ(w, 4096);
    EXPECT_EQ(h, 4096);
}

TEST_F(RaveCameraTest, PitchOverAQuarterTurnInvertsTheFlip) {
    struct Case { int32_t pitch; int16_t flipped; };
    const Case cases[] = {{0, 0}, {RAVE_QUARTER_TURN, 0}, {0x800000, 1}, {0xC00000, 1}, {0xC00001, 0}};
    for (const Case &c : cases) {
        rave_set_camera_pitch(c.pitch);
        Point p;
        int32_t d, z;
        rave_project_point(1000, 0, 0, &p, &d, &z);
        int16_t flip = 0, h, w;
        rave_scale_at_depth(10, 10, 0, 1000, &flip, &h, &w);
        EXPECT_EQ(flip, c.flipped) << c.pitch;
    }
}

TEST_F(RaveCameraTest, SettersChangeRedrawAndKeepTheRecord) {
    rave_set_header_values(100, 80000, 7);
    EXPECT_EQ(rave_camera()->eye.x, 100);   // the eye 100 ahead at heading 0
    EXPECT_EQ(rave.redraw_level, 0);
    // The current value changes nothing.
    EXPECT_EQ(rave_set_camera_head(0), RAVE_ROAD_STILL_VIEW);
    EXPECT_EQ(rave.redraw_level, 0);
    EXPECT_EQ(rave_set_camera_head(RAVE_QUARTER_TURN), 1);
    EXPECT_EQ(rave.redraw_level, 1);
    EXPECT_EQ(rave_camera()->eye.y, 100);
    EXPECT_EQ(rave_camera()->eye.x, 0);
    EXPECT_EQ(rave_set_camera_position(10, 20, 30), 1);
    EXPECT_EQ(rave_set_camera_position(10, 20, 30), RAVE_ROAD_STILL_VIEW);
    rave_set_camera_height(250);
    // What 'RUNT' keeps at 540: the record's first 72 bytes, in order.
    uint8_t bytes[612];
    runt_state_to_bytes(&runt_state, bytes);
    const int32_t expect[] = {100, 80000, 250, 7};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(le_load_i32(bytes + 540 + 4 * i), expect[i]);
    EXPECT_EQ(le_load_i16(bytes + 556), 50);
    EXPECT_EQ(le_load_i16(bytes + 558), 30);
    const int32_t eye[] = {RAVE_QUARTER_TURN, 0, 0, 10, 120, 30};
    const int32_t camera[] = {RAVE_QUARTER_TURN, 0, 0, 10, 20, 30, RAVE_QUARTER_TURN};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(le_load_i32(bytes + 560 + 4 * i), eye[i]) << i;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(le_load_i32(bytes + 584 + 4 * i), camera[i]) << i;
    // nodequality: stored at 340 when a value differs.
    rave_set_node_quality(20, 8, 2);
    runt_state_to_bytes(&runt_state, bytes);
    EXPECT_EQ(le_load_i32(bytes + 340), 20);
    EXPECT_EQ(le_load_i32(bytes + 344), 8);
    EXPECT_EQ(le_load_i32(bytes + 348), 2);
}

TEST_F(RaveCameraTest, AFieldOfViewOfZeroAndFarAwayPointsStayDefined) {
    EXPECT_EQ(rave_set_camera_fov(0), 1);
    Point p;
    int32_t d, z;
    rave_project_point(1000, 10, 10, &p, &d, &z);
    EXPECT_EQ(z, 1000);
    rave_project_point(0, 5, 0, &p, &d, &z);   // depth 0
    EXPECT_EQ(p.v, 50);
    int16_t flip = 0, h, w;
    rave_scale_at_depth(10, 10, 0, 1000, &flip, &h, &w);
    EXPECT_EQ(w, 4096);   // depth 0 and an infinite focal length: the largest size
    rave_set_camera_fov(1);
    rave_project_point(2000000000, -2000000000, 2000000000, &p, &d, &z);
    EXPECT_EQ(d, INT32_MAX);   // saturated
    EXPECT_EQ(rave_saturate(NAN), 0);
    EXPECT_EQ(rave_saturate(-1e300), INT32_MIN);
}

TEST_F(RaveCameraTest, TurningOnARoadOrMovingOffAStillViewStops) {
    rave.road_state = 1234;
    EXPECT_FATAL_WITH(rave_set_camera_head(5), "Logic error");
    EXPECT_FATAL_WITH(rave_set_camera_position(1, 2, 3), "Logic error");
    rave.road_state = RAVE_ROAD_STILL_VIEW;
}

} // namespace
