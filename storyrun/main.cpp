// storyrun: the Storyloom runtime. WinMain's start-up order: the caption,
// the priorities, the start-up check, the engine lock, the event thread, the
// command line's message, the engine, then the way down in reverse.
//
// With --event-log FILE the engine's main loop writes one line per event it
// takes. Headless, the run also ends when the input script has nothing more
// to give. --help and --version answer before anything starts.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/mem.h"
#include "platform/pevt.h"
#include "platform/pnut.h"
#include "platform/puti.h"
#include "platform/pwin.h"
#include "platform/wins.h"
#include "platform/wins_cmdline.h"
#include "platform/wins_host.h"
#include "platform/wins_prior.h"
#include "platform/wins_register.h"
#include "engine/main_engine.h"
#include "engine/mess.h"

namespace {

constexpr char k_version[] = "5.0";

const char *kind_name(int32_t kind) {
    switch (kind) {
    case EVT_MOUSE_DOWN: return "mouse-down";
    case EVT_MOUSE_UP: return "mouse-up";
    case EVT_KEY_DOWN: return "key-down";
    case EVT_KEY_REPEAT: return "key-repeat";
    case EVT_KEY_UP: return "key-up";
    case EVT_UPDATE: return "update";
    case EVT_ACTIVATE: return "activate";
    case EVT_MENU_INIT: return "menu-init";
    case EVT_MENU_COMMAND: return "menu-command";
    case EVT_MOUSE_MOVED: return "mouse-moved";
    case EVT_WINDOW_MOVED: return "window-moved";
    case EVT_CLOSE_BOX: return "close-box";
    case EVT_SCROLLED: return "scrolled";
    case EVT_MESSAGE: return "message";
    case EVT_WINDOW_COMMAND: return "window-command";
    default: return "unknown";
    }
}

std::string utf8_of(const PString *p) {
    char out[1024];
    wins_pstring_to_utf8(p, out, sizeof out);
    return out;
}

// One line per event: kind, port (its name, or "-"), where (v,h), and the
// text of a message or key, or the command id of a menu command.
void log_event(FILE *log, const EventRecord &e) {
    if (!log) return;
    std::string port = e.port ? utf8_of(e.port->name) : "-";
    std::string text;
    switch (e.kind) {
    case EVT_MESSAGE:
    case EVT_KEY_DOWN:
    case EVT_KEY_REPEAT:
    case EVT_KEY_UP: text = utf8_of(reinterpret_cast<const PString *>(e.data[0])); break;
    case EVT_MENU_COMMAND:
    case EVT_WINDOW_COMMAND: text = std::to_string(e.data[0]); break;
    default: break;
    }
    std::fprintf(log, "%s\t%s\t%d,%d\t%s\n", kind_name(e.kind), port.c_str(), e.where.v, e.where.h, text.c_str());
    std::fflush(log);
}

FILE *event_log_file;

const char k_usage[] =
    "usage: storyrun [SWITCH...] [FILE.boot | MESSAGE...]\n"
    "\n"
    "Plays a Storyloom title. A boot file named on the command line is opened\n"
    "first; without one storyrun opens bootfile.boot next to the program, or\n"
    "asks for a boot file.\n"
    "\n"
    "  FILE.boot           the title to play\n"
    "  MESSAGE...          other words are the engine's first message, such as\n"
    "                      open \"Titles:Start.boot\" or quit\n"
    "\n"
    "Switches:\n"
    "  --event-log FILE    write one line per event the engine takes to FILE\n"
    "                      (also --event-log=FILE)\n"
    "  --net-address A.B.C.D\n"
    "                      this machine's address in network play (instead of\n"
    "                      the setting net.address or the host name's address)\n"
    "  --register          register the boot, save-game and plug-in file types\n"
    "                      with the desktop, then exit\n"
    "  --authoring         show the message console, where typed script lines\n"
    "                      run at once; Alt+F11 brings it back, debugger()\n"
    "                      pauses in the script debugger\n"
    "  --help, -h          show this text and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Environment:\n"
    "  HOST_VIDEO=sdl|headless      windows on screen, or in memory (default: sdl\n"
    "                               when a display is present)\n"
    "  HOST_AUDIO=sdl|capture|none  sound output\n"
    "  HOST_INPUT=FILE              input script of a headless run\n"
    "  HOST_LOG=FILE                log of the boxes and dialogs shown\n"
    "  HOST_SCREENSHOT=FILE.png     the windows as PNG at the end\n"
    "  XDG_CONFIG_HOME=DIR          where the settings live (default ~/.config)\n"
    "\n"
    "Example:\n"
    "  storyrun ~/titles/demo.boot --event-log /tmp/events.txt\n"
    "\n"
    "Ctrl+C (or SIGTERM) ends the run as the title's Quit does.\n";

// --help and --version are answered before the host starts (no window, no
// settings). True when main should return at once.
bool answer_help_or_version(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(k_usage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("storyrun %s (%s, host %s)\n", k_version, WINS_PRODUCT_CAPTION, wins_host_version());
            return true;
        }
    }
    return false;
}

