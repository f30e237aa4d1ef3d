// Libraries loaded at run time and the numbers of windows and pages, over
// the host's loader, window ids and page handles.
#include "platform/wins_library.h"

#include <cstring>
#include <string>

#include "host/charset.h"
#include "host/display.h"
#include "host/files.h"
#include "host/library.h"
#include "host/window.h"
#include "platform/pdra.h"
#include "platform/pdra_display.h"
#include "platform/pwin.h"
#include "platform/volume.h"

// Passes library loading on to the host, converts native paths between UTF-8 and counted Mac OS
// Roman texts, and gives ports and display pages their numbers. A WinsLibrary is just the host's
// library pointer under another type, cast back on each later call, so only a pointer from
// wins_load_library may be passed in. The path functions go through a local buffer, and the
// numbers are asked of the host afresh at each call.
WinsLibrary *wins_load_library(const char *native_path) {
    // Titles were authored where names are found in any case.
    std::string resolved;
    // When the path cannot be resolved, it goes to the loader as given.
    if (!host_path_resolve(native_path, resolved)) resolved = native_path;
    return reinterpret_cast<WinsLibrary *>(host_library_open(resolved.c_str(), nullptr, 0));
}

void *wins_library_proc(WinsLibrary *library, const char *name) {
    return host_library_symbol(reinterpret_cast<host_library *>(library), name);
}

bool wins_free_library(WinsLibrary *library) { return host_library_close(reinterpret_cast<host_library *>(library)); }

bool wins_native_path_text(const char *native, PString *out) {
    // Emptied first, so that each false return leaves the empty text.
    out[0] = 0;
    char roman[WINS_NATIVE_PATH_MAX];
    size_t n = 0;
    if (!host_from_utf8(HOST_CHARSET_MAC_ROMAN, native, std::strlen(native), roman, sizeof roman, &n) || n > 255)
        return false;
    std::memcpy(out + 1, roman, n);
    out[0] = static_cast<uint8_t>(n);
    return true;
}

void wins_native_text_to_volume(const PString *native, PString *out) {
    char utf8[WINS_NATIVE_PATH_MAX * 3];
    host_to_utf8(HOST_CHARSET_MAC_ROMAN, reinterpret_cast<const char *>(native + 1), native[0], utf8, sizeof utf8);
    wins_native_to_volume(utf8, out);
}

uint32_t wins_window_id_of_port(const DrawPort *port) {
    if (!port) return 0;
    // Both conditions matter: a buffered full-screen state must be on and this must be its port,
    // otherwise the port's own window counts.
    if ((pwin_double_buffer_state() || pwin_single_buffer_state()) && pwin_full_screen_port() == port)
        return host_window_id(pwin_frame());
    return port->window ? host_window_id(port->window) : 0;
}

uint32_t wins_primary_surface_id(void) { return host_display_page_handle(HOST_PAGE_VISIBLE); }

uint32_t wins_back_surface_id(void) { return host_display_page_handle(HOST_PAGE_DRAWING); }
