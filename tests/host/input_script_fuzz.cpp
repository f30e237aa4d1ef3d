// Feeds arbitrary text as an input script: it is loaded or refused whole,
// and loaded events come out in time order.
#include <cstdint>
#include <string>

#include "host/box.h"
#include "host/clock.h"
#include "host/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    host_input_reset();
    host_box_script_clear();
    if (host_input_load_script_text(text.c_str()) == 0) {
        uint64_t last = 0;
        for (int guard = 0; guard < 100000; ++guard) {
            uint64_t next = host_input_next_script_time();
            if (next == 0) break;
            if (next < last) __builtin_trap();
            last = next;
            host_clock_advance_to(next);
            host_event ev;
            while (host_poll_event(&ev)) {
            }
        }
    }
    host_input_reset();
    host_box_script_clear();
    return 0;
}
