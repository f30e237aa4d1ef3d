#pragma once
// The fatal sink: the one way a program stops when it cannot go on.
// Shows the text in an error box (on screen) and always writes it to stderr,
// logs it (HOST_LOG), then ends the process with status 1.
//
// Tests install the throwing hook, so a fatal stop is an assertable outcome:
// host_fatal then throws host_fatal_error instead of ending the process.
// A fatal stop inside a locked section is tested as a death test instead (a
// throw would leave the lock held).
#include <stdexcept>
#include <string>

// title and text are in the program charset.
[[noreturn]] void host_fatal(const char *title, const char *text);

// A hook is called before the box; when it returns, the stop goes on as usual.
typedef void (*host_fatal_hook)(const char *title, const char *text);
host_fatal_hook host_set_fatal_hook(host_fatal_hook hook);   // returns the previous one

// The exception of the throwing hook.
struct host_fatal_error : std::runtime_error {
    std::string title;
    host_fatal_error(const std::string &t, const std::string &text) : std::runtime_error(text), title(t) {}
};
// Installs (true) or removes (false) the hook that throws host_fatal_error.
void host_fatal_throw(bool on);
