#pragma once
// The host's message boxes and fatal stop, as the framework's boxes use them.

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
