// Stages as scripts drive them: the open, close and flat-change messages in
// order, the chains button, flat, stage, post; handlers that close or
// replace the stage while a statement runs; the script surface's answers and
// errors; buttons under a point; warming; the end of a title; broken files.
#include "stage_fixture.h"

#include "platform/rsrc.h"
#include "record_bytes.h"
#include "runt_areas.h"

namespace {

// The handler names tell how far a message climbs: own exists in button scripts, flatonly in flat
// scripts, stageonly here and postonly in the title's post script, while all3 is in three of them
// to show that the one nearest the target answers. message(me) shows the object whose script ran
// and message(target) the object addressed, so a stageonly sent to Knob shows House|Knob.
const char k_stage_script[] =
    "code stageonly()\nmessage(me)\nmessage(target)\nendcode\n"
    "code openstage()\nmessage(\"openstage \" @ me)\nendcode\n"
    "code closestage()\nmessage(\"closestage \" @ me)\nendcode\n"
    "code all3()\nmessage(\"stage has it\")\nendcode\n"
    "code value()\nreturn 7\nendcode\n";

const char k_flat_script[] =
    "code flatonly()\nmessage(me)\nmessage(target)\nendcode\n"
    "code openflat()\nmessage(\"openflat \" @ me)\nendcode\n"
    "code closeflat()\nmessage(\"closeflat \" @ me)\nendcode\n"
    "code all3()\nmessage(\"flat has it\")\nendcode\n";

const char k_button_script[] =
    "code own()\nmessage(me)\nmessage(target)\nendcode\n"
    "code all3()\nmessage(\"button has it\")\nendcode\n";

const char k_post_script[] = "code postonly()\nmessage(me)\nmessage(target)\nendcode\n";

StageButtonSpec button(const char *name, Rect r, const std::string &script = k_button_script) {
    StageButtonSpec b;
    b.name = name;
    b.top = r.top, b.left = r.left, b.bottom = r.bottom, b.right = r.right;
    b.script = world_compile(script);
    return b;
}

// Three full flats on a 40 x 30 stage: "Hall" with buttons "Door" and
// "Knob" (Knob over Door's corner), "Yard" with none, "Roof" with "Sky".
StageFileSpec house(const std::string &stage_script = k_stage_script, const std::string &flat_script = k_flat_script,
                    const char *name = "House") {
    // Several tests count on this exact shape. Flat i is filled with colour i + 1 and its picture
    // tagged 100 + i, so Roof (i = 2) shows up in g_decoded as 102; adding a flat or a button
    // shifts the resource ids and totals that other tests write out.
    StageFileSpec s;
    s.name = name;
    s.width = 40;
    s.height = 30;
    s.script = world_compile(stage_script);
    const char *flats[] = {"Hall", "Yard", "Roof"};
    for (int i = 0; i < 3; i++)
        s.flats.push_back(stage_flat(flats[i], true, stage_encode(stage_image(40, 30, i + 1, {}, 100u + i)),
                                     flat_script));
    // Rects are top, left, bottom, right with the bottom and right edges outside. Door covers v 0
    // to 19 and h 0 to 9, Knob v 10 to 14 and h 5 to 14, so they share v 10 to 14, h 5 to 9, where
    // the later Knob wins.
    s.flats[0].buttons = {button("Door", Rect{0, 0, 20, 10}), button("Knob", Rect{10, 5, 15, 15})};
    s.flats[2].buttons = {button("Sky", Rect{0, 0, 5, 40})};
    return s;
}

}  // namespace

TEST_F(Stage, OpeningChangingAndClosingSendTheirMessagesInOrder) {
    stage_file("house.stag", house());
    // Names match without regard to case, so roof finds Roof. The following stageflat(3) names the
    // flat already shown and sends nothing, which is why the expected text goes from openflat Roof
    // straight to closeflat Roof.
    ASSERT_EQ(run("openstagefile(\"house\")\nmessage(stageflat())\nstageflat(\"roof\")\nstageflat(3)\n"
                  "stageflat(2)\nclosestagefile()\nmessage(stageflat())\nmessage(currentstage())"),
              0);
    EXPECT_EQ(messages(),
              "openstage House|openflat Hall|Hall|closeflat Hall|openflat Roof|closeflat Roof|openflat Yard|"
              "closeflat Yard|closestage House|None|None");
    EXPECT_NE(rec.joined().find("rave_raise_redraw_level(2)"), std::string::npos);
    // Opened on a named flat; a name no flat has opens on the first.
    g_world_messages.clear();
    close_title();
    title("code a()\nopenstagefile(\"house\", \"YARD\")\nmessage(stageflat())\nclosestagefile()\nendcode\n"
          "code b()\nopenstagefile(\"house\", \"Cellar\")\nmessage(stageflat())\nendcode\n");
    ASSERT_EQ(send("a()"), 0);
    ASSERT_EQ(send("b()"), 0);
    EXPECT_EQ(messages(),
              "openstage House|openflat Yard|Yard|closeflat Yard|closestage House|openstage House|openflat Hall|Hall");
}

