// The SDL2 video back end: shows top-level windows' surfaces on screen,
// turns SDL's events into host events and shows system message boxes.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "host/clock.h"
#include "host/resources.h"
#include "../../core/internal.h"

namespace {

// One window's SDL state, hung on host_window::driver_data. window_create allocates it and
// window_destroy frees it along with the SDL objects it owns. Between the two, window_update
// brings the SDL window in line with the host state, window_present copies the surface to the
// screen, and pump_events finds the host window again from SDL's window id. A backdrop window has
// no such state, so the callbacks have to accept a null driver_data.
struct SdlWindow {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    // The size the texture was made for; window_present builds a new texture when the surface no
    // longer matches it.
    int tex_w = 0, tex_h = 0;
    SDL_Cursor *cursor = nullptr;
    int placed_x = HOST_WINDOW_POS_CENTERED, placed_y = HOST_WINDOW_POS_CENTERED;   // last position we set
    // The image the cursor was built from, compared by address only: changing pixels behind the
    // same pointer does not rebuild the cursor.
    const host_cursor_image *cursor_image = nullptr;
    // Over a backdrop: the SDL window fills the desktop and the client area
    // sits at the window's position on black.
    bool on_backdrop = false;
    // What the last present put on screen, read back from the renderer when
    // screenshots are asked for (HOST_SCREENSHOT), so a screenshot shows the
    // presented frame rather than the surface behind it.
    std::mutex shown_mutex;
    // Owned here and guarded by shown_mutex. Null until a present has read a frame back, and null
    // again after a failed read.
    host_surface *shown = nullptr;
};

SdlWindow *sdl_of(host_window *w) { return static_cast<SdlWindow *>(w->driver_data); }

// Goes from SDL's id to the SDL window and then searches the host windows for its owner. An id SDL
// does not know gives a null window, which matches no live SdlWindow, so the event ends up with no
// host window. A non-null result has a driver_data, which lets callers use sdl_of on it directly.
host_window *window_of_id(Uint32 id) {
    SDL_Window *sw = SDL_GetWindowFromID(id);
    for (int i = 0; i < host_window_count(); ++i) {
        host_window *w = host_window_at(i);
        if (w && w->driver_data && sdl_of(w)->window == sw) return w;
    }
    return nullptr;
}

// The hint has to be set before the subsystem starts, since SDL installs its signal handlers
// during initialisation.
bool init() {
    // SIGINT and SIGTERM are the host's own (host_quit_on_signals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        fprintf(stderr, "host: SDL video: %s\n", SDL_GetError());
        return false;
    }
    // Files dropped on a window open titles.
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    return true;
}

// Takes the same flags as init: SDL counts references per subsystem, so the two calls have to
// balance.
void quit() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }

// A live, visible backdrop window other than w.
bool backdrop_exists(const host_window *w) {
    for (int i = 0; i < host_window_count(); ++i) {
        host_window *o = host_window_at(i);
        if (o && o != w && (o->flags & HOST_WINDOW_BACKDROP) && host_window_visible(o)) return true;
    }
    return false;
}

// Where the client area lies inside the SDL window.
SDL_Rect client_rect(SdlWindow *s, const host_window_state &st) {
    // An ordinary SDL window is the client area itself, so its origin is 0,0 whatever the window's
    // place on the desktop.
    if (!s->on_backdrop) return SDL_Rect{0, 0, st.width, st.height};
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(s->renderer, &ow, &oh);
    // Each axis is centred on its own. A 640x480 client on a 1920x1080 desktop lies at
    // (1920-640)/2 = 640 and (1080-480)/2 = 300. window_present works out the same place from the
    // surface's size; the two have to agree, or clicks land beside the picture.
    int x = st.x == HOST_WINDOW_POS_CENTERED ? (ow - st.width) / 2 : st.x;
    int y = st.y == HOST_WINDOW_POS_CENTERED ? (oh - st.height) / 2 : st.y;
    return SDL_Rect{x, y, st.width, st.height};
}

