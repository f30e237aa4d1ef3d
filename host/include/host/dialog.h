#pragma once
// Dialogs the programs ask the user through: choosing a file to open or to
// save, a line of text, and forms of the program's own (widgets in a
// window of their own).
//
// On screen they are drawn by us in a window of their own, centred over
// the owner, and run modally: until one ends no other window takes input.
// Call host_dialog_run on the video thread (host/window.h) there.
//
// Headless, each dialog takes the next scripted answer
// (host_dialog_script_push, or "dialog" lines of the input script); with
// none left it is cancelled, the operation's ending answer, and in test
// mode that is a test failure. Every dialog shown is logged:
//   dialog <TAB> kind <TAB> title <TAB> prompt <TAB> answer <TAB> scripted|unanswered|user
// (kind open, save, text or form; the answer "cancel" or "ok:" and the text);
// an open or save dialog's line ends with a tab and the file or folder it
// proposed.
#include <string>

struct host_window;
struct host_widgets;

typedef enum host_dialog_kind {
    HOST_DIALOG_OPEN_FILE,
    HOST_DIALOG_SAVE_FILE,
    HOST_DIALOG_TEXT,
    HOST_DIALOG_FORM   // the program's own widgets; a scripted answer's text is the program's to read
} host_dialog_kind;

// A form: the program's widget set in a window of the given client size.
// After each event the widgets took, on_event hears which button was
// pressed (0 none) or which widget the user changed (0 none); it may change
// the widgets, and returns true to end the dialog, *ok telling whether it
// ended as OK. Closing the window ends it as cancelled.
typedef struct host_dialog_form {
    int width, height;
    struct host_widgets *widgets;
    bool (*on_event)(void *data, struct host_widgets *widgets, int pressed, int changed, bool *ok);
    void *data;
} host_dialog_form;

typedef struct host_dialog_spec {
    host_dialog_kind kind;
    const char *title;    // program charset
    const char *prompt;   // program charset: the question, or the file filter's text
    const char *initial;  // UTF-8: the proposed file or folder, or the initial text
    const host_dialog_form *form;   // HOST_DIALOG_FORM only
    struct host_window *owner;      // centred over it on screen; may be null
} host_dialog_spec;

// True with the answer (UTF-8: a native path or the typed text; for a form
// the scripted text, empty on screen) when the user chose OK; false when
// cancelled.
bool host_dialog_run(const host_dialog_spec *spec, std::string *answer);

// The drawn text question's widget ids: the prompt, the edit field, OK and
// Cancel. Its layout is that of the programs' "Question" dialog.
enum { HOST_TEXT_DIALOG_PROMPT = 103, HOST_TEXT_DIALOG_EDIT = 104, HOST_TEXT_DIALOG_OK = 101, HOST_TEXT_DIALOG_CANCEL = 102 };

// Queues the answer for the next dialog: OK with text, or Cancel.
void host_dialog_script_push(bool ok, const char *text);
size_t host_dialog_script_left(void);
void host_dialog_script_clear(void);

// A modeless form: the program's widgets in a window of their own that stays
// up while the program goes on working (a progress bar with a Cancel
// button). On screen, open, update and close it on the video thread and
// hand it every event (host_modeless_handle_event takes those of its
// window); nothing else is blocked meanwhile. Headless nothing is shown: the
// form is logged as "dialog <TAB> modeless <TAB> title <TAB> prompt <TAB>
// open|cancel after N <TAB> scripted|unanswered", and a scripted answer
// (host_modeless_script_push, or "dialog cancel after N" in the input
// script) presses its cancel button at its Nth update; with none the form
// is never pressed (that is no failure: the work just runs to its end).
typedef struct host_modeless host_modeless;
host_modeless *host_modeless_open(const host_dialog_spec *spec, int cancel_id);
// Repaints the form after the program changed its widgets (headless: counts
// the update for a scripted press).
void host_modeless_update(host_modeless *m);
// True when the event was the form's own (then taken by its widgets).
bool host_modeless_handle_event(host_modeless *m, const struct host_event *event);
// The id of the button pressed since the last call (closing the window
// presses the cancel button), 0 when none.
int host_modeless_take_pressed(host_modeless *m);
struct host_window *host_modeless_window(const host_modeless *m);   // null headless
// Closes the window; the widgets stay the program's.
void host_modeless_close(host_modeless *m);
void host_modeless_script_push(int cancel_after_updates);
void host_modeless_script_clear(void);
