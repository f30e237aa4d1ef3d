// The rules that turn titles and type codes into file names, and the few
// questions about the machine.
#include "host/bytes.h"
#include "platform/err.h"
#include "platform/puti.h"

namespace {

bool is_filter_code(FourCharCode t) {
    return t == fourcc("!!!I") || t == fourcc("!!!S") || t == fourcc("!!!P") || t == fourcc("!!!T");
}

bool is_left_out_of_file_name(uint8_t c) {
    return c == ' ' || c == '.' || c == '/' || c == ':' || c == '?' || c == '\\';
}

} // namespace

void puti_type_to_extension(FourCharCode t, PString *out) {
    // The open dialog's filter codes are not file types.
    if (is_filter_code(t))
        ERR_FATAL(0, 0);
    out[1] = '.';
    int len = 1;
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint8_t c = static_cast<uint8_t>(t >> shift);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<uint8_t>(c + ('a' - 'A'));
        out[1 + len++] = c;
    }
    while (len > 1 && out[len] == ' ')
        len--;
    out[0] = static_cast<uint8_t>(len);
}

void puti_make_file_name(const PString *title, FourCharCode t, PString *out) {
    constexpr int k_max_kept = 12;
    PStringBuffer name;
    int kept = 0;
    for (int i = 1; i <= title[0] && kept < k_max_kept; i++)
        if (!is_left_out_of_file_name(title[i]))
            name[1 + kept++] = title[i];
    name[0] = static_cast<uint8_t>(kept);
    if (kept == 0)
        puti_pstring_from_cstring("untitled", name);
    PStringBuffer ext;
    puti_type_to_extension(t, ext);
    puti_append_pstring(ext, name);
    puti_copy_pstring(name, out);
}

void puti_cut_at_colon(PString *p) {
    for (int i = 1; i <= p[0]; i++)
        if (p[i] == ':') {
            p[0] = static_cast<uint8_t>(i - 1);
            return;
        }
}

void puti_keep_last_component(PString *p) {
    int last = 0;
    for (int i = 1; i <= p[0]; i++)
        if (p[i] == ':' || p[i] == '/' || p[i] == '\\')
            last = i;
    if (last == 0)
        return;
    int n = p[0] - last;
    for (int i = 1; i <= n; i++)
        p[i] = p[last + i];
    p[0] = static_cast<uint8_t>(n);
}

void puti_get_extension(const PString *p, PString *out) {
    int dot = 0;
    for (int i = p[0]; i >= 1; i--)
        if (p[i] == '.') {
            dot = i;
            break;
        }
    out[0] = 0;
    if (dot == 0)
        return;
    // A dot followed by digits only (scene.001) or by nothing is a numbered
    // name, not an extension.
    bool only_digits = true;
    for (int i = dot + 1; i <= p[0]; i++)
        if (p[i] < '0' || p[i] > '9')
            only_digits = false;
    if (only_digits)
        return;
    int n = p[0] - dot + 1;
    for (int i = 0; i < n; i++)
        out[1 + i] = p[dot + i];
    out[0] = static_cast<uint8_t>(n);
}

void puti_set_file_creator(const PString *, FourCharCode) {}

void puti_get_machine_type(PString *out) { puti_pstring_from_cstring("WIN", out); }

// Every machine this runs on is at least a Pentium class processor.
int32_t puti_get_processor_type(void) { return 586; }
