#include "PlatformServices.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "PBoxes.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/window.h"

namespace {

const char *const kStringTable[] = {
    "Cannot find resource path:",
    "Cannot find resource file:",
    "Cannot open printer device",
    "Please insert CD-ROM",
    "You must set your screen to 256 color mode in order to run this product.",
    "Unable to initialize sound card. Please verify that it is installed and working properly.",
    "Unable to initialize sound system. AIL Reports: ",
    "This product is not installed correctly. Please re-install and try again.",
    "Out of memory",
    "Couldn't write file",
    "Couldn't read file",
    "MPersistant failure",
    "Something really bad just happened. Internal engine failure.",
    "Couldn't access file",
    "Tried to remove list element that wasn't in list.",
    ("No more positions exist in which to save your game.\nPlease delete one from the mailbox list to free up a "
     "position.\nFor further instructions, please refer to your user manual."),
};
constexpr int kFirstString = 100;
constexpr int kStringCount = sizeof kStringTable / sizeof kStringTable[0];

StopSoundHook gStopSound = nullptr;

// The box text: the string followed by extra, or the fallback format; cut to
// the 1040-byte buffer.
void FormatBoxText(char (&out)[1040], int id, const char *extra, const char *fallback) {
    const char *text = GetStringTableText(id);
    if (!extra) extra = "";
    if (text)
        std::snprintf(out, sizeof out, "%s%s", text, extra);
    else
        std::snprintf(out, sizeof out, fallback, extra);
}

void StopSound() {
    // The hook is read once: a box shown while the application is being
    // torn down must not call into a half-destroyed sound manager twice.
    StopSoundHook hook = gStopSound;
    if (hook) hook();
}

std::tm sFixedDate{};
bool sDateFixed = false;

std::tm LocalNow() {
    if (sDateFixed) return sFixedDate;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

}  // namespace

const char *GetStringTableText(int id) {
    if (id < kFirstString || id >= kFirstString + kStringCount) return nullptr;
    return kStringTable[id - kFirstString];
}

void SetStopSoundHook(StopSoundHook hook) { gStopSound = hook; }

void ShowAssertion(int code, const char *expression, const char *source, int line) {
    (void)code;  // the code names the kind of failure for the log; the box does not show it
    char text[512];
    std::snprintf(text, sizeof text, "Assert Failed: %s\nin %s line %d", expression ? expression : "",
                  source ? source : "", line);
    // The sound stops first, so that nothing keeps playing while the box is
    // up or after the window is gone; the fatal stop shows the box (an error
    // box with OK) and ends the process with status 1.
    StopSound();
    PFatalStop("Assertion", text);
}

int ShowAlert(int id, const char *extra) {
    char text[1040];
    FormatBoxText(text, id, extra, "Alert: %s");
    return PShowMessageBox(text, "Application Alert", kPBoxOKCancel, kPBoxIconInformation) == kPBoxAnswerOK ? 1 : 0;
}

void ShowFatalError(int id, const char *extra) {
    char text[1040];
    FormatBoxText(text, id, extra, "Error: %s");
    StopSound();
    PFatalStop("Fatal Error, Program Must Abort", text);
}

void DebugTrace(const char *format, ...) { (void)format; }

void SetCurrentDate(int year, int month, int day) {
    sDateFixed = year != 0;
    sFixedDate = std::tm{};
    sFixedDate.tm_year = year - 1900;
    sFixedDate.tm_mon = month;
    sFixedDate.tm_mday = day;
}

int GetCurrentMonth() { return LocalNow().tm_mon; }
int GetCurrentDay() { return LocalNow().tm_mday; }
int GetCurrentYear() { return LocalNow().tm_year + 1900; }

uint32_t GetMilliseconds() { return static_cast<uint32_t>(host_clock_ms()); }

void StartPlatform(const char *program, const char *caption) {
    host_init_options options = {program, caption, HOST_CHARSET_WINDOWS_1252};
    host_init(&options);
}

void StopPlatform() { host_shutdown(); }

void WriteScreenshots() { host_window_write_screenshots(); }
