#pragma once
// Runs a program as a child process with extra environment, its stdout and
// stderr captured, and waits for it in real time up to a limit. A child that
// is still running at the limit is killed (it hung) and reported as such.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

struct ChildResult {
    bool finished = false;  // false: still running at the limit (killed)
    int status = -1;        // exit status when it exited, else -1
    int signal = 0;         // the signal that ended it, if any
    double seconds = 0;     // real time until it ended
    std::string output;     // stdout and stderr together
};

// pid_out, when given, gets the child's process id as soon as it runs (for
// a test that signals it).
inline ChildResult run_child(const std::vector<std::string> &argv, const std::vector<std::string> &env_add,
                             std::chrono::milliseconds limit, const std::string &cwd = "",
                             std::atomic<int> *pid_out = nullptr) {
    ChildResult r;
    char out_name[] = "/tmp/child-output-XXXXXX";
    int out = mkstemp(out_name);
    if (out < 0) return r;
    unlink(out_name);

    // Everything the child needs is built before the fork.
    std::vector<std::string> env_strings;
    for (char **e = environ; *e; ++e) {
        std::string s = *e;
        bool replaced = false;
        for (const std::string &a : env_add)
            if (s.compare(0, s.find('=') + 1, a, 0, a.find('=') + 1) == 0) replaced = true;
        if (!replaced) env_strings.push_back(s);
    }
    for (const std::string &a : env_add) env_strings.push_back(a);
    std::vector<char *> envp, args;
    for (std::string &s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (std::string &s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) {
        close(out);
        return r;
    }
    if (pid_out) pid_out->store(pid);
    int wstatus = 0;
    const auto deadline = start + limit;
    // The wait blocks on a descriptor of the child that becomes readable when
    // it ends; a kernel without one falls back to looking every few ms.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    while (true) {
        pid_t w = waitpid(pid, &wstatus, WNOHANG);
        if (w == pid) {
            r.finished = true;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            break;
        }
        if (pidfd >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
            struct pollfd p = {pidfd, POLLIN, 0};
            (void)poll(&p, 1, static_cast<int>(std::min<long long>(left, 60 * 60 * 1000)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (pidfd >= 0) close(pidfd);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.finished && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (r.finished && WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
    std::string text;
    char buf[4096];
    ssize_t n;
    lseek(out, 0, SEEK_SET);
    while ((n = read(out, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out);
    r.output = text;
    return r;
}
