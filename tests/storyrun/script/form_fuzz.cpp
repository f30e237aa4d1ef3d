// Differential fuzz target: each script text runs through its decoded form
// and through the token walker alone, and the two must leave the same things
// behind (form_fuzz_outcome.h says what is compared).
#include <cstdio>
#include <cstdlib>

#include "boat_keywords.h"
#include "form_fuzz_outcome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = [] {
        mem_get_stack_left();
        boat_init_keywords();
        exec_init_event_names();
        exec_init_values();
        exec_reset_loop_stacks();
        return true;
    }();
    (void)ready;
    if (size > 1 << 12) return 0;
    std::vector<uint8_t> compiled;
    int32_t offset = 0;
    if (boat_tokenize_to_buffer(data, static_cast<int32_t>(size), &compiled, &offset) != 0) return 0;

    const std::vector<std::string> messages = form_fuzz::messages_of(compiled);
    if (messages.empty()) return 0;

    std::string walker = form_fuzz::outcome(compiled, messages, false);
    std::string form = form_fuzz::outcome(compiled, messages, true);
    if (walker != form) {
        std::fprintf(stderr, "walker: %s\nform:   %s\n", walker.c_str(), form.c_str());
        std::abort();
    }
    return 0;
}
