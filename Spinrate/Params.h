#pragma once
// The parameter parser: splits the program's arguments into switches
// ("/NAME=value" or "-NAME") and plain parameters, at most 20 of each.
#include <string>
#include <string_view>

inline constexpr int kMaxParams = 20;

// Empties the store and reads argv[1..argc-1] (argv[0], the program's own
// path, is not a parameter). A 21st switch or plain parameter, or a switch
// value longer than PATH_MAX, ends the program with a fatal box.
void Init_params(int argc, const char *const *argv);

// Whether a switch of that name (compared upper-cased) was given.
bool SwitchGiven(std::string_view name);
// The value of the last switch of that name; empty when none or without '='.
std::string SwitchValue(std::string_view name);

int PlainParamCount();
int SwitchCount();
