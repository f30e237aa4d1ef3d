// The general statements: each one's main path against fakes of the
// subsystems behind it, and its argument errors.
#include <cstring>

#include "../../support/temp_dir.h"
#include "host/box.h"
#include "host/clock.h"
#include "host/resources.h"
#include "platform/volume.h"
#include "platform/pevt.h"
#include "platform/puti_sysinfo.h"
#include "platform/pwin.h"
#include "platform/wave.h"
#include "../platform/pdra_ports.h"
#include "statement_fakes.h"

// Runs script statements against a fresh FakeWorld for each test. The two result helpers evaluate
// an expression as a script function would return it, which lets tests read back what a statement
// stored.
class Statements : public ScriptTest {
protected:
    FakeWorld world;

    void SetUp() override {
        ScriptTest::SetUp();
        main_install_subsystems();
        // Comes last so that the fakes replace whatever the setup above has put in the same hooks.
        install_fakes(&world);
    }
    void TearDown() override {
        // The hooks write into world, which is destroyed with the fixture, so the tables go back
        // to their defaults first.
        coma_reset_ops();
        services_reset();
        ScriptTest::TearDown();
    }
    // A result that is not text gives an empty string, because the buffer starts zeroed and is
    // then left alone. The text is copied out before the script state is reset. A failed
    // evaluation is reported with its expression, but the helper still returns.
    std::string text_result(const std::string &expr) {
        ScriptValue v;
        EXPECT_EQ(call_value("return " + expr, &v), 0) << expr;
        // Room for the length byte and the longest text it can describe, 255 characters.
        uint8_t out[256] = {0};
        if (val_type(&v) == VAL_TEXT) exec_take_text_value(&v, out);
        script_idle_reset();
        return pstr(out);
    }
    int32_t number_result(const std::string &expr) {
        ScriptValue v;
        EXPECT_EQ(call_value("return " + expr, &v), 0) << expr;
        script_idle_reset();
        return val_int(&v);
    }
};

struct ErrRow {
    std::string body;
    ScriptError err;
};

TEST_F(Statements, ArgumentErrorsTable) {
    // Range rows sit just outside the limits: timers 0 and 11 both fail, as do wave volumes -1 and
    // 10. The call doublebuffer(640, 480) ends in a comma error because the size form wants a
    // third number, as in singlebuffer(640, 480, 16).
    const ErrRow rows[] = {
        {"visualeffect(5, 10)", SERR_BAD_ARGUMENT_TYPE},
        {"visualeffect(barndooropen 10)", SERR_EXPECTED_COMMA},
        {"visualeffect(barndooropen, \"x\")", SERR_BAD_ARGUMENT_TYPE},
        {"sysparam(1, 1)", SERR_BAD_ARGUMENT_TYPE},
        {"profilestart(0)", SERR_NO_OBJECT},
        {"profilestart(11)", SERR_NO_OBJECT},
        {"profilestart(\"1\")", SERR_BAD_ARGUMENT_TYPE},
        {"path(9, \"Root:tmp:\")", SERR_NO_OBJECT},
        {"path(0, \"Root:tmp:\")", SERR_NO_OBJECT},
        {"path(1, 2)", SERR_BAD_ARGUMENT_TYPE},
        {"wavevolume(10)", SERR_NO_OBJECT},
        {"wavevolume(-1)", SERR_NO_OBJECT},
        {"result(5)", SERR_BAD_ARGUMENT_TYPE},
        {"keyaborts(1)", SERR_BAD_ARGUMENT_TYPE},
        {"menuvisible(\"yes\")", SERR_BAD_ARGUMENT_TYPE},
        {"cursor(\"nosuchcursor\")", SERR_RESOURCE_NOT_FOUND},
        {"cursor(1234)", SERR_RESOURCE_NOT_FOUND},
        {"cursor(true)", SERR_BAD_ARGUMENT_TYPE},
        {"screenbrightness(1, \"2\", 3)", SERR_BAD_ARGUMENT_TYPE},
        {"screencontrast(1, 2 3)", SERR_EXPECTED_COMMA},
        {"cameraxyz(1, 2, \"3\")", SERR_BAD_ARGUMENT_TYPE},
        {"doublebuffer(640 480)", SERR_EXPECTED_COMMA},
        {"doublebuffer(640, 480)", SERR_EXPECTED_COMMA},
        {"doublebuffer(\"on\")", SERR_BAD_ARGUMENT_TYPE},
        {"stoploop(\"actor\")", SERR_EXPECTED_COMMA},
        {"pausewalk(\"a\", 1)", SERR_BAD_ARGUMENT_TYPE},
        {"drawstring(1, 0, \"Arial\", 12)", SERR_BAD_ARGUMENT_TYPE},
        {"registrynumber(\"n\", \"1\")", SERR_BAD_ARGUMENT_TYPE},
        {"notedialog(3)", SERR_BAD_ARGUMENT_TYPE},
        {"addtextstring(\"x\", \"1\")", SERR_BAD_ARGUMENT_TYPE},
        {"quit(1)", SERR_EXPECTED_PAREN},
        {"hidecursor", SERR_EXPECTED_PAREN},
    };
    for (const ErrRow &r : rows) EXPECT_EQ(run(r.body), r.err) << r.body;
}

