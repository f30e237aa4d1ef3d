#pragma once
// The modeless "Progress" dialog shown while files are copied from the CD to
// the local disk: what is copied, a bar and a Cancel button.
#include <cstdint>

struct WinsProgress;

// Opens the dialog over the main window with the file's text (UTF-8);
// system-dialog mode is entered until it closes.
WinsProgress *wins_progress_open(const char *file_text);
// Moves the bar to position 0..1000; the bar is drawn again only when its
// black part changes width (headless every position counts toward a
// scripted Cancel).
void wins_progress_set(WinsProgress *p, int32_t position);
// True once Cancel was pressed (or the dialog closed).
bool wins_progress_cancelled(WinsProgress *p);
void wins_progress_close(WinsProgress *p);
// The ids of its text, its bar and its Cancel button.
enum { WINS_PROGRESS_BAR = 100, WINS_PROGRESS_FILE = 101, WINS_PROGRESS_CANCEL = 2 };
