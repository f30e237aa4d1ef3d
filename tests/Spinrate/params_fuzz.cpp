// Fuzzes the parameter parser and the MAXTIME conversion with argument lists
// made of the input split at NUL bytes. Nothing touches the file system.
#include "Params.h"
#include "TextUtil.h"
#include "Title.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {
struct Ended {};
void IgnoreBox(const std::string &) {}
[[noreturn]] void ThrowEnd(int) { throw Ended{}; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SetErrorBoxShower(IgnoreBox);
    SetProgramEnder(ThrowEnd);
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) args.emplace_back();
        else args.back().push_back(static_cast<char>(data[i]));
    }
    std::vector<const char *> argv{"SPINRATE"};
    for (const std::string &a : args) argv.push_back(a.c_str());
    try {
        Init_params(static_cast<int>(argv.size()), argv.data());
        for (const char *name : {"REPORTFILE", "HIDEERRORS", "APPEND", "TESTFILE", "MAXTIME"}) {
            if (!SwitchGiven(name) && !SwitchValue(name).empty()) __builtin_trap();  // a value without its switch
        }
        int32_t seconds = 0;
        StrToInt32(SwitchValue("MAXTIME"), &seconds);
        if (PlainParamCount() > kMaxParams || SwitchCount() > kMaxParams) __builtin_trap();
    } catch (const Ended &) {
    }
    return 0;
}
