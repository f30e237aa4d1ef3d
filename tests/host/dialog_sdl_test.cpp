// The dialogs we draw, on a real (virtual-framebuffer) display: the text
// question and the file chooser take typed text and keys from an input
// script, as a user's would reach them, and end with what was chosen; Esc,
// the close box and a form's own buttons end them too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/dialog.h"
#include "host/host.h"
#include "host/input.h"
#include "host/log.h"
#include "host/widgets.h"
#include "host/window.h"

namespace {

namespace fs = std::filesystem;

class DrawnDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        host_init_options o = {"dialogs", "Storyloom 5.0", HOST_CHARSET_MAC_ROMAN};
        ASSERT_EQ(host_init(&o), 0);
    }
    void SetUp() override {
        // These tests need a display, so a headless run stops here before a dialog opens.
        ASSERT_FALSE(host_is_headless());
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X characters.
        char tmpl[] = "/tmp/drawn-dialog-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root + "/sub");
        for (const char *f : {"b.boot", "sub/inner.boot"}) std::fclose(std::fopen((root + "/" + f).c_str(), "w"));
    }
    void TearDown() override {
        fs::remove_all(root);
        EXPECT_EQ(host_window_count(), 0) << "the dialog's window is gone";
    }
    // Script times count from the dialog window's creation.
    static void script(const char *text) { ASSERT_EQ(host_input_load_script_text(text), 0); }
    std::string root;
};

TEST_F(DrawnDialogTest, TheTextQuestionTakesTypedTextAndEnter) {
    script("wait 300\ntype Zo\xC3\xA9\nkey press RETURN\n");
    host_dialog_spec spec{HOST_DIALOG_TEXT, "Storyloom 5.0", "Your name?", "Player 1", nullptr, nullptr};
    std::string answer;
    EXPECT_TRUE(host_dialog_run(&spec, &answer));
    // The host is set to Mac Roman, yet typed text comes back in UTF-8.
    EXPECT_EQ(answer, "Zo\xC3\xA9") << "the typed text replaced the selected initial one";
    char line[512];
    // The dialog's line is the newest entry, hence count - 1. Its last field is "user", as the
    // answer came through the window and not from the queue of scripted answers.
    ASSERT_TRUE(host_log_entry(host_log_count() - 1, line, sizeof line));
    EXPECT_EQ(std::string(line), "dialog\ttext\tStoryloom 5.0\tYour name?\tok:Zo\xC3\xA9\tuser");
}

TEST_F(DrawnDialogTest, EscapeAndTheCloseBoxCancel) {
    host_dialog_spec spec{HOST_DIALOG_TEXT, "Storyloom 5.0", "Your name?", "Player 1", nullptr, nullptr};
    // A value set beforehand shows that cancelling leaves the caller's string alone, even after
    // text was typed.
    std::string answer = "kept";
    script("wait 300\ntype Someone\nkey press ESCAPE\n");
    EXPECT_FALSE(host_dialog_run(&spec, &answer));
    EXPECT_EQ(answer, "kept");
    script("wait 300\nclose\n");
    EXPECT_FALSE(host_dialog_run(&spec, &answer));
}

TEST_F(DrawnDialogTest, TheOpenDialogEntersATypedFolderAndChoosesATypedFile) {
    // The first Return enters the folder and leaves the dialog open, so the second name is looked
    // up inside sub.
    script("wait 300\ntype sub\nkey press RETURN\nwait 100\ntype inner.boot\nkey press RETURN\n");
    host_dialog_spec spec{HOST_DIALOG_OPEN_FILE, "Storyloom 5.0", "'boot' files (*.boot)", root.c_str(), nullptr,
                          nullptr};
    std::string path;
    EXPECT_TRUE(host_dialog_run(&spec, &path));
    EXPECT_EQ(path, root + "/sub/inner.boot");
}

TEST_F(DrawnDialogTest, TheSaveDialogOffersTheProposedName) {
    script("wait 300\nkey press RETURN\n");
    // No such file exists, so one Return is enough and no question about replacing comes up.
    const std::string proposed = root + "/Game 1.save";
    host_dialog_spec spec{HOST_DIALOG_SAVE_FILE, "Storyloom 5.0", "'save' files (*.save)", proposed.c_str(), nullptr,
                          nullptr};
    std::string path;
    EXPECT_TRUE(host_dialog_run(&spec, &path));
    EXPECT_EQ(path, proposed);
}

struct Pressed {
    int id = 0;
};

// Returning true ends the dialog and ok becomes its result; an event without a pressed button has
// id 0 and keeps it running. Button 7 ends it with true, button 8 with false.
bool form_event(void *data, host_widgets *, int pressed, int, bool *ok) {
    if (!pressed) return false;
    static_cast<Pressed *>(data)->id = pressed;
    *ok = pressed == 7;
    return true;
}

TEST_F(DrawnDialogTest, AFormEndsWithTheButtonClicked) {
    host_widgets *set = host_widgets_create(HOST_COLOUR_FACE);
    host_widget_spec ok{HOST_WIDGET_BUTTON, 7, {20, 20, 80, 24}, "OK", {}, HOST_COLOUR_TEXT, HOST_WIDGET_DEFAULT};
    host_widget_spec no{HOST_WIDGET_BUTTON, 8, {120, 20, 80, 24}, "No", {}, HOST_COLOUR_TEXT, 0};
    host_widgets_add(set, &ok);
    host_widgets_add(set, &no);
    Pressed pressed;
    // The form holds plain pointers to the widgets and to pressed, so both must outlive the runs.
    // The same set serves two dialogs, and the test destroys it at the end.
    host_dialog_form form{220, 70, set, form_event, &pressed};
    host_dialog_spec spec{HOST_DIALOG_FORM, "Form", "", "", &form, nullptr};
    // The buttons cover x from 20 to 100 and from 120 to 200, y from 20 to 44, so (150, 30) hits
    // No and (50, 30) hits OK.
    script("wait 300\nmouse click left 150 30\n");
    std::string answer;
    EXPECT_FALSE(host_dialog_run(&spec, &answer));
    EXPECT_EQ(pressed.id, 8);
    script("wait 300\nmouse click left 50 30\n");
    EXPECT_TRUE(host_dialog_run(&spec, &answer));
    EXPECT_EQ(pressed.id, 7);
    host_widgets_destroy(set);
}

} // namespace
