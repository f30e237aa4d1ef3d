/*
 * Answers questions about paths by asking the OS afresh on each call, through stat or a trial
 * open; nothing is cached, so an answer can go stale before the caller acts on it.
 */
#include "FileTests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool StatRegular(const std::string &path, struct stat *st) {
    return ::stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode);
}

}  // namespace

bool FileFound(const std::string &path) {
    struct stat st;
    return !path.empty() && StatRegular(path, &st);
}

int64_t FileSizeByName(const std::string &path) {
    struct stat st;
    if (path.empty() || !StatRegular(path, &st)) return 0;
    return static_cast<int64_t>(st.st_size);
}

bool CanReadFile(const std::string &path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool CanWriteFile(const std::string &path) {
    if (path.empty()) return false;
    if (FileFound(path)) {
        // Without O_TRUNC the probe leaves the existing contents as they are.
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }
    // O_EXCL: never truncate or adopt something that appeared meanwhile.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    // Left behind, the empty probe file would make a later FileFound report an existing file.
    EraseFileByName(path);
    return true;
}

bool EraseFileByName(const std::string &path) { return ::unlink(path.c_str()) == 0; }

bool SameFile(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    if (a.empty() || b.empty()) return false;
    // A path that does not exist yet compares as different; links to one file compare as the same.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