struct ChainCase {
    const char *call;
    ScriptError error;
    const char *shown;
};

// Addresses objects on each level and follows where the message is handled. Hall is the current
// flat throughout, yet Yard, Roof and Sky receive messages too: a target need not be on show. The
// fx forms return the handler's value, and value() exists only in the stage script, so the 7 asked
// of Sky has climbed through Roof to House.
TEST_F(Stage, MessagesTravelButtonFlatStageAndPostScripts) {
    stage_file("house.stag", house());
    const ChainCase cases[] = {
        {"sendtobutton(\"Hall\", \"Door\", own())", 0, "Door|Door"},
        {"sendtobutton(\"hall\", \"door\", flatonly())", 0, "Hall|Door"},
        {"sendtobutton(\"Hall\", \"Knob\", stageonly())", 0, "House|Knob"},
        {"sendtobutton(\"Roof\", \"Sky\", postonly())", 0, "BootFile|Sky"},
        {"sendtobutton(\"Hall\", \"Door\", all3())", 0, "button has it"},
        {"sendtoflat(\"Yard\", flatonly())", 0, "Yard|Yard"},
        {"sendtoflat(\"Yard\", stageonly())", 0, "House|Yard"},
        {"sendtoflat(\"Yard\", all3())", 0, "flat has it"},
        {"sendtoflat(\"Yard\", postonly())", 0, "BootFile|Yard"},
        {"sendtostage(stageonly())", 0, "House|House"},
        {"sendtostage(postonly())", 0, "BootFile|House"},
        {"message(sendtostagefx(value()))", 0, "7"},
        {"message(sendtoflatfx(\"Roof\", value()))", 0, "7"},
        {"message(sendtobuttonfx(\"Roof\", \"Sky\", value()))", 0, "7"},
        {"sendtobutton(\"Hall\" \"Door\", own())", SERR_EXPECTED_COMMA, ""},
        {"sendtobutton(\"Hall\", \"Door\" own())", SERR_EXPECTED_COMMA, ""},
        {"sendtoflat(\"Hall\" flatonly())", SERR_EXPECTED_COMMA, ""},
        {"sendtobutton(\"Yard\", \"Door\", own())", SERR_NO_OBJECT, ""},
        {"sendtobutton(\"Cellar\", \"Door\", own())", SERR_NO_OBJECT, ""},
        {"sendtoflat(\"Cellar\", flatonly())", SERR_NO_OBJECT, ""},
        {"sendtoflat(3, flatonly())", SERR_BAD_ARGUMENT_TYPE, ""},
        {"sendtobutton(\"Hall\", 3, own())", SERR_BAD_ARGUMENT_TYPE, ""},
    };
    // Each case gets a fresh title, whose open handler is sent on its own so that the openstage
    // and openflat messages can be cleared before t runs.
    for (const ChainCase &c : cases) {
        close_title();
        title(std::string("code t()\n") + c.call + "\nendcode\ncode open()\nopenstagefile(\"house\")\nendcode\n",
              k_post_script);
        ASSERT_EQ(send("open()"), 0);
        g_world_messages.clear();
        EXPECT_EQ(send("t()"), c.error) << c.call;
        EXPECT_EQ(messages(), c.shown) << c.call;
    }
    // Without a stage every sender answers 11.
    for (const char *call : {"sendtostage(stageonly())", "sendtoflat(\"Hall\", flatonly())",
                             "sendtobutton(\"Hall\", \"Door\", own())"}) {
        close_title();
        EXPECT_EQ(run(call), SERR_STAGE_LIB) << call;
    }
}

