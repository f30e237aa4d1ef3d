// The display: the desktop's mode with the changes tests make under the
// program, and the emulated full-screen modes with their pages.
#include "host/display.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "host/clock.h"
#include "host/window.h"

namespace {

// Keeps one process-wide display state behind one mutex: the desktop mode, a queue of pending mode
// changes and an emulated full-screen session. Entering full screen makes one or two page
// surfaces, saves the frame window's flags, size and position, and makes it cover the screen.
// Callers draw into the pages, a flip or present converts the front page into the window's
// surface, and leaving restores the window and frees the pages. Queued changes take effect one per
// yield, and the serial rises with mode changes so that a caller can compare it with a remembered
// value.
struct Display {
    std::mutex mutex;
    bool desktop_known = false;
    host_display_mode desktop{};      // the desktop mode now (outside full screen)
    host_display_mode taken{};        // what another program made of the display in full screen
    bool display_taken = false;       // full screen: another program holds the display
    std::deque<host_display_mode> queued;
    uint32_t serial = 1;
    unsigned faults = 0;
    int layout_555 = -1;              // -1: not chosen yet (HOST_DISPLAY_16 decides)

    // Full screen.
    host_window *frame = nullptr;
    host_display_mode full{};
    // Slot 0 is the front page and slot 1 the drawing page. A flip swaps the pixel memory under
    // them, not these pointers. With a single page slot 1 stays null.
    host_surface *pages[2] = {nullptr, nullptr};
    int page_count = 0;
    int visible = 0;                  // which memory the front page shows: 0 the first made, 1 the second
    unsigned saved_flags = 0;
    int saved_w = 0, saved_h = 0, saved_x = 0, saved_y = 0;
    uint64_t flips = 0, presents = 0;
};

Display &display() {
    static Display d;
    return d;
}

// Call with the mutex held.
void know_desktop(Display &d) {
    // The screen is asked only once; asking again would overwrite a desktop mode that apply_change
    // has set since.
    if (d.desktop_known) return;
    int w = 1024, h = 768;
    host_screen_size(&w, &h);
    d.desktop = host_display_mode{w, h, 32};
    d.desktop_known = true;
}

// Call with the mutex held. In full screen the desktop mode is left alone, so it is still there to
// report once full screen ends.
void apply_change(Display &d, const host_display_mode &m) {
    if (d.frame) {
        // In full screen the change is another program taking the display.
        d.taken = m;
        d.display_taken = true;
    } else {
        d.desktop = m;
    }
    ++d.serial;
}

uint32_t mask_of(host_pixel_format f) {
    return f == HOST_PIXEL_RGB555 ? 0x7FFF : 0xFFFFFFFF;
}

// Converts the visible page into the frame window's surface (same size),
// dropping the bits presentation ignores.
void show_visible(Display &d) {
    // Slot 0 is right whatever d.visible says, because a flip moves the new picture's memory under
    // it.
    host_surface *page = d.pages[0];
    host_surface *out = host_window_surface(d.frame);
    if (!page || !out) return;
    host_surface_lock(page);
    host_surface_lock(out);
    // Only the overlap is copied, so a window surface of another size is not overrun.
    const int w = page->width < out->width ? page->width : out->width;
    const int h = page->height < out->height ? page->height : out->height;
    const uint32_t mask = mask_of(page->format);
    for (int y = 0; y < h; ++y) {
        uint32_t *o = reinterpret_cast<uint32_t *>(out->pixels + static_cast<size_t>(y) * out->pitch);
        if (page->format == HOST_PIXEL_XRGB8888) {
            const uint32_t *in = reinterpret_cast<const uint32_t *>(page->pixels + static_cast<size_t>(y) * page->pitch);
            for (int x = 0; x < w; ++x) o[x] = in[x] & 0xFFFFFF;
        } else if (page->format == HOST_PIXEL_RGB555) {
            const uint16_t *in = reinterpret_cast<const uint16_t *>(page->pixels + static_cast<size_t>(y) * page->pitch);
            for (int x = 0; x < w; ++x) {
                const uint32_t v = in[x] & mask;
                const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                // Widens 5 bits to 8 by repeating the top three bits below: 31 gives 248 | 7 = 255
                // and 16 gives 128 | 4 = 132, so full white stays full white.
                o[x] = (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
            }
        } else {
            for (int x = 0; x < w; ++x) o[x] = host_surface_get_rgb(page, x, y);
        }
    }
    host_surface_unlock(out);
    host_surface_unlock(page);
    // Counts flips as well as plain presents, since both come through here. A missing page or
    // window surface returns earlier and is not counted.
    ++d.presents;
    // The surface locks are released by now, but the display mutex is still held and is not
    // recursive: nothing reached from here may call a host_display function on this thread.
    host_window_present(d.frame, nullptr);
}

// Clears each slot after destroying it, so it also serves an entry into full screen that failed
// after the first page.
void free_pages(Display &d) {
    for (host_surface *&p : d.pages) {
        host_surface_destroy(p);
        p = nullptr;
    }
    d.page_count = 0;
    d.visible = 0;
}

} // namespace

void host_display_current(host_display_mode *out) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    know_desktop(d);
    if (d.frame)
        *out = d.display_taken ? d.taken : d.full;
    else
        *out = d.desktop;
}

