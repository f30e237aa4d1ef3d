// The fatal-error reporter: the one way the engine stops when it cannot go
// on. It shows what went wrong, where, and the last system error, then ends
// the process with exit status 1 (a failure, so that scripts and shells that
// run the engine can tell), the text also going to stderr. Nothing is saved
// or closed first.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/fatal.h"
#include "platform/err.h"
#include "platform/seams.h"
#include "platform/wins.h"

namespace {

constexpr int k_module_name_max = 15;

const char k_box_format[] =
    "Sorry, a non-recoverable error has occured. Please consult the ReadMe file for more information.\n\n"
    "Error message:\t%s\nSource file:\t%s\nSource line:\t%ld\n\n"
    "The last Windows system error was: %s (code %ld)\n\nChoose \"OK\" to return to Windows.";

// The part of a source path after its last '\', '/' or ':', at most 15
// characters.
void module_name(const char *source, char out[k_module_name_max + 1]) {
    const char *name = source ? source : "";
    for (const char *p = name; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    std::strncpy(out, name, k_module_name_max);
    out[k_module_name_max] = 0;
}

// The system's text for an error number, without trailing line breaks.
std::string system_error_text(int32_t number) {
    const char *text = std::strerror(number);
    std::string s = text && *text ? text : "Unknown";
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// Restores the wrap width on every way out of the reporter (the test hook
// throws).
struct WrapWidth {
    int32_t saved;
    explicit WrapWidth(int32_t width) : saved(wins_get_wrap_width()) { wins_set_wrap_width(width); }
    ~WrapWidth() { wins_set_wrap_width(saved); }
};

struct SystemDialog {
    SystemDialog() { platform_seams.begin_system_dialog(); }
    ~SystemDialog() { platform_seams.end_system_dialog(); }
};

} // namespace

int32_t err_text_number(int16_t code, int16_t message) {
    switch (code) {
    case ERR_BAD_STAR_SIZE: return 180;
    case ERR_MEMORY: return 181;
    case ERR_VIRTUAL_CACHE: return 187;
    case ERR_PACK_USE_COUNT: return 188;
    case ERR_TEXT: return 184;
    case ERR_BAD_STAR_VERSION: return 182;
    case ERR_FILE: return 183;
    case ERR_LOCK_USE_COUNT: return 185;
    case ERR_VELX: return 189;
    case ERR_LOGIC: return 186;
    case ERR_BAD_FILE_TYPE: return 190;
    case ERR_VIDEO_MEMORY: return 270;
    case ERR_HEAP: {
        // A heap message number without a text of its own is shown as
        // "Undefined heap error".
        if (message < 200)
            return 260;
        wins_register_texts();
        return wins_load_text(message)[0] ? message : 260;
    }
    default: return 191;
    }
}

namespace {

void format_box(const std::string &message_text, const char *source, int32_t line, int32_t system_error, char *out,
                int32_t size) {
    char module[k_module_name_max + 1];
    module_name(source, module);
    std::string system_text = system_error_text(system_error);
    std::snprintf(out, static_cast<size_t>(size), k_box_format, message_text.c_str(), module, long{line},
                  system_text.c_str(), long{system_error & 0xFFFF});
}

[[noreturn]] void show_and_stop(const char *text) {
    char wrapped[WINS_ERROR_BOX_BUFFER_SIZE];
    {
        WrapWidth width(WINS_FATAL_WRAP_WIDTH);
        wins_wrap_text(text, wrapped, sizeof wrapped);
    }
    // The host's fatal sink shows the box (or only writes stderr when
    // headless), writes the text to stderr and ends the process with status 1.
    SystemDialog bracket;
    host_fatal("Error", wrapped);
}

} // namespace

void err_format_box_text(int16_t code, int16_t message, const char *source, int32_t line,
                         int32_t system_error, char *out, int32_t size) {
    format_box(wins_load_text(err_text_number(code, message)), source, line, system_error, out, size);
}

namespace {
std::atomic<int16_t> g_last_message{0};
}

int16_t err_last_fatal_message(void) { return g_last_message.load(); }

void err_fatal(int16_t code, int16_t message, const char *source, int32_t line) {
    int32_t system_error = errno;
    g_last_message.store(message);
    if (platform_seams.in_full_screen())
        platform_seams.show_system_surface();

    char text[WINS_ERROR_BOX_BUFFER_SIZE];
    err_format_box_text(code, message, source, line, system_error, text, sizeof text);
    show_and_stop(text);
}

void err_fatal_text(int16_t, const char *message_text, const char *source, int32_t line) {
    int32_t system_error = errno;
    if (platform_seams.in_full_screen())
        platform_seams.show_system_surface();
    char text[WINS_ERROR_BOX_BUFFER_SIZE];
    format_box(message_text ? message_text : "", source, line, system_error, text, sizeof text);
    show_and_stop(text);
}
