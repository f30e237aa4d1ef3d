// Windows and their surfaces: the list of top-level windows and the tree
// below each; the back end only shows top-level windows (host/video/tree.cpp
// composes the children into them and routes their input).
#include "host/window.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "../core/internal.h"

namespace {
// Set once the plain fields of a new window are filled in and cleared just before it is freed;
// live() compares against it.
constexpr uint32_t kMagic = 0x574E4457;  // marks a live window record
// Guards g_windows, g_stack, g_by_id and the child lists. It is recursive because functions
// holding it call others that take it again, as host_window_destroy does for each child.
std::recursive_mutex g_mutex;
std::vector<host_window *> g_windows;    // top-level windows
std::vector<host_window *> g_stack;      // their stacking order, bottom first

// Guards only the two values below. It is not recursive, so nothing that asks for the video thread
// may run while it is held.
std::mutex g_thread_mutex;
std::thread::id g_video_thread;
bool g_video_thread_set = false;

// A null window is not live, so the functions that test this first accept null and answer with a
// neutral value such as 0, false or nullptr.
bool live(const host_window *w) { return w && w->magic == kMagic; }

// Window ids, under g_mutex: given in creation order, dropped at destruction.
uint32_t g_next_id = 1;
// Ids start at 1, which leaves 0 free for host_window_id to mean "no window".
std::unordered_map<uint32_t, host_window *> g_by_id;

// Window changes reach the display only from the video thread; elsewhere
// they are left for it and it is woken. A child has nothing of its own on
// screen: its top-level window is composed and presented again.
void changed(host_window *w) {
    if (w->parent) {
        host_window_present_root(w);
    } else if (host_video_is_thread()) {
        host_video_driver_current()->window_update(w);
    } else {
        // The flag goes up before the wake, so the video thread finds it set when it gets to
        // host_window_run_pending.
        w->update_pending = true;
        host_video_driver_current()->wake();
    }
}

// Shows a top-level window at once if this is the video thread and nobody is drawing; otherwise it
// leaves a flag for host_window_run_pending. The surface is only tried, never waited for. The
// rectangle r is lost on the deferred path, where the whole window is presented.
void present_top(host_window *w, const host_rect *r) {
    // Counts requests, while presents_done counts those carried out. Three requests made while a
    // drawer holds the surface raise this by 3, but the one deferred present that serves them
    // raises presents_done by 1.
    ++w->presents;
    if (host_video_is_thread() && w->surface_mutex.try_lock()) {
        bool composed;
        {
            // Composing walks the child tree, so it needs the tree lock; the driver call after it
            // does not, and runs with only the surface held.
            std::lock_guard<std::recursive_mutex> lk(g_mutex);
            composed = host_window_compose(w, false) != nullptr;
        }
        if (composed) {
            host_video_driver_current()->window_present(w, r);
            w->surface_mutex.unlock();
            ++w->presents_done;
            return;
        }
        w->surface_mutex.unlock();
    }
    w->present_pending = true;
    host_video_driver_current()->wake();
}
}  // namespace

std::recursive_mutex &host_window_tree_lock(void) { return g_mutex; }

// Compares pointers without looking inside the window, so it does not need w to be live.
bool host_window_is_top_level(const host_window *w) {
    std::lock_guard<std::recursive_mutex> lk(g_mutex);
    return w && std::find(g_windows.begin(), g_windows.end(), w) != g_windows.end();
}

void host_video_claim_thread(void) {
    std::lock_guard<std::mutex> lk(g_thread_mutex);
    g_video_thread = std::this_thread::get_id();
    g_video_thread_set = true;
}

// Until a thread has claimed the role, every thread counts as the video thread, and work is then
// done directly instead of being queued.
bool host_video_is_thread(void) {
    // Called before g_thread_mutex is taken, since host_video_claim_thread locks the same
    // non-recursive mutex.
    host_ensure_started();
    std::lock_guard<std::mutex> lk(g_thread_mutex);
    return !g_video_thread_set || g_video_thread == std::this_thread::get_id();
}

namespace {
// One request from another thread. It sits in the asker's stack frame and is reached through
// g_asked; started and done are read and written under g_asked_mutex.
struct Asked {
    const std::function<void()> *fn;
    bool started = false;
    bool done = false;
};
std::mutex g_asked_mutex;
std::condition_variable g_asked_done;
std::vector<Asked *> g_asked;
}  // namespace

