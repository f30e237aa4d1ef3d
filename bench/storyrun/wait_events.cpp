// The idle baseline for idle_cpu.sh: a program on the same host layer that
// opens one window and only waits for events until it is closed or the
// session ends.
#include "host/host.h"
#include "host/input.h"
#include "host/window.h"

int main() {
    host_init_options options{"wait_events", "wait_events", HOST_CHARSET_MAC_ROMAN};
    host_init(&options);
    host_video_claim_thread();
    host_window_spec spec{"wait", HOST_WINDOW_POS_CENTERED, HOST_WINDOW_POS_CENTERED, 640, 480, 0, nullptr, nullptr};
    host_window *w = host_window_create(&spec);
    host_window_present(w, nullptr);
    for (;;) {
        host_event e;
        if (!host_wait_event(&e, 1000)) continue;
        if (e.type == HOST_EVENT_QUIT || e.type == HOST_EVENT_WINDOW_CLOSE) break;
    }
    host_window_destroy(w);
    host_shutdown();
    return 0;
}
