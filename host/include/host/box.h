#pragma once
// Message boxes.
//
// On screen (SDL): a modal system box. Headless: the answer is taken from the
// scripted answers (host_box_script_push, or "box" lines of the HOST_INPUT
// script) in order; when none is left the box takes the button that ends the
// operation (Abort, else Cancel, else No, else the only button OK), never
// the default, and in test mode records a test failure. Every box is logged
// (see host/log.h), on screen too. Once SIGINT or SIGTERM asked the program
// to quit, a box that is up ends, and every box after it is not shown: each
// takes the button that ends the operation (logged as "quit"), so the
// program gets to its shutdown.
#include <cstddef>
#include <cstdint>
#include "host/host.h"

typedef enum host_box_buttons {
    HOST_BOX_OK = 0,
    HOST_BOX_OK_CANCEL,
    HOST_BOX_ABORT_RETRY_IGNORE,
    HOST_BOX_YES_NO_CANCEL,
    HOST_BOX_YES_NO,
    HOST_BOX_RETRY_CANCEL
} host_box_buttons;

typedef enum host_box_icon {
    HOST_BOX_ICON_NONE = 0,
    HOST_BOX_ICON_ERROR,
    HOST_BOX_ICON_WARNING,
    HOST_BOX_ICON_INFO,
    HOST_BOX_ICON_QUESTION
} host_box_icon;

typedef enum host_box_answer {
    HOST_ANSWER_NONE = 0,
    HOST_ANSWER_OK = 1,
    HOST_ANSWER_CANCEL = 2,
    HOST_ANSWER_ABORT = 3,
    HOST_ANSWER_RETRY = 4,
    HOST_ANSWER_IGNORE = 5,
    HOST_ANSWER_YES = 6,
    HOST_ANSWER_NO = 7
} host_box_answer;

struct host_window;

typedef struct host_box_spec {
    const char *title;         // program charset
    const char *text;          // program charset; line breaks as given
    host_box_buttons buttons;
    host_box_icon icon;
    int default_button;        // 0-based index into the buttons; Enter picks it on screen
    struct host_window *owner; // may be null
} host_box_spec;

host_box_answer host_box_show(const host_box_spec *spec);
// Shorthand with the first button as default and no owner.
host_box_answer host_box(const char *title, const char *text, host_box_buttons buttons, host_box_icon icon);

// The button that ends the operation for a set of buttons.
host_box_answer host_box_ending_answer(host_box_buttons buttons);
// Whether answer is one of the buttons.
bool host_box_has_answer(host_box_buttons buttons, host_box_answer answer);
// Lower-case words used by the log and the input script: "ok", "cancel",
// "abort", "retry", "ignore", "yes", "no" ("none" for HOST_ANSWER_NONE), and
// for the sets "ok", "ok-cancel", "abort-retry-ignore", "yes-no-cancel",
// "yes-no", "retry-cancel".
const char *host_box_answer_name(host_box_answer answer);
host_box_answer host_box_answer_from_name(const char *name);   // NONE when unknown
const char *host_box_buttons_name(host_box_buttons buttons);

// Scripted answers (headless), taken in order by the boxes that follow. A
// scripted answer that is not one of the box's buttons is used up and the box
// ends the operation as if none were left (and records a test failure).
void host_box_script_push(host_box_answer answer);
// Headless: the next box or modal dialog stays up ms milliseconds on the host
// clock before it takes its answer ("hold MS" in the input script), as one a
// user takes a while to answer; a quit signal ends it at once.
void host_box_hold_push(uint64_t ms);
// The hold for the box or dialog being shown (0: none), taken from the queue.
uint64_t host_box_hold_take(void);
size_t host_box_script_left(void);
void host_box_script_clear(void);
