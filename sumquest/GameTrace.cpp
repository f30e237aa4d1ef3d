/*
 * Collects formatted trace lines in memory, stamped with the milliseconds since the first line,
 * and writes them to a file when Flush is called.
 */
#include "GameTrace.h"

#include <cstdio>
#include <cstdlib>

#include "PlatformServices.h"

namespace GameTrace {
namespace {
bool sOn = false;
bool sHaveStart = false;
uint32_t sStart = 0;
std::vector<std::string> sLines;
std::string sFile;
}  // namespace

// Restarts the clock but keeps the lines collected so far.
void Enable(bool on) {
    sOn = on;
    sHaveStart = false;
}
bool IsEnabled() { return sOn; }

void EnableFromEnvironment() {
    const char *path = std::getenv("SUMQUEST_TRACE");
    if (!path || !*path) return;
    sFile = path;
    Enable(true);
}

void Clear() {
    sLines.clear();
    sHaveStart = false;
}

void Line(const char *format, ...) {
    if (!sOn) return;
    // The platform's clock (virtual in headless runs), from the first line.
    uint32_t now = GetMilliseconds();
    if (!sHaveStart) {
        sStart = now;
        sHaveStart = true;
    }
    // Longer text is cut to 511 characters by vsnprintf.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%6u ", sHaveStart ? now - sStart : 0u);
    sLines.push_back(std::string(stamp) + text);
}

const std::vector<std::string> &Lines() { return sLines; }

// Writes the whole list over the old file and keeps it in memory, so a later Flush repeats these
// lines. Without a path from the environment nothing is written.
void Flush() {
    if (sFile.empty()) return;
    FILE *f = std::fopen(sFile.c_str(), "w");
    if (!f) return;
    for (const std::string &line : sLines) std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
}
}  // namespace GameTrace
