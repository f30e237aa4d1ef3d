// The script debugger in whole headless engine runs with --authoring: where
// it pauses, what its panes show, breakpoints, steps by handler depth, Go
// and Shift+Go, edits through the edit-variable dialog, and what it leaves
// alone without the switch.
#include "debg.h"
#include "engine_fixture.h"
#include "host/dialog.h"
#include "mess.h"
#include "object_writer.h"
#include "puppet_writer.h"
#include "platform/pdra_display.h"
#include "platform/pdra_draw.h"
#include "platform/prim.h"
#include "set_writer.h"
#include "stage_writer.h"
#include "step_writer.h"
#include "world/flat.h"
#include "world/scen.h"

#include <algorithm>
#include <functional>

namespace {

// One pause as the test saw it.
struct Pause {
    int16_t pane = -1;
    int32_t line = -1;        // current line of the pane text
    std::string line_text;    // that line
    int depth = -1;
    bool window_shown = false, console_shown = false, full_screen = false;
    std::string text;
};
std::vector<Pause> g_pauses;
// What the test does at the n-th pause (after noting it).
std::vector<std::function<void()>> g_actions;

std::string line_of(const std::string &text, int32_t n) {
    size_t at = 0;
    for (int32_t i = 0; i < n; i++) {
        at = text.find('\r', at);
        if (at == std::string::npos) return "";
        at++;
    }
    size_t end = text.find('\r', at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

int32_t line_index(const std::string &text, const std::string &wanted) {
    for (int32_t n = 0;; n++) {
        std::string l = line_of(text, n);
        if (l.find(wanted) != std::string::npos) return n;
        if (text.find('\r') == std::string::npos || n > 1000) return -1;
    }
}

void note_pause() {
    Pause p;
    DebgState s;
    debg_get_state(&s);
    p.pane = s.pane;
    p.line = s.current_line;
    p.text = debg_pane_text();
    p.line_text = line_of(p.text, p.line);
    p.depth = exec_handler_depth;
    p.window_shown = debg_port() && pwin_is_window_visible(debg_port());
    p.console_shown = mess_port() && pwin_is_window_visible(mess_port());
    p.full_screen = pwin_double_buffer_state() != 0;
    g_pauses.push_back(p);
    const size_t n = g_pauses.size() - 1;
    if (n < g_actions.size() && g_actions[n]) g_actions[n]();
}

// Posts a key typed to the debugger (it has the focus while paused).
void key(int k, unsigned mods = 0) {
    host_event e{};
    e.type = HOST_EVENT_KEY_DOWN;
    e.key = k;
    e.mods = mods;
    e.window = debg_port()->window;
    host_post_event(&e);
    e.type = HOST_EVENT_KEY_UP;
    host_post_event(&e);
}

// A click at a point (port coordinates) of the debugger, handed to its
// window handler once the pointer is there.
void press_at(int v, int h) {
    int x = h, y = v;
    host_window_to_root(debg_port()->window, &x, &y);
    host_event e{};
    e.window = host_window_root(debg_port()->window);
    e.type = HOST_EVENT_MOUSE_MOVE;
    e.x = x;
    e.y = y;
    host_post_event(&e);
    pevt_run_on_event_thread([](void *) -> int32_t { return 0; }, nullptr);
    debg_window_event(debg_port(), WEV_MOUSE_DOWN, prim_point_to_long(Point{int16_t(v), int16_t(h)}));
}

class Debugger : public Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        mess_authoring = true;
        g_pauses.clear();
        g_actions.clear();
        debg_paused_hook = note_pause;
        host_dialog_script_clear();
    }
    void TearDown() override {
        debg_paused_hook = nullptr;
        mess_authoring = false;
        g_actions.clear();
        Engine::TearDown();
    }
    void play(const std::string &boot, const std::string &input = "wait 100\n") {
        post_open(boot_file("debug.boot", boot));
        run(input);
    }
};

const char k_steps[] =
    "code boot()\n"
    "debugger()\n"
    "inner()\n"
    "message(\"b2\")\n"
    "message(\"b3\")\n"
    "endcode\n"
    "code inner()\n"
    "message(\"i1\")\n"
    "message(\"i2\")\n"
    "endcode\n";

TEST_F(Debugger, DebuggerStatementPausesAtTheNextStatementAndStepsFollowDepth) {
    // Paused at inner(); Step In enters it; Step stays at its level; Step
    // Out comes back to boot(); Step goes on there; Go runs to the end.
    const int keys[] = {'I', 'S', 'O', 'S', 'G'};
    for (int k : keys) g_actions.push_back([k] { key(k); });
    play(k_steps);
    ASSERT_EQ(g_pauses.size(), 5u);
    const struct {
        const char *line;
        int depth;
    } want[] = {{"inner()", 1}, {"message(\"i1\")", 2}, {"message(\"i2\")", 2}, {"message(\"b2\")", 1},
                {"message(\"b3\")", 1}};
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_pauses[i].pane, DEBG_PANE_SCRIPT);
        EXPECT_NE(g_pauses[i].line_text.find(want[i].line), std::string::npos) << g_pauses[i].line_text;
        EXPECT_EQ(g_pauses[i].depth, want[i].depth);
        EXPECT_TRUE(g_pauses[i].window_shown);
        EXPECT_TRUE(g_pauses[i].console_shown);
    }
    EXPECT_EQ(count("i1") + count("i2") + count("b2") + count("b3"), 4);
    DebgState s;
    debg_get_state(&s);
    EXPECT_FALSE(s.paused);
}

