// The world and variable queries: what hittest finds under a stage point
// (actors and props first, then a visible set's paintings, quads and scene,
// then a visible stage's buttons and flat) and the kind word it leaves in
// the result text; calcpoint, the star, scene, set-view, camera, player and
// light-group queries with their edge rows; variables by reference and by
// index.
#include "panorama/poly.h"
#include "scen_fixture.h"
#include "stage_fixture.h"
#include "world/idle_walks.h"
#include "world/prop.h"

namespace {

// Quads as rectangles of their width and height around (x, y) on the screen.
int32_t square_quad(ClipPolygon *out, const QuadPlacement *q) {
    out->count = 4;
    const double hw = q->width / 2.0, hh = q->height / 2.0;
    const double corners[4][2] = {{q->x - hw, q->y - hh}, {q->x + hw, q->y - hh}, {q->x + hw, q->y + hh},
                                  {q->x - hw, q->y + hh}};
    for (int i = 0; i < 4; i++) out->vertices[i][0] = corners[i][0], out->vertices[i][1] = corners[i][1];
    return 0;
}

// A stage point packed as scripts pass it.
int32_t pt(int v, int h) { return h * 65536 + v; }

class Queries : public SetsOver<Stage> {
protected:
    // A 40 x 30 stage of the flats Hall (with the button Door over its
    // top-left 10 x 20) and Yard.
    static StageFileSpec house() {
        StageFileSpec s;
        s.name = "House";
        s.width = 40;
        s.height = 30;
        s.script = world_compile("");
        for (const char *name : {"Hall", "Yard"})
            s.flats.push_back(stage_flat(name, true, stage_encode(stage_image(40, 30, 1, {}, 100u)), ""));
        StageButtonSpec door;
        door.name = "Door";
        door.top = 0, door.left = 0, door.bottom = 20, door.right = 10;
        door.script = world_compile("");
        s.flats[0].buttons = {door};
        return s;
    }

    // The garden set, the house stage, a cast with Alice and a shop with
    // Lamp; handlers to open each, and h(p) showing hittest(p).
    void world(const std::string &more = "") {
        ObjectMemberSpec alice = world_member("Alice");
        alice.set = "Garden";
        alice.star = "Gate";
        object_file("crew.cast", cast("Crew", "", {alice}));
        object_file("goods.shop", cast("Goods", "", {world_member("Lamp")}, true));
        set_file("garden.sett", scen_garden());
        stage_file("house.stag", house());
        title("code objects()\nopencastfile(\"crew\")\nopenshopfile(\"goods\")\nendcode\n"
              "code set()\nopensetfile(\"garden\")\nendcode\n"
              "code stage()\nopenstagefile(\"house\")\nendcode\n"
              "code h(p)\nmessage(hittest(p))\nendcode\n" +
              more);
        rave_services.project_quad = square_quad;
        sphr_services.contains_point = poly_contains_point;
    }

