// The input, time, system, file and dialog functions, the text-strings
// buffer with its files, and `stringwidth`.
#include <cstring>

#include "../../support/temp_dir.h"
#include "../platform/pdra_ports.h"
#include "host/box.h"
#include "host/clock.h"
#include "host/dialog.h"
#include "host/fileio.h"
#include "host/input.h"
#include "host/window.h"
#include "platform/filedialog.h"
#include "platform/puti_sysinfo.h"
#include "platform/volume.h"
#include "statement_fakes.h"

namespace {

// Answers of the event_info hook for indexes 0 to 2. SetUp leaves the values alone, so a test that
// reads them fills all three first.
int32_t g_event_info[3];
// One line for each call of the copy hook: "from -> to", then " a" and " b" for the flags that
// were true. SetUp empties it.
std::vector<std::string> g_copies;
// What the copy hook returns. SetUp makes it true; a test sets it to false to play a copy that
// fails.
bool g_copy_result;
// The port the stage_port hook hands out. It points at a TestPort local to the running test, so
// the test sets it back to null before that port goes out of scope.
DrawPort *g_stage;

}  // namespace

// Runs one script expression at a time against fake hooks and a folder of its own. number() and
// text() go through eval(), which compiles "return " plus the expression, and they fail the test
// on a script error. Tests about errors call eval() directly and compare the code. Input state,
// the text buffer and the hooks outlive a test, so SetUp and TearDown both put them back.
class SystemFunctions : public ScriptTest {
protected:
    FakeWorld world;
    TempDir dir;

    // The memory zones are started before the base SetUp. There is no port until a test sets
    // world.have_port, so tests without drawing run without one.
    void SetUp() override {
        start_memory_zones();
        ScriptTest::SetUp();
        main_install_subsystems();
        install_fakes(&world);
        world.have_port = false;
        // Key and button state would otherwise leak between tests: the keyboard test below ends
        // with A, space, Ctrl and Shift still held down.
        host_input_reset();
        coma_engine.event_info = [](int16_t which) { return which >= 0 && which <= 2 ? g_event_info[which] : -1; };
        // A fixed number that frame() can be recognised by.
        coma_engine.frame_counter = [] { return int32_t{4321}; };
        // Copies nothing: it records the two paths and the flags, and answers g_copy_result.
        coma_files.copy_to_local = [](const PString *from, const PString *to, bool a, bool b) {
            g_copies.push_back(text_of(from) + " -> " + text_of(to) + (a ? " a" : "") + (b ? " b" : ""));
            return g_copy_result;
        };
        g_copies.clear();
        g_copy_result = true;
        PStr255 boot;
        // Only the path of a boot file is needed here, in volume form; no boot.boot is written.
        // The volume slots are then filled from that path.
        wins_native_to_volume((dir / "boot.boot").c_str(), boot);
        runt_fill_volume_slots(boot);
        coma_free_text_buffer();
    }
    void TearDown() override {
        host_input_reset();
        coma_free_text_buffer();
        coma_reset_ops();
        services_reset();
        ScriptTest::TearDown();
    }
    // The volume path of a folder inside the test's folder, ending with ':'.
    std::string folder(const std::string &rel) {
        dir.mkdir(rel);
        PStr255 p;
        wins_native_to_volume((dir / rel).c_str(), p);
        // With the ':' in place a file name can be put straight after the result, as in
        // folder("b") + "pic.bmp". An empty rel gives the test's own folder.
        return pstr(p) + ":";
    }
    // The pending error is cleared after each evaluation, so an expression that is expected to
    // fail does not spoil the next one. The error code is saved first and handed back.
    ScriptError eval(const std::string &expr, ScriptValue *v) {
        ScriptError err = call_value("return " + expr, v);
        runt_clear_pending_error();
        return err;
    }
    // Takes logic values as well as integers, so true reads as 1; only a text result is refused.
    // The checks are EXPECTs, so after an error the test goes on with the value of a zeroed v.
    int32_t number(const std::string &expr) {
        ScriptValue v{};
        EXPECT_EQ(eval(expr, &v), 0) << expr;
        EXPECT_NE(val_type(&v), VAL_TEXT) << expr;
        script_idle_reset();
        return val_int(&v);
    }
    std::string text(const std::string &expr) {
        ScriptValue v{};
        EXPECT_EQ(eval(expr, &v), 0) << expr;
        // A Pascal string at its longest: the length byte and 255 characters.
        uint8_t out[256] = {0};
        // The text is taken out of the value before script_idle_reset() runs, while the script's
        // result is still there to be read.
        EXPECT_EQ(exec_take_text_value(&v, out), 0) << expr;
        script_idle_reset();
        return pstr(out);
    }
};

