#pragma once
// File tests of Spinrate. Paths are byte strings handed to the OS unchanged;
// no wildcard is expanded.
#include <cstdint>
#include <string>

// Whether the path names a regular file (hidden ones too, symbolic links
// followed). Directories, devices, FIFOs and sockets do not count.
bool FileFound(const std::string &path);

// The size in bytes of a found file, 0 when it is not found.
int64_t FileSizeByName(const std::string &path);

// Whether the file can be opened for reading; it is closed again at once.
bool CanReadFile(const std::string &path);

// A found file: whether it can be opened for appending. Otherwise whether it
// can be created; a file created for the test is erased again.
bool CanWriteFile(const std::string &path);

// Deletes the file; returns false when that failed.
bool EraseFileByName(const std::string &path);

// Whether both paths name one existing file (same device and inode).
bool SameFile(const std::string &a, const std::string &b);
