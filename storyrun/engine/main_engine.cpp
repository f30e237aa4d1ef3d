// The engine main on the main thread: start-up, the outer loop over boot
// file runs, the inner loop that routes window events, and shutdown.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <thread>

#include "boat_args.h"
#include "boat_keywords.h"
#include "coma_hooks.h"
#include "menu.h"
#include "mess.h"
#include "debg.h"
#include "net.h"
#include "exec.h"
#include "main_engine.h"
#include "platform/hotf.h"
#include "platform/pdra_draw.h"
#include "platform/pdra.h"
#include "platform/pevt.h"
#include "platform/pfil.h"
#include "platform/pmed.h"
#include "platform/prim.h"
#include "platform/puti_dialogs.h"
#include "platform/puti_sysinfo.h"
#include "platform/pwin.h"
#include "platform/virt.h"
#include "platform/volume.h"
#include "platform/wave.h"
#include "runt.h"
#include "coma_statements.h"
#include "boat_windpos.h"
#include "runt_stage.h"
#include "runt_boot.h"
#include "script_runtime.h"
#include "platform/glut.h"
#include "platform/pdra_display.h"
#include "platform/services.h"
#include "panorama/panorama_install.h"
#include "plug.h"
#include "save.h"
#include "view/view_install.h"
#include "world/world_install.h"

MainHooks main_hooks;
void (*main_trace)(const char *step);
void (*main_event_log)(const EventRecord *event);
const Rect main_no_clip{-20000, -20000, 20000, 20000};

