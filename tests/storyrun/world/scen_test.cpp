// Sets as scripts open, change and close them: the set file's directory,
// scenes and views, the scene and set message chains, handlers that close
// or replace the set on the way, the finds the stage view and the actors
// use, and the set's end with the title.
#include "../platform/fatal_expect.h"
#include "scen_fixture.h"

namespace {

TEST_F(Sets, OpeningSendsOpensetThenOpensceneAndSetsTheStageViewUp) {
    ASSERT_EQ(garden_title(), 0);
    EXPECT_EQ(messages(), "openset Garden|openscene Hall");
    // Memory first (the tile cache of the current slot count and a view of
    // the set's size), then the header's camera values, the set view and
    // the scene.
    EXPECT_EQ(calls({"sphr_", "rave_set_header", "rave_open_set", "rave_enter"}),
              "sphr_cache_bytes(12); sphr_view_bytes(0,0,240,320); sphr_create_tile_cache(12); "
              "rave_set_header_values(11,160000,40); rave_open_set_view(); rave_enter_scene(Hall,north)");
    const SetRecord s = set();
    EXPECT_EQ(s.open, 1);
    EXPECT_EQ(s.visible, 1);
    EXPECT_EQ(name_of(s.name), "Garden");
    EXPECT_EQ(s.left, 10);
    EXPECT_EQ(s.top, 20);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 240);
    EXPECT_EQ(s.depth_steps, 16);
    EXPECT_EQ(s.depth_scale, 10000);
    EXPECT_EQ(calls({"sphr_create"}), "sphr_create_tile_cache(12)");
    EXPECT_EQ(s.still_count, 2);
    EXPECT_EQ(s.node_count, 1);
    EXPECT_EQ(s.road_count, 3);
    EXPECT_EQ(s.stars_handle_id, 0u) << "held handles stay out of the record";
    // The header, directory, star list and set script stay held.
    VirtualFile *f = scen_file();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(virt_lock_count(f, 0), 1);
    EXPECT_EQ(virt_lock_count(f, s.directory_id), 1);
    EXPECT_EQ(virt_lock_count(f, s.stars_id), 1);
    EXPECT_EQ(virt_lock_count(f, s.script), 1);
}

struct OpenCase {
    const char *call;
    const char *scene, *view;
};

TEST_F(Sets, OpeningTakesTheGivenSceneAndViewOrFallsBack) {
    const OpenCase cases[] = {
        {"opensetfile(\"garden\", \"Porch\", \"south\")", "Porch", "south"},
        // The names stay as the script gave them.
        {"opensetfile(\"garden\", \"porch\", \"SOUTH\")", "porch", "SOUTH"},
        // A scene the set lacks: the first directory scene; a view the
        // scene lacks: the one nearest heading 0.
        {"opensetfile(\"garden\", \"Cellar\", \"south\")", "Hall", "south"},
        {"opensetfile(\"garden\", \"Porch\", \"up\")", "Porch", "north"},
        {"opensetfile(\"garden\", \"Pond\", \"anything\")", "Pond", "node"},
    };
    set_file("garden.sett", scen_garden());
    for (const OpenCase &c : cases) {
        close_title();
        clear();
        title(std::string("code t()\n") + c.call + "\nendcode\n");
        ASSERT_EQ(send("t()"), 0) << c.call;
        EXPECT_EQ(name_of(set().scene), c.scene) << c.call;
        EXPECT_EQ(name_of(set().view), c.view) << c.call;
    }
}

struct FailCase {
    const char *what;
    ScriptError error;
};