// Makes the SDL window and its renderer from a snapshot of the host window's state. On failure
// everything made so far is released and driver_data is left as it was.
bool window_create(host_window *w) {
    host_window_state st = host_window_snapshot(w);
    // The backdrop is drawn by the borderless window in front of it.
    if (st.flags & HOST_WINDOW_BACKDROP) {
        w->driver_data = nullptr;
        return true;
    }
    SdlWindow *s = new SdlWindow;
    Uint32 flags = SDL_WINDOW_SHOWN;
    // SDL ignores the SHOWN flag on creation and shows a window unless HIDDEN is set, so HIDDEN
    // decides even with both present.
    if (!st.visible) flags |= SDL_WINDOW_HIDDEN;
    if (st.flags & HOST_WINDOW_RESIZABLE) flags |= SDL_WINDOW_RESIZABLE;
    if (st.flags & HOST_WINDOW_BORDERLESS) flags |= SDL_WINDOW_BORDERLESS;
    if (st.flags & HOST_WINDOW_FULLSCREEN) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int x = st.x == HOST_WINDOW_POS_CENTERED ? SDL_WINDOWPOS_CENTERED : st.x;
    int y = st.y == HOST_WINDOW_POS_CENTERED ? SDL_WINDOWPOS_CENTERED : st.y;
    int width = st.width, height = st.height;
    SDL_Rect desktop;
    // Only a borderless window created while a visible backdrop exists takes over the desktop, and
    // this is decided once, here. If the display's bounds cannot be read it becomes an ordinary
    // borderless window.
    if ((st.flags & HOST_WINDOW_BORDERLESS) && backdrop_exists(w) && SDL_GetDisplayBounds(0, &desktop) == 0) {
        // One window over the whole desktop, made at the desktop's size
        // too, so that it covers it with or without a window manager.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        s->on_backdrop = true;
        x = desktop.x;
        y = desktop.y;
        width = desktop.w;
        height = desktop.h;
    }
    s->window = SDL_CreateWindow(st.title.c_str(), x, y, width, height, flags);
    if (s->window) {
        s->renderer = SDL_CreateRenderer(s->window, -1, 0);
        // When no renderer comes up by default, SDL's software renderer is tried before giving up.
        if (!s->renderer) s->renderer = SDL_CreateRenderer(s->window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!s->window || !s->renderer) {
        // The message is printed before the clean-up, because further SDL calls may replace the
        // error text.
        fprintf(stderr, "host: SDL window: %s\n", SDL_GetError());
        if (s->window) SDL_DestroyWindow(s->window);
        delete s;
        return false;
    }
    // The requested place counts as already applied, so the first window_update does not move the
    // window again.
    s->placed_x = st.x;
    s->placed_y = st.y;
    w->driver_data = s;
    return true;
}

// Releases in order of dependence: the texture before its renderer, since destroying a renderer
// also frees its textures, and the renderer before its window. Clearing driver_data turns later
// calls for this window into no-ops.
void window_destroy(host_window *w) {
    SdlWindow *s = sdl_of(w);
    if (!s) return;
    if (s->cursor) SDL_FreeCursor(s->cursor);
    if (s->texture) SDL_DestroyTexture(s->texture);
    host_surface_destroy(s->shown);
    SDL_DestroyRenderer(s->renderer);
    SDL_DestroyWindow(s->window);
    delete s;
    w->driver_data = nullptr;
}

// Uploads the whole surface to the texture, draws it over black and flips; the changed rectangle
// is not used. The surface mutex is held to the end, the window's own mutex only while the surface
// and its position are picked up.
void window_present(host_window *w, const host_rect *) {
    SdlWindow *s = sdl_of(w);
    if (!s) return;
    // The surface lock keeps the surface from being replaced or drawn into
    // meanwhile.
    std::lock_guard<std::recursive_mutex> sl(w->surface_mutex);
    host_surface *surf;
    SDL_Rect dst;
    {
        std::lock_guard<std::mutex> wl(w->mutex);
        surf = host_window_shown_surface(w);
        dst = {0, 0, surf->width, surf->height};
        if (s->on_backdrop) {
            int ow = 0, oh = 0;
            SDL_GetRendererOutputSize(s->renderer, &ow, &oh);
            dst.x = w->x == HOST_WINDOW_POS_CENTERED ? (ow - surf->width) / 2 : w->x;
            dst.y = w->y == HOST_WINDOW_POS_CENTERED ? (oh - surf->height) / 2 : w->y;
        }
    }
    // The texture is kept from frame to frame and replaced only when the surface's size changes.
    // If creation fails, the null texture makes the next present try again.
    if (!s->texture || s->tex_w != surf->width || s->tex_h != surf->height) {
        if (s->texture) SDL_DestroyTexture(s->texture);
        s->texture = SDL_CreateTexture(s->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                       surf->width, surf->height);
        s->tex_w = surf->width;
        s->tex_h = surf->height;
        if (!s->texture) return;
    }
    host_surface_lock(surf);
    // The rows are copied unconverted, so the shown surface has to be 32-bit XRGB, which is what
    // SDL calls RGB888. The pitch lets SDL step over any padding between rows.
    SDL_UpdateTexture(s->texture, nullptr, surf->pixels, surf->pitch);
    host_surface_unlock(surf);
    SDL_SetRenderDrawColor(s->renderer, 0, 0, 0, 255);
    // Full screen scales the picture to the screen, keeping its shape.
    const bool full = (w->flags & HOST_WINDOW_FULLSCREEN) != 0;
    // A logical size makes SDL scale evenly and centre the result: 640x480 on a 1920x1080 screen
    // grows by 2.25 to 1440x1080 with a 240 pixel bar at each side. A size of 0,0 switches the
    // scaling off again for a window that has left full screen.
    SDL_RenderSetLogicalSize(s->renderer, full ? surf->width : 0, full ? surf->height : 0);
    SDL_RenderClear(s->renderer);
    // Over a backdrop the picture goes to its own rectangle and the rest stays black; otherwise a
    // null rectangle fills the whole target.
    SDL_RenderCopy(s->renderer, s->texture, nullptr, s->on_backdrop && !full ? &dst : nullptr);
    const char *shot = getenv("HOST_SCREENSHOT");
    // Reading back happens before SDL_RenderPresent, as the back buffer's contents are undefined
    // once it has been presented.
    if (shot && *shot) {
        std::lock_guard<std::mutex> lk(s->shown_mutex);
        // Full screen: the whole screen as shown, bars included, read
        // without the scaling (which stays on for the pointer's coordinates).
        int rw = surf->width, rh = surf->height;
        if (full) {
            SDL_RenderSetLogicalSize(s->renderer, 0, 0);
            SDL_GetRendererOutputSize(s->renderer, &rw, &rh);
        }
        // The copy is reused while its size fits. Creation can fail and leave null, which the read
        // below checks for.
        if (!s->shown || s->shown->width != rw || s->shown->height != rh) {
            host_surface_destroy(s->shown);
            s->shown = host_surface_create(HOST_PIXEL_XRGB8888, rw, rh);
        }
        const SDL_Rect *area = s->on_backdrop && !full ? &dst : nullptr;
        if (s->shown && SDL_RenderReadPixels(s->renderer, area, SDL_PIXELFORMAT_RGB888, s->shown->pixels,
                                             s->shown->pitch) != 0) {
            // A failed read drops the copy, so that window_screenshot reports failure instead of
            // saving an older frame.
            host_surface_destroy(s->shown);
            s->shown = nullptr;
        }
        if (full) SDL_RenderSetLogicalSize(s->renderer, surf->width, surf->height);
    }
    SDL_RenderPresent(s->renderer);
}

// Writes the frame kept by the last present and draws nothing itself. It gives -1 when there is no
// SDL window or when no frame was read back, as happens while HOST_SCREENSHOT is unset or empty.
int window_screenshot(host_window *w, const char *path) {
    SdlWindow *s = sdl_of(w);
    if (!s) return -1;
    std::lock_guard<std::mutex> lk(s->shown_mutex);
    if (!s->shown) return -1;
    return host_surface_write_png(s->shown, path);
}

// Rebuilds the SDL cursor when the host's image has changed, then applies shape and visibility. A
// null image, or one SDL cannot turn into a cursor, falls back to SDL's default cursor.
void update_cursor(const host_window_state &st, SdlWindow *s) {
    const host_cursor_image *c = st.cursor;
    if (c != s->cursor_image) {
        if (s->cursor) SDL_FreeCursor(s->cursor);
        s->cursor = nullptr;
        s->cursor_image = c;
        if (c) {
            // The SDL surface only borrows the image's pixels, hence the const_cast; freeing it
            // after the cursor is made leaves them alone.
            SDL_Surface *img = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t *>(c->pixels), c->width, c->height,
                                                                  32, c->width * 4, SDL_PIXELFORMAT_ARGB8888);
            if (img) {
                s->cursor = SDL_CreateColorCursor(img, c->hot_x, c->hot_y);
                SDL_FreeSurface(img);
            }
        }
    }
    // SDL has one current cursor for all windows, so only the window under the pointer may set it.
    // A window skipped here gets its turn through the ENTER event in pump_events.
    if (SDL_GetMouseFocus() == s->window) {
        SDL_SetCursor(s->cursor ? s->cursor : SDL_GetDefaultCursor());
        SDL_ShowCursor(st.cursor_shown ? SDL_ENABLE : SDL_DISABLE);
    }
}

