// Process and thread priorities as nice values. Linux keeps a nice value per
// thread, so the process's level is given to each thread on top of that
// thread's own hint: nice = -5 x (process level + thread hint), within
// -20..19. No real-time policy is ever asked for.
//
// An unprivileged process may raise its nice value (lower its priority) but
// not lower it again beyond what RLIMIT_NICE allows. A raise of the priority
// that the system refuses is left out and noted once on stderr; a lowering
// that could not be undone later is left out the same way, so a program
// that steps back while in the background is never stuck there.
#include "host/thread.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "host/host.h"
#include "internal.h"

namespace {

std::mutex g_mutex;
std::map<pid_t, int> g_hints;   // threads that were given a hint
int g_level = 0;                // the process's level
bool g_noted = false;

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
int nice_of(int level, int hint) { return clamp(-5 * (level + hint), -20, 19); }

// The lowest nice value this process may set: privileged, any.
int lowest_allowed_nice() {
    if (geteuid() == 0) return -20;
    struct rlimit r{};
    if (getrlimit(RLIMIT_NICE, &r) != 0 || r.rlim_cur == 0) return 20;
    return clamp(20 - static_cast<int>(r.rlim_cur), -20, 20);
}

void note_once(const char *what) {
    if (g_noted) return;
    g_noted = true;
    fprintf(stderr, "%s: %s; the priority stays as it is\n", host_program_name(), what);
}

// Gives one thread its nice value; false when the system refused.
bool apply(pid_t tid, int nice) {
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0 && now == nice) return true;
    if (errno == 0 && nice < now && nice < lowest_allowed_nice()) return false;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0 || errno == ESRCH;
}

template <typename Fn> void each_thread(Fn fn) {
    DIR *d = opendir("/proc/self/task");
    if (!d) {
        fn(static_cast<pid_t>(syscall(SYS_gettid)));
        return;
    }
    while (struct dirent *e = readdir(d)) {
        const pid_t tid = static_cast<pid_t>(atoi(e->d_name));
        if (tid > 0) fn(tid);
    }
    closedir(d);
}

}  // namespace

void host_priority_set_thread(pid_t tid, int hint) {
    std::lock_guard<std::mutex> lk(g_mutex);
    hint = clamp(hint, -2, 2);
    g_hints[tid] = hint;
    if (!apply(tid, nice_of(g_level, hint))) note_once("the system refused a higher thread priority");
}

bool host_process_set_priority(int level) {
    std::lock_guard<std::mutex> lk(g_mutex);
    level = clamp(level, -2, 2);
    if (level == g_level) return true;
    if (level < g_level && lowest_allowed_nice() > nice_of(g_level, 0)) {
        // Stepping back now could not be undone on coming to the front.
        note_once("a lower process priority could not be raised again");
        return false;
    }
    g_level = level;
    bool ok = true;
    each_thread([&](pid_t tid) {
        auto it = g_hints.find(tid);
        if (!apply(tid, nice_of(level, it == g_hints.end() ? 0 : it->second))) ok = false;
    });
    if (!ok) note_once("the system refused a higher process priority");
    return ok;
}

int host_process_priority(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_level;
}

int host_thread_self_id(void) { return static_cast<int>(syscall(SYS_gettid)); }

void host_thread_set_priority_of(int id, int priority) {
    if (id > 0) host_priority_set_thread(static_cast<pid_t>(id), priority);
}
