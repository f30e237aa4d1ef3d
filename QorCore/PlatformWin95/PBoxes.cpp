/*
 * Translates box requests and answers between the framework's values and the host's, and reads
 * shown boxes back from the host's log. A log entry is a line of tab-separated fields with
 * backslash escapes.
 */
#include "PBoxes.h"

#include <vector>

#include "host/box.h"
#include "host/fatal.h"
#include "host/log.h"

PBoxAnswer PShowMessageBox(const char *text, const char *title, PBoxButtons buttons, PBoxIcon icon) {
    host_box_answer answer = host_box(title, text, buttons == kPBoxOKCancel ? HOST_BOX_OK_CANCEL : HOST_BOX_OK,
                                      icon == kPBoxIconError ? HOST_BOX_ICON_ERROR : HOST_BOX_ICON_INFO);
    // Every answer other than OK counts as Cancel.
    return answer == HOST_ANSWER_OK ? kPBoxAnswerOK : kPBoxAnswerCancel;
}

void PFatalStop(const char *title, const char *text) { host_fatal(title, text); }

size_t PShownLogCount() { return host_log_count(); }

namespace {
// A log field back as its text: \\, \t, \r and \n stand for themselves.
std::string Unescape(const std::string &field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash that ends the field has nothing to escape and is kept.
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        char c = field[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}
}  // namespace

bool PGetShownBox(size_t i, PShownBox *box) {
    std::vector<char> line(16384);
    if (!host_log_entry(i, line.data(), line.size())) return false;
    std::vector<std::string> fields(1);
    // Splitting comes before unescaping, so a tab inside a text, logged as an escape, does not
    // start a new field. Empty fields are kept.
    for (const char *p = line.data(); *p; ++p) {
        if (*p == '\t')
            fields.emplace_back();
        else
            fields.back() += *p;
    }
    // On failure the caller's box is left unchanged.
    if (fields[0] != "box" || fields.size() < 6) return false;
    box->title = Unescape(fields[1]);
    box->text = Unescape(fields[2]);
    box->buttons = Unescape(fields[3]);
    box->answer = Unescape(fields[4]);
    box->how = Unescape(fields[5]);
    return true;
}
