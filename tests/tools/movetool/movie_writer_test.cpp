// The movie writer: the records a description lays out (ids after each
// header, names in Mac OS Roman, relative ids), the descriptions it refuses
// with their line, and movetool as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/bytes.h"
#include "movie_writer.h"
#include "platform/mem.h"
#include "platform/rsrc.h"

namespace {

namespace fs = std::filesystem;

// Builds descriptions in memory and keeps the outcome in res and error, which the test bodies then
// read. The loaders are left empty, so the descriptions use solid pictures and tones, which need
// no files. The memory zones are set up once for the suite, before any test copies a record into a
// handle. Each test gets its own fixture object, but several builds within one test share res and
// error, so these must be read before the next build.
class MovieWriter : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mem_init_zones(); }
    std::vector<std::vector<uint8_t>> res;
    std::string error;
    bool build(const std::string &text) { return movie_build("d.txt", text, MovieLoaders{}, &res, &error); }
};

// A name is stored as a length byte at the given offset followed by that many characters, with no
// terminator.
std::string name_at(const std::vector<uint8_t> &r, size_t at) {
    return std::string(reinterpret_cast<const char *>(r.data() + at + 1), r[at]);
}
std::string tag_of(const std::vector<uint8_t> &r) {
    // The tag is a little-endian number whose high byte is its first letter: 0x4D484544 gives
    // "MHED", though its bytes lie in the record as D, E, H, M.
    const uint32_t t = le_load_u32(r.data() + 4);
    return std::string{char(t >> 24), char(t >> 16), char(t >> 8), char(t)};
}

TEST_F(MovieWriter, SectionsAreLaidOutAfterTheirHeaders) {
    ASSERT_TRUE(build("section one\n  rect 0 0 6 10\n  next two\n  cue hi tone 440 20 jump b\n"
                      "  frame a\n    picture solid 112233\n    action next\n"
                      "  frame b\n    builtin\n"
                      "section two\n  rect 0 0 6 10\n  music order 1\n  theme t tone 220 20\n"
                      "  frame c\n    picture solid 000000\n    time 7\n    transition 18\n    action return\n"))
        << error;
    std::vector<std::string> tags;
    for (const auto &r : res) tags.push_back(tag_of(r));
    // Header, cues, music, triggers, frame a's record and picture, the cue's
    // sound; then the second section.
    EXPECT_EQ(tags, (std::vector<std::string>{"MHED", "MSND", "MTHM", "MTRG", "MFRM", "STEP", "SOUN", "MHED", "MSND",
                                              "MTHM", "MTRG", "MFRM", "STEP", "SOUN"}));
    // The first section fills records 0 to 6, so the next header is record 7. Frame entries start
    // at byte 124 and are 46 bytes apart, which puts frame b at 170. A name at offset 30 has 16
    // bytes there, a length byte and 15 characters.
    const std::vector<uint8_t> &h = res[0];
    EXPECT_EQ(le_load_i32(h.data() + 44), 7) << "the next header's absolute id";
    EXPECT_EQ(le_load_i32(h.data() + 120), 2);
    EXPECT_EQ(le_load_i32(h.data() + 124 + 4), 0);
    EXPECT_EQ(le_load_i32(h.data() + 124 + 20), 4) << "frame a's record, relative";
    EXPECT_EQ(le_load_i32(h.data() + 124 + 16), 5) << "frame a's picture, relative";
    EXPECT_EQ(le_load_i32(h.data() + 170 + 4), 8) << "frame b is built in";
    EXPECT_EQ(name_at(h, 170 + 30), "b");
    // The sound is record 6 and its header record 0, so relative and absolute ids agree here; only
    // the second section can tell them apart.
    EXPECT_EQ(le_load_i32(res[1].data() + 32 + 10), 6) << "the cue's sound, relative";
    EXPECT_EQ(name_at(res[1], 32 + 32), "b");
    // Nothing follows the second section, so its link to a next header is 0.
    EXPECT_EQ(le_load_i32(res[7].data() + 44), 0);
    EXPECT_EQ(le_load_i16(res[11].data() + 24), 5);
    EXPECT_EQ(le_load_i32(res[11].data() + 26), 7);
    EXPECT_EQ(le_load_i16(res[11].data() + 36), 18);
    // The sound is record 13 and its section's header record 7, hence 13 - 7 = 6.
    EXPECT_EQ(le_load_i32(res[9].data() + 550 + 12), 6) << "the theme's sound, relative to its header";
    // Every record passes the check of its kind.
    for (const auto &r : res) {
        // The checks work on handles, so the record's bytes are copied into one and unlocked
        // before its tag selects the check.
        MemHandle m = mem_new_handle(static_cast<int32_t>(r.size()));
        std::memcpy(mem_lock_handle(m), r.data(), r.size());
        mem_unlock_handle(m);
        const std::string t = tag_of(r);
        if (t == "MHED") { EXPECT_EQ(rsrc_check_mhed(m, 0), 0); }
        if (t == "MFRM") { EXPECT_EQ(rsrc_check_mfrm(m, 0), 0); }
        if (t == "MSND") { EXPECT_EQ(rsrc_check_msnd(m, 0), 0); }
        if (t == "MTHM") { EXPECT_EQ(rsrc_check_mthm(m, 0), 0); }
        if (t == "MTRG") { EXPECT_EQ(rsrc_check_mtrg(m, 0), 0); }
        mem_dispose_handle(m);
    }
}

