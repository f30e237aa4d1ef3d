// Memory status and the working-set request, with injection for tests.
#include "host/memstat.h"

#include <sys/sysinfo.h>

#include <mutex>

namespace {
// Answers memory queries from sysinfo until a test injects a status, then from that copy.
// Working-set requests are only counted and judged here: they succeed unless a status is injected,
// which brings a limit with it.
std::mutex g_mutex;
bool g_injected = false;
host_memory_status g_status;
uint64_t g_largest_ws = 0;
int g_requests = 0;
}  // namespace

void host_memory_status_get(host_memory_status *out) {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (g_injected) {
        *out = g_status;
        return;
    }
    struct sysinfo si;
    *out = host_memory_status{};
    if (sysinfo(&si) == 0) {
        // The counts are in units of mem_unit bytes: 1000 units of 4096 are 4096000 bytes.
        // Widening before the product keeps it from overflowing a 32-bit long.
        uint64_t unit = si.mem_unit ? si.mem_unit : 1;
        out->total_physical = static_cast<uint64_t>(si.totalram) * unit;
        out->avail_physical = (static_cast<uint64_t>(si.freeram) + si.bufferram) * unit;
        out->total_page_file = static_cast<uint64_t>(si.totalswap) * unit;
        out->avail_page_file = static_cast<uint64_t>(si.freeswap) * unit;
    }
}

bool host_set_working_set(uint64_t min_bytes, uint64_t max_bytes) {
    std::lock_guard<std::mutex> lk(g_mutex);
    ++g_requests;
    if (!g_injected) return true;
    // With a limit of 100, a maximum of 100 passes and 101 fails; a limit of 0 refuses even a
    // request for 0 bytes.
    return min_bytes <= max_bytes && max_bytes <= g_largest_ws && g_largest_ws > 0;
}

void host_memory_inject(const host_memory_status *status, uint64_t largest_working_set) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_injected = true;
    g_status = *status;
    g_largest_ws = largest_working_set;
    g_requests = 0;
}

void host_memory_inject_clear(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_injected = false;
    g_requests = 0;
}

int host_working_set_requests(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_requests;
}
