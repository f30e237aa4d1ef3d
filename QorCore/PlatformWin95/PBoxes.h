#pragma once
// The host's message boxes and fatal stop, as the framework's boxes use them,
// and the log of the boxes shown, for test traces.
#include <cstddef>
#include <string>

enum PBoxButtons { kPBoxOK = 0, kPBoxOKCancel = 1 };
enum PBoxIcon { kPBoxIconInformation = 0, kPBoxIconError = 1 };
enum PBoxAnswer { kPBoxAnswerOK = 1, kPBoxAnswerCancel = 2 };

// Shows a box with no owner window and waits for the answer. Headless runs
// take scripted answers; with none left the box answers Cancel (for OK and
// Cancel), so nothing waits forever.
PBoxAnswer PShowMessageBox(const char *text, const char *title, PBoxButtons buttons, PBoxIcon icon);

// Shows text in an error box titled title and ends the process with status 1
// (tests turn this into an exception through the host's fatal hook).
[[noreturn]] void PFatalStop(const char *title, const char *text);

// A box as the host logged it once it was answered.
struct PShownBox {
    std::string title, text, buttons, answer, how;  // how: scripted, unanswered or user
};

// The host's log of what the user was shown: the number of entries so far
// (it starts again from 0 when a test clears it), and entry i when it is a
// box (false for another kind of entry or past the end).
size_t PShownLogCount();
bool PGetShownBox(size_t i, PShownBox *box);
