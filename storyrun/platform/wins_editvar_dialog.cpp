// The "Edit Variable" dialog: the variable's value in edit 100, its break
// condition in radio buttons 101-104 with the compare value in edit 105,
// OK (1) and Cancel (2). Drawn by us on screen; headless it takes a
// scripted answer "VALUE|BUTTON|COMPARE" that is applied to the widgets as a
// user would, so OK reads them the same way in both cases.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/charset.h"
#include "host/dialog.h"
#include "host/host.h"
#include "host/widgets.h"
#include "platform/err.h"
#include "platform/pevt.h"
#include "platform/pwin.h"
#include "platform/seams.h"
#include "platform/wins_editvar.h"

namespace {

// Widget ids shared by the layout, the event handler and the functions that read the widgets. The
// four radio ids are consecutive from k_never to k_equal, which the range tests and the loop in
// selected_kind rely on.
enum { k_ok = 1, k_cancel = 2, k_value = 100, k_never = 101, k_accessed = 102, k_modified = 103, k_equal = 104,
       k_compare = 105 };

// Layout units to pixels, multiplied before the integer division so that little is lost: 7 units
// across give 21 / 2 = 10 pixels, 12 units down give 156 / 8 = 19.
int px(int units) { return units * 3 / 2; }
int py(int units) { return units * 13 / 8; }

host_widget_spec widget(host_widget_kind kind, int id, int x, int y, int w, int h, const char *text,
                        unsigned flags = 0) {
    return host_widget_spec{kind, id, host_rect{px(x), py(y), px(w), py(h)}, text, {}, HOST_COLOUR_TEXT, flags};
}

std::string utf8_of(const uint8_t *p) {
    // A length byte counts at most 255 characters and a Mac OS Roman character takes at most three
    // bytes in UTF-8, so 765 bytes and the terminator fit.
    char out[1024];
    host_to_utf8(HOST_CHARSET_MAC_ROMAN, reinterpret_cast<const char *>(p + 1), p[0], out, sizeof out);
    return out;
}

// A widget's UTF-8 text as a PString of at most 255 characters.
void pstring_of(const char *utf8, uint8_t *out) {
    char text[1024];
    size_t n = 0;
    // A null text reads as empty, and a failed conversion gives the empty PString.
    if (!host_from_utf8(HOST_CHARSET_MAC_ROMAN, utf8 ? utf8 : "", std::strlen(utf8 ? utf8 : ""), text, sizeof text, &n))
        n = 0;
    // The length byte can count no further than 255, so a longer text is cut there.
    if (n > 255) n = 255;
    out[0] = static_cast<uint8_t>(n);
    std::memcpy(out + 1, text, n);
}

// Folds only the letters of p, so word must be given in lower case. The lengths must agree first:
// "true" with a trailing blank does not match.
bool same_ignoring_case(const uint8_t *p, const char *word) {
    const size_t n = std::strlen(word);
    if (p[0] != n) return false;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = p[1 + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
        if (c != static_cast<uint8_t>(word[i])) return false;
    }
    return true;
}

// The compare field follows the selected radio button.
void select_kind(host_widgets *set, int radio) {
    host_widgets_set_value(set, radio, 1);
    host_widgets_enable(set, k_compare, radio == k_equal);
}

int selected_kind(const host_widgets *set) {
    for (int id = k_never; id <= k_equal; ++id)
        if (host_widgets_value(set, id)) return id;
    // With no radio button set, the selection reads as "Never".
    return k_never;
}

} // namespace

std::string wins_editvar_title(const EditVarForm *form) {
    std::string title = form->global ? "Global \"" : "Local \"";
    // Appended by its length byte, since a PString's end is given by its count and not by a zero.
    title.append(reinterpret_cast<const char *>(form->name + 1), form->name[0]);
    return title + "\"";
}

