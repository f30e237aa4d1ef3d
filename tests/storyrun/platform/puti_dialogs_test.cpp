// File dialogs with scripted answers: filters, the normalising rules, the
// folder remembered per type, the open dialog's checks; TEXTDLG OK and Cancel.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/box.h"
#include "host/dialog.h"
#include "host/host.h"
#include "host/log.h"
#include "host/strtab.h"
#include "platform/puti_dialogs.h"
#include "platform/puti_prefs.h"
#include "pstring.h"

namespace {

// The first character sits in the highest byte, so the 0x53 in front is the S of SAVE.
constexpr FourCharCode k_save = 0x53415645;   // 'SAVE'
constexpr FourCharCode k_boot = 0x424F4F54;   // 'BOOT'
// A code that starts with three exclamation marks picks a dialog filter, not a file type: this one
// expects no extension, while the code ending in T expects txt.
constexpr FourCharCode k_image = 0x21212149;  // '!!!I'

// Returns the newest log entry. The zeroed buffer makes an empty log come back as an empty string.
std::string last_log() {
    char line[4096] = {};
    size_t n = host_log_count();
    if (n) host_log_entry(n - 1, line, sizeof line);
    return line;
}

TEST(FileDialogs, FiltersAndExpectedExtensions) {
    // One exclamation mark parts the shown description from the pattern, and two close the string.
    // The extension is the type in lower case.
    EXPECT_EQ(puti_file_filter(k_save), "'save' files (*.save)!*.save!!");
    EXPECT_EQ(puti_expected_extension(k_save), "save") << "as the filter shows it";
    // The trailing space that pads the type to four characters is dropped, so 'TXT ' gives txt and
    // not "txt ".
    EXPECT_EQ(puti_file_filter(0x54585420), "'txt' files (*.txt)!*.txt!!");   // 'TXT '
    EXPECT_EQ(puti_expected_extension(k_image), "");
    EXPECT_EQ(puti_expected_extension(0), "");
    EXPECT_EQ(puti_expected_extension(0x21212154), "txt");
}

TEST(FileDialogs, NormalisingTheChosenName) {
    struct Case {
        const char *chosen, *expected, *out;   // out null: refused
    };
    // The expected extension is added, not swapped in, so "Game 2.txt" becomes "Game 2.txt.save";
    // one already there matches in any case and keeps its spelling. Spaces around the name and
    // before the extension go, but a trailing dot stays, giving "trail..save". With no expected
    // extension the name is left as it is. A question mark or a path without a folder is refused.
    const Case cases[] = {
        {"/g/Game 2.txt", "save", "/g/Game 2.txt.save"},
        {"/g/Game 3.SaVe", "save", "/g/Game 3.SaVe"},
        {"/g/Game 1", "save", "/g/Game 1.save"},
        {"/g/  Lead .save  ", "save", "/g/Lead.save"},
        {"/g/trail.", "save", "/g/trail..save"},
        {"/g/pic.bmp", "", "/g/pic.bmp"},
        {"/g/what?.save", "save", nullptr},
        {"nofolder.save", "save", nullptr},
    };
    for (const Case &c : cases) {
        std::string out;
        const bool ok = puti_normalize_chosen_name(c.chosen, c.expected, &out);
        EXPECT_EQ(ok, c.out != nullptr) << c.chosen;
        // The output is compared only for accepted names, so nothing is fixed about what a refusal
        // leaves in it.
        if (c.out) { EXPECT_EQ(out, c.out) << c.chosen; }
    }
}

TEST(FileDialogs, SaveOffersTheTypedNameAndRemembersTheFolderPerType) {
    host_log_clear();
    // Answers are queued before the call that opens the dialog, one for each time a dialog
    // appears.
    host_dialog_script_push(true, "/games/saves/Game 2.txt");
    // The name goes in as the proposal and comes back as the chosen file name, with the extension
    // added.
    PStr name("Game 1");
    PStringBuffer out;
    ASSERT_TRUE(wins_ask_save_file(out, name, k_save));
    EXPECT_EQ(name.str(), "Game 2.txt.save");
    // The result is a Pascal string with its length in byte 0 and its text from byte 1. Slashes
    // turn into colons below Root, so /games/saves/ becomes Root:games:saves:.
    EXPECT_EQ(PStr(std::string(reinterpret_cast<char *>(out + 1), out[0])).str(), "Root:games:saves:Game 2.txt.save");
    EXPECT_NE(last_log().find("dialog\tsave\t"), std::string::npos);
    // A cancelled dialog answers false.
    host_dialog_script_push(false, "");
    EXPECT_FALSE(wins_ask_save_file(out, name, k_save));
}

TEST(FileDialogs, WithNoFolderChosenForItsTypeTheDialogOpensInTheTitlesFolder) {
    // A type never chosen before ('SAV2'): the title's folder, with the
    // proposed name and the extension as the filter shows it.
    constexpr FourCharCode k_fresh = 0x53415632;
    const uint8_t none[256] = {};
    // The key is "filepath." followed by the type. Blanking this entry keeps a folder stored
    // earlier from taking the place of the title's folder.
    puti_set_pref_data(nullptr, PStr("filepath.SAV2"), none, sizeof none);   // no folder remembered
    // This setting outlives the call, which is why the test ends by setting it to an empty string
    // again.
    puti_set_dialog_title_folder("/games/quest/");
    host_log_clear();
    host_dialog_script_push(false, "");
    PStr name("savegame");
    PStringBuffer out;
    EXPECT_FALSE(wins_ask_save_file(out, name, k_fresh));
    // The tab-separated fields are the kind of dialog, the caption, the filter's description, the
    // outcome, where the answer came from and the proposed path.
    EXPECT_EQ(last_log(), "dialog\tsave\t" + std::string(host_strtab_caption()) +
                              "\t'sav2' files (*.sav2)\tcancel\tscripted\t/games/quest/savegame.sav2");
    // An answer relative to the working folder names the file there.
    host_dialog_script_push(true, "./mine");
    ASSERT_TRUE(wins_ask_save_file(out, name, k_fresh));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Builds the expected folder from the working directory in the colon form: /home/me gives
    // Root:home:me.
    std::string folder = "Root";
    for (const char *p = cwd; *p; ++p) folder += *p == '/' ? ':' : *p;
    const std::string chosen(reinterpret_cast<char *>(out + 1), out[0]);
    EXPECT_EQ(chosen.rfind(folder + ":", 0), 0u) << chosen;
    // Ten characters are the length of ":mine.sav2", so this checks the file name together with
    // the separator before it.
    EXPECT_EQ(chosen.substr(chosen.size() - 10), ":mine.sav2") << chosen;
    puti_set_dialog_title_folder("");
}

TEST(FileDialogs, OpenChecksTheFileAndOffersToMakeItWritable) {
    const char *dir = std::getenv("STORY_BINARY_DIR");
    const std::string base = std::string(dir ? dir : "/tmp") + "/dialog-open";
    // The result is not looked at, so a folder left by an earlier run will do.
    mkdir(base.c_str(), 0755);
    const std::string file = base + "/Title.boot";
    FILE *f = std::fopen(file.c_str(), "w");
    std::fputs("x", f);
    std::fclose(f);
    // Without write permission for its owner, the file makes the dialog ask its read-only
    // question.
    chmod(file.c_str(), 0444);
    host_log_clear();
    // First a name without the extension that names no file (the
    // normalised name, Other.boot, does not exist): the note, then the
    // dialog again; then the real file.
    host_dialog_script_push(true, (base + "/Other").c_str());
    host_dialog_script_push(true, file.c_str());
    // Box answers are used in the order the boxes appear: OK closes the note about the extension,
    // then Yes agrees to make the file writable.
    host_box_script_push(HOST_ANSWER_OK);
    host_box_script_push(HOST_ANSWER_YES);
    PStringBuffer out, name;
    ASSERT_TRUE(wins_ask_open_file(out, name, k_boot, true));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), "Title.boot");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR) << "made writable";
    bool saw_note = false, saw_question = false;
    // Both messages come before the end of the log, so the whole log is searched and not just its
    // last entry.
    for (size_t i = 0; i < host_log_count(); ++i) {
        char line[4096];
        host_log_entry(i, line, sizeof line);
        std::string s(line);
        // A phrase broken by a backslash in the log line still matches once the backslash is a
        // space.
        for (char &c : s)
            if (c == '\\') c = ' ';
        if (s.find("does not have the correct") != std::string::npos) saw_note = true;
        if (s.find("read-only") != std::string::npos) saw_question = true;
    }
    EXPECT_TRUE(saw_note);
    EXPECT_TRUE(saw_question);
    std::remove(file.c_str());
}

