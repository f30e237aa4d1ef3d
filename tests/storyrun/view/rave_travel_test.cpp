// Road travel over a set file made here: entering still views, turning
// through them, straight roads to a still scene and to a node, launched
// roads chained through "endroad()", the read-ahead lists, and the depth
// mask a road picture brings. Each step of travel is one frame update; a
// row of the trace is {picture shown, road state, messages, read-ahead}.
#include <gtest/gtest.h>

#include <map>

#include "fatal_expect.h"
#include "panorama/step.h"
#include "platform/hotf.h"
#include "platform/prim.h"
#include "stage_harness.h"
#include "step_writer.h"

namespace {

constexpr Rect kView{10, 6, 50, 46};   // the set's view rect: 40 x 40, off the port's corner

// A road frame: the picture (0: camera only), the view it stands at and
// the camera heading in turn units.
struct Frame {
    ResourceId picture;
    int32_t view;
    int32_t heading = 0;
};

std::vector<uint8_t> header(const char (&tag)[5], size_t size) {
    std::vector<uint8_t> d(size, 0);
    le_store_i32(d.data(), 0x50000);
    le_store_u32(d.data() + 4, fourcc(tag));
    return d;
}

void put_name(std::vector<uint8_t> &d, size_t at, const char *name) {
    d[at] = static_cast<uint8_t>(std::strlen(name));
    std::memcpy(&d[at + 1], name, std::strlen(name));
}

std::vector<uint8_t> road(const std::vector<Frame> &frames, ResourceId scene, ResourceId node) {
    std::vector<uint8_t> d = header("CMOV", 36 + 112 * frames.size());
    le_store_i32(&d[20], node);
    le_store_i32(&d[28], static_cast<int32_t>(frames.size()));
    le_store_i32(&d[32], scene);
    for (size_t i = 0; i < frames.size(); ++i) {
        uint8_t *f = &d[36 + 112 * i];
        const double radians = frames[i].heading * (6.283185307179586 / 16777216.0);
        uint64_t bits;
        std::memcpy(&bits, &radians, 8);
        le_store_u32(f + 32, static_cast<uint32_t>(bits));
        le_store_u32(f + 36, static_cast<uint32_t>(bits >> 32));
        const double fov = 1.5707963267948966;
        std::memcpy(&bits, &fov, 8);
        le_store_u32(f + 56, static_cast<uint32_t>(bits));
        le_store_u32(f + 60, static_cast<uint32_t>(bits >> 32));
        le_store_i32(f + 64, static_cast<int32_t>(i) * 10);
        le_store_i32(f + 76, frames[i].heading);
        le_store_i32(f + 88, RAVE_QUARTER_TURN);
        le_store_i32(f + 96, frames[i].picture);
        le_store_i32(f + 108, frames[i].view);
    }
    return d;
}

std::vector<uint8_t> scene(const std::vector<std::pair<const char *, int32_t>> &views,
                           const std::vector<ResourceId> &ahead, ResourceId list = 0) {
    std::vector<uint8_t> d = header("SCEN", 76 + 56 * views.size());
    le_store_i32(&d[72], static_cast<int32_t>(views.size()));
    for (size_t i = 0; i < views.size(); ++i) {
        const size_t v = 76 + 56 * i;
        le_store_i32(&d[v + 4], i < ahead.size() ? ahead[i] : 0);
        le_store_i32(&d[v + 16], views[i].second);
        le_store_i32(&d[v + 36], i == 0 ? list : 0);
        put_name(d, v + 40, views[i].first);
    }
    return d;
}

// A 40 x 40 picture of one colour, its id; the left half near (level 0,
// depth 100) and the right half far (level 1, depth 9000) when with_depth.
std::vector<uint8_t> picture(ResourceId id, bool with_depth) {
    StepImage p;
    p.width = p.height = 40;
    p.palette[1] = static_cast<uint32_t>(id);
    p.pixels.assign(1600, 1);
    StepDepth depth;
    depth.levels.assign(1600, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 20; x < 40; ++x) depth.levels[static_cast<size_t>(y * 40 + x)] = 1;
    depth.table = {100, 9000};
    std::vector<uint8_t> out;
    std::string why;
    EXPECT_TRUE(step_encode(p, nullptr, StepCoding::literal, with_depth ? &depth : nullptr, &out, &why)) << why;
    return out;
}

// The fake set's directory, scripts and their messages.
struct FakeSet {
    std::vector<SetEntry> entries;
    std::vector<std::string> messages;
    std::function<void()> on_end_road;
};
FakeSet *g_set = nullptr;

bool name_is(const uint8_t *a, const PString *b) { return a[0] == b[0] && prim_equal_nocase(a + 1, b + 1, a[0]); }
bool in_group(const SetEntry &e, int16_t group) {
    return group == SCEN_GROUP_SCENES ? e.group == SCEN_GROUP_STILLS || e.group == SCEN_GROUP_NODES : e.group == group;
}

SetEntry entry(int16_t group, const char *name, ResourceId scene, ResourceId resource, int32_t right, int32_t left) {
    SetEntry e{};
    e.group = group;
    e.scene = scene;
    e.resource = resource;
    e.panorama_or_right = right;
    e.tiles_or_left = left;
    e.name[0] = static_cast<uint8_t>(std::strlen(name));
    std::memcpy(e.name + 1, name, std::strlen(name));
    return e;
}

class RaveTravel : public StageView {
  public:
    FakeSet set;
    VirtualFile *file = nullptr;
    ResourceId next_picture = 100;
    std::map<ResourceId, std::vector<uint8_t>> resources;