namespace {

bool changes_lost = false;  // a file could not be closed with every change written

enum { READ_AHEAD_BUFFER = 1 << 20 };

Ticks next_null_time;
int64_t passes;
ProgramResource cursors[3];

void hook(const char *step, void (*f)()) {
    main_step(step);
    if (f) f();
}

DrawPort *message_port() { return main_hooks.message_port ? main_hooks.message_port() : nullptr; }
DrawPort *debugger_port() { return main_hooks.debugger_port ? main_hooks.debugger_port() : nullptr; }

void send_to(DrawPort *port, int16_t code, intptr_t argument) {
    if (port) main_route_window_event(port, code, argument);
}

// bootfile.boot in the program's own folder.
void default_boot_path() {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string folder = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./storyrun");
    folder = folder.substr(0, folder.rfind('/') + 1);
    PStringBuffer name;
    puti_make_file_name(reinterpret_cast<const PString *>("\x08" "bootfile"), fourcc("BOOT"), name);
    std::string native = folder + std::string(reinterpret_cast<const char *>(name + 1), name[0]);
    wins_native_to_volume(native.c_str(), runt_boot_path);
    runt_boot_path_named = false;
    runt_named_boot_unopened = false;
}

// The engine's answers to what the statements ask of it: the stage window,
// the engine state record and the stage window's events.
void install_engine_ops() {
    coma_engine.stage_port = [] { return runt_stage_port; };
    coma_engine.get_framerate = [] { return runt_state.framerate; };
    coma_engine.set_framerate = [](int32_t v) { runt_state.framerate = v; };
    coma_engine.frame_counter = [] { return runt_state.frame_counter; };
    coma_engine.add_effect_depth = [](int16_t d) { runt_state.effect_depth = static_cast<int16_t>(runt_state.effect_depth + d); };
    coma_engine.clear_movie_flags = [] { runt_state.movie_flags = 0; };
    coma_engine.event_info = runt_event_info;
    coma_engine.stage_geometry = [](int16_t *depth, int16_t *width, int16_t *height) {
        *depth = runt_state.depth;
        *width = runt_state.width;
        *height = runt_state.height;
    };
    coma_engine.refresh_caption = [] {
        if (runt_boot_file)
            pwin_set_frame_caption(reinterpret_cast<const PString *>("\x0B" " Bootfile: "), runt_boot_path);
        else
            pwin_set_frame_caption(nullptr, nullptr);
    };
    coma_engine.stage_window_event = [](int16_t code) { main_route_window_event(runt_stage_port, code, 0); };
    // The movie statements play on the stage window's port.
    coma_movies.play = [](ComaMoviePlayer player, const ComaMovieRequest *r) {
        const int16_t abort_mode = static_cast<int16_t>(r->abort_mode);
        int32_t result = 0;
        switch (player) {
        case COMA_MOVIE_DVD:
            result = pmed_play_dvd(runt_stage_port, r->path, r->player, r->message, r->point, r->size, r->from,
                                   r->to, abort_mode);
            break;
        case COMA_MOVIE_MPEG:
            result = pmed_play_mpeg(runt_stage_port, r->path, r->point, r->size, r->from, r->to, abort_mode);
            break;
        case COMA_MOVIE_ACTIVE:
            result = pmed_play_active_movie(runt_stage_port, r->path, r->point, r->size, r->from, r->to, abort_mode);
            break;
        }
        return result == 0;
    };
}

// The subsystems that exist take their places in the order; a hook a test
// has set stays.
void install_hooks() {
    MainHooks &h = main_hooks;
    if (!h.script_menus_start) h.script_menus_start = menu_init;
    if (!h.script_menus_free) h.script_menus_free = menu_dispose_all;
    if (!h.menu_item_of_command) h.menu_item_of_command = [](int32_t id, uint8_t *text) { return menu_item_text_for_command(id, text); };
    if (!h.menu_reinstall) h.menu_reinstall = menu_reinstall_bar;
    mess_install();
    debg_install();
    if (!h.network_close) h.network_close = [] { net_close_host(); };
    save_fill_main_hooks(&h);
    plug_fill_main_hooks(&h);
}

// The slide-movie player's three hooks: the frame and hotspot hooks have
// nothing to do; the action-frame hook sets the bit that `actionframe` reads.
void frame_hook(int32_t) {}
void hotspot_hook(int32_t) {}
void action_frame_hook(int32_t which) {
    runt_state.movie_flags = static_cast<int16_t>(runt_state.movie_flags | which);
}

// Leaves whichever full-screen mode is on.
void leave_full_screen() {
    if (pwin_double_buffer_state()) pwin_leave_double_buffer();
    if (pwin_single_buffer_state()) pwin_leave_single_buffer();
}

// Frees a menu bar still installed in the frame (the script menus free
// their own before).
void free_menu_bar() {
    if (MenuRecord *bar = puti_installed_menu_bar()) puti_dispose_menu(bar);
}

void start_up() {
    install_hooks();
    main_step("memory");
    if (mem_get_zone_size() == 0) mem_init_zones();  // the process's zones, made once
    main_step("main window");
    pwin_create_main_window(0, 1, 1);
    main_step("utilities");
    puti_init_utilities();
    main_step("depth mask");
    sprite_services.high_init();
    // The document types are registered with the desktop only by the
    // explicit --register action, never at every start.
    main_step("boot path");
    default_boot_path();
    main_step("read-ahead");
    if (ResultCode r = hotf_init_queue(READ_AHEAD_BUFFER)) ERR_FATAL(r, 0);
    // A hook a test has set stays set.
    if (!move_hooks.move_frame_hook) move_hooks.move_frame_hook = frame_hook;
    if (!move_hooks.move_hotspot_hook) move_hooks.move_hotspot_hook = hotspot_hook;
    if (!move_hooks.move_action_frame_hook) move_hooks.move_action_frame_hook = action_frame_hook;
    main_step("cursors");
    const int16_t numbers[3] = {2000, 9000, 4000};
    for (int i = 0; i < 3; i++) cursors[i] = puti_load_numbered_resource(fourcc("CURS"), numbers[i]);
    if (cursors[0]) puti_set_cursor(static_cast<CursorHandle>(cursors[0]));
    main_step("colour transforms");
    glut_init();
    main_step("stage window");
    runt_open_stage_window();
    hook("message window", main_hooks.message_window_open);
    hook("debugger window", main_hooks.debugger_window_open);
    main_step("sound");
    wave_init_sound();
    hook("disk cache", main_hooks.disk_cache_start);
    main_step("script core");
    script_init_core();
    main_install_subsystems();
    install_engine_ops();
    hook("script menus", main_hooks.script_menus_start);
    main_step("script cache");
    runt_init_cache();
}

void shut_down() {
    // What the run left on screen, before any window goes.
    pwin_write_screenshots();
    main_step("close files");
    // A file whose changes could not be written (the user was told with the
    // disk error box) is still closed whole; the exit status says so.
    if (virt_close_all_files() != 0) changes_lost = true;
    hook("script menus free", main_hooks.script_menus_free);
    main_step("text slots free");
    exec_free_values();
    main_step("script cache free");
    runt_stop_cache();
    hook("disk cache free", main_hooks.disk_cache_free);
    hook("message window free", main_hooks.message_window_free);
    main_step("sound stop");
    wave_shutdown_sound();
    hook("debugger free", main_hooks.debugger_free);
    main_step("full screen leave");
    leave_full_screen();
    main_step("cursors release");
    for (ProgramResource &c : cursors) {
        if (c) puti_release_resource(c, fourcc("CURS"));
        c = nullptr;
    }
    main_step("window positions");
    if (DrawPort *p = message_port()) boat_save_window_rect(p, fourcc("msgs"));
    if (DrawPort *p = debugger_port()) boat_save_window_rect(p, fourcc("debg"));
    hook("message window close", main_hooks.message_window_close);
    hook("debugger window close", main_hooks.debugger_window_close);
    main_step("stage window close");
    runt_close_stage_window();
    main_step("read-ahead free");
    hotf_free_queue();
    main_step("colour transforms free");
    glut_shutdown();
    main_step("menu bar free");
    free_menu_bar();
    main_step("depth mask free");
    sprite_services.high_shutdown();
    main_step("main window close");
    pwin_destroy_main_window();
}

// A message's command word is WORD, in any case.
bool command_is(const ArgumentList *args, const char *word) {
    const size_t n = std::strlen(word);
    return args->command[0] == n &&
           boat_equal_nocase(args->command + 1, static_cast<int32_t>(n), reinterpret_cast<const uint8_t *>(word),
                             static_cast<int32_t>(n));
}

// An `open` of a boot file waiting as the first message (the command line's
// or an early drop) replaces the default boot path before anything is
// opened, so no dialog asks for a file the user already named.
// A quit waiting there (the frame closed while the program was still
// starting) ends the run before any boot file is opened or asked for: it
// returns true then.
bool take_opening_message() {
    EventRecord e;
    if (!pevt_peek_event(EVT_MESSAGE, &e)) return false;
    ArgumentList *args = boat_parse_arguments(reinterpret_cast<const uint8_t *>(e.data[0]));
    const bool open = command_is(args, "open"), quit = command_is(args, "quit") && args->count == 0;
    mem_dispose_pointer(args);
    if (!open && !quit) return false;
    if (!pevt_get_event(EVT_MESSAGE, &e)) return false;
    if (main_event_log) main_event_log(&e);
    if (quit) return true;
    main_handle_message_event(reinterpret_cast<const uint8_t *>(e.data[0]));
    runt_quit_flag = 0;
    return false;
}

bool document_window_shown() {
    for (DrawPort *p = pdra_first_port(); p; p = p->next)
        if (p->kind == PORT_KIND_DOCUMENT && p->window && pwin_is_window_visible(p)) return true;
    return false;
}

int32_t event_modifiers;

void handle_event(EventRecord *e) {
    if (main_event_log) main_event_log(e);
    main_note_event_modifiers(e);
    next_null_time = puti_get_ticks() + MAIN_NULL_EVENT_TICKS;
    const intptr_t point = prim_point_to_long(e->where);
    switch (e->kind) {
    case EVT_MOUSE_DOWN:
        runt_note_event(e);
        main_route_window_event(e->port, WEV_MOUSE_DOWN, point);
        break;
    case EVT_MOUSE_UP:
        runt_note_event(e);
        main_route_window_event(e->port, WEV_MOUSE_UP, point);
        break;
    case EVT_MOUSE_MOVED:
        runt_note_event(e);
        main_route_window_event(e->port, WEV_MOUSE_MOVED, point);
        break;
    case EVT_KEY_DOWN:
    case EVT_KEY_REPEAT:
    case EVT_KEY_UP: {
        runt_note_event(e);
        const int16_t code = e->kind == EVT_KEY_DOWN ? WEV_KEY_DOWN : e->kind == EVT_KEY_REPEAT ? WEV_KEY_REPEAT
                                                                                                 : WEV_KEY_UP;
        main_route_window_event(e->port, code, e->data[0]);
        break;
    }
    case EVT_UPDATE: {
        if (runt_quit_flag) break;
        Rect r;
        pevt_event_rect(e, &r);
        main_route_window_event(e->port, WEV_UPDATE, reinterpret_cast<intptr_t>(&r));
        break;
    }
    case EVT_ACTIVATE: main_route_window_event(e->port, WEV_ACTIVATE, e->data[0]); break;
    case EVT_WINDOW_MOVED: {
        Rect r;
        pevt_event_rect(e, &r);
        main_route_window_event(e->port, WEV_MOVED, reinterpret_cast<intptr_t>(&r));
        break;
    }
    case EVT_CLOSE_BOX: main_route_window_event(e->port, WEV_CLOSE_BOX, 0); break;
    case EVT_MENU_COMMAND: main_route_menu_command(static_cast<int32_t>(e->data[0])); break;
    case EVT_MENU_INIT:
    case EVT_SCROLLED: main_event_hook(e); break;
    case EVT_MESSAGE: main_handle_message_event(reinterpret_cast<const uint8_t *>(e->data[0])); break;
    default: puti_show_note(reinterpret_cast<const PString *>("\x0E" "Bad event code!")); break;
    }
}

// Whether the title's boot chain answers idle(): asked once per boot file
// (its scripts stay the same while it is open).
enum IdleAnswer { IDLE_UNKNOWN, IDLE_HANDLED, IDLE_UNHANDLED };
IdleAnswer idle_answer = IDLE_UNKNOWN;

bool title_handles_idle() {
    if (idle_answer == IDLE_UNKNOWN)
        idle_answer = runt_boot_chain_handles(reinterpret_cast<const uint8_t *>("\x06" "idle()")) ? IDLE_HANDLED
                                                                                                  : IDLE_UNHANDLED;
    return idle_answer == IDLE_HANDLED;
}

// The tick by which the loop must make its next pass when no event comes,
// or 0 when only an event can give it something to do. Scripts run only in
// passes, so between events the title's state changes only through what
// runs by itself: the title's idle(), a pending error box, the script
// cache's one-a-pass upkeep, sound on its channels (the mixing thread's
// time moves only with the loop's on the virtual clock), the null events
// once a scene waits to be shown, and the console's caret.
Ticks next_turn() {
    const Ticks next_tick = puti_get_ticks() + 1;
    if (title_handles_idle() || runt_error_pending() || runt_cache_upkeep_pending() || wave_any_channel_active())
        return next_tick;
    Ticks due = 0;
    // A turn already due comes at the next tick: the loop never spins.
    auto sooner = [&](Ticks t) {
        if (!t) return;
        if (static_cast<int32_t>(t - next_tick) < 0) t = next_tick;
        if (!due || static_cast<int32_t>(t - due) < 0) due = t;
    };
    // A stage view that cannot tell is taken to have a scene to show.
    const bool scene_waits = !rave_services.scene_show_pending || rave_services.scene_show_pending();
    if (scene_waits && document_window_shown()) sooner(next_null_time);
    if (main_hooks.message_next_turn) sooner(main_hooks.message_next_turn());
    return due;
}

// After a pass that handled no event: the next event, or the next turn
// something needs (no periodic wake while nothing does). Headless, the run
// ends when the input script has nothing more to give and no script error
// waits to be shown.
void wait_for_turn_or_event() {
    const Ticks turn = next_turn();
    const uint64_t deadline = turn ? pevt_host_time_of_tick(turn) : UINT64_MAX;
    if (pevt_wait_for_event_until(deadline, runt_error_pending()) == PEVT_INPUT_DONE) runt_quit_flag = 1;
}

void inner_pass() {
    passes++;
    std::this_thread::yield();
    if (ResultCode r = virt_flush_all()) ERR_FATAL(r, 0);
    send_to(message_port(), WEV_IDLE, 0);
    send_to(debugger_port(), WEV_IDLE, 0);
    send_to(runt_stage_port, WEV_IDLE, 0);
    pevt_idle_pump(main_event_hook);
    bool had_event = false;
    EventRecord e;
    while (pevt_get_event(EVT_ALL, &e)) {
        had_event = true;
        handle_event(&e);
    }
    if (!had_event && puti_get_ticks() >= next_null_time && document_window_shown()) {
        send_to(message_port(), WEV_NULL, 0);
        send_to(runt_stage_port, WEV_NULL, 0);
        send_to(debugger_port(), WEV_NULL, 0);
    }
    if (!had_event && runt_quit_flag == 0) wait_for_turn_or_event();
}

}  // namespace