    // hittest's answer and the result text after it, as "name/kind".
    std::string hit(int v, int h) {
        g_world_messages.clear();
        EXPECT_EQ(send("h(" + std::to_string(pt(v, h)) + ")"), 0);
        const uint8_t *kind = coma_result_text();
        return messages() + "/" + std::string(reinterpret_cast<const char *>(kind + 1), kind[0]);
    }
};

TEST_F(Queries, HittestTakesTheTopmostOfWhatIsUnderThePoint) {
    world("code hide()\nsetvisible(false)\nendcode\ncode hidestage()\nstagevisible(false)\nendcode\n");
    EXPECT_EQ(hit(5, 5), "/none") << "nothing open";
    ASSERT_EQ(send("objects()"), 0);
    ASSERT_EQ(send("stage()"), 0);
    struct Case {
        int v, h;
        const char *found;
    } stage_only[] = {{5, 5, "Door/button"}, {25, 30, "Hall/flat"}, {100, 100, "/none"}};
    for (const Case &c : stage_only) EXPECT_EQ(hit(c.v, c.h), c.found) << c.v << "," << c.h;
    // A visible set comes before the stage: paintings (the topmost), quads,
    // then the scene; outside the set's view rectangle the stage answers.
    ASSERT_EQ(send("set()"), 0);
    rec.stage_rect = Rect{0, 0, 400, 600};
    const Case with_set[] = {{20, 20, "Map/painting"},
                             {60, 60, "Clock/painting"},
                             {200, 100, "Sign/quad"},
                             {300, 300, "Hall/scene"},
                             {5, 5, "Hall/scene"}};
    for (const Case &c : with_set) EXPECT_EQ(hit(c.v, c.h), c.found) << c.v << "," << c.h;
    rec.stage_rect = Rect{100, 100, 400, 600};
    EXPECT_EQ(hit(5, 5), "Door/button") << "outside the set's rectangle";
    ASSERT_EQ(send("hide()"), 0);
    rec.stage_rect = Rect{0, 0, 400, 600};
    EXPECT_EQ(hit(5, 5), "Door/button") << "an invisible set is passed over";
    EXPECT_EQ(hit(20, 20), "Hall/flat");
    ASSERT_EQ(send("hidestage()"), 0);
    EXPECT_EQ(hit(5, 5), "/none");
    // A drawn actor or prop is in front of everything.
    ActorRecord alice;
    ASSERT_EQ(acto_find_by_name(world_name("Alice"), &alice), 0);
    PropRecord lamp;
    ASSERT_EQ(prop_find_by_name(world_name("Lamp"), &lamp), 0);
    rec.hit = 1;
    rec.hit_identity = alice.identity;
    EXPECT_EQ(hit(20, 20), "Alice/actor");
    rec.hit_identity = lamp.identity;
    EXPECT_EQ(hit(300, 300), "Lamp/prop");
    rec.hit = 0;
    EXPECT_EQ(send("h(\"5\")"), SERR_BAD_ARGUMENT_TYPE);
}

// The stage view reporting a drawn object that is neither an actor nor a
// prop is a broken invariant: the fatal stop, naming this module.
using QueriesDeathTest = Queries;
TEST_F(QueriesDeathTest, AHitOfNeitherActorNorPropStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    world();
    ASSERT_EQ(send("objects()"), 0);
    rec.hit = 1;
    rec.hit_identity = 987654;
    EXPECT_DEATH(send("h(0)"), "Funx");
}

class WorldQueries : public Queries {
protected:
    // Each row in a fresh title: setup() runs `setup`, then q() runs `q_first`
    // and shows the row's expression.
    void rows(const std::string &setup, const std::vector<WorldRow> &table, const std::string &q_first = "") {
        for (const WorldRow &r : table) {
            close_title();
            world("code q()\n" + q_first + "message(" + r.expr + ")\nendcode\ncode setup()\n" + setup +
                  "\nendcode\n");
            ASSERT_EQ(send("setup()"), 0) << setup;
            expect_row("q()", r);
        }
    }
};

TEST_F(WorldQueries, WithASetOpen) {
    rec.camera.eye_height = 77;
    rec.camera.camera = PlacementBlock{1, 2, 3, 100, 200, 300};
    rec.camera.eye = PlacementBlock{4, 5, 6, 11, 22, 33};
    rec.projected = Point{5, 6};
    rec.depth = 1;
    rows("opensetfile(\"garden\")\nscreenbrightness(10, 20, 30)\nscreencontrast(1, 2, 3)\n"
         "moviebrightness(-5, 0, 5)\nmoviecontrast(100, 50, 0)",
         {
             {"calcpoint(1, 2, 3)", 0, std::to_string(6 * 65536 + 5)},
             {"calcpoint(\"a\", 2, 3)", SERR_BAD_ARGUMENT_TYPE, ""},
             {"calcpoint(1, 2)", SERR_EXPECTED_COMMA, ""},
             {"starxyz(\"Gate\", 1)", 0, "10"},
             {"starxyz(\"gate\", 2)", 0, "20"},
             {"starxyz(\"Gate\", 3)", 0, "30"},
             {"starxyz(\"Stair\", 1)", 0, "60"},
             {"starxyz(\"Nowhere\", 7)", SERR_NO_OBJECT, ""},
             {"starxyz(\"Gate\", 7)", SERR_BAD_ARGUMENT_TYPE, ""},
             {"starxyz(\"Gate\", 0)", SERR_BAD_ARGUMENT_TYPE, ""},
             {"starxyz(\"Gate\", \"x\")", SERR_BAD_ARGUMENT_TYPE, ""},
             {"starxyz(5, 1)", SERR_BAD_ARGUMENT_TYPE, ""},
             {"starxyz(\"Gate\" 1)", SERR_EXPECTED_COMMA, ""},
             {"scenexyz(\"Pond\", 1)", 0, "1000"},
             {"scenexyz(\"pond\", 2)", 0, "2000"},
             {"scenexyz(\"Pond\", 3)", 0, "30"},
             {"scenexyz(\"Porch\", 1)", 0, "500"},
             {"scenexyz(\"Nope\", 7)", SERR_NO_OBJECT, ""},
             {"scenexyz(\"Nope\", \"x\")", SERR_BAD_ARGUMENT_TYPE, ""},
             {"scenexyz(\"Pond\", 4)", SERR_BAD_ARGUMENT_TYPE, ""},
             {"scenexyz(\"Drive\", 1)", SERR_NO_OBJECT, ""},
             {"setwidth()", 0, "640"},
             {"setheight()", 0, "480"},
             {"camerahi()", 0, "77"},
             {"cameraxyz(1)", 0, "100"},
             {"cameraxyz(3)", 0, "300"},
             {"cameraxyz(4)", SERR_BAD_ARGUMENT_TYPE, ""},
             {"cameraxyz(\"1\")", SERR_BAD_ARGUMENT_TYPE, ""},
             {"playerxyz(2)", 0, "22"},
             {"playerxyz(0)", SERR_BAD_ARGUMENT_TYPE, ""},
             {"screenbrightness(1)", 0, "10"},
             {"screencontrast(3)", 0, "3"},
             {"moviebrightness(1)", 0, "-5"},
             {"moviecontrast(2)", 0, "50"},
             {"screenbrightness(4)", SERR_NO_OBJECT, ""},
             {"moviecontrast(\"a\")", SERR_BAD_ARGUMENT_TYPE, ""},
         });
    // A point not in front of the camera.
    for (int32_t depth : {0, -4}) {
        rec.depth = depth;
        rows("", {{"calcpoint(1, 2, 3)", 0, "2097184000"}, {"pointx(calcpoint(1, 2, 3))", 0, "32000"}});
    }
}

TEST_F(WorldQueries, WithoutASet) {
    rows("", {
                 {"setwidth()", SERR_SCENE_LIB, ""},
                 {"setheight()", SERR_SCENE_LIB, ""},
                 {"starxyz(\"Gate\", 1)", SERR_NO_OBJECT, ""},
                 {"scenexyz(\"Pond\", 1)", SERR_SCENE_LIB, ""},
                 {"scenexyz(\"Pond\", \"x\")", SERR_BAD_ARGUMENT_TYPE, ""},
                 {"camerahi()", 0, "0"},
             });
}

TEST_F(WorldQueries, WalksAnswerThroughTheirTable) {
    rows("opencastfile(\"crew\")\nturntohead(\"Alice\", 5)\npausewalk(\"Alice\", true)\npausewalk(\"Alice\", true)",
         {
             {"iswalk(\"alice\")", 0, "True"},
             {"iswalk(\"Bob\")", 0, "False"},
             {"iswalk(5)", SERR_BAD_ARGUMENT_TYPE, ""},
             {"walkdest(\"Alice\")", 0, "Gate"},
             {"countwalks()", 0, "1"},
             {"indextowalk(1)", 0, "Alice"},
             {"indextowalk(2)", SERR_NO_OBJECT, ""},
             {"pausewalk(\"Alice\")", 0, "True"},
             {"pausewalk(\"Bob\")", 0, "False"},
             {"indextoloop(\"actor\", 0)", SERR_NO_OBJECT, ""},
             {"indextoloop(0, \"actor\")", SERR_BAD_ARGUMENT_TYPE, ""},
         });
    idle_clear_walks();
}

TEST_F(WorldQueries, VariablesByReferenceAndByIndex) {
    const std::string setup = "global list[3]\nlist[1] = \"a\"\nlist[2] = 2\nlist[3] = true\nglobal x\nx = 5\n"
                              "global y\ny = \"why\"\npermanent best\nbest = 9";
    // q() declares a local x that hides the global one.
    rows(setup,
         {
             {"variable(\"x\")", 0, "9"},
             {"variable(\"y\")", 0, "why"},
             {"variable(\"LIST[2]\")", 0, "2"},
             {"variable(\"list[3]\")", 0, "True"},
             {"variable(\"best\")", 0, "9"},
             {"variable(\"nothing\")", SERR_NO_VARIABLE, ""},
             {"variable(\"list[0]\")", SERR_NO_VARIABLE, ""},
             {"variable(5)", SERR_BAD_ARGUMENT_TYPE, ""},
             {"countglobals()", 0, "5"},
             {"indextoglobal(1)", 0, "list[1]"},
             {"indextoglobal(2)", 0, "list[2]"},
             {"indextoglobal(3)", 0, "list[3]"},
             {"indextoglobal(4)", 0, "x"},
             {"indextoglobal(0)", SERR_NO_OBJECT, ""},
             {"indextoglobal(6)", SERR_NO_OBJECT, ""},
             {"indextoglobal(\"1\")", SERR_BAD_ARGUMENT_TYPE, ""},
             {"countpermanents()", 0, "1"},
             {"indextopermanent(1)", 0, "best"},
             {"indextopermanent(2)", SERR_NO_OBJECT, ""},
         },
         "local x\nx = 9\n");
}

}  // namespace
