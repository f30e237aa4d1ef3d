// The engine main on a headless host with the virtual clock: start-up and
// shutdown order, boot files opened from the command line or through the
// dialog, boot() and idle(), the loop that waits a tick when idle, events
// reaching the boot script, the error box, restarts, permanents.
#include "engine_fixture.h"

#include <atomic>
#include <thread>

#include "../../support/eventually.h"
#include "platform/prim.h"
#include "platform/virt.h"
#include "sound_encode.h"
#include "object_writer.h"
#include "puppet_writer.h"
#include "track_writer.h"
#include "platform/wave.h"
#include "world/pupp.h"
#include "world/soun.h"
#include "world/world_install.h"

namespace {

int g_scene_shown;
bool g_scene_waits;

const char k_counting_boot[] =
    "code boot()\n"
    "message(\"boot\")\n"
    "endcode\n"
    "code idle()\n"
    "message(\"idle\")\n"
    "endcode\n";

TEST_F(Engine, StartUpBootAndShutdownRunInOrder) {
    post_open(boot_file("t.boot", k_counting_boot));
    run();
    const std::vector<std::string> want = {
        // start-up
        "memory", "main window", "utilities", "depth mask", "boot path", "read-ahead", "cursors",
        "colour transforms", "stage window", "message window", "debugger window", "sound", "disk cache",
        "script core", "script menus", "script cache",
        // opening the boot file
        "caption", "variables", "stage view start", "plug-ins load", "walks clear", "state", "boot open",
        // closing it
        "network close", "close messages", "dispose objects", "walks stop", "plug-ins unload", "file lists free",
        "text buffer free", "stage view stop", "variables close", "boot close",
        // shutdown, the way back
        "close files", "script menus free", "text slots free", "script cache free", "disk cache free",
        "message window free", "sound stop", "debugger free", "full screen leave", "cursors release",
        "window positions", "message window close", "debugger window close", "stage window close",
        "read-ahead free", "colour transforms free", "menu bar free", "depth mask free", "main window close"};
    EXPECT_EQ(g_steps, want);
    // The first idle pass delivers boot() and then idle().
    ASSERT_GE(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0], "boot");
    EXPECT_EQ(g_messages[1], "idle");
    EXPECT_EQ(count("boot"), 1);
    EXPECT_TRUE(log_lines().empty()) << log_lines()[0];  // no note, no dialog
    EXPECT_EQ(runt_boot_file, nullptr);
    EXPECT_EQ(runt_stage_port, nullptr);
}

TEST_F(Engine, TheLoopWaitsForTheNextTickWhenNothingHappens) {
    post_open(boot_file("t.boot", k_counting_boot));
    const uint64_t start = host_clock_ms();
    run("wait 1000\nquit\n");
    const uint64_t elapsed = host_clock_ms() - start;
    ASSERT_GE(elapsed, 1000u);
    // One idle() per tick of virtual time, give or take the first and the
    // last: a loop that spun would never let the clock move, one that slept
    // longer would miss ticks.
    const double ticks = static_cast<double>(elapsed) * 60.0 / 1000.0;
    EXPECT_GE(count("idle"), static_cast<long>(ticks) - 2);
    EXPECT_LE(count("idle"), static_cast<long>(ticks) + 3);
    EXPECT_LE(main_pass_count(), static_cast<long>(ticks) + 6);
}

