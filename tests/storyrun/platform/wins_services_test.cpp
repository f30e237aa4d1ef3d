// Preferences of every kind, the priorities and their dialog labels, and
// the shell registration.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/puti_prefs.h"
#include "platform/wins_prior.h"
#include "platform/wins_register.h"
#include "pstring.h"

namespace {

// The values written here are chosen to strain the store: a negative number, a text with quotes, a
// byte above 0x7F and a CR LF pair, and a rectangle with a negative edge.
TEST(Preferences, EveryKindRoundTrips) {
    puti_set_pref_number(nullptr, PStr("test.number"), -123456);
    EXPECT_EQ(puti_get_pref_number(nullptr, PStr("test.number"), 7), -123456);

    puti_set_pref_text(nullptr, PStr("test.text"), PStr("Kettle \"caf\x8e\"\r\n"));
    PStr text;
    puti_get_pref_text(nullptr, PStr("test.text"), PStr("none"), text);
    EXPECT_EQ(text.str(), "Kettle \"caf\x8e\"\r\n");

    const Rect r{-5, 10, 300, 400};
    puti_set_pref_rect(PStr("Other Key"), PStr("msgs.windpos"), &r);
    // Each field of the fallback differs from the one stored in r, so a read that fell back
    // instead of finding the value would show at once.
    Rect back{}, fallback{1, 2, 3, 4};
    puti_get_pref_rect(PStr("Other Key"), PStr("msgs.windpos"), &fallback, &back);
    EXPECT_EQ(back.top, -5);
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.bottom, 300);
    EXPECT_EQ(back.right, 400);
    // Another key holds its own values.
    puti_get_pref_rect(nullptr, PStr("msgs.windpos"), &fallback, &back);
    // The rectangle was stored under "Other Key" alone, so the null key has no value of that name
    // and the top of 1 comes from the fallback.
    EXPECT_EQ(back.top, 1);

    const uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    puti_set_pref_data(nullptr, PStr("appwindrect"), data, sizeof data);
    uint8_t got[32] = {};
    // The size goes in as the room in the buffer, 32, and comes back as the number of bytes
    // stored, 16. It must be set again before the next read.
    int32_t size = sizeof got;
    puti_get_pref_data(nullptr, PStr("appwindrect"), got, &size);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(got[15], 16);
    size = 8;   // a buffer too small: nothing read
    puti_get_pref_data(nullptr, PStr("appwindrect"), got, &size);
    EXPECT_EQ(size, 0);
}

TEST(Preferences, MissingTooLargeOrOtherKindsReadAsTheDefault) {
    EXPECT_EQ(puti_get_pref_number(nullptr, PStr("test.missing"), 77), 77);
    puti_set_pref_text(nullptr, PStr("test.word"), PStr("hello"));
    EXPECT_EQ(puti_get_pref_number(nullptr, PStr("test.word"), 5), 5);
    puti_set_pref_number(nullptr, PStr("test.count"), 12);
    PStr text;
    puti_get_pref_text(nullptr, PStr("test.count"), PStr("dflt"), text);
    EXPECT_EQ(text.str(), "dflt");
    Rect fallback{1, 2, 3, 4}, out{};
    puti_get_pref_rect(nullptr, PStr("test.count"), &fallback, &out);
    EXPECT_EQ(out.right, 4);
    // The six bytes are zero, so copying even a part of them over the rectangle would turn top
    // into 0 instead of the fallback's 1.
    const uint8_t six[6] = {};
    puti_set_pref_data(nullptr, PStr("test.six"), six, 6);
    puti_get_pref_rect(nullptr, PStr("test.six"), &fallback, &out);
    EXPECT_EQ(out.top, 1) << "a Rect of another size gives the default";
}