uint32_t host_display_serial(void) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    return d.serial;
}

// Does one thing per call: applies the oldest queued change, or else takes a lost full-screen
// display back, or else sleeps. With one change queued in full screen, the first yield loses the
// display, the second regains it and the third sleeps.
void host_display_yield(void) {
    Display &d = display();
    {
        std::lock_guard<std::mutex> lk(d.mutex);
        know_desktop(d);
        if (!d.queued.empty()) {
            host_display_mode m = d.queued.front();
            d.queued.pop_front();
            apply_change(d, m);
            return;
        }
        if (d.frame && d.display_taken) {
            // The user came back to the program: its mode is set again.
            d.display_taken = false;
            ++d.serial;
            return;
        }
    }
    // Slept outside the block above, so other threads can use the display meanwhile.
    host_sleep_ms(10);
}

// Takes effect at once, ahead of changes still waiting in the queue.
void host_display_inject_change(const host_display_mode *mode) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    know_desktop(d);
    apply_change(d, *mode);
}

void host_display_queue_change(const host_display_mode *mode) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    d.queued.push_back(*mode);
}

void host_display_reset(void) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    // Cleared first so that know_desktop asks for the screen size again. A full-screen session
    // keeps its frame and pages, and the serial goes on rising rather than restarting, so
    // remembered values still differ.
    d.desktop_known = false;
    know_desktop(d);
    d.queued.clear();
    d.display_taken = false;
    d.faults = 0;
    d.layout_555 = -1;
    ++d.serial;
}

void host_display_set_faults(unsigned faults) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    d.faults = faults;
}

unsigned host_display_faults(void) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    return d.faults;
}

int host_display_16_is_555(void) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    // The environment is read on first need and the answer kept until a reset. Unset, or anything
    // but exactly "555", gives 0.
    if (d.layout_555 < 0) {
        const char *v = getenv("HOST_DISPLAY_16");
        d.layout_555 = v && std::strcmp(v, "555") == 0 ? 1 : 0;
    }
    return d.layout_555;
}

void host_display_set_16_layout(int is_555) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    d.layout_555 = is_555 ? 1 : 0;
}

