// Modeless forms headless: logged when they open, a scripted press of the
// cancel button at the given update (from the input script too), none
// without an answer, and nothing asked of test mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/dialog.h"
#include "host/host.h"
#include "host/input.h"
#include "host/log.h"
#include "host/widgets.h"

namespace {

// Scripts a cancel, opens a modeless dialog, then updates it and takes the pressed button, round
// by round. Scripted answers live outside the dialog handle, so the tests clear them before they
// begin. Form holds what one dialog needs: its spec points at its own form, which points at its
// widget set, so keep it in place and alive until the dialog is closed.
struct Form {
    host_widgets *set = host_widgets_create(HOST_COLOUR_FACE);
    host_dialog_form form{200, 80, set, nullptr, nullptr};
    host_dialog_spec spec{HOST_DIALOG_FORM, "Progress", "copying", "", &form, nullptr};
    ~Form() { host_widgets_destroy(set); }
};

// Entries count from 0, so the newest is count - 1; an empty log gives an empty string.
std::string last_log() {
    char line[1024] = "";
    if (host_log_count()) host_log_entry(host_log_count() - 1, line, sizeof line);
    return line;
}

TEST(HostModeless, AScriptedCancelIsPressedAtItsUpdate) {
    host_log_clear();
    host_modeless_script_clear();
    for (int after : {0, 1, 3}) {
        SCOPED_TRACE(after);
        host_modeless_script_push(after);
        Form f;
        host_modeless *m = host_modeless_open(&f.spec, 2);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(host_modeless_window(m), nullptr);
        EXPECT_EQ(last_log(), "dialog\tmodeless\tProgress\tcopying\tcancel after " + std::to_string(after) + "\tscripted");
        for (int update = 1; update <= 5; ++update) {
            host_modeless_update(m);
            // Taking a press uses it up: after 3 the answers run 0, 0, 2, 0, 0. After 0 behaves
            // like after 1, since the first update is the earliest chance.
            EXPECT_EQ(host_modeless_take_pressed(m), update == std::max(after, 1) ? 2 : 0) << update;
        }
        host_modeless_close(m);
    }
}

TEST(HostModeless, WithoutAnAnswerNothingIsPressedAndNothingFails) {
    host_modeless_script_clear();
    // Failures left by earlier tests are taken first, so the zero checked at the end speaks for
    // this dialog alone.
    host_take_test_failures(nullptr, 0);
    Form f;
    host_modeless *m = host_modeless_open(&f.spec, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(last_log().find("\topen\tunanswered"), std::string::npos) << last_log();
    for (int i = 0; i < 10; ++i) host_modeless_update(m);
    EXPECT_EQ(host_modeless_take_pressed(m), 0);
    host_modeless_close(m);
    EXPECT_EQ(host_test_failures(), 0u);
}

TEST(HostModeless, TheInputScriptGivesTheCancel) {
    host_modeless_script_clear();
    ASSERT_EQ(host_input_load_script_text("dialog cancel after 2\n"), 0);
    // The bad line must not disturb the answer already queued, which still presses at update 2
    // below.
    EXPECT_NE(host_input_load_script_text("dialog cancel after x\n"), 0);
    Form f;
    host_modeless *m = host_modeless_open(&f.spec, 7);
    host_modeless_update(m);
    EXPECT_EQ(host_modeless_take_pressed(m), 0);
    host_modeless_update(m);
    EXPECT_EQ(host_modeless_take_pressed(m), 7);
    host_modeless_close(m);
    host_input_reset();
}

}  // namespace
