// Boxes, the string table, memory, the registry and the date.
#include <ctime>

#include "PMemory.h"
#include "PlatformServices.h"
#include "SRegistryKey.h"
#include "host/settings.h"
#include "qor_test_support.h"

namespace {
// The hook is a plain function without arguments, so its count has to live outside the test and be
// reset before use.
int gStops = 0;
void CountStop() { ++gStops; }
}  // namespace

class PlatformTest : public QorHostTest {};

TEST_F(PlatformTest, AlertTextsTitlesAndAnswers) {
    struct Case {
        int id;
        const char *extra;
        host_box_answer scripted;
        int expected;
        const char *text;
    } cases[] = {
        {101, "rain.aif", HOST_ANSWER_OK, 1, "Cannot find resource file:rain.aif"},
        {103, "", HOST_ANSWER_CANCEL, 0, "Please insert CD-ROM"},
        {0, "something odd", HOST_ANSWER_OK, 1, "Alert: something odd"},
        {116, "x", HOST_ANSWER_CANCEL, 0, "Alert: x"},
    };
    // The answers are queued before the first box opens and are used up in the order they were
    // pushed.
    for (const Case &c : cases) host_box_script_push(c.scripted);
    // Ids inside the string table put the extra text straight after the table's text. Ids 0 and
    // 116 have no entry there and fall back to "Alert: " plus the extra text.
    for (const Case &c : cases) EXPECT_EQ(ShowAlert(c.id, c.extra), c.expected) << c.text;
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i][0], "Application Alert");
        EXPECT_EQ(boxes[i][1], cases[i].text);
        EXPECT_EQ(boxes[i][2], "ok-cancel");
    }
}

TEST_F(PlatformTest, AlertTextIsCutNotOverrun) {
    std::string extra(5000, 'x');
    host_box_script_push(HOST_ANSWER_OK);
    ShowAlert(110, extra.c_str());
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The limit covers the whole message, so the table text in front survives and the extra text
    // loses its end.
    EXPECT_EQ(boxes[0][1].size(), 1039u);
    EXPECT_EQ(boxes[0][1].rfind("Couldn't read file", 0), 0u);
}

TEST_F(PlatformTest, StoppingBoxesStopTheSoundAndCarryTheirTexts) {
    std::string title, text;
    SetStopSoundHook(nullptr);
    EXPECT_FATAL_STOP(ShowAssertion(112, "pCurr", "TList", 317), title, text);  // no hook yet: still safe
    EXPECT_EQ(title, "Assertion");
    EXPECT_EQ(text, "Assert Failed: pCurr\nin TList line 317");

    gStops = 0;
    SetStopSoundHook(CountStop);
    EXPECT_FATAL_STOP(ShowFatalError(107, ""), title, text);
    EXPECT_EQ(title, "Fatal Error, Program Must Abort");
    EXPECT_EQ(text, "This product is not installed correctly. Please re-install and try again.");
    EXPECT_FATAL_STOP(ShowFatalError(0, "File not found:rain.aif"), title, text);
    EXPECT_EQ(text, "Error: File not found:rain.aif");
    // Only the two fatal errors count; the assertion ran before the hook was set.
    EXPECT_EQ(gStops, 2);
    // The hook outlives the test, so it is taken out again for the tests that follow.
    SetStopSoundHook(nullptr);
}

TEST(PlatformDeathTest, StoppingBoxesEndTheProcessWithStatusOne) {
    // In this style the child process runs the test program afresh instead of continuing from a
    // bare fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, so turning off the throwing there does not reach the other
    // tests. The pattern at the end is matched against what the child writes to stderr.
    EXPECT_EXIT(
        {
            host_fatal_throw(false);
            ShowAssertion(108, "gScavFn != 0", "PMemory", 327);
        },
        ::testing::ExitedWithCode(1), "Assert Failed: gScavFn != 0");
    EXPECT_EXIT(
        {
            host_fatal_throw(false);
            ShowFatalError(103, " : Can't find full path for rd");
        },
        ::testing::ExitedWithCode(1), "Please insert CD-ROM : Can't find full path for rd");
}

