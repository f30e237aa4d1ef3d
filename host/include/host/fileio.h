#pragma once
// Shared-access files for storyrun's file layer: whole-file sharing the way
// the titles expect it ("in use" when another opener holds the file), read-only
// as a missing write bit, positioned transfers that tests can make fail, and
// the few folder, mount and free-space queries the engine makes.
//
// Sharing is emulated with open-file-description locks, which conflict both
// between processes and between two opens inside one process: a read-write or
// created file holds an exclusive lock, a read-only one a shared lock. The
// process also keeps a table of the files it holds, so a delete or a second
// open of one of them is refused without asking the kernel.
//
// Paths are native; every component is matched case-insensitively through the
// path resolver of host/files.h. Results are 0 or a negative errno.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum HostFioMode {
    HOST_FIO_READ = 0,        // existing file, shared lock
    HOST_FIO_READ_WRITE = 1,  // existing file with a write bit, exclusive lock
    HOST_FIO_CREATE = 2,      // created or emptied, exclusive lock
};

// Files of 2 GiB or more are refused (-EFBIG): offsets on disk are 32-bit.
constexpr int64_t HOST_FIO_MAX_SIZE = 0x7FFFFFFF;

// Opens path; the descriptor (>= 0) or a negative errno: -ENOENT when
// missing, -EBUSY when another opener holds it, -EACCES when read-write was
// asked of a file without a write bit.
int host_fio_open(const char *path, HostFioMode mode);
int host_fio_close(int fd);

// Positioned transfers; bytes moved or a negative errno. Both pass the fault
// hook below first. Writes of a file opened read-only fail with -EBADF.
int64_t host_fio_pread(int fd, void *buffer, size_t count, int64_t offset);
int64_t host_fio_pwrite(int fd, const void *buffer, size_t count, int64_t offset);
int64_t host_fio_size(int fd);
int host_fio_truncate(int fd, int64_t size);
int host_fio_sync(int fd);
// Tells the kernel the file will be read front to back (best effort).
void host_fio_advise_sequential(int fd);

// Identity of an open file or a path, to tell whether a path still names the
// file a descriptor holds and whether anybody changed it since.
struct HostFioIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtime_ns = 0;
};
int host_fio_identity(int fd, HostFioIdentity *out);
int host_fio_path_identity(const char *path, HostFioIdentity *out);

// -ENOENT when missing; else in_use (another opener holds it, in this process
// or another) and read_only (no write bit).
int host_fio_status(const char *path, bool *in_use, bool *read_only);
// Gives the owner the write bit (chmod u+w).
int host_fio_make_writable(const char *path);
// Deletes a file nobody holds; -EBUSY when held, -EACCES when read-only.
int host_fio_remove(const char *path);
// Replaces to by from in one step (rename), then syncs the folder.
int host_fio_replace(const char *from, const char *to);
// The resolved native form of path (every component that exists in its true
// case); false when a parent folder is missing.
bool host_fio_resolve(const char *path, std::string &native, bool for_create);
// The true-case native path of an existing entry; false when missing.
bool host_fio_find(const char *path, std::string &native);

// Free bytes of the file system that holds path, capped at 2147483647.
int host_fio_free_space(const char *path, int64_t *bytes);

// Entries of a folder, without "." and "..", in byte order.
struct HostFioEntry {
    std::string name;
    bool is_folder;
};
int host_fio_list_folder(const char *path, std::vector<HostFioEntry> &out);

// Mount points of the machine whose last component can serve as a volume
// label (removable media appear as /media/USER/LABEL and the like).
struct HostFioMount {
    std::string label;
    std::string folder;
};
std::vector<HostFioMount> host_fio_mounts(void);

// Best-effort eject of the optical drive's tray; false when there is none.
bool host_fio_eject_disc(void);

// ---- Test hooks --------------------------------------------------------------

enum HostFioFault {
    HOST_FIO_FAULT_EIO = 0,    // the call fails with EIO
    HOST_FIO_FAULT_SHORT = 1,  // half the bytes (at least one fewer) move
    HOST_FIO_FAULT_NOSPACE = 2 // the call fails with ENOSPC
};
enum HostFioWhich { HOST_FIO_READS = 1, HOST_FIO_WRITES = 2, HOST_FIO_BOTH = 3 };

// The next count transfers of the chosen kind fail as told (0 clears).
void host_fio_fail_next(int count, HostFioFault fault, HostFioWhich which);
// As host_fio_fail_next, after letting the next skip transfers of that kind
// through: walks a failure across every transfer of one operation.
void host_fio_fail_after(int skip, int count, HostFioFault fault, HostFioWhich which);
// Transfers still to fail.
int host_fio_faults_left(void);
// Answers the free space of every path in place of the file system (the cap
// still applies; a nonzero answer is the query's failure); null puts the
// real query back.
void host_fio_set_free_space_hook(int (*hook)(const char *path, int64_t *bytes));
// The next count deletions (host_fio_remove) fail with EIO, leaving the file
// (0 clears).
void host_fio_fail_next_unlink(int count);
