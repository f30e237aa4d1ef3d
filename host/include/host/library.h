#pragma once
// Libraries loaded at run time: a plug-in of a title, or the library a
// plug-in loads by name. Everything a library needs is bound when it opens
// (a missing symbol fails the open, not a later call), and its symbols stay
// its own: two plug-ins may export the same names.
#include <cstddef>

typedef struct host_library host_library;

// Opens the library at path (a native path, or a bare name searched the
// system's way: the rpath of the caller, then the library path). Null when it
// cannot be loaded; error (cap bytes, 0-terminated) then says why.
host_library *host_library_open(const char *path, char *error, size_t cap);
// The address of an exported symbol, null when the library has none.
void *host_library_symbol(host_library *library, const char *name);
// Closes it; false when the system refused (the library stays loaded).
bool host_library_close(host_library *library);
