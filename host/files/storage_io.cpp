// Shared-access files over POSIX descriptors: open-file-description locks and
// the process's own table of held files stand in for whole-file sharing.
#include <dirent.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "host/fileio.h"
#include "host/files.h"

namespace {

// Counts for one file. host_fio_open admits either any number of readers or a single writer, not
// both.
struct Holders {
    int readers = 0;
    int writers = 0;
};

// Files this process holds, by (device, inode), and the key of each open
// descriptor.
std::mutex g_table_mutex;
// Device and inode identify the file itself, so different spellings of a path and hard links share
// one entry.
std::map<std::pair<uint64_t, uint64_t>, Holders> g_held;
// The flag is true for a writer; host_fio_close reads it to know which count to lower.
std::map<int, std::pair<std::pair<uint64_t, uint64_t>, bool>> g_open;

std::mutex g_fault_mutex;
int g_faults_left = 0;
int g_faults_skip = 0;  // transfers of the chosen kind that still go through first
HostFioFault g_fault = HOST_FIO_FAULT_EIO;
// Tested as a bit mask against the kind of transfer.
int g_fault_which = HOST_FIO_BOTH;

std::pair<uint64_t, uint64_t> key_of(const struct stat &st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Read-only means that nobody has a write bit: 0444 is, 0464 is not.
bool read_only_mode(mode_t mode) { return (mode & 0222) == 0; }

// Whole-file lock of the open file description; false when another holds a
// conflicting one.
bool take_lock(int fd, bool exclusive) {
    struct flock fl;
    // Zero start and length cover the whole file, however far it grows, and open-file-description
    // locks require a zero l_pid.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    // The lock belongs to this open file description, so closing another descriptor of the same
    // file does not drop it. The call does not wait for a holder.
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when some other open file description holds any lock on the file.
bool locked_by_other(int fd) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    // A write lock conflicts with read and write locks alike, so asking for one finds either. The
    // system sets F_UNLCK when nothing is in the way.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

// A new reader is stopped only by a writer and passes false; a writer, a removal or a replacement
// is stopped by readers too and passes true.
bool held_here(const struct stat &st, bool any_reader_counts) {
    std::lock_guard<std::mutex> g(g_table_mutex);
    auto it = g_held.find(key_of(st));
    if (it == g_held.end()) return false;
    return it->second.writers > 0 || (any_reader_counts && it->second.readers > 0);
}

// The fault the next transfer of this kind must suffer, or -1.
int take_fault(HostFioWhich which) {
    std::lock_guard<std::mutex> g(g_fault_mutex);
    if (g_faults_left <= 0 || !(g_fault_which & which)) return -1;
    // With skip 2 and count 1, two matching transfers go through, the third suffers the fault and
    // the fourth goes through again.
    if (g_faults_skip > 0) {
        --g_faults_skip;
        return -1;
    }
    --g_faults_left;
    return g_fault;
}

// Common path of host_fio_pread and host_fio_pwrite: returns the bytes moved or a negative errno.
// Offsets are explicit, so the descriptor's own position is neither used nor moved.
int64_t transfer(bool write, int fd, void *buffer, size_t count, int64_t offset) {
    if (offset < 0) return -EINVAL;
    int fault = take_fault(write ? HOST_FIO_WRITES : HOST_FIO_READS);
    if (fault == HOST_FIO_FAULT_EIO) return -EIO;
    if (fault == HOST_FIO_FAULT_NOSPACE) return -ENOSPC;
    // Shortens the request and reports no error: 100 bytes become 50, and 1 becomes 0.
    if (fault == HOST_FIO_FAULT_SHORT) count = count > 1 ? count / 2 : 0;
    size_t done = 0;
    while (done < count) {
        ssize_t n = write ? ::pwrite(fd, static_cast<const char *>(buffer) + done, count - done, offset + done)
                          : ::pread(fd, static_cast<char *>(buffer) + done, count - done, offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // An error after some progress is not returned; the caller sees a short count instead.
            return done ? static_cast<int64_t>(done) : -errno;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

std::string decode_mount_field(const char *s) {
    std::string out;
    for (; *s; ++s) {
        // The mount table writes blanks and backslashes as three octal digits: "\040" gives 0 * 64
        // + 4 * 8 + 0 = 32, a space. The tests for zero keep it from reading past the end of the
        // text.
        if (s[0] == '\\' && s[1] >= '0' && s[1] <= '7' && s[2] && s[3]) {
            out += static_cast<char>((s[1] - '0') * 64 + (s[2] - '0') * 8 + (s[3] - '0'));
            s += 3;
        } else {
            out += *s;
        }
    }
    return out;
}

// Searching backwards from position 0 can match only at the start.
bool starts_with(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

bool host_fio_resolve(const char *path, std::string &native, bool for_create) {
    if (!path || !*path) return false;
    return for_create ? host_path_resolve_for_create(path, native) : host_path_resolve(path, native);
}

bool host_fio_find(const char *path, std::string &native) { return host_fio_resolve(path, native, false); }

// Returns a descriptor or a negative errno. Readers share a file; the other modes need it alone.
// The descriptor must go back through host_fio_close, or the table would count the file as held
// for good.
int host_fio_open(const char *path, HostFioMode mode) {
    std::string native;
    if (!host_fio_resolve(path, native, mode == HOST_FIO_CREATE)) return -ENOENT;
    struct stat st;
    bool exists = ::stat(native.c_str(), &st) == 0;
    if (!exists && mode != HOST_FIO_CREATE) return -ENOENT;
    if (exists) {
        if (S_ISDIR(st.st_mode)) return -EISDIR;
        // A FIFO would block the reader for ever, a device read without end.
        if (!S_ISREG(st.st_mode)) return -EINVAL;
        if (mode != HOST_FIO_READ && read_only_mode(st.st_mode)) return -EACCES;
        // An early refusal that spares the open; the deciding check is made again under the
        // table's mutex below.
        if (held_here(st, mode != HOST_FIO_READ)) return -EBUSY;
    }
    // No O_TRUNC here: it would empty the file before the lock shows whether someone else is using
    // it.
    int flags = mode == HOST_FIO_READ ? O_RDONLY : (mode == HOST_FIO_CREATE ? O_RDWR | O_CREAT : O_RDWR);
    // Checked again on the descriptor: the path may name something else now.
    int fd = host_open_regular(native.c_str(), flags);
    if (fd < 0) return fd;
    if (fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return -e;
    }
    bool exclusive = mode != HOST_FIO_READ;
    {
        // Checking, locking and counting happen in one hold, so two threads cannot both find the
        // file free.
        std::lock_guard<std::mutex> g(g_table_mutex);
        // This look-up creates an empty entry for a new file, which the refusal below must take
        // out again.
        Holders &h = g_held[key_of(st)];
        bool conflict = h.writers > 0 || (exclusive && h.readers > 0);
        // The table answers for this process and the lock for others as well. Any failure to lock
        // is reported as busy.
        if (conflict || !take_lock(fd, exclusive)) {
            if (h.readers == 0 && h.writers == 0) g_held.erase(key_of(st));
            ::close(fd);
            return -EBUSY;
        }
        if (exclusive)
            ++h.writers;
        else
            ++h.readers;
        g_open[fd] = {key_of(st), exclusive};
    }
    if (mode == HOST_FIO_CREATE) {
        // The file is now held exclusively, so it may be emptied.
        if (ftruncate(fd, 0) != 0) {
            int e = errno;
            // The file is already counted, so a plain close would leave it held. The error is
            // saved first because closing may change errno.
            host_fio_close(fd);
            return -e;
        }
    } else if (st.st_size > HOST_FIO_MAX_SIZE) {
        host_fio_close(fd);
        return -EFBIG;
    }
    return fd;
}

int host_fio_close(int fd) {
    {
        // The entry is removed before the descriptor is closed: once closed, its number may be
        // given to another thread's open, whose new entry would then be lost.
        std::lock_guard<std::mutex> g(g_table_mutex);
        auto it = g_open.find(fd);
        if (it != g_open.end()) {
            auto h = g_held.find(it->second.first);
            if (h != g_held.end()) {
                if (it->second.second)
                    --h->second.writers;
                else
                    --h->second.readers;
                // Dropping an entry at zero keeps the table to files that are really held.
                if (h->second.readers <= 0 && h->second.writers <= 0) g_held.erase(h);
            }
            g_open.erase(it);
        }
    }
    return ::close(fd) == 0 ? 0 : -errno;
}

int64_t host_fio_pread(int fd, void *buffer, size_t count, int64_t offset) {
    return transfer(false, fd, buffer, count, offset);
}

int64_t host_fio_pwrite(int fd, const void *buffer, size_t count, int64_t offset) {
    // A write may end exactly at the limit but not beyond it. Refused here, it uses up no injected
    // fault.
    if (offset + static_cast<int64_t>(count) > HOST_FIO_MAX_SIZE) return -EFBIG;
    return transfer(true, fd, const_cast<void *>(buffer), count, offset);
}

int64_t host_fio_size(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -errno;
    return st.st_size;
}

int host_fio_truncate(int fd, int64_t size) { return ftruncate(fd, size) == 0 ? 0 : -errno; }

int host_fio_sync(int fd) { return fsync(fd) == 0 ? 0 : -errno; }

// Offset and length 0 mean the whole file. The result is ignored because this is only a hint.
void host_fio_advise_sequential(int fd) { (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

// The time is the last modification in nanoseconds: 5 s and 20 ns give 5000000020.
int host_fio_identity(int fd, HostFioIdentity *out) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -errno;
    *out = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), st.st_size,
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return 0;
}

// Fills the same fields as host_fio_identity, so the two results can be compared to tell whether a
// path still names an open file.
int host_fio_path_identity(const char *path, HostFioIdentity *out) {
    std::string native;
    if (!host_fio_resolve(path, native, false)) return -ENOENT;
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) return -errno;
    *out = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), st.st_size,
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return 0;
}

// Both results are set whenever it returns 0, and neither when it returns an error.
int host_fio_status(const char *path, bool *in_use, bool *read_only) {
    std::string native;
    if (!host_fio_resolve(path, native, false)) return -ENOENT;
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) return -errno;
    if (S_ISDIR(st.st_mode)) return -EISDIR;
    *read_only = read_only_mode(st.st_mode);
    if (held_here(st, true)) {
        *in_use = true;
        return 0;
    }
    // Not opened when it is no regular file (a FIFO would block here); the
    // open that follows refuses it.
    if (!S_ISREG(st.st_mode)) {
        *in_use = false;
        return 0;
    }
    int fd = host_open_regular(native.c_str(), O_RDONLY);
    // A file that cannot be opened counts as in use, not as an error.
    if (fd < 0) {
        *in_use = true;
        return 0;
    }
    *in_use = locked_by_other(fd);
    ::close(fd);
    return 0;
}

int host_fio_make_writable(const char *path) {
    std::string native;
    if (!host_fio_resolve(path, native, false)) return -ENOENT;
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) return -errno;
    // Adds the owner's write bit and keeps the rest: 0444 becomes 0644.
    return chmod(native.c_str(), st.st_mode | S_IWUSR) == 0 ? 0 : -errno;
}

namespace {
std::atomic<int (*)(const char *, int64_t *)> g_free_space_hook{nullptr};
std::atomic<int> g_unlink_faults{0};
}  // namespace

void host_fio_set_free_space_hook(int (*hook)(const char *path, int64_t *bytes)) { g_free_space_hook.store(hook); }
void host_fio_fail_next_unlink(int count) { g_unlink_faults.store(count > 0 ? count : 0); }

int host_fio_remove(const char *path) {
    std::string native;
    if (!host_fio_resolve(path, native, false)) return -ENOENT;
    bool in_use = false, read_only = false;
    // Given the resolved path, so the checks look at the name that is unlinked below.
    int r = host_fio_status(native.c_str(), &in_use, &read_only);
    if (r != 0) return r;
    // Tested first, so a file both in use and read-only gives -EBUSY.
    if (in_use) return -EBUSY;
    if (read_only) return -EACCES;
    // A failed exchange reloads left, so removals running together each use up one fault and the
    // count stays at zero or above. Removals refused above use none.
    for (int left = g_unlink_faults.load(); left > 0;)
        if (g_unlink_faults.compare_exchange_weak(left, left - 1)) return -EIO;
    return ::unlink(native.c_str()) == 0 ? 0 : -errno;
}

int host_fio_replace(const char *from, const char *to) {
    std::string src, dst;
    if (!host_fio_resolve(from, src, false)) return -ENOENT;
    if (!host_fio_resolve(to, dst, true)) return -ENOENT;
    struct stat st;
    // A destination that does not exist yet passes.
    if (::stat(dst.c_str(), &st) == 0 && held_here(st, true)) return -EBUSY;
    // The rename is atomic: others see the old file or the new one under this name, not a mixture.
    if (::rename(src.c_str(), dst.c_str()) != 0) return -errno;
    // The folder with its slash: "saves/a.dat" gives "saves/", and a bare name gives an empty
    // text, opened as "." below.
    std::string folder = dst.substr(0, dst.find_last_of('/') == std::string::npos ? 0 : dst.find_last_of('/') + 1);
    // Syncing the folder puts the rename itself on disk; the file's contents are not synced here.
    // Failures are ignored, as the replacement has already happened.
    int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

int host_fio_free_space(const char *path, int64_t *bytes) {
    if (auto hook = g_free_space_hook.load()) {
        int64_t raw = 0;
        // A nonzero result of the hook is returned as it is, and bytes stays unset.
        if (int r = hook(path ? path : "", &raw)) return r;
        *bytes = raw < 0 ? 0 : raw > 2147483647 ? 2147483647 : raw;
        return 0;
    }
    std::string native(path ? path : "");
    // The nearest existing folder of the path answers for its file system.
    struct statvfs vs;
    // For "saves/new/x" it asks about that path, then "saves/new", then "saves". A relative path
    // with no existing part ends in -ENOENT.
    while (true) {
        std::string resolved;
        const char *probe = native.empty() ? "." : native.c_str();
        if (host_fio_resolve(probe, resolved, false) && statvfs(resolved.c_str(), &vs) == 0) break;
        size_t slash = native.find_last_of('/');
        if (slash == std::string::npos) return -ENOENT;
        native = slash == 0 ? "/" : native.substr(0, slash);
        if (native == "/" && statvfs("/", &vs) == 0) break;
    }
    // The product of two 64-bit values may not fit in 64 bits. The result is capped at the largest
    // signed 32-bit number, so 3 GiB free reads as 2147483647.
    unsigned __int128 total = static_cast<unsigned __int128>(vs.f_bavail) * vs.f_frsize;
    *bytes = total > 2147483647u ? 2147483647 : static_cast<int64_t>(total);
    return 0;
}

int host_fio_list_folder(const char *path, std::vector<HostFioEntry> &out) {
    out.clear();
    std::string native;
    if (!host_fio_resolve(path, native, false)) return -ENOENT;
    DIR *d = opendir(native.c_str());
    if (!d) return -errno;
    while (struct dirent *e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        std::string full = native + (native.back() == '/' ? "" : "/") + e->d_name;
        struct stat st;
        // stat follows links, so a link to a folder counts as a folder, while a broken link is
        // listed as none.
        bool folder = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        out.push_back({e->d_name, folder});
    }
    closedir(d);
    // readdir gives no useful order. Names compare by byte, so "B" comes before "a".
    std::sort(out.begin(), out.end(), [](const HostFioEntry &a, const HostFioEntry &b) { return a.name < b.name; });
    return 0;
}

std::vector<HostFioMount> host_fio_mounts(void) {
    std::vector<HostFioMount> out;
    FILE *f = std::fopen("/proc/self/mounts", "re");
    if (!f) return out;
    char device[512], point[1024], type[128];
    // Each width leaves room for the terminator. The last conversion discards the rest of the line
    // and is not counted, so a full match gives 3.
    while (std::fscanf(f, "%511s %1023s %127s %*[^\n]", device, point, type) == 3) {
        std::string folder = decode_mount_field(point);
        if (!starts_with(folder, "/media/") && !starts_with(folder, "/run/media/") && !starts_with(folder, "/mnt/"))
            continue;
        size_t slash = folder.find_last_of('/');
        // The last component serves as the label: "/media/user/USB" gives "USB".
        std::string label = folder.substr(slash + 1);
        if (!label.empty()) out.push_back({label, folder});
    }
    std::fclose(f);
    return out;
}

bool host_fio_eject_disc(void) {
    for (const char *dev : {"/dev/cdrom", "/dev/sr0"}) {
        // Non-blocking lets the drive be opened even with no disc in it.
        int fd = ::open(dev, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        bool ok = ioctl(fd, CDROMEJECT, 0) == 0;
        ::close(fd);
        // The first drive that ejects ends the search; one that fails passes on to the next.
        if (ok) return true;
    }
    return false;
}

void host_fio_fail_next(int count, HostFioFault fault, HostFioWhich which) {
    host_fio_fail_after(0, count, fault, which);
}

// Replaces the previous setting as a whole; a count of 0 or less turns the faults off.
void host_fio_fail_after(int skip, int count, HostFioFault fault, HostFioWhich which) {
    std::lock_guard<std::mutex> g(g_fault_mutex);
    g_faults_skip = skip > 0 ? skip : 0;
    g_faults_left = count > 0 ? count : 0;
    g_fault = fault;
    g_fault_which = which;
}

int host_fio_faults_left(void) {
    std::lock_guard<std::mutex> g(g_fault_mutex);
    // Transfers let through by the skip count have not lowered this.
    return g_faults_left;
}