    // Pictures for count frames standing at the given views.
    std::vector<Frame> frames(std::vector<int32_t> views, bool pictures = true) {
        std::vector<Frame> out;
        for (int32_t v : views) {
            ResourceId id = 0;
            if (pictures) {
                id = next_picture++;
                resources[id] = picture(id, id % 2 == 0);
            }
            out.push_back(Frame{id, v});
        }
        return out;
    }

    void SetUp() override {
        StageView::SetUp();
        ASSERT_EQ(hotf_init_queue(1 << 20), 0);
        sphr_services.step_check_resource = step_check_resource;
        sphr_services.step_decode_frame = step_decode_frame;
        g_set = &set;
        world_services.scen_find_entry = [](const PString *name, SetEntry *out, int16_t group) -> ResultCode {
            for (const SetEntry &e : g_set->entries)
                if (in_group(e, group) && name_is(e.name, name)) return *out = e, 0;
            return SCEN_NO_ENTRY;
        };
        world_services.scen_find_entry_by_id = [](ResourceId id, SetEntry *out, int16_t group) -> ResultCode {
            for (const SetEntry &e : g_set->entries)
                if (in_group(e, group) && e.scene == id) return *out = e, 0;
            return SCEN_NO_ENTRY;
        };
        world_services.scen_send_open_scene = [] {
            SetRecord s;
            runt_get_set(&s);
            g_set->messages.push_back("openscene " + std::string(reinterpret_cast<char *>(s.scene + 1), s.scene[0]) +
                                      "/" + std::string(reinterpret_cast<char *>(s.view + 1), s.view[0]));
            return int16_t{0};
        };
        world_services.scen_send_end_road = [] {
            g_set->messages.push_back("endroad");
            if (g_set->on_end_road) g_set->on_end_road();
            return int16_t{0};
        };

        // Hall: north, east, south; its turn roads pass every view.
        resources[10] = scene({{"north", 0}, {"east", RAVE_QUARTER_TURN}, {"south", 0x800000}}, {30, 0}, 14);
        resources[11] = header("BLOB", 16);
        resources[14] = header("BLIS", 32 + 36);
        le_store_i32(&resources[14][24], 1);
        le_store_i32(&resources[14][32 + 16], 11);
        resources[20] = road(frames({0, -1, 2, -1, 1, -1}), 0, 0);   // right: north, south, east
        resources[21] = road(frames({0, -1, 1, -1, 2, -1}), 0, 0);   // left: north, east, south
        // Yard: a (heading 0), b (a quarter turn); its left road stands at a
        // on its last frame.
        resources[12] = scene({{"a", 0}, {"b", RAVE_QUARTER_TURN}}, {0, 31});
        resources[22] = road(frames({0, -1, 1}), 0, 0);
        resources[23] = road(frames({-1, 1, -1, 0}), 0, 0);
        // Hall north to Yard: the last frame heads between a and b.
        std::vector<Frame> to_yard = frames({-1, -1, -1, -1}, false);
        to_yard.back().heading = RAVE_QUARTER_TURN / 2;
        resources[30] = road(to_yard, 12, 0);
        // Yard b to the node Tower, whose panorama has two tiles.
        resources[31] = road(frames({-1, -1, -1}, false), 0, 40);
        resources[40] = header("NODE", 52);
        resources[41] = header("SPHR", 16);
        resources[42] = picture(42, false);
        resources[43] = picture(43, false);
        // Launched roads: 10 frames, 6 frames, and 70 frames of one picture.
        resources[32] = road(frames({-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}), 0, 0);
        resources[33] = road(frames({-1, -1, -1, -1, -1, -1}), 0, 0);
        std::vector<Frame> long_road(70, Frame{next_picture, -1});
        resources[next_picture] = picture(next_picture, false);
        ++next_picture;
        resources[34] = road(long_road, 0, 0);
        resources[35] = road(frames({-1, -1, -1, -1, -1, -1, -1, -1}, false), 0, 0);

        set.entries = {entry(SCEN_GROUP_STILLS, "Hall", 10, 11, 20, 21), entry(SCEN_GROUP_STILLS, "Yard", 12, 0, 22, 23),
                       entry(SCEN_GROUP_NODES, "Tower", 40, 0, 41, 2)};
        ASSERT_EQ(star_create(path("the.set"), 400, fourcc("SETT"), 0), 0);
        StarFile s{};
        ASSERT_EQ(star_open(path("the.set"), &s), 0);
        // Every id up to the last one holds a record; the gaps a filler.
        const std::vector<uint8_t> filler = header("NONE", 8);
        for (ResourceId id = 0; id <= resources.rbegin()->first; ++id) {
            const std::vector<uint8_t> &d = resources.count(id) ? resources[id] : filler;
            int32_t number = -1;
            ASSERT_EQ(star_add_record_bytes(&s, &number, d.data(), static_cast<int32_t>(d.size())), 0) << id;
            ASSERT_EQ(number, id);
        }
        ASSERT_EQ(star_close(&s), 0);
        file = open("the.set");
        ASSERT_NE(file, nullptr);
        SetRecord r{};
        r.open = 1;
        r.visible = 1;
        r.file_id = static_cast<uint32_t>(file->id);
        r.top = kView.top;
        r.left = kView.left;
        r.height = 40;
        r.width = 40;
        r.depth_steps = 2;
        r.depth_scale = 50;
        put(r.scene, "Hall");
        put(r.view, "north");
        runt_put_set(&r);
        rave_open_set_view();
        rave_enter_scene(PStr("Hall"), PStr("north"));
    }