// The rows pin the limits as well as the types: button and stilldown refuse 3 and -1, sysparam
// refuses 0 and 12. An index outside path's slots, or a text line that does not exist, is a
// missing object instead of a bad argument.
TEST_F(SystemFunctions, ArgumentErrorsTable) {
    struct Row {
        std::string expr;
        ScriptError err;
    } rows[] = {
        {"button(3)", SERR_BAD_ARGUMENT_TYPE},
        {"button(-1)", SERR_BAD_ARGUMENT_TYPE},
        {"button(\"left\")", SERR_BAD_ARGUMENT_TYPE},
        {"stilldown(-1)", SERR_BAD_ARGUMENT_TYPE},
        {"stilldown(3)", SERR_BAD_ARGUMENT_TYPE},
        {"key(65)", SERR_BAD_ARGUMENT_TYPE},
        {"profilestop(0)", SERR_NO_OBJECT},
        {"hasmem(\"1\")", SERR_BAD_ARGUMENT_TYPE},
        {"sysparam(0)", SERR_BAD_ARGUMENT_TYPE},
        {"sysparam(12)", SERR_BAD_ARGUMENT_TYPE},
        {"sysparam(\"1\")", SERR_BAD_ARGUMENT_TYPE},
        {"path(9)", SERR_NO_OBJECT},
        {"path(-1)", SERR_NO_OBJECT},
        {"path(\"1\")", SERR_BAD_ARGUMENT_TYPE},
        {"fileexists(1)", SERR_BAD_ARGUMENT_TYPE},
        {"copylocal(1, \"x\", true, true)", SERR_BAD_ARGUMENT_TYPE},
        {"copylocal(\"a\", \"x\", 1, true)", SERR_BAD_ARGUMENT_TYPE},
        {"copylocal(\"a\", \"x\", true)", SERR_EXPECTED_COMMA},
        {"registrystring(1)", SERR_BAD_ARGUMENT_TYPE},
        {"registrynumber(true)", SERR_BAD_ARGUMENT_TYPE},
        {"textdialog(\"a\" \"b\")", SERR_EXPECTED_COMMA},
        {"textdialog(\"a\", 2)", SERR_BAD_ARGUMENT_TYPE},
        {"questiondialog(1)", SERR_BAD_ARGUMENT_TYPE},
        {"indextotextstring(\"1\")", SERR_BAD_ARGUMENT_TYPE},
        {"indextotextstring(1)", SERR_NO_OBJECT},
        {"stringwidth(1, \"Arial\", 12)", SERR_BAD_ARGUMENT_TYPE},
        {"stringwidth(\"a\", 1, 12)", SERR_BAD_ARGUMENT_TYPE},
        {"stringwidth(\"a\", \"Arial\" 12)", SERR_EXPECTED_COMMA},
        {"tick(1)", SERR_EXPECTED_PAREN},
    };
    for (const Row &r : rows) {
        // Left unset on purpose of the table: just the error code is compared, and v is not read
        // after a failed call.
        ScriptValue v;
        EXPECT_EQ(eval(r.expr, &v), r.err) << r.expr;
        script_idle_reset();
    }
}