// The table runs from 100 to 115; the ids on either side give null, not an empty text.
TEST_F(PlatformTest, StringTableCoversItsIds) {
    EXPECT_EQ(GetStringTableText(99), nullptr);
    EXPECT_STREQ(GetStringTableText(100), "Cannot find resource path:");
    EXPECT_STREQ(GetStringTableText(111), "MPersistant failure");
    EXPECT_EQ(std::string(GetStringTableText(115)).rfind("No more positions exist", 0), 0u);
    EXPECT_EQ(GetStringTableText(116), nullptr);
}

TEST_F(PlatformTest, MemoryHandlesAndLocks) {
    PMemHandle *h = PMemory::AllocHandle(64, kPMemZeroFill);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(PMemory::GetSize(h), 64);
    unsigned char *p = static_cast<unsigned char *>(PMemory::Lock(h));
    // The OR is 0 only if both the first and the last byte are zero.
    EXPECT_EQ(p[0] | p[63], 0);
    // Locks are counted, and a second one gives the same address. Two Unlock calls are therefore
    // needed: the first returns 0, the one that drops the last lock 0x10000002.
    EXPECT_EQ(PMemory::Lock(h), p);
    EXPECT_EQ(PMemory::Unlock(h), 0);  // one lock remains
    EXPECT_EQ(PMemory::Unlock(h), 0x10000002);
    EXPECT_EQ(PMemory::Copy(p, "abc", 3), 3);
    EXPECT_EQ(PMemory::FreeHandle(h), 0);
    EXPECT_EQ(PMemory::FreeHandle(nullptr), 0x10000002);
    EXPECT_EQ(PMemory::FreePtr(nullptr), 0x10000001);
}

namespace {
int32_t gAsked = 0;
// Handing the request back as the result lets the test compare what was asked for with what
// ScavengeMemory returns.
int32_t RecordScavenge(int32_t bytes) {
    gAsked = bytes;
    return bytes;
}
}  // namespace

TEST_F(PlatformTest, ScavengerGetsOneHundredBytesMoreAndIsRequired) {
    std::string title, text;
    PMemory::SetScavenger(nullptr);
    EXPECT_FATAL_STOP(ScavengeMemory(1000), title, text);
    EXPECT_EQ(text, "Assert Failed: gScavFn != 0\nin PMemory line 327");
    PMemory::SetScavenger(RecordScavenge);
    // 512000 + 100 = 512100, seen both in the result and by the scavenger.
    EXPECT_EQ(ScavengeMemory(512000), 512100);
    EXPECT_EQ(gAsked, 512100);
    PMemory::SetScavenger(nullptr);
}

TEST_F(PlatformTest, RegistryReadsStringValuesOnly) {
    host_settings *s = host_settings_open(nullptr);
    const char *key = "Software\\Brisvale Interactive\\TumboSQMD\\Engine";
    // The length is given separately and counts the characters without a terminator.
    host_settings_set_string(s, key, "Blackout", "no", 2);
    host_settings_set_number(s, key, "OutputWindow", 1);
    host_settings_set_string(s, "Software\\Brisvale Interactive\\TumboSQMD\\Directories", "Asset1", "/opt/sq", 7);

    SRegistryKey reg;
    ASSERT_EQ(reg.Open("TumboSQMD"), 1);
    SString out("untouched");
    EXPECT_EQ(reg.GetString("Engine", "Blackout", out), 1);
    EXPECT_EQ(out, "no");
    // The earlier success left "no" here. With a fresh text the next checks can show that a failed
    // read does not touch the caller's string, so a default put there beforehand survives.
    out = "untouched";
    EXPECT_EQ(reg.GetString("Engine", "OutputWindow", out), 0);  // a number is not a string
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(reg.GetString("Engine", "Missing", out), 0);
    EXPECT_EQ(reg.GetString("Nothing", "Blackout", out), 0);
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(reg.GetString("Directories", "Asset1", out), 1);
    EXPECT_EQ(out, "/opt/sq");
    // Settings are kept outside the test object, so these values are removed by hand.
    host_settings_remove(s, key, "Blackout");
    host_settings_remove(s, key, "OutputWindow");
    host_settings_close(s);
}

TEST_F(PlatformTest, DateIsTheLocalOne) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The year is the full one, while the month stays zero-based as in tm: January is 0.
    EXPECT_EQ(GetCurrentYear(), tm.tm_year + 1900);
    EXPECT_EQ(GetCurrentMonth(), tm.tm_mon);
    EXPECT_EQ(GetCurrentDay(), tm.tm_mday);
}
