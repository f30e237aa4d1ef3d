#pragma once
// Memory status of the machine, and the process's working-set request.
// Tests inject figures, including a working set that cannot be set at all.
#include <cstdint>

typedef struct host_memory_status {
    uint64_t total_physical;    // bytes
    uint64_t avail_physical;
    uint64_t total_page_file;   // bytes of swap
    uint64_t avail_page_file;
} host_memory_status;

void host_memory_status_get(host_memory_status *out);

// Asks for a working set between min and max bytes. The host accepts every
// request (Linux keeps no working-set limit) unless injected figures say
// otherwise.
bool host_set_working_set(uint64_t min_bytes, uint64_t max_bytes);

// Injection: the status reported from now on, and the largest working-set
// maximum that is accepted (0: every request is refused).
void host_memory_inject(const host_memory_status *status, uint64_t largest_working_set);
void host_memory_inject_clear(void);
// Number of working-set requests since start (or the last injection).
int host_working_set_requests(void);
