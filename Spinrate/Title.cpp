#include "Title.h"

#include "TextUtil.h"

#include "host/fatal.h"
#include "host/host.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string g_version = "?";
std::string g_program_path = "Spinrate";

// Before the host's box is installed (and when there is no window system at
// all) the box text goes to stderr.
void ShowOnStderr(const std::string &text) { std::fprintf(stderr, "%s\n", DisplayText(BoxLines(text)).c_str()); }

// The box of a Windows program that names no caption is titled "Error".
[[noreturn]] void ShowHostFatal(const std::string &text) {
    host_fatal("Error", DisplayText(BoxLines(text)).c_str());
}

ErrorBoxShower g_shower = ShowOnStderr;
ProgramEnder g_ender = nullptr;

}  // namespace

std::string BoxLines(std::string_view text) {
    std::string shown;
    for (size_t i = 0; i < text.size(); i++) {
        shown += text[i];
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r') i++;
    }
    return shown;
}

void SetProgramVersion(std::string_view text) { g_version = std::string(text); }

void SetProgramPath(std::string_view path) { g_program_path = std::string(path); }

std::string ProgramTitle() { return StripThroughLastChar(g_program_path, '/') + " ver " + g_version; }

void FatalErrorBox(std::string_view message) {
    std::string text = "Fatal error in " + ProgramTitle();
    text += kBoxLineBreak;
    text += kBoxLineBreak;
    text += message;
    g_shower(text);
    EndProgram(1);
}

void FatalErrorBoxDetail(std::string_view message, std::string_view detail) {
    std::string full(message);
    full += kBoxLineBreak;
    full += detail;
    FatalErrorBox(full);
}

void EndProgram(int status) {
    if (g_ender) {
        g_ender(status);
        std::abort();  // an ender must not return
    }
    std::fflush(stdout);
    host_shutdown();  // writes the screenshots asked for
    std::exit(status);
}

void InstallHostErrorBox() { g_shower = ShowHostFatal; }

void SetErrorBoxShower(ErrorBoxShower shower) { g_shower = shower ? shower : ShowOnStderr; }

void SetProgramEnder(ProgramEnder ender) { g_ender = ender; }
