// The seams between the engine and the subsystems, seen from a whole engine
// run: every handler the installed parts own is registered once and a taken
// code cannot be registered again; each contract table is filled all or
// nothing; the full-screen statements reach the real display code; a visual
// effect runs through the stage view's table over the stage bounds; the
// object kinds close in their fixed order; a restart registers nothing again.
#include <cstring>

#include "../platform/fatal_expect.h"
#include "../platform/services_recorder.h"
#include "dispatch.h"
#include "engine_fixture.h"
#include "platform/pdra_display.h"
#include "script_runtime.h"

namespace {

// The handler codes of the parts this program installs, by kind of entry.
struct Owned {
    const char *what;
    std::vector<int16_t> statements;  // statements and property setters
    std::vector<int16_t> functions;   // functions and property getters
};

const Owned k_owned[] = {
    {"the boot file's senders and edit requests", {12031, 12081, 12089, 12090, 12091, 12092}, {20021, 20095, 20100}},
    {"reboot and the mounted CD", {12106, 16034}, {16034}},
    {"the general statements and setters",
     {12001, 12002, 12003, 12004, 12009, 12010, 12011, 12012, 12017, 12039, 12040, 12051, 12052, 12053, 12071,
      12073, 12079, 12080, 12118, 12120, 12131, 12132, 12133, 12134, 12135, 12136, 12139, 12140, 12141, 16009,
      16010, 16022, 16026, 16030, 16033, 16035, 16037, 16045, 16046, 16047, 16048, 16066, 16071, 16072, 16079,
      16080, 16090, 16091, 16092, 16101, 16102},
     {}},
    {"the text, number and angle functions",
     {},
     {20001, 20002, 20003, 20004, 20025, 20026, 20050, 20054, 20055, 20056, 20057, 20061, 20062, 20071, 20072, 20081,
      20082, 20108, 20117, 20134, 20135, 20136, 20137, 20138, 20139, 20143, 20144, 20148, 20149, 20152, 20171, 20172,
      20181, 20182}},
    {"the input, time and system functions",
     {},
     {16009, 16010, 16022, 16026, 16033, 16037, 16045, 16066, 16090, 16091, 16092, 16102, 20005, 20006, 20007, 20008,
      20027, 20058, 20059, 20060, 20065, 20066, 20067, 20068, 20069, 20074, 20120, 20121, 20124, 20140, 20147, 20153,
      20157, 20170, 20174, 20175}},
    {"the script menus", {12111, 12112, 12113, 12114, 12115, 16058, 16063, 16064},
     {16058, 16063, 16064, 20125, 20126, 20127, 20128}},
};

// How many entries of a table of function pointers differ from its default.
template <typename Table>
int installed_entries(const Table &now, const Table *defaults, int *total) {
    static_assert(sizeof(Table) % sizeof(void *) == 0);
    *total = static_cast<int>(sizeof(Table) / sizeof(void *));
    int n = 0;
    for (int i = 0; i < *total; i++) {
        void *a, *b;
        std::memcpy(&a, reinterpret_cast<const char *>(&now) + i * sizeof(void *), sizeof a);
        std::memcpy(&b, reinterpret_cast<const char *>(defaults) + i * sizeof(void *), sizeof b);
        if (a != b) n++;
    }
    return n;
}

ScriptError no_args(ScriptContext *, ScriptToken *, VarTable *, int32_t *count) {
    *count = 0;
    return 0;
}

// The statement handlers and the installed tables as one comparable picture.
struct Wiring {
    std::vector<StatementHandler> statements;
    std::vector<FunctionHandler> functions;
    bool operator==(const Wiring &) const = default;
};

Wiring wiring_now() {
    Wiring w;
    for (int16_t c = 12001; c <= 12141; c++) w.statements.push_back(coma_statement_handler(c));
    for (int16_t c = 16001; c <= 16102; c++) w.statements.push_back(coma_statement_handler(c));
    for (int16_t c = 20001; c <= 20187; c++) w.functions.push_back(funx_function_handler(c));
    for (int16_t c = 16001; c <= 16102; c++) w.functions.push_back(funx_function_handler(c));
    return w;
}

class Seams : public Engine {};

TEST_F(Seams, EveryOwnedHandlerIsRegisteredAndATakenCodeCannotBeTaken) {
    main_install_subsystems();
    for (const Owned &o : k_owned) {
        for (int16_t c : o.statements) EXPECT_NE(coma_statement_handler(c), nullptr) << o.what << ": " << c;
        for (int16_t c : o.functions) EXPECT_NE(funx_function_handler(c), nullptr) << o.what << ": " << c;
    }
    // Installing again, as a second engine start does, changes nothing.
    const Wiring before = wiring_now();
    main_install_subsystems();
    script_init_core();
    EXPECT_TRUE(wiring_now() == before);
    // A subsystem that registered a taken code would stop the program.
    const std::string text = fatal_text_of([] { coma_register_statement(12009, no_args); });
    EXPECT_NE(unwrapped(text).find("Logic error"), std::string::npos) << text;
    fatal_text_of([] { funx_register_function(20117, nullptr); });
}

// A subsystem fills its contract tables completely when it is installed, or
// (not built yet) leaves them all at their defaults; a half-filled table
// would send some calls to a stand-in.
TEST_F(Seams, ContractTablesAreFilledAllOrNothing) {
    main_install_subsystems();
    int total = 0;
    // The world's table is filled by its modules as each arrives: the
    // actors' and props' frame entries together, the puppet, stage and set
    // entries together.
    const WorldServices *world_default = services_default_world();
    const int frame_entries = (world_services.acto_update_frame != world_default->acto_update_frame) +
                              (world_services.prop_update_frame != world_default->prop_update_frame);
    EXPECT_TRUE(frame_entries == 0 || frame_entries == 2) << "actors and props: " << frame_entries << " of 2";
    const int world = installed_entries(world_services, world_default, &total) - frame_entries;
    EXPECT_TRUE(world == 0 || world == total - 2) << "puppets, stages and sets: " << world << " of " << total - 2;
    const int stage = installed_entries(rave_services, services_default_stage(), &total);
    EXPECT_TRUE(stage == 0 || stage == total) << "stage view: " << stage << " of " << total;
    // The sprite layer and the slide-movie player fill the sprite table
    // each for itself.
    SpriteServices sprites_only = sprite_services;
    sprites_only.play_movie = services_default_sprites()->play_movie;
    const int sprites = installed_entries(sprites_only, services_default_sprites(), &total);
    EXPECT_TRUE(sprites == 0 || sprites == total - 1) << "sprites: " << sprites << " of " << total - 1;
    EXPECT_EQ(sprite_services.check_resource == services_default_sprites()->check_resource, sprites == 0);
    // The picture decoder and the panorama renderer fill the panorama
    // table each for itself.
    const PanoramaServices *pd = services_default_panorama();
    const int pictures = (sphr_services.step_check_resource != pd->step_check_resource) +
                         (sphr_services.step_decode != pd->step_decode) +
                         (sphr_services.step_decode_frame != pd->step_decode_frame);
    EXPECT_TRUE(pictures == 0 || pictures == 3) << "pictures: " << pictures << " of 3";
    // The 3D sprite view's entries are its own too.
    PanoramaServices renderer_only = sphr_services;
    renderer_only.step_check_resource = pd->step_check_resource;
    renderer_only.step_decode = pd->step_decode;
    renderer_only.step_decode_frame = pd->step_decode_frame;
    renderer_only.place_object = pd->place_object;
    renderer_only.screen_bounds = pd->screen_bounds;
    renderer_only.tcache_create = pd->tcache_create;
    renderer_only.tcache_destroy = pd->tcache_destroy;
    renderer_only.spri3d_open_view = pd->spri3d_open_view;
    renderer_only.spri3d_close_view = pd->spri3d_close_view;
    renderer_only.spri3d_set_camera = pd->spri3d_set_camera;
    renderer_only.spri3d_draw_sprite = pd->spri3d_draw_sprite;
    renderer_only.spri3d_project_point = pd->spri3d_project_point;
    const int panorama = installed_entries(renderer_only, pd, &total);
    EXPECT_TRUE(panorama == 0 || panorama == total - 12) << "panorama: " << panorama << " of " << total - 12;
}

TEST_F(Seams, FullScreenStatementsReachTheDisplay) {
    static std::vector<std::string> surfaces;
    surfaces.clear();
    rave_services.free_surfaces = [] { surfaces.push_back("free"); };
    rave_services.create_surfaces = [] {
        surfaces.push_back(std::string("make in ") + (pwin_double_buffer_state()   ? "double"
                                                      : pwin_single_buffer_state() ? "single"
                                                                                   : "window"));
    };
    post_open(boot_file("full.boot",
                        "code boot()\n"
                        "doublebuffer(320, 240, 16)\n"
                        "message(result())\n"
                        "message(doublebuffer())\n"
                        "message(sysparam(10))\n"
                        "message(sysparam(11))\n"
                        "result(\"unchanged\")\n"
                        "doublebuffer(true)\n"
                        "message(result())\n"
                        "doublebuffer(400, 300, 16)\n"
                        "message(result())\n"
                        "message(doublebuffer())\n"
                        "singlebuffer(true)\n"
                        "message(result())\n"
                        "message(doublebuffer())\n"
                        "message(singlebuffer())\n"
                        "singlebuffer(false)\n"
                        "message(singlebuffer())\n"
                        "message(sysparam(10))\n"
                        "doublebuffer(0, 240, 16)\n"
                        "message(result())\n"
                        "message(doublebuffer())\n"
                        "endcode\n"));
    run();
    // 16 bits in full screen, laid out 565; the desktop is 32 bits.
    // Asked on while on, the mode stays and the result is not touched; the
    // size form leaves the mode and enters it again.
    const std::vector<std::string> want = {"buffer OK", "True",         "16",    "0",    "unchanged",
                                           "buffer OK", "True",         "buffer OK", "False", "True",
                                           "False",     "32",           "buffer error", "False"};
    EXPECT_EQ(g_messages, want);
    // The stage view's surfaces go before each switch and come back after it.
    const std::vector<std::string> order = {"free", "make in double", "free", "make in double",
                                            "free", "make in double", "free", "make in single",
                                            "free", "make in window", "free", "make in window"};
    EXPECT_EQ(surfaces, order);
    EXPECT_EQ(pwin_double_buffer_state(), 0);
    EXPECT_EQ(pwin_single_buffer_state(), 0);
}

TEST_F(Seams, FullScreenIsLeftAtShutdown) {
    post_open(boot_file("stay.boot", "code boot()\ndoublebuffer(320, 240, 32)\nmessage(doublebuffer())\nendcode\n"));
    run();
    EXPECT_EQ(g_messages, std::vector<std::string>{"True"});
    EXPECT_EQ(steps("full screen leave"), 1);
    EXPECT_EQ(pwin_double_buffer_state(), 0);
}

TEST_F(Seams, VisualEffectRunsTheTransitionThroughTheStageView) {
    ServicesRecorder rec;
    rec.transition_result = ERR_MEMORY;  // the transition's own trouble is not the script's
    services_record(&rec);
    post_open(boot_file("fx.boot",
                        "code boot()\n"
                        "visualeffect(barndooropen, 7)\n"
                        "message(\"after\")\n"
                        "endcode\n",
                        "", title_boot_header(16, 320, 200)));
    run();
    services_reset();
    EXPECT_EQ(g_messages, std::vector<std::string>{"after"});
    std::vector<std::string> seen;
    for (const std::string &c : rec.calls)
        if (c != "rave_update_frame()") seen.push_back(c);
    // Opening raises the redraw level; the effect shows the scene, raises it
    // again and runs over the stage bounds {0, 0, 200, 320}.
    auto at = std::find(seen.begin(), seen.end(), "rave_init_stage()");
    ASSERT_NE(at, seen.end()) << rec.joined();
    auto effect = std::find(seen.begin(), seen.end(), "rave_run_transition(0,0,200,320,7,24002)");
    ASSERT_NE(effect, seen.end()) << rec.joined();
    EXPECT_EQ(*(at + 1), "rave_raise_redraw_level(2)") << rec.joined();
    EXPECT_EQ(*(effect - 2), "rave_ensure_scene_shown()") << rec.joined();
    EXPECT_EQ(*(effect - 1), "rave_raise_redraw_level(2)") << rec.joined();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "rave_shutdown_stage()"), seen.end());
}

