// The headless video back end: windows live in memory only.
#include <cstdio>
#include <cstdlib>

#include "../../core/internal.h"

namespace {

// A table of driver entries that succeed without touching a screen: windows are accepted, presents
// are dropped, waits return at once and message boxes get no answer. Pumping events feeds scripted
// input, and the screen size comes from the environment or a default.
bool init() { return true; }
void quit() {}
bool window_create(host_window *) { return true; }
void window_destroy(host_window *) {}
void window_present(host_window *, const host_rect *) {}
void window_update(host_window *) {}
void window_raise(host_window *) {}
void pump_events() { host_input_feed_script(); }
void wait_system_event(uint64_t) {}
void wake() {}
host_box_answer show_box(const host_box_spec *) { return HOST_ANSWER_NONE; }

void screen_size(int *width, int *height) {
    // HOST_SCREEN=WxH lets a test pick another screen.
    const char *s = getenv("HOST_SCREEN");
    int w = 0, h = 0;
    // Both numbers must parse and lie in 1 to 16384; "800x" or "0x600" falls back to 1024x768.
    if (s && sscanf(s, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384) {
        *width = w;
        *height = h;
        return;
    }
    *width = 1024;
    *height = 768;
}

}  // namespace

const host_video_driver host_headless_video_driver = {
    "headless", init, quit, window_create, window_destroy, window_present, window_update,
    window_raise, pump_events, wait_system_event, wake, show_box, screen_size, nullptr, nullptr, nullptr,
    nullptr,  // never minimised
};
