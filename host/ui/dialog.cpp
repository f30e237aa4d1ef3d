// Dialogs with scripted answers (see host/dialog.h).
#include "host/dialog.h"
#include "host/clock.h"
#include "host/box.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

#include "host/host.h"
#include "host/log.h"
#include "../core/internal.h"

namespace {
// Runs a dialog and tells whether it was confirmed, by one of three routes: cancelled at once when
// a quit is pending, drawn on screen, or, headless, answered from a queue filled beforehand.
// Whichever route is taken writes one tab-separated log line. Queued answers are used in the order
// they were pushed and only by the headless route, so an on-screen dialog leaves them in place.
// The mutex guards the queue alone and is not held while a dialog runs.
struct Answer {
    bool ok;
    std::string text;
};
std::mutex g_mutex;
std::deque<Answer> g_answers;

const char *kind_name(host_dialog_kind k) {
    switch (k) {
    case HOST_DIALOG_OPEN_FILE: return "open";
    case HOST_DIALOG_SAVE_FILE: return "save";
    case HOST_DIALOG_TEXT: return "text";
    default: return "form";
    }
}

// Escapes text for one log field. If the result and its terminator do not fit the first guess, the
// buffer grows to the length just reported and the escape runs again: 10 bytes of input get a
// 28-byte buffer, so a result of 27 fits and one of 28 takes the second pass.
std::string field(const std::string &utf8) {
    std::string out(utf8.size() * 2 + 8, '\0');
    size_t n = host_log_escape(utf8.c_str(), out.data(), out.size());
    if (n >= out.size()) {
        out.assign(n + 1, '\0');
        host_log_escape(utf8.c_str(), out.data(), out.size());
    }
    out.resize(n);
    return out;
}
} // namespace

// Defined in dialog_drawn.cpp, so it is declared outside the unnamed namespace to link to that
// definition.
bool host_dialog_run_drawn(const host_dialog_spec *spec, std::string *answer);

namespace {
// A file dialog's log line ends with the file or folder it proposed.
std::string proposed_field(const host_dialog_spec *spec) {
    if (spec->kind != HOST_DIALOG_OPEN_FILE && spec->kind != HOST_DIALOG_SAVE_FILE) return "";
    return "\t" + field(spec->initial ? spec->initial : "");
}
}  // namespace

// On a cancel *answer keeps what the caller had in it; a null answer is allowed when only the
// result matters. A form confirmed on screen gives an empty string.
bool host_dialog_run(const host_dialog_spec *spec, std::string *answer) {
    host_ensure_started();
    // Starts as a cancel, which is what a headless dialog returns when the queue is empty.
    Answer a{false, ""};
    bool scripted = false;
    if (host_quit_signal()) {
        // The program is quitting (SIGINT/SIGTERM): no dialog is shown.
        const std::string line = std::string("dialog\t") + kind_name(spec->kind) + "\t" +
                                 field(host_utf8(spec->title ? spec->title : "")) + "\t" +
                                 field(host_utf8(spec->prompt ? spec->prompt : "")) + "\tcancel\tquit" +
                                 proposed_field(spec);
        host_log_write(line.c_str());
        if (host_is_headless())
            fprintf(stderr, "%s: %s dialog \"%s\": \"%s\" -> cancel (quit)\n", host_program_name(), kind_name(spec->kind),
                    field(host_utf8(spec->title ? spec->title : "")).c_str(),
                    field(host_utf8(spec->prompt ? spec->prompt : "")).c_str());
        return false;
    }
    if (!host_is_headless()) {
        std::string typed;
        a.ok = host_dialog_run_drawn(spec, &typed);
        a.text = typed;
        // The quit is noted only for a dialog that was not confirmed, so an OK followed by a
        // signal is still logged as the user's.
        const std::string line = std::string("dialog\t") + kind_name(spec->kind) + "\t" +
                                 field(host_utf8(spec->title ? spec->title : "")) + "\t" +
                                 field(host_utf8(spec->prompt ? spec->prompt : "")) + "\t" +
                                 (a.ok ? "ok:" + field(a.text) : std::string("cancel")) +
                                 (!a.ok && host_quit_signal() ? "\tquit" : "\tuser") + proposed_field(spec);
        host_log_write(line.c_str());
        if (a.ok && answer) *answer = a.text;
        return a.ok;
    }
    // A scripted hold keeps the dialog up for a while; a quit ends it.
    if (const uint64_t hold = host_box_hold_take()) {
        fprintf(stderr, "%s: %s dialog \"%s\": \"%s\" held (%llu ms)\n", host_program_name(), kind_name(spec->kind),
                field(host_utf8(spec->title ? spec->title : "")).c_str(),
                field(host_utf8(spec->prompt ? spec->prompt : "")).c_str(), static_cast<unsigned long long>(hold));
        // This recurses once at most: with the quit signalled, the check at the top returns before
        // another hold is taken.
        if (host_quit_wait_until(host_clock_ms() + hold)) return host_dialog_run(spec, answer);   // logged as quit
    }
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        if (!g_answers.empty()) {
            a = g_answers.front();
            g_answers.pop_front();
            scripted = true;
        }
    }
    std::string line = std::string("dialog\t") + kind_name(spec->kind) + "\t" +
                       field(host_utf8(spec->title ? spec->title : "")) + "\t" +
                       field(host_utf8(spec->prompt ? spec->prompt : "")) + "\t" +
                       (a.ok ? "ok:" + field(a.text) : std::string("cancel")) + "\t" +
                       (scripted ? "scripted" : "unanswered") + proposed_field(spec);
    host_log_write(line.c_str());
    // Headless, nobody sees the dialog: it is told on stderr.
    fprintf(stderr, "%s: %s dialog \"%s\": \"%s\" -> %s (%s)\n", host_program_name(), kind_name(spec->kind),
            field(host_utf8(spec->title ? spec->title : "")).c_str(),
            field(host_utf8(spec->prompt ? spec->prompt : "")).c_str(),
            a.ok ? ("ok \"" + field(a.text) + "\"").c_str() : "cancel", scripted ? "scripted" : "defaulted");
    // A scripted cancel is a proper answer; only an empty queue fails the test, and that after the
    // log line is written.
    if (!scripted && host_test_mode()) host_test_failure("a dialog was shown with no scripted answer left");
    if (a.ok && answer) *answer = a.text;
    return a.ok;
}

void host_dialog_script_push(bool ok, const char *text) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_answers.push_back(Answer{ok, text ? text : ""});
}

size_t host_dialog_script_left(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_answers.size();
}

void host_dialog_script_clear(void) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_answers.clear();
}
