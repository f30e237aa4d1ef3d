// The clipboard (see txed_clipboard.h). Inside, a line ends with CR; the
// engine's rule on the way out is "every CR gets an LF" and on the way in
// "every LF is left out". The system clipboard here holds LF line ends, so
// CR LF becomes LF on copy, and a lone LF becomes CR LF before the paste
// rule (a CR LF that arrives stays one line end).
#include "platform/txed_clipboard.h"

#include <cstring>
#include <vector>

#include "host/clipboard.h"

std::string txed_clipboard_text_of(const uint8_t *bytes, int32_t length) {
    std::string out;
    out.reserve(length > 0 ? static_cast<size_t>(length) : 0);
    for (int32_t i = 0; i < length; ++i) out += bytes[i] == '\r' ? '\n' : static_cast<char>(bytes[i]);
    return out;
}

std::string txed_engine_text_of(const char *clip, size_t n) {
    // Lone LFs become CR LF; then every LF is left out.
    std::string windows;
    windows.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        if (clip[i] == '\n' && (i == 0 || clip[i - 1] != '\r')) windows += '\r';
        windows += clip[i];
    }
    std::string out;
    out.reserve(windows.size());
    for (char c : windows)
        if (c != '\n') out += c;
    return out;
}

void txed_copy_to_clipboard(const uint8_t *bytes, int32_t length) {
    const std::string text = txed_clipboard_text_of(bytes, length);
    host_clipboard_set_text(text.data(), text.size());
}

bool txed_paste_from_clipboard(MemHandle *out, int32_t *length) {
    size_t len = 0;
    if (!host_clipboard_has_text()) return false;
    char probe[1];
    if (!host_clipboard_get_text(probe, sizeof probe, &len)) return false;
    std::vector<char> raw(len + 1);
    host_clipboard_get_text(raw.data(), raw.size(), &len);
    // The text goes up to its first zero byte.
    const size_t n = std::strlen(raw.data());
    const std::string text = txed_engine_text_of(raw.data(), n);
    MemHandle h = mem_new_handle(static_cast<int32_t>(text.size()));
    if (!text.empty()) std::memcpy(mem_lock_handle(h), text.data(), text.size());
    if (!text.empty()) mem_unlock_handle(h);
    *out = h;
    *length = static_cast<int32_t>(text.size());
    return true;
}
