// "playsmacker": the movie at its place in the window, each frame shown when
// it falls due, the sound played by the entry library, stopped early by the
// keys and the button the call allows.
#include <cstring>

#include "host/charset.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/input.h"
#include "host/thread.h"
#include "host/window.h"
#include "reel.h"
#include "reel_host.h"

namespace {

enum : int32_t {
    REEL_STOP_SPACE = 1,
    REEL_STOP_BUTTON = 2,
    REEL_STOP_ESCAPE = 4,
    REEL_SCALE = 8,
};
constexpr int16_t REEL_CENTRE = -1000;
constexpr uint32_t REEL_OPEN_FLAGS = 0xFE040;   // every track, with volume
constexpr uint32_t REEL_BUFFER_KIND = 0x200;

// The playing movie: where its top-left lies in the window's client area.
struct ReelPlace {
    int32_t v, h;
};
ReelPlace g_place;

template <class Fn>
Fn entry(uint32_t n) {
    return reinterpret_cast<Fn>(reel_smacker.entries[n]);
}

// Shows the current frame: the palette, the decode, each changed rectangle
// onto the window, then on to the next frame. The window is the drawing
// surface itself (no device context to take and give back).
void reel_show_frame(host_window *window, SmackMovie *movie, SmackBuffer *buffer) {
    entry<SmackwBufferPaletteFn>(19)(buffer, movie->palette, movie->new_palette);
    entry<SmackwRemapFn>(30)(movie, buffer->remap, buffer->remap_count, buffer->surface_kind);
    entry<SmackwMovieFn>(33)(movie);
    while (entry<SmackwToBufferRectFn>(53)(movie, buffer->surface_kind)) {
        if (entry<SmackwBlitFn>(12)(buffer, window, g_place.h, g_place.v, movie->last_rect_x, movie->last_rect_y,
                                    movie->last_rect_w, movie->last_rect_h))
            break;
    }
    entry<SmackwMovieFn>(38)(movie);
}

int32_t nothing(intptr_t) { return 0; }

bool stop_asked(int32_t flags) {
    return ((flags & REEL_STOP_SPACE) && reel_space_down()) ||
           ((flags & REEL_STOP_BUTTON) && reelhost::host_mouse_button()) ||
           ((flags & REEL_STOP_ESCAPE) && reel_escape_down());
}

}  // namespace

int32_t reel_volume_of_level(int32_t level) {
    if (level < 0 || level > 8) return SMACK_VOLUME_NORMAL;
    return SMACK_VOLUME_NORMAL - (SMACK_VOLUME_NORMAL >> level);
}

int32_t reel_cpu_class() { return host_processor_class(); }
bool reel_space_down() { return host_key_down(HOST_KEY_SPACE); }
bool reel_escape_down() { return host_key_down(HOST_KEY_ESCAPE); }

