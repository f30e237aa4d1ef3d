#pragma once
// The "Edit Variable" dialog of the script debugger: a variable's new value
// and when the debugger breaks on it (never, when accessed, when modified,
// when equal to a number, a text or a logic value).
#include <cstdint>
#include <string>

#include "platform/types.h"

enum : int16_t {
    EDITVAR_NEVER = 0,
    EDITVAR_ACCESSED = 1,
    EDITVAR_MODIFIED = 2,
    EDITVAR_EQUAL_NUMBER = 3,
    EDITVAR_EQUAL_TEXT = 4,
    EDITVAR_EQUAL_LOGIC = 5,
};

// What the dialog shows and what OK sets. Texts are PStrings in the
// program's character set.
struct EditVarForm {
    bool global;                 // a variable of the global table (else a local one)
    PStringBuffer name;
    PStringBuffer value;         // edit 100: the current value shown, the new value text after OK
    int16_t condition;           // EDITVAR_*
    int32_t compare_value;       // the number (3) or the logic value 0/1 (5)
    PStringBuffer compare_text;  // the text (4)
};

// Runs the modal dialog centred on the main window: 0 after OK (form
// updated), 1 after Cancel or closing (form unchanged). A condition outside
// 0..5 is a logic error (fatal). Headless it takes a scripted answer, read
// by wins_editvar_answer.
int16_t wins_edit_variable_dialog(EditVarForm *form);

// The parts, for tests and the drawn dialog.
// "Global "name"" or "Local "name"" (program charset).
std::string wins_editvar_title(const EditVarForm *form);
struct host_widgets *wins_editvar_widgets(const EditVarForm *form);
// Radio buttons 101-104 select the condition kind; 104 enables the compare
// field, the others disable it. OK and Cancel end the dialog.
bool wins_editvar_form_event(void *data, struct host_widgets *set, int pressed, int changed, bool *ok);
// OK's reading of the widgets into form.
void wins_editvar_take(const struct host_widgets *set, EditVarForm *form);
// A scripted answer "VALUE[|BUTTON[|COMPARE]]" (UTF-8) applied to the
// widgets as a user would: the new value typed into edit 100, radio
// button 101-104 clicked, the compare text typed into edit 105 (only when
// 104 is selected). False, changing nothing, for another button number.
bool wins_editvar_answer(const char *text, struct host_widgets *set);
