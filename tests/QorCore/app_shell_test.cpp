/*
 * Runs the whole application through AsbAppMain with the stub game plugged in, and judges the runs
 * mainly by the stub's log, its counters and what is left in gApp. The fixture clears the scripted
 * input and the stub before a test. A test then sets the stub's switches or loads an input script,
 * calls AsbAppMain, which comes back when the run has ended, and compares. The stub's state is
 * shared by all runs, so a test that wants a fresh log for another run calls Reset in between.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "AsbApp.h"
#include "SRegistryKey.h"
#include "PMemory.h"
#include "SMemoryFile.h"
#include "host/input.h"
#include "host/settings.h"
#include "qor_test_support.h"
#include "stub_game.h"

namespace {

class AppShellTest : public QorHostTest {
protected:
    void SetUp() override {
        QorHostTest::SetUp();
        host_input_reset();
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        StubGame::Reset();
    }
    void TearDown() override {
        host_input_reset();
        SetFrameStep(2);
        QorHostTest::TearDown();
    }
    // Builds the stub game's hotspot file with hotc.
    std::string HotspotFile() {
        // The square spans x 290 to 310 and y 0 to 20. The golden log shows mouse x 100 as 300,
        // inside it, and mouse x 400 as 600, outside.
        dir.write("wide.txt", "hotspot\nname wide\nvalue 5\npoint 290 0\npoint 310 0\npoint 310 20\npoint 290 20\n");
        const char *hotc = std::getenv("HOTC");
        // The slash binds tighter than the plus, so both paths are joined to the folder before the
        // command is put together.
        std::string cmd = std::string(hotc ? hotc : "hotc") + " " + dir / "wide.txt" + " " + dir / "wide.hot";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return dir.read("wide.hot");
    }
    QorTempDir dir;
};

TEST_F(AppShellTest, ScriptedRunMatchesTheGoldenLog) {
    StubGame::gHotspotBytes = HotspotFile();
    // With abcdef this types 70 characters; the text event keeps the last 64, so 58 of the x's are
    // left. The x's give no KEYB lines in the golden log.
    std::string longLine(64, 'x');
    std::string script = std::string(
                  "wait 20\n"
                  "mouse move 100 10\n"
                  "wait 20\n"
                  "mouse move 400 10\n"
                  "wait 1000\n"
                  "mouse down left 100 10\n"
                  "wait 20\n"
                  "mouse up left 100 10\n"
                  "wait 100\n"
                  "mouse down left 100 10\n"
                  "wait 20\n"
                  "mouse up left 100 10\n"
                  "wait 1000\n"
                  "mouse down right 400 10\n"
                  "wait 20\n"
                  "mouse up right 400 10\n"
                  "wait 20\n"
                  "type ab\n"
                  "key press RETURN\n"
                  "wait 20\n"
                  "key press BACKSPACE\n"
                  "wait 20\n"
                  "type " + longLine + "abcdef\n"
                  "key press ENTER\n"
                  "wait 20\n"
                  "key press Q ctrl\n"
                  "key press TAB\n"
                  "key press ESCAPE\n"
                  "wait 20\n"
                  "close\n");
    ASSERT_EQ(host_input_load_script_text(script.c_str()), 0);
    EXPECT_EQ(AsbAppMain(), 0);
    std::vector<std::string> golden = {
        "create scenes", "init application",
        "HOTS entered wide 300 v5",
        "HOTS left wide 600 v5",
        "MOUS down", "HOTS pressed wide 300 v5", "HOTS entered wide 300 v5",
        "MOUS up", "HOTS released wide 300 v5",
        // the fast second press is a double click: only its release counts
        "MOUS up", "HOTS released wide 300 v5",
        "MOUS down", "HOTS left wide 600 v5", "MOUS up",
        "KEYB 97", "KEYB 98", "KEYB 13", "TEXT ab",
        "KEYB 8",
        "KEYB 97", "KEYB 98", "KEYB 99", "KEYB 100", "KEYB 101", "KEYB 102", "KEYB 13",
        "TEXT " + std::string(58, 'x') + "abcdef",
        "APPS hotkey Q",
        "KEYB 27",
        "shutdown",
    };
    // Compares the log as a whole, so an extra event or a changed order fails as much as a missing
    // one. TAB, for one, leaves no line.
    EXPECT_EQ(StubGame::gLog, golden);
    EXPECT_EQ(StubGame::gShutdowns, 1);
}

// Only the exact lower-case words count: "no" for Blackout gives the captioned frame and "yes" for
// OutputWindow the output frame. "No", "Yes", an empty string and "yes " with a blank at its end
// behave as if nothing were set.
TEST_F(AppShellTest, SettingsChooseTheWindowStyle) {
    struct Case {
        const char *blackout;     // null: not set
        const char *outputWindow; // null: not set
        bool captioned;
        bool outputFrame;
    } cases[] = {
        {nullptr, nullptr, false, false}, {"no", "yes", true, true},  {"No", "Yes", false, false},
        {"yes", "yes ", false, false},    {"", nullptr, false, false},
    };
    for (const Case &c : cases) {
        StubGame::Reset();
        SRegistryKey key;
        ASSERT_EQ(key.Open("TumboSQMD"), 1);
        host_settings *s = host_settings_open(nullptr);
        std::string path = key.GetKeyPath("Engine").c_str();
        // Both values go first, so that a null in the table really means absent, whatever an
        // earlier case or test stored.
        host_settings_remove(s, path.c_str(), "Blackout");
        host_settings_remove(s, path.c_str(), "OutputWindow");
        if (c.blackout) host_settings_set_string(s, path.c_str(), "Blackout", c.blackout, strlen(c.blackout));
        if (c.outputWindow) host_settings_set_string(s, path.c_str(), "OutputWindow", c.outputWindow, strlen(c.outputWindow));
        StubGame::gQuitAtInit = true;
        ASSERT_EQ(AsbAppMain(), 0);
        EXPECT_EQ(StubGame::gStyle, c.captioned ? kFrameCaptioned : kFramePopupBackdrop) << (c.blackout ? c.blackout : "-");
        EXPECT_EQ(StubGame::gHadOutputFrame, c.outputFrame) << (c.outputWindow ? c.outputWindow : "-");
        host_settings_remove(s, path.c_str(), "Blackout");
        host_settings_remove(s, path.c_str(), "OutputWindow");
        host_settings_close(s);
    }
}

TEST_F(AppShellTest, ASecondInstanceEndsAtOnceAndACloseRunsShutdownOnce) {
    // Another copy holds the lock: this one ends before any hook runs.
    int other = open(InstanceLockPath().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    // flock ties the lock to the open file, not to the process, so this descriptor can play
    // another copy from within the same process.
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(AsbAppMain(), 0);
    EXPECT_TRUE(StubGame::gLog.empty());
    close(other);  // that copy ended (or crashed): its lock is gone with it
    // The second close must not add another shutdown to the log or the count.
    ASSERT_EQ(host_input_load_script_text("wait 50\nclose\nwait 10\nclose\n"), 0);
    EXPECT_EQ(AsbAppMain(), 0);
    EXPECT_EQ(StubGame::gLog, (std::vector<std::string>{"create scenes", "init application", "shutdown"}));
    EXPECT_EQ(StubGame::gShutdowns, 1);
    EXPECT_EQ(gApp, nullptr);
}

// The quit message (the session ends) ends the loop at once: no shutdown,
// nothing queued after it handled, the application left as it was (the
// process ends), only its sound stopped.
TEST_F(AppShellTest, AQuitMessageEndsTheLoopAtOnceWithoutTheShutdown) {
    // The b and the close stand behind the quit, so neither may leave a trace in the log.
    ASSERT_EQ(host_input_load_script_text("wait 50\ntype a\nwait 20\nquit\ntype b\nclose\n"), 0);
    EXPECT_EQ(AsbAppMain(), 0);
    EXPECT_EQ(StubGame::gLog, (std::vector<std::string>{"create scenes", "init application", "KEYB 97"}));
    EXPECT_EQ(StubGame::gShutdowns, 0);
    ASSERT_NE(gApp, nullptr);
    EXPECT_EQ(gApp->mSoundManager, nullptr);
    EXPECT_NE(gApp->mEventManager, nullptr);
    EXPECT_EQ(gApp->mRunning, 1);
    // The test's own clean-up, where the process would end.
    gApp->Shutdown();
    delete gApp;
    // gApp would go on pointing at the deleted object; the next run must not find it.
    SetApp(nullptr);
    // The next start finds its lock free.
    StubGame::Reset();
    ASSERT_EQ(host_input_load_script_text("wait 10\nclose\n"), 0);
    EXPECT_EQ(AsbAppMain(), 0);
    EXPECT_EQ(StubGame::gShutdowns, 1);
}

TEST_F(AppShellTest, PostingForAHundredPassesStops) {
    StubGame::gEndlessPosting = true;
    // EXPECT_EXIT runs the block in a child process, so turning off throwing there leaves this
    // process's setting alone. The child has to end with code 1 and the given text on its error
    // output.
    EXPECT_EXIT(
        {
            host_fatal_throw(false);
            AsbAppMain();
        },
        ::testing::ExitedWithCode(1), "in AsbApp line 332");
}

}  // namespace
