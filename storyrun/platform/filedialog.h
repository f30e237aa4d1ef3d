#pragma once
// The open and save dialogs for a file type. The windows layer installs the
// real dialogs through the hooks; until then (and in tests) each dialog takes
// the next scripted answer: a VolumePath, or an empty one for Cancel. A
// dialog with no answer left is cancelled, and in test mode that is recorded
// as a test failure, so nothing waits for a user who is not there.
#include "platform/types.h"

// Save dialog: out := the chosen VolumePath, name (in: proposed, out: the
// chosen name). False when cancelled.
bool puti_ask_save_file(PString *out, PString *name, FourCharCode type);
// Open dialog: out := the chosen VolumePath, name := its last component.
// offer_writable: offer to make a read-only file writable. False when
// cancelled.
bool puti_ask_open_file(PString *out, PString *name, FourCharCode type, bool offer_writable);

struct PutiFileDialogHooks {
    bool (*ask_save)(PString *out, PString *name, FourCharCode type);
    bool (*ask_open)(PString *out, PString *name, FourCharCode type, bool offer_writable);
};
extern PutiFileDialogHooks puti_file_dialog_hooks;

void puti_file_dialog_script_push(const PString *answer);
void puti_file_dialog_script_clear(void);
int puti_file_dialog_script_left(void);
