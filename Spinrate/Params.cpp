/*
 * Sorts the command line into two fixed arrays, one for switches and one for plain parameters, and
 * answers lookups by switch name. Init_params must run before the lookups and resets both counts,
 * so a second call replaces the result of the first. Names are upper-cased on storing and on
 * lookup, so ASCII case does not matter.
 */
#include "Params.h"

#include "TextUtil.h"
#include "Title.h"

#include <climits>

namespace {

struct SwitchEntry {
    std::string name;   // upper-cased
    std::string value;  // empty when given without '='
};

std::string g_plain[kMaxParams];
SwitchEntry g_switches[kMaxParams];
int g_plain_count = 0;
int g_switch_count = 0;

void StoreSwitch(std::string_view arg) {
    if (g_switch_count + 1 > kMaxParams) FatalErrorBoxDetail("Params:Init_params: Too many formal parameters!", arg);
    // Only the first '=' splits: "TestFile=a=b" is stored as TESTFILE with the value "a=b".
    // Without one, substr takes the whole argument as the name.
    size_t eq = arg.find('=');
    std::string_view name = arg.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : arg.substr(eq + 1);
    // Values are kept whole: a cut path could name another, existing file.
    // One that cannot be a path at all is refused.
    if (value.size() > PATH_MAX) FatalErrorBoxDetail("Params:Init_params: Parameter value too long!", name);
    g_switches[g_switch_count].name = UpperCaseAscii(name);
    g_switches[g_switch_count].value = std::string(value);
    g_switch_count++;
}

void StorePlain(std::string_view arg) {
    if (g_plain_count + 1 > kMaxParams) FatalErrorBoxDetail("Params:Init_params: Too many informal parameters!", arg);
    g_plain[g_plain_count++] = std::string(arg);
}

}  // namespace

void Init_params(int argc, const char *const *argv) {
    for (int i = 0; i < kMaxParams; i++) {
        g_plain[i].clear();
        g_switches[i] = SwitchEntry{};
    }
    g_plain_count = 0;
    g_switch_count = 0;
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        // A leading '/' makes a switch even of a path such as /tmp/x, so an absolute path has to
        // come as a switch's value. An empty argument counts as plain.
        if (!arg.empty() && (arg[0] == '-' || arg[0] == '/')) {
            StoreSwitch(arg.substr(1));
        } else {
            StorePlain(arg);
        }
    }
}

bool SwitchGiven(std::string_view name) {
    std::string key = UpperCaseAscii(name);
    for (int i = 0; i < g_switch_count; i++) {
        if (g_switches[i].name == key) return true;
    }
    return false;
}

std::string SwitchValue(std::string_view name) {
    std::string key = UpperCaseAscii(name);
    // Searching from the end lets the last of several equal switches win.
    for (int i = g_switch_count - 1; i >= 0; i--) {
        if (g_switches[i].name == key) return g_switches[i].value;
    }
    return std::string();
}

int PlainParamCount() { return g_plain_count; }

int SwitchCount() { return g_switch_count; }
