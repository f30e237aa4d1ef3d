// Start-up and shut-down of the host layer and the choice of back ends.
#include "host/host.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "host/clock.h"
#include "host/strtab.h"
#include "host/window.h"
#include "internal.h"

namespace {

// Turns HOST_VIDEO, HOST_AUDIO, HOST_CLOCK and HOST_TEST_MODE into one video and one audio driver
// table, each paired with its kind. host_init and the lazy host_ensure_started both go through
// start, which chooses the back ends under the recursive mutex and, once the layer is up, does no
// more than take new options. The back-end getters start the layer before answering, so they may
// be the first call made. Test failures have a mutex of their own and are looked at again at exit.
std::recursive_mutex g_start_mutex;
std::atomic<bool> g_started{false};
// Lets a step of the start call host_ensure_started on the same thread: it passes the recursive
// mutex, finds this set and returns instead of starting again.
bool g_starting = false;
std::string g_program = "host";
host_charset g_charset = HOST_CHARSET_UTF8;
host_video_kind g_video = HOST_VIDEO_HEADLESS;
host_audio_kind g_audio = HOST_AUDIO_NONE;
bool g_silence_chosen = false;   // HOST_AUDIO=none: the user asked for no sound
const host_video_driver *g_video_driver = &host_headless_video_driver;
const host_audio_driver *g_audio_driver = &host_none_audio_driver;
std::atomic<bool> g_test_mode{false};

std::mutex g_failure_mutex;
size_t g_failures = 0;
std::string g_last_failure;
bool g_exit_check_registered = false;

// A variable set to the empty string counts as unset, so an empty HOST_VIDEO leaves the choice
// automatic.
const char *env(const char *name) {
    const char *v = getenv(name);
    return v && *v ? v : nullptr;
}

// In test mode a run with outstanding failures must not end with status 0.
void exit_check() {
    size_t n;
    std::string last;
    {
        std::lock_guard<std::mutex> lk(g_failure_mutex);
        n = g_failures;
        last = g_last_failure;
    }
    if (n > 0 && g_test_mode.load()) {
        fprintf(stderr, "host: %zu test failure(s) not taken by the test; last: %s\n", n, last.c_str());
        fflush(stderr);
        // Calling exit again from an atexit handler is undefined; _exit replaces the status the
        // program was ending with.
        _exit(1);
    }
}

// Returns -1 when an explicitly chosen back end failed.
int start_backends() {
    int result = 0;
    const char *video = env("HOST_VIDEO");
    const char *audio = env("HOST_AUDIO");
    // Any non-empty value but "0" turns test mode on, even "no".
    g_test_mode.store(env("HOST_TEST_MODE") && strcmp(getenv("HOST_TEST_MODE"), "0") != 0);

    g_video = HOST_VIDEO_HEADLESS;
    if (video && strcmp(video, "sdl") == 0) {
        g_video = HOST_VIDEO_SDL;
    } else if (video && strcmp(video, "headless") != 0) {
        fprintf(stderr, "host: HOST_VIDEO=%s is not a back end (sdl, headless); running headless\n", video);
        result = -1;
    } else if (!video && (env("DISPLAY") || env("WAYLAND_DISPLAY")) && host_sdl_video_available()) {
        g_video = HOST_VIDEO_SDL;
    }
    g_video_driver = g_video == HOST_VIDEO_SDL ? &host_sdl_video_driver : &host_headless_video_driver;
    if (!g_video_driver->init()) {
        fprintf(stderr, "host: the %s video back end did not start; running headless\n", g_video_driver->name);
        g_video = HOST_VIDEO_HEADLESS;
        g_video_driver = &host_headless_video_driver;
        g_video_driver->init();
        // Reached also when HOST_VIDEO was unset and SDL was picked because a display is named, so
        // -1 does not prove an explicit choice.
        result = -1;
    }

    // Stays false when silence comes from an unknown name or a failed start, so callers can tell
    // it from silence that was asked for.
    g_silence_chosen = audio && strcmp(audio, "none") == 0;
    if (!audio) {
        // Follows the video back end that really started: if SDL video fell back to headless
        // above, sound is captured, not played.
        g_audio = g_video == HOST_VIDEO_SDL ? HOST_AUDIO_SDL : HOST_AUDIO_CAPTURE;
    } else if (strcmp(audio, "sdl") == 0) {
        g_audio = HOST_AUDIO_SDL;
    } else if (strcmp(audio, "capture") == 0) {
        g_audio = HOST_AUDIO_CAPTURE;
    } else if (strcmp(audio, "none") == 0) {
        g_audio = HOST_AUDIO_NONE;
    } else {
        fprintf(stderr, "host: HOST_AUDIO=%s is not a back end (sdl, capture, none); running silent\n", audio);
        g_audio = HOST_AUDIO_NONE;
        result = -1;
    }
    g_audio_driver = g_audio == HOST_AUDIO_SDL       ? &host_sdl_audio_driver
                     : g_audio == HOST_AUDIO_CAPTURE ? &host_capture_audio_driver
                                                     : &host_none_audio_driver;
    if (!g_audio_driver->init()) {
        // A machine without sound runs silent; only an explicit choice is an error.
        if (audio) {
            fprintf(stderr, "host: the %s audio back end did not start; running silent\n", g_audio_driver->name);
            result = -1;
        }
        g_audio = HOST_AUDIO_NONE;
        g_audio_driver = &host_none_audio_driver;
    }

    const char *clock = env("HOST_CLOCK");
    bool virtual_clock = g_video == HOST_VIDEO_HEADLESS;
    // Any other value selects the real clock without a message, even when headless.
    if (clock) virtual_clock = strcmp(clock, "virtual") == 0;
    host_clock_use_virtual(virtual_clock);
    host_clock_claim();
    host_video_claim_thread();
    return result;
}

int start(const host_init_options *options) {
    std::lock_guard<std::recursive_mutex> lk(g_start_mutex);
    if (options) {
        // Taken even when the layer is already up, so a host_init after a lazy start still sets
        // the name and charset. An empty name keeps the earlier one.
        if (options->program && *options->program) g_program = options->program;
        g_charset = options->charset;
    }
    // Later calls return 0 whatever the first start returned.
    if (g_started.load() || g_starting) return 0;
    g_starting = true;
    int result = start_backends();
    host_log_start();
    host_settings_start();
    host_input_start_from_env();
    // The flag outlives host_shutdown, so a restart does not register the handler twice.
    if (!g_exit_check_registered) {
        atexit(exit_check);
        g_exit_check_registered = true;
    }
    // Set last, because host_ensure_started reads it without the mutex: a thread that sees true
    // may use the drivers at once, while one that sees false waits in start for the mutex.
    g_started.store(true);
    g_starting = false;
    return result;
}

}  // namespace

