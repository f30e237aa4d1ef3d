#pragma once
// Files and path lookup. Titles and asset folders were authored on a
// case-insensitive file system, with '\' as the separator; this is the one
// place that maps such a path onto the native file system: every component is
// looked up case-insensitively, and both '\' and '/' separate components.
#include <cstddef>
#include <cstdint>
#include <string>

enum HostPathKind {
    HOST_PATH_MISSING = 0,
    HOST_PATH_FILE = 1,
    HOST_PATH_DIRECTORY = 2,
};

// Resolves path to the native path of an existing entry. Each component is
// matched exactly when such an entry exists, else case-insensitively (ASCII
// letters); when several entries differ only in case, the first in byte order
// wins, so the answer does not depend on directory order. "." and ".." and
// empty components (doubled separators) pass through. A path that starts with
// a separator is absolute, else it is relative to the working directory.
// Returns false (and leaves native alone) when a component does not exist.
bool host_path_resolve(const char *path, std::string &native);

// The path as an absolute one: a relative path is joined to the working
// directory (nothing else changes; the entry need not exist). False when the
// working directory cannot be read.
bool host_path_absolute(const char *path, std::string &native);

// For creating: every component but the last must exist (matched as above);
// the last is matched when an entry of that name exists in any case, else it
// is kept as written. Returns false when a parent folder is missing or the
// last component is empty, "." or "..".
bool host_path_resolve_for_create(const char *path, std::string &native);

// What the path names after resolving.
HostPathKind host_path_kind(const char *path);

// ---- Open files -------------------------------------------------------------

struct HostFile;

enum HostFileAccess {
    HOST_FILE_READ = 1,        // the file must exist
    HOST_FILE_WRITE = 2,       // created when missing, never truncated
    HOST_FILE_READ_WRITE = 3,  // created when missing, never truncated
};

// Opens path (resolved as above). Returns null on failure; host_file_error
// then tells why. Only regular files open: a FIFO, a device or a socket is
// refused (EINVAL) without blocking, a folder too (EISDIR).
HostFile *host_file_open(const char *path, HostFileAccess access);

// Opens a native path with the open flags given (O_CLOEXEC is added) only
// when it names a regular file. The open itself never blocks: a FIFO with no
// writer, a device or a socket is refused with -EINVAL, a folder with
// -EISDIR. The descriptor (>= 0) or a negative errno.
int host_open_regular(const char *native, int flags);
void host_file_close(HostFile *file);

// Transfers at most count bytes at the current position; the number of bytes
// transferred, or -1 on an error.
int64_t host_file_read(HostFile *file, void *buffer, size_t count);
int64_t host_file_write(HostFile *file, const void *buffer, size_t count);

enum HostSeekFrom { HOST_SEEK_SET = 0, HOST_SEEK_CUR = 1, HOST_SEEK_END = 2 };
// Moves the position; the new absolute position, or -1 when refused (a
// negative result position).
int64_t host_file_seek(HostFile *file, int64_t offset, HostSeekFrom from);
int64_t host_file_tell(HostFile *file);
int64_t host_file_size(HostFile *file);
// Ends the file at the current position.
bool host_file_truncate(HostFile *file);
// Forces written data to the disc (used before a rename that replaces a file).
bool host_file_sync(HostFile *file);
// The native descriptor underneath, for identity only.
intptr_t host_file_native(HostFile *file);

// Renames from over to (replacing it atomically); both resolved as above, to
// for creating.
bool host_file_rename(const char *from, const char *to);
bool host_file_remove(const char *path);
// Makes the folder and any missing folders above it (resolved for creating);
// true when it exists afterwards.
bool host_folder_make(const char *path);

// Text of the last failure of a file call on this thread ("No such file or
// directory").
const char *host_file_error(void);