host_widgets *wins_editvar_widgets(const EditVarForm *form) {
    // Checked before the widgets are created, because the switch below would take an unknown
    // condition for a logic value.
    if (form->condition < EDITVAR_NEVER || form->condition > EDITVAR_EQUAL_LOGIC) ERR_FATAL(ERR_LOGIC, 4424);
    host_widgets *set = host_widgets_create(HOST_COLOUR_FACE);
    // Kept in a variable because its c_str() must stay valid until the specs have been added.
    const std::string value = utf8_of(form->value);
    const host_widget_spec specs[] = {
        widget(HOST_WIDGET_LABEL, 1000, 7, 7, 120, 8, "New value:"),
        widget(HOST_WIDGET_EDIT, k_value, 7, 17, 186, 12, value.c_str()),
        widget(HOST_WIDGET_GROUP, 1001, 7, 35, 130, 80, "Break"),
        widget(HOST_WIDGET_RADIO, k_never, 14, 47, 110, 10, "Never"),
        widget(HOST_WIDGET_RADIO, k_accessed, 14, 59, 110, 10, "When accessed"),
        widget(HOST_WIDGET_RADIO, k_modified, 14, 71, 110, 10, "When modified"),
        widget(HOST_WIDGET_RADIO, k_equal, 14, 83, 110, 10, "When equal to:"),
        widget(HOST_WIDGET_EDIT, k_compare, 24, 96, 106, 12, ""),
        widget(HOST_WIDGET_BUTTON, k_ok, 143, 40, 50, 14, "OK", HOST_WIDGET_DEFAULT),
        widget(HOST_WIDGET_BUTTON, k_cancel, 143, 58, 50, 14, "Cancel", HOST_WIDGET_CANCEL),
    };
    for (const host_widget_spec &s : specs) host_widgets_add(set, &s);
    std::string compare;
    // The three "equal" conditions share radio button 104 and differ only in the compare text: the
    // number 7 shows as "7", the logic value 1 as "True".
    int radio = k_equal;
    switch (form->condition) {
    case EDITVAR_NEVER: radio = k_never; break;
    case EDITVAR_ACCESSED: radio = k_accessed; break;
    case EDITVAR_MODIFIED: radio = k_modified; break;
    case EDITVAR_EQUAL_NUMBER: compare = std::to_string(form->compare_value); break;
    case EDITVAR_EQUAL_TEXT: compare = utf8_of(form->compare_text); break;
    default: compare = form->compare_value ? "True" : "False"; break;
    }
    host_widgets_set_text(set, k_compare, compare.c_str());
    // Also sets the first state of the compare field, enabled for 104 and disabled for the others.
    select_kind(set, radio);
    host_widgets_set_focus(set, k_value);
    return set;
}

bool wins_editvar_form_event(void *, host_widgets *set, int pressed, int, bool *ok) {
    // A radio click only updates the widgets; returning false keeps the dialog open, and ok is
    // left alone until OK or Cancel ends it.
    if (pressed >= k_never && pressed <= k_equal) {
        select_kind(set, pressed);
        return false;
    }
    if (pressed == k_ok || pressed == k_cancel) {
        *ok = pressed == k_ok;
        return true;
    }
    return false;
}

void wins_editvar_take(const host_widgets *set, EditVarForm *form) {
    // The compare members of form are written only for the kind that uses them; for 101 to 103
    // just the condition changes.
    switch (selected_kind(set)) {
    case k_never: form->condition = EDITVAR_NEVER; break;
    case k_accessed: form->condition = EDITVAR_ACCESSED; break;
    case k_modified: form->condition = EDITVAR_MODIFIED; break;
    default: {
        PStringBuffer text;
        pstring_of(host_widgets_text(set, k_compare), text);
        // The logic words are tested before numbers and texts, so "TRUE" becomes the logic value 1
        // and is not kept as a text.
        if (same_ignoring_case(text, "true") || same_ignoring_case(text, "false")) {
            form->condition = EDITVAR_EQUAL_LOGIC;
            form->compare_value = same_ignoring_case(text, "true") ? 1 : 0;
            break;
        }
        // A number is one that reads back as the same text: "7" is the
        // number 7, "007" or "7 apples" stay texts.
        const std::string s(reinterpret_cast<const char *>(text + 1), text[0]);
        // strtoll gives 0 for an empty text and the nearest limit for a number too large for it.
        // The tests below send both to the text branch: "" is not "0", and a limit lies outside
        // the 32-bit range, as 3000000000 does.
        const long long n = std::strtoll(s.c_str(), nullptr, 10);
        if (n >= INT32_MIN && n <= INT32_MAX && std::to_string(n) == s) {
            form->condition = EDITVAR_EQUAL_NUMBER;
            form->compare_value = static_cast<int32_t>(n);
        } else {
            form->condition = EDITVAR_EQUAL_TEXT;
            // The extra byte is the length byte in front of the characters.
            std::memcpy(form->compare_text, text, text[0] + 1u);
        }
        break;
    }
    }
    pstring_of(host_widgets_text(set, k_value), form->value);
}

