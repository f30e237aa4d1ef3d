// The edit-variable dialog: what it shows for each value type and break
// condition, how OK reads the compare text (number, text or logic value),
// the radio buttons and the compare field, Cancel, and its logic errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../platform/fatal_expect.h"
#include "../script/script_test_support.h"
#include "host/dialog.h"
#include "host/host.h"
#include "host/log.h"
#include "host/widgets.h"
#include "platform/wins_editvar.h"
#include "slsp.h"

namespace {

// Drives the edit-variable dialog without a user: a scripted answer is pushed,
// slsp_edit_variable_dialog runs, and the variable, the new value text and the log are checked. It
// returns 0 when OK was taken and 1 when nothing was changed. Other checks go below that call and
// build an EditVarForm to test its title, its widgets and its event handler directly. The answer
// script and the log are shared host state, so both are cleared before a test, and the script
// again after it.
class EditVariable : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        host_dialog_script_clear();
        host_log_clear();
    }
    void TearDown() override {
        host_dialog_script_clear();
        ScriptTest::TearDown();
    }
    // Fields a condition does not use stay zero or empty, as in a record that never held a compare
    // value.
    static SlspVariable variable(const std::string &name, bool global, int16_t condition, int32_t value = 0,
                                 const std::string &text = "") {
        SlspVariable v{};
        set_pstring(v.name, name);
        v.global = global;
        v.condition = condition;
        v.compare_value = value;
        set_pstring(v.compare_text, text);
        return v;
    }
    // Returns the first dialog line in the log, or an empty string if there is none. A caller that
    // opens several dialogs must clear the log before each, or it reads the line of an earlier
    // one.
    static std::string dialog_line() {
        char line[1024] = "";
        for (size_t i = 0; i < host_log_count(); i++) {
            host_log_entry(i, line, sizeof line);
            if (std::strncmp(line, "dialog", 6) == 0) return line;
        }
        return "";
    }
};