TEST_F(Debugger, StepOverAHandlerCallAndShiftGoStopsTheScript) {
    // Step at inner() runs it whole; Shift+Go then stops boot() with 47.
    g_actions.push_back([] { key('S'); });
    g_actions.push_back([] { key('G', HOST_MOD_SHIFT); });
    play(k_steps, "box no\nwait 100\n");
    ASSERT_EQ(g_pauses.size(), 2u);
    EXPECT_NE(g_pauses[1].line_text.find("message(\"b2\")"), std::string::npos);
    EXPECT_EQ(count("i1"), 1);
    EXPECT_EQ(count("b2"), 0) << "stopped before it";
    EXPECT_TRUE(logged(runt_error_text(SERR_USER_ERROR)));
}

TEST_F(Debugger, BreakpointsPauseAfterGoAndOnLaterEvents) {
    const char boot[] =
        "code boot()\n"
        "global hits\n"
        "hits = 0\n"
        "debugger()\n"
        "message(\"booted\")\n"
        "endcode\n"
        "code mousedown(at)\n"
        "hits = hits + 1\n"
        "message(\"click \" @ numtostring(hits))\n"
        "endcode\n";
    // At the first pause a breakpoint goes on the click message's line.
    g_actions.push_back([] {
        const int32_t line = line_index(g_pauses.back().text, "message(\"click");
        ASSERT_GE(line, 0);
        debg_toggle_breakpoint_at_line(line, false);
        key('G');
    });
    static int kept = -1;
    g_actions.push_back([] { key('G'); });
    g_actions.push_back([] {
        DebgState s;
        debg_get_state(&s);
        kept = s.breakpoints;
        key('G');
    });
    // Two clicks on the stage, each after the last pause is over.
    play(boot, "wait 300\nmouse click left 400 300\nwait 300\nmouse click left 400 320\nwait 300\n");
    ASSERT_EQ(g_pauses.size(), 3u);
    for (size_t i = 1; i < 3; i++) {
        EXPECT_NE(g_pauses[i].line_text.find("message(\"click"), std::string::npos) << g_pauses[i].line_text;
        EXPECT_EQ(g_pauses[i].depth, 1);
    }
    EXPECT_EQ(count("booted"), 1);
    EXPECT_EQ(count("click 1"), 1);
    EXPECT_EQ(count("click 2"), 1);
    EXPECT_EQ(kept, 1) << "breakpoints stay until Clear";
}

