#pragma once
// Waits in real time until a condition holds, for tests whose other side runs
// on its own thread (the event thread, a drawing thread). The limit is long
// because a loaded machine running sanitized builds in parallel can starve
// that thread for seconds; a condition that never comes fails the test after
// the limit rather than hanging it.
#include <chrono>
#include <thread>

template <class F> bool eventually(F cond, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}
