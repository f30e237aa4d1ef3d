// The fatal sink: box (on screen), stderr and the log, then exit status 1.
//
// The process ends with _exit, not exit: other threads (the event thread, the
// mixing thread, the read-ahead thread) are still running, some of them
// blocked on the host clock's condition variables, and running the static
// destructors under them can wait for ever (destroying a condition variable
// waits for its waiters). What must reach the disk is flushed first: every
// stdio stream (stdout, stderr, the HOST_LOG file). A watchdog ends the
// process should even the flush block (a stream held by a stuck thread).
#include "host/fatal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/box.h"
#include "host/log.h"
#include "internal.h"

namespace {
std::atomic<host_fatal_hook> g_hook{nullptr};
std::atomic<bool> g_stopping{false};

// Seconds the flush may take before the watchdog ends the process anyway.
constexpr unsigned kFlushSeconds = 1;

void throwing_hook(const char *title, const char *text) {
    throw host_fatal_error(title ? title : "", text ? text : "");
}

void watchdog(int) { _exit(1); }

// Ends the process with status 1 at once, whatever the other threads do.
[[noreturn]] void end_process() {
    struct sigaction sa = {};
    sa.sa_handler = watchdog;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
    alarm(kFlushSeconds);
    fflush(nullptr);
    _exit(1);
}
}  // namespace

host_fatal_hook host_set_fatal_hook(host_fatal_hook hook) { return g_hook.exchange(hook); }

void host_fatal_throw(bool on) { g_hook.store(on ? throwing_hook : nullptr); }

void host_fatal(const char *title, const char *text) {
    if (!title) title = "";
    if (!text) text = "";
    if (host_fatal_hook hook = g_hook.load()) hook(title, text);

    // A second fatal stop while the first is being shown (from another thread,
    // or from inside the box) ends the process at once.
    if (g_stopping.exchange(true)) end_process();

    std::string t = host_utf8(title), x = host_utf8(text);
    fprintf(stderr, "%s: %s\n", t.c_str(), x.c_str());
    fflush(stderr);
    // On screen the box shows it; headless, host_box logs it (stderr has it).
    if (!host_is_headless()) {
        host_box_spec spec = {title, text, HOST_BOX_OK, HOST_BOX_ICON_ERROR, 0, nullptr};
        host_box_show(&spec);
    } else {
        char ft[1024], fx[8192];
        host_log_escape(t.c_str(), ft, sizeof ft);
        host_log_escape(x.c_str(), fx, sizeof fx);
        std::string line = std::string("fatal\t") + ft + "\t" + fx;
        host_log_write(line.c_str());
    }
    end_process();
}
