/*
 * Reads whole input files and writes output files that appear only when finished. Both readers and
 * the input check go through one opener, which judges the file by its descriptor and reports
 * failures as text in *why. An output object moves from open through any number of writes to
 * commit, sharing the temporary file's name, its descriptor and a write offset. Every failure in
 * commit once the descriptor is open ends in discard, which the destructor calls as well, so an
 * abandoned output leaves its target untouched.
 */
#include "tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Opens path for reading without ever blocking (a FIFO without a writer would
// block a plain open) and checks that it is a regular file of at most
// max_bytes. The descriptor, or -1 with *why set.
int open_regular(const std::string &path, uint64_t max_bytes, uint64_t *size, std::string *why) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *why = tool_error_text(errno);
        return -1;
    }
    // Type and size are taken from the open descriptor, not from the path, so they describe the
    // very file that will be read even if the path is renamed meanwhile.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *why = tool_error_text(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = S_ISDIR(st.st_mode) ? "is a folder, not a file" : "not a regular file";
        ::close(fd);
        return -1;
    }
    if (static_cast<uint64_t>(st.st_size) > max_bytes) {
        *why = "too large: " + std::to_string(st.st_size) + " bytes, at most " + std::to_string(max_bytes);
        ::close(fd);
        return -1;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

// pwrite may take fewer bytes than asked, so the loop goes on with the rest: of 10 bytes at offset
// 0, a put of 4 leaves 6 to write at offset 4.
bool write_all(int fd, const uint8_t *p, size_t n, int64_t offset, std::string *why) {
    while (n > 0) {
        ssize_t put = ::pwrite(fd, p, n, offset);
        if (put < 0) {
            if (errno == EINTR) continue;
            *why = tool_error_text(errno);
            return false;
        }
        // A put of 0 sets no errno and would repeat forever, so it is reported as an I/O error.
        if (put == 0) {
            *why = tool_error_text(EIO);
            return false;
        }
        p += put;
        n -= static_cast<size_t>(put);
        offset += put;
    }
    return true;
}

// "a/b.hot" gives "a", "b.hot" gives "." and "/b.hot" gives "/", so the result can always be
// opened as a folder.
std::string folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string tool_error_text(int err) { return std::strerror(err); }

bool tool_read_file(const std::string &path, uint64_t max_bytes, std::vector<uint8_t> *out, std::string *why) {
    uint64_t size = 0;
    int fd = open_regular(path, max_bytes, &size, why);
    if (fd < 0) return false;
    // The size seen at opening fixes how much is read; bytes appended to the file later are left
    // out.
    out->resize(static_cast<size_t>(size));
    size_t got = 0;
    while (got < out->size()) {
        ssize_t n = ::read(fd, out->data() + got, out->size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            *why = tool_error_text(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;  // shrank meanwhile: take what is there
        got += static_cast<size_t>(n);
    }
    out->resize(got);
    ::close(fd);
    return true;
}

bool tool_read_text(const std::string &path, uint64_t max_bytes, std::string *out, std::string *why) {
    std::vector<uint8_t> bytes;
    if (!tool_read_file(path, max_bytes, &bytes, why)) return false;
    out->assign(bytes.begin(), bytes.end());
    return true;
}

bool tool_check_input(const std::string &path, uint64_t max_bytes, std::string *why) {
    uint64_t size = 0;
    int fd = open_regular(path, max_bytes, &size, why);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

ToolOutput::~ToolOutput() { discard(); }

// Drops any unfinished output first, so one object can be opened again. A path that stat cannot
// find counts as a new file, and *why is set on each failure.
bool ToolOutput::open(const std::string &path, const std::vector<std::string> &inputs, std::string *why) {
    discard();
    path_ = path;
    struct stat out;
    bool exists = ::stat(path.c_str(), &out) == 0;
    if (exists) {
        if (!S_ISREG(out.st_mode)) {
            *why = S_ISDIR(out.st_mode) ? "is a folder, not a file" : "not a regular file";
            return false;
        }
        for (const std::string &input : inputs) {
            struct stat in;
            // Device and inode together identify a file, so links and different spellings of one
            // path match too. An input that stat fails on is passed over.
            if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
                *why = "is also an input (" + input + "); write the output elsewhere";
                return false;
            }
        }
        mode_ = out.st_mode & 07777;
        replace_mode_ = true;
    }
    std::string name = path;
    size_t slash = path.rfind('/');
    // The temporary file lies in the output's own folder, since rename cannot cross file systems:
    // "out/a.hot" becomes "out/.a.hot.tmp-" and six characters that mkostemp picks.
    name.insert(slash == std::string::npos ? 0 : slash + 1, 1, '.');
    std::vector<char> pattern(name.begin(), name.end());
    const char suffix[] = ".tmp-XXXXXX";
    // sizeof counts the closing NUL, which mkostemp needs to find the end of the name.
    pattern.insert(pattern.end(), suffix, suffix + sizeof suffix);
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        *why = "cannot create a file in " + folder_of(path) + ": " + tool_error_text(errno);
        return false;
    }
    temporary_ = pattern.data();
    if (!replace_mode_) {
        // A new file gets the usual 0666 less the umask (mkstemp made 0600).
        mode_t mask = ::umask(0);
        ::umask(mask);
        // With a umask of 022 this gives 0644.
        mode_ = 0666 & ~mask;
    }
    offset_ = 0;
    return true;
}

bool ToolOutput::write(const void *data, size_t size, std::string *why) {
    if (fd_ < 0) {
        *why = tool_error_text(EBADF);
        return false;
    }
    if (!write_all(fd_, static_cast<const uint8_t *>(data), size, offset_, why)) return false;
    // The offset moves only after the whole block is written, so the next write follows directly
    // behind it.
    offset_ += static_cast<int64_t>(size);
    return true;
}

bool ToolOutput::commit(std::string *why) {
    if (fd_ < 0) {
        *why = tool_error_text(EBADF);
        return false;
    }
    // A library may have written the temporary file through its own
    // descriptor; the data is on the disk once this one is synced too.
    if (::fchmod(fd_, mode_) != 0 || ::fsync(fd_) != 0) {
        *why = tool_error_text(errno);
        discard();
        return false;
    }
    int closed = ::close(fd_);
    // Forgotten before the result is checked, so that discard does not close the same descriptor
    // number a second time.
    fd_ = -1;
    if (closed != 0) {
        *why = tool_error_text(errno);
        discard();
        return false;
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        *why = tool_error_text(errno);
        discard();
        return false;
    }
    // The temporary name no longer exists after the rename; clearing it keeps discard from trying
    // to unlink it.
    temporary_.clear();
    // The rename itself reaches the disk with the folder.
    int dir = ::open(folder_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced does not fail the commit, as the new file is
    // already in place.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Harmless to repeat: the descriptor and the name are reset once released.
void ToolOutput::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool tool_write_file(const std::string &path, const std::vector<std::string> &inputs, const void *data, size_t size,
                     std::string *why) {
    ToolOutput out;
    // The first step that fails skips the others, and the destructor of out then removes the
    // temporary file.
    return out.open(path, inputs, why) && out.write(data, size, why) && out.commit(why);
}