// Compares the host state with what SDL reports and changes only what differs. A full screen
// window leaves its size and position to the display, and a window over a backdrop leaves here
// early, keeping the desktop's size.
void window_update(host_window *w) {
    SdlWindow *s = sdl_of(w);
    if (!s) return;
    host_window_state st = host_window_snapshot(w);
    SDL_SetWindowTitle(s->window, st.title.c_str());
    const bool want_full = (st.flags & HOST_WINDOW_FULLSCREEN) != 0;
    if (!s->on_backdrop) {
        // Full screen counts as borderless too, so leaving it gives the border back unless the
        // program asked for none.
        const bool want_border = (st.flags & (HOST_WINDOW_BORDERLESS | HOST_WINDOW_FULLSCREEN)) == 0;
        if (want_border != ((SDL_GetWindowFlags(s->window) & SDL_WINDOW_BORDERLESS) == 0))
            SDL_SetWindowBordered(s->window, want_border ? SDL_TRUE : SDL_FALSE);
        // Full screen: a borderless window over the whole display (with or
        // without a window manager); the picture is scaled into it.
        SDL_Rect display;
        if (want_full && SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(s->window), &display) == 0) {
            int cw = 0, ch = 0, cx = 0, cy = 0;
            SDL_GetWindowSize(s->window, &cw, &ch);
            SDL_GetWindowPosition(s->window, &cx, &cy);
            if (cw != display.w || ch != display.h) SDL_SetWindowSize(s->window, display.w, display.h);
            if (cx != display.x || cy != display.y) SDL_SetWindowPosition(s->window, display.x, display.y);
            s->placed_x = s->placed_y = HOST_WINDOW_POS_CENTERED + 1;   // the program's place applies again after
        }
    }
    bool shown = (SDL_GetWindowFlags(s->window) & SDL_WINDOW_SHOWN) != 0;
    if (s->on_backdrop) {
        // The SDL window keeps the desktop; size and position only move the
        // client area on it, seen at the next present.
        if (st.visible && !shown) SDL_ShowWindow(s->window);
        if (!st.visible && shown) SDL_HideWindow(s->window);
        update_cursor(st, s);
        return;
    }
    int cw, ch;
    SDL_GetWindowSize(s->window, &cw, &ch);
    // In full screen the SDL window has the display's size, not the surface's; applying the
    // program's size would shrink it again.
    if (!want_full && (cw != st.width || ch != st.height)) SDL_SetWindowSize(s->window, st.width, st.height);
    // Only a position the program changed is applied; one the user chose stays.
    if (!want_full && st.x != HOST_WINDOW_POS_CENTERED && st.y != HOST_WINDOW_POS_CENTERED && (st.x != s->placed_x || st.y != s->placed_y)) {
        SDL_SetWindowPosition(s->window, st.x, st.y);
        s->placed_x = st.x;
        s->placed_y = st.y;
    }
    if (st.visible && !shown) SDL_ShowWindow(s->window);
    if (!st.visible && shown) SDL_HideWindow(s->window);
    update_cursor(st, s);
}