// Runs fn on the video thread and returns true once it has finished, or false if it was not
// started in time. On the video thread fn runs at once, because queuing it there would make the
// thread wait for itself.
bool host_video_run(const std::function<void()> &fn, uint64_t start_within_ms) {
    if (host_video_is_thread()) {
        fn();
        return true;
    }
    Asked a{&fn};
    {
        std::lock_guard<std::mutex> lk(g_asked_mutex);
        g_asked.push_back(&a);
    }
    // Woken after the queue lock is released, so the video thread can take the request straight
    // away.
    host_video_driver_current()->wake();
    std::unique_lock<std::mutex> lk(g_asked_mutex);
    // A video thread that does not come to it (it may be waiting for the
    // asking thread) leaves the asker free to do without.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(start_within_ms);
    if (!g_asked_done.wait_until(lk, deadline, [&] { return a.started; })) {
        g_asked.erase(std::remove(g_asked.begin(), g_asked.end(), &a), g_asked.end());
        return false;
    }
    // The time limit covers only the start. Once fn is running the wait has no limit, because fn
    // and the request belong to the asking thread, which must not return while they are in use.
    g_asked_done.wait(lk, [&] { return a.done; });
    return true;
}

// The video thread's half of host_video_run. Requests run in the order they were queued, and those
// that arrive during a batch are left for the next call.
void host_video_run_asked(void) {
    std::vector<Asked *> batch;
    {
        std::lock_guard<std::mutex> lk(g_asked_mutex);
        batch.swap(g_asked);
    }
    for (Asked *a : batch) {
        {
            // The lock is dropped again before fn runs, so other threads can go on queuing
            // requests while it works.
            std::lock_guard<std::mutex> lk(g_asked_mutex);
            a->started = true;
        }
        g_asked_done.notify_all();
        (*a->fn)();
        std::lock_guard<std::mutex> lk(g_asked_mutex);
        // Nothing may touch the request after this lock is released: the asker is then free to
        // return, and the record goes with its stack frame.
        a->done = true;
        g_asked_done.notify_all();
    }
}

// Copies the state under one lock, so that title, position, flags and size belong to the same
// moment. The title is converted with host_utf8. The window must be live; this is not tested here.
host_window_state host_window_snapshot(host_window *w) {
    std::lock_guard<std::mutex> wl(w->mutex);
    return host_window_state{host_utf8(w->title.c_str()), w->x, w->y, w->flags, w->visible, w->cursor, w->cursor_shown,
                             w->surface->width, w->surface->height};
}

// Records a position without calling changed() or notifying about geometry, unlike
// host_window_set_position, so no update goes back to the driver.
void host_window_note_moved(host_window *w, int x, int y) {
    std::lock_guard<std::mutex> wl(w->mutex);
    w->x = x;
    w->y = y;
}

// Carries out what changed() and present_top left behind. It walks only top-level windows, since a
// change in a child is flagged on its root. The tree stays locked throughout, so the driver calls
// made here must not create or destroy windows.
void host_window_run_pending(void) {
    std::lock_guard<std::recursive_mutex> lk(g_mutex);
    const host_video_driver *drv = host_video_driver_current();
    for (host_window *w : g_windows) {
        // The flag is cleared before the work is done, so a change that arrives meanwhile sets it
        // again and is handled on the next run.
        if (w->update_pending.exchange(false)) drv->window_update(w);
        if (w->present_pending.exchange(false)) {
            // A window whose pixels (or a child's) are being drawn is shown
            // once the drawer lets go (its unlock wakes us), never waited for
            // here: the drawer may be waiting for this thread.
            if (!w->surface_mutex.try_lock()) {
                w->present_pending = true;
                continue;
            }
            if (!host_window_compose(w, false)) {
                w->surface_mutex.unlock();
                // With nothing composed there is nothing to show, so the request is put back for a
                // later run.
                w->present_pending = true;
                continue;
            }
            drv->window_present(w, nullptr);
            w->surface_mutex.unlock();
            ++w->presents_done;
        }
    }
}

