// The log of boxes and dialogs shown: in memory, and in the HOST_LOG file.
#include "host/log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"

namespace {
// Keeps lines in memory, where they are read back by index, and appends them to the file while it
// is open. One mutex guards both, so they hold the lines in the same order. Closing the file
// leaves the lines in memory.
std::mutex g_mutex;
std::vector<std::string> g_lines;
FILE *g_file = nullptr;
}  // namespace

void host_log_start(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    const char *path = getenv("HOST_LOG");
    if (!path || !*path || g_file) return;
    g_file = fopen(path, "a");
    if (!g_file) perror("host: HOST_LOG");
}

void host_log_stop(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (g_file) fclose(g_file);
    g_file = nullptr;
}

void host_log_write(const char *line) {
    // Must come before the lock: a first start runs host_log_start, which takes the same
    // non-recursive mutex.
    host_ensure_started();
    std::lock_guard<std::mutex> lk(g_mutex);
    g_lines.emplace_back(line ? line : "");
    if (g_file) {
        fprintf(g_file, "%s\n", g_lines.back().c_str());
        fflush(g_file);
    }
}

size_t host_log_count(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_lines.size();
}

bool host_log_entry(size_t i, char *out, size_t cap) {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (i >= g_lines.size()) return false;
    if (out && cap) snprintf(out, cap, "%s", g_lines[i].c_str());
    return true;
}

void host_log_clear(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_lines.clear();
}

size_t host_log_escape(const char *text, char *out, size_t cap) {
    std::string r;
    for (const char *p = text ? text : ""; *p; ++p) {
        switch (*p) {
        case '\\': r += "\\\\"; break;
        case '\t': r += "\\t"; break;
        case '\r': r += "\\r"; break;
        case '\n': r += "\\n"; break;
        default: r += *p;
        }
    }
    if (out && cap) snprintf(out, cap, "%s", r.c_str());
    // The full escaped length, even when out was cut: "a", tab, "b" gives 4 with a cap of 3 too.
    return r.size();
}