// Button 0 is the left one and 2 the right one. With only the right button down, button() gives 1
// while button(0) gives 0, so leaving out the number does not mean button 0.
TEST_F(SystemFunctions, MouseButtonsAndKeysReadTheInputState) {
    EXPECT_EQ(number("button()"), 0);
    host_input_set_mouse_button(HOST_BUTTON_RIGHT, true);
    EXPECT_EQ(number("button()"), 1);
    EXPECT_EQ(number("button(2)"), 1);
    EXPECT_EQ(number("button(0)"), 0);
    host_input_set_mouse_button(HOST_BUTTON_RIGHT, false);
    host_input_set_mouse_button(HOST_BUTTON_LEFT, true);
    EXPECT_EQ(number("button(0)"), 1);
    EXPECT_EQ(number("stilldown()"), 1);
    EXPECT_EQ(number("stilldown(1)"), 0);
    host_input_set_mouse_button(HOST_BUTTON_LEFT, false);
    EXPECT_EQ(number("stilldown()"), 0);

    // The host names the key "A" and the script asks for "a": both must reach the same key.
    int a = host_key_from_name("A");
    ASSERT_NE(a, HOST_KEY_NONE);
    EXPECT_EQ(number("key(\"a\")"), 0);
    host_input_set_key(a, true);
    EXPECT_EQ(number("key(\"a\")"), 1);
    host_input_set_key(HOST_KEY_SPACE, true);
    EXPECT_EQ(number("spacebar()"), 1);
    EXPECT_EQ(number("shiftkey()"), 0);
    // optionkey is the Ctrl key, exactly as controlkey.
    for (bool down : {false, true}) {
        host_input_set_key(HOST_KEY_CONTROL, down);
        EXPECT_EQ(number("optionkey()"), down ? 1 : 0);
        EXPECT_EQ(number("controlkey()"), down ? 1 : 0);
    }
    host_input_set_key(HOST_KEY_SHIFT, true);
    EXPECT_EQ(number("shiftkey()"), 1);
}

// The port's origin is added to the window position, and the two halves are packed into one
// integer.
TEST_F(SystemFunctions, MouseIsPackedInStagePortCoordinates) {
    host_window_spec spec{"stage", 0, 0, 320, 200, 0, nullptr, nullptr};
    host_window *w = host_window_create(&spec);
    ASSERT_NE(w, nullptr);
    world.have_port = true;
    world.port.window = w;
    // Point takes v first, then h: the origin is 5 up and 8 to the left.
    world.port.origin = Point{-5, -8};
    host_input_set_mouse_position(20, 10);
    int x = 0, y = 0;
    // The expected values start from what the host reports, not from the 20 and 10 set above. If
    // it reports just those, h is 12 and v is 5, and mouse() gives 12 * 65536 + 5 = 786437.
    host_mouse_position(&x, &y);
    // v in the low half, h in the high half, both with the port's origin.
    EXPECT_EQ(number("mouse()"), ((x - 8) << 16) + (y - 5));
    EXPECT_EQ(number("pointx(mouse())"), x - 8);
    // The port must not keep a pointer to the window once it is destroyed.
    world.port.window = nullptr;
    host_window_destroy(w);
}

TEST_F(SystemFunctions, ClockFunctionsOnTheVirtualClock) {
    // On the virtual clock the time is moved by hand, so the tick difference can be compared
    // exactly.
    host_clock_use_virtual(true);
    host_clock_claim();
    int32_t t0 = number("tick()");
    // A tick is a sixtieth of a second, so 1000 ms make 60. The starting tick is not known, hence
    // the difference.
    host_clock_advance(1000);
    EXPECT_EQ(number("tick()") - t0, 60);
    EXPECT_EQ(number("frame()"), 4321);
    EXPECT_EQ(number("framerate()"), 3);
}

// actionframe(n) reads bit n of the movie flags the slide player's hook
// sets; only 1 and 2 name a bit.
TEST_F(SystemFunctions, ActionFrameReadsTheMovieFlags) {
    struct Row {
        int16_t flags;
        bool first, second;
    } rows[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const Row &r : rows) {
        runt_state.movie_flags = r.flags;
        ScriptValue v{};
        ASSERT_EQ(eval("actionframe(1)", &v), 0);
        // Checked here by hand because number() would accept a plain integer too.
        EXPECT_EQ(val_type(&v), VAL_LOGIC);
        EXPECT_EQ(val_int(&v) != 0, r.first) << r.flags;
        script_idle_reset();
        ASSERT_EQ(eval("actionframe(2)", &v), 0);
        EXPECT_EQ(val_int(&v) != 0, r.second) << r.flags;
        script_idle_reset();
    }
    // Both flags are set, so an implementation that used its argument as a mask would answer true
    // for 3. It has to be refused all the same.
    runt_state.movie_flags = 3;
    for (const char *bad : {"actionframe(0)", "actionframe(3)", "actionframe(-1)", "actionframe(\"1\")"}) {
        ScriptValue v{};
        EXPECT_EQ(eval(bad, &v), SERR_BAD_ARGUMENT_TYPE) << bad;
        script_idle_reset();
    }
    // The flags are in global state that SetUp does not touch, so they are put back here.
    runt_state.movie_flags = 0;
}