// Pointer coordinates of the SDL window in the host window's client area.
void to_client(host_window *w, int *x, int *y) {
    // Only a window over a backdrop needs the shift. With a 640x480 client centred on 1920x1080 at
    // 640,300, a pointer at 700,350 becomes 60,50; left of or above the client the result is
    // negative.
    if (!w || !w->driver_data || !sdl_of(w)->on_backdrop) return;
    host_window_state st = host_window_snapshot(w);
    SDL_Rect r = client_rect(sdl_of(w), st);
    *x -= r.x;
    *y -= r.y;
}

// A button pressed over the backdrop reaches nobody (the backdrop takes no
// input); the pointer's moves still count.
bool over_backdrop_only(host_window *w, int x, int y) {
    // Expects coordinates already passed through to_client, so the client area runs from 0,0 up to
    // but not including its width and height.
    if (!w || !w->driver_data || !sdl_of(w)->on_backdrop) return false;
    int width = 0, height = 0;
    host_window_size(w, &width, &height);
    return x < 0 || y < 0 || x >= width || y >= height;
}

bool window_minimized(const host_window *w) {
    // Tolerates a null window as well as a missing driver_data; sdl_of is not used because it
    // takes a non-const window.
    const SdlWindow *s = w && w->driver_data ? static_cast<const SdlWindow *>(w->driver_data) : nullptr;
    return s && s->window && (SDL_GetWindowFlags(s->window) & SDL_WINDOW_MINIMIZED) != 0;
}

