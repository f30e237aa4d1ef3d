#pragma once
// Reading inputs and writing outputs the safe way, for every tool.
//
// Inputs must be regular files (a FIFO, a device or a folder is refused at
// once instead of blocking or reading without end) and no larger than the
// limit the caller gives, checked before anything is allocated.
//
// An output is written to a temporary file beside it and renamed over it
// only when complete and flushed to the disk, so a failed write (a full disk,
// an I/O error, an interrupted run) leaves the old file as it was. An output
// that is one of the inputs (the same file, by device and inode, whatever the
// path says) or that exists and is not a regular file is refused.
#include <cstdint>
#include <string>
#include <vector>

// The error text of an errno value ("No such file or directory").
std::string tool_error_text(int err);

// Reads a whole regular file of at most max_bytes. False with *why set
// ("No such file or directory", "not a regular file", "too large: ...").
bool tool_read_file(const std::string &path, uint64_t max_bytes, std::vector<uint8_t> *out, std::string *why);
bool tool_read_text(const std::string &path, uint64_t max_bytes, std::string *out, std::string *why);
// Checks that path names a regular file that could be read, without reading
// it: for inputs that a library opens itself.
bool tool_check_input(const std::string &path, uint64_t max_bytes, std::string *why);

// One output file. open() makes the temporary file; write() or a library
// writing to temporary_path() fills it; commit() puts it in place. Without a
// commit (a failure, an early return) the temporary file is removed.
class ToolOutput {
public:
    ToolOutput() = default;
    ToolOutput(const ToolOutput &) = delete;
    ToolOutput &operator=(const ToolOutput &) = delete;
    ~ToolOutput();

    // False with *why set when path is one of inputs, is not a regular file,
    // or its folder cannot take a new file.
    bool open(const std::string &path, const std::vector<std::string> &inputs, std::string *why);
    const std::string &temporary_path() const { return temporary_; }
    bool write(const void *data, size_t size, std::string *why);
    bool write(const std::vector<uint8_t> &bytes, std::string *why) { return write(bytes.data(), bytes.size(), why); }
    // Flushes the temporary file to the disk and renames it over the output,
    // keeping the old file's permissions.
    bool commit(std::string *why);
    // Removes the temporary file (also done by the destructor).
    void discard();

private:
    std::string path_, temporary_;
    int fd_ = -1;
    int64_t offset_ = 0;
    unsigned mode_ = 0;
    bool replace_mode_ = false;
};

// Writes bytes to path as a ToolOutput does, in one call.
bool tool_write_file(const std::string &path, const std::vector<std::string> &inputs, const void *data, size_t size,
                     std::string *why);
