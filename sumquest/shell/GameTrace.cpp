#include "GameTrace.h"

#include <cstdio>
#include <cstdlib>

#include "PBoxes.h"
#include "PlatformServices.h"

namespace GameTrace {
namespace {
bool sOn = false;
bool sHaveStart = false;
uint32_t sStart = 0;
std::vector<std::string> sLines;
// SUMQUEST_TRACE's file: each line is written and flushed as it is made, so
// that a run stopped from outside (a time limit) leaves its trace so far.
std::string sPath;
FILE *sFile = nullptr;
size_t sBoxesSeen = 0;  // log entries already looked at

void Append(uint32_t now, const std::string &text) {
    if (!sHaveStart) {
        sStart = now;
        sHaveStart = true;
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%6u ", now - sStart);
    sLines.push_back(stamp + text);
    if (sFile) {
        std::fprintf(sFile, "%s\n", sLines.back().c_str());
        std::fflush(sFile);
    }
}

// A box's text on one line: line breaks and tabs written as \n, \r, \t.
std::string OneLine(const std::string &text) {
    std::string out;
    for (char c : text) out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : std::string(1, c);
    return out;
}

// Adds the boxes shown since the last look, as
//   box "<title>" "<text>" -> <answer> (<how>)
void TakeBoxes(uint32_t now) {
    size_t count = PShownLogCount();
    if (count < sBoxesSeen) sBoxesSeen = 0;  // the log was cleared
    for (; sBoxesSeen < count; ++sBoxesSeen) {
        PShownBox box;
        if (!PGetShownBox(sBoxesSeen, &box)) continue;
        Append(now, "box \"" + OneLine(box.title) + "\" \"" + OneLine(box.text) + "\" -> " + box.answer + " (" +
                        box.how + ")");
    }
}
}  // namespace

void Enable(bool on) {
    sOn = on;
    sHaveStart = false;
    sBoxesSeen = PShownLogCount();
}
bool IsEnabled() { return sOn; }

void EnableFromEnvironment() {
    if (sFile) std::fclose(sFile);
    sFile = nullptr;
    const char *path = std::getenv("SUMQUEST_TRACE");
    if (!path || !*path) return;
    sPath = path;
    sFile = std::fopen(path, "w");
    if (!sFile) std::fprintf(stderr, "sumquest: cannot write the trace %s\n", path);
    Enable(true);
}

void Clear() {
    sLines.clear();
    // The file holds the lines since the last Clear, as Lines() does.
    if (sFile) sFile = std::freopen(sPath.c_str(), "w", sFile);
    sHaveStart = false;
    sBoxesSeen = PShownLogCount();
}

void Line(const char *format, ...) {
    if (!sOn) return;
    // The platform's clock (virtual in headless runs), from the first line.
    uint32_t now = GetMilliseconds();
    TakeBoxes(now);
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Append(now, text);
}

const std::vector<std::string> &Lines() {
    if (sOn) TakeBoxes(GetMilliseconds());
    return sLines;
}

void Flush() {
    if (!sFile) return;
    if (sOn) TakeBoxes(GetMilliseconds());
    std::fflush(sFile);
}
}  // namespace GameTrace