// The stage window's update raises the stage's redraw level, so the next
// frame redraws what the window lost.
TEST_F(Seams, TheStageWindowsUpdateRaisesTheRedrawLevel) {
    static ServicesRecorder rec;
    rec = ServicesRecorder{};
    services_record(&rec);
    post_open(boot_file("update.boot", ""));
    main_hooks.plugins_load = [] {
        rec.calls.clear();
        main_route_window_event(runt_stage_port, WEV_UPDATE, 0);
        rec.calls.push_back("updated");
    };
    run();
    services_reset();
    ASSERT_GE(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0], "rave_raise_redraw_level(2)");
    EXPECT_EQ(rec.calls[1], "updated");
}

// A menu bar still in the frame at the end (one the script menus did not
// build) is freed with the frame's menus.
TEST_F(Seams, AMenuBarLeftInstalledIsFreedAtShutdown) {
    post_open(boot_file("bar.boot", ""));
    main_hooks.plugins_load = [] {
        MenuRecord *bar = puti_new_menu(2, 0);
        PStringBuffer item;
        puti_pstring_from_cstring("File", item);
        puti_append_menu_item(bar, item, 0);
        puti_install_menu_bar(bar);
    };
    run();
    EXPECT_EQ(puti_installed_menu_bar(), nullptr);
    EXPECT_EQ(steps("menu bar free"), 1);
}

