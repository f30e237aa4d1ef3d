#pragma once
// The game's test trace: one line per thing a scenario checks (application
// events, media starts and stops, hotspot sets, search paths, commands,
// cursors, boxes, the present flag and fades), each stamped with the
// milliseconds since the trace began. Boxes come from the platform's log of
// boxes shown: each joins the trace, in order, before the next line and
// whenever the trace is read or written. Off unless a test turns it on or SUMQUEST_TRACE
// names a file, so the shipped game records nothing.
#include <cstdarg>
#include <string>
#include <vector>

namespace GameTrace {
void Enable(bool on);
bool IsEnabled();
// Starts the trace from the environment (SUMQUEST_TRACE=path): every line is
// also written to that file as it is made.
void EnableFromEnvironment();
// Forgets the lines so far (in the file too) and the boxes shown before.
void Clear();
// printf-style; nothing while the trace is off.
void Line(const char *format, ...) __attribute__((format(printf, 1, 2)));
const std::vector<std::string> &Lines();
// Adds the boxes shown since the last line to the file named by
// SUMQUEST_TRACE (if any) and flushes it.
void Flush();
}  // namespace GameTrace