bool wins_editvar_answer(const char *text, host_widgets *set) {
    const std::string s = text ? text : "";
    // For "5|104|true", bar1 is 1 and bar2 is 5, which gives the value "5", the button "104" and
    // the compare text "true". Later bars belong to the compare text.
    const size_t bar1 = s.find('|');
    const size_t bar2 = bar1 == std::string::npos ? std::string::npos : s.find('|', bar1 + 1);
    int radio = 0;
    if (bar1 != std::string::npos) {
        const std::string b = s.substr(bar1 + 1, bar2 == std::string::npos ? std::string::npos : bar2 - bar1 - 1);
        // An empty button part, as in "5||x", keeps the radio button that is already selected.
        if (!b.empty()) {
            char *end = nullptr;
            const long id = std::strtol(b.c_str(), &end, 10);
            // Trailing characters or an id outside 101 to 104 refuse the whole answer here, before
            // a widget has been changed.
            if (*end || id < k_never || id > k_equal) return false;
            radio = static_cast<int>(id);
        }
    }
    // Without a bar, bar1 is npos and substr takes the whole text as the value.
    host_widgets_set_text(set, k_value, s.substr(0, bar1).c_str());
    if (radio) select_kind(set, radio);
    // Tested after the radio button is set, so the new selection decides; under 101 to 103 a
    // compare part is ignored.
    if (bar2 != std::string::npos && selected_kind(set) == k_equal)
        host_widgets_set_text(set, k_compare, s.substr(bar2 + 1).c_str());
    return true;
}

int16_t wins_edit_variable_dialog(EditVarForm *form) {
    host_widgets *set = wins_editvar_widgets(form);
    const std::string title = wins_editvar_title(form);
    host_dialog_form f{px(200), py(120), set, wins_editvar_form_event, nullptr};
    host_dialog_spec spec{HOST_DIALOG_FORM, title.c_str(), "Edit Variable", "", &f, pwin_frame()};
    // The function passed below has no captures and gets one data pointer, so the spec, the answer
    // and the result travel in this struct. It lives in this stack frame and is read right after
    // the call.
    struct Call {
        host_dialog_spec *spec;
        std::string answer;
        bool ok;
    } call{&spec, "", false};
    platform_seams.begin_system_dialog();
    // The windows belong to the event thread (at once when none runs).
    pevt_run_on_event_thread(
        [](void *data) -> int32_t {
            Call *c = static_cast<Call *>(data);
            c->ok = host_dialog_run(c->spec, &c->answer);
            return 0;
        },
        &call);
    platform_seams.end_system_dialog();
    // On screen the widgets already hold what the user entered; headless, the answer must be put
    // into them before wins_editvar_take reads them.
    if (call.ok && host_is_headless() && !wins_editvar_answer(call.answer.c_str(), set)) {
        std::fprintf(stderr, "storyrun: the edit-variable dialog's scripted answer \"%s\" is not VALUE|BUTTON|COMPARE\n",
                     call.answer.c_str());
        if (host_test_mode()) host_test_failure("a malformed scripted answer for the edit-variable dialog");
        // A malformed answer counts as Cancel, so form stays unchanged.
        call.ok = false;
    }
    if (call.ok) wins_editvar_take(set, form);
    host_widgets_destroy(set);
    return call.ok ? 0 : 1;
}
