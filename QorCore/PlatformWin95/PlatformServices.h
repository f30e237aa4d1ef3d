#pragma once
// The framework's failure boxes, string table, debug trace and date.
#include <cstdint>

// String-table ids.
enum {
    kStrCannotFindPath = 100,
    kStrCannotFindFile = 101,
    kStrCannotOpenPrinter = 102,
    kStrInsertCD = 103,
    kStrNeed256Colors = 104,
    kStrNoSoundCard = 105,
    kStrNoSoundSystem = 106,
    kStrNotInstalled = 107,
    kStrOutOfMemory = 108,
    kStrCouldntWrite = 109,
    kStrCouldntRead = 110,
    kStrPersistentFailure = 111,
    kStrInternalFailure = 112,
    kStrCouldntAccess = 113,
    kStrListRemoval = 114,
    kStrNoSaveSlots = 115,
};

// Codes that assertions pass (not shown in the box).
enum {
    kAssertMemory = kStrOutOfMemory,
    kAssertGeneral = kStrInternalFailure,
    kAssertListRemoval = kStrListRemoval,
};

// The text of a string-table id, or null when the table has none.
const char *GetStringTableText(int id);

// Shows "Assert Failed: <expression>\nin <source> line <line>" titled
// "Assertion", stops the sound and ends the process with status 1.
[[noreturn]] void ShowAssertion(int code, const char *expression, const char *source, int line);

// Shows the string's text followed by extra (or "Alert: <extra>" for an id
// without text) titled "Application Alert" with OK and Cancel; 1 for OK.
int ShowAlert(int id, const char *extra);

// Shows the string's text followed by extra (or "Error: <extra>") titled
// "Fatal Error, Program Must Abort", stops the sound and ends the process
// with status 1.
[[noreturn]] void ShowFatalError(int id, const char *extra);

// The application installs the hook that stops every sound before a stopping
// box ends the process; none is needed before the application exists.
typedef void (*StopSoundHook)(void);
void SetStopSoundHook(StopSoundHook hook);

// Receives the framework's debug texts; does nothing.
void DebugTrace(const char *format, ...);

// Starts the platform for the program (its settings are named after it) and
// stops it at the end, writing the screenshots a headless run asked for.
void StartPlatform(const char *program, const char *caption);
void StopPlatform();
// Writes the screenshots a headless run asked for (HOST_SCREENSHOT) of the
// windows that exist now; the application calls it before its windows go.
void WriteScreenshots();

// The millisecond clock (the virtual one in headless runs).
uint32_t GetMilliseconds();

// The local date: month 0 to 11, day 1 to 31, the full year.
int GetCurrentMonth();
int GetCurrentDay();
int GetCurrentYear();
// A fixed date the three answer instead of the clock's (tests and scripted
// runs print dated pages); year 0 goes back to the clock.
void SetCurrentDate(int year, int month, int day);

// Checks a framework invariant: a false condition shows the assertion box
// with the expression text, the framework source's name and the line.
#define QOR_ASSERT(cond, code, source, line)                  \
    do {                                                      \
        if (!(cond)) ShowAssertion((code), #cond, (source), (line)); \
    } while (0)
