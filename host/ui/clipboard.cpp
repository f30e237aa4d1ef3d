// The clipboard: the system's (UTF-8) through the back end, or one in memory.
#include "host/clipboard.h"

#include <cstring>
#include <mutex>
#include <string>

#include "host/charset.h"
#include "../core/internal.h"

namespace {
// Moves text between the program's charset and either the back end's UTF-8 clipboard or a string
// held in this process. The set and get callbacks are tested separately, so text comes back only
// when a driver supplies both or neither.
std::mutex g_mutex;
bool g_has = false;
std::string g_text;   // program charset
}  // namespace

bool host_clipboard_set_text(const char *text, size_t n) {
    const host_video_driver *drv = host_video_driver_current();
    std::string t(text ? text : "", text ? n : 0);
    if (drv->clipboard_set) {
        // The first call, with no buffer, only measures; the second fills u, its capacity counting
        // the terminator that std::string keeps past size().
        std::string u(host_to_utf8(host_program_charset(), t.data(), t.size(), nullptr, 0), '\0');
        host_to_utf8(host_program_charset(), t.data(), t.size(), u.data(), u.size() + 1);
        return drv->clipboard_set(u);
    }
    std::lock_guard<std::mutex> lk(g_mutex);
    g_text = t;
    g_has = true;
    return true;
}

static bool current(std::string *out) {
    const host_video_driver *drv = host_video_driver_current();
    if (drv->clipboard_get) {
        std::string u;
        if (!drv->clipboard_get(&u)) return false;
        // Characters the program's set cannot hold become '?'.
        std::string t(u.size(), '\0');
        size_t len = 0;
        host_from_utf8(host_program_charset(), u.data(), u.size(), t.data(), t.size() + 1, &len);
        t.resize(len);
        *out = t;
        return true;
    }
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!g_has) return false;
    *out = g_text;
    return true;
}

bool host_clipboard_has_text(void) {
    std::string t;
    return current(&t);
}

bool host_clipboard_get_text(char *out, size_t cap, size_t *len) {
    std::string t;
    if (!current(&t)) return false;
    if (len) *len = t.size();
    if (out && cap) {
        // One byte is kept for the terminator: 10 bytes of text with cap 4 copy 3, while len still
        // reports 10.
        size_t k = t.size() < cap ? t.size() : cap - 1;
        memcpy(out, t.data(), k);
        out[k] = 0;
    }
    return true;
}
