// Screen size, program caption and text widths from the host.
#include "platform/puti_sysinfo.h"

#include <cstring>
#include <string>

#include "host/charset.h"
#include "host/strtab.h"
#include "host/text.h"
#include "host/window.h"

namespace {

// Font names and measured texts are converted from Mac Roman to UTF-8 for the host, while captions
// pass through byte for byte. Text measuring keeps one font open between calls and replaces it
// when the name or size changes.
std::string utf8_of(const PString *p) {
    char out[256 * 4 + 1];
    size_t n = host_to_utf8(HOST_CHARSET_MAC_ROMAN, reinterpret_cast<const char *>(p + 1), p[0], out, sizeof out);
    return std::string(out, n);
}

// The last font opened for a measure: scripts measure many texts in one font.
host_font *g_font;
std::string g_font_name;
int16_t g_font_points = -1;

}  // namespace

void puti_get_screen_size(int16_t *width, int16_t *height) {
    int w = 0, h = 0;
    host_screen_size(&w, &h);
    *width = static_cast<int16_t>(w);
    *height = static_cast<int16_t>(h);
}

void puti_get_program_caption(PString *out) {
    const char *c = host_strtab_caption();
    size_t n = std::strlen(c);
    // A longer caption is cut to what a counted string can hold.
    if (n > 255) n = 255;
    out[0] = static_cast<uint8_t>(n);
    std::memcpy(out + 1, c, n);
}

void puti_set_program_caption(const PString *caption) {
    std::string c(reinterpret_cast<const char *>(caption + 1), caption[0]);
    host_strtab_set_caption(c.c_str());
}

int16_t puti_text_width(const PString *font_name, int16_t points, const PString *text) {
    std::string name = utf8_of(font_name);
    // The size is compared as passed, before it is raised to at least 1, so repeated calls with
    // size 0 also reuse the font.
    if (!g_font || name != g_font_name || points != g_font_points) {
        if (g_font) host_font_close(g_font);
        g_font = host_font_open(name.c_str(), points > 0 ? points : 1, HOST_FONT_POINTS, HOST_FONT_REGULAR);
        g_font_name = name;
        g_font_points = points;
    }
    // After a failed open the width is 0, and the next call tries again.
    if (!g_font) return 0;
    int w = host_text_width(g_font, utf8_of(text));
    return static_cast<int16_t>(w > 32767 ? 32767 : w);
}
