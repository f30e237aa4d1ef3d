// The file chooser in a temporary folder: what it lists for a filter, going
// into folders and up, names typed and clicked, a typed pattern, and what
// open and save make of missing and existing files.
#include "host/filechooser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FileChooserTest : public ::testing::Test {
  protected:
    // Builds a small tree in a folder of its own. sub and Docs appear as parents of their files;
    // empty has no file and is made separately.
    void SetUp() override {
        char tmpl[] = "/tmp/chooser-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        // The endings differ in case to test the filter, and .hidden.boot matches *.boot but is
        // expected in none of the listings.
        for (const char *f : {"b.boot", "A.BOOT", "notes.txt", "c.Boot", ".hidden.boot", "sub/inner.boot",
                              "Docs/readme.txt"})
            touch(root + "/" + f);
        fs::create_directories(root + "/empty");
    }
    void TearDown() override { fs::remove_all(root); }
    static void touch(const std::string &path) {
        fs::create_directories(fs::path(path).parent_path());
        FILE *f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // Folders are put in brackets, so one comparison checks names, kinds and order together.
    static std::vector<std::string> listing(const host_file_chooser *fc) {
        std::vector<std::string> out;
        for (int i = 0; i < host_file_chooser_count(fc); ++i) {
            bool folder = false;
            const char *name = host_file_chooser_entry(fc, i, &folder);
            out.push_back(folder ? std::string("[") + name + "]" : name);
        }
        return out;
    }
    // The match is exact, case included, and -1 means the name is not listed.
    static int index_of(const host_file_chooser *fc, const std::string &name) {
        for (int i = 0; i < host_file_chooser_count(fc); ++i)
            if (name == host_file_chooser_entry(fc, i, nullptr)) return i;
        return -1;
    }
    using V = std::vector<std::string>;
    std::string root;
};

TEST_F(FileChooserTest, TheListingHasFoldersThenMatchingFilesSortedWithoutCase) {
    struct Case {
        const char *filter;
        V want;
    };
    // Patterns stand in the parentheses, split by semicolons, and match without regard to case. A
    // filter with no pattern lists the same as *.*, and folders stay whatever the filter says.
    const Case cases[] = {
        {"'boot' files (*.boot)", {"[..]", "[Docs]", "[empty]", "[sub]", "A.BOOT", "b.boot", "c.Boot"}},
        {"Text files (*.txt)", {"[..]", "[Docs]", "[empty]", "[sub]", "notes.txt"}},
        {"Image files (*.txt;*.BOOT)",
         {"[..]", "[Docs]", "[empty]", "[sub]", "A.BOOT", "b.boot", "c.Boot", "notes.txt"}},
        {"All files (*.*)", {"[..]", "[Docs]", "[empty]", "[sub]", "A.BOOT", "b.boot", "c.Boot", "notes.txt"}},
        {"no pattern at all", {"[..]", "[Docs]", "[empty]", "[sub]", "A.BOOT", "b.boot", "c.Boot", "notes.txt"}},
    };
    for (const Case &c : cases) {
        host_file_chooser *fc = host_file_chooser_create(false, c.filter, root.c_str());
        EXPECT_EQ(host_file_chooser_folder(fc), root);
        EXPECT_EQ(listing(fc), c.want) << c.filter;
        host_file_chooser_destroy(fc);
    }
}

