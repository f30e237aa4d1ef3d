/*
 * Brings up the engine for a benchmark and gives it the means to drive scripts and time them. A
 * caller starts the engine first, compiles script text into the files it writes, opens the boot
 * file, then sends messages between two clock readings.
 */
#include "world_engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/main_engine.h"
#include "host/host.h"
#include "platform/glut.h"
#include "platform/mem.h"
#include "platform/puti.h"
#include "platform/wins.h"
#include "runt.h"
#include "script_runtime.h"
#include "title_writer.h"
#include "vars.h"

void bench_start_engine(const char *program) {
    mem_get_stack_left();
    host_init_options o{program, WINS_PRODUCT_CAPTION, HOST_CHARSET_MAC_ROMAN};
    host_init(&o);
    wins_register_texts();
    mem_init_zones();
    puti_init_utilities();
    glut_init();
    script_init_core();
    main_install_subsystems();
    runt_init_cache();
    vars_new_table(&vars_globals);
    vars_new_table(&vars_permanents);
}

std::vector<uint8_t> bench_compile(const std::string &text) {
    std::string t = text, error;
    // Works on the copy, so the caller's text keeps its newlines.
    for (char &c : t)
        if (c == '\n') c = '\r';
    std::vector<uint8_t> out;
    if (!title_compile(t, &out, &error)) {
        std::fprintf(stderr, "does not compile: %s\n", error.c_str());
        std::exit(1);
    }
    return out;
}

ScriptError bench_send(const char *message) {
    PStringBuffer text;
    // A length byte precedes the characters: "open()" is stored as 6 and six letters, without a
    // terminator.
    text[0] = static_cast<uint8_t>(std::strlen(message));
    std::memcpy(text + 1, message, text[0]);
    ScriptError err = runt_send_text_to_boot(text);
    // The error is held in err across the reset, so the caller gets the send's own result.
    script_idle_reset();
    return err;
}

double bench_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // 2 s and 500,000,000 ns give 2.5.
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double bench_seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}