void window_raise(host_window *w) {
    SdlWindow *s = sdl_of(w);
    if (!s || !s->window) return;
    SDL_RaiseWindow(s->window);
    // Without a window manager raising gives no keyboard focus (and a
    // destroyed dialog leaves none at all): it is asked for here.
    if (SDL_GetWindowFlags(s->window) & SDL_WINDOW_SHOWN) SDL_SetWindowInputFocus(s->window);
}

// Maps SDL key codes to host keys. Letters come from SDL in lower case and leave in upper case:
// 'c' gives 'A' + 2 = 'C'. The ranges depend on both sides numbering their keys consecutively.
// Keys without a mapping give HOST_KEY_NONE, and pump_events drops them.
int key_of(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return HOST_KEY_F1 + (k - SDLK_F1);
    if (k >= SDLK_F13 && k <= SDLK_F24) return HOST_KEY_F13 + (k - SDLK_F13);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return HOST_KEY_KP_1 + (k - SDLK_KP_1);
    switch (k) {
    // Keypad 0 stands apart because SDL numbers it after keypad 9, outside the range handled
    // above.
    case SDLK_KP_0: return HOST_KEY_KP_0;
    case SDLK_KP_MULTIPLY: return HOST_KEY_KP_MULTIPLY;
    case SDLK_KP_PLUS: return HOST_KEY_KP_ADD;
    case SDLK_SEPARATOR: case SDLK_KP_COMMA: return HOST_KEY_KP_SEPARATOR;
    case SDLK_KP_MINUS: return HOST_KEY_KP_SUBTRACT;
    case SDLK_KP_PERIOD: case SDLK_KP_DECIMAL: return HOST_KEY_KP_DECIMAL;
    case SDLK_KP_DIVIDE: return HOST_KEY_KP_DIVIDE;
    case SDLK_PAUSE: return HOST_KEY_PAUSE;
    case SDLK_CAPSLOCK: return HOST_KEY_CAPS_LOCK;
    case SDLK_NUMLOCKCLEAR: return HOST_KEY_NUM_LOCK;
    case SDLK_SCROLLLOCK: return HOST_KEY_SCROLL_LOCK;
    case SDLK_LGUI: return HOST_KEY_LEFT_WIN;
    case SDLK_RGUI: return HOST_KEY_RIGHT_WIN;
    case SDLK_APPLICATION: case SDLK_MENU: return HOST_KEY_MENU;
    case SDLK_PRINTSCREEN: return HOST_KEY_PRINT_SCREEN;
    case SDLK_HELP: return HOST_KEY_HELP;
    case SDLK_CLEAR: return HOST_KEY_CLEAR;
    case SDLK_SELECT: return HOST_KEY_SELECT;
    case SDLK_EXECUTE: return HOST_KEY_EXECUTE;
    case SDLK_BACKSPACE: return HOST_KEY_BACKSPACE;
    case SDLK_TAB: return HOST_KEY_TAB;
    case SDLK_RETURN: case SDLK_KP_ENTER: return HOST_KEY_RETURN;
    case SDLK_ESCAPE: return HOST_KEY_ESCAPE;
    case SDLK_SPACE: return HOST_KEY_SPACE;
    case SDLK_DELETE: return HOST_KEY_DELETE;
    case SDLK_LEFT: return HOST_KEY_LEFT;
    case SDLK_RIGHT: return HOST_KEY_RIGHT;
    case SDLK_UP: return HOST_KEY_UP;
    case SDLK_DOWN: return HOST_KEY_DOWN;
    case SDLK_HOME: return HOST_KEY_HOME;
    case SDLK_END: return HOST_KEY_END;
    case SDLK_PAGEUP: return HOST_KEY_PAGE_UP;
    case SDLK_PAGEDOWN: return HOST_KEY_PAGE_DOWN;
    case SDLK_INSERT: return HOST_KEY_INSERT;
    // Left and right modifiers become one host key, as the keypad's Enter became Return above.
    case SDLK_LSHIFT: case SDLK_RSHIFT: return HOST_KEY_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return HOST_KEY_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return HOST_KEY_ALT;
    // Printable ASCII keeps its own code. SDL codes for keys without a character carry a high bit
    // and so fail the upper bound.
    default: return (k > 32 && k < 127) ? static_cast<int>(k) : HOST_KEY_NONE;
    }
}