TEST_F(Debugger, StageInputIsDroppedWhilePaused) {
    const char boot[] =
        "code boot()\n"
        "debugger()\n"
        "message(\"booted\")\n"
        "endcode\n"
        "code mousedown(at)\n"
        "message(\"click\")\n"
        "endcode\n";
    // A click on the stage while paused; a few passes later (the click
    // handled and dropped) a click on Go.
    debg_pass_hook = [](int32_t pass) {
        if (pass == 0) {
            host_event e{};
            e.window = host_window_root(runt_stage_port->window);
            e.button = HOST_BUTTON_LEFT;
            int x = 40, y = 40;
            host_window_to_root(runt_stage_port->window, &x, &y);
            e.x = x;
            e.y = y;
            e.clicks = 1;
            e.type = HOST_EVENT_MOUSE_DOWN;
            host_post_event(&e);
            e.type = HOST_EVENT_MOUSE_UP;
            host_post_event(&e);
        }
        // Go once everything posted has been taken (and dropped).
        pevt_run_on_event_thread([](void *) -> int32_t { return 0; }, nullptr);
        if (pass >= 3 && pevt_queue_count() == 0) {
            const Rect go = debg_button_rect(0, 3);
            press_at((go.top + go.bottom) / 2, (go.left + go.right) / 2);
        }
    };
    play(boot, "wait 1000\n");
    debg_pass_hook = nullptr;
    ASSERT_EQ(g_pauses.size(), 1u);
    EXPECT_EQ(count("booted"), 1);
    EXPECT_EQ(count("click"), 0);
}

TEST_F(Debugger, AGlobalEditedThroughTheDialogChanges) {
    const char boot[] =
        "code boot()\n"
        "global score, name\n"
        "score = 5\n"
        "name = \"ann\"\n"
        "debugger()\n"
        "message(\"score \" @ numtostring(score) @ \" \" @ name)\n"
        "endcode\n";
    static DebgState state;
    // The Globals button, then the line of score: the dialog answers 42
    // with no watch; then the line of name, answered with a text and a
    // watch when it is modified; then Go.
    host_dialog_script_push(true, "42|101");
    host_dialog_script_push(true, "bob|103");
    main_hooks.walks_stop = [] { debg_get_state(&state); };
    g_actions = {[] {
        int16_t header = 0, line = 0;
        debg_metrics(&header, &line);
        const Rect globals = debg_button_rect(0, 0), go = debg_button_rect(0, 3);
        press_at((globals.top + globals.bottom) / 2, (globals.left + globals.right) / 2);
        press_at(header + 4 + line / 2, 100);
        press_at(header + 4 + line + line / 2, 100);
        press_at((go.top + go.bottom) / 2, (go.left + go.right) / 2);
    }};
    play(boot);
    ASSERT_EQ(g_pauses.size(), 1u);
    EXPECT_EQ(count("score 42 bob"), 1);
    EXPECT_EQ(state.watches, 1);
    EXPECT_EQ(host_dialog_script_left(), 0u);
    host_dialog_script_clear();
}

TEST_F(Debugger, ConsoleDebuggerLinePausesOnItselfAndMessagesTakeNoBreakpoints) {
    g_actions.push_back([] {
        // The paused "script" is the console's line: its text, and no
        // breakpoint for it.
        debg_toggle_breakpoint_at_line(0, false);
        key('G');
    });
    play("code boot()\nendcode\n",
         "box ok\nwait 100\nkey press f11 alt\nwait 50\n"
         "key press d\nkey press e\nkey press b\nkey press u\nkey press g\nkey press g\nkey press e\nkey press r\n"
         "key press 9 shift\nkey press 0 shift\nkey press return\nwait 300\n");
    ASSERT_EQ(g_pauses.size(), 1u);
    EXPECT_EQ(g_pauses[0].text.substr(0, 10), "debugger()");
    EXPECT_EQ(g_pauses[0].line, 0);
    EXPECT_TRUE(logged("Can't add breakpoints to messages."));
    DebgState s;
    debg_get_state(&s);
    EXPECT_EQ(s.breakpoints, 0);
    MessState m;
    mess_get_state(&m);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(m.outcome + 1), m.outcome[0]), "OK");
}