// Builds the record and its surface, then takes one of two ways: a child is only linked into its
// parent, while a top-level window also needs the driver to create it. On failure the id is
// withdrawn, the record freed and null returned.
host_window *host_window_create(const host_window_spec *spec) {
    const host_video_driver *drv = host_video_driver_current();
    if (!spec || spec->width <= 0 || spec->height <= 0) {
        fprintf(stderr, "host: a window needs a positive size\n");
        return nullptr;
    }
    if (spec->parent && !live(spec->parent)) {
        fprintf(stderr, "host: the parent of a window is not a live window\n");
        return nullptr;
    }
    host_window *w = new host_window;
    w->magic = kMagic;
    w->title = spec->title ? spec->title : "";
    w->x = spec->x;
    w->y = spec->y;
    w->flags = spec->flags;
    // Visibility is kept in its own field, which host_window_show changes later.
    w->visible = !(spec->flags & HOST_WINDOW_HIDDEN);
    w->surface = host_surface_create(HOST_PIXEL_XRGB8888, spec->width, spec->height);
    w->parent = spec->parent;
    w->owner_data = spec->owner_data;
    w->menu = nullptr;
    w->cursor = nullptr;
    w->cursor_shown = true;
    w->presents = 0;
    w->presents_done = 0;
    w->present_pending = false;
    w->update_pending = false;
    w->driver_data = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lk(g_mutex);
        w->id = g_next_id++;
        // Registered before the driver is called, so the id can already be looked up while
        // window_create runs.
        g_by_id[w->id] = w;
    }
    if (w->parent) {
        // A child has no window in the driver, so its surface is the only thing that can fail
        // here.
        if (!w->surface) {
            fprintf(stderr, "host: cannot create a window of %d x %d\n", spec->width, spec->height);
            {
                std::lock_guard<std::recursive_mutex> lk(g_mutex);
                g_by_id.erase(w->id);
            }
            w->magic = 0;
            delete w;
            return nullptr;
        }
        // A child starts erased with its background, in front of its siblings.
        host_surface_fill_rect(w->surface, nullptr, w->background);
        std::lock_guard<std::recursive_mutex> lk(g_mutex);
        // The front of the child list is the frontmost child, the opposite of g_stack, where the
        // last entry is on top.
        w->parent->children.insert(w->parent->children.begin(), w);
        if (w->visible) host_window_present_root(w);
        return w;
    }
    // The driver is asked only if the surface exists, as the test stops at the first failure.
    if (!w->surface || !drv->window_create(w)) {
        fprintf(stderr, "host: cannot create a window of %d x %d\n", spec->width, spec->height);
        host_surface_destroy(w->surface);
        {
            std::lock_guard<std::recursive_mutex> lk(g_mutex);
            g_by_id.erase(w->id);
        }
        w->magic = 0;
        delete w;
        return nullptr;
    }
    bool first;
    {
        std::lock_guard<std::recursive_mutex> lk(g_mutex);
        // Decided under the lock together with the insertion, so two threads creating windows
        // cannot both count as first. The input code is told after the lock is released.
        first = g_windows.empty();
        g_windows.push_back(w);
        g_stack.push_back(w);
    }
    if (first) host_input_first_window_created();
    return w;
}

// Takes a window and everything below it apart, children first. Each child removes itself from
// w->children, which is what ends the loop. A null window is ignored.
void host_window_destroy(host_window *w) {
    std::lock_guard<std::recursive_mutex> lk(g_mutex);
    if (!live(w)) return;
    // Children go with their parent.
    while (!w->children.empty()) host_window_destroy(w->children.back());
    host_window_tree_forget(w);
    g_by_id.erase(w->id);
    if (host_window *p = w->parent) {
        p->children.erase(std::remove(p->children.begin(), p->children.end(), w), p->children.end());
        if (p->active_child == w) p->active_child = nullptr;
        const bool shown = w->visible;
        // By now the child is out of its parent's list, so the root presented next is composed
        // without it. A hidden child leaves no trace on screen and needs no present.
        w->magic = 0;
        if (shown) host_window_present_root(p);
    } else {
        // The driver lets go of its window while the record and its surface still exist.
        host_video_driver_current()->window_destroy(w);
        g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), w), g_windows.end());
        g_stack.erase(std::remove(g_stack.begin(), g_stack.end(), w), g_stack.end());
    }
    // Input must drop its references before the memory is freed below.
    host_input_forget_window(w);
    host_surface_destroy(w->composed);
    host_surface_destroy(w->surface);
    w->magic = 0;
    delete w;
}