TEST_F(Statements, VisualEffectClampsStepsAndRunsOneFrameInsideTheEffect) {
    // Steps are held to 1 through 1000: 0 becomes 1, 5000 becomes 1000, and 12 passes unchanged.
    struct {
        const char *body;
        const char *transition;
    } rows[] = {
        {"visualeffect(barndooropen, 0)", "transition 24002 1 200x320"},
        {"visualeffect(barndooropen, 5000)", "transition 24002 1000 200x320"},
        {"visualeffect(barndoorclose, 12)", "transition 24001 12 200x320"},
    };
    for (const auto &r : rows) {
        // The records pile up across statements, so they are emptied before each row to make the
        // exact counts below hold.
        world.calls.clear();
        world.frame_updates = 0;
        ASSERT_EQ(run(r.body), 0) << r.body;
        EXPECT_EQ(world.frame_updates, 1);
        EXPECT_EQ(world.depth_during_update, 1) << "the effect depth is raised during the frame";
        EXPECT_EQ(world.effect_depth, 0) << "and falls again";
        EXPECT_EQ(world.redraw_level, 2);
        ASSERT_EQ(world.calls.size(), 2u);
        EXPECT_EQ(world.calls[0], "ensure scene");
        EXPECT_EQ(world.calls[1], r.transition);
    }
    // The transition's own trouble is not the statement's.
    world.calls.clear();
    world.transition_result = ERR_MEMORY;
    EXPECT_EQ(run("visualeffect(plain, 2)"), 0);
    EXPECT_EQ(world.calls.back(), "transition 24014 2 200x320");
    world.transition_result = 0;
    // A frame update that fails stops the effect with its error.
    world.calls.clear();
    world.frame_error = SERR_TOO_MANY_LOOPS;
    EXPECT_EQ(run("visualeffect(barndooropen, 3)"), SERR_TOO_MANY_LOOPS);
    // The depth must also come down on the error path, or the raised value would carry over into
    // later statements.
    EXPECT_EQ(world.effect_depth, 0);
    EXPECT_EQ(world.calls.size(), 1u) << "no transition after a failed frame";
    // This statement hands back the frame update's own error, and succeeds once that error is
    // cleared.
    EXPECT_EQ(run("forceupdate()"), SERR_TOO_MANY_LOOPS);
    world.frame_error = 0;
    EXPECT_EQ(run("forceupdate()"), 0);
}