TEST_F(MovieWriter, NamesAreMacRomanOfAtMost15Characters) {
    // The accented letter is two bytes in UTF-8 but the single byte 8E in Mac OS Roman, so the
    // stored length is 4, not 5.
    ASSERT_TRUE(build("section s\n  rect 0 0 6 10\n  frame caf\xc3\xa9\n    picture solid 000000\n")) << error;
    EXPECT_EQ(name_at(res[0], 124 + 30), "caf\x8e");
    // These are 16 letters, one more than a name may have.
    EXPECT_FALSE(build("section s\n  rect 0 0 6 10\n  frame abcdefghijklmnop\n    picture solid 000000\n"));
    EXPECT_EQ(error, "d.txt:3: a frame name is longer than 15 characters: abcdefghijklmnop");
}

TEST_F(MovieWriter, RefusedDescriptionsNameTheirLine) {
    // The line in a message depends on what is refused. A bad value names its own line, and a rule
    // about a whole frame names the line that opens the frame. What concerns the section as a
    // whole, such as a missing rect, an unknown next section or a play order beyond its themes,
    // names the section's line. The rect 0 0 6 11 is 11 wide and so odd, where 0 0 6 10 passes.
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"frame a\n", "d.txt:1: the description starts with 'section NAME'"},
        {"section s\n  frame a\n", "d.txt:1: the section has no rect"},
        {"section s\n  rect 0 0 6 10\n", "d.txt:1: the section has no frame"},
        {"section s\n  rect 0 0 6 11\n  frame a\n    picture solid 000000\n",
         "d.txt:4: solid: a picture's width must be even"},
        {"section s\n  rect 0 0 6 10\n  frame a\n    picture solid 000000 delta\n",
         "d.txt:3: a section's first picture is coded whole, never as a delta"},
        {"section s\n  rect 0 0 6 10\n  frame a\n    read-ahead 0 1\n  frame b\n    builtin\n",
         "d.txt:5: a built-in frame inside the read-ahead range of a"},
        {"section s\n  rect 0 0 6 10\n  flags loud\n", "d.txt:3: unknown flag 'loud'"},
        {"section s\n  rect 0 0 6 10\n  next t\n  frame a\n", "d.txt:1: no section named t"},
        {"section s\n  rect 0 0 6 10\n  music order 2\n  theme a tone 220 20\n  frame a\n",
         "d.txt:1: the play order names theme 2 of 1"},
        {"section s\n  rect 0 0 6 10\n  music ring order 1\n  theme a tone 220 20\n  frame a\n",
         "d.txt:1: ring music needs 48 themes and a play order of 48"},
        {"section s\n  rect 0 0 6 10\n  frame a\n    action jump\n",
         "d.txt:4: unknown action 'jump' (end, goto, switch, call, return, next, previous)"},
        {"section s\n  rect 0 0 6 10\n  frame a\n    change 0 0 2 2\n", "d.txt:3: a frame that changes an area needs a picture"},
        {"section s\n  rect 0 0 6 10\n  frame a\n    picture b.png\n", "d.txt:4: pictures from files are not read here: b.png"},
        {"section s\n  rect 0 0 6 10\n  frame a\n    time -1\n",
         "d.txt:4: a frame time must be a whole number in 0..2147483647: -1"},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(build(c.text)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// movetool as a user runs it.
int run(const std::string &args, std::string *err) {
    const char *tool = std::getenv("MOVETOOL");
    // ADD_FAILURE records the failure without leaving the function, which an ASSERT could not do
    // here because run returns a value; the comma then yields -1.
    if (!tool) return ADD_FAILURE() << "MOVETOOL is not set (run through ctest)", -1;
    const fs::path err_file = fs::temp_directory_path() / ("movetool-err-" + std::to_string(getpid()));
    // The command goes through the shell, which carries out the 2> redirection.
    const int status = std::system((std::string(tool) + " " + args + " 2>" + err_file.string()).c_str());
    FILE *f = std::fopen(err_file.c_str(), "r");
    char buf[512] = "";
    // At most 511 bytes are read, leaving room for the terminator. If the file cannot be opened,
    // the message stays empty.
    if (f) buf[std::fread(buf, 1, sizeof buf - 1, f)] = 0, std::fclose(f);
    *err = buf;
    fs::remove(err_file);
    // A tool ended by a signal gives -1, which matches none of the statuses expected below.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Movetool, BuildsAMovieAndRefusesWhatItCannot) {
    const fs::path dir = fs::temp_directory_path() / ("movetool-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string desc = (dir / "m.txt").string(), out = (dir / "m.move").string();
    FILE *f = std::fopen(desc.c_str(), "w");
    std::fputs("section s\n  rect 0 0 6 10\n  frame a\n    picture solid 102030\n", f);
    std::fclose(f);
    std::string err;
    EXPECT_EQ(run("build " + desc + " " + out, &err), 0) << err;
    EXPECT_TRUE(fs::file_size(out) > 1024);
    EXPECT_EQ(run("build " + desc + " " + desc, &err), 1) << "the output is the description";
    // An unknown command is a wrong call and gives 2, while a build that fails gives 1.
    EXPECT_EQ(run("make " + desc + " " + out, &err), 2);
    EXPECT_EQ(run("build " + (dir / "none.txt").string() + " " + out, &err), 1);
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
    // The same description now asks for a picture file that does not exist, to show that a loading
    // failure also carries its line, here 4.
    f = std::fopen(desc.c_str(), "w");
    std::fputs("section s\n  rect 0 0 6 10\n  frame a\n    picture missing.png\n", f);
    std::fclose(f);
    EXPECT_EQ(run("build " + desc + " " + out, &err), 1);
    EXPECT_NE(err.find("m.txt:4: "), std::string::npos) << err;
    fs::remove_all(dir);
}

}  // namespace