void main_install_subsystems() {
    static bool installed;
    if (installed) return;
    installed = true;
    script_install();
    coma_register_statements();
    debg_register_statements();
    save_install();
    plug_install();
    world_install();
    net_install();
    view_install();
    panorama_install();
}

void main_step(const char *step) {
    if (main_trace) main_trace(step);
}

int64_t main_pass_count() { return passes; }

int32_t main_event_modifiers() { return event_modifiers; }

void main_note_event_modifiers(const EventRecord *e) {
    // Mouse events carry {modifiers, button}, key events {key name, modifiers}.
    switch (e->kind) {
    case EVT_KEY_DOWN:
    case EVT_KEY_REPEAT:
    case EVT_KEY_UP: event_modifiers = static_cast<int32_t>(e->data[1]); break;
    case EVT_MOUSE_DOWN:
    case EVT_MOUSE_UP:
    case EVT_MOUSE_MOVED: event_modifiers = static_cast<int32_t>(e->data[0]); break;
    default: event_modifiers = 0; break;
    }
}

void main_display_rect(Rect *out) {
    // The display format: the frame's drawing area in a window, the
    // display in full screen. A display the engine cannot draw on answers
    // no size; the screen's size stands in then.
    int16_t width = 0, height = 0, depth = 0, layout = 0;
    if (pwin_get_display_format(&width, &height, &depth, &layout) != ERR_NONE || width <= 0 || height <= 0) {
        puti_get_screen_size(&width, &height);
    }
    *out = Rect{0, 0, height, width};
}

