// The script surface of an open set beyond scenes: views, exits and roads,
// the camera, node quality and set parameters, paintings and quads with
// their cache of projections, walk paths, warming, the memory total and the
// debugger's script list.
#include <cmath>

#include "scen_fixture.h"
#include "panorama/poly.h"
#include "world/scen_internal.h"

namespace {

class SetProps : public Sets {
protected:
    // Runs each row as message(expr) on the garden set opened at `scene`.
    void rows(const std::vector<WorldRow> &table, const std::string &scene = "Hall") {
        set_file("garden.sett", scen_garden());
        std::string handlers = "code open()\nopensetfile(\"garden\", \"" + scene + "\", \"north\")\nendcode\n";
        for (size_t i = 0; i < table.size(); i++)
            handlers += "code r" + std::to_string(i) + "()\nmessage(" + table[i].expr + ")\nendcode\n";
        title(handlers);
        ASSERT_EQ(send("open()"), 0);
        for (size_t i = 0; i < table.size(); i++) expect_row("r" + std::to_string(i) + "()", table[i]);
    }
};

TEST_F(SetProps, ViewsExitsAndRoadsAnswerAsTheDirectorySays) {
    rows({
        {"countviews(\"Hall\")", 0, "4"},
        {"countviews(\"Pond\")", 0, "0"},
        {"countviews(\"Lane\")", SERR_NO_OBJECT, ""},
        {"countviews(1)", SERR_BAD_ARGUMENT_TYPE, ""},
        {"indextoview(\"Porch\", 3)", 0, "south"},
        {"indextoview(\"Porch\", 0)", SERR_NO_OBJECT, ""},
        {"indextoview(\"Porch\", 5)", SERR_NO_OBJECT, ""},
        {"indextoview(\"Pond\", 1)", SERR_NO_OBJECT, ""},
        // The pond's exits: Path's start and end (both at the pond), Lane's
        // start, Drive's end.
        {"countexits(\"Pond\")", 0, "4"},
        {"countexits(\"Hall\")", 0, "0"},
        {"indextoexit(\"Pond\", 1, 1)", 0, "4194304"},
        {"indextoexit(\"Pond\", 2, 1)", 0, "12582912"},
        {"indextoexit(\"Pond\", 4, 1)", 0, "10485760"},
        {"indextoexit(\"Pond\", 3, 2)", 0, "7"},
        {"indextoexit(\"Pond\", 3, 3)", 0, "4194304"},
        {"indextoexit(\"Pond\", 5, 1)", SERR_NO_OBJECT, ""},
        {"indextoexit(\"Pond\", 0, 1)", SERR_NO_OBJECT, ""},
        {"indextoexit(\"Pond\", 1, 4)", SERR_NO_OBJECT, ""},
        {"indextoexit(\"Hall\", 1, 1)", SERR_NO_OBJECT, ""},
        {"indextoexit(\"Pond\", 1 1)", SERR_EXPECTED_COMMA, ""},
        {"indextoexit(\"Pond\", 1, \"a\")", SERR_BAD_ARGUMENT_TYPE, ""},
        // A road with both ends at the node: only its second exit counts
        // for nearexit, so exit 1's exact heading loses to exit 3.
        {"nearexit(\"Pond\", 4194304)", 0, "3"},
        {"nearexit(\"Pond\", 12582912)", 0, "2"},
        {"nearexit(\"Pond\", 10485760)", 0, "4"},
        {"nearexit(\"Hall\", 0)", SERR_NO_OBJECT, ""},
        {"roadahead(\"Porch\", \"north\")", 0, "False"},
        {"roadahead(\"Porch\", \"up\")", SERR_NO_OBJECT, ""},
        {"roadahead(\"Attic\", \"north\")", SERR_NO_OBJECT, ""},
    });
}

TEST_F(SetProps, TwoRoadsStartingAndOneEndingAtANodeMakeThreeExits) {
    SetFileSpec s = scen_garden();
    s.roads = {scen_road("A", 1, 9, 6, 0x100000, 0x110000), scen_road("B", 1, 9, 6, 0x200000, 0x210000),
               scen_road("C", 9, 1, 6, 0x300000, 0x310000)};
    s.stills[1].views[0].ahead = "";
    set_file("garden.sett", s);
    title("code t()\nopensetfile(\"garden\")\nmessage(countexits(\"Pond\"))\nmessage(indextoexit(\"Pond\", 3, 1))\n"
          "launchexit(\"Pond\", 2)\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    // Exit 3 is C travelled from its end: its back movie's first heading.
    EXPECT_EQ(messages(), "openset Garden|openscene Hall|3|" + std::to_string(0x310000));
    uint8_t b[16] = {1, 'B'};
    SetEntry road{};
    ASSERT_EQ(scen_find_entry(b, &road, SCEN_GROUP_ROADS), 0);
    EXPECT_NE(rec.joined().find("rave_start_exit_road(" + std::to_string(road.panorama_or_right) + ")"),
              std::string::npos);
}

TEST_F(SetProps, LaunchroadChecksItsArgumentsAndLoadsEveryRoad) {
    struct Case {
        const char *args;
        ScriptError error;
    } cases[] = {
        {"\"Lane\", true, 10", 0},         {"\"Lane\", false, 1", 0},
        {"\"Lane\", true, 0", SERR_NO_OBJECT}, {"\"Hall\", true, 5", SERR_NO_OBJECT},
        {"\"Nowhere\", true, 5", SERR_NO_OBJECT}, {"\"Lane\", 1, 5", SERR_BAD_ARGUMENT_TYPE},
        {"\"Lane\", true, \"x\"", SERR_BAD_ARGUMENT_TYPE}, {"3, true, 5", SERR_BAD_ARGUMENT_TYPE},
    };
    std::string handlers;
    for (size_t i = 0; i < std::size(cases); i++)
        handlers += "code r" + std::to_string(i) + "()\nlaunchroad(" + cases[i].args + ")\nendcode\n";
    ASSERT_EQ(garden_title(handlers), 0);
    uint8_t lane[16] = {4, 'L', 'a', 'n', 'e'};
    SetEntry road{};
    ASSERT_EQ(scen_find_entry(lane, &road, SCEN_GROUP_ROADS), 0);
    for (size_t i = 0; i < std::size(cases); i++) {
        clear();
        virt_purge_all();
        EXPECT_EQ(send("r" + std::to_string(i) + "()"), cases[i].error) << cases[i].args;
        const bool launched = rec.joined().find("rave_launch_road") != std::string::npos;
        EXPECT_EQ(launched, cases[i].error == 0) << cases[i].args;
        if (cases[i].error) continue;
        const ResourceId travelled = std::string(cases[i].args).find("true") != std::string::npos
                                         ? road.panorama_or_right
                                         : road.tiles_or_left;
        EXPECT_NE(rec.joined().find("rave_launch_road(" + std::to_string(travelled)), std::string::npos);
        // Every road's two movies are in the cache.
        for (int32_t k = 0; k < 3; k++) {
            SetEntry e{};
            ASSERT_TRUE(scen_entry_at(scen_entry_count(SCEN_GROUP_SCENES) + k, &e));
            for (ResourceId id : {e.panorama_or_right, e.tiles_or_left}) {
                int16_t cached = 0;
                ASSERT_EQ(virt_is_cached(scen_file(), id, &cached), 0);
                EXPECT_TRUE(cached) << name_of(e.name);
            }
        }
    }
}

TEST_F(SetProps, CameraPropertiesKeepTheirRulesOnAndOffRoads) {
    ASSERT_EQ(garden_title("code h()\ncamerahead(16777216 + 5)\nendcode\ncode p()\ncamerapitch(-1)\nendcode\n"
                           "code q()\nsetpitch(9)\nendcode\ncode s(a, b, c, d)\nmessage(nodescroll(a, b, c, d))\nendcode\n"
                           "code g()\nmessage(camerahead())\nmessage(camerapitch())\nmessage(camerafov())\nendcode\n"
                           "code w()\ncameraroll(\"x\")\nendcode\n"),
              0);
    clear();
    ASSERT_EQ(send("h()"), 0);
    ASSERT_EQ(send("p()"), 0);
    EXPECT_EQ(calls({"rave_set_camera"}), "rave_set_camera_head(5); rave_set_camera_pitch(16777215)");
    EXPECT_EQ(send("w()"), SERR_BAD_ARGUMENT_TYPE);
    // The getters read the camera.
    rec.camera.eye.heading = 100;
    rec.camera.eye.pitch = 200;
    rec.camera.fov = kQuarter;
    clear();
    ASSERT_EQ(send("g()"), 0);
    EXPECT_EQ(messages(), "100|200|4194304");
    // Within one step of all three targets: false, nothing moves.
    clear();
    ASSERT_EQ(send("s(110, 205, 4194304 + 3, 11)"), 0);
    EXPECT_EQ(messages(), "False");
    EXPECT_EQ(calls({"rave_set_camera"}), "");
    // Else each turns by at most the step, the shorter way (the heading
    // across 0), in the order heading, pitch, field of view.
    clear();
    ASSERT_EQ(send("s(16777210, 205, 4194304, 50)"), 0);
    EXPECT_EQ(messages(), "True");
    EXPECT_EQ(calls({"rave_set_camera"}),
              "rave_set_camera_head(50); rave_set_camera_pitch(205); rave_set_camera_fov(4194304)");
    // On a road the angles other than the heading are refused.
    rec.road_state = 77;
    clear();
    EXPECT_EQ(send("q()"), SERR_NO_OBJECT);
    EXPECT_EQ(calls({"rave_set_camera"}), "");
    ASSERT_EQ(send("s(0, 0, 0, 5)"), 0);
    EXPECT_EQ(messages(), "False");
    EXPECT_EQ(calls({"rave_set_camera"}), "") << "nodescroll on a road moves nothing";
}

TEST_F(SetProps, CameraheadOnARoadChangesToTheNearestView) {
    ASSERT_EQ(garden_title("code h(a)\ncamerahead(a)\nendcode\ncode v()\nmessage(setview())\nendcode\n"), 0);
    rec.road_state = 77;
    struct Case {
        int32_t heading;
        const char *shown;
        const char *view;
    } cases[] = {
        {0x3F0000, "closescene Hall|openscene Hall", "east"},
        {0x410000, "", "east"},   // already the view
        {0xF00000, "closescene Hall|openscene Hall", "north"},
        {0xA00000, "closescene Hall|openscene Hall", "south"},
    };
    for (const auto &c : cases) {
        clear();
        EXPECT_EQ(send("h(" + std::to_string(c.heading) + ")"), 0) << c.heading;
        EXPECT_EQ(messages(), c.shown) << c.heading;
        EXPECT_EQ(name_of(set().view), c.view) << c.heading;
        EXPECT_EQ(calls({"rave_set_camera_head"}), "") << "the heading is the stage view's to refuse on a road";
    }
    clear();
    ASSERT_EQ(send("v()"), 0);
    EXPECT_EQ(messages(), "Moving");
    rec.road_state = 0;
    clear();
    ASSERT_EQ(send("v()"), 0);
    EXPECT_EQ(messages(), "Node");
}

TEST_F(SetProps, NodequalityClampsAndKeepsItsValues) {
    // What the stage view does with the values: it stores them in 'RUNT'.
    rec.calls.clear();
    ASSERT_EQ(garden_title("code q(a, b, c)\nnodequality(a, b, c)\nendcode\n"
                           "code g()\nmessage(nodequality(1))\nmessage(nodequality(2))\nmessage(nodequality(3))\nendcode\n"
                           "code bad()\nmessage(nodequality(4))\nendcode\n"),
              0);
    rave_services.set_node_quality = [](int16_t slots, int16_t quality, int16_t level) {
        PanoramaSettings p;
        runt_get_panorama(&p);
        if (p.first == slots && p.tile_limit == quality && p.quality == level) return;
        p.first = slots, p.tile_limit = quality, p.quality = level;
        runt_put_panorama(&p);
    };
    clear();
    ASSERT_EQ(send("g()"), 0);
    EXPECT_EQ(messages(), "12|6|2") << "'RUNT' starts the stored level at 1";
    struct Case {
        const char *args;
        const char *shown;
        int32_t stored_level;
    } cases[] = {
        {"0, 0, 0", "12|6|2", 1},     {"-1, -1, -1", "12|6|1", 0}, {"200, 300, 5", "128|128|3", 2},
        {"0, 0, 0", "128|128|3", 2},  {"4, 9, 2", "4|4|2", 1},     {"50, 0, -7", "50|4|1", 0},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(send(std::string("q(") + c.args + ")"), 0) << c.args;
        clear();
        ASSERT_EQ(send("g()"), 0);
        EXPECT_EQ(messages(), c.shown) << c.args;
        PanoramaSettings p;
        runt_get_panorama(&p);
        EXPECT_EQ(p.quality, c.stored_level) << c.args;
    }
    EXPECT_EQ(send("bad()"), SERR_BAD_ARGUMENT_TYPE);
}

TEST_F(SetProps, SetparamAndTheSetLightGroup) {
    rows({
        {"setparam(1)", 0, "1"},
        {"setparam(4)", 0, "0"},
        {"setparam(5)", 0, "-1"},
        {"setparam(6)", SERR_BAD_ARGUMENT_TYPE, ""},
        {"setbrightness(1)", 0, "0"},
        {"setcontrast(3)", 0, "0"},
        {"setbrightness(4)", SERR_NO_OBJECT, ""},
        {"setcontrast(\"a\")", SERR_BAD_ARGUMENT_TYPE, ""},
    });
    close_title();
    title("code t()\nopensetfile(\"garden\")\nsetparam(2, 9)\nmessage(setparam(2))\n"
          "setbrightness(10, -20, 300)\nsetcontrast(28, 0, -300)\nmessage(setbrightness(1))\nmessage(setbrightness(2))\n"
          "message(setbrightness(3))\nmessage(setcontrast(1))\nmessage(setcontrast(3))\nendcode\n"
          "code x()\nsetparam(0, 1)\nendcode\n");
    clear();
    ASSERT_EQ(send("t()"), 0);
    EXPECT_EQ(messages(), "openset Garden|openscene Hall|9|10|-20|255|28|-128");
    EXPECT_EQ(send("x()"), SERR_BAD_ARGUMENT_TYPE);
    // The parameters outlive the set.
    close_title();
    title("code t()\nopensetfile(\"garden\")\nmessage(setparam(1))\nendcode\n");
    clear();
    ASSERT_EQ(send("t()"), 0);
    EXPECT_EQ(messages(), "openset Garden|openscene Hall|1");
}

TEST_F(SetProps, PaintingsOfViewsAndNodes) {
    rows({
        {"countpaintings(\"Hall\", \"north\")", 0, "2"},
        {"countpaintings(\"Hall\", \"east\")", 0, "0"},
        {"countpaintings(\"Hall\", \"up\")", SERR_NO_OBJECT, ""},
        {"countpaintings(\"Pond\", \"anything\")", 0, "1"},
        {"indextopainting(\"Hall\", \"north\", 2)", 0, "Clock"},
        {"indextopainting(\"Hall\", \"north\", 3)", SERR_NO_OBJECT, ""},
        {"indextopainting(\"Hall\", \"east\", 1)", SERR_NO_OBJECT, ""},
        {"pointinpainting(\"Hall\", \"north\", \"Map\", 20 * 65536 + 20)", 0, "True"},
        {"pointinpainting(\"Hall\", \"north\", \"map\", 120 * 65536 + 20)", 0, "False"},
        {"pointinpainting(\"Hall\", \"north\", \"Sun\", 0)", SERR_NO_OBJECT, ""},
        // At a node the view is not used, but it must still be text.
        {"pointinpainting(\"Pond\", \"x\", \"Lily\", 5 * 65536 + 5)", 0, "True"},
        {"pointinpainting(\"Pond\", 5, \"Lily\", 0)", SERR_BAD_ARGUMENT_TYPE, ""},
        {"sendtopaintingfx(\"Hall\", \"north\", \"Map\", setval())", 0, "setval Garden Map|7"},
        {"sendtopaintingfx(\"Pond\", \"x\", \"Lily\", setval())", 0, "setval Garden Lily|7"},
        {"sendtopaintingfx(\"Hall\", \"north\", \"Clock\" look())", SERR_EXPECTED_COMMA, ""},
        {"sendtopaintingfx(\"Hall\", \"north\", \"Sun\", setval())", SERR_NO_OBJECT, ""},
    });
}

TEST_F(SetProps, TheTopmostPaintingWins) {
    ASSERT_EQ(garden_title(), 0);
    struct Case {
        int16_t v, h;
        const char *found;
    } cases[] = {{20, 20, "Map"}, {60, 60, "Clock"}, {120, 120, "Clock"}, {200, 200, ""}};
    for (const auto &c : cases) {
        PStringBuffer name{};
        const int16_t hit = scen_find_painting_at(name, Point{c.v, c.h});
        EXPECT_EQ(hit, c.found[0] != 0) << c.v;
        if (hit) { EXPECT_EQ(name_of(name), c.found); }
    }
    // On a road nothing is hit.
    rec.road_state = 5;
    PStringBuffer name{};
    EXPECT_EQ(scen_find_painting_at(name, Point{20, 20}), 0);
}

// The stage view's quad projection for the tests: the quad as a rectangle
// of its width and height around (x, y) on the screen.
int32_t square_quad(ClipPolygon *out, const QuadPlacement *q) {
    g_world_messages.push_back("project " + std::to_string(q->x));
    out->count = 4;
    const double hw = q->width / 2.0, hh = q->height / 2.0;
    const double corners[4][2] = {{q->x - hw, q->y - hh}, {q->x + hw, q->y - hh}, {q->x + hw, q->y + hh},
                                  {q->x - hw, q->y + hh}};
    for (int i = 0; i < 4; i++) out->vertices[i][0] = corners[i][0], out->vertices[i][1] = corners[i][1];
    return 0;
}

class Quads : public Sets {
protected:
    void quads(int n, const std::string &more = "") {
        SetFileSpec s = scen_garden();
        s.quads.clear();
        for (int i = 0; i < n; i++) {
            SetQuadSpec q;
            q.name = "Q" + std::to_string(i);
            q.x = 100 + 10 * i, q.y = 100, q.width = 20, q.height = 10;
            q.script = world_compile("");
            s.quads.push_back(q);
        }
        set_file("garden.sett", s);
        title("code open()\nopensetfile(\"garden\")\nendcode\ncode in(q, p)\nmessage(pointinquad(q, p))\nendcode\n" +
              more);
        ASSERT_EQ(send("open()"), 0);
        rave_services.project_quad = square_quad;
        sphr_services.contains_point = poly_contains_point;
        clear();
    }
    long projections() const {
        return std::count_if(g_world_messages.begin(), g_world_messages.end(),
                             [](const std::string &m) { return m.rfind("project", 0) == 0; });
    }
};

TEST_F(Quads, RepeatedTestsInAFrameProjectOnce) {
    quads(2);
    const std::string inside = std::to_string(100 * 65536 + 100), outside = std::to_string(100 * 65536 + 300);
    for (int i = 0; i < 3; i++) ASSERT_EQ(send("in(\"Q0\", " + inside + ")"), 0);
    ASSERT_EQ(send("in(\"q0\", " + outside + ")"), 0);
    EXPECT_EQ(projections(), 1);
    EXPECT_EQ(std::count(g_world_messages.begin(), g_world_messages.end(), "True"), 3);
    EXPECT_EQ(std::count(g_world_messages.begin(), g_world_messages.end(), "False"), 1);
    // A new frame empties the cache: the next test projects again.
    world_services.scen_clear_quad_cache();
    ASSERT_EQ(send("in(\"Q0\", " + inside + ")"), 0);
    EXPECT_EQ(projections(), 2);
}

TEST_F(Quads, TheCacheWrapsAfter64) {
    quads(66);
    for (int i = 0; i < 66; i++) ASSERT_EQ(send("in(\"Q" + std::to_string(i) + "\", 0)"), 0);
    EXPECT_EQ(projections(), 66);
    // Q64 and Q65 took the places of Q0 and Q1; Q2 .. Q65 are still cached.
    for (int i : {2, 40, 63, 64, 65}) ASSERT_EQ(send("in(\"Q" + std::to_string(i) + "\", 0)"), 0);
    EXPECT_EQ(projections(), 66);
    ASSERT_EQ(send("in(\"Q0\", 0)"), 0);
    EXPECT_EQ(projections(), 67);
    // ... and that one took Q2's place.
    ASSERT_EQ(send("in(\"Q2\", 0)"), 0);
    EXPECT_EQ(projections(), 68);
}

TEST_F(Quads, TheTopmostQuadWinsAndErrorsAreChecked) {
    // Q0 .. Q2 overlap, each 10 pixels right of the one before.
    quads(3, "code a()\nmessage(countquads())\nmessage(indextoquad(2))\nendcode\n"
             "code b()\nmessage(indextoquad(4))\nendcode\ncode c()\nmessage(pointinquad(\"Nope\", 0))\nendcode\n"
             "code d()\nmessage(pointinquad(\"Q1\", \"x\"))\nendcode\ncode e()\nsendtoquad(\"Q1\", setonly())\nendcode\n");
    struct Case {
        int16_t h;
        const char *found;
    } cases[] = {{95, "Q0"}, {105, "Q1"}, {115, "Q2"}, {125, "Q2"}, {140, ""}};
    for (const auto &c : cases) {
        PStringBuffer name{};
        EXPECT_EQ(scen_find_quad_at(name, Point{100, c.h}), c.found[0] != 0) << c.h;
        if (c.found[0]) { EXPECT_EQ(name_of(name), c.found) << c.h; }
    }
    PStringBuffer name{};
    rec.road_state = 9;
    EXPECT_EQ(scen_find_quad_at(name, Point{100, 105}), 0) << "nothing is hit on a road";
    rec.road_state = RAVE_ROAD_STILL_VIEW;
    clear();
    ASSERT_EQ(send("a()"), 0);
    EXPECT_EQ(messages(), "3|Q1");
    EXPECT_EQ(send("b()"), SERR_NO_OBJECT);
    EXPECT_EQ(send("c()"), SERR_NO_OBJECT);
    EXPECT_EQ(send("d()"), SERR_BAD_ARGUMENT_TYPE);
    clear();
    EXPECT_EQ(send("e()"), 0);
    EXPECT_EQ(messages(), "setonly Garden Q1");
}

TEST_F(Quads, ASetWithoutQuadsHasNone) {
    SetFileSpec s = scen_garden();
    s.quads.clear();
    set_file("garden.sett", s);
    title("code t()\nopensetfile(\"garden\")\nmessage(countquads())\nendcode\ncode u()\nmessage(indextoquad(1))\nendcode\n"
          "code v()\nmessage(pointinquad(\"Sign\", 0))\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    EXPECT_EQ(g_world_messages.back(), "0");
    EXPECT_EQ(send("u()"), SERR_NO_OBJECT);
    EXPECT_EQ(send("v()"), SERR_NO_OBJECT);
    PStringBuffer name{};
    EXPECT_EQ(scen_find_quad_at(name, Point{0, 0}), 0);
}

std::vector<std::array<int32_t, 4>> points(MemHandle path) {
    std::vector<std::array<int32_t, 4>> out;
    for (int32_t i = 0; i < scen_path_count(path); i++) {
        std::array<int32_t, 4> p;
        scen_path_point(path, i, p.data());
        out.push_back(p);
    }
    return out;
}

const uint8_t k_door[16] = {4, 'D', 'o', 'o', 'r'};
const uint8_t k_stair[16] = {5, 'S', 't', 'a', 'i', 'r'};

TEST_F(Sets, WalkPathsForwardReversedAndTrimmed) {
    ASSERT_EQ(garden_title(), 0);
    MemHandle forward = nullptr, back = nullptr;
    ASSERT_EQ(scen_find_star_path(k_door, k_stair, &forward), 1);
    ASSERT_EQ(scen_find_star_path(k_stair, k_door, &back), 1);
    const std::vector<std::array<int32_t, 4>> f = points(forward);
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0], (std::array<int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(f[1], (std::array<int32_t, 4>{30, 40, 0, 50}));
    EXPECT_EQ(f[2], (std::array<int32_t, 4>{30, 40, 120, 120}));
    EXPECT_EQ(scen_path_total(forward), 50 + 120 + 50 + 120);
    // Reversed: the points the other way, each length at the other end of
    // its segment.
    const std::vector<std::array<int32_t, 4>> b = points(back);
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[0], (std::array<int32_t, 4>{60, 80, 0, 0}));
    EXPECT_EQ(b[1], (std::array<int32_t, 4>{60, 80, 120, 120}));
    EXPECT_EQ(b[2], (std::array<int32_t, 4>{30, 40, 120, 50}));
    EXPECT_EQ(b[4], (std::array<int32_t, 4>{0, 0, 0, 50}));
    // Reversing twice gives back the same points and lengths.
    scen_reverse_path(back);
    EXPECT_EQ(points(back), f);
    mem_dispose_handle(forward);
    mem_dispose_handle(back);
    uint8_t well[16] = {4, 'W', 'e', 'l', 'l'};
    MemHandle none = nullptr;
    EXPECT_EQ(scen_find_star_path(k_door, well, &none), 0);
    EXPECT_EQ(none, nullptr);
}

TEST_F(Sets, APathToAStarStartsAtTheWalker) {
    ASSERT_EQ(garden_title(), 0);
    struct Case {
        const uint8_t *to;
        int32_t x, y, z;
        std::vector<std::array<int32_t, 4>> expect;
    } cases[] = {
        // Nearest point 1: it becomes the walker's place, point 0 goes.
        {k_stair, 33, 44, 0, {{33, 44, 0, 0}, {30, 40, 120, 120}, {60, 80, 120, 50}, {60, 80, 0, 120}}},
        // Nearest the last point: the one before it is taken.
        {k_stair, 61, 80, 0, {{61, 80, 0, 0}, {60, 80, 0, 1}}},
        // To the path's first name: the reversed path, trimmed.
        {k_door, 58, 79, 100, {{58, 79, 100, 0}, {30, 40, 120, 52}, {30, 40, 0, 120}, {0, 0, 0, 50}}},
    };
    for (const auto &c : cases) {
        MemHandle path = nullptr;
        ASSERT_EQ(scen_find_path_to_star(c.to, c.x, c.y, c.z, &path), 1);
        EXPECT_EQ(points(path), c.expect) << c.x;
        int32_t total = 0;
        for (const auto &p : c.expect) total += p[3];
        EXPECT_EQ(scen_path_total(path), total);
        mem_dispose_handle(path);
    }
}

TEST_F(Sets, ARoadPathFollowsTheCameraLessTheEyeHeight) {
    ASSERT_EQ(garden_title(), 0);
    uint8_t lane[16] = {4, 'L', 'a', 'n', 'e'};
    SetEntry road{};
    ASSERT_EQ(scen_find_entry(lane, &road, SCEN_GROUP_ROADS), 0);
    MemHandle path = nullptr;
    scen_road_path(road.panorama_or_right, &path);
    const std::vector<std::array<int32_t, 4>> p = points(path);
    ASSERT_EQ(p.size(), 7u);
    for (size_t i = 0; i < p.size(); i++) {
        EXPECT_EQ(p[i][0], static_cast<int32_t>(100 * i));
        EXPECT_EQ(p[i][2], 150 - 40) << "the header's eye height comes off";
        EXPECT_EQ(p[i][3], i ? 100 : 0);
    }
    EXPECT_EQ(scen_path_total(path), 600);
    mem_dispose_handle(path);
}

TEST_F(Sets, PathLengthsSaturateInsteadOfWrapping) {
    SetFileSpec s = scen_garden();
    s.stars[3].path = {{-2000000000, 0, 0}, {2000000000, 0, 0}, {-2000000000, 0, 0}};
    set_file("garden.sett", s);
    title("code t()\nopensetfile(\"garden\")\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    MemHandle path = nullptr;
    ASSERT_EQ(scen_find_path_to_star(k_stair, 2000000000, 0, 0, &path), 1);
    // Trimmed at the middle point: walker, then the far end 4e9 away.
    const std::vector<std::array<int32_t, 4>> p = points(path);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1][3], INT32_MAX);
    EXPECT_EQ(scen_path_total(path), INT32_MAX);
    mem_dispose_handle(path);
}

TEST_F(Sets, WarmingLoadsWhatAScenesAndARoadsShowingNeeds) {
    SetFileSpec s = scen_garden();
    for (SetViewSpec &v : s.stills[0].views) v.picture = {0, 0, 5, 0, 'P', 'E', 'T', 'S'};
    s.roads[1].forward[2].picture = {0, 0, 5, 0, 'P', 'E', 'T', 'S', 1};
    set_file("garden.sett", s);
    title("code t()\nopensetfile(\"garden\")\nendcode\ncode w(s)\nscenewarm(s)\nendcode\ncode r(s)\nroadwarm(s)\nendcode\n"
          "code bad()\nscenewarm(\"Lane\")\nendcode\ncode bad2()\nroadwarm(\"Hall\")\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    rec.step_check = 0;
    auto cached = [&](ResourceId id) {
        int16_t in = 0;
        EXPECT_EQ(virt_is_cached(scen_file(), id, &in), 0);
        return in != 0;
    };
    const uint8_t hall[16] = {4, 'H', 'a', 'l', 'l'}, lane[16] = {4, 'L', 'a', 'n', 'e'},
                  pond[16] = {4, 'P', 'o', 'n', 'd'};
    SetEntry e{}, r{}, n{};
    ASSERT_EQ(scen_find_entry(hall, &e, SCEN_GROUP_STILLS), 0);
    ASSERT_EQ(scen_find_entry(lane, &r, SCEN_GROUP_ROADS), 0);
    ASSERT_EQ(scen_find_entry(pond, &n, SCEN_GROUP_NODES), 0);
    virt_purge_all();
    ASSERT_FALSE(cached(e.scene));
    ASSERT_EQ(send("w(\"Hall\")"), 0);
    // The scene, its turns, their pictures and the paintings' list and
    // scripts.
    int32_t heading = 0;
    ResourceId list = 0;
    uint8_t view[16];
    scen_view_at(&e, 0, &heading, &list, view);
    ScenPaintingInfo map{};
    scen_read(list, rsrc_check_blis, [&](const uint8_t *p, int32_t size) {
        scen_parse_painting(p, size, 0, &map);
        return 0;
    });
    for (ResourceId id : {e.scene, e.panorama_or_right, e.tiles_or_left, list, map.script})
        EXPECT_TRUE(cached(id)) << id;
    const ScenFrameInfo first = scen_read(e.panorama_or_right, rsrc_check_cmov, [](const uint8_t *p, int32_t size) {
        ScenFrameInfo f;
        scen_parse_frame(p, size, 0, &f);
        return f;
    });
    ASSERT_NE(first.picture, 0);
    virt_purge_all();
    ASSERT_EQ(send("w(\"Hall\")"), 0);
    EXPECT_TRUE(cached(first.picture));
    EXPECT_FALSE(cached(r.scene)) << "nothing of a road";
    // A node: its 'NODE', script and paintings (no panorama to preload).
    virt_purge_all();
    ASSERT_EQ(send("w(\"Pond\")"), 0);
    EXPECT_TRUE(cached(n.scene));
    EXPECT_TRUE(cached(n.resource));
    EXPECT_EQ(rec.joined().find("sphr_preload"), std::string::npos);
    // A road: its 'ROAD', both movies and their pictures.
    virt_purge_all();
    ASSERT_EQ(send("r(\"lane\")"), 0);
    for (ResourceId id : {r.scene, r.panorama_or_right, r.tiles_or_left}) EXPECT_TRUE(cached(id)) << id;
    const ScenFrameInfo third = scen_read(r.panorama_or_right, rsrc_check_cmov, [](const uint8_t *p, int32_t size) {
        ScenFrameInfo f;
        scen_parse_frame(p, size, 2, &f);
        return f;
    });
    EXPECT_TRUE(cached(third.picture));
    EXPECT_EQ(send("bad()"), SERR_NO_OBJECT);
    EXPECT_EQ(send("bad2()"), SERR_NO_OBJECT);
}

TEST_F(Sets, MemoryTotalAndScriptList) {
    EXPECT_EQ(scen_memory_total(), 0);
    EXPECT_EQ(scen_list_scripts(), nullptr);
    ASSERT_EQ(garden_title(), 0);
    VirtualFile *f = scen_file();
    const SetRecord s = set();
    auto size = [&](ResourceId id) {
        MemHandle h = nullptr;
        EXPECT_EQ(virt_get_resource(f, id, &h, rsrc_accept_any), 0);
        const int32_t n = mem_handle_size(h);
        virt_release_resource(f, id);
        return n;
    };
    EXPECT_EQ(scen_memory_total(), size(0) + size(s.directory_id) + size(s.stars_id) + 134672 * 12 + 5000);
    // A panorama's memory past the int32 range is reported as the most it
    // can name, not a negative sum.
    rec.cache_bytes = rec.view_bytes = 0x7FFFFFFF;
    EXPECT_EQ(scen_memory_total(), INT32_MAX);
    uint8_t *block = static_cast<uint8_t *>(scen_list_scripts());
    ASSERT_NE(block, nullptr);
    std::string listed;
    const int32_t n = le_load_i32(block);
    for (int32_t i = 0; i < n; i++) {
        const uint8_t *e = block + 4 + 28 * i;
        EXPECT_EQ(le_load_i32(e), f->id);
        listed += (i ? "|" : "") + std::to_string(le_load_i32(e + 8)) + name_of(e + 12);
    }
    mem_dispose_pointer(block);
    EXPECT_EQ(listed, "0Garden|1Hall|2Map|2Clock|1Porch|1Pond|2Lily");
}

TEST_F(Sets, BufferSwitchesRemakeAnOpenSetsTileCache) {
    coma_world.remake_tile_cache();
    EXPECT_EQ(calls({"sphr_"}), "") << "no set, no cache";
    ASSERT_EQ(garden_title(), 0);
    clear();
    coma_world.remake_tile_cache();
    EXPECT_EQ(calls({"sphr_"}), "sphr_free_tile_cache(); sphr_create_tile_cache(12)");
}

}  // namespace
