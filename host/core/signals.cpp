// SIGINT and SIGTERM end a program through its own shutdown: the handler
// only notes the signal and writes a byte into a pipe; a watcher thread
// reading that pipe posts HOST_EVENT_QUIT, which wakes whatever waits for
// events (SDL's queue on screen, the host's queue headless). The program
// then quits as if its user had asked. A second signal while the first is
// still being handled ends the process the system's way.
#include "host/host.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "host/input.h"
#include "host/thread.h"

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_signal{0};
// Raised by the watcher once a signal asked to quit; stays raised.
host_signal *quit_raised() {
    static host_signal *s = host_signal_create(true);
    return s;
}
host_thread *g_watcher = nullptr;
struct sigaction g_previous[2];
const int kSignals[2] = {SIGINT, SIGTERM};

void on_signal(int sig) {
    const int saved = errno;
    int none = 0;
    if (!g_signal.compare_exchange_strong(none, sig)) {
        // Asked again: the program did not get there; the default action.
        signal(sig, SIG_DFL);
        raise(sig);
    }
    const char byte = static_cast<char>(sig);
    ssize_t n;
    do {
        n = write(g_pipe[1], &byte, 1);
    } while (n < 0 && errno == EINTR);
    errno = saved;
}

void watch(void *) {
    for (;;) {
        char byte = 0;
        const ssize_t n = read(g_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == 0) return;   // host_quit_on_signals_stop
        host_signal_raise(quit_raised());
        host_event ev{};
        ev.type = HOST_EVENT_QUIT;
        host_post_event(&ev);
    }
}

}  // namespace

void host_quit_on_signals(void) {
    if (g_watcher) return;
    if (pipe2(g_pipe, O_CLOEXEC) != 0) return;
    g_signal.store(0);
    g_watcher = host_thread_start("host-signals", watch, nullptr);
    if (!g_watcher) {
        close(g_pipe[0]);
        close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
}

void host_quit_on_signals_stop(void) {
    if (!g_watcher) return;
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    const char stop = 0;
    while (write(g_pipe[1], &stop, 1) < 0 && errno == EINTR) {
    }
    host_thread_join(g_watcher);
    g_watcher = nullptr;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

int host_quit_signal(void) { return g_signal.load(); }

bool host_quit_wait_until(uint64_t deadline_ms) {
    if (g_signal.load()) return true;
    host_signal_wait_until(quit_raised(), deadline_ms);
    return g_signal.load() != 0;
}