TEST_F(Debugger, APauseInFullScreenLeavesItFirst) {
    g_actions.push_back([] { key('G'); });
    play("code boot()\ndoublebuffer(true)\ndebugger()\nmessage(\"after\")\nendcode\n");
    ASSERT_EQ(g_pauses.size(), 1u);
    EXPECT_FALSE(g_pauses[0].full_screen);
    EXPECT_EQ(count("after"), 1);
}

TEST_F(Debugger, WithoutTheSwitchDebuggerDoesNothing) {
    mess_authoring = false;
    play(k_steps);
    EXPECT_TRUE(g_pauses.empty());
    EXPECT_EQ(count("b3"), 1);
    EXPECT_FALSE(exec_debug_armed);
}

TEST_F(Debugger, PaneTextsAndButtonLabels) {
    const char boot[] =
        "code boot()\n"
        "global score, name, flag\n"
        "permanent best\n"
        "score = 1234\n"
        "name = \"ann\"\n"
        "flag = true\n"
        "inner()\n"
        "endcode\n"
        "code inner()\n"
        "debugger()\n"
        "message(\"in\")\n"
        "endcode\n";
    static std::vector<std::string> texts;
    static std::vector<std::vector<std::string>> labels;
    g_actions = {[] {
        for (int16_t p : {DEBG_PANE_GLOBALS, DEBG_PANE_PERMANENTS, DEBG_PANE_HEIR, DEBG_PANE_HEAP, DEBG_PANE_ACTORS,
                          DEBG_PANE_CHAIN_SCRIPT, DEBG_PANE_SCRIPT}) {
            debg_set_pane(p);
            texts.push_back(debg_pane_text());
            std::vector<std::string> l;
            for (int row = 0; row < 3; row++)
                for (int column = 0; column < 4; column++) l.push_back(debg_button_label(row, column));
            labels.push_back(l);
        }
        key('G');
    }};
    texts.clear();
    labels.clear();
    play(boot);
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[0], "score = 1234\rname = \"ann\"\rflag = True\r");
    EXPECT_EQ(texts[1], "best = 0\r");
    // The chain from the first script to the paused one: title, then the
    // object's name at 160 pixels.
    // (inner() runs in the boot script's own context: one script.)
    EXPECT_EQ(texts[2], "Boot Script: \n160\nBootFile\r");
    // Memory by kind: nine lines, the figures at 100 pixels, none open.
    const std::vector<std::string> heap_labels = {"Free", "Heap", "Actor", "Prop", "Stage", "Set", "Puppet", "Sound",
                                                  "Total"};
    for (size_t i = 0; i < heap_labels.size(); i++)
        EXPECT_EQ(line_of(texts[3], static_cast<int32_t>(i)).substr(0, heap_labels[i].size() + 5),
                  heap_labels[i] + "\n100\n");
    EXPECT_EQ(line_of(texts[3], 2), "Actor\n100\n") << "0 bytes show as nothing";
    EXPECT_NE(line_of(texts[3], 1).back(), '\n') << "the zone's size shows";
    EXPECT_EQ(texts[4], "");  // no actors open
    EXPECT_NE(texts[6].find("message(\"in\")"), std::string::npos);
    const std::vector<std::string> script_labels = {"Globals", "Heap",    "Step",     "Go", "Locals", "Heir",
                                                    "Step In", "Edit",    "Permans", "SCRIPT", "Step Out", "Clear"};
    EXPECT_EQ(labels[6], script_labels);
    EXPECT_EQ(labels[0][0], "GLOBALS");
    EXPECT_EQ(labels[0][2], "") << "the step buttons are labelled in the script pane only";
    EXPECT_EQ(labels[1][8], "PERMANS");
    EXPECT_EQ(labels[2][5], "HEIR");
    EXPECT_EQ(labels[3][1], "HEAP");
    EXPECT_EQ(labels[4][1], "-HEAP-");
    EXPECT_EQ(labels[5][5], "-HEIR-");
}