TEST(Priorities, LoadSaveAndTheDialogsLabels) {
    puti_set_pref_number_c("prior.boostmain", 99);   // outside the dialog's values
    puti_set_pref_number_c("prior.appfore", 128);
    wins_load_priorities();
    EXPECT_EQ(wins_priorities.boost_main, 99) << "stored values are kept as they are";
    // Slider positions 0 to 30 stand for boosts of -15 to 15, so position = boost + 15. The stored
    // 99 has no position, and the answer is 15, the place of boost 0.
    EXPECT_EQ(wins_boost_position(wins_priorities.boost_main), 15) << "reads as the default in the dialog";
    EXPECT_EQ(wins_class_position(wins_priorities.app_fore, 1), 2);
    // A class value that has no position gives the second argument back, here 1, while the known
    // value 128 above gives 2 although the argument was 1.
    EXPECT_EQ(wins_class_position(12345, 1), 1);
    // Saving writes the whole set: the changed boost is stored, and the 99 that the dialog cannot
    // show survives the round trip.
    wins_priorities.boost_event = -7;
    wins_save_priorities();
    EXPECT_EQ(puti_get_pref_number_c("prior.boostevent", 0), -7);
    EXPECT_EQ(puti_get_pref_number_c("prior.boostmain", 0), 99);

    struct Case {
        int slider, position;
        const char *label;
    };
    // Sliders 102 to 105 print position - 15, so 20 reads as 5 and 0 as -15. Sliders 100 and 101
    // print the name of a class, with Idle at 0, Normal at 1 and Realtime at 3.
    const Case cases[] = {
        {102, 20, "Main thread: 5"},          {103, 0, "Event handling thread: -15"},
        {104, 15, "Sound mixing thread: 0"},  {105, 30, "Asynchronous I/O thread: 15"},
        {100, 0, "When in foreground: Idle"}, {101, 3, "When in background: Realtime"},
        {100, 1, "When in foreground: Normal"},
    };
    for (const Case &c : cases) EXPECT_EQ(wins_priority_label(c.slider, c.position), c.label);
    EXPECT_EQ(wins_class_of_position(2), 128);
    EXPECT_EQ(wins_host_priority_of_boost(0), 0);
    EXPECT_EQ(wins_host_priority_of_boost(15), 2);
    EXPECT_EQ(wins_host_priority_of_boost(-15), -2);
    // A boost outside the range maps to 0, the host priority of boost 0, and is not clamped to the
    // 2 that boost 15 gives.
    EXPECT_EQ(wins_host_priority_of_boost(99), 0);
    EXPECT_EQ(wins_check_system(), 0);
}

// A file that cannot be opened reads as an empty string, so comparing two results alone does not
// prove that the file exists.
std::string read_all(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(Registration, TwiceLeavesOneSetInTheUsersDataFolder) {
    const char *dir = std::getenv("STORY_BINARY_DIR");
    const std::string data = std::string(dir ? dir : "/tmp") + "/register-data";
    // This must be set before the first registration, because it points the user's data folder at
    // the test's own directory.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    ASSERT_EQ(wins_register_document_types(), 0);
    const std::string desktop = read_all(data + "/applications/storyloom-storyrun.desktop");
    const std::string mime = read_all(data + "/mime/packages/storyloom-storyrun.xml");
    ASSERT_EQ(wins_register_document_types(), 0);
    EXPECT_EQ(read_all(data + "/applications/storyloom-storyrun.desktop"), desktop);
    EXPECT_EQ(read_all(data + "/mime/packages/storyloom-storyrun.xml"), mime);
    // These searches also show that the files had contents, since two empty reads would have
    // compared equal above.
    EXPECT_NE(desktop.find("MimeType=application/x-storyloom-boot;"), std::string::npos);
    EXPECT_NE(mime.find("*.boot"), std::string::npos);
    EXPECT_NE(mime.find("*.save"), std::string::npos);
    struct stat st;
    EXPECT_NE(stat((data + "/applications/storyloom-storyrun.desktop.tmp").c_str(), &st), 0) << "no stale files";
    unsetenv("XDG_DATA_HOME");
}

} // namespace