int32_t main_route_window_event(DrawPort *window, int16_t code, intptr_t argument) {
    if (!window) return -3;
    WindowInfo info;
    pwin_get_window_info(window, &info);
    switch (info.words[3]) {
    case MAIN_WINDOW_STAGE: return runt_stage_window_event(window, code, argument);
    case MAIN_WINDOW_MESSAGES:
        return main_hooks.message_window_event ? main_hooks.message_window_event(window, code, argument) : 0;
    case MAIN_WINDOW_DEBUGGER:
        return main_hooks.debugger_window_event ? main_hooks.debugger_window_event(window, code, argument) : 0;
    default: return info.words[3] - 3;
    }
}

int32_t main_route_menu_command(int32_t command_id) {
    PStringBuffer text;
    text[0] = 0;
    if (main_hooks.menu_item_of_command) {
        if (int16_t err = main_hooks.menu_item_of_command(command_id, text)) return err;
    } else if (!puti_find_menu_text(puti_installed_menu_bar(), command_id, text)) {
        return 0;
    }
    return main_route_window_event(runt_stage_port, WEV_MENU_COMMAND, reinterpret_cast<intptr_t>(text));
}

void main_begin_window_drawing(DrawPort *window, const Rect *clip) {
    main_route_window_event(window, WEV_BEGIN_DRAWING, reinterpret_cast<intptr_t>(clip));
}

