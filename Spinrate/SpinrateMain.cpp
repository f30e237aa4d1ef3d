// Program start: the unit initialisations in their order, then the form.
#include "Bench.h"
#include "Main.h"
#include "Params.h"
#include "Title.h"

#include "host/host.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const char kUsage[] =
    "usage: Spinrate /TESTFILE=FILE [/MAXTIME=SECONDS] [/REPORTFILE=FILE [/APPEND] [/HIDEERRORS]]\n"
    "Times reading FILE (at least one megabyte) for up to SECONDS (default 60) and\n"
    "shows the speed in Kbps, or writes it to the report file as Discpace=N.\n"
    "  /APPEND      add a line to the report file instead of starting it anew\n"
    "  /HIDEERRORS  write an error to the report file as CDError=... instead of a box\n";

// The program's own file, whose name the title shows.
std::string OwnPath(const char *argv0) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    return argv0 ? argv0 : "Spinrate";
}

}  // namespace

int main(int argc, char **argv) {
    // The program's own switches start with '/'; --help and -h alone, as
    // Linux users type them, print the usage instead of starting a test.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Texts reach the host as UTF-8: paths are shown as the OS gives them,
    // the program's own texts are converted where they are shown.
    host_init_options options{"Spinrate", "Spinrate", HOST_CHARSET_UTF8};
    host_init(&options);
    InstallHostErrorBox();

    // Unit initialisation, in order: title, parser, measurement.
    SetProgramPath(OwnPath(argc > 0 ? argv[0] : nullptr));
    SetProgramVersion("?");
    Init_params(argc, argv);
    InitBenchUnit();

    TForm_main form;
    FormCreate(form);
    // With no window system and no input script nothing could close the
    // window: the labels go to stdout instead.
    const char *input = std::getenv("HOST_INPUT");
    if (host_is_headless() && (!input || !*input)) {
        std::fputs(LabelLines(form).c_str(), stdout);
        EndProgram(0);
    }
    ShowAndRun(form);
}