// SDL's masks cover the left and right key together. Other modifiers, such as Caps Lock or the GUI
// keys, are not passed on.
unsigned mods_of(Uint16 m) {
    return ((m & KMOD_SHIFT) ? unsigned(HOST_MOD_SHIFT) : 0u) | ((m & KMOD_CTRL) ? unsigned(HOST_MOD_CONTROL) : 0u) |
           ((m & KMOD_ALT) ? unsigned(HOST_MOD_ALT) : 0u);
}

// Returns 0 for buttons other than these three; pump_events takes that as a reason to drop the
// event.
int button_of(Uint8 b) {
    return b == SDL_BUTTON_LEFT ? HOST_BUTTON_LEFT : b == SDL_BUTTON_RIGHT ? HOST_BUTTON_RIGHT
         : b == SDL_BUTTON_MIDDLE ? HOST_BUTTON_MIDDLE : 0;
}

// Due events of an input script reach an SDL session as the system's own
// events where SDL has them (a file drop, a window close), so that a run
// under a display takes the same road as a user's; the rest is queued as
// host events.
void feed_script_as_system_events() {
    host_event ev;
    while (host_input_take_due_script(&ev)) {
        // An event that names no window goes to the script's window. If that has no SDL window
        // either, a drop or close falls through to the host queue below.
        if (!ev.window) ev.window = host_input_script_window();
        SdlWindow *s = ev.window && ev.window->driver_data ? sdl_of(ev.window) : nullptr;
        SDL_Event e{};
        if (ev.type == HOST_EVENT_DROP_FILE && s) {
            e.type = SDL_DROPFILE;
            // The path must come from SDL's allocator, as pump_events releases it with SDL_free.
            // If the push is refused nobody will receive it, so it is freed here.
            e.drop.file = SDL_strdup(ev.text);
            e.drop.windowID = SDL_GetWindowID(s->window);
            if (SDL_PushEvent(&e) != 1) SDL_free(e.drop.file);
        } else if (ev.type == HOST_EVENT_WINDOW_CLOSE && s) {
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            e.window.windowID = SDL_GetWindowID(s->window);
            SDL_PushEvent(&e);
        } else if (ev.type == HOST_EVENT_QUIT) {
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        } else {
            host_input_queue_system_event(&ev);
        }
    }
}