TEST_F(SystemFunctions, SysparamTable) {
    // Parameters 5, 6 and 7 pass on event_info 0, 1 and 2, so distinct values show that none are
    // swapped.
    g_event_info[0] = 3;
    g_event_info[1] = 777;
    g_event_info[2] = -1;
    int16_t w = 0, h = 0;
    puti_get_screen_size(&w, &h);
    // A screen of no width would make the comparison for parameter 8 say nothing.
    ASSERT_GT(w, 0);
    // 10 and 11 read the display itself: the engine runs of seams_test.cpp
    // take them through the real display code.
    const std::pair<int, int32_t> rows[] = {{1, 64}, {2, 16}, {3, 16}, {4, 200}, {5, 3},
                                            {6, 777}, {7, -1}, {8, w},  {9, h}};
    for (const auto &[n, want] : rows) EXPECT_EQ(number("sysparam(" + std::to_string(n) + ")"), want) << n;
}

TEST_F(SystemFunctions, MachineAndMemory) {
    EXPECT_EQ(text("machinetype()"), "WIN");
    EXPECT_GE(number("machinespeed()"), 386);
    EXPECT_EQ(number("heapsize()"), mem_get_zone_size());
    // The two readings are taken inside and outside the script, so they agree only while running
    // the expression leaves the free memory as it was.
    EXPECT_EQ(number("freemem()"), mem_get_free_bytes());
    EXPECT_GT(number("sysmem()"), 0);
    EXPECT_EQ(number("hasmem(1000)"), 1);
    // The largest 32-bit integer: a request that cannot be met, against the modest 1000 above.
    EXPECT_EQ(number("hasmem(2147483647)"), 0);
    EXPECT_EQ(number("isdebugging()"), 0);
}

TEST_F(SystemFunctions, VolumeSlotsAndFileExists) {
    std::string a = folder("a"), b = folder("b"), c = folder("c");
    dir.write("b/pic.bmp", "x");
    dir.write("c/pic.bmp", "x");
    // All eight searched slots first point at the empty folder a, then 2 and 5 at folders that
    // both hold pic.bmp. The search must pass slot 1 and stop at slot 2. The "before" mark shows
    // whether result() was changed.
    ASSERT_EQ(run("local i\nfor i = 1 to 8\npath(i, \"" + a + "\")\nendfor\n"
                  "path(2, \"" + b + "\")\npath(5, \"" + c + "\")\nresult(\"before\")"),
              0);
    EXPECT_EQ(text("path(2)"), b);
    EXPECT_EQ(number("fileexists(\"PIC.BMP\")"), 1) << "names are found without regard to case";
    // The path ends with the name as the script wrote it, not as it is spelled on the disk.
    EXPECT_EQ(text("result()"), b + "PIC.BMP") << "the first slot that has it";
    ASSERT_EQ(run("result(\"before\")"), 0);
    EXPECT_EQ(number("fileexists(\"none.bmp\")"), 0);
    EXPECT_EQ(text("result()"), "before") << "unchanged when not found";
    // Slot 0 is not searched.
    dir.write("only0.txt", "x");
    EXPECT_EQ(number("fileexists(\"only0.txt\")"), 0);
    // A slot and a name that do not fit one path.
    ScriptValue v;
    // 250 letters fit a Pascal string of 255 on their own, but not behind a slot's folder.
    EXPECT_EQ(eval("fileexists(\"" + std::string(250, 'n') + "\")", &v), SERR_STRING_TOO_LONG);
}

