#pragma once
// The measurement: its five options, the timed read of the test file and the
// report file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

inline constexpr std::string_view kSpinrateVersion = "1.01";
inline constexpr int64_t kOneMegabyte = 1048576;
inline constexpr size_t kBlockSize = 2048;

struct BenchOptions {
    std::string report_file;  // empty: the result goes to the window
    bool hide_errors = false;  // errors of a run go to the report file
    bool append = false;       // add one line to an existing report file
    std::string test_file;
    int32_t max_time = 60;     // seconds of reading at most
};

// The options as ReadBenchOptions left them.
const BenchOptions &CurrentBenchOptions();
// Puts the options back to their defaults (for a second run in one process).
void ResetBenchOptions();

// Unit start-up: the program title's version becomes "1.01".
void InitBenchUnit();

// Reads the five options from the parsed switches; a bad one ends the program.
void ReadBenchOptions();

// What the measurement reads and times with. The program uses the real file
// and CLOCK_MONOTONIC; tests inject a reader and a clock.
struct MeasureIo {
    void *ctx;
    int64_t (*now_ms)(void *ctx);                           // whole milliseconds
    int (*open)(void *ctx, const char *path);               // 0 or an errno value
    ssize_t (*read)(void *ctx, void *buf, size_t count);    // as read(2)
    void (*close)(void *ctx);
};

// The speed in kilobytes of 1024 bytes per second, truncated.
int64_t MeasureReadSpeed();
int64_t MeasureReadSpeedWith(const MeasureIo &io);

// Writes one line into the report file: appended when APPEND is given and the
// file exists, else into a new file that starts with "[Spinrate]".
void WriteReportLine(std::string_view line);

// An error of a run: a fatal box, or with HIDEERRORS an error line in the
// report file; either way the program ends with status 1.
[[noreturn]] void BenchError(std::string_view message, std::string_view detail);
