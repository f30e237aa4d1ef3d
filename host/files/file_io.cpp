// Open files over POSIX descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "files_internal.h"
#include "host/files.h"

struct HostFile {
    int fd;
};

namespace {
// One value per thread, so a failure on one thread does not hide another's. A successful call
// leaves the old value in place.
thread_local int t_last_error = 0;
}

void host_files_set_error(int error_number) { t_last_error = error_number; }

const char *host_file_error(void) { return std::strerror(t_last_error); }

HostFile *host_file_open(const char *path, HostFileAccess access) {
    std::string native;
    int flags;
    switch (access) {
    case HOST_FILE_READ:
        if (!host_path_resolve(path, native)) return nullptr;
        flags = O_RDONLY;
        break;
    case HOST_FILE_WRITE:
    case HOST_FILE_READ_WRITE:
        if (!host_path_resolve_for_create(path, native)) return nullptr;
        // No O_TRUNC: opening an existing file for writing keeps its contents until
        // host_file_truncate cuts them.
        flags = (access == HOST_FILE_WRITE ? O_WRONLY : O_RDWR) | O_CREAT;
        break;
    default:
        host_files_set_error(EINVAL);
        return nullptr;
    }
    int fd = host_open_regular(native.c_str(), flags);
    if (fd < 0) {
        // host_open_regular returns a negated errno, so the sign is turned back here.
        host_files_set_error(-fd);
        return nullptr;
    }
    return new HostFile{fd};
}

// Returns a descriptor the caller must close, or a negative errno. Anything but a regular file is
// closed again and refused.
int host_open_regular(const char *native, int flags) {
    if (!native) return -EINVAL;
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    int fd = ::open(native, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) return -errno;
    struct stat st;
    int error = 0;
    // The type is read from the open descriptor, not the path, so it describes the very file that
    // was opened.
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    if (!error) {
        // Non-blocking mode was wanted only for the open itself; the other status flags are kept.
        int fl = fcntl(fd, F_GETFL);
        if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) error = errno;
    }
    if (error) {
        ::close(fd);
        return -error;
    }
    return fd;
}

void host_file_close(HostFile *file) {
    if (!file) return;
    ::close(file->fd);
    delete file;
}

int64_t host_file_read(HostFile *file, void *buffer, size_t count) {
    size_t done = 0;
    // A single read may deliver less than asked, so it repeats until count or the end of the file:
    // asking 16 bytes of a 10-byte file reads 10, then 0, and returns 10.
    while (done < count) {
        ssize_t n = ::read(file->fd, static_cast<char *>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            host_files_set_error(errno);
            // Bytes already moved are reported in preference to the error; -1 means that nothing
            // was read. The last error is set in both cases.
            return done ? static_cast<int64_t>(done) : -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t host_file_write(HostFile *file, const void *buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(file->fd, static_cast<const char *>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            host_files_set_error(errno);
            // As in reading, a failure after some progress returns the bytes written so far.
            return done ? static_cast<int64_t>(done) : -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t host_file_seek(HostFile *file, int64_t offset, HostSeekFrom from) {
    // Any value other than the first two counts from the end.
    int whence = from == HOST_SEEK_SET ? SEEK_SET : from == HOST_SEEK_CUR ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(file->fd, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        host_files_set_error(errno);
        return -1;
    }
    return pos;
}

int64_t host_file_tell(HostFile *file) { return host_file_seek(file, 0, HOST_SEEK_CUR); }

// Asks the descriptor, so the file position does not move.
int64_t host_file_size(HostFile *file) {
    struct stat st;
    if (fstat(file->fd, &st) != 0) {
        host_files_set_error(errno);
        return -1;
    }
    return st.st_size;
}

// Makes the current position the end of the file: at position 100, a 250-byte file shrinks to 100
// bytes. A position past the end extends it.
bool host_file_truncate(HostFile *file) {
    int64_t pos = host_file_tell(file);
    if (pos < 0) return false;
    if (ftruncate(file->fd, static_cast<off_t>(pos)) != 0) {
        host_files_set_error(errno);
        return false;
    }
    return true;
}

bool host_file_sync(HostFile *file) {
    if (fsync(file->fd) != 0) {
        host_files_set_error(errno);
        return false;
    }
    return true;
}

// The descriptor still belongs to file and is closed with it.
intptr_t host_file_native(HostFile *file) { return file ? file->fd : -1; }

bool host_file_rename(const char *from, const char *to) {
    std::string src, dst;
    // The source must exist, while only the folder of the destination must. The resolvers set the
    // last error themselves.
    if (!host_path_resolve(from, src) || !host_path_resolve_for_create(to, dst)) return false;
    // An existing destination file is replaced.
    if (::rename(src.c_str(), dst.c_str()) != 0) {
        host_files_set_error(errno);
        return false;
    }
    return true;
}

bool host_file_remove(const char *path) {
    std::string native;
    if (!host_path_resolve(path, native)) return false;
    if (::unlink(native.c_str()) != 0) {
        host_files_set_error(errno);
        return false;
    }
    return true;
}

bool host_folder_make(const char *path) {
    // Each prefix that ends a component, from the top down: one that exists
    // (in any case) is used, a missing one is made.
    std::string text = path ? path : "";
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    if (text.empty()) return false;
    // The end of the text acts as a last separator: "a/b/c" stops at i = 1, 3 and 5, giving "a",
    // "a/b" and "a/b/c". Starting at 1 keeps a leading separator from giving an empty prefix.
    for (size_t i = 1; i <= text.size(); ++i) {
        if (i != text.size() && text[i] != '/' && text[i] != '\\') continue;
        std::string part = text.substr(0, i), native;
        if (host_path_resolve(part.c_str(), native)) {
            struct stat st;
            if (::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                host_files_set_error(ENOTDIR);
                return false;
            }
            continue;
        }
        if (!host_path_resolve_for_create(part.c_str(), native)) return false;
        // EEXIST is accepted because someone else may have made the folder since the look-up.
        if (::mkdir(native.c_str(), 0777) != 0 && errno != EEXIST) {
            host_files_set_error(errno);
            return false;
        }
    }
    return true;
}