TEST_F(SystemFunctions, CopyLocalCopiesFromTheFirstSlotThatHasTheFile) {
    std::string a = folder("a"), b = folder("b");
    dir.write("b/movie.avi", "x");
    // Slot 1 exists but lacks the file, so the search has to go on to slot 3.
    ASSERT_EQ(run("path(1, \"" + a + "\")\npath(3, \"" + b + "\")"), 0);
    EXPECT_EQ(number("copylocal(\"movie.avi\", \"Local:cache:\", true, false)"), 1);
    ASSERT_EQ(g_copies.size(), 1u);
    // The file name is added to the destination folder, and only the first flag was true, hence "
    // a" alone.
    EXPECT_EQ(g_copies[0], b + "movie.avi -> Local:cache:movie.avi a");
    g_copy_result = false;
    EXPECT_EQ(number("copylocal(\"movie.avi\", \"Local:\", false, true)"), 0) << "the copy's own answer";
    EXPECT_EQ(number("copylocal(\"gone.avi\", \"Local:\", true, true)"), 0);
    // The two calls that found the file are counted; the one for gone.avi did not reach the hook.
    EXPECT_EQ(g_copies.size(), 2u) << "nothing copied for a missing file";
    ScriptValue v;
    // Each part fits 255 characters, but folder and name together make 300.
    EXPECT_EQ(eval("copylocal(\"" + std::string(200, 'm') + "\", \"" + std::string(100, 'd') + "\", true, true)", &v),
              SERR_STRING_TOO_LONG);
}

TEST_F(SystemFunctions, PreferencesWrittenAndReadBack) {
    // With a second argument the functions write, with one they read. The name and the value hold
    // " = " and a backslash with an n, characters that could be mistaken for the layout of a
    // settings file; they must come back as they went in.
    ASSERT_EQ(run("registrystring(\"statements test = name\", \"a value = 1\\nnext = 2\")\n"
                  "registrynumber(\"statements test count\", -42)"),
              0);
    EXPECT_EQ(text("registrystring(\"statements test = name\")"), "a value = 1\\nnext = 2");
    EXPECT_EQ(number("registrynumber(\"statements test count\")"), -42);
    // A missing setting is no error: it reads as empty text or as 0.
    EXPECT_EQ(text("registrystring(\"statements test missing\")"), "");
    EXPECT_EQ(number("registrynumber(\"statements test missing\")"), 0);
    // A number is not a text, and a text is not a number.
    EXPECT_EQ(text("registrystring(\"statements test count\")"), "");
    EXPECT_EQ(number("registrynumber(\"statements test = name\")"), 0);
}

TEST_F(SystemFunctions, TextDialogAndQuestionDialog) {
    // Each pushed entry answers one dialog: whether it was accepted, and the text typed.
    host_dialog_script_push(true, "Ann");
    EXPECT_EQ(text("textdialog(\"Your name?\", \"Bob\")"), "Ann");
    EXPECT_EQ(text("result()"), "OK");
    host_dialog_script_push(false, "Zed");
    // On Cancel both the typed "Zed" and the proposed "Bob" are dropped.
    EXPECT_EQ(text("textdialog(\"Your name?\", \"Bob\")"), "");
    EXPECT_EQ(text("result()"), "Cancel");
    host_dialog_script_push(true, "");
    EXPECT_EQ(text("textdialog(\"Your name?\", \"Bob\")"), "");
    EXPECT_EQ(text("result()"), "Cancel") << "an empty answer counts as Cancel";
    host_box_script_push(HOST_ANSWER_YES);
    EXPECT_EQ(number("questiondialog(\"Sure?\")"), 1);
    host_box_script_push(HOST_ANSWER_NO);
    EXPECT_EQ(number("questiondialog(\"Sure?\")"), 0);
    // Nothing left over means that each call really showed its dialog.
    EXPECT_EQ(host_dialog_script_left(), 0u);
    EXPECT_EQ(host_box_script_left(), 0u);
}

TEST_F(SystemFunctions, TextStringsBufferLines) {
    EXPECT_EQ(number("counttextstrings()"), 0);
    // Neither 0 nor 9 names an existing line, so both texts are appended; the second adds a CR and
    // nothing after it.
    ASSERT_EQ(run("addtextstring(\"a\", 0)\naddtextstring(\"\", 9)"), 0);
    // The buffer holds "a" and a CR: two lines, the second empty and past the end.
    EXPECT_EQ(number("counttextstrings()"), 2);
    EXPECT_EQ(text("indextotextstring(1)"), "a");
    ScriptValue v;
    EXPECT_EQ(eval("indextotextstring(2)", &v), SERR_NO_OBJECT);
    EXPECT_EQ(eval("indextotextstring(0)", &v), SERR_NO_OBJECT);

    ASSERT_EQ(run("cleantextfile()\naddtextstring(\"one\", 1)\naddtextstring(\"two\", 2)\naddtextstring(\"x\", 3)"), 0);
    EXPECT_EQ(number("counttextstrings()"), 3) << "a line past the end is appended";
    ASSERT_EQ(run("addtextstring(\"four\", 4)\naddtextstring(\"five\", 5)\naddtextstring(\"THREE\", 3)"), 0);
    EXPECT_EQ(number("counttextstrings()"), 5);
    EXPECT_EQ(text("indextotextstring(3)"), "THREE") << "an existing line is replaced";
    EXPECT_EQ(text("indextotextstring(5)"), "five");
    EXPECT_EQ(eval("indextotextstring(6)", &v), SERR_NO_OBJECT);
    ASSERT_EQ(run("cleantextfile()"), 0);
    EXPECT_EQ(number("counttextstrings()"), 0);
}

