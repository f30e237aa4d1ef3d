// String-table texts, wrapping and the error box.
#include <cstring>

#include "host/box.h"
#include "host/strtab.h"
#include "platform/seams.h"
#include "platform/wins.h"

namespace {

char g_text_buffer[WINS_TEXT_BUFFER_SIZE];
int32_t g_wrap_width = WINS_DEFAULT_WRAP_WIDTH;

// Appends to a bounded output, dropping what does not fit.
struct Out {
    char *p;
    size_t cap;
    size_t len;
    void put(char c) {
        if (len + 1 < cap)
            p[len++] = c;
    }
};

// Brackets one system dialog; the end runs on every way out.
struct SystemDialog {
    SystemDialog() { platform_seams.begin_system_dialog(); }
    ~SystemDialog() { platform_seams.end_system_dialog(); }
    SystemDialog(const SystemDialog &) = delete;
    SystemDialog &operator=(const SystemDialog &) = delete;
};

} // namespace

const char *wins_load_text(int32_t n) {
    wins_register_texts();
    host_strtab_load(n, g_text_buffer, sizeof g_text_buffer);
    return g_text_buffer;
}

int32_t wins_get_wrap_width(void) { return g_wrap_width; }

void wins_set_wrap_width(int32_t width) { g_wrap_width = width > 0 ? width : 1; }

void wins_wrap_text(const char *text, char *out, size_t cap) {
    if (cap == 0)
        return;
    Out o{out, cap, 0};
    const size_t width = static_cast<size_t>(g_wrap_width);
    size_t line_start = 0; // index in out where the current line begins
    size_t i = 0;
    while (text[i]) {
        char c = text[i++];
        o.put(c);
        if (c == '\n') {
            line_start = o.len;
            continue;
        }
        if (o.len - line_start < width || text[i] == 0 || text[i] == '\n')
            continue;

        // The line is full and the text goes on.
        if (text[i] == ' ') {
            o.put('\n');
        } else {
            size_t blank = o.len;
            for (size_t k = o.len; k > line_start; k--)
                if (out[k - 1] == ' ') {
                    blank = k - 1;
                    break;
                }
            if (blank != o.len) {
                // The unfinished word moves to the next line.
                out[blank] = '\n';
                line_start = blank + 1;
                continue;
            }
            // No blank on the line: the whole word stays, up to its end.
            while (text[i] && text[i] != ' ' && text[i] != '\n')
                o.put(text[i++]);
            if (text[i] == 0)
                break;
            i++; // the blank or line break that ended the word
            o.put('\n');
        }
        line_start = o.len;
        while (text[i] == ' ')
            i++;
    }
    out[o.len] = 0;
}

void wins_error_box(const char *title, const char *text) {
    char wrapped[WINS_ERROR_BOX_BUFFER_SIZE];
    wins_wrap_text(text, wrapped, sizeof wrapped);
    SystemDialog bracket;
    host_box_spec spec{title, wrapped, HOST_BOX_OK, HOST_BOX_ICON_ERROR, 0, platform_seams.frame_window()};
    host_box_show(&spec);
}