void main_end_window_drawing(DrawPort *window) { main_route_window_event(window, WEV_END_DRAWING, 0); }

int32_t main_event_hook(EventRecord *event) {
    switch (event->kind) {
    case EVT_MENU_INIT:
        if (main_hooks.menu_reinstall) main_hooks.menu_reinstall();
        return 1;
    case EVT_SCROLLED:
        main_route_window_event(event->port, WEV_UPDATE, 0);
        return 1;
    default: return 0;
    }
}

void main_handle_message_event(const uint8_t *text) {
    ArgumentList *args = boat_parse_arguments(text);
    bool known = true;
    if (command_is(args, "new") && args->count == 0) {
        // nothing to do
    } else if (command_is(args, "quit") && args->count == 0) {
        runt_quit_flag = 1;
    } else if (command_is(args, "open") && args->count == 1 && args->arguments[0].type == ARG_TEXT) {
        // Only a boot file restarts the engine; other files are ignored.
        PStringBuffer ext, boot_ext;
        puti_get_extension(args->arguments[0].text, ext);
        puti_type_to_extension(fourcc("BOOT"), boot_ext);
        if (boat_equal_nocase(ext + 1, ext[0], boot_ext + 1, boot_ext[0])) {
            // A native path named from the working folder ("t.boot" run in
            // the title's folder) becomes the absolute volume path of the
            // file, so that the title's folder, its saved games and its
            // plug-ins are found by volume paths as from any other start.
            uint8_t *path = args->arguments[0].text;
            if (!std::memchr(path + 1, ':', path[0])) pfil_native_to_volume_path(path);
            puti_copy_pstring(path, runt_boot_path);
            runt_boot_path_named = true;
            runt_quit_flag = 2;
        }
    } else {
        known = false;
    }
    mem_dispose_pointer(args);
    if (known) return;
    static const char k_prefix[] = "Command line error: '";
    PStringBuffer note;
    puti_pstring_from_cstring(k_prefix, note);
    const int room = PSTRING_MAX - note[0];
    const int n = text[0] < room ? text[0] : room;
    std::memcpy(note + 1 + note[0], text + 1, static_cast<size_t>(n));
    note[0] = static_cast<uint8_t>(note[0] + n);
    puti_show_note(note);
}

bool main_changes_lost() { return changes_lost; }

bool main_named_boot_unopened() { return runt_named_boot_unopened; }

void main_run_engine() {
    passes = 0;
    start_up();
    bool first = true;
    for (;;) {
        runt_quit_flag = 0;
        if (first && take_opening_message()) break;
        first = false;
        idle_answer = IDLE_UNKNOWN;
        if (runt_open_boot()) break;
        main_step("boot open");
        send_to(message_port(), WEV_UPDATE, 0);
        next_null_time = puti_get_ticks() + MAIN_NULL_EVENT_TICKS;
        while (runt_quit_flag == 0) inner_pass();
        hook("network close", main_hooks.network_close);
        runt_close_boot();
        main_step("boot close");
        if (runt_quit_flag != 2) break;
    }
    shut_down();
}