// A loop's message to a flat goes through the flat chain like sendtoflat.
TEST_F(Stage, LoopsReachFlatsThroughTheFlatChain) {
    stage_file("house.stag", house());
    const ChainCase cases[] = {
        {"makeloop(\"flat\", \"yard\", flatonly(), 0)", 0, "Yard|Yard"},
        {"makeloop(\"FLAT\", \"Yard\", \"stageonly\", 1)", 0, "House|Yard"},
        {"makeloop(\"flat\", \"Cellar\", flatonly(), 0)", SERR_NO_OBJECT, ""},
    };
    for (const ChainCase &c : cases) {
        close_title();
        title(std::string("code t()\n") + c.call + "\nendcode\ncode open()\nopenstagefile(\"house\")\nendcode\n" +
                  "code u()\nforceupdate()\nendcode\n",
              k_post_script);
        ASSERT_EQ(send("open()"), 0);
        // Making the loop succeeds even for Cellar: the flat is looked up only when forceupdate in
        // u fires the loop, so that is where SERR_NO_OBJECT appears. The second u must answer 0,
        // which shows that a failed loop is removed as well as one that ran.
        ASSERT_EQ(send("t()"), 0) << c.call;
        g_world_messages.clear();
        EXPECT_EQ(send("u()"), c.error) << c.call;
        EXPECT_EQ(messages(), c.shown) << c.call;
        EXPECT_EQ(send("u()"), 0) << "fired once: " << c.call;
    }
    // With no stage open the flat's loop fires into nothing: 11.
    close_title();
    title("code t()\nmakeloop(\"flat\", \"Yard\", \"hello\", 0)\nforceupdate()\nendcode\n");
    EXPECT_EQ(send("t()"), SERR_STAGE_LIB);
}

struct ReentryCase {
    const char *what;
    const char *statement;
    ScriptError result;
    const char *after;  // what message(currentstage() @ "/" @ stageflat()) shows afterwards
};