TEST_F(FileChooserTest, OpeningWalksIntoFoldersAndChoosesAnExistingFile) {
    host_file_chooser *fc = host_file_chooser_create(false, "(*.boot)", root.c_str());
    std::string path;
    // STAY means nothing has been chosen yet: the chooser moved into the folder and goes on.
    EXPECT_EQ(host_file_chooser_open_entry(fc, index_of(fc, "sub"), &path), HOST_CHOOSER_STAY);
    EXPECT_EQ(host_file_chooser_folder(fc), root + "/sub");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(listing(fc), (V{"[..]", "inner.boot"}));
    EXPECT_EQ(host_file_chooser_open_entry(fc, 0, &path), HOST_CHOOSER_STAY);   // ".."
    EXPECT_EQ(host_file_chooser_folder(fc), root);
    // A click puts a file's name in the field; a folder's does not.
    host_file_chooser_select(fc, index_of(fc, "c.Boot"));
    EXPECT_STREQ(host_file_chooser_name(fc), "c.Boot");
    host_file_chooser_select(fc, index_of(fc, "Docs"));
    EXPECT_STREQ(host_file_chooser_name(fc), "c.Boot");
    // Accept goes by the name field, not by the selection: Docs is selected, but the field still
    // says c.Boot.
    EXPECT_EQ(host_file_chooser_accept(fc, &path), HOST_CHOOSER_CHOSEN);
    EXPECT_EQ(path, root + "/c.Boot");
    // Opening a file's entry chooses it directly, whatever name is in the field.
    EXPECT_EQ(host_file_chooser_open_entry(fc, index_of(fc, "b.boot"), &path), HOST_CHOOSER_CHOSEN);
    EXPECT_EQ(path, root + "/b.boot");
    host_file_chooser_destroy(fc);
}

TEST_F(FileChooserTest, TypedNamesFoldersPatternsAndMissingFiles) {
    // The slash at the end of the starting folder is dropped, as the folder checks below compare
    // with plain root.
    host_file_chooser *fc = host_file_chooser_create(false, "(*.boot)", (root + "/").c_str());
    std::string path = "untouched";
    // The rows run in order on one chooser, so a folder entered in one row is where the next
    // begins: after "Docs", "../A.BOOT" is found from there, and choosing it leaves the folder at
    // Docs.
    struct Case {
        const char *typed;
        host_file_chooser_step step;
        std::string folder_after;   // relative to root
        std::string path;           // when chosen
    };
    // Blanks around a name are ignored, and a blank name does nothing. A missing folder is told
    // apart from a missing file. README.TXT is chosen under a *.boot filter: the filter narrows
    // the listing, not what may be typed.
    const Case cases[] = {
        {"", HOST_CHOOSER_STAY, "", ""},
        {"   ", HOST_CHOOSER_STAY, "", ""},
        {"missing.boot", HOST_CHOOSER_NOT_FOUND, "", ""},
        {"nofolder/x.boot", HOST_CHOOSER_NO_FOLDER, "", ""},
        {"sub/inner.boot", HOST_CHOOSER_CHOSEN, "", "/sub/inner.boot"},
        {"Docs", HOST_CHOOSER_STAY, "/Docs", ""},
        {"../A.BOOT", HOST_CHOOSER_CHOSEN, "/Docs", "/A.BOOT"},
        {"..", HOST_CHOOSER_STAY, "", ""},
        {" b.boot ", HOST_CHOOSER_CHOSEN, "", "/b.boot"},
        // Typed in another case: the entry as it is named.
        {"B.BOOT", HOST_CHOOSER_CHOSEN, "", "/b.boot"},
        {"SUB/Inner.Boot", HOST_CHOOSER_CHOSEN, "", "/sub/inner.boot"},
        {"docs", HOST_CHOOSER_STAY, "/Docs", ""},
        {"README.TXT", HOST_CHOOSER_CHOSEN, "/Docs", "/Docs/readme.txt"},
        {"../a.boot", HOST_CHOOSER_CHOSEN, "/Docs", "/A.BOOT"},
        {"../SUB/missing.boot", HOST_CHOOSER_NOT_FOUND, "/Docs", ""},
        {"..", HOST_CHOOSER_STAY, "", ""},
    };
    for (const Case &c : cases) {
        host_file_chooser_set_name(fc, c.typed);
        // Emptied per row, so a path left from the row before cannot pass for this one's.
        path.clear();
        EXPECT_EQ(host_file_chooser_accept(fc, &path), c.step) << "'" << c.typed << "'";
        EXPECT_EQ(host_file_chooser_folder(fc), root + c.folder_after) << "'" << c.typed << "'";
        if (c.step == HOST_CHOOSER_CHOSEN) { EXPECT_EQ(path, root + c.path) << "'" << c.typed << "'"; }
    }
    // A typed pattern becomes the filter.
    host_file_chooser_set_name(fc, "*.txt");
    EXPECT_EQ(host_file_chooser_accept(fc, &path), HOST_CHOOSER_STAY);
    // The last row went back up, so this is the listing of root under the new filter.
    EXPECT_EQ(listing(fc), (V{"[..]", "[Docs]", "[empty]", "[sub]", "notes.txt"}));
    host_file_chooser_up(fc);
    EXPECT_EQ(host_file_chooser_folder(fc), fs::path(root).parent_path().string());
    host_file_chooser_destroy(fc);
}