TEST_F(Sets, OpeningFailuresLeaveNoSetOpen) {
    SetFileSpec big = scen_garden();
    big.width = 641;
    set_file("big.sett", big);
    set_file("old.sett", scen_garden(), {"0:0:i32=262144"});
    set_file("garden.sett", scen_garden());
    const FailCase cases[] = {
        {"big", SERR_BAD_MASTER_SIZE},
        {"old", SERR_OLD_FILE_VERSION},
        {"missing", SERR_FILE_NOT_FOUND},
        {"memory", SERR_NO_MEMORY},
        {"huge", SERR_NO_MEMORY},
        {"nocache", SERR_NO_MEMORY},
    };
    for (const FailCase &c : cases) {
        close_title();
        clear();
        const std::string what = c.what;
        rec.cache_bytes = 134672 * 12;
        rec.view_bytes = 5000;
        rec.tile_cache_result = 0;
        if (what == "memory") rec.cache_bytes = 0x7FFFFFF0;   // more than the cache can reserve
        if (what == "huge") rec.cache_bytes = rec.view_bytes = 0x7FFFFFFF;   // past 2^31 - 1 in all
        if (what == "nocache") rec.tile_cache_result = ERR_MEMORY;
        const std::string file = what == "big" || what == "old" || what == "missing" ? what : "garden";
        title("code t()\nopensetfile(\"" + file + "\")\nendcode\n");
        EXPECT_EQ(send("t()"), c.error) << what;
        EXPECT_FALSE(scen_is_open()) << what;
        EXPECT_EQ(messages(), "") << what;
        // A cache made before the set was refused is freed again.
        const bool made = rec.joined().find("sphr_create_tile_cache") != std::string::npos && !rec.tile_cache_result;
        EXPECT_EQ(rec.joined().find("sphr_free_tile_cache()") != std::string::npos, made) << what;
    }
    // The refused files are closed: a good one opens afterwards, and again
    // after closing.
    close_title();
    rec.cache_bytes = 134672 * 12;
    rec.view_bytes = 5000;
    rec.tile_cache_result = 0;
    title("code t()\nopensetfile(\"garden\")\nendcode\ncode c()\nclosesetfile()\nendcode\n"
          "code twice()\nopensetfile(\"garden\")\nopensetfile(\"garden\")\nendcode\n");
    EXPECT_EQ(send("t()"), 0);
    EXPECT_EQ(send("c()"), 0);
    EXPECT_EQ(send("twice()"), SERR_SCENE_LIB);
    EXPECT_TRUE(scen_is_open());
}

