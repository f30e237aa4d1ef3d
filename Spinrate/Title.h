#pragma once
// The program title ("SPINRATE ver 1.01") and the fatal-error boxes that end
// the program.
#include <string>
#include <string_view>

// The line break inside box texts: line feed, then carriage return.
inline constexpr std::string_view kBoxLineBreak = "\n\r";
// A box text as shown: each LF CR break one line feed.
std::string BoxLines(std::string_view text);

void SetProgramVersion(std::string_view text);
// The program's own path; its file name after the last '/' names the program.
void SetProgramPath(std::string_view path);
std::string ProgramTitle();

// Show the modal error box "Fatal error in <title>" + two line breaks +
// message (+ a line break + detail), then end the program with status 1.
[[noreturn]] void FatalErrorBox(std::string_view message);
[[noreturn]] void FatalErrorBoxDetail(std::string_view message, std::string_view detail);

// Ends the program with the given exit status.
[[noreturn]] void EndProgram(int status);

// The program shows its boxes through the host's fatal sink: an error box on
// screen (its text on stderr and in the log when headless), then status 1.
void InstallHostErrorBox();

// Seams for the tests. The box shower gets the whole box text; until the
// host's box is installed it writes the text to stderr. The ender must not
// return (tests throw from it).
using ErrorBoxShower = void (*)(const std::string &text);
using ProgramEnder = void (*)(int status);
void SetErrorBoxShower(ErrorBoxShower shower);
void SetProgramEnder(ProgramEnder ender);