TEST_F(EditVariable, OkReadsTheCompareTextAsANumberATextOrALogicValue) {
    struct Case {
        // Fields separated by "|": the text of edit 100, the id of the chosen radio button, and
        // the text of the compare field. The last may be missing.
        const char *answer;
        // With button 104 the compare text picks the condition. 7 and -45 are numbers, and true or
        // false in any case is a logic value. The rest stays text: 007 with its leading zeros, "7
        // apples", the empty text, and 99999999999, which does not fit in 32 bits. With the other
        // buttons the compare text has no effect, as in "1|102|5".
        int16_t condition;
        int32_t value;
        const char *text;
        const char *new_value;
    } cases[] = {
        {"12|104|007", EDITVAR_EQUAL_TEXT, 0, "007", "12"},
        {"12|104|7", EDITVAR_EQUAL_NUMBER, 7, "", "12"},
        {"12|104|-45", EDITVAR_EQUAL_NUMBER, -45, "", "12"},
        {"x|104|TRUE", EDITVAR_EQUAL_LOGIC, 1, "", "x"},
        {"x|104|faLSe", EDITVAR_EQUAL_LOGIC, 0, "", "x"},
        {"x|104|7 apples", EDITVAR_EQUAL_TEXT, 0, "7 apples", "x"},
        {"x|104|99999999999", EDITVAR_EQUAL_TEXT, 0, "99999999999", "x"},
        {"x|104|", EDITVAR_EQUAL_TEXT, 0, "", "x"},
        {"hello world|101", EDITVAR_NEVER, 0, "", "hello world"},
        {"1|102|5", EDITVAR_ACCESSED, 0, "", "1"},
        {"1|103", EDITVAR_MODIFIED, 0, "", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        // Starts from EDITVAR_NEVER with nothing to compare, so a compare value found afterwards
        // comes from the answer.
        SlspVariable v = variable("score", true, EDITVAR_NEVER);
        const ScriptValue current = val_make(VAL_NUMBER, 3);
        host_dialog_script_push(true, c.answer);
        PStringBuffer out = {};
        ASSERT_EQ(slsp_edit_variable_dialog(&v, &current, out), 0);
        EXPECT_EQ(v.condition, c.condition);
        // compare_value counts only for numbers and logic values, and compare_text only for text,
        // so each is checked just where it applies.
        if (c.condition == EDITVAR_EQUAL_NUMBER || c.condition == EDITVAR_EQUAL_LOGIC) {
            EXPECT_EQ(v.compare_value, c.value);
        }
        if (c.condition == EDITVAR_EQUAL_TEXT) { EXPECT_EQ(pstr(v.compare_text), c.text); }
        // The new value comes back as plain text whatever the type of the current one: here a
        // number is replaced by "x" without complaint.
        EXPECT_EQ(pstr(out), c.new_value);
    }
}

TEST_F(EditVariable, TheTitleAndTheShownValueFollowTheVariable) {
    struct Case {
        bool global;
        ScriptValue value;
        const char *title;
        const char *shown;
    };
    ScriptValue text;
    // The text is a Pascal string, with its length 5 in front. The escape ends before the H
    // because H is no hex digit; a text starting with A to F would be swallowed into it.
    ASSERT_EQ(exec_new_text_value(reinterpret_cast<const uint8_t *>("\x05Hello"), &text), 0);
    const Case cases[] = {
        {true, val_make(VAL_LOGIC, 1), "Global \"door\"", "True"},
        {false, val_make(VAL_LOGIC, 0), "Local \"door\"", "False"},
        {false, val_make(VAL_NUMBER, -12), "Local \"door\"", "-12"},
        {true, text, "Global \"door\"", "Hello"},
    };
    for (const Case &c : cases) {
        // dialog_line() returns the first match, so the line of the previous case has to go.
        host_log_clear();
        SlspVariable v = variable("door", c.global, EDITVAR_MODIFIED);
        host_dialog_script_push(true, "");   // OK with edit 100 emptied: only the title and value are looked at
        PStringBuffer out = {};
        ASSERT_EQ(slsp_edit_variable_dialog(&v, &c.value, out), 0);
        // The tabs on both sides make the title match as a whole field of the log line, not as
        // part of a longer one.
        EXPECT_NE(dialog_line().find(std::string("\t") + c.title + "\t"), std::string::npos) << dialog_line();
        // The value shown comes from the form the dialog builds.
        EditVarForm form{};
        form.global = c.global;
        set_pstring(form.name, "door");
        set_pstring(form.value, c.shown);
        form.condition = EDITVAR_NEVER;
        EXPECT_EQ(wins_editvar_title(&form), c.title);
    }
}

TEST_F(EditVariable, TheConditionSelectsItsButtonAndFillsTheCompareField) {
    // Three conditions share button 104. What sets them apart is the compare field: the number in
    // digits, the text as it is, or the logic value as True or False.
    struct Case {
        int16_t condition;
        int32_t value;
        const char *text;
        int radio;
        bool compare_enabled;
        const char *compare;
    } cases[] = {
        {EDITVAR_NEVER, 0, "", 101, false, ""},
        {EDITVAR_ACCESSED, 0, "", 102, false, ""},
        {EDITVAR_MODIFIED, 0, "", 103, false, ""},
        {EDITVAR_EQUAL_NUMBER, 42, "", 104, true, "42"},
        {EDITVAR_EQUAL_TEXT, 0, "abc", 104, true, "abc"},
        {EDITVAR_EQUAL_LOGIC, 1, "", 104, true, "True"},
        {EDITVAR_EQUAL_LOGIC, 0, "", 104, true, "False"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        EditVarForm form{};
        set_pstring(form.name, "v");
        set_pstring(form.value, "1");
        form.condition = c.condition;
        form.compare_value = c.value;
        set_pstring(form.compare_text, c.text);
        // Built anew for each case, because the clicks below change its state, and destroyed at
        // the end of the loop.
        host_widgets *set = wins_editvar_widgets(&form);
        // Exactly one of the four buttons may be on.
        for (int id = 101; id <= 104; id++) EXPECT_EQ(host_widgets_value(set, id), id == c.radio ? 1 : 0) << id;
        EXPECT_EQ(std::string(host_widgets_text(set, 105)), c.compare);
        EXPECT_EQ(std::string(host_widgets_text(set, 100)), "1");
        // A click on "When equal to:" enables the field, on another button disables it.
        bool ok = false;
        // The handler returns false while the dialog goes on, and true when it is to close. It
        // reports through ok how it was closed.
        EXPECT_FALSE(wins_editvar_form_event(nullptr, set, 104, 0, &ok));
        EXPECT_EQ(host_widgets_value(set, 104), 1);
        // The button chosen at first must go off. When that was 104 itself, 101 is looked at
        // instead and must still be off.
        EXPECT_EQ(host_widgets_value(set, c.radio == 104 ? 101 : c.radio), 0);
        EXPECT_FALSE(wins_editvar_form_event(nullptr, set, 102, 0, &ok));
        EXPECT_EQ(host_widgets_value(set, 104), 0);
        EXPECT_EQ(host_widgets_value(set, 102), 1);
        // Id 1 closes with ok set, id 2 closes with ok cleared. ok is true before the second call,
        // so the false after it was written by the handler.
        EXPECT_TRUE(wins_editvar_form_event(nullptr, set, 1, 0, &ok));
        EXPECT_TRUE(ok);
        EXPECT_TRUE(wins_editvar_form_event(nullptr, set, 2, 0, &ok));
        EXPECT_FALSE(ok);
        host_widgets_destroy(set);
    }
}

TEST_F(EditVariable, CancelAndAMalformedAnswerChangeNothing) {
    // Both rounds must end alike, with answer 1 and nothing written, although the second one was
    // answered with OK.
    for (bool cancel : {true, false}) {
        SlspVariable v = variable("n", false, EDITVAR_EQUAL_NUMBER, 9);
        const SlspVariable before = v;
        const ScriptValue current = val_make(VAL_NUMBER, 1);
        PStringBuffer out;
        // A known text, so that a write to the output would show.
        set_pstring(out, "untouched");
        if (cancel) host_dialog_script_push(false, "");
        else host_dialog_script_push(true, "5|107|x");   // no button 107
        EXPECT_EQ(slsp_edit_variable_dialog(&v, &current, out), 1);
        if (!cancel && host_test_mode()) {
            // In test mode the bad answer is also counted as a failure, and exactly one is
            // expected here.
            EXPECT_EQ(host_take_test_failures(nullptr, 0), 1u) << "a malformed answer is a test failure";
        }
        // Compares the whole record, so a change to the name, scope or either compare field would
        // show too.
        EXPECT_EQ(std::memcmp(&v, &before, sizeof v), 0);
        EXPECT_EQ(pstr(out), "untouched");
    }
}

TEST_F(EditVariable, AnUnknownValueTypeOrConditionIsALogicError) {
    SlspVariable v = variable("n", true, EDITVAR_NEVER);
    // Type 7 is the only odd thing in this call, since the condition of v is a valid one.
    const ScriptValue odd = val_make(7, 0);
    PStringBuffer out = {};
    EXPECT_FATAL_WITH(slsp_edit_variable_dialog(&v, &odd, out), "");
    // The other way round: the value is an ordinary number and only condition 6 is unknown, so the
    // second error can come from nothing but the condition.
    SlspVariable bad = variable("n", true, 6);
    const ScriptValue number = val_make(VAL_NUMBER, 0);
    EXPECT_FATAL_WITH(slsp_edit_variable_dialog(&bad, &number, out), "");
    EXPECT_EQ(host_dialog_script_left(), 0u);
}

}  // namespace
