// A program that starts every kind of thread the engine runs (the event
// thread, the sound mixing thread, the read-ahead reader and a plain host
// thread sleeping on the clock) and then stops fatally on the thread named
// by its argument: main, event, mixer, reader or plain. The fatal stop test
// runs it and expects exit status 1 in a bounded time; status 3 means the
// stop never came.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "host/clock.h"
#include "host/host.h"
#include "host/thread.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/pevt.h"
#include "platform/pfil.h"
#include "platform/volume.h"
#include "wave_sounds.h"

namespace {

void stop_here(const char *where) { err_fatal(ERR_LOGIC, 0, where, 1); }

int32_t on_event_thread(void *) {
    stop_here("event");
    return 0;
}

void plain_thread(void *) { stop_here("plain"); }

void sleeper_thread(void *) {
    // Waits on the clock until the process ends.
    for (;;) host_sleep_ms(60 * 60 * 1000);
}

void reader_started() { stop_here("reader"); }

}  // namespace

int main(int argc, char **argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    if (kind != "main" && kind != "event" && kind != "mixer" && kind != "reader" && kind != "plain") {
        fprintf(stderr, "usage: fatal_probe main|event|mixer|reader|plain\n");
        return 2;
    }
    host_init_options options{"fatal_probe", "Fatal probe", HOST_CHARSET_UTF8};
    host_init(&options);
    mem_init_zones();

    // Every thread kind runs and waits before the stop.
    host_thread_start("sleeper", sleeper_thread, nullptr);
    pevt_start_event_thread();
    wave_init_sound();

    char folder[] = "/tmp/fatal-probe-XXXXXX";
    if (!mkdtemp(folder)) return 2;
    wins_set_volume("Probe", folder);
    std::string file = std::string(folder) + "/data";
    FILE *f = fopen(file.c_str(), "wb");
    if (!f) return 2;
    fputs("some bytes to read ahead", f);
    fclose(f);
    PStringBuffer path{};
    const char name[] = "Probe:data";
    path[0] = sizeof name - 1;
    memcpy(path + 1, name, sizeof name - 1);
    PfilFile pf{};
    if (pfil_open_read_only(path, &pf) != 0) return 2;
    if (kind == "reader") pfil_set_reader_priority_hook(reader_started);
    static ReadRequest request{};
    static char buffer[8];
    pfil_queue_read(&request, &pf, 0, buffer, sizeof buffer);
    unlink(file.c_str());
    rmdir(folder);

    // A sound whose last segment cannot be decoded: the first fill (on this
    // thread) passes, the mixing thread meets the bad segment later.
    std::unique_ptr<TestSound> sound;
    if (kind == "mixer") {
        sound = make_sound(WAVE_SEGMENTS_PER_BUFFER * 3, 0, "bad", 0, WAVE_CODING_RUN);
        sound->data.back() = 0xFF;
        sound->ref.data = sound->data.data();
        wave_play_effect(&sound->ref);
    }

    if (kind == "main") stop_here("main");
    if (kind == "event") pevt_run_on_event_thread(on_event_thread, nullptr);
    if (kind == "plain") host_thread_start("plain", plain_thread, nullptr);

    // Time goes on (the virtual clock through its owner) until the stop
    // ends the process.
    for (int i = 0; i < 3000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        host_clock_advance(20);
    }
    fprintf(stderr, "fatal_probe: no fatal stop on the %s thread\n", kind.c_str());
    return 3;
}