std::vector<std::string> g_trace;

TEST_F(Seams, ObjectKindsCloseInTheirOrderAndEachRestartInstallsNothingAgain) {
    g_trace.clear();
    runt_set_close_step(RUNT_PUPPET, [] { g_trace.push_back("close puppet"); });
    runt_set_close_step(RUNT_CASTS, [] { g_trace.push_back("close casts"); });
    runt_set_close_step(RUNT_STAGE, [] { g_trace.push_back("close stage"); });
    runt_set_close_step(RUNT_SET, [] { g_trace.push_back("close set"); });
    runt_set_dispose_step(RUNT_TRACKS, [] { g_trace.push_back("dispose tracks"); });
    runt_set_dispose_step(RUNT_ACTORS, [] { g_trace.push_back("dispose actors"); });
    runt_set_dispose_step(RUNT_PUPPET, [] { g_trace.push_back("dispose puppet"); });
    runt_set_dispose_step(RUNT_PROPS, [] { g_trace.push_back("dispose props"); });
    runt_set_dispose_step(RUNT_SET, [] { g_trace.push_back("dispose set"); });
    // Shops are not set: their places are skipped.
    main_trace = [](const char *step) {
        if (!std::strcmp(step, "close messages") || !std::strcmp(step, "dispose objects")) g_trace.push_back(step);
    };
    main_install_subsystems();
    const Wiring before = wiring_now();
    post_open(boot_file("twice.boot",
                        "code boot()\n"
                        "permanent runs\n"
                        "runs = runs + 1\n"
                        "if runs < 2\n"
                        "reboot()\n"
                        "endif\n"
                        "endcode\n"));
    run();
    const std::vector<std::string> one = {"close messages", "close casts",   "close set",     "close stage",
                                          "close puppet",   "dispose objects", "dispose actors", "dispose props",
                                          "dispose tracks", "dispose set",   "dispose puppet"};
    std::vector<std::string> twice = one;
    twice.insert(twice.end(), one.begin(), one.end());
    EXPECT_EQ(g_trace, twice);
    EXPECT_TRUE(wiring_now() == before) << "a restart registers nothing again";
    // Actors, props and tracks send no close messages of their own.
    fatal_text_of([] { runt_set_close_step(RUNT_ACTORS, [] {}); });
    fatal_text_of([] { runt_set_dispose_step(RUNT_OBJECT_KINDS, [] {}); });
}

TEST_F(Seams, SlideMovieHooksSetTheActionFrameBits) {
    static int32_t seen_flags = -1;
    post_open(boot_file("movie.boot", "code boot()\nplaymovie(\"intro\")\nendcode\n"));
    sprite_services.play_movie = [](const PString *, DrawPort *window, const void *, const void *, int32_t) {
        // The player reports action frames 2 and then 1 and draws frame 5.
        move_hooks.move_frame_hook(5);
        move_hooks.move_hotspot_hook(0);
        move_hooks.move_action_frame_hook(2);
        move_hooks.move_action_frame_hook(1);
        seen_flags = runt_state.movie_flags;
        return static_cast<int16_t>(window == runt_stage_port ? 0 : 99);
    };
    run();
    EXPECT_EQ(seen_flags, 3);
    EXPECT_FALSE(logged("error")) << "the movie played in the stage window";
}

}  // namespace