// The waits of an input script are played out whole, also those after its
// last command: every tick of them gives the title one idle(), and tick()
// moves on with them, before the run ends.
TEST_F(Engine, EveryWaitOfTheInputIsPlayedOutAnIdleATick) {
    const struct {
        const char *input;
        int ms;  // the script's length
    } cases[] = {
        {"wait 3000\n", 3000},
        {"wait 200\nkey press A\nwait 3000\n", 3200},
        {"wait 1000\nkey press A\nwait 500\nwait 500\n", 2000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        g_messages.clear();
        post_open(boot_file("t.boot",
                            "code boot()\nglobal first\nfirst = tick()\nendcode\n"
                            "code idle()\nglobal first\nmessage(numtostring(tick() - first))\nendcode\n"));
        const uint64_t start = host_clock_ms();
        run(c.input);
        EXPECT_GE(host_clock_ms() - start, static_cast<uint64_t>(c.ms)) << "the run lasted the script";
        const long ticks = c.ms * 60L / 1000;
        EXPECT_GE(static_cast<long>(g_messages.size()), ticks - 2);
        EXPECT_LE(static_cast<long>(g_messages.size()), ticks + 3);
        ASSERT_FALSE(g_messages.empty());
        EXPECT_GE(std::stol(g_messages.back()), ticks - 2) << "the last idle's tick";
    }
}

TEST_F(Engine, PostedEventsCutTheWaitShort) {
    // Events due between ticks are handled on the pass they arrive at, not
    // a tick later: twenty keys 5 ms apart all arrive within 100 ms.
    post_open(boot_file("t.boot", "code keydown(k)\nmessage(\"key \" @ k)\nendcode\n"));
    std::string input = "wait 200\n";
    for (int i = 0; i < 20; i++) input += "key press A\nwait 5\n";
    const uint64_t start = host_clock_ms();
    run(input);
    EXPECT_EQ(count("key a"), 20);
    EXPECT_LE(host_clock_ms() - start, 360u);
}

// Posts input to the stage window once the title is open.
std::vector<host_event> g_stage_input;
int32_t g_packed;
void post_stage_input() {
    for (host_event e : g_stage_input) {
        e.window = runt_stage_port->window;
        host_post_event(&e);
    }
}

TEST_F(Engine, ClicksKeysAndMenuChoicesReachTheBootScript) {
    // Window point (v 10, h 20) is stage point (v 10 + the vertical offset,
    // h 20 + the horizontal one), packed as h x 65536 + v.
    post_open(boot_file("t.boot",
                        "code mousedown(at)\nmessage(\"down \" @ numtostring(at))\nendcode\n"
                        "code mouseup(at)\nmessage(\"up \" @ numtostring(at))\nendcode\n"
                        "code keydown(k)\nmessage(\"key [\" @ k @ \"]\")\nendcode\n",
                        "code menuselect(item)\nmessage(\"menu [\" @ item @ \"]\")\nendcode\n"));
    g_stage_input.clear();
    host_event e{};
    e.type = HOST_EVENT_MOUSE_DOWN;
    e.button = HOST_BUTTON_LEFT;
    e.x = 20;
    e.y = 10;
    g_stage_input.push_back(e);
    e.type = HOST_EVENT_MOUSE_UP;
    g_stage_input.push_back(e);
    host_event k{};
    k.type = HOST_EVENT_KEY_DOWN;
    k.key = '\'';
    k.mods = HOST_MOD_SHIFT;  // the double-quote character
    g_stage_input.push_back(k);
    k.type = HOST_EVENT_KEY_UP;
    g_stage_input.push_back(k);
    main_hooks.plugins_load = [] {
        post_stage_input();
        g_packed = prim_point_to_long(Point{static_cast<int16_t>(10 + runt_state.offset_v),
                                            static_cast<int16_t>(20 + runt_state.offset_h)});
        // A script menu item whose text holds a double quote.
        main_hooks.menu_item_of_command = [](int32_t id, uint8_t *text) -> int16_t {
            if (id != 77) return SERR_NO_OBJECT;
            std::memcpy(text, "\x09" "Say \"hi\"!", 10);
            return 0;
        };
        pevt_post_id_event(nullptr, EVT_MENU_COMMAND, 77, 0);
        pevt_post_id_event(nullptr, EVT_MENU_COMMAND, 78, 0);  // no such item: nothing is sent
    };
    g_packed = -1;
    run("wait 300\n");
    ASSERT_NE(g_packed, -1);
    EXPECT_EQ(count("down " + std::to_string(g_packed)), 1);
    EXPECT_EQ(count("up " + std::to_string(g_packed)), 1);
    EXPECT_EQ(count("key [\"]"), 1);
    EXPECT_EQ(count("menu [Say \"hi\"!]"), 1);
    EXPECT_FALSE(runt_error_pending());
}

// Where the stage window lies and what its stage corners are, noted once
// the title is open; the corners are then clicked through the frame, as the
// system gives clicks.
struct StageCheck {
    bool inside = false;
    std::string where;
    std::vector<int32_t> packed;
};
StageCheck g_stage_check;

void check_stage_and_click_corners() {
    StageCheck &c = g_stage_check;
    host_window *w = runt_stage_port->window, *client = pwin_client_parent(), *frame = pwin_frame();
    // The whole stage window, decorations included, in the frame's pixels.
    int x = 0, y = 0, cw = 0, ch = 0;
    host_window_to_root(w, &x, &y);
    host_window_size(w, &cw, &ch);
    const host_window_insets in = host_window_decor_insets(host_window_flags(w));
    const int left = x - in.left, top = y - in.top, right = x + cw + in.right, bottom = y + ch + in.bottom;
    // The frame's drawing area: the MDI client, between the menu bar and the status bar.
    int ax = 0, ay = 0, aw = 0, ah = 0;
    host_window_to_root(client, &ax, &ay);
    host_window_size(client, &aw, &ah);
    c.inside = left >= ax && top >= ay && right <= ax + aw && bottom <= ay + ah;
    c.where = "window " + std::to_string(left) + "," + std::to_string(top) + " - " + std::to_string(right) + "," +
              std::to_string(bottom) + " in area " + std::to_string(ax) + "," + std::to_string(ay) + " - " +
              std::to_string(ax + aw) + "," + std::to_string(ay + ah);
    const int sw = runt_state.width, sh = runt_state.height;
    const int corners[4][2] = {{0, 0}, {0, sw - 1}, {sh - 1, 0}, {sh - 1, sw - 1}};   // v, h
    for (const auto &corner : corners) {
        int px = corner[1] - runt_state.offset_h, py = corner[0] - runt_state.offset_v;   // client pixels
        host_window_to_root(w, &px, &py);
        host_event e{};
        e.window = frame;
        e.button = HOST_BUTTON_LEFT;
        e.x = px;
        e.y = py;
        e.type = HOST_EVENT_MOUSE_DOWN;
        host_post_event(&e);
        e.type = HOST_EVENT_MOUSE_UP;
        host_post_event(&e);
        c.packed.push_back(corner[1] * 65536 + corner[0]);
    }
}

// The stage window takes its size and place from the display format (the
// maximised frame's drawing area), on the screen the run finds and on a
// smaller one: the whole window shows inside the frame, and a click at each
// corner of the stage reaches mousedown with that corner's point.
TEST_F(Engine, TheStageWindowShowsWhollyInTheFrameAndTakesClicksAtItsCorners) {
    const char *was = std::getenv("HOST_SCREEN");
    const std::string saved = was ? was : "";
    for (const char *screen : {"", "800x600"}) {
        SCOPED_TRACE(*screen ? screen : "the default screen");
        if (*screen) setenv("HOST_SCREEN", screen, 1);
        else unsetenv("HOST_SCREEN");
        g_messages.clear();
        g_stage_check = StageCheck{};
        post_open(boot_file("corners.boot", "code mousedown(at)\nmessage(\"down \" @ numtostring(at))\nendcode\n"));
        main_hooks.plugins_load = check_stage_and_click_corners;
        run("wait 300\n");
        EXPECT_TRUE(g_stage_check.inside) << g_stage_check.where;
        ASSERT_EQ(g_stage_check.packed.size(), 4u);
        for (int32_t p : g_stage_check.packed) EXPECT_EQ(count("down " + std::to_string(p)), 1) << p;
    }
    if (was) setenv("HOST_SCREEN", saved.c_str(), 1);
    else unsetenv("HOST_SCREEN");
}

TEST_F(Engine, AMenuTheScriptBuiltIsChosenByItsShortcutAndQuitEndsTheRun) {
    post_open(boot_file("t.boot",
                        "code boot()\n"
                        "clearmenus()\n"
                        "createmenu(\"Demo\")\n"
                        "appenditem(\"Demo\", \"Say \" @ stringtoascii(34) @ \"hi\" @ stringtoascii(34))\n"
                        "appenditem(\"Demo\", \"Quit\")\n"
                        "cmdkeyitem(\"Demo\", \"Say \" @ stringtoascii(34) @ \"hi\" @ stringtoascii(34), \"S\")\n"
                        "cmdkeyitem(\"Demo\", \"Quit\", \"Q\")\n"
                        "drawmenus()\n"
                        "endcode\n"
                        "code menuselect(item)\n"
                        "message(\"menu [\" @ item @ \"]\")\n"
                        "if item = \"Quit\"\n"
                        "quit()\n"
                        "endif\n"
                        "endcode\n"));
    run("wait 300\nkey press S ctrl\nwait 300\nkey press Q ctrl\nwait 3000\nkey press A\n");
    EXPECT_EQ(g_messages, (std::vector<std::string>{"menu [Say \"hi\"]", "menu [Quit]"}));
    EXPECT_NE(host_input_next_script_time(), 0u);  // quit() ended the run before the last key
    EXPECT_EQ(steps("boot close"), 1);
    EXPECT_TRUE(log_lines().empty());
}

// Two items of different menus share Ctrl+K: one press chooses both, in
// the order of the bar; a press of Ctrl+J, which only one item has, one.
TEST_F(Engine, AShortcutSharedByTwoItemsChoosesBothInOrder) {
    post_open(boot_file("t.boot",
                        "code boot()\n"
                        "clearmenus()\n"
                        "createmenu(\"Game\")\n"
                        "appenditem(\"Game\", \"Keep\")\n"
                        "appenditem(\"Game\", \"Jump\")\n"
                        "createmenu(\"Edit\")\n"
                        "appenditem(\"Edit\", \"Cut\")\n"
                        "appenditem(\"Edit\", \"Kill\")\n"
                        "cmdkeyitem(\"Edit\", \"Kill\", \"k\")\n"
                        "cmdkeyitem(\"Game\", \"Keep\", \"K\")\n"
                        "cmdkeyitem(\"Game\", \"Jump\", \"J\")\n"
                        "drawmenus()\n"
                        "endcode\n"
                        "code menuselect(item)\n"
                        "message(\"menu [\" @ item @ \"]\")\n"
                        "endcode\n"));
    run("wait 300\nkey press K ctrl\nwait 300\nkey press J ctrl\nwait 300\n");
    EXPECT_EQ(g_messages, (std::vector<std::string>{"menu [Keep]", "menu [Kill]", "menu [Jump]"}));
    EXPECT_TRUE(log_lines().empty()) << log_lines()[0];
}

TEST_F(Engine, AnErrorInBootHoldsIdleUntilTheBoxAndNoQuits) {
    post_open(boot_file("t.boot",
                        "code boot()\nmessage(\"boot\")\nerror()\nendcode\n"
                        "code idle()\nmessage(\"idle\")\nendcode\n"));
    run("box no\nwait 2000\nmouse move 1 1\n");
    // boot() failed: that pass sent no idle(); the next pass showed the box,
    // sent idle() and, "No" having set the quit flag, was the last one.
    EXPECT_EQ(g_messages, (std::vector<std::string>{"boot", "idle"}));
    EXPECT_TRUE(logged("A scripting error has occured.  Choose \"Yes\" to try ignoring the error, or \"No\" to "
                       "quit.  [Runtime user error.]"))
        << (log_lines().empty() ? "" : log_lines()[0]);
    EXPECT_EQ(steps("boot close"), 1);
}

TEST_F(Engine, AnErrorAnsweredYesGoesOn) {
    post_open(boot_file("t.boot",
                        "code boot()\nmessage(\"boot\")\nerror()\nendcode\n"
                        "code idle()\nmessage(\"idle\")\nendcode\n"));
    run("box yes\nwait 100\nmouse move 1 1\n");
    ASSERT_GE(g_messages.size(), 3u);
    EXPECT_EQ(g_messages[0], "boot");
    EXPECT_EQ(g_messages[1], "idle");
    EXPECT_EQ(log_lines().size(), 1u);
    EXPECT_EQ(steps("boot open"), 1);
}

TEST_F(Engine, TheCommandLineFileComesBeforeTheDefaultAndAnyDialog) {
    // The test program's folder has no bootfile.boot; with the file named
    // on the command line no note and no dialog appear.
    post_open(boot_file("named.boot", "code boot()\nmessage(\"named\")\nendcode\n"));
    run();
    EXPECT_EQ(count("named"), 1);
    for (const std::string &l : log_lines()) ADD_FAILURE() << l;
    EXPECT_EQ(puti_file_dialog_script_left(), 0);
}

TEST_F(Engine, WithoutABootFileTheNoteAndTheDialogAskAndCancelEndsTheEngine) {
    run("box ok\ndialog cancel\n");
    EXPECT_TRUE(logged("Can't find the default bootfile. Please locate the bootfile you want to open:"));
    EXPECT_EQ(steps("boot open"), 0);
    EXPECT_EQ(steps("main window close"), 1);  // a normal shutdown
}

TEST_F(Engine, AnInvalidBootFileSendsTheUserBackToTheDialog) {
    struct Case {
        const char *what;
        std::vector<uint8_t> header;
    };
    std::vector<uint8_t> short_header = title_boot_header(16, 640, 480);
    short_header.resize(20);
    std::vector<uint8_t> wrong_kind = title_boot_header(16, 640, 480);
    wrong_kind[4] = 'X';
    const Case cases[] = {
        {"header of 20 bytes", short_header},
        {"width 0", title_boot_header(16, 0, 480)},
        {"height 4097", title_boot_header(16, 640, 4097)},
        {"negative width", title_boot_header(16, -640, 480)},
        {"wrong kind", wrong_kind},
    };
    const std::string good = boot_file("good.boot", "code boot()\nmessage(\"good\")\nendcode\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_messages.clear();
        host_log_clear();
        const std::string bad = boot_file("bad.boot", "", "", c.header);
        post_open(bad);
        run("box ok\ndialog ok " + good + "\n");
        // Named on the command line: the note names it (compared without
        // blanks, as the note is wrapped into lines wherever they fall).
        auto squeezed = [](std::string t) {
            std::string out;
            for (size_t i = 0; i < t.size(); ++i) {
                if (t.compare(i, 2, "\\n") == 0) {
                    ++i;
                    continue;
                }
                if (t[i] != ' ' && t[i] != '\n') out += t[i];
            }
            return out;
        };
        const std::string want = squeezed("The bootfile isn't valid: \"" + bad +
                                          "\": it is not a Storyloom boot file. Please choose another bootfile to open:");
        bool found = false;
        for (const std::string &l : log_lines()) found = found || squeezed(l).find(want) != std::string::npos;
        EXPECT_TRUE(found) << want;
        EXPECT_EQ(count("good"), 1);
        pevt_stop_event_thread();
        pevt_reset_queue();
        host_input_reset();
        pevt_start_event_thread();
    }
    // A depth other than 16 or 32 is taken as 16.
    g_messages.clear();
    post_open(boot_file("deep.boot", "code boot()\nmessage(\"deep\")\nendcode\n", "", title_boot_header(24, 64, 48)));
    main_hooks.walks_clear = [] { g_messages.push_back("depth " + std::to_string(runt_state.depth)); };
    run();
    EXPECT_EQ(count("depth 16"), 1);
}

TEST_F(Engine, MessageEventsOpenQuitNewAndBadText) {
    // A native path of an existing file becomes its volume path.
    dir.write("kettle.boot", "k");
    const std::string kettle = dir / "kettle.boot";
    PStringBuffer volume;
    wins_native_to_volume(kettle.c_str(), volume);
    const std::string kettle_volume(reinterpret_cast<const char *>(volume + 1), volume[0]);
    struct Case {
        std::string text;
        int16_t quit_flag;
        std::string boot_path;  // "" when unchanged
        std::string note;       // "" when none
    } cases[] = {
        {"new", 0, "", ""},
        {"quit", 1, "", ""},
        {"QUIT", 1, "", ""},
        {"open \"" + kettle + "\"", 2, kettle_volume, ""},
        {"open \"Disc:Titles:Kettle.BOOT\"", 2, "Disc:Titles:Kettle.BOOT", ""},
        {"open \"/home/me/notes.txt\"", 0, "", ""},
        {"quit now", 0, "", "Command line error: 'quit now"},
        {"new 3", 0, "", "Command line error: 'new 3"},
        {"open \"a.boot\" \"b.boot\"", 0, "", "Command line error: 'open \"a.boot\" \"b.boot\""},
        {"open 12", 0, "", "Command line error: 'open 12"},
        {"frobnicate", 0, "", "Command line error: 'frobnicate"},
        {"", 0, "", "Command line error: '"},
    };
    std::string answers;
    for (const Case &c : cases)
        if (!c.note.empty()) answers += "box ok\n";
    ASSERT_EQ(host_input_load_script_text(answers.c_str()), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        host_log_clear();
        runt_quit_flag = 0;
        std::memcpy(runt_boot_path, "\x05" "x.boo", 6);
        PStringBuffer text;
        text[0] = static_cast<uint8_t>(c.text.size());
        std::memcpy(text + 1, c.text.data(), c.text.size());
        main_handle_message_event(text);
        EXPECT_EQ(runt_quit_flag, c.quit_flag);
        const std::string path(reinterpret_cast<const char *>(runt_boot_path + 1), runt_boot_path[0]);
        EXPECT_EQ(path, c.boot_path.empty() ? "x.boo" : c.boot_path);
        if (c.note.empty())
            EXPECT_EQ(host_log_count(), 0u);
        else
            EXPECT_TRUE(logged(c.note));
    }
    runt_quit_flag = 0;
}

TEST_F(Engine, AnOpenMessageRestartsWithThatTitle) {
    static std::string s_other;
    s_other = boot_file("other.boot", "code boot()\nmessage(\"other\")\nendcode\n");
    post_open(boot_file("first.boot", "code boot()\nmessage(\"first\")\nendcode\n"));
    main_hooks.plugins_load = [] {
        main_hooks.plugins_load = nullptr;
        post_open(s_other);
    };
    run();
    EXPECT_EQ(g_messages, (std::vector<std::string>{"first", "other"}));
    EXPECT_EQ(steps("boot open"), 2);
    EXPECT_EQ(steps("boot close"), 2);

    // A quit message ends the run at once, before the input it had left.
    g_messages.clear();
    g_steps.clear();
    pevt_stop_event_thread();
    pevt_reset_queue();
    pevt_start_event_thread();
    post_open(s_other);
    main_hooks.plugins_load = [] { post_text("quit"); };
    run("wait 5000\nkey press A\n");
    EXPECT_EQ(steps("boot open"), 1);
    EXPECT_EQ(count("other"), 1);
    EXPECT_NE(host_input_next_script_time(), 0u);  // the key never came
}

TEST_F(Engine, RebootOpensTheBootFileAgainAndPermanentsPersist) {
    const std::string path = boot_file("counter.boot",
                                       "code boot()\n"
                                       "permanent runs\n"
                                       "runs = runs + 1\n"
                                       "message(\"run \" @ numtostring(runs))\n"
                                       "if runs < 3\n"
                                       "reboot()\n"
                                       "endif\n"
                                       "endcode\n");
    post_open(path);
    run();
    EXPECT_EQ(g_messages, (std::vector<std::string>{"run 1", "run 2", "run 3"}));
    EXPECT_EQ(steps("boot open"), 3);
    // A later run of the same file goes on counting, also from a read-only
    // copy, which the engine makes writable.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    g_messages.clear();
    post_open(path);
    run();
    EXPECT_EQ(g_messages, std::vector<std::string>{"run 4"});
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
}

// The end of a title closes its sound tracks (a looping sound still
// playing), so the title opened again starts with none and no track file
// stays open.
// The sound of 4096 samples every track test plays.
std::vector<uint8_t> hum_sound() {
    std::vector<int16_t> hum(4096, 1024);
    return sound_encode(hum.data(), hum.size(), 44100, WAVE_CODING_DELTA);
}

// The world installed again (the fixture clears the object kinds' steps
// after each test) and the track file fx.trak with the one sound "hum".
void world_with_track_fx(const TempDir &dir) {
    main_install_subsystems();
    world_install_services();
    TrackFileSpec fx;
    fx.name = "FX";
    fx.sounds.push_back({"hum", hum_sound(), false});
    std::vector<std::vector<uint8_t>> res;
    std::string error;
    ASSERT_TRUE(title_build_track_file(fx, &res, &error)) << error;
    ASSERT_TRUE(title_write_star_file(dir / "fx.trak", fourcc("TRAK"), fourcc("S5RT"), res, &error)) << error;
}

TEST_F(Engine, TheEndOfATitleClosesItsSoundTracks) {
    world_with_track_fx(dir);
    post_open(boot_file("tracks.boot", "code boot()\n"
                                       "permanent runs\n"
                                       "runs = runs + 1\n"
                                       "message(numtostring(counttracks()))\n"
                                       "opentrackfile(\"fx\")\n"
                                       "soundloop(\"hum\", true)\n"
                                       "singlesound(\"hum\")\n"
                                       "message(numtostring(counttracks()) @ \" \" @ currentsound(3))\n"
                                       "if runs < 2\n"
                                       "reboot()\n"
                                       "endif\n"
                                       "endcode\n"));
    run();
    EXPECT_EQ(g_messages, (std::vector<std::string>{"0", "1 hum", "0", "1 hum"}));
    VirtualFile *f = nullptr;
    for (virt_get_first_file(&f); f; f = f->next_open) {
        const std::string path(reinterpret_cast<const char *>(f->star.path + 1), f->star.path[0]);
        EXPECT_TRUE(f->closed || path.find("fx.trak") == std::string::npos) << path;
    }
}

// A title that ends with a sound track and a puppet open: the puppet hears
// closepuppet() while its track is still there (the close messages all come
// before any object is disposed), then every object is disposed, the track
// before the puppet, and no file of the title stays open.
TEST_F(Engine, TheEndOfATitleWithATrackAndAPuppetOpenClosesThemInOrder) {
    world_with_track_fx(dir);
    std::string error;
    PuppetFileSpec kim;
    kim.name = "Kim";
    kim.width = 640;
    kim.height = 360;
    std::vector<uint8_t> talk;
    ASSERT_TRUE(title_compile(cr_lines("code closepuppet()\n"
                                       "message(\"closepuppet \" @ currentpuppet() @ \" \" @ "
                                       "numtostring(counttracks()))\n"
                                       "soundloop(\"hum\", true)\n"
                                       "singlesound(\"hum\")\n"
                                       "endcode\n"),
                              &talk, &error))
        << error;
    kim.scripts = {{"talk", talk}};
    kim.pages[0].layers[0] = {title_placeholder_sprite()};
    PuppetPoseSpec rest;
    rest.name = "rest";
    rest.sound = hum_sound();
    rest.frames.resize(1);
    rest.frames[0].picture[0] = 0;
    kim.poses = {rest};
    std::vector<std::vector<uint8_t>> res;
    ASSERT_TRUE(title_build_puppet_file(kim, &res, &error)) << error;
    ASSERT_TRUE(title_write_star_file(dir / "kim.pupp", fourcc("PUPP"), fourcc("S5RT"), res, &error)) << error;
    // The disposal steps as the world installed them, noted as they run.
    static std::vector<std::string> disposed;
    disposed.clear();
    runt_set_dispose_step(RUNT_TRACKS, [] {
        disposed.push_back("tracks " + std::to_string(soun_track_count()));
        soun_close_all_tracks();
    });
    runt_set_dispose_step(RUNT_PUPPET, [] {
        disposed.push_back(std::string("puppet ") + (pupp_open_file() ? "open" : "none") +
                           (wave_effects_done() ? ", quiet" : ", a sound playing"));
        pupp_end_title();
    });
    post_open(boot_file("both.boot", "code boot()\n"
                                     "opentrackfile(\"fx\")\n"
                                     "openpuppetfile(\"kim\")\n"
                                     "message(\"open \" @ currentpuppet() @ \" \" @ numtostring(counttracks()))\n"
                                     "endcode\n"));
    run();
    EXPECT_EQ(g_messages, (std::vector<std::string>{"open Kim 1", "closepuppet Kim 1"}));
    // The looping sound closepuppet() started ended with its track.
    EXPECT_EQ(disposed, (std::vector<std::string>{"tracks 1", "puppet open, quiet"}));
    const auto at = [](const char *step) { return std::find(g_steps.begin(), g_steps.end(), step) - g_steps.begin(); };
    EXPECT_LT(at("close messages"), at("dispose objects"));
    EXPECT_EQ(pupp_open_file(), nullptr);
    EXPECT_EQ(soun_track_count(), 0);
    VirtualFile *f = nullptr;
    for (virt_get_first_file(&f); f; f = f->next_open) {
        const std::string path(reinterpret_cast<const char *>(f->star.path + 1), f->star.path[0]);
        EXPECT_TRUE(f->closed || (path.find("fx.trak") == std::string::npos &&
                                  path.find("kim.pupp") == std::string::npos))
            << path;
    }
}

TEST_F(Engine, NullEventsFollowThirtyQuietTicksWhileADocumentWindowShows) {
    g_scene_shown = 0;
    post_open(boot_file("t.boot", ""));
    rave_services.ensure_scene_shown = [] { g_scene_shown++; };
    main_hooks.plugins_load = [] { g_scene_shown = 0; };
    run("wait 1000\nquit\n");
    // After 30 quiet ticks, every idle pass of the remaining 30 sends one.
    EXPECT_GE(g_scene_shown, 25);
    EXPECT_LE(g_scene_shown, 35);

    // With the stage window hidden by its close box, none is sent.
    g_scene_shown = 0;
    pevt_stop_event_thread();
    pevt_reset_queue();
    pevt_start_event_thread();
    post_open(boot_file("t2.boot", ""));
    main_hooks.plugins_load = [] {
        g_scene_shown = 0;
        pevt_post_kind_event(runt_stage_port, EVT_CLOSE_BOX, 0);
    };
    run("wait 1000\nquit\n");
    EXPECT_EQ(g_scene_shown, 0);
}

// A title with nothing that runs by itself (no idle() in its boot chain, no
// sound, no scene waiting to be shown) lets the loop wait for input alone:
// a few passes over seconds, and every key still reaches the title at its
// own time. Each thing that runs by itself brings back a pass a tick.
TEST_F(Engine, TheLoopTicksOnlyWhileSomethingRunsByItself) {
    const struct {
        const char *what;
        const char *boot;
        const char *post;
        bool scene_waits;
        bool ticks;
    } cases[] = {
        {"nothing runs by itself", "code boot()\nendcode\n", "", false, false},
        {"idle() in the post script", "code boot()\nendcode\n", "code idle()\nmessage(\"idle\")\nendcode\n", false,
         true},
        {"a looping sound", "code boot()\nopentrackfile(\"fx\")\nsoundloop(\"hum\", true)\nsinglesound(\"hum\")\nendcode\n",
         "", false, true},
        {"a scene waiting to be shown", "code boot()\nendcode\n", "", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        world_with_track_fx(dir);
        g_messages.clear();
        g_scene_waits = c.scene_waits;
        rave_services.scene_show_pending = [] { return g_scene_waits; };
        post_open(boot_file("t.boot", std::string(c.boot) + "code keydown(k)\nmessage(k @ \" \" @ numtostring(tick()))\nendcode\n",
                            c.post));
        const Ticks start = puti_get_ticks();
        run("wait 2000\nkey press A\nwait 3000\nkey press B\nwait 100\n");
        const int64_t passes = main_pass_count();
        std::vector<std::string> keys;
        for (const std::string &m : g_messages)
            if (m != "idle") keys.push_back(m);
        ASSERT_EQ(keys.size(), 2u);
        // The keys come on the tick of their time, not later.
        EXPECT_NEAR(std::stol(keys[0].substr(2)) - start, 2000 * 60 / 1000, 2) << keys[0];
        EXPECT_NEAR(std::stol(keys[1].substr(2)) - start, 5000 * 60 / 1000, 2) << keys[1];
        if (c.ticks) {
            EXPECT_GE(passes, 150);  // about 300 ticks, less the quiet 30 before null events
        } else {
            EXPECT_LE(passes, 12);
        }
        if (*c.post) { EXPECT_GE(count("idle"), 5100 * 60 / 1000 - 10); }
    }
}

// On the real clock a quiet title's loop sleeps until something is posted:
// a menu choice must wake it for its delivery (the event thread waits for
// the engine's idle pump), or the run would never end. The choice is made
// from another thread once boot() has built the menu.
std::atomic<host_window *> g_menu_ready{nullptr};

TEST_F(Engine, AMenuChoiceWakesAQuietTitleOnTheRealClock) {
    pevt_stop_event_thread();
    host_clock_use_virtual(false);
    pevt_reset_queue();
    pevt_start_event_thread();
    post_open(boot_file("t.boot",
                        "code boot()\n"
                        "clearmenus()\n"
                        "createmenu(\"Demo\")\n"
                        "appenditem(\"Demo\", \"Quit\")\n"
                        "cmdkeyitem(\"Demo\", \"Quit\", \"Q\")\n"
                        "drawmenus()\n"
                        "message(\"ready\")\n"
                        "endcode\n"
                        "code menuselect(item)\n"
                        "message(\"menu [\" @ item @ \"]\")\n"
                        "quit()\n"
                        "endcode\n"));
    rave_services.scene_show_pending = [] { return false; };
    g_menu_ready = nullptr;
    coma_message_hook = [](const uint8_t *text) {
        g_messages.emplace_back(reinterpret_cast<const char *>(text + 1), text[0]);
        if (g_messages.back() == "ready") g_menu_ready = runt_stage_port->window;
    };
    std::thread user([] {
        ASSERT_TRUE(eventually([] { return g_menu_ready.load() != nullptr; }));
        // The loop has gone back to its wait by now, as a rule; the test
        // holds either way.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Chosen in the menu bar: the menu takes the input, so nothing but
        // the delivery itself reaches the engine.
        host_event m{};
        m.type = HOST_EVENT_MENU_CHOICE;
        std::strcpy(m.text, "Demo > Quit");
        host_post_event(&m);
    });
    run();
    user.join();
    EXPECT_EQ(g_messages, (std::vector<std::string>{"ready", "menu [Quit]"}));
    pevt_stop_event_thread();
    host_clock_use_virtual(true);
    host_clock_claim();
    pevt_reset_queue();
    pevt_start_event_thread();
}

// An error in boot() of a title that has nothing else to run shows its box
// at once, not at the next input.
TEST_F(Engine, AnErrorInBootOfAQuietTitleShowsItsBoxAtOnce) {
    post_open(boot_file("t.boot", "code boot()\nerror()\nendcode\n"));
    rave_services.scene_show_pending = [] { return false; };
    const uint64_t start = host_clock_ms();
    run("box no\nwait 5000\nkey press A\n");
    EXPECT_TRUE(logged("A scripting error has occured."));
    EXPECT_LT(host_clock_ms() - start, 1000u) << "the box waited for input";
}

TEST_F(Engine, SendersReachTheBootAndPostScripts) {
    post_open(boot_file("t.boot",
                        "code boot()\n"
                        "sendtoboot(note(\"to boot\"))\n"
                        "sendtopost(note(\"to post\"))\n"
                        "message(numtostring(sendtobootfx(twice(21))))\n"
                        "bootscript()\n"
                        "endcode\n"
                        "code note(t)\nmessage(\"boot: \" @ t)\nendcode\n",
                        "code note(t)\nmessage(\"post: \" @ t)\nendcode\n"
                        "code twice(x)\nreturn x * 2\nendcode\n"));
    run();
    EXPECT_EQ(g_messages, (std::vector<std::string>{"boot: to boot", "post: to post", "42"}));
    EXPECT_FALSE(runt_error_pending());
}

}  // namespace

namespace {

void put16(std::vector<uint8_t> &b, int at, int v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t> &b, int at, int64_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

TEST(RuntState, InitialBytesAsStored) {
    glut_init();
    const int32_t free_nodes = glut_free_count();
    std::memset(&runt_state, 0xAB, sizeof runt_state);  // what the engine does not set must not leak
    std::memset(runt_state.stage, 0, sizeof runt_state.stage);
    std::memset(runt_state.set, 0, sizeof runt_state.set);
    std::memset(runt_state.puppet, 0, sizeof runt_state.puppet);
    std::memset(runt_state.camera, 0, sizeof runt_state.camera);
    runt_state.panorama[3] = 0;
    runt_state.depth = 16;
    runt_state.width = 640;
    runt_state.height = 480;
    runt_state.offset_v = -144;
    runt_state.offset_h = -192;
    runt_state.bounds = Rect{0, 0, 480, 640};
    runt_state.boot_file_id = 7;
    runt_init_state();

    // Five distinct colour-transform nodes: the screen's a root, the other
    // four under it.
    const int32_t nodes[5] = {runt_state.screen_node, runt_state.movie_node, runt_state.stage_node,
                              runt_state.set_node, runt_state.puppet_node};
    for (int i = 0; i < 5; i++)
        for (int j = i + 1; j < 5; j++) EXPECT_NE(nodes[i], nodes[j]);

    std::vector<uint8_t> want(612, 0);
    const uint8_t head[8] = {0x00, 0x00, 0x05, 0x00, 'T', 'N', 'U', 'R'};
    std::memcpy(want.data(), head, 8);
    put16(want, 24, 16);
    put16(want, 26, 640);
    put16(want, 28, 480);
    put16(want, 30, -144);
    put16(want, 32, -192);
    put16(want, 38, 480);  // bounds {0, 0, 480, 640}
    put16(want, 40, 640);
    put32(want, 42, 7);
    const int lights[5] = {46, 76, 192, 324, 524};
    const int32_t light_nodes[5] = {nodes[0], nodes[1], nodes[2], nodes[3], nodes[4]};
    for (int i = 0; i < 5; i++) {
        for (int c = 0; c < 3; c++) put16(want, lights[i] + 2 * c, 128);
        put32(want, lights[i] + 12, light_nodes[i]);
    }
    put32(want, 70, 3);  // framerate
    for (int t = 0; t < 5; t++) put32(want, 92 + 8 * t, t + 1);  // table ids, counts 0
    put16(want, 136, 1);
    put16(want, 138, 1);
    put16(want, 212, 1);
    put16(want, 214, 1);
    put16(want, 216, 1);
    put32(want, 340, 12);
    put32(want, 344, 6);
    put32(want, 348, 1);
    const uint8_t colours[8] = {255, 255, 255, 0, 0, 0, 255, 0};
    std::memcpy(want.data() + 408, colours, 8);
    std::memcpy(want.data() + 416, "\x05" "Arial", 6);
    const int words[6] = {8, 0, 0, 2, 8, 0};
    for (int i = 0; i < 6; i++) put16(want, 480 + 2 * i, words[i]);

    uint8_t got[612];
    runt_state_to_bytes(&runt_state, got);
    for (int i = 0; i < 612; i++) EXPECT_EQ(got[i], want[i]) << "byte " << i;
    // The record in memory is the stored form on this machine.
    EXPECT_EQ(std::memcmp(&runt_state, got, 612), 0);
    for (int t = 0; t < RUNT_TABLE_COUNT; t++) {
        ASSERT_NE(runt_table_handle(t), nullptr);
        EXPECT_EQ(mem_handle_size(runt_table_handle(t)), 0);
    }
    runt_close_all_objects();
    EXPECT_EQ(runt_table_handle(0), nullptr);
    EXPECT_EQ(glut_free_count(), free_nodes);  // every node given back
    glut_shutdown();
}

TEST_F(Engine, WindowRectsAreKeptOnTheDisplay) {
    struct Case {
        Rect in;
        int16_t keep_size;
        Rect out;
    } cases[] = {
        // Inside the area {36, 20, H - 36, W - 36} of a 1024 x 768 display: unchanged.
        {{100, 100, 300, 400}, 0, {100, 100, 300, 400}},
        {{36, 20, 732, 988}, 0, {36, 20, 732, 988}},
        // Entirely off the right: moved back so its right edge is at W - 36.
        {{100, 2000, 300, 2300}, 0, {100, 688, 300, 988}},
        // Wider than the area: the left edge at 20, the right cut to W - 36.
        {{100, 1500, 300, 2700}, 0, {100, 20, 300, 988}},
        // The same keeping its size: it sticks out on the right.
        {{100, 1500, 300, 2700}, 1, {100, 20, 300, 1220}},
        // Above and left of the area.
        {{-50, -80, 150, 120}, 0, {36, 20, 236, 220}},
        // Below: moved up by the excess.
        {{700, 100, 800, 300}, 0, {632, 100, 732, 300}},
        // Taller than the area: the top at 36, the bottom cut to H - 36.
        {{0, 100, 1000, 300}, 0, {36, 100, 732, 300}},
    };
    for (const Case &c : cases) {
        Rect r = c.in;
        boat_keep_rect_on_display(&r, c.keep_size, 1024, 768);
        EXPECT_EQ(r.top, c.out.top) << c.in.top << "," << c.in.left;
        EXPECT_EQ(r.left, c.out.left) << c.in.top << "," << c.in.left;
        EXPECT_EQ(r.bottom, c.out.bottom) << c.in.top << "," << c.in.left;
        EXPECT_EQ(r.right, c.out.right) << c.in.top << "," << c.in.left;
    }
    // boat_keep_rect_on_screen uses the display of this run.
    Rect d;
    main_display_rect(&d);
    Rect r = d;
    boat_keep_rect_on_screen(&r, 0);
    EXPECT_EQ(r.top, 36);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.bottom, d.bottom - 36);
    EXPECT_EQ(r.right, d.right - 36);
}

TEST_F(Engine, WindowPositionsAreSavedAndReadAsPreferences) {
    Rect given{1, 2, 3, 4}, r = given;
    boat_read_window_rect(fourcc("zzzz"), &r);  // none saved: unchanged
    EXPECT_EQ(std::memcmp(&r, &given, sizeof r), 0);

    pwin_create_main_window(0, 1, 0);
    DrawPort port;
    Rect where{40, 30, 240, 330};
    pdra_open_window(&where, reinterpret_cast<const PString *>("\x04" "Msgs"), 0, PORT_KIND_DOCUMENT, &port);
    boat_save_window_rect(&port, fourcc("msgs"));
    Rect saved;
    pwin_get_window_rect(&port, &saved);
    pdra_close_port(&port);
    pwin_destroy_main_window();
    r = given;
    boat_read_window_rect(fourcc("msgs"), &r);
    EXPECT_EQ(std::memcmp(&r, &saved, sizeof r), 0);
    EXPECT_EQ(r.bottom - r.top, 200);
    EXPECT_EQ(r.right - r.left, 300);

    // A value of another length is not a Rect: the given one stays.
    const uint8_t nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    puti_set_pref_data(nullptr, reinterpret_cast<const PString *>("\x0D" ".debg.windpos"), nine, 9);
    r = given;
    boat_read_window_rect(fourcc("debg"), &r);
    EXPECT_EQ(std::memcmp(&r, &given, sizeof r), 0);
}

}  // namespace
