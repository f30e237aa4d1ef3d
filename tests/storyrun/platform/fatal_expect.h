#pragma once
// Helpers for tests of fatal stops: the host's throwing hook turns a stop
// into an exception whose text is the box text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/fatal.h"

// Runs f, which must stop through the fatal reporter, and returns the box
// text ("" and a test failure when it did not stop).
inline std::string fatal_text_of(const std::function<void()> &f) {
    host_fatal_throw(true);
    std::string text;
    try {
        f();
        ADD_FAILURE() << "expected a fatal stop";
    } catch (const host_fatal_error &e) {
        text = e.what();
    }
    host_fatal_throw(false);
    return text;
}

// The box joins words with line breaks where it wraps; tests look for the
// message with the breaks turned back into blanks.
inline std::string unwrapped(std::string s) {
    for (char &c : s)
        if (c == '\n')
            c = ' ';
    return s;
}

#define EXPECT_FATAL_WITH(statement, message)                                                          \
    EXPECT_NE(unwrapped(fatal_text_of([&] { statement; })).find("Error message:\t" message), std::string::npos)
