// The file layer: opening, transfers with the Abort/Retry/Ignore box, sizes,
// status, folders and the disc wait. The reader thread lives in
// pfil_reader.cpp.
#include "platform/pfil.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host/charset.h"
#include "host/clock.h"
#include "host/fileio.h"
#include "host/files.h"
#include "platform/err.h"
#include "platform/pfil_box.h"
#include "platform/prim.h"
#include "platform/puti.h"

// A folder's contents, read in one go by pfil_find_first, with the index of the entry to hand out
// next. The listing owns it through its data pointer, and pfil_end_listing frees it.
struct PfilListingData {
    std::vector<HostFioEntry> entries;
    size_t next;
};

namespace {

// Asked before pfil_create, pfil_replace and pfil_delete touch the disk; a nonzero answer refuses
// the path. The plain opens do not ask it, and null means no check.
PfilPathHook g_path_hook = nullptr;

// An empty result means the path has no place on this machine, so callers test for that before
// using it.
void to_native(const PString *path, char *native) { wins_volume_to_native(path, native); }

// Sets fd to -1 first and fills in the rest only once the file is open and its size accepted. A
// failed open therefore leaves a PfilFile that pfil_close refuses, with no new lock to delete.
ResultCode open_as(const PString *path, PfilFile *out, HostFioMode mode) {
    char native[WINS_NATIVE_PATH_MAX];
    to_native(path, native);
    out->fd = -1;
    if (!native[0]) return ERR_FILE;
    int fd = host_fio_open(native, mode);
    if (fd < 0) return ERR_FILE;
    int64_t size = host_fio_size(fd);
    // Sizes and positions are kept in 32 bits, so a file over the limit is refused here rather
    // than cut short by the cast below.
    if (size < 0 || size > HOST_FIO_MAX_SIZE) {
        host_fio_close(fd);
        return ERR_FILE;
    }
    out->fd = fd;
    out->position = 0;
    out->logical_size = static_cast<int32_t>(size);
    out->writable = mode != HOST_FIO_READ;
    std::strncpy(out->native_path, native, sizeof out->native_path - 1);
    // strncpy writes no terminator when the path fills the array.
    out->native_path[sizeof out->native_path - 1] = 0;
    heap_new_lock(&out->lock);
    return 0;
}

// What the Ignore answer gives the caller: success, or ERR_FILE all the same. With NO_BOX the user
// is not asked and a failure counts as Abort.
enum IgnoreMeaning { IGNORE_GOES_ON, IGNORE_FAILS, NO_BOX };

// One transfer at f's position with the user's choice on failure.
ResultCode transfer(PfilFile *f, void *buffer, uint32_t n, bool write, IgnoreMeaning ignore) {
    // Held through the box and the retries as well, so no seek or other transfer moves the
    // position between two attempts.
    heap_enter_lock(&f->lock);
    while (true) {
        // The position moves only after a full transfer, so Retry repeats the whole request: with
        // 20 of 50 bytes moved at position 100, the next attempt starts at 100 again, not at 120.
        int64_t moved = write ? host_fio_pwrite(f->fd, buffer, n, f->position)
                              : host_fio_pread(f->fd, buffer, n, f->position);
        int error = moved < 0 ? static_cast<int>(-moved) : 0;
        if (write) {
            // Read back after each attempt, failed ones included, because a short write may have
            // lengthened the file, and pfil_close cuts the file to logical_size.
            int64_t real = host_fio_size(f->fd);
            if (real >= 0 && real <= HOST_FIO_MAX_SIZE) f->logical_size = static_cast<int32_t>(real);
        }
        if (moved == static_cast<int64_t>(n)) {
            f->position += static_cast<int32_t>(n);
            heap_leave_lock(&f->lock);
            return 0;
        }
        if (error == 0) error = write ? ENOSPC : EIO;  // a short transfer
        // A repair after a failure the user was already told of fails quietly.
        PfilAnswer answer = ignore == NO_BOX ? PFIL_ANSWER_ABORT : pfil_ask_transfer_error(write, error);
        if (answer == PFIL_ANSWER_RETRY) continue;
        // A read that goes on leaves no stale bytes behind: the unread tail is
        // zero.
        if (!write) {
            // If 20 of 50 bytes came, bytes 20 to 49 are cleared; after an outright error got is 0
            // and the whole buffer is cleared. This happens on Abort too.
            size_t got = moved > 0 ? static_cast<size_t>(moved) : 0;
            std::memset(static_cast<uint8_t *>(buffer) + got, 0, n - got);
        }
        heap_leave_lock(&f->lock);
        if (answer == PFIL_ANSWER_IGNORE && ignore == IGNORE_GOES_ON) return 0;
        return ERR_FILE;
    }
}

}  // namespace