TEST_F(Sets, ASetOfNoDepthStepsHasADepthScaleOf0) {
    SetFileSpec spec = scen_garden();
    spec.depth_steps = 0;
    set_file("garden.sett", spec);
    title("code t()\nopensetfile(\"garden\")\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    EXPECT_EQ(set().depth_steps, 0);
    EXPECT_EQ(set().depth_scale, 0);
}

TEST_F(Sets, ClosingSendsClosesceneThenClosesetAndReleasesEverything) {
    ASSERT_EQ(garden_title("code c()\nclosesetfile()\nendcode\ncode again()\nclosesetfile()\nendcode\n"), 0);
    const uint32_t id = scen_file_id();
    clear();
    ASSERT_EQ(send("c()"), 0);
    EXPECT_EQ(messages(), "closescene Hall|closeset Garden");
    EXPECT_EQ(calls({"rave_close_set", "sphr_free", "rave_raise"}),
              "rave_close_set_view(); sphr_free_tile_cache(); rave_raise_redraw_level(1)");
    EXPECT_FALSE(scen_is_open());
    VirtualFile *f = nullptr;
    EXPECT_FALSE(virt_find_file(static_cast<int32_t>(id), &f));
    EXPECT_EQ(send("again()"), SERR_SCENE_LIB);
}

TEST_F(Sets, TheTitlesEndSendsTheCloseMessagesThenClosesTheSet) {
    ASSERT_EQ(garden_title(), 0);
    clear();
    // The stage's steps come after the set's, in both rounds.
    runt_set_close_step(RUNT_STAGE, [] { g_world_messages.push_back("stage closes"); });
    runt_set_dispose_step(RUNT_STAGE, [] {
        g_world_messages.push_back(scen_is_open() ? "stage disposed, set open" : "stage disposed");
    });
    close_title();
    runt_set_close_step(RUNT_STAGE, nullptr);
    runt_set_dispose_step(RUNT_STAGE, nullptr);
    world_install_services();   // the stage's own steps, where installed
    EXPECT_EQ(messages(), "closescene Hall|closeset Garden|stage closes|stage disposed");
    EXPECT_NE(rec.joined().find("rave_close_set_view()"), std::string::npos);
    EXPECT_NE(rec.joined().find("sphr_free_tile_cache()"), std::string::npos);
}

struct SceneCase {
    const char *value;
    ScriptError error;
    const char *shown;
    const char *scene, *view;
    const char *stage;   // the stage-view calls of the change
};

TEST_F(Sets, SetsceneChangesSceneOrStartsARoad) {
    const SceneCase cases[] = {
        {"\"Porch\"", 0, "closescene Hall|openscene Porch", "Porch", "north", "rave_enter_scene(Porch,north)"},
        {"\"HALL\"", 0, "", "Hall", "north", ""},
        {"\"Pond\"", 0, "closescene Hall|openscene Pond", "Pond", "node", "rave_enter_scene(Pond,node)"},
        // No road ahead of the current view: nothing at all.
        {"\"strait\"", 0, "", "Hall", "north", ""},
        {"\"left\"", 0, "closescene Hall", "Hall", "north", "rave_follow_road(1)"},
        {"\"Right\"", 0, "closescene Hall", "Hall", "north", "rave_follow_road(2)"},
        {"\"Cellar\"", SERR_NO_OBJECT, "", "Hall", "north", ""},
        {"3", SERR_BAD_ARGUMENT_TYPE, "", "Hall", "north", ""},
    };
    for (const SceneCase &c : cases) {
        close_title();
        ASSERT_EQ(garden_title(std::string("code t()\nsetscene(") + c.value + ")\nendcode\n"), 0);
        clear();
        EXPECT_EQ(send("t()"), c.error) << c.value;
        EXPECT_EQ(messages(), c.shown) << c.value;
        EXPECT_EQ(name_of(set().scene), c.scene) << c.value;
        EXPECT_EQ(name_of(set().view), c.view) << c.value;
        EXPECT_EQ(calls({"rave_enter", "rave_follow"}), c.stage) << c.value;
    }
}

TEST_F(Sets, StraitFollowsTheRoadAheadWhenThereIsOne) {
    ASSERT_EQ(garden_title("code t()\nsetscene(\"strait\")\nendcode\ncode g()\nmessage(setscene())\nendcode\n"), 0);
    rec.road_ahead = 12;
    clear();
    ASSERT_EQ(send("t()"), 0);
    EXPECT_EQ(messages(), "closescene Hall");
    EXPECT_EQ(calls({"rave_cancel", "rave_road_ahead", "rave_follow"}),
              "rave_cancel_launched_road(); rave_road_ahead(); rave_follow_road(3)");
    // The openscene message is the stage view's, when the road arrives.
    clear();
    EXPECT_EQ(world_services.scen_send_open_scene(), 0);
    EXPECT_EQ(world_services.scen_send_end_road(), 0);
    EXPECT_EQ(messages(), "openscene Hall|endroad Hall");
    ASSERT_EQ(send("g()"), 0);
    EXPECT_EQ(g_world_messages.back(), "Hall");
    // A ready scene message (a loop's) travels the same chain.
    clear();
    const char text[] = "\"porch\", setonly()";
    PStringBuffer message;
    message[0] = sizeof text - 1;
    std::memcpy(message + 1, text, sizeof text - 1);
    EXPECT_EQ(scen_send_scene_message(message), 0);
    EXPECT_EQ(messages(), "setonly Garden Porch");
    message[2] = 'x';   // "xorch": no such scene
    EXPECT_EQ(scen_send_scene_message(message), SERR_NO_OBJECT);
}

struct ViewCase {
    const char *scene;   // where it starts
    const char *value;
    ScriptError error;
    const char *shown;
    const char *view;
};

TEST_F(Sets, SetviewChangesTheViewOfAStillScene) {
    const ViewCase cases[] = {
        {"Hall", "\"east\"", 0, "closescene Hall|openscene Hall", "east"},
        {"Hall", "\"North\"", 0, "", "north"},
        {"Hall", "\"up\"", SERR_NO_OBJECT, "", "north"},
        {"Pond", "\"north\"", SERR_NO_OBJECT, "", "node"},
        {"Hall", "1", SERR_BAD_ARGUMENT_TYPE, "", "north"},
    };
    for (const ViewCase &c : cases) {
        close_title();
        set_file("garden.sett", scen_garden());
        title(std::string("code open()\nopensetfile(\"garden\", \"") + c.scene + "\", \"north\")\nendcode\n" +
              "code t()\nsetview(" + c.value + ")\nendcode\n");
        ASSERT_EQ(send("open()"), 0);
        clear();
        EXPECT_EQ(send("t()"), c.error) << c.value;
        EXPECT_EQ(messages(), c.shown) << c.value;
        EXPECT_EQ(name_of(set().view), c.view) << c.value;
    }
}

TEST_F(Sets, GettersWithoutASetAnswerNone) {
    title("code t()\nmessage(setscene())\nmessage(setview())\nmessage(currentset())\nmessage(setvisible())\n"
          "message(pointinset(0))\nendcode\ncode u()\nsetview(\"a\")\nendcode\ncode v()\nsetscene(\"a\")\nendcode\n"
          "code w()\nmessage(countscenes())\nendcode\ncode z()\nclosesetfile()\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    EXPECT_EQ(messages(), "None|None|None|False|False");
    for (const char *h : {"u()", "v()", "w()", "z()"}) EXPECT_EQ(send(h), SERR_SCENE_LIB) << h;
    EXPECT_EQ(world_services.scen_send_open_scene(), SERR_NO_OBJECT);
    EXPECT_EQ(world_services.scen_send_end_road(), SERR_NO_OBJECT);
    SetEntry e;
    uint8_t hall[16] = {4, 'H', 'a', 'l', 'l'};
    EXPECT_EQ(world_services.scen_find_entry(hall, &e, SCEN_GROUP_SCENES), SCEN_NO_SET);
}

TEST_F(Sets, ScenesAndTheSetAnswerTheirQueries) {
    ASSERT_EQ(garden_title("code t()\nmessage(countscenes())\nmessage(indextoscene(1))\nmessage(indextoscene(3))\n"
                           "message(currentset())\nmessage(result())\nmessage(setview())\nmessage(setvisible())\n"
                           "message(pointinset(20 * 65536 + 30))\nmessage(pointinset(9 * 65536 + 30))\n"
                           "setvisible(false)\nmessage(setvisible())\nmessage(pointinset(20 * 65536 + 30))\nendcode\n"
                           "code bad()\nmessage(indextoscene(4))\nendcode\ncode zero()\nmessage(indextoscene(0))\nendcode\n"),
              0);
    clear();
    ASSERT_EQ(send("t()"), 0);
    EXPECT_EQ(messages(), "3|Hall|Pond|Garden|garden.sett|north|True|True|False|False|False");
    EXPECT_NE(rec.joined().find("rave_raise_redraw_level(1)"), std::string::npos);
    EXPECT_EQ(send("bad()"), SERR_NO_OBJECT);
    EXPECT_EQ(send("zero()"), SERR_NO_OBJECT);
}

TEST_F(Sets, SendsTravelSceneSetAndPostScripts) {
    const char *post = "code postonly()\nmessage(me @ \" \" @ target)\nendcode\n";
    ASSERT_EQ(garden_title("code a()\nsendtoscene(\"Porch\", setonly())\nendcode\n"
                           "code b()\nsendtoset(postonly())\nendcode\n"
                           "code c()\nsendtoscene(\"pond\", postonly())\nendcode\n"
                           "code d()\nsendtoscene(\"Cellar\", postonly())\nendcode\n"
                           "code e()\nsendtoscene(\"Porch\" postonly())\nendcode\n"
                           "code f()\nsendtoscene(4, postonly())\nendcode\n",
                           post),
              0);
    struct Case {
        const char *call;
        ScriptError error;
        const char *shown;
    } cases[] = {
        {"a()", 0, "setonly Garden Porch"},   // the set script's handler: me the set, target the scene
        {"b()", 0, "BootFile Garden"},
        {"c()", 0, "BootFile Pond"},
        {"d()", SERR_NO_OBJECT, ""},
        {"e()", SERR_EXPECTED_COMMA, ""},
        {"f()", SERR_BAD_ARGUMENT_TYPE, ""},
    };
    for (const Case &c : cases) {
        clear();
        EXPECT_EQ(send(c.call), c.error) << c.call;
        EXPECT_EQ(messages(), c.shown) << c.call;
    }
}

// A handler that closes the set, or closes it and opens it again, in the
// middle of a sequence: the sequence ends (0, or 10 where the scene was
// to be entered) and sends nothing more.
struct ReentryCase {
    const char *handler;   // of the Hall's or the set's script
    const char *on;        // "scene" or "set"
    const char *action;    // "close" or "replace"
    const char *call;      // what the test runs
    ScriptError error;
    const char *shown;
};

TEST_F(Sets, HandlersThatCloseOrReplaceTheSetEndTheSequence) {
    // The trap's own closesetfile sends its close messages (the trap is
    // disarmed by then); nothing of the interrupted sequence follows them.
    const char *closed = "closescene Hall|closescene Hall|closeset Garden";
    const char *reopened = "closescene Hall|closescene Hall|closeset Garden|openset Garden|openscene Hall";
    const ReentryCase cases[] = {
        {"openset", "set", "close", "open()", 0, "openset Garden|closescene Hall|closeset Garden"},
        {"openset", "set", "replace", "open()", 0,
         "openset Garden|closescene Hall|closeset Garden|openset Garden|openscene Hall"},
        {"closescene", "scene", "close", "porch()", 0, closed},
        {"closescene", "scene", "replace", "porch()", 0, reopened},
        {"closescene", "scene", "close", "view()", 0, closed},
        {"closescene", "scene", "replace", "view()", 0, reopened},
        {"closescene", "scene", "close", "left()", 0, closed},
        {"closescene", "scene", "close", "close()", 0, closed},
        {"closeset", "set", "close", "close()", 0, "closescene Hall|closeset Garden|closescene Hall|closeset Garden"},
        {"closeset", "set", "replace", "close()", 0,
         "closescene Hall|closeset Garden|closescene Hall|closeset Garden|openset Garden|openscene Hall"},
    };
    for (const ReentryCase &c : cases) {
        close_title();
        clear();
        vars_free_table(vars_globals);
        vars_new_table(&vars_globals);
        const std::string act = std::string(c.action) == "close" ? "closesetfile()\n"
                                                                 : "closesetfile()\nopensetfile(\"garden\")\n";
        const std::string trap = std::string("code ") + c.handler + "()\nmessage(\"" + c.handler + " \" @ me)\n" +
                                 "global armed\nif armed = 1\narmed = 0\n" + act + "endif\nendcode\n";
        SetFileSpec spec = scen_garden();
        if (std::string(c.on) == "set") spec.script = world_compile(trap + scen_logger());
        else spec.stills[0].script = world_compile(trap + scen_logger());
        set_file("garden.sett", spec);
        const bool arm_at_open = std::string(c.call) == "open()";
        title(std::string("code open()\nglobal armed\narmed = ") + (arm_at_open ? "1" : "0") +
              "\nopensetfile(\"garden\")\nendcode\n"
              "code arm()\nglobal armed\narmed = 1\nendcode\n"
              "code porch()\nsetscene(\"Porch\")\nendcode\ncode view()\nsetview(\"east\")\nendcode\n"
              "code left()\nsetscene(\"left\")\nendcode\ncode close()\nclosesetfile()\nendcode\n");
        if (!arm_at_open) {
            ASSERT_EQ(send("open()"), 0) << c.handler << " " << c.call;
            ASSERT_EQ(send("arm()"), 0);
            clear();
        }
        EXPECT_EQ(send(c.call), c.error) << c.handler << " " << c.call;
        EXPECT_EQ(messages(), c.shown) << c.handler << " " << c.call;
        EXPECT_EQ(scen_is_open(), std::string(c.action) == "replace") << c.handler << " " << c.call;
        EXPECT_TRUE(rec.joined().find("rave_follow_road") == std::string::npos) << c.handler << " " << c.call;
    }
}

TEST_F(Sets, FindsAnswerByNameAndIdWithinTheirGroup) {
    ASSERT_EQ(garden_title(), 0);
    struct Case {
        const char *name;
        int16_t group;
        ResultCode result;
        int16_t kind;
    } cases[] = {
        {"Hall", SCEN_GROUP_STILLS, 0, 1},   {"porch", SCEN_GROUP_SCENES, 0, 1}, {"Pond", SCEN_GROUP_NODES, 0, 2},
        {"Pond", SCEN_GROUP_STILLS, SCEN_NO_ENTRY, 0}, {"Pond", SCEN_GROUP_SCENES, 0, 2},
        {"Lane", SCEN_GROUP_ROADS, 0, 0},    {"Lane", SCEN_GROUP_SCENES, SCEN_NO_ENTRY, 0},
        {"Lane", -1, 0, 0},                  {"Hal", SCEN_GROUP_SCENES, SCEN_NO_ENTRY, 0},
    };
    for (const auto &c : cases) {
        PStringBuffer name;
        name[0] = static_cast<uint8_t>(std::strlen(c.name));
        std::memcpy(name + 1, c.name, name[0]);
        SetEntry e{};
        EXPECT_EQ(world_services.scen_find_entry(name, &e, c.group), c.result) << c.name << " " << c.group;
        if (c.result) continue;
        EXPECT_EQ(e.group, c.kind) << c.name;
        SetEntry by_id{};
        EXPECT_EQ(world_services.scen_find_entry_by_id(e.scene, &by_id, c.group), 0) << c.name;
        EXPECT_EQ(name_of(by_id.name), name_of(e.name));
    }
    // A road names its end nodes and its two movies.
    uint8_t lane[16] = {4, 'L', 'a', 'n', 'e'};
    SetEntry road{};
    ASSERT_EQ(scen_find_entry(lane, &road, SCEN_GROUP_ROADS), 0);
    EXPECT_EQ(road.y, 1);
    EXPECT_EQ(road.z, 7);
    EXPECT_NE(road.panorama_or_right, 0);
    EXPECT_NE(road.tiles_or_left, 0);
    EXPECT_EQ(scen_find_entry_by_id(road.scene, &road, SCEN_GROUP_STILLS), SCEN_NO_ENTRY);
    // A group the directory does not have is the caller's logic error.
    EXPECT_NE(fatal_text_of([&] { scen_find_entry(lane, &road, 4); }).find("Source file:\tScen"), std::string::npos);
}

TEST_F(Sets, StarsAnswerForBothNamesOfAPath) {
    ASSERT_EQ(garden_title(), 0);
    struct Case {
        const char *name;
        int16_t found;
        int32_t x, y, z;
    } cases[] = {{"Gate", 1, 10, 20, 30}, {"well", 1, -5, 6, 0}, {"Door", 1, 0, 0, 0},
                 {"Stair", 1, 60, 80, 0}, {"Nowhere", 0, 0, 0, 0}};
    for (const auto &c : cases) {
        PStringBuffer name;
        name[0] = static_cast<uint8_t>(std::strlen(c.name));
        std::memcpy(name + 1, c.name, name[0]);
        PlacementBlock p{9, 9, 9, 9, 9, 9};
        EXPECT_EQ(scen_find_star(name, &p), c.found) << c.name;
        if (!c.found) continue;
        EXPECT_EQ(p.heading, 0);
        EXPECT_EQ(p.x, c.x) << c.name;
        EXPECT_EQ(p.y, c.y) << c.name;
        EXPECT_EQ(p.z, c.z) << c.name;
        int32_t x = 0, y = 0, z = 0;
        EXPECT_EQ(world_scene.scen_find_star(name, &x, &y, &z), 0);
        EXPECT_EQ(x, c.x);
    }
}

TEST_F(Sets, ActorsOfTheOpenSetStandAtTheirStars) {
    ObjectMemberSpec m = world_member("Walker");
    m.set = "Garden";
    m.star = "Stair";
    object_file("crew.cast", cast("Crew", "", {m}));
    set_file("garden.sett", scen_garden());
    title("code t()\nopensetfile(\"garden\")\nopencastfile(\"crew\")\nendcode\n");
    ASSERT_EQ(send("t()"), 0);
    ObjectRecord r;
    ASSERT_EQ(acto_find_by_name(reinterpret_cast<const uint8_t *>("\x06Walker"), &r), 0);
    EXPECT_EQ(r.is3d, 1);
    EXPECT_EQ(r.placement.x, 60);
    EXPECT_EQ(r.placement.y, 80);
    EXPECT_EQ(r.placement.z, 0);
}

}  // namespace
