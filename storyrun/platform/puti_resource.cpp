// The program's own resources: its cursors and raw data compiled into the
// host layer.
#include <cstdio>
#include <cstring>

#include "host/resources.h"
#include "platform/err.h"
#include "platform/puti.h"

namespace {

// Resources are found by a name composed of type and name or number, in upper case. Cursors come
// back as the host's own image, other types as a new handle holding a copy of the data, so loading
// and releasing must be given the same type.
constexpr FourCharCode k_cursor_type = 0x43555253; // 'CURS'

// The four characters of t, up to a NUL byte.
void type_text(FourCharCode t, char out[5]) {
    // The highest byte comes first: 0x43555253 gives C, U, R, S.
    for (int i = 0; i < 4; i++)
        out[i] = static_cast<char>(t >> (24 - 8 * i));
    out[4] = 0;
}

void upper_case(char *s) {
    for (; *s; s++)
        if (*s >= 'a' && *s <= 'z')
            *s = static_cast<char>(*s - ('a' - 'A'));
}

} // namespace

ProgramResource puti_load_named_resource(FourCharCode t, const PString *name) {
    char type[5], text[256], resource_name[270];
    type_text(t, type);
    puti_cstring_from_pstring(name, text);
    // Type CURS and name "hand" give "CURS.HAND"; numbered resources have no dot, as in "CURS128".
    std::snprintf(resource_name, sizeof resource_name, "%s.%s", type, text);
    upper_case(resource_name);
    return puti_load_program_resource(resource_name, t);
}

ProgramResource puti_load_numbered_resource(FourCharCode t, int16_t n) {
    char type[5], resource_name[32];
    type_text(t, type);
    std::snprintf(resource_name, sizeof resource_name, "%s%d", type, n);
    upper_case(resource_name);
    return puti_load_program_resource(resource_name, t);
}

ProgramResource puti_load_program_resource(const char *name, FourCharCode t) {
    if (t == k_cursor_type)
        return const_cast<host_cursor_image *>(host_find_cursor(name));
    // All types but cursors share the host's "RAW" group; the type survives only in the name.
    const host_resource *r = host_find_resource("RAW", name);
    if (!r)
        return nullptr;
    if (r->size > static_cast<size_t>(INT32_MAX) - 64)
        ERR_FATAL(ERR_MEMORY, 0);
    MemHandle h = mem_new_handle(static_cast<int32_t>(r->size));
    std::memcpy(mem_lock_handle(h), r->data, r->size);
    mem_unlock_handle(h);
    return h;
}

// A cursor is not a handle and stays with the host, so nothing is freed for it.
void puti_release_resource(ProgramResource r, FourCharCode t) {
    if (t != k_cursor_type && r)
        mem_dispose_handle(static_cast<MemHandle>(r));
}
