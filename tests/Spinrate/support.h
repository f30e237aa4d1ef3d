#pragma once
// Shared pieces of the Spinrate tests: a scratch folder, files of a given
// size, and running code that may end the program (the ender throws).
#include "Bench.h"
#include "Params.h"
#include "Title.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace spinrate_test {

struct ProgramEnded {
    int status;
};

// What one run did: whether it ended the program, with which status, and the
// text of the last box shown.
struct Outcome {
    bool ended = false;
    int status = -1;
    std::string box;
    int boxes = 0;
};

inline Outcome *g_current = nullptr;

inline void RecordBox(const std::string &text) {
    g_current->box = text;
    g_current->boxes++;
}
[[noreturn]] inline void ThrowEnd(int status) { throw ProgramEnded{status}; }

template <class Fn>
Outcome RunProgram(Fn fn) {
    Outcome outcome;
    g_current = &outcome;
    SetErrorBoxShower(RecordBox);
    SetProgramEnder(ThrowEnd);
    try {
        fn();
    } catch (const ProgramEnded &end) {
        outcome.ended = true;
        outcome.status = end.status;
    }
    g_current = nullptr;
    return outcome;
}

// Parses argv (argv[0] added) as the program start does.
inline void Parse(const std::vector<std::string> &args) {
    std::vector<const char *> argv{"/opt/bin/SPINRATE"};
    for (const std::string &arg : args) argv.push_back(arg.c_str());
    Init_params(static_cast<int>(argv.size()), argv.data());
}

// The whole start-up up to the read options: title, parser, unit versions.
inline Outcome ParseAndReadOptions(const std::vector<std::string> &args) {
    return RunProgram([&] {
        SetProgramPath("/opt/bin/SPINRATE");
        SetProgramVersion("?");
        ResetBenchOptions();
        Parse(args);
        InitBenchUnit();
        ReadBenchOptions();
    });
}

inline std::string BoxText(const std::string &message, const std::string &version = "1.01") {
    return "Fatal error in SPINRATE ver " + version + "\n\r\n\r" + message;
}

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "spinrate-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        path_ = ::mkdtemp(buf.data());
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// The size of a test file that the real program times. Reading it takes at
// least 32768 read calls of 2 KB, several milliseconds even from the page
// cache (a sparse file is all cache), so the program's millisecond clock
// always sees time pass; a few megabytes can be read within one millisecond,
// and the run then ends with "Time sample too small".
constexpr int64_t kTimedFileSize = 64 * kOneMegabyte;

// A file of the given size (sparse beyond its first bytes).
inline void MakeFile(const std::string &path, int64_t size, const std::string &start = "") {
    {
        std::ofstream out(path, std::ios::binary);
        out << start;
    }
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
}

inline std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace spinrate_test