int16_t reel_play_smacker(PlugParamBlock *block) {
    const PlugSlot *s = block->slots;
    if (s[0].type != PLUG_TYPE_STRING || s[1].type != PLUG_TYPE_INTEGER) return 1;
    for (int i = 2; i < 4; i++)
        if (s[i].type != PLUG_TYPE_INTEGER && s[i].type != PLUG_TYPE_NONE) return 1;
    const int32_t flags = s[2].type == PLUG_TYPE_INTEGER ? plug_slot_int(s[2]) : 0;
    const int32_t level = s[3].type == PLUG_TYPE_INTEGER ? plug_slot_int(s[3]) : 9;
    const uint32_t point = static_cast<uint32_t>(plug_slot_int(s[1]));
    int32_t v = static_cast<int16_t>(point & 0xFFFF), h = static_cast<int16_t>(point >> 16);

    host_window *window = host_window_of_id(static_cast<uint32_t>(reelhost::host_main_window()));
    uint8_t native[256] = {0};
    reelhost::host_volume_to_native(plug_slot_pointer<const uint8_t>(s[0]), native);
    char path[1024];
    host_to_utf8(HOST_CHARSET_MAC_ROMAN, reinterpret_cast<const char *>(native + 1), native[0], path, sizeof path);

    entry<SmackwPreOpenFn>(48)(0);
    auto *movie = reinterpret_cast<SmackMovie *>(entry<SmackwOpenFn>(39)(path, REEL_OPEN_FLAGS, 0xFFFFFFFFu));
    if (!movie) return 0;
    entry<SmackwVolumePanFn>(56)(movie, SMACK_TRACKS, reel_volume_of_level(level), SMACK_PAN_CENTRE);

    int32_t width = static_cast<int32_t>(movie->width), height = static_cast<int32_t>(movie->height);
    const void *port = reelhost::host_window_port();
    const int32_t port_w = plug_port_width(port), port_h = plug_port_height(port);
    const bool fitted = (flags & REEL_SCALE) && reel_cpu_class() >= 686;
    if (fitted) {
        // Fit the port's height; when that is too wide, fit its width.
        width = static_cast<int32_t>(movie->width) * port_h / static_cast<int32_t>(movie->height);
        height = port_h;
        v = 0;
        h = (port_w - width) / 2;
        if (width > port_w) {
            height = static_cast<int32_t>(movie->height) * port_w / static_cast<int32_t>(movie->width);
            width = port_w;
            h = 0;
            v = (port_h - height) / 2;
        }
    }
    // Into the window's client coordinates. The port's size is the client
    // area's, so a place worked out from it (centred, or fitted) is one
    // already; a point the caller gave is in port coordinates, which are
    // the client's moved by the port's origin.
    if (v == REEL_CENTRE && h == REEL_CENTRE) {
        h = (port_w - width) / 2;
        v = (port_h - height) / 2;
    } else if (!fitted) {
        h -= plug_port_origin_h(port);
        v -= plug_port_origin_v(port);
    }
    g_place = ReelPlace{v, h};

    const uint32_t frames = movie->frames;
    entry<SmackwSoundOnOffFn>(36)(movie, 1);
    auto *buffer = reinterpret_cast<SmackBuffer *>(entry<SmackwBufferOpenFn>(20)(
        window, REEL_BUFFER_KIND, movie->width, movie->height, static_cast<uint32_t>(width),
        static_cast<uint32_t>(height)));
    if (!buffer) {
        entry<SmackwCloseFn>(29)(movie);
        return 0;
    }
    reelhost::host_show_gdi_page();
    entry<SmackwToBufferFn>(52)(movie, 0, 0, buffer->pitch, buffer->height, buffer->pixels, buffer->buffer_flags);

    bool done = false;
    for (uint32_t shown = 0; !done;) {
        // Until the frame is due: a stop key ends the waiting (the due frame
        // is still shown); else sleep until it is due or input comes.
        for (;;) {
            if (stop_asked(flags)) {
                done = true;
                break;
            }
            const uintptr_t wait = entry<SmackwMovieFn>(57)(movie);
            if (wait == 0) break;
            host_signal_wait_until(host_input_signal(), host_clock_ms() + wait);
            // On a virtual clock time moves on in jumps: the event thread
            // takes the input that fell due meanwhile before the keys are
            // looked at again.
            if (host_clock_is_virtual()) reelhost::host_run_on_event_thread(nothing, 0);
        }
        reel_show_frame(window, movie, buffer);
        if (++shown >= frames) done = true;
        host_thread_yield();
    }
    entry<SmackwBufferCloseFn>(14)(buffer);
    entry<SmackwCloseFn>(29)(movie);
    // The frames were drawn straight into the window, over whatever its
    // program had drawn there: the window is given back to its program to
    // draw whole again, as when it is uncovered.
    if (window) {
        host_event exposed{};
        exposed.type = HOST_EVENT_WINDOW_EXPOSE;
        exposed.window = window;
        host_post_event(&exposed);
    }
    return 0;
}