bool host_display_enter_full_screen(host_window *frame, int width, int height, host_pixel_format format,
                                    int pages) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    know_desktop(d);
    // One session at a time: a second entry fails until the first has been left.
    if (!frame || d.frame || (d.faults & HOST_DISPLAY_FAULT_FULL_SCREEN) || pages < 1 || pages > 2) return false;
    // The pages come before any change to the window, so a failed creation leaves the window and
    // the current mode as they were.
    for (int i = 0; i < pages; ++i) {
        d.pages[i] = host_surface_create(format, width, height);
        if (!d.pages[i]) {
            free_pages(d);
            return false;
        }
    }
    d.page_count = pages;
    d.visible = 0;
    d.frame = frame;
    // The depth is the storage size, so a two-byte format reports 16 even if it uses only 15 bits.
    d.full = host_display_mode{width, height, host_pixel_bytes(format) * 8};
    d.display_taken = false;
    d.flips = d.presents = 0;
    // Read before the calls below change them; leaving full screen puts these values back.
    d.saved_flags = host_window_flags(frame);
    host_window_size(frame, &d.saved_w, &d.saved_h);
    host_window_position(frame, &d.saved_x, &d.saved_y);
    // The frame stands for the screen: it covers it and shows the pages.
    host_window_set_flags(frame, HOST_WINDOW_BORDERLESS | HOST_WINDOW_FULLSCREEN);
    host_window_resize(frame, width, height);
    host_window_set_position(frame, 0, 0);
    ++d.serial;
    return true;
}

bool host_display_leave_full_screen(void) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    // The fault bit changes only the result. With a session open, the window is still restored and
    // the pages freed before false is returned.
    if (!d.frame) return (d.faults & HOST_DISPLAY_FAULT_DESKTOP) == 0;
    host_window_set_flags(d.frame, d.saved_flags);
    host_window_resize(d.frame, d.saved_w, d.saved_h);
    host_window_set_position(d.frame, d.saved_x, d.saved_y);
    // Page pointers handed out earlier must not be used after this.
    free_pages(d);
    d.frame = nullptr;
    d.display_taken = false;
    ++d.serial;
    return (d.faults & HOST_DISPLAY_FAULT_DESKTOP) == 0;
}

bool host_display_in_full_screen(void) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    return d.frame != nullptr;
}

host_surface *host_display_page(int which) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    if (!d.frame) return nullptr;
    // With one page, drawing and showing share slot 0, so either request gives the same surface.
    if (which == HOST_PAGE_VISIBLE || d.page_count < 2) return d.pages[0];
    return d.pages[1];
}

namespace {
constexpr uint32_t kPageHandleBase = 0x40000000;
}

uint32_t host_display_page_handle(int which) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    if (!d.frame) return 0;
    const bool first = which == HOST_PAGE_VISIBLE || d.page_count < 2;
    // Handles are 0x40000001 for slot 0 and 0x40000002 for slot 1, with 0 for no session. They
    // name the slot, so they keep their meaning across flips.
    return kPageHandleBase | (first ? 1u : 2u);
}

host_surface *host_display_page_of_handle(uint32_t handle) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    if (!d.frame) return nullptr;
    if (handle == (kPageHandleBase | 1u)) return d.pages[0];
    if (handle == (kPageHandleBase | 2u) && d.page_count >= 2) return d.pages[1];
    return nullptr;
}

int host_display_visible_page_id(void) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    return d.visible;
}

// With two pages the drawing page becomes the front one. With a single page there is nothing to
// swap, but the flip is still counted and the page shown.
void host_display_flip(void) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    if (!d.frame) return;
    if (d.page_count == 2) {
        // The page records stay (ports keep pointing at the drawing page);
        // their memory changes places, as a flip chain does.
        host_surface_lock(d.pages[0]);
        host_surface_lock(d.pages[1]);
        // Swapping bare pixel pointers is enough because both pages were created with the same
        // format and size. Both locks are held so that nobody who locks a page sees it half
        // swapped.
        uint8_t *front = d.pages[0]->pixels;
        d.pages[0]->pixels = d.pages[1]->pixels;
        d.pages[1]->pixels = front;
        host_surface_unlock(d.pages[1]);
        host_surface_unlock(d.pages[0]);
        d.visible = 1 - d.visible;
    }
    ++d.flips;
    show_visible(d);
}

// Shows the front page again without swapping memory or counting a flip.
void host_display_present(void) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    if (d.frame) show_visible(d);
}

uint64_t host_display_flips(void) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    return d.flips;
}

uint64_t host_display_presents(void) {
    Display &d = display();
    std::lock_guard<std::mutex> lk(d.mutex);
    return d.presents;
}