TEST_F(FileChooserTest, SavingAsksBeforeReplacingAndStartsFromTheProposedName) {
    // The proposed path is split: its folder becomes the current one and its last part the name in
    // the field.
    host_file_chooser *fc = host_file_chooser_create(true, "'save' files (*.save)", (root + "/Game 1.save").c_str());
    EXPECT_EQ(host_file_chooser_folder(fc), root);
    EXPECT_STREQ(host_file_chooser_name(fc), "Game 1.save");
    std::string path;
    // A missing file is fine for saving and chosen at once, where opening would answer NOT_FOUND.
    EXPECT_EQ(host_file_chooser_accept(fc, &path), HOST_CHOOSER_CHOSEN);
    EXPECT_EQ(path, root + "/Game 1.save");
    host_file_chooser_set_name(fc, "notes.txt");
    EXPECT_EQ(host_file_chooser_accept(fc, &path), HOST_CHOOSER_ASK_REPLACE);
    // The path is already filled in with ASK_REPLACE, so the caller can name the file in its
    // question.
    EXPECT_EQ(path, root + "/notes.txt");
    // The same file typed in another case is replaced, not written beside it;
    // a new name in a folder typed in another case goes into that folder.
    host_file_chooser_set_name(fc, "NOTES.TXT");
    EXPECT_EQ(host_file_chooser_accept(fc, &path), HOST_CHOOSER_ASK_REPLACE);
    EXPECT_EQ(path, root + "/notes.txt");
    host_file_chooser_set_name(fc, "DOCS/New.save");
    EXPECT_EQ(host_file_chooser_accept(fc, &path), HOST_CHOOSER_CHOSEN);
    // DOCS takes the name of the existing folder, while New.save matches nothing there and stays
    // as typed.
    EXPECT_EQ(path, root + "/Docs/New.save");
    host_file_chooser_destroy(fc);
    // A proposed file in a folder that is gone: the current folder, the name kept.
    fc = host_file_chooser_create(true, "(*.save)", (root + "/gone/x.save").c_str());
    EXPECT_EQ(host_file_chooser_folder(fc), fs::current_path().string());
    EXPECT_STREQ(host_file_chooser_name(fc), "x.save");
    host_file_chooser_destroy(fc);
}

TEST_F(FileChooserTest, TheRootHasNoParentEntry) {
    host_file_chooser *fc = host_file_chooser_create(false, "(*.*)", "/");
    EXPECT_STREQ(host_file_chooser_folder(fc), "/");
    bool folder = false;
    // Without an entry 0 the next check would compare a null with ".." and pass without testing
    // anything.
    ASSERT_GT(host_file_chooser_count(fc), 0);
    EXPECT_STRNE(host_file_chooser_entry(fc, 0, &folder), "..");
    host_file_chooser_up(fc);
    EXPECT_STREQ(host_file_chooser_folder(fc), "/");
    // The count itself is one past the last index, and such an index gives null.
    EXPECT_EQ(host_file_chooser_entry(fc, host_file_chooser_count(fc), nullptr), nullptr);
    host_file_chooser_destroy(fc);
}

} // namespace