TEST(TextDialog, OkCancelAndEmpty) {
    PStr answer("initial");
    // The scripted answer is UTF-8, where c3 a9 is an accented e. The program's text has one byte
    // for it, 0x8E in Mac Roman.
    host_dialog_script_push(true, "typed \xc3\xa9");
    EXPECT_TRUE(puti_ask_text(PStr("Your name?"), answer));
    EXPECT_EQ(answer.str(), "typed \x8e");
    host_dialog_script_push(false, "");
    EXPECT_FALSE(puti_ask_text(PStr("Your name?"), answer));
    EXPECT_EQ(answer.str(), "typed \x8e") << "Cancel leaves the answer";
    host_dialog_script_push(true, "");
    EXPECT_FALSE(puti_ask_text(PStr("Your name?"), answer)) << "an emptied field is not OK";
    EXPECT_NE(last_log().find("dialog\ttext\t"), std::string::npos);
}

TEST(TextDialog, WithNoAnswerLeftItIsCancelledAndCounted) {
    PStr answer("keep");
    // No answer was queued, so the dialog acts as if cancelled: it returns false and leaves the
    // text alone. It also counts as one test failure, which is collected below.
    EXPECT_FALSE(puti_ask_text(PStr("Q"), answer));
    EXPECT_EQ(answer.str(), "keep");
    EXPECT_NE(last_log().find("unanswered"), std::string::npos);
    EXPECT_EQ(host_take_test_failures(nullptr, 0), 1u);
}

} // namespace
