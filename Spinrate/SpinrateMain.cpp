// Program start: the unit initialisations in their order, then the form.
#include "Bench.h"
#include "Main.h"
#include "Params.h"
#include "TextUtil.h"
#include "Title.h"

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace {

// The program's own file, as the title names it.
std::string OwnPath(const char *argv0) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    return argv0 ? argv0 : "Spinrate";
}

}  // namespace

int main(int argc, char **argv) {
    SetProgramPath(OwnPath(argc > 0 ? argv[0] : nullptr));
    SetProgramVersion("?");
    Init_params(argc, argv);
    InitBenchUnit();

    TForm_main form;
    FormCreate(form);
    std::printf("File tested: %s\nSpeed: %s Kbps\n", DisplayText(form.Label_filename).c_str(),
                DisplayText(form.Label_speed).c_str());
    return 0;
}
