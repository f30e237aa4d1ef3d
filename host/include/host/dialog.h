#pragma once
// Dialogs the programs ask the user through: choosing a file to open or to
// save, and a line of text. Each dialog takes the next scripted answer
// (host_dialog_script_push, or "dialog" lines of the input script); with
// none left it is cancelled, the operation's ending answer, and in test
// mode that is a test failure. Every dialog shown is logged:
//   dialog <TAB> kind <TAB> title <TAB> prompt <TAB> answer <TAB> scripted|unanswered
// (kind open, save or text; the answer "cancel" or "ok:" and the text).
#include <string>

typedef enum host_dialog_kind { HOST_DIALOG_OPEN_FILE, HOST_DIALOG_SAVE_FILE, HOST_DIALOG_TEXT } host_dialog_kind;

typedef struct host_dialog_spec {
    host_dialog_kind kind;
    const char *title;    // program charset
    const char *prompt;   // program charset: the question, or the file filter's text
    const char *initial;  // UTF-8: the proposed file or folder, or the initial text
} host_dialog_spec;

// True with the answer (UTF-8: a native path or the typed text) when the
// user chose OK; false when cancelled.
bool host_dialog_run(const host_dialog_spec *spec, std::string *answer);

// Queues the answer for the next dialog: OK with text, or Cancel.
void host_dialog_script_push(bool ok, const char *text);
size_t host_dialog_script_left(void);
void host_dialog_script_clear(void);