TEST_F(Statements, FramerateIsClampedAndReadBack) {
    // The rate is held to 0 through 60, so 100 is stored as 60 and -3 as 0. The form without an
    // argument reads the stored value, not the one that was asked for.
    const std::pair<const char *, int32_t> rows[] = {{"100", 60}, {"-3", 0}, {"25", 25}, {"60", 60}, {"0", 0}};
    for (const auto &[arg, stored] : rows) {
        ASSERT_EQ(run(std::string("framerate(") + arg + ")"), 0);
        EXPECT_EQ(world.framerate, stored) << arg;
        EXPECT_EQ(number_result("framerate()"), stored) << arg;
    }
}

TEST_F(Statements, WalksLoopsAndCricketsReachTheWorld) {
    // Running the six statements in one body lets the list check their order as well as their
    // arguments.
    ASSERT_EQ(run("stopwalk(\"all\")\nstoploop(\"actor\", \"bob\")\nstopcricket(\"chirp\")\n"
                  "pauseloop(\"prop\", \"all\", true)\npausewalk(\"bob\", false)\npausecricket(\"all\", true)"),
              0);
    const std::vector<std::string> want = {"stopwalk all",          "stoploop actor bob",  "stopcricket chirp",
                                           "pauseloop prop all on", "pausewalk bob off", "pausecricket all on"};
    EXPECT_EQ(world.calls, want);
}

TEST_F(Statements, CameraPositionOnlyAtAStillView) {
    ASSERT_EQ(run("cameraxyz(1, -2, 3)\ncamerahi(77)"), 0);
    world.still_view = false;
    // The refused move must not reach the camera service either, which is why the expected list
    // ends with the two earlier calls.
    EXPECT_EQ(run("cameraxyz(4, 5, 6)"), SERR_NO_OBJECT);
    const std::vector<std::string> want = {"camera 1 -2 3", "camerahi 77"};
    EXPECT_EQ(world.calls, want);
}

// At file scope because the stage_port hook below captures nothing and cannot see the test's local
// port.
DrawPort *g_text_port;

TEST_F(Statements, DrawStringSetsTheStagePortAndDrawsText) {
    TestPort stage(HOST_PIXEL_XRGB8888, 60, 200);
    g_text_port = stage;
    coma_engine.stage_port = [] { return g_text_port; };
    const Rect all{0, 0, 60, 200};
    // Starting from white makes drawing measurable: a pixel that differs from white counts as ink.
    pdra_fill_rect_color(stage, &all, 0xFFFFFF);
    const uint32_t white = white_of(HOST_PIXEL_XRGB8888);
    auto inked = [&] {
        int n = 0;
        for (int y = 0; y < 60; y++)
            for (int x = 0; x < 200; x++) n += stage.at(x, y) != white;
        return n;
    };
    // The point packs v in the low half and h in the high half; the pen ends
    // after the text at its baseline.
    ASSERT_EQ(run("drawstring(\"Hi there\", makepoint(30, 40), \"Times\", 14)"), 0);
    // Asking the script for the same point keeps the check free of assumptions about which
    // argument goes in which half.
    const int32_t packed = number_result("makepoint(30, 40)");
    EXPECT_EQ(text_of(stage->font_name), "Times");
    EXPECT_EQ(stage->font_size, 14);
    EXPECT_EQ(stage->pen.v, static_cast<int16_t>(packed & 0xFFFF));
    // The pen moves right by the width of the text, which depends on the font, so the test asks
    // for more than the starting h rather than an exact figure.
    EXPECT_GT(stage->pen.h, static_cast<int16_t>(packed >> 16));
    EXPECT_GT(inked(), 20) << "the text is drawn";
    // blackscreen fills the whole window with the foreground.
    ASSERT_EQ(run("blackscreen()"), 0);
    EXPECT_EQ(inked(), 60 * 200);
    EXPECT_EQ(stage.at(0, 0), pdra_color_to_pixel(HOST_PIXEL_XRGB8888, 0));
    // No stage window: nothing drawn.
    pdra_fill_rect_color(stage, &all, 0xFFFFFF);
    world.have_port = false;
    // Needed because the test replaced the stage_port hook above. The fake's own hook is back
    // after this and, with have_port false, returns null.
    install_fakes(&world);
    EXPECT_EQ(run("drawstring(\"x\", 0, \"Arial\", 12)\nblackscreen()"), 0);
    EXPECT_EQ(inked(), 0);
    // The port is a local of this test, so the global pointer must not outlive it.
    g_text_port = nullptr;
}