// An open cast: its memory in the heap pane, its scripts listed in the
// actors pane, and a listed member's script shown when its line is clicked.
TEST_F(Debugger, ObjectListsAndAListedScript) {
    auto compile = [](const std::string &text) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_TRUE(title_compile(cr_lines(text), &out, &error)) << error;
        return out;
    };
    ObjectFileSpec spec;
    spec.name = "Crew";
    spec.script = compile("code hello()\nmessage(\"crew\")\nendcode\n");
    ObjectMemberSpec walker;
    walker.name = "Walker";
    walker.world_size = 100;
    walker.script = compile("code wave()\nmessage(\"waving\")\nendcode\n");
    ObjectAnimSpec stand;
    stand.name = "stand";
    stand.cels = {1};
    ObjectViewSpec view;
    view.bottom = 10;
    view.right = 20;
    stand.views.push_back(view);
    walker.anims.push_back(stand);
    spec.members.push_back(walker);
    std::vector<std::vector<uint8_t>> resources;
    std::string error;
    ASSERT_TRUE(title_build_object_file(spec, &resources, &error)) << error;
    ASSERT_TRUE(title_write_star_file(dir / "crew.cast", fourcc("CAST"), fourcc("S5RT"), resources, &error)) << error;

    static std::string heap, actors, listed, actors_label;
    g_actions = {[] {
        debg_set_pane(DEBG_PANE_HEAP);
        heap = debg_pane_text();
        debg_set_pane(DEBG_PANE_ACTORS);
        actors = debg_pane_text();
        actors_label = debg_button_label(0, 1);
        // A click on the member's line lists its script.
        int16_t header = 0, line = 0;
        debg_metrics(&header, &line);
        press_at(header + 4 + line + line / 2, 100);
        listed = debg_pane_text();
        key('G');
    }};
    play("code boot()\nopencastfile(\"crew\")\ndebugger()\nmessage(\"x\")\nendcode\n");
    ASSERT_EQ(g_pauses.size(), 1u);
    EXPECT_EQ(actors, "Crew\r\tWalker\r");
    EXPECT_EQ(actors_label, "-HEAP-");
    EXPECT_NE(listed.find("message(\"waving\")"), std::string::npos) << listed;
    const std::string actor_line = line_of(heap, 2);
    EXPECT_EQ(actor_line.substr(0, 10), "Actor\n100\n");
    EXPECT_GT(actor_line.size(), 10u) << "an open cast counts its bytes";
    EXPECT_EQ(line_of(heap, 8).substr(10), actor_line.substr(10)) << "the total is the actors' alone";
}

// An open puppet: its held records in the heap pane, its scripts in the
// puppets pane.
TEST_F(Debugger, APuppetsBytesAndScripts) {
    auto compile = [](const std::string &text) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_TRUE(title_compile(cr_lines(text), &out, &error)) << error;
        return out;
    };
    PuppetFileSpec spec;
    spec.name = "Kim";
    spec.width = 640;
    spec.height = 360;
    spec.scripts = {{"talk", compile("code openpuppet()\nendcode\n")}, {"a longer script name", compile("")}};
    spec.pages[0].layers[0] = {title_placeholder_sprite()};
    PuppetPoseSpec rest;
    rest.name = "rest";
    rest.sound = {1, 2, 3};
    rest.frames.resize(1);
    spec.poses.push_back(rest);
    std::vector<std::vector<uint8_t>> resources;
    std::string error;
    ASSERT_TRUE(title_build_puppet_file(spec, &resources, &error)) << error;
    ASSERT_TRUE(title_write_star_file(dir / "kim.pupp", fourcc("PUPP"), fourcc("S5RT"), resources, &error)) << error;

    static std::string heap, puppets, listed;
    g_actions = {[] {
        debg_set_pane(DEBG_PANE_HEAP);
        heap = debg_pane_text();
        debg_set_pane(DEBG_PANE_PUPPETS);
        puppets = debg_pane_text();
        // A click on the first script's line lists it.
        int16_t header = 0, line = 0;
        debg_metrics(&header, &line);
        press_at(header + 4 + line / 2, 100);
        listed = debg_pane_text();
        key('G');
    }};
    play("code boot()\nopenpuppetfile(\"kim\")\ndebugger()\nmessage(\"x\")\nendcode\n");
    ASSERT_EQ(g_pauses.size(), 1u);
    EXPECT_EQ(puppets, "talk\ra longer script\r") << "names cut to 15 characters";
    EXPECT_NE(listed.find("openpuppet()"), std::string::npos) << listed;
    const std::string puppet_line = line_of(heap, 6);
    EXPECT_EQ(puppet_line.substr(0, 11), "Puppet\n100\n");
    EXPECT_GT(puppet_line.size(), 11u) << "an open puppet counts its bytes";
}