    void TearDown() override {
        hotf_cancel_all();
        hotf_free_queue();
        g_set = nullptr;
        StageView::TearDown();
    }

    static void put(uint8_t *field, const char *name) {
        std::memset(field, 0, 16);
        field[0] = static_cast<uint8_t>(std::strlen(name));
        std::memcpy(field + 1, name, std::strlen(name));
    }
    static const PString *PStr(const char *s) {
        static PStringBuffer b[4];
        static int next = 0;
        PStringBuffer &x = b[next++ % 4];
        x[0] = static_cast<uint8_t>(std::strlen(s));
        std::memcpy(x + 1, s, std::strlen(s));
        return x;
    }

    std::string where() const {
        SetRecord s;
        runt_get_set(&s);
        return std::string(reinterpret_cast<char *>(s.scene + 1), s.scene[0]) + "/" +
               std::string(reinterpret_cast<char *>(s.view + 1), s.view[0]);
    }

    // One frame update: {picture shown, road state, messages, read-ahead}.
    struct Row {
        int32_t shown, road;
        std::string messages;
        std::vector<ResourceId> ahead;
        bool operator==(const Row &o) const {
            return shown == o.shown && road == o.road && messages == o.messages && ahead == o.ahead;
        }
    };
    Row step() {
        set.messages.clear();
        rave.prefetched_count = 0;
        rave_update_frame();
        return now();
    }
    Row now() const {
        std::string m;
        for (const std::string &s : set.messages) m += (m.empty() ? "" : "; ") + s;
        return Row{static_cast<int32_t>(rave.palette[1]), rave.road_state, m,
                   std::vector<ResourceId>(rave.prefetched, rave.prefetched + rave.prefetched_count)};
    }
    ResourceId picture_of(ResourceId road_id, int frame) const {
        return le_load_i32(&resources.at(road_id)[36 + 112 * frame + 96]);
    }
};

void PrintTo(const RaveTravel::Row &r, std::ostream *os) {
    *os << "{shown " << r.shown << ", road " << r.road << ", \"" << r.messages << "\", ahead";
    for (ResourceId id : r.ahead) *os << " " << id;
    *os << "}";
}

TEST_F(RaveTravel, EnteringAStillViewShowsItsLeftTurnRoadsFrame) {
    EXPECT_EQ(now().shown, picture_of(21, 0));
    EXPECT_EQ(rave.road_state, RAVE_ROAD_STILL_VIEW);
    rave_enter_scene(PStr("Hall"), PStr("SOUTH"));   // names without case
    EXPECT_EQ(now().shown, picture_of(21, 4));
    EXPECT_EQ(rave_find_view_road(PStr("Hall"), PStr("north")), 30);
    EXPECT_EQ(rave_find_view_road(PStr("Hall"), PStr("east")), 0);
    EXPECT_EQ(rave_find_view_road(PStr("Hall"), PStr("west")), -1);
    EXPECT_EQ(rave_find_view_road(PStr("Nowhere"), PStr("north")), -1);
    EXPECT_FATAL_WITH(rave_enter_scene(PStr("Hall"), PStr("west")), "Logic error");
}

TEST_F(RaveTravel, TurnsLoopThroughTheViews) {
    rave_follow_road(RAVE_KIND_LEFT);
    EXPECT_EQ(now(), (Row{picture_of(21, 0), 21, "", {picture_of(21, 0), picture_of(21, 1), picture_of(21, 2)}}));
    EXPECT_EQ(step(), (Row{picture_of(21, 1), 21, "", {}}));
    EXPECT_EQ(step(), (Row{picture_of(21, 2), RAVE_ROAD_STILL_VIEW, "openscene Hall/east", {}}));
    rave_ensure_scene_shown();   // the event dispatch re-enters the view
    EXPECT_EQ(where(), "Hall/east");
    rave_follow_road(RAVE_KIND_RIGHT);   // from east (frame 4 of the right road)
    EXPECT_EQ(now().shown, picture_of(20, 4));
    EXPECT_EQ(step(), (Row{picture_of(20, 5), 20, "", {}}));
    EXPECT_EQ(step(), (Row{picture_of(20, 0), RAVE_ROAD_STILL_VIEW, "openscene Hall/north", {}}));
}

TEST_F(RaveTravel, ATurnStartingOnItsLastFrameShowsFrameZeroNext) {
    rave_enter_scene(PStr("Yard"), PStr("a"));
    SetRecord s;
    runt_get_set(&s);
    put(s.scene, "Yard");
    put(s.view, "a");
    runt_put_set(&s);
    rave_follow_road(RAVE_KIND_LEFT);
    EXPECT_EQ(rave.frame_index, 3);
    EXPECT_EQ(step().shown, picture_of(23, 0));
    EXPECT_EQ(step(), (Row{picture_of(23, 1), RAVE_ROAD_STILL_VIEW, "openscene Yard/b", {}}));
}

TEST_F(RaveTravel, StraightRoadsArriveAtTheNearestViewAndAtNodes) {
    rave_follow_road(RAVE_KIND_TO_END);
    // The road's pictures (none: camera frames only), then Yard's resources
    // (it has no further resource).
    EXPECT_EQ(now(), (Row{picture_of(21, 0), 30, "", {12, 22, 23}}));
    EXPECT_EQ(step().road, 30);
    EXPECT_EQ(step().road, 30);
    EXPECT_EQ(step(), (Row{picture_of(21, 0), RAVE_ROAD_STILL_VIEW, "openscene Yard/a", {}}));   // first of equals
    rave_ensure_scene_shown();
    EXPECT_EQ(now().shown, picture_of(23, 3));
    // "strait" from a view without a road does nothing.
    SetRecord s;
    runt_get_set(&s);
    put(s.view, "a");
    runt_put_set(&s);
    rave_follow_road(RAVE_KIND_TO_END);
    EXPECT_EQ(rave.road_state, RAVE_ROAD_STILL_VIEW);
    // From b to the node: its 'NODE', 'SPHR' and tiles are read ahead; the
    // arrival shows the road's last picture once more.
    put(s.view, "b");
    runt_put_set(&s);
    rave_enter_scene(PStr("Yard"), PStr("b"));
    rave_follow_road(RAVE_KIND_TO_END);
    EXPECT_EQ(now().ahead, (std::vector<ResourceId>{40, 41, 42, 43}));
    step();
    const Row arrival = step();
    EXPECT_EQ(arrival.road, 0);
    EXPECT_EQ(arrival.messages, "openscene Tower/node");
    EXPECT_EQ(where(), "Tower/node");
    EXPECT_EQ(rave.arrival, 0);   // the render took the arrival frame
    EXPECT_EQ(rave.panorama, 41);
}

TEST_F(RaveTravel, ALaunchedRoadSendsEndroadAndEnds) {
    rave_launch_road(32, 4);
    std::vector<std::string> trace;
    for (int k = 0; k < 9; ++k) {
        const int frame = rave.frame_index;
        const Row r = step();
        trace.push_back(std::to_string(frame) + (r.messages.empty() ? "" : " " + r.messages) +
                        (r.road == RAVE_ROAD_STILL_VIEW ? " end" : ""));
    }
    EXPECT_EQ(trace, (std::vector<std::string>{"0", "1", "2", "3", "4", "5 endroad", "6", "7", "8 end"}));
    EXPECT_EQ(where(), "Hall/north");
    EXPECT_EQ(rave.launched, 0);
    // A window as long as the road never sends "endroad()".
    rave_launch_road(32, 10);
    std::string messages;
    while (rave.road_state > 0) messages += step().messages;
    EXPECT_EQ(messages, "");
}

TEST_F(RaveTravel, LaunchWindowsAreClampedAndQueuedRoadsFollow) {
    rave_launch_road(34, 1);
    EXPECT_EQ(now().ahead.size(), 4u);
    rave_cancel_launched_road();
    rave_launch_road(34, 100);
    EXPECT_EQ(now().ahead.size(), 64u);
    rave_cancel_launched_road();
    // A second launch at frame c shows c .. c + window - 2, then the queued
    // road's frame 0.
    rave_launch_road(35, 4);
    step();
    step();
    const int c = rave.frame_index;
    rave_launch_road(33, 5);
    std::vector<int> shown;
    for (int k = 0; k < 5; ++k) {
        shown.push_back(rave.road_state == 35 ? rave.frame_index : 100 + rave.frame_index);
        step();
    }
    EXPECT_EQ(shown, (std::vector<int>{c, c + 1, c + 2, c + 3, 100}));
    EXPECT_EQ(rave.road_state, 33);
}

// A road queued from "endroad()" with a window reaching past the running
// road's end takes over at the end, and the read-ahead runs on into it.
TEST_F(RaveTravel, ARoadQueuedPastTheEndIsNotLost) {
    set.on_end_road = [] { rave_launch_road(33, 20); };
    rave_launch_road(32, 4);
    std::vector<int32_t> roads;
    for (int k = 0; k < 10; ++k) roads.push_back(step().road);
    EXPECT_EQ(roads, (std::vector<int32_t>{32, 32, 32, 32, 32, 32, 32, 32, 33, 33}));
    EXPECT_EQ(rave.frame_index, 1);
}

TEST_F(RaveTravel, ACancelledLaunchLetsAStraightRoadRunOnItsOwn) {
    rave_launch_road(32, 4);
    step();
    rave_cancel_launched_road();
    EXPECT_EQ(rave.road_state, RAVE_ROAD_STILL_VIEW);
    EXPECT_EQ(rave.launched, 0);
    rave_follow_road(RAVE_KIND_TO_END);
    EXPECT_EQ(rave.road_state, 30);
    std::string messages;
    while (rave.road_state > 0) messages += step().messages;
    EXPECT_EQ(messages, "openscene Yard/a");
}

// A road picture without a depth block leaves no depth, never its own
// first bytes taken as a mask; one with a block gives its depths.
TEST_F(RaveTravel, APictureWithoutDepthGivesTheEmptyMask) {
    rave_follow_road(RAVE_KIND_LEFT);   // frame 0 of the left road: an even id, with depth
    const Point left{kView.top + 5, kView.left + 5}, right{kView.top + 5, kView.left + 30};
    ASSERT_EQ(picture_of(21, 0) % 2, 0);
    EXPECT_EQ(rave_set_depth_at(left), 100);
    EXPECT_EQ(rave_set_depth_at(right), 9000);
    step();   // frame 1: an odd id, no depth block
    ASSERT_EQ(picture_of(21, 1) % 2, 1);
    EXPECT_EQ(rave_set_depth_at(left), 0);
    int32_t nearest = 0, farthest = 0;
    const Rect r{20, 10, 30, 30};
    rave_background_depth_range(&r, &nearest, &farthest);
    EXPECT_EQ(nearest, INT32_MIN);
    EXPECT_EQ(farthest, INT32_MAX);
    EXPECT_EQ(rave_set_color_at(left), static_cast<uint32_t>(picture_of(21, 1)));
}

// The picture is drawn at the view rect, the flats around it.
TEST_F(RaveTravel, TheStillPictureIsDrawnAtTheViewRect) {
    static int flat_calls;
    flat_calls = 0;
    world_services.flat_draw_rect = [](DrawPort *port, Rect r) {
        ++flat_calls;
        pdra_fill_rect_color(port, &r, 0x00FF00);
    };
    rave_raise_redraw_level(2);
    step();
    EXPECT_EQ(flat_calls, 4);
    const uint32_t shown = pdra_color_to_pixel(HOST_PIXEL_XRGB8888, static_cast<uint32_t>(picture_of(21, 0)));
    const uint32_t green = pdra_color_to_pixel(HOST_PIXEL_XRGB8888, 0x00FF00);
    for (int16_t y = 0; y < kHeight; ++y)
        for (int16_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(window->at(x, y), prim_point_in_rect(&kView, Point{y, x}) ? shown : green) << x << "," << y;
}

} // namespace