TEST_F(Statements, ContrastAndBrightnessOfTheScreenAndMovieGroups) {
    // Without a title's record there is no group to set.
    EXPECT_EQ(run("screencontrast(200, 0, -200)"), SERR_NO_OBJECT);
    // The light table is set up before the state whose movie node is used with it, and the two are
    // taken down in the opposite order at the end.
    glut_init();
    runt_init_state();
    ASSERT_EQ(run("screencontrast(200, 0, -200)"), 0);
    // Contrast is held to -128 through 128 and the gain is 128 minus it: 200 counts as 128 and
    // gives 0, 0 gives 128, and -200 counts as -128 and gives 256.
    const RuntLight screen = runt_state.screen_light;
    EXPECT_EQ(screen.gain_red, 0);
    EXPECT_EQ(screen.gain_green, 128);
    EXPECT_EQ(screen.gain_blue, 256);
    EXPECT_EQ(world.redraw_level, 2);
    // The group's node takes the transform, and the groups below it see it:
    // gain 0 takes every red to 255, black included.
    uint32_t palette[256] = {}, table[256] = {};
    glut_apply(palette, runt_state.movie_node, 4, table);
    EXPECT_EQ(table[0] & 0xFF0000u, 0xFF0000u);
    ASSERT_EQ(run("moviebrightness(300, -300, 7)"), 0);
    // Brightness is stored as an offset held to -255 through 255, so 300 becomes 255, -300 becomes
    // -255 and 7 stays 7.
    RuntLight movie = runt_state.movie_light;
    EXPECT_EQ(movie.offset_red, 255);
    EXPECT_EQ(movie.offset_green, -255);
    EXPECT_EQ(movie.offset_blue, 7);
    ASSERT_EQ(run("moviecontrast(128, -128, 1)"), 0);
    // The variable is a copy, so it has to be fetched again after the second statement. A contrast
    // of 1 gives 128 - 1 = 127, which shows the direction of the scale.
    movie = runt_state.movie_light;
    EXPECT_EQ(movie.gain_red, 0);
    EXPECT_EQ(movie.gain_green, 256);
    EXPECT_EQ(movie.gain_blue, 127);
    // Unchanged values raise no redraw.
    int before = world.redraws;
    // The contrast statement in between left the offsets alone, so these arguments are held to the
    // 255, -255 and 7 already stored.
    ASSERT_EQ(run("moviebrightness(300, -300, 7)"), 0);
    EXPECT_EQ(world.redraws, before);
    runt_free_state();
    glut_shutdown();
    // Groups other than 1-5 are not settable.
    EXPECT_EQ(coma_light_group_by_name(reinterpret_cast<const uint8_t *>("\x06" "PUPPET")), LIGHT_PUPPET);
    EXPECT_EQ(coma_light_group_by_name(reinterpret_cast<const uint8_t *>("\x04" "lamp")), LIGHT_UNKNOWN);
    PStr255 name;
    coma_light_group_name(LIGHT_UNKNOWN, name);
    EXPECT_EQ(pstr(name), "unknown");
}