void pfil_set_path_hook(PfilPathHook hook) { g_path_hook = hook; }

ResultCode pfil_create(const PString *path, PfilFile *out) {
    // Set here as well as in open_as, since a refusal by the hook returns before open_as runs.
    out->fd = -1;
    if (g_path_hook) {
        ResultCode r = g_path_hook(path);
        if (r) return ERR_FILE;
    }
    return open_as(path, out, HOST_FIO_CREATE);
}

// Falls back to reading when the file cannot be opened for writing; the caller learns which it got
// from writable.
ResultCode pfil_open(const PString *path, PfilFile *out) {
    if (open_as(path, out, HOST_FIO_READ_WRITE) == 0) return 0;
    return open_as(path, out, HOST_FIO_READ);
}

ResultCode pfil_open_read_only(const PString *path, PfilFile *out) { return open_as(path, out, HOST_FIO_READ); }

ResultCode pfil_close(PfilFile *f) {
    if (f->fd < 0) return ERR_FILE;
    heap_enter_lock(&f->lock);
    int64_t real = host_fio_size(f->fd);
    // Cuts off anything beyond logical_size: 120 bytes on disk against a count of 100 leaves 100.
    // A failed size query is negative and so cuts nothing, and a file opened for reading is left
    // alone.
    if (f->writable && real > f->logical_size) (void)host_fio_truncate(f->fd, f->logical_size);
    int r = host_fio_close(f->fd);
    f->fd = -1;
    heap_leave_lock(&f->lock);
    if (r != 0) return ERR_FILE;
    heap_delete_lock(&f->lock);
    return 0;
}

// Hands the descriptor and the lock to dst without closing what dst held, so dst must not be an
// open file. Afterwards src has fd -1, and closing it is refused instead of closing dst's
// descriptor.
void pfil_move_file(PfilFile *dst, PfilFile *src) {
    // Without this, moving a file onto itself would lose its descriptor in the last two lines.
    if (dst == src) return;
    dst->fd = src->fd;
    dst->position = src->position;
    dst->lock.section = src->lock.section;
    dst->lock.held.store(src->lock.held.load());
    dst->logical_size = src->logical_size;
    dst->writable = src->writable;
    std::memcpy(dst->native_path, src->native_path, sizeof dst->native_path);
    src->fd = -1;
    src->lock.section = nullptr;
}

ResultCode pfil_read(PfilFile *f, void *buffer, uint32_t n) { return transfer(f, buffer, n, false, IGNORE_GOES_ON); }

ResultCode pfil_write(PfilFile *f, const void *bytes, uint32_t n) {
    // The cast only lets reads and writes share one function: the write path hands the buffer to
    // host_fio_pwrite and does not change it.
    return transfer(f, const_cast<void *>(bytes), n, true, IGNORE_GOES_ON);
}

// For data that is useless when incomplete: the user may still choose Ignore, but the caller gets
// ERR_FILE.
ResultCode pfil_read_structure(PfilFile *f, void *buffer, uint32_t n) {
    return transfer(f, buffer, n, false, IGNORE_FAILS);
}

ResultCode pfil_write_structure(PfilFile *f, const void *bytes, uint32_t n) {
    return transfer(f, const_cast<void *>(bytes), n, true, IGNORE_FAILS);
}

ResultCode pfil_write_quietly(PfilFile *f, const void *bytes, uint32_t n) {
    return transfer(f, const_cast<void *>(bytes), n, true, NO_BOX);
}

