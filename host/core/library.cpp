// Libraries loaded at run time, through the system's dynamic loader.
#include "host/library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/files.h"

host_library *host_library_open(const char *path, char *error, size_t cap) {
    if (error && cap) error[0] = 0;
    if (!path || !*path) {
        if (error && cap) std::snprintf(error, cap, "no library named");
        return nullptr;
    }
    // A path names one file, which must be a regular one: the loader would
    // block for good on a FIFO with no writer and read a device without end.
    if (std::strchr(path, '/')) {
        const int fd = host_open_regular(path, O_RDONLY);
        if (fd < 0) {
            if (error && cap) std::snprintf(error, cap, "%s: %s", path, std::strerror(-fd));
            return nullptr;
        }
        ::close(fd);
    }
    void *h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h && error && cap) {
        const char *why = dlerror();
        std::snprintf(error, cap, "%s", why ? why : "cannot load");
    }
    return static_cast<host_library *>(h);
}

void *host_library_symbol(host_library *library, const char *name) {
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

bool host_library_close(host_library *library) {
    if (!library) return true;
    return dlclose(library) == 0;
}
