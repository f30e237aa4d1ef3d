// With STORY_SCRIPT_WALKER=1 every test of this binary runs scripts through
// the token walker alone; the suite registers each script test binary a
// second time that way, so the decoded form and the walker are held to the
// same expectations.
#include <cstdlib>

#include "form.h"

namespace {

struct WalkerSwitch {
    WalkerSwitch() {
        const char *v = std::getenv("STORY_SCRIPT_WALKER");
        if (v && v[0] == '1') exec_use_forms = false;
    }
} walker_switch;

}  // namespace