// Feeds due script events in first, so that they are polled in the same call, then drains SDL's
// queue. Inside the switches, break leads to queueing the host event at the bottom, while continue
// drops the SDL event and polls the next.
void pump_events() {
    feed_script_as_system_events();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        host_event ev{};
        switch (e.type) {
        case SDL_QUIT: ev.type = HOST_EVENT_QUIT; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            ev.type = e.type == SDL_KEYDOWN ? HOST_EVENT_KEY_DOWN : HOST_EVENT_KEY_UP;
            ev.window = window_of_id(e.key.windowID);
            ev.key = key_of(e.key.keysym.sym);
            ev.mods = mods_of(e.key.keysym.mod);
            if (ev.key == HOST_KEY_NONE) continue;
            break;
        case SDL_TEXTINPUT:
            ev.type = HOST_EVENT_TEXT;
            ev.window = window_of_id(e.text.windowID);
            // Text longer than the host event's buffer is cut off; the result is always
            // terminated.
            snprintf(ev.text, sizeof ev.text, "%s", e.text.text);
            break;
        case SDL_MOUSEMOTION:
            ev.type = HOST_EVENT_MOUSE_MOVE;
            ev.window = window_of_id(e.motion.windowID);
            ev.x = e.motion.x;
            ev.y = e.motion.y;
            to_client(ev.window, &ev.x, &ev.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            ev.type = e.type == SDL_MOUSEBUTTONDOWN ? HOST_EVENT_MOUSE_DOWN : HOST_EVENT_MOUSE_UP;
            ev.window = window_of_id(e.button.windowID);
            ev.button = button_of(e.button.button);
            ev.clicks = e.button.clicks;
            ev.x = e.button.x;
            ev.y = e.button.y;
            to_client(ev.window, &ev.x, &ev.y);
            // Only presses outside the client area are dropped. A release still passes, so a
            // button pressed inside and let go over the backdrop does not stay down.
            if (!ev.button || (e.type == SDL_MOUSEBUTTONDOWN && over_backdrop_only(ev.window, ev.x, ev.y))) continue;
            break;
        case SDL_MOUSEWHEEL:
            ev.type = HOST_EVENT_MOUSE_WHEEL;
            ev.window = window_of_id(e.wheel.windowID);
            ev.y = e.wheel.y;
            break;
        case SDL_DROPFILE:
            ev.type = HOST_EVENT_DROP_FILE;
            ev.window = window_of_id(e.drop.windowID);
            snprintf(ev.text, sizeof ev.text, "%s", e.drop.file ? e.drop.file : "");
            // SDL hands the path over to the receiver, so it is freed once copied.
            SDL_free(e.drop.file);
            break;
        case SDL_WINDOWEVENT:
            ev.window = window_of_id(e.window.windowID);
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: ev.type = HOST_EVENT_WINDOW_CLOSE; break;
            case SDL_WINDOWEVENT_EXPOSED: ev.type = HOST_EVENT_WINDOW_EXPOSE; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: ev.type = HOST_EVENT_WINDOW_FOCUS; break;
            case SDL_WINDOWEVENT_FOCUS_LOST: ev.type = HOST_EVENT_WINDOW_BLUR; break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // A window over the backdrop keeps its client size.
                if (ev.window && sdl_of(ev.window)->on_backdrop) continue;
                ev.type = HOST_EVENT_WINDOW_RESIZED;
                ev.x = e.window.data1;
                ev.y = e.window.data2;
                break;
            case SDL_WINDOWEVENT_MOVED:
                if (ev.window && !sdl_of(ev.window)->on_backdrop) {
                    // Recording the move here keeps window_update comparing the program's position
                    // with where the window now is. Over a backdrop the SDL window's place is the
                    // desktop's and says nothing about the client.
                    sdl_of(ev.window)->placed_x = e.window.data1;
                    sdl_of(ev.window)->placed_y = e.window.data2;
                    host_window_note_moved(ev.window, e.window.data1, e.window.data2);
                }
                continue;
            case SDL_WINDOWEVENT_ENTER:
                // The cursor is shared by all windows and may still be another window's, so it is
                // applied afresh on entry.
                if (ev.window) update_cursor(host_window_snapshot(ev.window), sdl_of(ev.window));
                continue;
            default: continue;
            }
            break;
        default: continue;
        }
        host_input_queue_system_event(&ev);
    }
}