TEST_F(SystemFunctions, TextFilesReadAndWritten) {
    // CR LF and a lone LF each end one line, and the empty line counts: first, second, third,
    // empty, last make five.
    dir.write("in.txt", "first\r\nsecond\nthird\r\n\r\nlast");
    std::string base = folder("");
    ASSERT_EQ(run("opentextfile(\"" + base + "in.txt\")"), 0);
    EXPECT_EQ(number("counttextstrings()"), 5);
    EXPECT_EQ(text("indextotextstring(2)"), "second");
    EXPECT_EQ(text("indextotextstring(4)"), "");
    EXPECT_EQ(text("indextotextstring(5)"), "last");

    // A missing file changes nothing and is no error.
    ASSERT_EQ(run("opentextfile(\"" + base + "missing.txt\")"), 0);
    EXPECT_EQ(number("counttextstrings()"), 5);

    dir.write("out.txt", "old contents");
    ASSERT_EQ(run("addtextstring(\"2nd\", 2)\nsavetextfile(\"" + base + "out.txt\")"), 0);
    // The lines are written with CR LF, also the second, which came in with a lone LF. The last
    // line gets no ending, as it had none.
    EXPECT_EQ(dir.read("out.txt"), "first\r\n2nd\r\nthird\r\n\r\nlast");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt.new")) << "the temporary file was renamed";

    // A write that fails (the user answers Abort) leaves the old file whole
    // and no temporary file behind.
    host_fio_fail_next(1, HOST_FIO_FAULT_NOSPACE, HOST_FIO_WRITES);
    host_box_script_push(HOST_ANSWER_ABORT);
    // The run still returns 0: a failed save is reported to the user in a box, not to the script
    // as an error.
    ASSERT_EQ(run("addtextstring(\"lost\", 1)\nsavetextfile(\"" + base + "out.txt\")"), 0);
    // A count of 0 switches the fault off again before later files are written.
    host_fio_fail_next(0, HOST_FIO_FAULT_EIO, HOST_FIO_BOTH);
    EXPECT_EQ(host_box_script_left(), 0u) << "the failed write was reported";
    EXPECT_EQ(dir.read("out.txt"), "first\r\n2nd\r\nthird\r\n\r\nlast");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt.new"));

    // An empty path asks with the dialogs: the save dialog's choice is
    // written, and a cancelled open dialog changes nothing.
    PStr255 picked, none = {0};
    puti_pstring_from_cstring((base + "picked.txt").c_str(), picked);
    // The answers are used in order: the save dialog gets the picked path, the open dialog the
    // empty string, which stands for Cancel.
    puti_file_dialog_script_push(picked);
    puti_file_dialog_script_push(none);
    // The buffer is emptied between saving and opening, so a count of 0 afterwards shows that the
    // cancelled dialog loaded nothing.
    ASSERT_EQ(run("cleantextfile()\naddtextstring(\"picked\", 1)\nsavetextfile(\"\")\n"
                  "cleantextfile()\nopentextfile(\"\")"),
              0);
    EXPECT_EQ(puti_file_dialog_script_left(), 0) << "both dialogs were shown";
    EXPECT_EQ(dir.read("picked.txt"), "picked");
    EXPECT_EQ(number("counttextstrings()"), 0);
    puti_file_dialog_script_push(picked);
    ASSERT_EQ(run("opentextfile(\"\")"), 0);
    EXPECT_EQ(text("indextotextstring(1)"), "picked");
}