// The lines of the debugger's text area that carry ink: a line n counts
// when a dark pixel lies between its top (header + 4 + n x L) and the next.
int32_t inked_lines() {
    DrawPort *p = debg_port();
    void *at = nullptr;
    int32_t pitch = 0;
    if (!p || pdra_lock_pixels(p, &at, &pitch)) return -1;
    host_surface *s = pdra_held_surface(p);
    const int bytes = host_pixel_bytes(s->format);
    int16_t header = 0, line = 0;
    debg_metrics(&header, &line);
    int32_t inked = 0;
    for (int32_t n = 0; header + 4 + (n + 1) * line <= p->height; n++) {
        bool ink = false;
        for (int y = header + 4 + n * line; y < header + 4 + (n + 1) * line && !ink; y++)
            for (int x = 12; x < p->width && !ink; x++) {
                uint32_t v = 0;
                std::memcpy(&v, static_cast<uint8_t *>(at) + static_cast<ptrdiff_t>(y) * pitch + x * bytes,
                            static_cast<size_t>(bytes));
                ink = (v & 0xFFFFFF) != 0xFFFFFF;
            }
        if (ink) inked++;
    }
    pdra_unlock_pixels(p, at);
    return inked;
}

// A click on the middle of a header button / on text line n of the pane.
void press_button(int row, int column) {
    const Rect r = debg_button_rect(row, column);
    press_at((r.top + r.bottom) / 2, (r.left + r.right) / 2);
}
void press_line(int n) {
    int16_t header = 0, line = 0;
    debg_metrics(&header, &line);
    press_at(header + 4 + n * line + line / 2, 100);
}