void wait_system_event(uint64_t timeout_ms) {
    // With a null event SDL leaves what arrived in its queue for pump_events. The clamp matters
    // because SDL takes an int and waits without limit on -1, which is what a plain cast of the
    // largest uint64_t would typically give.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(timeout_ms > 0x7fffffff ? 0x7fffffff : timeout_ms));
}

// Ends a running wait_system_event by queueing an event that carries nothing; pump_events discards
// it in its default case.
void wake() {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
}

host_box_answer show_box(const host_box_spec *spec) {
    // Indexed by the answer's value, so the order has to follow host_box_answer.
    static const char *const kLabels[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
    int n = host_box_button_count(spec->buttons);
    // Room for three buttons, so host_box_button_count must not give more.
    SDL_MessageBoxButtonData buttons[3];
    host_box_answer ending = host_box_ending_answer(spec->buttons);
    for (int i = 0; i < n; ++i) {
        host_box_answer a = host_box_button_at(spec->buttons, i);
        // The answer itself serves as the button id, so SDL's result converts straight back at the
        // end.
        buttons[i].buttonid = static_cast<int>(a);
        buttons[i].text = kLabels[a];
        buttons[i].flags = (i == spec->default_button ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0) |
                           (a == ending ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0);
    }
    // These strings have to outlive SDL_ShowMessageBox, since the data below only points into
    // them.
    std::string title = host_utf8(spec->title), text = host_utf8(spec->text);
    SDL_MessageBoxData data{};
    data.flags = spec->icon == HOST_BOX_ICON_ERROR     ? SDL_MESSAGEBOX_ERROR
                 : spec->icon == HOST_BOX_ICON_WARNING ? SDL_MESSAGEBOX_WARNING
                                                       : SDL_MESSAGEBOX_INFORMATION;
    data.window = spec->owner && spec->owner->driver_data ? sdl_of(spec->owner)->window : nullptr;
    data.title = title.c_str();
    data.message = text.c_str();
    data.numbuttons = n;
    data.buttons = buttons;
    int id = -1;
    if (SDL_ShowMessageBox(&data, &id) != 0) {
        fprintf(stderr, "host: SDL message box: %s\n", SDL_GetError());
        return HOST_ANSWER_NONE;
    }
    // Closing the box without a button ends the operation.
    return id < 0 ? ending : static_cast<host_box_answer>(id);
}

// Reports the first display. If SDL cannot tell, both outputs keep the values the caller put
// there.
void screen_size(int *width, int *height) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    }
}

bool clipboard_set(const std::string &utf8) { return SDL_SetClipboardText(utf8.c_str()) == 0; }

// Returns false with the output untouched when the clipboard holds no text. SDL allocates the
// string it returns, so it is freed after copying.
bool clipboard_get(std::string *utf8) {
    if (!SDL_HasClipboardText()) return false;
    char *t = SDL_GetClipboardText();
    if (!t) return false;
    *utf8 = t;
    SDL_free(t);
    return true;
}

}  // namespace

// Probes by starting the video subsystem and stopping it again. The signal hint is repeated
// because this may run before init.
bool host_sdl_video_available(void) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

// The entries are matched by position. Several share a signature, such as window_destroy,
// window_update and window_raise, so the compiler would not notice two of them swapped.
const host_video_driver host_sdl_video_driver = {
    "sdl", init, quit, window_create, window_destroy, window_present, window_update,
    window_raise, pump_events, wait_system_event, wake, show_box, screen_size, clipboard_set, clipboard_get,
    window_screenshot, window_minimized,
};