TEST_F(SystemFunctions, StringWidthMatchesTheTextRenderer) {
    PStr255 font, hello, wide;
    puti_pstring_from_cstring("Arial", font);
    puti_pstring_from_cstring("Hello", hello);
    puti_pstring_from_cstring("Hello, wide world", wide);
    int32_t w12 = number("stringwidth(\"Hello\", \"Arial\", 12)");
    EXPECT_GT(w12, 0);
    EXPECT_EQ(w12, puti_text_width(font, 12, hello));
    // The limit is one and a half times the width, since rounding can keep doubled text from being
    // exactly twice as wide.
    EXPECT_GT(number("stringwidth(\"Hello\", \"Arial\", 24)"), w12 + w12 / 2) << "twice the size, about twice the width";
    EXPECT_GT(number("stringwidth(\"Hello, wide world\", \"Arial\", 12)"), w12);
    EXPECT_EQ(number("stringwidth(\"\", \"Arial\", 12)"), 0);

    // With a stage window the port takes the font and keeps it, and the
    // drawing layer measures the same width.
    TestPort stage(HOST_PIXEL_XRGB8888, 60, 200);
    g_stage = stage;
    coma_reset_ops();
    coma_engine.stage_port = [] { return g_stage; };
    // Measuring through the stage must agree with the result obtained without one.
    EXPECT_EQ(number("stringwidth(\"Hello\", \"Arial\", 12)"), w12);
    EXPECT_EQ(text_of(stage->font_name), "Arial");
    EXPECT_EQ(stage->font_size, 12);
    // The call sets the port's font, so it must run before the port is measured.
    const int32_t courier = number("stringwidth(\"Hello\", \"Courier\", 10)");
    EXPECT_EQ(courier, pdra_string_width(stage, hello));
    EXPECT_EQ(text_of(stage->font_name), "Courier");
    g_stage = nullptr;
}

// Finds the box around all pixels that are no longer white and compares it with the point, the
// measured width and the baseline.
TEST_F(SystemFunctions, DrawStringDrawsOnTheStageInTheMeasuredWidth) {
    TestPort stage(HOST_PIXEL_XRGB8888, 60, 200);
    g_stage = stage;
    coma_reset_ops();
    coma_engine.stage_port = [] { return g_stage; };
    Rect all{0, 0, 60, 200};
    // A plain white ground, so a pixel that differs was touched by the text, smoothed edges
    // included.
    pdra_fill_rect_color(stage, &all, 0xFFFFFF);
    const uint32_t white = white_of(HOST_PIXEL_XRGB8888);
    int32_t width = number("stringwidth(\"Hello\", \"Arial\", 14)");
    ASSERT_GT(width, 0);
    // The point packs h in the high half and v (the baseline) in the low.
    ASSERT_EQ(run("drawstring(\"Hello\", 10 * 65536 + 40, \"Arial\", 14)"), 0);
    // The box starts inside out, so the first inked pixel sets all four sides.
    int inked = 0, left = 200, right = -1, top = 60, bottom = -1;
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 200; x++)
            if (stage.at(x, y) != white) {
                inked++;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GT(inked, 40) << "the text was drawn";
    // The point was h = 10, v = 40: the ink must lie between column 10 and 10 plus the width.
    // Below, one row past the baseline is allowed, and 20 rows above it are enough for size 14.
    EXPECT_GE(left, 10);
    EXPECT_LE(right, 10 + width);
    EXPECT_LE(bottom, 41) << "above the baseline (no descenders in Hello)";
    EXPECT_GE(top, 40 - 20);
    // blackscreen fills the whole port with the foreground.
    ASSERT_EQ(run("blackscreen()"), 0);
    // Two opposite corners and the middle show that the fill covers the whole 200 by 60 port and
    // not just the text's area.
    EXPECT_EQ(stage.at(0, 0), 0u);
    EXPECT_EQ(stage.at(199, 59), 0u);
    EXPECT_EQ(stage.at(100, 30), 0u);
    g_stage = nullptr;
}

TEST_F(SystemFunctions, SettingsGetters) {
    ASSERT_EQ(run("wavevolume(4)"), 0);
    int32_t v = number("wavevolume()");
    // Machines without sound cannot hold a level, so 0 is accepted as well.
    EXPECT_TRUE(v == 4 || v == 0) << "the level set, or 0 without sound: " << v;
    EXPECT_EQ(number("doublebuffer()"), 0);
    EXPECT_EQ(number("singlebuffer()"), 0);
    EXPECT_EQ(number("keyaborts()"), 0);
}