// One attempt with no box. A short read is returned as its byte count with the tail of the buffer
// untouched, and any error becomes -1. The position ends after the bytes read: 30 bytes from
// offset 100 leave it at 130, an error at 100.
int64_t pfil_read_at_once(PfilFile *f, int32_t offset, void *buffer, uint32_t n) {
    heap_enter_lock(&f->lock);
    int64_t got = host_fio_pread(f->fd, buffer, n, offset);
    if (got < 0) got = -1;
    f->position = offset + static_cast<int32_t>(got > 0 ? got : 0);
    heap_leave_lock(&f->lock);
    return got;
}

void pfil_seek(PfilFile *f, int32_t offset) {
    // Waits for a running transfer, which would otherwise add its length to the new offset.
    heap_enter_lock(&f->lock);
    f->position = offset;
    heap_leave_lock(&f->lock);
}

ResultCode pfil_get_size(PfilFile *f, int32_t *size) {
    *size = f->logical_size;
    return 0;
}

ResultCode pfil_flush(PfilFile *f) {
    heap_enter_lock(&f->lock);
    int r = host_fio_sync(f->fd);
    heap_leave_lock(&f->lock);
    return r == 0 ? 0 : ERR_FILE;
}

ResultCode pfil_set_size(PfilFile *f, int32_t size) {
    heap_enter_lock(&f->lock);
    int r = host_fio_truncate(f->fd, size);
    // The size is read back rather than taken from the argument, so logical_size stays true when
    // the change fails.
    int64_t real = host_fio_size(f->fd);
    if (real >= 0 && real <= HOST_FIO_MAX_SIZE) f->logical_size = static_cast<int32_t>(real);
    heap_leave_lock(&f->lock);
    return r == 0 ? 0 : ERR_FILE;
}

// Puts f's file in the place of target while f stays open.
ResultCode pfil_replace(PfilFile *f, const PString *target) {
    char native[WINS_NATIVE_PATH_MAX];
    to_native(target, native);
    if (!native[0]) return ERR_FILE;
    if (g_path_hook && g_path_hook(target)) return ERR_FILE;
    heap_enter_lock(&f->lock);
    // The contents go to disk before the name changes hands, so target does not come to name data
    // that is not yet written.
    int r = host_fio_sync(f->fd);
    if (r == 0) r = host_fio_replace(f->native_path, native);
    if (r == 0) {
        std::string resolved;
        if (host_fio_find(native, resolved)) {
            // f now goes by its new name, which a later pfil_replace uses as its source.
            std::strncpy(f->native_path, resolved.c_str(), sizeof f->native_path - 1);
            f->native_path[sizeof f->native_path - 1] = 0;
        }
    }
    heap_leave_lock(&f->lock);
    return r == 0 ? 0 : ERR_FILE;
}

ResultCode pfil_delete(const PString *path) {
    if (g_path_hook && g_path_hook(path)) return ERR_FILE;
    char native[WINS_NATIVE_PATH_MAX];
    to_native(path, native);
    if (!native[0]) return ERR_FILE;
    return host_fio_remove(native) == 0 ? 0 : ERR_FILE;
}

ResultCode pfil_get_status(const PString *path, int16_t *in_use, int16_t *read_only) {
    char native[WINS_NATIVE_PATH_MAX];
    to_native(path, native);
    bool used = false, ro = false;
    if (!native[0] || host_fio_status(native, &used, &ro) != 0) return ERR_FILE;
    *in_use = used ? 1 : 0;
    *read_only = ro ? 1 : 0;
    return 0;
}