uint32_t host_window_id(const host_window *w) {
    std::lock_guard<std::recursive_mutex> lk(g_mutex);
    return live(w) ? w->id : 0;
}

// An id can be kept where a pointer could go stale: after the window is destroyed the lookup gives
// null.
host_window *host_window_of_id(uint32_t id) {
    std::lock_guard<std::recursive_mutex> lk(g_mutex);
    auto it = g_by_id.find(id);
    return it == g_by_id.end() ? nullptr : it->second;
}

void host_window_destroy_all(void) {
    std::lock_guard<std::recursive_mutex> lk(g_mutex);
    while (!g_windows.empty()) host_window_destroy(g_windows.back());
}

// Hands out the surface without the drawing lock. Code that draws uses host_window_lock_surface,
// which holds off resizing and makes presents wait their turn.
host_surface *host_window_surface(host_window *w) {
    if (!live(w)) return nullptr;
    std::lock_guard<std::mutex> wl(w->mutex);
    return w->surface;
}

// A child has no present of its own, so both its counters go up at once, whether or not the root
// is shown immediately.
void host_window_present(host_window *w, const host_rect *r) {
    if (!live(w)) return;
    if (w->parent) {
        ++w->presents;
        ++w->presents_done;
        host_window_present_root(w);
        return;
    }
    present_top(w, r);
}

// Composes and presents the whole top-level window, with no rectangle, whichever descendant
// changed.
void host_window_present_root(host_window *w) {
    host_window *root = host_window_root(w);
    if (live(root)) present_top(root, nullptr);
}

uint64_t host_window_presents(const host_window *w) { return live(w) ? w->presents.load() : 0; }
uint64_t host_window_presents_done(const host_window *w) { return live(w) ? w->presents_done.load() : 0; }

// Returns with surface_mutex still held, so the same thread must call host_window_unlock_surface
// afterwards. w->mutex is held only to read the pointer.
host_surface *host_window_lock_surface(host_window *w) {
    if (!live(w)) return nullptr;
    w->surface_mutex.lock();
    std::lock_guard<std::mutex> wl(w->mutex);
    return w->surface;
}

void host_window_unlock_surface(host_window *w) {
    if (!live(w)) return;
    // Released before anyone is woken, so that the video thread finds the surface free when it
    // tries it.
    w->surface_mutex.unlock();
    // What was drawn into a child shows: its top-level window is composed
    // and presented again (off the video thread: when the video thread next
    // runs, so a burst of drawing is shown once).
    if (w->parent) {
        host_window_present_root(w);
        return;
    }
    // A present asked for meanwhile is carried out now.
    if (w->present_pending.load()) host_video_driver_current()->wake();
}

// Returns true without any notification if the size is already right, and false if the window is
// not live or the surface cannot be resized. Both locks are released before children, listeners
// and driver are told.
bool host_window_resize(host_window *w, int width, int height) {
    if (!live(w)) return false;
    bool same;
    {
        // Waits for a drawer that holds the pixels (host_window_lock_surface).
        std::lock_guard<std::recursive_mutex> sl(w->surface_mutex);
        std::lock_guard<std::mutex> wl(w->mutex);
        same = w->surface->width == width && w->surface->height == height;
        // The surface keeps its address: ports and plug-ins hold it.
        if (!same && !host_surface_resize(w->surface, width, height, w->parent ? w->background : 0)) return false;
    }
    if (same) return true;
    {
        // Maximised children follow their parent's client area.
        std::lock_guard<std::recursive_mutex> lk(g_mutex);
        // Works on a copy, so whatever host_window_set_maximized does to the child list cannot
        // upset the loop.
        std::vector<host_window *> kids = w->children;
        for (host_window *c : kids)
            if (c->maximized) host_window_set_maximized(c, true);
    }
    if (w->parent) host_window_notify_geometry(w, false, true);
    changed(w);
    return true;
}

void host_window_size(const host_window *w, int *width, int *height) {
    // Starts without a mutex and takes the window's own only if it is live; otherwise the size is
    // reported as 0 by 0. Either output pointer may be null.
    std::unique_lock<std::mutex> wl;
    if (live(w)) wl = std::unique_lock<std::mutex>(w->mutex);
    if (width) *width = live(w) ? w->surface->width : 0;
    if (height) *height = live(w) ? w->surface->height : 0;
}

