#include "Bench.h"

#include "FileTests.h"
#include "Params.h"
#include "TextUtil.h"
#include "Title.h"

#include "host/host.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

BenchOptions g_options;

// A failing system call on one of the two files: the program reports it in
// its fatal box and ends, the result being lost.
[[noreturn]] void RunTimeIoError(std::string_view what, const std::string &path, int err) {
    std::string message(what);
    message += ": ";
    message += std::strerror(err);
    FatalErrorBoxDetail(message, path);
}

bool WriteAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The real reader and clock.
struct FileReader {
    int fd = -1;
};

int64_t MonotonicMs(void *) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int OpenTestFile(void *ctx, const char *path) {
    auto *reader = static_cast<FileReader *>(ctx);
    reader->fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (reader->fd < 0) return errno;
    // Drop the file's cached pages, so that the drive is measured and not
    // the page cache; Linux caches the pages of CD file systems too.
    ::posix_fadvise(reader->fd, 0, 0, POSIX_FADV_DONTNEED);
    return 0;
}

ssize_t ReadTestFile(void *ctx, void *buf, size_t count) {
    return ::read(static_cast<FileReader *>(ctx)->fd, buf, count);
}

void CloseTestFile(void *ctx) {
    auto *reader = static_cast<FileReader *>(ctx);
    if (reader->fd >= 0) ::close(reader->fd);
    reader->fd = -1;
}

// Fills up to count bytes, going on after a short read until the end of the
// file, so that one block means 2048 bytes wherever the file has them.
size_t ReadBlock(const MeasureIo &io, char *buf, size_t count) {
    size_t got = 0;
    while (got < count) {
        ssize_t n = io.read(io.ctx, buf + got, count - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            io.close(io.ctx);
            RunTimeIoError("Error reading test file", g_options.test_file, err);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

}  // namespace

const BenchOptions &CurrentBenchOptions() { return g_options; }

void ResetBenchOptions() { g_options = BenchOptions{}; }

void InitBenchUnit() { SetProgramVersion(kSpinrateVersion); }

void ReadBenchOptions() {
    g_options.report_file = SwitchValue("REPORTFILE");
    if (!g_options.report_file.empty() && !CanWriteFile(g_options.report_file))
        FatalErrorBoxDetail("Error writing report file.  Check path and write access", g_options.report_file);

    g_options.hide_errors = SwitchGiven("HIDEERRORS");
    if (g_options.hide_errors && g_options.report_file.empty())
        FatalErrorBox("Specifying /hideerrors and not specifying a report file makes no sense.");

    g_options.append = SwitchGiven("APPEND");

    g_options.test_file = SwitchValue("TESTFILE");
    if (g_options.test_file.empty()) BenchError("Parameter TESTFILE missing", "");
    // Writing an error line or the result would overwrite the file under
    // test, so this is always a box and nothing is written.
    if (!g_options.report_file.empty() && SameFile(g_options.report_file, g_options.test_file))
        FatalErrorBoxDetail("Report file and test file must differ", g_options.report_file);
    if (!FileFound(g_options.test_file)) BenchError("Testfile not found", g_options.test_file);
    if (!CanReadFile(g_options.test_file)) BenchError("Cannot open test file (in use?)", g_options.test_file);
    if (FileSizeByName(g_options.test_file) < kOneMegabyte)
        BenchError("Testfile must be at least one megabyte in size", g_options.test_file);

    std::string max_time = SwitchValue("MAXTIME");
    if (max_time.empty()) {
        g_options.max_time = 60;
    } else {
        int32_t seconds = 0;
        switch (StrToInt32(max_time, &seconds)) {
        case IntParse::NotANumber:
            BenchError("MAXTIME setting must be a whole number of seconds", max_time);
        case IntParse::OutOfRange:
            BenchError("MAXTIME setting is too large", max_time);
        case IntParse::Ok:
            break;
        }
        if (seconds < 0) BenchError("MAXTIME setting cannot be negative", max_time);
        g_options.max_time = seconds;
    }
}

int64_t MeasureReadSpeed() {
    FileReader reader;
    MeasureIo io{&reader, MonotonicMs, OpenTestFile, ReadTestFile, CloseTestFile};
    return MeasureReadSpeedWith(io);
}

int64_t MeasureReadSpeedWith(const MeasureIo &io) {
    int err = io.open(io.ctx, g_options.test_file.c_str());
    if (err != 0) RunTimeIoError("Error opening test file", g_options.test_file, err);

    // The first byte brings the drive up to speed; it is neither counted nor timed.
    char buf[kBlockSize];
    ReadBlock(io, buf, 1);

    int64_t start = io.now_ms(io.ctx);
    int64_t deadline = io.now_ms(io.ctx) + static_cast<int64_t>(g_options.max_time) * 1000;
    int64_t total = 0;
    for (;;) {
        // Ctrl+C or a SIGTERM during the measurement ends the program without
        // a result (and without a report line); the status tells which signal.
        if (const int sig = host_quit_signal()) {
            io.close(io.ctx);
            EndProgram(128 + sig);
        }
        size_t n = ReadBlock(io, buf, kBlockSize);
        total += static_cast<int64_t>(n);
        if (n < kBlockSize) break;  // end of the file
        if (io.now_ms(io.ctx) >= deadline) break;
    }
    int64_t end = io.now_ms(io.ctx);
    io.close(io.ctx);

    int64_t elapsed_ms = end - start;
    if (elapsed_ms <= 0) BenchError("Time sample too small.  Use larger file.", "");
    // (total / 1024) / (elapsed_ms / 1000), truncated, in exact integers.
    return (total * 1000) / (elapsed_ms * 1024);
}

void WriteReportLine(std::string_view line) {
    const std::string &path = g_options.report_file;
    bool append = g_options.append && FileFound(path);
    int flags = O_WRONLY | O_CLOEXEC | (append ? O_APPEND : O_CREAT | O_TRUNC);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) RunTimeIoError("Error opening report file", path, errno);

    std::string text;
    if (!g_options.append) text += "[Spinrate]\r\n";
    text += line;
    text += "\r\n";
    if (!WriteAll(fd, text.data(), text.size())) {
        int err = errno;
        ::close(fd);
        RunTimeIoError("Error writing report file", path, err);
    }
    if (::close(fd) != 0) RunTimeIoError("Error writing report file", path, errno);
}

void BenchError(std::string_view message, std::string_view detail) {
    if (!g_options.hide_errors) FatalErrorBoxDetail(message, detail);
    std::string line = "CDError=";
    line += message;
    line += " / ";
    line += detail;
    WriteReportLine(line);
    EndProgram(1);
}