// An open stage and an open set: their bytes in the heap pane's Stage and
// Set rows (and in the total), their objects' scripts in the panes that a
// click on those rows shows, and a listed scene's or button's script shown
// when its line is clicked.
TEST_F(Debugger, StagesAndSetsShowTheirBytesAndScripts) {
    auto compile = [](const std::string &text) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_TRUE(title_compile(cr_lines(text), &out, &error)) << error;
        return out;
    };
    StepImage picture;
    picture.width = 64;
    picture.height = 48;
    picture.pixels.assign(64 * 48, 1);
    picture.palette[1] = 0x336699;
    std::vector<uint8_t> step;
    std::string error;
    ASSERT_TRUE(step_encode(picture, nullptr, StepCoding::literal, nullptr, &step, &error)) << error;
    StageFileSpec stage;
    stage.name = "House";
    stage.width = 64;
    stage.height = 48;
    stage.script = compile("");
    for (const char *name : {"Hall", "Yard"}) {
        StageFlatSpec flat;
        flat.name = name;
        flat.script = compile("");
        flat.picture = step;
        stage.flats.push_back(flat);
    }
    StageButtonSpec door;
    door.name = "Door";
    door.bottom = 20;
    door.right = 10;
    door.script = compile("code knock()\nmessage(\"knocking\")\nendcode\n");
    stage.flats[0].buttons = {door};
    std::vector<std::vector<uint8_t>> resources;
    ASSERT_TRUE(title_build_stage_file(stage, &resources, &error)) << error;
    ASSERT_TRUE(title_write_star_file(dir / "house.stag", fourcc("STAG"), fourcc("S5RT"), resources, &error))
        << error;

    SetFileSpec set;
    set.name = "Garden";
    set.script = compile("");
    set.width = 320;
    set.height = 240;
    set.scene = "Porch";
    set.view = "north";
    SetStillSpec porch;
    porch.name = "Porch";
    porch.script = compile("code sit()\nmessage(\"sitting on the porch\")\nendcode\n");
    SetViewSpec north;
    north.name = "north";
    SetPaintingSpec map;
    map.name = "Map";
    map.bottom = 40;
    map.right = 40;
    map.script = compile("");
    north.paintings = {map};
    porch.views = {north};
    SetNodeSpec pond;
    pond.name = "Pond";
    pond.number = 1;
    pond.script = compile("");
    SetPaintingSpec lily = map;
    lily.name = "Lily";
    pond.paintings = {lily};
    set.stills = {porch};
    set.nodes = {pond};
    resources.clear();
    ASSERT_TRUE(title_build_set_file(set, &resources, &error)) << error;
    ASSERT_TRUE(title_write_star_file(dir / "garden.sett", fourcc("SETT"), fourcc("S5RT"), resources, &error))
        << error;

    static std::string heap, stages, door_script, sets, porch_script, sets_label, total_want;
    static int32_t stage_bytes, set_bytes, set_lines_inked;
    static int16_t pane_after_stage_row, pane_after_set_row;
    g_actions = {[] {
        stage_bytes = flat_memory_total();
        set_bytes = scen_memory_total();
        total_want = debg_memory_text(stage_bytes + set_bytes);
        DebgState st;
        press_button(0, 1);  // Heap
        heap = debg_pane_text();
        press_line(4);  // the Stage row
        debg_get_state(&st);
        pane_after_stage_row = st.pane;
        stages = debg_pane_text();
        press_line(2);  // Door
        door_script = debg_pane_text();
        press_button(0, 1);
        press_line(5);  // the Set row
        debg_get_state(&st);
        pane_after_set_row = st.pane;
        sets = debg_pane_text();
        sets_label = debg_button_label(0, 1);
        set_lines_inked = inked_lines();
        press_line(1);  // Porch
        porch_script = debg_pane_text();
        press_button(0, 3);  // Go
    }};
    play("code boot()\nopensetfile(\"garden\")\nopenstagefile(\"house\")\ndebugger()\nmessage(\"x\")\nendcode\n");
    ASSERT_EQ(g_pauses.size(), 1u);
    EXPECT_EQ(count("x"), 1);
    EXPECT_TRUE(log_lines().empty()) << log_lines()[0];
    // The rows: each figure at 100 pixels, the stage's and the set's not empty,
    // and the total theirs alone (nothing else is open).
    EXPECT_GT(stage_bytes, 64 * 48) << "at least the flat's picture";
    EXPECT_GT(set_bytes, 0);
    EXPECT_EQ(line_of(heap, 4), "Stage\n100\n" + debg_memory_text(stage_bytes));
    EXPECT_EQ(line_of(heap, 5), "Set\n100\n" + debg_memory_text(set_bytes));
    EXPECT_EQ(line_of(heap, 8), "Total\n100\n" + total_want);
    // The stage pane: the stage, its flats and their buttons by depth.
    EXPECT_EQ(pane_after_stage_row, DEBG_PANE_STAGES);
    EXPECT_EQ(stages, "House\r\tHall\r\t\tDoor\r\tYard\r");
    EXPECT_NE(door_script.find("message(\"knocking\")"), std::string::npos) << door_script;
    // The set pane: the set, its still scenes with their views' paintings,
    // then its nodes with theirs; drawn one line each.
    EXPECT_EQ(pane_after_set_row, DEBG_PANE_SETS);
    EXPECT_EQ(sets, "Garden\r\tPorch\r\t\tMap\r\tPond\r\t\tLily\r");
    EXPECT_EQ(sets_label, "-HEAP-");
    EXPECT_EQ(set_lines_inked, 5);
    EXPECT_NE(porch_script.find("message(\"sitting on the porch\")"), std::string::npos) << porch_script;
}

TEST(DebuggerTexts, MemoryFigures) {
    const struct {
        int32_t bytes;
        const char *text;
    } cases[] = {
        {0, ""}, {1, "1B"}, {999, "999B"}, {1023, "1,023B"}, {1024, "1K"}, {1536, "1K"},
        {1048576, "1,024K"}, {1000 * 1024, "1,000K"}, {999 * 1024, "999K"}, {-5, ""},
    };
    for (const auto &c : cases) EXPECT_EQ(debg_memory_text(c.bytes), c.text) << c.bytes;
}

}  // namespace