void host_window_set_position(host_window *w, int x, int y) {
    if (!live(w)) return;
    {
        std::lock_guard<std::mutex> wl(w->mutex);
        // An unchanged position ends here, so setting the same place twice sends no second
        // notification.
        if (w->x == x && w->y == y) return;
        w->x = x;
        w->y = y;
    }
    if (w->parent) host_window_notify_geometry(w, true, false);
    changed(w);
}

void host_window_position(const host_window *w, int *x, int *y) {
    std::unique_lock<std::mutex> wl;
    if (live(w)) wl = std::unique_lock<std::mutex>(w->mutex);
    if (x) *x = live(w) ? w->x : 0;
    if (y) *y = live(w) ? w->y : 0;
}

void host_window_set_title(host_window *w, const char *title) {
    if (!live(w)) return;
    {
        std::lock_guard<std::mutex> wl(w->mutex);
        w->title = title ? title : "";
    }
    // Called after w->mutex is released. That mutex is not recursive, and code reached from here
    // may read the window through functions that lock it.
    changed(w);
}

const char *host_window_title(const host_window *w) {
    if (!live(w)) return "";
    std::lock_guard<std::mutex> wl(w->mutex);
    return w->title.c_str();
}

void host_window_show(host_window *w, bool visible) {
    if (!live(w)) return;
    bool appears;
    {
        std::lock_guard<std::mutex> wl(w->mutex);
        // True only on the step from hidden to visible, so showing a visible child again posts no
        // second expose event.
        appears = visible && !w->visible;
        w->visible = visible;
    }
    changed(w);
    if (appears && w->parent) {
        // A child that appears asks its program to draw it.
        host_event e{};
        e.type = HOST_EVENT_WINDOW_EXPOSE;
        e.window = w;
        host_post_event(&e);
    }
}

bool host_window_visible(const host_window *w) {
    if (!live(w)) return false;
    std::lock_guard<std::mutex> wl(w->mutex);
    return w->visible;
}

// Children are never minimised on their own. A driver may leave window_minimized unset, in which
// case the answer is false.
bool host_window_minimized(const host_window *w) {
    if (!live(w) || w->parent) return false;
    const host_video_driver *drv = host_video_driver_current();
    return drv->window_minimized && drv->window_minimized(w);
}

void host_window_raise(host_window *w) {
    if (!live(w)) return;
    if (host_window *p = w->parent) {
        // A child comes to the front of its siblings.
        std::lock_guard<std::recursive_mutex> lk(g_mutex);
        auto it = std::find(p->children.begin(), p->children.end(), w);
        // Moves w to the front and keeps the order of the others: with children a, b, c, raising c
        // gives c, a, b.
        if (it != p->children.end()) std::rotate(p->children.begin(), it, it + 1);
        changed(w);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lk(g_mutex);
        g_stack.erase(std::remove(g_stack.begin(), g_stack.end(), w), g_stack.end());
        g_stack.push_back(w);
    }
    host_video_driver_current()->window_raise(w);
}

void host_window_lower(host_window *w) {
    std::lock_guard<std::recursive_mutex> lk(g_mutex);
    if (!live(w)) return;
    g_stack.erase(std::remove(g_stack.begin(), g_stack.end(), w), g_stack.end());
    // The first entry is the bottom, so the window now has stack index 0.
    g_stack.insert(g_stack.begin(), w);
}

void host_window_place_behind(host_window *w, host_window *other) {
    std::lock_guard<std::recursive_mutex> lk(g_mutex);
    // With w equal to other, the erase below would take away the very entry to insert before.
    if (!live(w) || !live(other) || w == other) return;
    g_stack.erase(std::remove(g_stack.begin(), g_stack.end(), w), g_stack.end());
    // The search comes after the erase, which would make an earlier iterator invalid. With the
    // stack a, b, c from the bottom, placing c behind b leaves a, b and then gives a, c, b.
    g_stack.insert(std::find(g_stack.begin(), g_stack.end(), other), w);
}

// Counts from the bottom, starting at 0; -1 means the window is not in the stack.
int host_window_stack_index(const host_window *w) {
    std::lock_guard<std::recursive_mutex> lk(g_mutex);
    auto it = std::find(g_stack.begin(), g_stack.end(), w);
    return it == g_stack.end() ? -1 : static_cast<int>(it - g_stack.begin());
}