void host_ensure_started(void) {
    if (!g_started.load()) start(nullptr);
}

int host_init(const host_init_options *options) {
    int result = start(options);
    // Not part of start, so a lazy start does not do this.
    host_quit_on_signals();
    if (options && options->caption) {
        host_strtab_set_caption(options->caption);
    }
    return result;
}

void host_shutdown(void) {
    std::lock_guard<std::recursive_mutex> lk(g_start_mutex);
    if (!g_started.load()) return;
    host_quit_on_signals_stop();
    // The screenshots need the windows, and the windows must go while their video driver still
    // runs.
    host_window_write_screenshots();
    host_window_destroy_all();
    g_audio_driver->quit();
    g_video_driver->quit();
    host_log_stop();
    // Cleared last: a step above that calls host_ensure_started would otherwise start the layer
    // again in the middle of the shut-down.
    g_started.store(false);
}

const host_video_driver *host_video_driver_current(void) {
    host_ensure_started();
    return g_video_driver;
}

host_video_kind host_video_backend(void) {
    host_ensure_started();
    return g_video;
}

host_audio_kind host_audio_backend(void) {
    host_ensure_started();
    return g_audio;
}

bool host_audio_silence_chosen(void) {
    host_ensure_started();
    return g_silence_chosen;
}

const host_audio_driver *host_audio_driver_current(void) {
    host_ensure_started();
    return g_audio_driver;
}

bool host_is_headless(void) { return host_video_backend() == HOST_VIDEO_HEADLESS; }

bool host_test_mode(void) {
    host_ensure_started();
    return g_test_mode.load();
}

// Does not start the layer. The pointer is into g_program, so a later host_init that names a
// program can invalidate it.
const char *host_program_name(void) { return g_program.c_str(); }
host_charset host_program_charset(void) { return g_charset; }

void host_test_failure(const char *what) {
    host_ensure_started();   // registers the check at exit
    fprintf(stderr, "host: test failure: %s\n", what ? what : "");
    std::lock_guard<std::mutex> lk(g_failure_mutex);
    ++g_failures;
    g_last_failure = what ? what : "";
}

size_t host_test_failures(void) {
    std::lock_guard<std::mutex> lk(g_failure_mutex);
    return g_failures;
}

// Reads and resets under one lock, so a failure noted meanwhile is counted either here or next
// time. Failures taken here no longer make exit_check change the status. A text longer than cap is
// cut.
size_t host_take_test_failures(char *out, size_t cap) {
    std::lock_guard<std::mutex> lk(g_failure_mutex);
    size_t n = g_failures;
    if (out && cap) snprintf(out, cap, "%s", g_last_failure.c_str());
    g_failures = 0;
    g_last_failure.clear();
    return n;
}