// Leaves why empty when the file does open. The native path is given in Mac OS Roman, and is empty
// if it has no such form.
void pfil_why_unopenable(const PString *path, std::string *native_out, std::string *why) {
    char native[WINS_NATIVE_PATH_MAX];
    to_native(path, native);
    char roman[WINS_NATIVE_PATH_MAX];
    size_t len = 0;
    if (!host_from_utf8(HOST_CHARSET_MAC_ROMAN, native, std::strlen(native), roman, sizeof roman, &len)) len = 0;
    native_out->assign(roman, len);
    why->clear();
    if (!native[0]) {
        *why = "it has no place on this machine";
        return;
    }
    bool used = false, ro = false;
    int r = host_fio_status(native, &used, &ro);
    if (r == 0) {
        // A good status does not prove that the file can be read, so it is opened for a moment; a
        // failure gives a negative errno value, as the status call does.
        const int fd = host_fio_open(native, HOST_FIO_READ);
        if (fd >= 0) {
            host_fio_close(fd);
            return;
        }
        r = fd;
    }
    switch (-r) {
    case ENOENT: *why = "there is no such file"; break;
    case ENOTDIR: *why = "a folder on its way is a file"; break;
    case EISDIR: *why = "it is a folder"; break;
    case EINVAL: *why = "it is not a regular file"; break;
    case EACCES:
    case EPERM: *why = "you may not read it"; break;
    case EBUSY: *why = "another program holds it"; break;
    default: *why = std::strerror(-r); break;
    }
}

ResultCode pfil_make_writable(const PString *path) {
    int16_t in_use = 0, read_only = 0;
    if (pfil_get_status(path, &in_use, &read_only)) return ERR_FILE;
    if (!read_only) return 0;
    char native[WINS_NATIVE_PATH_MAX];
    // No test for an empty path is needed: pfil_get_status has already refused one.
    to_native(path, native);
    (void)host_fio_make_writable(native);
    // The status read afresh decides, not the result of the call above.
    if (pfil_get_status(path, &in_use, &read_only) || read_only) return ERR_FILE;
    return 0;
}

ResultCode pfil_free_space(const PString *path, int32_t *bytes) {
    // A volume that is not there has no space, and that is not an error.
    PStringBuffer probe;
    puti_copy_pstring(path, probe);
    static const uint8_t k_testfile[] = "\x08testfile";
    if (probe[0] + 8 > PSTRING_MAX) return ERR_FILE;
    puti_append_pstring(k_testfile, probe);
    char native[WINS_NATIVE_PATH_MAX];
    to_native(probe, native);
    // Anything but an absolute path means the volume was not found.
    if (native[0] != '/') {
        *bytes = 0;
        return 0;
    }
    int64_t free_bytes = 0;
    if (host_fio_free_space(native, &free_bytes) != 0) return ERR_FILE;
    *bytes = static_cast<int32_t>(free_bytes);
    return 0;
}

bool pfil_name_has_type(const PString *name, FourCharCode type) {
    host_sleep_ms(0);
    PStringBuffer ext, want;
    puti_get_extension(name, ext);
    puti_type_to_extension(type, want);
    // The lengths are compared first, so the comparison stays inside both strings.
    return ext[0] == want[0] && prim_equal_nocase(ext + 1, want + 1, ext[0]);
}

// Only prepares the listing; even the first name comes from pfil_find_next. An empty folder gives
// ERR_FILE just as a missing one does.
ResultCode pfil_find_first(const PString *folder, FolderListing *listing) {
    listing->data = nullptr;
    char native[WINS_NATIVE_PATH_MAX];
    to_native(folder, native);
    if (!native[0]) return ERR_FILE;
    std::vector<HostFioEntry> entries;
    if (host_fio_list_folder(native, entries) != 0 || entries.empty()) return ERR_FILE;
    listing->data = new PfilListingData{std::move(entries), 0};
    return 0;
}

// Frees the listing itself when the entries run out, and later calls then return ERR_FILE again. A
// folder whose names are all passed over ends that way on the first call.
ResultCode pfil_find_next(PString *name, int16_t *is_folder, FolderListing *listing) {
    while (listing->data) {
        PfilListingData *d = listing->data;
        if (d->next >= d->entries.size()) {
            pfil_end_listing(listing);
            break;
        }
        // The index moves on before the name is judged, so an entry passed over is not met again.
        const HostFioEntry &e = d->entries[d->next++];
        // A native name with ':' or without a Mac OS Roman form has no
        // place in a volume path: it is passed over.
        char roman[256];
        size_t n = 0;
        if (e.name.find(':') != std::string::npos ||
            !host_from_utf8(HOST_CHARSET_MAC_ROMAN, e.name.c_str(), e.name.size(), roman, sizeof roman, &n) ||
            n > PSTRING_MAX)
            continue;
        name[0] = static_cast<uint8_t>(n);
        std::memcpy(name + 1, roman, n);
        *is_folder = e.is_folder ? 1 : 0;
        return 0;
    }
    return ERR_FILE;
}