void host_window_set_flags(host_window *w, unsigned flags) {
    if (!live(w)) return;
    {
        std::lock_guard<std::mutex> wl(w->mutex);
        // The hidden bit is dropped because visibility is changed through host_window_show, not
        // through the flags.
        w->flags = flags & ~static_cast<unsigned>(HOST_WINDOW_HIDDEN);
    }
    changed(w);
}

unsigned host_window_flags(const host_window *w) {
    if (!live(w)) return 0;
    std::lock_guard<std::mutex> wl(w->mutex);
    return w->flags;
}

void *host_window_owner_data(const host_window *w) { return live(w) ? w->owner_data : nullptr; }
void host_window_set_owner_data(host_window *w, void *data) {
    if (live(w)) w->owner_data = data;
}
host_window *host_window_parent(const host_window *w) { return live(w) ? w->parent : nullptr; }

void host_window_set_menu(host_window *w, struct host_menu *menu) {
    if (live(w)) w->menu = menu;
}
struct host_menu *host_window_menu(const host_window *w) { return live(w) ? w->menu : nullptr; }

void host_window_set_cursor(host_window *w, const struct host_cursor_image *cursor) {
    if (!live(w)) return;
    {
        std::lock_guard<std::mutex> wl(w->mutex);
        // Only the pointer is kept, so the image must outlive its use by the window.
        w->cursor = cursor;
    }
    changed(w);
}
const struct host_cursor_image *host_window_cursor(const host_window *w) {
    if (!live(w)) return nullptr;
    std::lock_guard<std::mutex> wl(w->mutex);
    return w->cursor;
}

void host_window_show_cursor(host_window *w, bool shown) {
    if (!live(w)) return;
    {
        std::lock_guard<std::mutex> wl(w->mutex);
        w->cursor_shown = shown;
    }
    changed(w);
}
bool host_window_cursor_shown(const host_window *w) {
    if (!live(w)) return false;
    std::lock_guard<std::mutex> wl(w->mutex);
    return w->cursor_shown;
}

// Holds the surface for the whole write, so a drawer on another thread cannot change the pixels
// halfway. A child is written from its own surface alone. Returns -1 for a window that is not
// live.
int host_window_write_png(host_window *w, const char *path) {
    if (!live(w)) return -1;
    host_surface *own = host_window_lock_surface(w);
    // A top-level window is written as shown, with its children composed.
    host_surface *s = w->parent ? own : host_window_compose(w, true);
    host_surface_lock(s);
    int r = host_surface_write_png(s, path);
    host_surface_unlock(s);
    host_window_unlock_surface(w);
    return r;
}

int host_window_count(void) {
    std::lock_guard<std::recursive_mutex> lk(g_mutex);
    return static_cast<int>(g_windows.size());
}

host_window *host_window_at(int i) {
    std::lock_guard<std::recursive_mutex> lk(g_mutex);
    return i >= 0 && i < static_cast<int>(g_windows.size()) ? g_windows[i] : nullptr;
}

void host_screen_size(int *width, int *height) {
    // These sizes stand if the driver leaves them untouched.
    int w = 1024, h = 768;
    host_video_driver_current()->screen_size(&w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

// HOST_SCREENSHOT=path: the first top-level window goes to path, the
// following ones to path with "-2", "-3" ... before its extension.
void host_window_write_screenshots(void) {
    const char *path = getenv("HOST_SCREENSHOT");
    if (!path || !*path) return;
    std::lock_guard<std::recursive_mutex> lk(g_mutex);
    std::string base = path, ext;
    size_t dot = base.rfind('.');
    size_t slash = base.rfind('/');
    // A dot counts as the start of an extension only after the last slash: "out.d/shot" has none
    // and gives "out.d/shot-2".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        ext = base.substr(dot);
        base = base.substr(0, dot);
    }
    for (size_t i = 0; i < g_windows.size(); ++i) {
        // With "a.png" and three windows the names are a.png, a-2.png and a-3.png, in the order of
        // g_windows.
        std::string p = i == 0 ? std::string(path) : base + "-" + std::to_string(i + 1) + ext;
        const host_video_driver *drv = host_video_driver_current();
        // The driver's own screenshot comes first; if it has none, or reports failure with a
        // nonzero result, the composed surface is written instead.
        if (!drv->window_screenshot || drv->window_screenshot(g_windows[i], p.c_str()) != 0)
            host_window_write_png(g_windows[i], p.c_str());
    }
}
