/*
 * Forwards file calls to the host and keeps no state of its own. The enums are cast straight
 * across, so their values must agree with the host's. Close and NativeHandle pass a null file on
 * to the host, while the other calls that take a file answer it here with 0, -1 or false.
 */
#include "PFile.h"

#include "host/files.h"

PFileKind PFile::Kind(const char *path) { return static_cast<PFileKind>(host_path_kind(path)); }

HostFile *PFile::Open(const char *path, PFileAccess access) {
    return host_file_open(path, static_cast<HostFileAccess>(access));
}

void PFile::Close(HostFile *file) { host_file_close(file); }

int32_t PFile::Read(HostFile *file, void *buffer, int32_t count) {
    if (!file || count <= 0) return 0;
    int64_t n = host_file_read(file, buffer, static_cast<size_t>(count));
    // A host error becomes 0, so a caller cannot tell it from a transfer of no bytes. The
    // narrowing fits because count is itself an int32.
    return n < 0 ? 0 : static_cast<int32_t>(n);
}

int32_t PFile::Write(HostFile *file, const void *buffer, int32_t count) {
    if (!file || count <= 0) return 0;
    int64_t n = host_file_write(file, buffer, static_cast<size_t>(count));
    return n < 0 ? 0 : static_cast<int32_t>(n);
}

int64_t PFile::Seek(HostFile *file, int64_t offset, PFileSeek from) {
    if (!file) return -1;
    return host_file_seek(file, offset, static_cast<HostSeekFrom>(from));
}

int64_t PFile::Size(HostFile *file) { return file ? host_file_size(file) : -1; }
bool PFile::Truncate(HostFile *file) { return file && host_file_truncate(file); }
bool PFile::Sync(HostFile *file) { return file && host_file_sync(file); }
intptr_t PFile::NativeHandle(HostFile *file) { return host_file_native(file); }
bool PFile::Rename(const char *from, const char *to) { return host_file_rename(from, to); }
bool PFile::Remove(const char *path) { return host_file_remove(path); }
bool PFile::MakeFolder(const char *path) { return host_folder_make(path); }
const char *PFile::LastErrorText() { return host_file_error(); }