// The statement's own steps around a mode switch; the switch itself, on the
// real display, is taken by the engine runs of seams_test.cpp. Without a
// stage window no mode can be entered.
TEST_F(Statements, BufferModesLogicAndSizeForms) {
    world.have_port = false;
    // One body uses the on/off form and the other the size form; both must go through the same
    // steps when the mode cannot be entered.
    for (const char *body : {"doublebuffer(true)", "singlebuffer(640, 480, 16)"}) {
        world.mode_calls.clear();
        world.window_events.clear();
        world.calls.clear();
        // The fake keeps the highest level it has seen, so without this the second body would pass
        // on the first one's redraw.
        world.redraw_level = 0;
        // Failing to enter the mode is not a script error. The statement returns 0 and leaves
        // "buffer error" for the script to read through result().
        ASSERT_EQ(run(body), 0) << body;
        EXPECT_EQ(text_result("result()"), "buffer error") << body;
        // The old surfaces are freed before new ones are made, even though the switch fails, so
        // drawing can go on in the window.
        EXPECT_EQ(world.mode_calls, (std::vector<std::string>{"free surfaces", "make surfaces"})) << body;
        EXPECT_EQ(world.window_events, (std::vector<int16_t>{COMA_WEV_MOVED, COMA_WEV_BEGIN_DRAWING})) << body;
        EXPECT_EQ(world.calls, std::vector<std::string>{"remake tiles"}) << body;
        EXPECT_EQ(world.redraw_level, 2) << body;
    }
    // Without arguments these forms tell whether the mode is on, and after the failed attempts
    // both answer 0.
    EXPECT_EQ(number_result("doublebuffer()"), 0);
    EXPECT_EQ(number_result("singlebuffer()"), 0);
    // Leaving a mode that is not on does nothing and reports nothing.
    ASSERT_EQ(run("result(\"kept\")\ndoublebuffer(false)"), 0);
    EXPECT_EQ(text_result("result()"), "kept");
}

// Adds two temporary folders and makes the second one volume slot 3. The clip exists just in that
// folder, so a movie that is found must have come through the slot search.
class Movies : public Statements {
protected:
    TempDir dir;
    void SetUp() override {
        Statements::SetUp();
        dir.mkdir("a");
        dir.mkdir("b");
        dir.write("b/clip.mpg", "movie");
        PStr255 a, b, boot;
        // Volume folders end with a colon.
        wins_native_to_volume((dir / "a").c_str(), a);
        wins_native_to_volume((dir / "b").c_str(), b);
        // Raises the length byte and writes the colon at the new last position: a path of length 6
        // becomes length 7 with the colon at index 7. The path must be shorter than 255 characters
        // for this to work.
        a[++a[0]] = ':';
        b[++b[0]] = ':';
        wins_native_to_volume((dir / "a/boot.boot").c_str(), boot);
        // The slots are filled from the boot path first and slot 3 is set afterwards, so that the
        // filling cannot replace it.
        runt_fill_volume_slots(boot);
        runt_set_volume_path(3, b);
        slot3 = pstr(b);
    }
    std::string slot3;
};