void write_event_log(const EventRecord *e) { log_event(event_log_file, *e); }

} // namespace

int main(int argc, char **argv) {
    // The first call records the stack base that recursive script calls
    // measure their depth against.
    mem_get_stack_left();
    if (answer_help_or_version(argc, argv)) return 0;

    wins_start_host("storyrun");

    CommandLine cmd;
    wins_parse_command_line(argc, argv, &cmd);
    if (!cmd.unknown.empty()) {
        // A mistyped switch would otherwise run the title without it. The
        // status is the usual one for a wrong command line (EX_USAGE); 2
        // says that changes were lost.
        std::fprintf(stderr, "storyrun: unknown switch %s (storyrun --help lists them)\n", cmd.unknown.c_str());
        wins_stop_host();
        return 64;
    }
    if (!cmd.wrong.empty()) {
        std::fprintf(stderr, "storyrun: %s (storyrun --help lists the switches)\n", cmd.wrong.c_str());
        wins_stop_host();
        return 64;
    }
    // The engine opens only boot files; said here, before it falls back to
    // bootfile.boot or the open dialog, so that a wrong file named by mistake
    // is not met with silence.
    if (!cmd.not_boot_file.empty())
        std::fprintf(stderr, "storyrun: %s is not a boot file (*.boot); it is not opened\n",
                     cmd.not_boot_file.c_str());
    if (!cmd.net_address.empty()) pnut_set_address_override(cmd.net_address.c_str());
    if (cmd.register_types) {
        const int status = wins_register_document_types();
        wins_stop_host();
        return status == 0 ? 0 : 1;
    }

    wins_load_priorities();
    wins_apply_thread_boost(WINS_THREAD_MAIN);
    wins_apply_priority_class(wins_priorities.app_fore);
    if (wins_check_system()) {
        wins_stop_host();
        return 255;
    }
    // The engine main starts the same services again in its own order; the
    // zones are made once, before the event thread copies texts into them.
    mem_init_zones();
    puti_init_utilities();

    if (wins_headless())
        std::printf("storyrun %s (%s, host %s)\n", k_version, WINS_PRODUCT_CAPTION, wins_host_version());

    wins_install_seams();
    Lock *engine = pevt_engine_lock();
    heap_enter_lock(engine);
    pevt_start_event_thread();
    pevt_run_on_event_thread(
        [](void *) -> int32_t {
            wins_apply_thread_boost(WINS_THREAD_EVENT);
            return 0;
        },
        nullptr);
    pevt_reset_queue();
    if (cmd.has_message) pevt_post_message(nullptr, cmd.message);

    if (!cmd.event_log.empty()) {
        event_log_file = std::fopen(cmd.event_log.c_str(), "w");
        if (!event_log_file)
            std::fprintf(stderr, "storyrun: cannot write the event log %s\n", cmd.event_log.c_str());
        else
            main_event_log = write_event_log;
    }
    mess_authoring = cmd.authoring;
    main_run_engine();
    if (event_log_file) std::fclose(event_log_file);
    // Status 2: the run ended, but changes could not be saved. Status 1: a
    // headless run whose boot file could not be opened played nothing (on
    // screen the user was told and chose to stop).
    int status = main_changes_lost() ? 2 : 0;
    if (status) std::fprintf(stderr, "storyrun: some changes could not be saved (disk write error)\n");
    if (!status && wins_headless() && main_named_boot_unopened()) {
        std::fprintf(stderr, "storyrun: the boot file could not be opened; nothing was played\n");
        status = 1;
    }

    pevt_stop_event_thread();
    heap_leave_lock(engine);
    wins_save_priorities();
    wins_stop_host();
    return status;
}
