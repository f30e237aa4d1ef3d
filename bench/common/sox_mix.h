#pragma once
// The peer of the sound benchmarks: sox mixing the same files into nothing,
// measured in CPU seconds (user and system) of its process.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "smoke.h"

inline double bench_cpu_seconds(const rusage &r) {
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// CPU seconds sox takes to mix the files, or -1 when it cannot run.
inline double bench_sox_mix_seconds(const std::vector<std::string> &files) {
    if (bench_smoke()) return -1;  // no peer in a smoke run
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<const char *> argv = {"sox", "-D", "-m"};
        for (const std::string &f : files) argv.push_back(f.c_str());
        argv.push_back("-n");
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stderr)) _exit(127);
        execvp("sox", const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return bench_cpu_seconds(usage);
}
