// storyrun: the Storyloom runtime. For now it starts the platform core and,
// with a display, shows its window until the user closes it; headless it
// reports its version and ends.
#include <cstdio>

#include "host/clock.h"
#include "host/host.h"
#include "host/input.h"
#include "host/version.h"
#include "host/window.h"
#include "platform/mem.h"
#include "platform/puti.h"
#include "platform/wins.h"

namespace {

constexpr char k_version[] = "5.0";

void run_window() {
    host_window_spec spec{WINS_PRODUCT_CAPTION, HOST_WINDOW_POS_CENTERED, HOST_WINDOW_POS_CENTERED, 640, 480, 0,
                          nullptr, nullptr};
    host_window *w = host_window_create(&spec);
    if (!w)
        return;
    host_surface *s = host_window_surface(w);
    host_rect all{0, 0, s->width, s->height};
    host_surface_fill_rect(s, &all, 0x000000);
    host_window_present(w, nullptr);
    for (;;) {
        host_event ev;
        if (!host_wait_event(&ev, 250))
            continue;
        if (ev.type == HOST_EVENT_WINDOW_CLOSE || ev.type == HOST_EVENT_QUIT)
            break;
        if (ev.type == HOST_EVENT_WINDOW_EXPOSE)
            host_window_present(w, nullptr);
    }
    host_window_destroy(w);
}

} // namespace

int main(int, char **) {
    // The first call records the stack base that recursive script calls
    // measure their depth against.
    mem_get_stack_left();

    host_init_options options{"storyrun", WINS_PRODUCT_CAPTION, HOST_CHARSET_MAC_ROMAN};
    host_init(&options);
    wins_register_texts();
    mem_init_zones();
    puti_init_utilities();

    if (host_is_headless()) {
        std::printf("storyrun %s (%s, host %s)\n", k_version, WINS_PRODUCT_CAPTION, host_version());
    } else {
        run_window();
    }
    host_shutdown();
    return 0;
}