// A statement that sends a message must look at the stage again afterwards, because the handler
// may have closed it, opened another or moved to another flat. Each case runs one such statement
// and then compares which stage and flat are left. The order of the table matters, as the switch
// picks each case's handler by index.
TEST_F(Stage, HandlersThatCloseOrReplaceTheStageMidwayAreSurvived) {
    StageFileSpec other = house("", "", "Barn");
    stage_file("barn.stag", other);
    // Closing the stage inside closeflat sends closeflat again, so without busy the handler would
    // call itself without end. The first pass sets busy to 1 and the nested one does nothing. An
    // unset global must compare equal to 0 for this to start.
    const char closer[] = "global busy\nif busy = 0\nbusy = 1\nclosestagefile()\nendif\n";
    const char replacer[] =
        "global busy\nif busy = 0\nbusy = 1\nclosestagefile()\nopenstagefile(\"barn\")\nendif\n";
    const ReentryCase cases[] = {
        {"openstage closes: no openflat", "openstagefile(\"house\")", 0, "None/None"},
        {"openstage replaces", "openstagefile(\"house\")", 0, "Barn/Hall"},
        {"closeflat closes during stageflat: the new flat is not shown", "stageflat(\"Roof\")", 0,
         "None/None"},
        {"closeflat replaces during stageflat", "stageflat(\"Roof\")", 0, "Barn/Hall"},
        {"closeflat closes during closestagefile", "closestagefile()", 0, "None/None"},
        {"closeflat replaces during closestagefile: the new stage stays", "closestagefile()", 0,
         "Barn/Hall"},
        {"a failing closeflat keeps the stage", "closestagefile()", SERR_NO_OBJECT, "House/Hall"},
        {"openstage changes the flat: no openflat for the first", "openstagefile(\"house\")", 0,
         "House/Roof"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const ReentryCase &c = cases[i];
        std::string stage = k_stage_script, flat = k_flat_script;
        // Each case puts its handler in front (the first handler of a name
        // in a script is the one that runs).
        switch (i) {
        case 0: stage = std::string("code openstage()\n") + closer + "endcode\n" + stage; break;
        case 1: stage = std::string("code openstage()\n") + replacer + "endcode\n" + stage; break;
        case 2: case 4: flat = std::string("code closeflat()\n") + closer + "endcode\n" + flat; break;
        case 3: case 5: flat = std::string("code closeflat()\n") + replacer + "endcode\n" + flat; break;
        case 6: flat = "code closeflat()\nsendtoflat(\"Cellar\", x())\nendcode\n" + flat; break;
        case 7: stage = "code openstage()\nstageflat(\"Roof\")\nendcode\n" + stage; break;
        }
        stage_file("house.stag", house(stage, flat));
        close_title();
        title(std::string("code open()\nopenstagefile(\"house\")\nendcode\ncode t()\n") + c.statement +
              "\nendcode\ncode show()\nmessage(currentstage() @ \"/\" @ stageflat())\nendcode\n");
        // busy must start unset: a 1 left over from an earlier case would keep this case's handler
        // from acting, and the test would then measure a plain open or close.
        vars_free_table(vars_globals);
        vars_new_table(&vars_globals);
        // The cases that open the stage themselves must start without one, as openstagefile on an
        // open stage answers SERR_STAGE_LIB.
        const bool opens = std::string(c.statement).find("openstagefile") != std::string::npos;
        if (!opens) { ASSERT_EQ(send("open()"), 0) << c.what; }
        EXPECT_EQ(send("t()"), c.result) << c.what;
        g_world_messages.clear();
        ASSERT_EQ(send("show()"), 0);
        EXPECT_EQ(messages(), c.after) << c.what;
        // The handler put in front replaces the logging openstage, so no openstage line is
        // expected. Leaving Hall still sends closeflat Hall although its openflat was never sent.
        if (i == 7) {
            // The first flat's openflat never went out: the flat change's own
            // messages did.
            close_title();
            title("code t()\nopenstagefile(\"house\")\nendcode\n");
            g_world_messages.clear();
            ASSERT_EQ(send("t()"), 0);
            EXPECT_EQ(messages(), "closeflat Hall|openflat Roof");
        }
    }
}

struct SurfaceCase {
    const char *expression;  // shown with message(...)
    ScriptError error;
    const char *shown;
};

TEST_F(Stage, TheScriptSurfaceAnswersAndRefusesAsSpecified) {
    stage_file("house.stag", house());
    // Flat and button indices count from 1: indextoflat(0) and indextoflat(4) fail on three flats,
    // while flattoindex answers 0 for an unknown name instead of failing. Points are packed as h *
    // 65536 + v, so 39 * 65536 + 29 is the last point of a 40 x 30 stage and 40 * 65536 + 29 lies
    // just past its right edge.
    const SurfaceCase open_cases[] = {
        {"countflats()", 0, "3"},
        {"indextoflat(2)", 0, "Yard"},
        {"indextoflat(0)", SERR_NO_OBJECT, ""},
        {"indextoflat(4)", SERR_NO_OBJECT, ""},
        {"indextoflat(\"x\")", SERR_BAD_ARGUMENT_TYPE, ""},
        {"flattoindex(\"roof\")", 0, "3"},
        {"flattoindex(\"Cellar\")", 0, "0"},
        {"flattoindex(2)", SERR_BAD_ARGUMENT_TYPE, ""},
        {"countbuttons(\"Hall\")", 0, "2"},
        {"countbuttons(\"Yard\")", 0, "0"},
        {"countbuttons(\"Cellar\")", SERR_NO_OBJECT, ""},
        {"countbuttons(1)", SERR_BAD_ARGUMENT_TYPE, ""},
        {"indextobutton(\"Hall\", 2)", 0, "Knob"},
        {"indextobutton(\"Hall\", 3)", SERR_NO_OBJECT, ""},
        {"indextobutton(\"Cellar\", 1)", SERR_NO_OBJECT, ""},
        {"indextobutton(\"Hall\", \"x\")", SERR_BAD_ARGUMENT_TYPE, ""},
        {"currentstage() @ \"/\" @ result()", 0, "House/house.stag"},
        {"stagewidth()", 0, "40"},
        {"stageheight()", 0, "30"},
        {"stagevisible()", 0, "True"},
        {"stageflat()", 0, "Hall"},
        {"stageparam(1)", 0, "1"},
        {"stageparam(2)", 0, "1"},
        {"stageparam(3)", SERR_BAD_ARGUMENT_TYPE, ""},
        {"stageorigin(3)", 0, "0"},
        {"stageorigin(4)", SERR_BAD_ARGUMENT_TYPE, ""},
        // (h 100, v 50): the screen point (v 60, h 110) is the stage point (10, 10).
        {"pointinbutton(\"Hall\", \"Knob\", 110 * 65536 + 60)", 0, "False"},
        {"pointinbutton(\"Hall\", \"Door\", 5 * 65536 + 10)", 0, "True"},
        {"pointinbutton(\"Hall\", \"Sky\", 0)", SERR_NO_OBJECT, ""},
        {"pointinbutton(\"Cellar\", \"Door\", 0)", SERR_NO_OBJECT, ""},
        {"pointinbutton(\"Hall\", \"Door\", \"x\")", SERR_BAD_ARGUMENT_TYPE, ""},
        {"pointinstage(39 * 65536 + 29)", 0, "True"},
        {"pointinstage(40 * 65536 + 29)", 0, "False"},
        {"pointinstage(\"x\")", SERR_BAD_ARGUMENT_TYPE, ""},
        {"stagecolor(\"x\")", SERR_BAD_ARGUMENT_TYPE, ""},
    };
    for (const SurfaceCase &c : open_cases) {
        close_title();
        title(std::string("code t()\nopenstagefile(\"house\")\nmessage(") + c.expression + ")\nendcode\n");
        g_world_messages.clear();
        EXPECT_EQ(send("t()"), c.error) << c.expression;
        const std::string shown = messages();
        const std::string opened = "openstage House|openflat Hall";
        // The opening messages come first in the same log and are cut off with the separator, 30
        // characters. When the expression fails, nothing follows them and the log has only 29, so
        // the start is limited to its size; substr beyond the end would throw.
        EXPECT_EQ(shown.substr(std::min(shown.size(), opened.size() + 1)), c.shown) << c.expression;
    }
    // With the origin moved to (h 100, v 50).
    close_title();
    // The point h 110, v 60 less the origin is (10, 10) on the stage: inside Knob, but past Door,
    // whose right edge is 10. stageorigin(3) gives both parts packed as a point. h 99 lies one
    // column left of the stage.
    title("code t()\nopenstagefile(\"house\")\nstageorigin(100, 50)\n"
          "message(pointinbutton(\"Hall\", \"Knob\", 110 * 65536 + 60))\n"
          "message(pointinbutton(\"Hall\", \"Door\", 110 * 65536 + 60))\n"
          "message(stageorigin(1))\nmessage(stageorigin(2))\nmessage(stageorigin(3))\n"
          "message(pointinstage(100 * 65536 + 50))\nmessage(pointinstage(99 * 65536 + 50))\nendcode\n");
    g_world_messages.clear();
    ASSERT_EQ(send("t()"), 0);
    EXPECT_EQ(messages(), "openstage House|openflat Hall|True|False|100|50|" + std::to_string(100 * 65536 + 50) +
                              "|True|False");
    // Without a stage.
    const SurfaceCase closed_cases[] = {
        {"countflats()", SERR_STAGE_LIB, ""},
        {"indextoflat(1)", SERR_STAGE_LIB, ""},
        {"countbuttons(\"Hall\")", SERR_STAGE_LIB, ""},
        {"currentstage()", 0, "None"},
        {"stageflat()", 0, "None"},
        {"stagevisible()", 0, "False"},
        {"stagewidth()", 0, "0"},
        {"pointinstage(0)", 0, "False"},
        {"stagecolor(0)", 0, "0"},
        {"stageorigin(1)", SERR_STAGE_LIB, ""},
        {"stageparam(1)", 0, "1"},
    };
    // Without a stage the calls fall in two groups: questions about the current state answer None,
    // False or 0, while those that need the file's contents or the origin give SERR_STAGE_LIB.
    // stageparam(1) answers 1 as it does with a stage open.
    for (const SurfaceCase &c : closed_cases) {
        close_title();
        g_world_messages.clear();
        EXPECT_EQ(run(std::string("message(") + c.expression + ")"), c.error) << c.expression;
        EXPECT_EQ(messages(), c.shown) << c.expression;
    }
    for (const char *statement : {"closestagefile()", "stagescript()", "flatscript(\"Hall\")", "stageflat(1)",
                                  "stagevisible(true)", "stageorigin(1, 1)", "flatwarm(\"Hall\")"}) {
        close_title();
        EXPECT_EQ(run(statement), SERR_STAGE_LIB) << statement;
    }
    close_title();
    EXPECT_EQ(run("openstagefile(\"nowhere\")"), SERR_FILE_NOT_FOUND);
    // Statements on an open stage.
    const SurfaceCase statement_cases[] = {
        {"openstagefile(\"house\")", SERR_STAGE_LIB, ""},
        {"stageflat(0)", SERR_NO_OBJECT, ""},
        {"stageflat(4)", SERR_NO_OBJECT, ""},
        {"stageflat(\"Cellar\")", SERR_NO_OBJECT, ""},
        {"stageflat(true)", SERR_BAD_ARGUMENT_TYPE, ""},
        {"stageflat(1)", 0, ""},  // the current flat: no messages
        {"stagevisible(1)", SERR_BAD_ARGUMENT_TYPE, ""},
        {"stageorigin(1, \"x\")", SERR_BAD_ARGUMENT_TYPE, ""},
        {"stageparam(2, \"x\")", SERR_BAD_ARGUMENT_TYPE, ""},
        {"stageparam(0, 1)", SERR_BAD_ARGUMENT_TYPE, ""},
        {"flatscript(\"Cellar\")", SERR_NO_OBJECT, ""},
        {"flatscript(1)", SERR_BAD_ARGUMENT_TYPE, ""},
        {"buttonscript(\"Hall\", \"Sky\")", SERR_NO_OBJECT, ""},
        {"buttonscript(\"Roof\", \"Sky\")", 0, ""},
        {"stagescript()", 0, ""},
        {"flatwarm(\"Cellar\")", SERR_NO_OBJECT, ""},
    };
    // Opening happens in its own handler so that its messages can be cleared, leaving only what t
    // sends. An empty log after an error also shows that a refused flat change sent no closeflat
    // for Hall.
    for (const SurfaceCase &c : statement_cases) {
        close_title();
        title(std::string("code open()\nopenstagefile(\"house\")\nendcode\ncode t()\n") + c.expression +
              "\nendcode\n");
        ASSERT_EQ(send("open()"), 0);
        g_world_messages.clear();
        EXPECT_EQ(send("t()"), c.error) << c.expression;
        EXPECT_EQ(messages(), c.shown) << c.expression;
    }
}

TEST_F(Stage, TheTopmostButtonUnderAScreenPointIsFoundWithTheOriginApplied) {
    stage_file("house.stag", house());
    title("code open()\nopenstagefile(\"house\")\nendcode\ncode at(h, v)\nstageorigin(h, v)\nendcode\n"
          "code roof()\nstageflat(\"Roof\")\nendcode\n");
    PStringBuffer name;
    EXPECT_EQ(flat_find_button_at(name, Point{1, 1}), 0) << "no stage";
    ASSERT_EQ(send("open()"), 0);
    struct Probe {
        int h, v;            // the origin
        int16_t pv, ph;      // the screen point
        const char *button;  // "" for none
    };
    // h 12, v 12 is past Door's right edge and only in Knob; v 25 lies below both. With the origin
    // at h 100, v 50, the point v 62, h 107 becomes v 12, h 7, the overlap again.
    const Probe probes[] = {
        {0, 0, 1, 1, "Door"},     {0, 0, 12, 7, "Knob"},  // Knob lies over Door and comes later
        {0, 0, 12, 12, "Knob"},   {0, 0, 25, 5, ""},
        {100, 50, 62, 107, "Knob"}, {100, 50, 12, 7, ""},  // the same stage point, moved
        {100, 50, 51, 101, "Door"},
    };
    for (const Probe &p : probes) {
        ASSERT_EQ(send("at(" + std::to_string(p.h) + ", " + std::to_string(p.v) + ")"), 0);
        const int16_t hit = flat_find_button_at(name, Point{p.pv, p.ph});
        EXPECT_EQ(hit, p.button[0] ? 1 : 0) << p.pv << "," << p.ph;
        if (hit) { EXPECT_EQ(record_text(name), p.button) << p.pv << "," << p.ph; }
    }
    // A flat change keeps the origin of the last probe, so v 51, h 101 is stage point (1, 1),
    // inside Sky's 5 x 40 strip.
    ASSERT_EQ(send("roof()"), 0);
    EXPECT_EQ(flat_find_button_at(name, Point{51, 101}), 1);
    EXPECT_EQ(record_text(name), "Sky") << "the current flat's buttons";
    // Actors and props placed on the stage follow its origin.
    Point p{5, 6};
    world_scene.flat_point_to_screen(&p);
    EXPECT_EQ(p.v, 55);
    EXPECT_EQ(p.h, 106);
}

TEST_F(Stage, FlatwarmLoadsTheFlatsPicturesAndScriptsIntoTheCacheUnlocked) {
    stage_file("house.stag", house());
    // stageparam(1) is 1 unless set; putting it to 0 before the open is part of the setup, as
    // Roof's resources must still be uncached when flatwarm runs.
    title("code open()\nstageparam(1, 0)\nopenstagefile(\"house\")\nendcode\ncode warm()\nflatwarm(\"roof\")\nendcode\n");
    ASSERT_EQ(send("open()"), 0);
    VirtualFile *f = flat_open_file();
    ASSERT_NE(f, nullptr);
    // Roof: 0 header, 1 stage script, Hall 2-4 and Door's and Knob's
    // scripts 5-6, Yard 7-9, Roof's script 10, picture 11, buttons 12, Sky's
    // script 13.
    const ResourceId roof[] = {10, 11, 12, 13};
    // c starts at 1 so that a call which leaves it alone fails the check rather than passing it.
    for (ResourceId id : roof) {
        int16_t c = 1;
        virt_is_cached(f, id, &c);
        EXPECT_EQ(c, 0) << id;
    }
    g_gets.clear();
    ASSERT_EQ(send("warm()"), 0);
    std::vector<ResourceId> read = gets(VIRT_GOT_READ);
    for (ResourceId id : roof) {
        EXPECT_NE(std::find(read.begin(), read.end(), id), read.end()) << id << " was not read";
        EXPECT_EQ(virt_lock_count(f, id), 0) << id;
    }
    // Roof's ids are the file's last, 10 to 13, so a lower bound is enough to catch a read of
    // another flat or the header.
    for (ResourceId id : read) EXPECT_GE(id, 10) << "only Roof's resources are read";
}

TEST_F(Stage, TheEndOfATitleSendsTheCloseMessagesThenClosesTheStageFile) {
    stage_file("house.stag", house());
    title("code open()\nopenstagefile(\"house\", \"Yard\")\nendcode\n");
    ASSERT_EQ(send("open()"), 0);
    VirtualFile *f = flat_open_file();
    ASSERT_NE(f, nullptr);
    // The id is copied now because f must not be read once the file has been closed below.
    const int32_t id = f->id;
    g_world_messages.clear();
    // A title ends in two passes. The messages go out while the stage is still open, so the
    // handlers can use it; the file goes only with the dispose steps.
    runt_run_close_steps();
    EXPECT_EQ(messages(), "closeflat Yard|closestage House");
    EXPECT_NE(flat_open_file(), nullptr) << "the messages alone close nothing";
    runt_run_dispose_steps();
    EXPECT_EQ(flat_open_file(), nullptr);
    VirtualFile *still = nullptr;
    EXPECT_FALSE(virt_find_file(id, &still)) << "the stage file is closed";
    StageRecord s;
    runt_get_stage(&s);
    EXPECT_EQ(s.open, 0);
}

TEST_F(Stage, ScriptListAndMemoryTotalCountTheStageFlatsAndButtons) {
    stage_file("house.stag", house());
    title("code open()\nopenstagefile(\"house\")\nendcode\n");
    EXPECT_EQ(flat_list_scripts(), nullptr);
    EXPECT_EQ(flat_memory_total(), 0);
    ASSERT_EQ(send("open()"), 0);
    // The block starts with a 32-bit count, followed by 28-byte entries with the script's resource
    // id at 4, a level at 8 (0 stage, 1 flat, 2 button) and the name at 12. Entries come in tree
    // order, each flat followed by its buttons. The caller owns the block and frees it.
    uint8_t *block = static_cast<uint8_t *>(flat_list_scripts());
    ASSERT_NE(block, nullptr);
    const int32_t count = le_load_i32(block);
    ASSERT_EQ(count, 1 + 3 + 3);
    std::string listed;
    for (int32_t i = 0; i < count; i++) {
        const uint8_t *e = block + 4 + 28 * i;
        listed += std::to_string(le_load_i32(e + 8)) + record_text(e + 12) + ":" + std::to_string(le_load_i32(e + 4)) + " ";
    }
    EXPECT_EQ(listed, "0House:1 1Hall:2 2Door:5 2Knob:6 1Yard:7 1Roof:10 2Sky:13 ");
    // The total checked next is 1200 + 84 + 150 = 1434: one byte a pixel, then 84 header bytes and
    // 50 for each flat.
    mem_dispose_pointer(block);
    // The 40 x 30 surface (rows of 40 bytes) and the header's data.
    EXPECT_EQ(flat_memory_total(), 40 * 30 + 84 + 3 * 50);
}

// Three arguments set the three light groups and one argument asks for a group, counted from 1:
// after stagebrightness(10, 20, -30), group 3 answers -30 and group 0 does not exist. No stage is
// opened, so the groups do not depend on one.
TEST_F(Stage, StageLightGroupGettersReadWhatTheSettersStored) {
    const SurfaceCase cases[] = {
        {"stagebrightness(1)", 0, "10"},   {"stagebrightness(3)", 0, "-30"},
        {"stagecontrast(2)", 0, "40"},     {"stagebrightness(0)", SERR_NO_OBJECT, ""},
        {"stagecontrast(4)", SERR_NO_OBJECT, ""}, {"stagebrightness(\"x\")", SERR_BAD_ARGUMENT_TYPE, ""},
    };
    for (const SurfaceCase &c : cases) {
        close_title();
        g_world_messages.clear();
        EXPECT_EQ(run(std::string("stagebrightness(10, 20, -30)\nstagecontrast(5, 40, 0)\nmessage(") + c.expression +
                      ")"),
                  c.error)
            << c.expression;
        EXPECT_EQ(messages(), c.shown) << c.expression;
    }
}

// Separates two costs: composing, seen as a tag in g_decoded, and redrawing, seen as a recorded
// rave call. Showing needs the redraw in either case, but a decode only if the flat changed while
// hidden.
TEST_F(Stage, ShowingTheStageAgainRedrawsItEvenWhenItsFlatIsStillComposed) {
    stage_file("house.stag", house());
    title("code open()\nopenstagefile(\"house\")\nendcode\ncode v(b)\nstagevisible(b)\nendcode\n");
    ASSERT_EQ(send("open()"), 0);
    ASSERT_EQ(send("v(false)"), 0);
    rec.calls.clear();
    g_decoded.clear();
    ASSERT_EQ(send("v(true)"), 0);
    EXPECT_TRUE(g_decoded.empty()) << "the surface still holds the flat";
    EXPECT_NE(rec.joined().find("rave_raise_redraw_level(2)"), std::string::npos);
    rec.calls.clear();
    ASSERT_EQ(send("v(true)"), 0);
    EXPECT_EQ(rec.joined(), "") << "an unchanged value does nothing";
    // A flat changed while hidden is composed when the stage shows again.
    close_title();
    title("code open()\nopenstagefile(\"house\")\nstagevisible(false)\nstageflat(\"Roof\")\nendcode\n"
          "code v(b)\nstagevisible(b)\nendcode\n");
    g_decoded.clear();
    ASSERT_EQ(send("open()"), 0);
    // Only Hall, tag 100, is decoded by the open; the change to Roof while hidden leaves no
    // decode. Roof's 102 follows when the stage is shown.
    EXPECT_EQ(g_decoded, std::vector<uint32_t>({100}));
    ASSERT_EQ(send("v(true)"), 0);
    EXPECT_EQ(g_decoded, std::vector<uint32_t>({100, 102}));
}

TEST_F(Stage, AStageFileOfAnotherVersionIsRefusedWith56AndClosed) {
    stage_file("old.stag", house(), {"0:0:i32=262144"});
    title("code t()\nopenstagefile(\"old\")\nendcode\n");
    EXPECT_EQ(send("t()"), SERR_OLD_FILE_VERSION);
    EXPECT_EQ(flat_open_file(), nullptr);
    EXPECT_EQ(send("t()"), SERR_OLD_FILE_VERSION) << "checked again, not taken from the cache";
}

using StageDeath = Stage;

TEST_F(StageDeath, BrokenStageFilesStopNamingTheModule) {
    // A threadsafe death test starts the test program anew for the child, which runs this test up
    // to the EXPECT_EXIT in question. The stop therefore happens in the child and the loop goes on
    // in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Broken {
        const char *what;
        std::vector<std::string> patches;
        bool tiled;
    };
    const Broken cases[] = {
        {"a header refused by its check (no flat)", {"0:80:i32=0"}, false},
        {"a picture larger than the stage", {"0:48:i16=4"}, false},
        {"a tile list shorter than rows x columns", {"3:28:i32=15"}, true},
        {"a button list of the wrong kind", {"4:4:i32=1"}, false},
    };
    for (const Broken &b : cases) {
        // The tiled case replaces the house spec completely, so its patch counts resources in the
        // tiled file, not in the house.
        StageFileSpec spec = house();
        if (b.tiled) {
            spec = StageFileSpec{};
            spec.name = "T";
            spec.width = spec.height = 32;
            spec.tile_rows = spec.tile_cols = 2;
            spec.tile_height = spec.tile_width = 16;
            StageFlatSpec flat;
            flat.name = "f";
            for (int k = 0; k < 4; k++) {
                StageTileSpec t;
                t.picture = stage_encode(stage_image(16, 16, 1, {}, 1));
                t.top = int16_t(16 * (k / 2)), t.left = int16_t(16 * (k % 2));
                t.bottom = int16_t(t.top + 16), t.right = int16_t(t.left + 16);
                flat.tiles.push_back(t);
            }
            spec.flats.push_back(flat);
        }
        stage_file("broken.stag", spec, b.patches);
        close_title();
        title("code t()\nopenstagefile(\"broken\")\nendcode\n");
        // Both parts must match: exit code 1 and, on standard error, the text that names Flat as
        // the source, so a crash of another kind does not pass.
        EXPECT_EXIT(send("t()"), ::testing::ExitedWithCode(1), "Source file:\tFlat") << b.what;
    }
}
