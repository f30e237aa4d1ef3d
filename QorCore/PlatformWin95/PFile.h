#pragma once
// The host's files as the framework's file classes use them. Paths may use
// '\' or '/' and are looked up case-insensitively.
#include <cstdint>

struct HostFile;

enum PFileKind { kPFileMissing = 0, kPFileFile = 1, kPFileDirectory = 2 };
enum PFileAccess { kPFileRead = 1, kPFileWrite = 2, kPFileReadWrite = 3 };
enum PFileSeek { kPFileBegin = 0, kPFileCurrent = 1, kPFileEnd = 2 };

class PFile {
public:
    static PFileKind Kind(const char *path);
    // Null on failure; LastErrorText tells why.
    static HostFile *Open(const char *path, PFileAccess access);
    static void Close(HostFile *file);
    // Bytes transferred; 0 on an error.
    static int32_t Read(HostFile *file, void *buffer, int32_t count);
    static int32_t Write(HostFile *file, const void *buffer, int32_t count);
    // The new position, or -1 when refused.
    static int64_t Seek(HostFile *file, int64_t offset, PFileSeek from);
    static int64_t Size(HostFile *file);
    static bool Truncate(HostFile *file);
    static bool Sync(HostFile *file);
    static intptr_t NativeHandle(HostFile *file);
    static bool Rename(const char *from, const char *to);
    static bool Remove(const char *path);
    // Makes the folder and the folders above it that are missing.
    static bool MakeFolder(const char *path);
    static const char *LastErrorText();
};