void pfil_end_listing(FolderListing *listing) {
    // Harmless on a listing that has already ended, as deleting null does nothing.
    delete listing->data;
    listing->data = nullptr;
}

// The return value is 0 on every path; the answer is in present. Mode 2 reports the disc without
// looking, mode 1 asks the user with a box, and mode 0 waits silently.
ResultCode pfil_wait_for_disc(const PString *volume, int16_t *present, int16_t mode) {
    PStringBuffer probe;
    puti_copy_pstring(volume, probe);
    puti_cut_at_colon(probe);
    static const uint8_t k_testfile[] = "\x09:testfile";
    if (probe[0] + 9 > PSTRING_MAX) {
        *present = 0;
        return 0;
    }
    puti_append_pstring(k_testfile, probe);
    auto is_present = [&]() {
        char native[WINS_NATIVE_PATH_MAX];
        // Uncached, because a remembered answer would not notice a disc put in during the wait.
        wins_volume_to_native_uncached(probe, native);
        return native[0] == '/';
    };
    if (mode == 2 || is_present()) {
        *present = 1;
        return 0;
    }
    (void)host_fio_eject_disc();
    char name[256];
    puti_cstring_from_pstring(volume, name);
    // The box names the volume alone: "DISC:DATA" is shown as "DISC".
    if (char *colon = std::strchr(name, ':')) *colon = 0;
    if (mode == 1) pfil_begin_dialog();
    uint64_t last_box = 0;
    bool first = true;
    while (!is_present()) {
        // The box comes at once, then again only when more than 4000 ms have passed since the last
        // answer. After an OK at 10000 the disc is looked for every 250 ms, and the box returns
        // once the clock is past 14000.
        if (mode == 1 && (first || host_clock_ms() - last_box > 4000)) {
            first = false;
            PfilAnswer a = pfil_ask_insert_disc(name);
            // Taken after the answer, so the time the box stood open does not count.
            last_box = host_clock_ms();
            if (a != PFIL_ANSWER_OK) {
                pfil_end_dialog();
                *present = 0;
                return 0;
            }
            continue;
        }
        // In modes 0 and 1 a quit request ends the wait with "not present".
        if (pfil_quit_requested()) {
            if (mode == 1) pfil_end_dialog();
            *present = 0;
            return 0;
        }
        host_sleep_ms(250);
    }
    if (mode == 1) pfil_end_dialog();
    *present = 1;
    return 0;
}

// Rewrites path in place; whenever a step finds no result, path keeps its old text.
void pfil_native_to_volume_path(PString *path) {
    char text[256];
    puti_cstring_from_pstring(path, text);
    char *first = std::strchr(text, '/');
    // A text whose first slash is its last character, such as "/" or "data/", is left as it is.
    if (first && first[1] == 0) return;
    char utf8[WINS_NATIVE_PATH_MAX];
    host_to_utf8(HOST_CHARSET_MAC_ROMAN, text, std::strlen(text), utf8, sizeof utf8);
    std::string found;
    if (!host_fio_find(utf8, found)) return;
    // Volume paths are absolute: a path relative to the working directory
    // (a boot file named on the command line) is read from where we stand,
    // so the title's other files are found beside it.
    if (found[0] != '/') {
        // Copied because host_path_absolute writes its result into found.
        const std::string relative = found;
        if (!host_path_absolute(relative.c_str(), found)) return;
    }
    PStringBuffer volume_path;
    wins_native_to_volume(found.c_str(), volume_path);
    if (volume_path[0]) puti_copy_pstring(volume_path, path);
}