TEST_F(Movies, NumbersGivenSelectTheMovieRequest) {
    struct Row {
        std::string args;
        ScriptError err;
        int32_t from, to, point, size, abort;
    };
    // 0xFC18 is -1000 as a signed 16-bit number, so both halves of the default point hold -1000.
    const int32_t centred = static_cast<int32_t>(0xFC18FC18u);
    // The count of numbers decides their meaning. None plays from 0 to the largest 32-bit value;
    // two give the range; three add the abort mode; four add point and size instead; five add
    // point, size and abort mode. One number alone is an error, and the abort mode is 2 unless
    // given. The point 65537 is 0x00010001, a 1 in each half.
    const Row rows[] = {
        {"", 0, 0, 2147483647, centred, 0, 2},
        {", 5", SERR_BAD_ARGUMENT_TYPE, 0, 0, 0, 0, 0},
        {", 5, 9", 0, 5, 9, centred, 0, 2},
        {", 5, 9, 1", 0, 5, 9, centred, 0, 1},
        {", 5, 9, 65537, 2", 0, 5, 9, 65537, 2, 2},
        {", 5, 9, 65537, 2, 1", 0, 5, 9, 65537, 2, 1},
        {", 5, \"9\"", SERR_BAD_ARGUMENT_TYPE, 0, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        // Cleared so that values left by the previous row cannot pass for this row's request.
        world.last_movie = {};
        ASSERT_EQ(run("plaympeg(\"clip.mpg\"" + r.args + ")"), r.err) << r.args << " slot 3: " << slot3;
        // Error rows carry zeros as fillers, which are not compared.
        if (r.err) continue;
        EXPECT_EQ(world.last_player, COMA_MOVIE_MPEG);
        EXPECT_EQ(world.last_movie_path, slot3 + "clip.mpg");
        EXPECT_EQ(world.last_movie.from, r.from) << r.args;
        EXPECT_EQ(world.last_movie.to, r.to) << r.args;
        EXPECT_EQ(world.last_movie.point, r.point) << r.args;
        EXPECT_EQ(world.last_movie.size, r.size) << r.args;
        EXPECT_EQ(world.last_movie.abort_mode, r.abort) << r.args;
    }
    EXPECT_EQ(run("plaympeg(\"none.mpg\")"), SERR_FILE_NOT_FOUND);
    EXPECT_EQ(run("playsmacker(\"none.smk\")"), SERR_FILE_NOT_FOUND);
    EXPECT_EQ(run("playsmacker(\"clip.mpg\", 1, 2)"), 0) << "found, and left to the plug-in";
    ASSERT_EQ(run("playdvd(\"clip.mpg\", \"\")"), 0);
    EXPECT_EQ(world.last_player, COMA_MOVIE_DVD);
    EXPECT_EQ(world.last_movie_player, "dvdvideo");
    // A player that reports failure gives the script the same error as a missing file, so a script
    // cannot tell the two apart.
    world.movie_works = false;
    EXPECT_EQ(run("playactivemovie(\"clip.mpg\")"), SERR_FILE_NOT_FOUND) << "a player failure is 42";
}

TEST_F(Statements, SlideMovieRunsBetweenItsCursorsAndClearsThePuppetSkip) {
    // The port passed to the sprite service is compared with the fake stage's own, so the words
    // "in the stage" show that the movie was given that window.
    ASSERT_EQ(run("playmovie(\"intro\")"), 0);
    EXPECT_EQ(world.calls,
              (std::vector<std::string>{"clear movie flags", "slide movie intro in the stage", "clear puppet skip"}));
    EXPECT_EQ(world.redraw_level, 2);
    // The cursor left at the end is the one that cursor("WATCH") selects in the next test.
    EXPECT_EQ(puti_current_cursor(), host_find_cursor("CURS2000"));
}

TEST_F(Statements, CursorWordsAndQuit) {
    ASSERT_EQ(run("cursor(\"WATCH\")"), 0);
    EXPECT_EQ(puti_current_cursor(), host_find_cursor("CURS2000"));
    ASSERT_EQ(run("cursor(\"hand\")"), 0);
    EXPECT_EQ(puti_current_cursor(), host_find_cursor("CURS.HAND"));
    // A number is looked up by its digits after CURS, so 9000 finds CURS9000, while the words
    // above go to fixed cursors.
    ASSERT_EQ(run("cursor(9000)"), 0);
    EXPECT_EQ(puti_current_cursor(), host_find_cursor("CURS9000"));
    // Hiding is counted, so two calls give 2. The "Init" word brings the count straight to 0
    // instead of taking off one level.
    ASSERT_EQ(run("hidecursor()\nhidecursor()"), 0);
    EXPECT_EQ(puti_cursor_hide_count(), 2);
    ASSERT_EQ(run("cursor(\"Init\")"), 0);
    EXPECT_EQ(puti_cursor_hide_count(), 0);
    EXPECT_EQ(puti_current_cursor(), host_find_cursor("CURS.ARROW"));
    // Checked first so that the 1 below is known to come from quit(). The flag is global and is
    // put back at the end for the tests that follow.
    ASSERT_EQ(runt_quit_flag, 0);
    ASSERT_EQ(run("quit()"), 0);
    EXPECT_EQ(runt_quit_flag, 1);
    EXPECT_EQ(puti_current_cursor(), host_find_cursor("CURS2000"));
    runt_quit_flag = 0;
}

TEST_F(Statements, SwitchesAndTextsReadBack) {
    // Given an argument these statements store it, and without one they return it. Both truth
    // values are tried, so a value that merely matched the default would not be enough.
    ASSERT_EQ(run("keyaborts(true)\nresult(\"done\")\nmenuvisible(false)"), 0);
    EXPECT_EQ(number_result("keyaborts()"), 1);
    EXPECT_EQ(text_result("result()"), "done");
    EXPECT_EQ(number_result("menuvisible()"), 0);
    ASSERT_EQ(run("keyaborts(false)\nmenuvisible(true)"), 0);
    EXPECT_EQ(number_result("menuvisible()"), 1);
    ASSERT_EQ(run("debugger()\nplayqt()\nmessage(1)"), 0);

    PStr255 saved;
    // The caption is program-wide, so it is saved here and restored at the end of the test.
    puti_get_program_caption(saved);
    ASSERT_EQ(run("appname(\"My Title\")"), 0);
    EXPECT_EQ(text_result("appname()"), "My Title");
    // The title must reach the window frame too, not just the value that appname() reads back.
    EXPECT_STREQ(pwin_frame_caption(), "My Title");
    puti_set_program_caption(saved);
}

TEST_F(Statements, VariableByNameStoresInTheFirstTableThatHasIt) {
    // The name g is declared both global and local, so the store has two candidates. The name
    // argument is parsed like source text: it may carry a subscript, and LIST[2] finds list in
    // spite of its capitals. The small read functions then look at the variables from outside t(),
    // where its local is gone.
    load({"code t()\nglobal g\nglobal list[3]\npermanent p\nlocal g\nvariable(\"g\", 5)\nvariable(\"LIST[2]\", \"two\")\nvariable(\"p\", true)\n"
          "return g\nendcode\n"
          "code readg()\nreturn g\nendcode\n"
          "code readlist()\nreturn list[2]\nendcode\n"
          "code readp()\nreturn p\nendcode\n"});
    ScriptValue v;
    ASSERT_EQ(send("t()", &v), 0);
    EXPECT_EQ(val_int(&v), 5) << "the local comes first";
    script_idle_reset();
    ASSERT_EQ(send("readg()", &v), 0);
    EXPECT_EQ(val_int(&v), 0) << "the global of that name was left alone";
    ASSERT_EQ(send("readlist()", &v), 0);
    uint8_t out[256];
    ASSERT_EQ(exec_take_text_value(&v, out), 0);
    EXPECT_EQ(pstr(out), "two");
    ASSERT_EQ(send("readp()", &v), 0);
    // The value keeps its type when stored by name: true comes back as a logic value that reads as
    // 1, not as a plain number.
    EXPECT_EQ(val_type(&v), VAL_LOGIC);
    EXPECT_EQ(val_int(&v), 1);

    // Subscripts start at 1, so list[0] counts as no such variable. Character 34 is the double
    // quote, joined in with @ because the name itself has to contain one: the first use builds
    // list["x"], a text subscript, and the second an unclosed string that already fails in the
    // tokenizer.
    const ErrRow rows[] = {
        {"variable(\"nosuch\", 1)", SERR_NO_VARIABLE},
        {"variable(\"list[0]\", 1)", SERR_NO_VARIABLE},
        {"variable(\"list[\" @ stringtoascii(34) @ \"x\" @ stringtoascii(34) @ \"]\", 1)", SERR_BAD_ARGUMENT_TYPE},
        {"variable(\"list[1\", 1)", SERR_EXPECTED_PAREN},
        {"variable(stringtoascii(34) @ \"open\", 1)", SERR_TOKENIZATION},
        {"variable(\"list\" 1)", SERR_EXPECTED_COMMA},
        {"variable(3, 1)", SERR_BAD_ARGUMENT_TYPE},
    };
    for (const ErrRow &r : rows) {
        load({"code t()\nglobal list[3]\n" + r.body + "\nendcode\n"});
        EXPECT_EQ(send("t()"), r.err) << r.body;
        // Both the script state and the pending error are cleared, so that one row's failure
        // cannot show up in the next.
        script_idle_reset();
        runt_clear_pending_error();
    }
}

TEST_F(Statements, ProfileTimersOnTheVirtualClock) {
    host_clock_use_virtual(true);
    host_clock_claim();
    ASSERT_EQ(run("profilestart(4)"), 0);
    host_clock_advance(250);
    EXPECT_EQ(number_result("profilestop(4)"), 250);
    // Reading a timer does not halt it: after 250 and then 50 more milliseconds, the second
    // reading is 300, still counted from the start call.
    host_clock_advance(50);
    EXPECT_EQ(number_result("profilestop(4)"), 300);
    // A timer never started counts from 0, the clock's base.
    EXPECT_EQ(number_result("profilestop(5)"), puti_get_milliseconds());
    ScriptValue v;
    EXPECT_EQ(call_value("return profilestop(11)", &v), SERR_NO_OBJECT);
    EXPECT_EQ(call_value("return profilestop(\"1\")", &v), SERR_BAD_ARGUMENT_TYPE);
}

TEST_F(Statements, DelayWaitsTheTicksOnTheVirtualClock) {
    host_clock_use_virtual(true);
    host_clock_claim();
    int32_t before = puti_get_ticks();
    // The test never advances the clock itself, so the statement's own waiting must move it. With
    // no real time mixed in, the difference can be checked for exactly 30.
    ASSERT_EQ(run("delay(30)"), 0);
    EXPECT_EQ(puti_get_ticks() - before, 30);
}

TEST_F(Statements, NoteDialogShowsItsText) {
    // The answer is queued before the statement runs, so the box finds it waiting. An empty queue
    // afterwards shows that it was used.
    host_box_script_push(HOST_ANSWER_OK);
    ASSERT_EQ(run("notedialog(\"Saved.\")"), 0);
    EXPECT_EQ(host_box_script_left(), 0u) << "one box was shown";
}

TEST_F(Statements, FlushEventsDropsQueuedInputOnly) {
    // The queue is shared, so leftovers are removed first; otherwise the exact count of 14, nine
    // input events and five others, would not hold.
    pevt_reset_queue();
    const int32_t input[] = {EVT_MOUSE_DOWN, EVT_MOUSE_UP,     EVT_KEY_DOWN,    EVT_KEY_REPEAT,    EVT_KEY_UP,
                             EVT_MENU_INIT,  EVT_MENU_COMMAND, EVT_MOUSE_MOVED, EVT_WINDOW_COMMAND};
    const int32_t kept[] = {EVT_UPDATE, EVT_ACTIVATE, EVT_WINDOW_MOVED, EVT_CLOSE_BOX, EVT_SCROLLED};
    for (int32_t k : input) pevt_post_id_event(nullptr, k, 1, 0);
    for (int32_t k : kept) pevt_post_id_event(nullptr, k, 2, 0);
    ASSERT_EQ(pevt_queue_count(), 14);
    ASSERT_EQ(run("flushevents()"), 0);
    ASSERT_EQ(pevt_queue_count(), 5);
    // The events that remain must also come out in the order in which they were posted.
    for (int32_t k : kept) {
        EventRecord e{};
        ASSERT_EQ(pevt_get_event(EVT_ALL, &e), 1);
        EXPECT_EQ(e.kind, k);
    }
    pevt_reset_queue();
}
