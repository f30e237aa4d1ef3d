// Start-up, the scene table and shutdown on the "pods" pack.
#include <gtest/gtest.h>

#include "AsbApp.h"
#include "shell/CheatMode.h"
#include "shell/PlayerFiles.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "shell/StandInScene.h"
#include "game_fixture.h"

namespace {

// Plays short input scripts through the game and checks what start-up, the trace file, bad or
// missing settings and shutdown leave behind. A test sets its hooks, then calls Run, which gives
// the exit status after shutdown. The scene slots are empty by then, so gAfterInit and gProbe copy
// the live game's state into locals that are compared afterwards. The trace, printer and
// spent-input tests put back what they changed.
class StartupTest : public ShellTest {};

TEST_F(StartupTest, TheGameStartsWithItsScenesHandlersAndDefaults) {
    std::vector<int32_t> priorities;
    int foundScenes = 0;
    // These start out true, and the numbers below as -1, so a hook that never ran fails the
    // checks.
    bool emptyFound = true, lowerFound = true;
    int32_t commandsAtInit = -1, cursorAtInit = -1, rating = -1, printer = -1;
    std::vector<std::string> cursorBefore4007;
    bool saw4007 = false;
    GameFixture::gAfterInit = [&] {
        for (int i = 0; i < gApp->mEventManager->GetHandlerCount(); ++i)
            priorities.push_back(gApp->mEventManager->GetHandlerPriority(i));
        for (const char *name : kSceneNames) foundScenes += FindScene(SString(name)) != nullptr;
        emptyFound = FindScene(SString("")) != nullptr;
        lowerFound = FindScene(SString("east woods")) != nullptr;
        commandsAtInit = AreCommandsAllowed();
        cursorAtInit = APICursor::Get();
        rating = GetPerformanceRating();
        printer = GetPrinterKind();
    };
    GameFixture::gProbe = [&](VEvent &event) {
        if (event.GetType() != kEventApp) return;
        auto &a = static_cast<SAppEvent &>(event);
        // The flag is set before the next line tests it, so the 4007 event itself is not recorded,
        // only what the probe sees ahead of it.
        if (a.mInt1 == kEventTransitionDone) saw4007 = true;
        if (!saw4007) cursorBefore4007.push_back(std::to_string(APICursor::Get()) + " " + std::to_string(AreCommandsAllowed()));
    };
    EXPECT_EQ(Run("wait 2000\nclose\n"), 0);
    EXPECT_EQ(foundScenes, kSceneCount);
    EXPECT_FALSE(emptyFound);
    EXPECT_FALSE(lowerFound);
    // The probes (499, 5000) are the test's own; the game's handlers are the rest.
    std::vector<int32_t> game;
    // Filtering keeps the list's order, so the comparison below checks the order of the priorities
    // as well as their values.
    for (int32_t p : priorities)
        if (p != 5000 && p != 499) game.push_back(p);
    EXPECT_EQ(game, (std::vector<int32_t>{1, 400, 500, 800, 900, 1000, 10000}));
    EXPECT_EQ(commandsAtInit, 0);
    EXPECT_EQ(cursorAtInit, kCursorBusy);
    EXPECT_EQ(rating, 475);
    EXPECT_EQ(printer, 2);  // no print folder set
    EXPECT_TRUE(saw4007);
    for (const std::string &s : cursorBefore4007) EXPECT_EQ(s, "121 0");
    // The stand-in Intro turned commands on at 4007.
    EXPECT_EQ(Trace({"app 4007", "commands"}),
              (std::vector<std::string>{"commands off", "app 4007 in Intro", "commands on"}));
    // Shutdown left every slot empty.
    for (int i = 0; i < kSceneCount; ++i) EXPECT_EQ(GetSceneSlot(i), nullptr);
}

// SUMQUEST_TRACE's file holds each line as it is made, so that a run stopped
// from outside (a test's time limit) still shows how far it came; Clear
// empties it as it empties the lines.
TEST_F(StartupTest, TheTraceFileHoldsEachLineWhileTheGameRuns) {
    const std::string path = dir / "trace.txt";
    setenv("SUMQUEST_TRACE", path.c_str(), 1);
    // This call reads the variable, so setenv must come first; the same call after unsetenv ends
    // the tracing to the file.
    GameTrace::EnableFromEnvironment();
    std::string whileRunning;
    GameFixture::gProbe = [&](VEvent &event) {
        // Only the first 4007 takes the copy, in the middle of the run; the file must have grown
        // beyond it by the end.
        if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == kEventTransitionDone &&
            whileRunning.empty())
            whileRunning = dir.read("trace.txt");
    };
    EXPECT_EQ(Run("wait 2000\nclose\n"), 0);
    EXPECT_NE(whileRunning.find(" enter Intro\n"), std::string::npos) << whileRunning;
    EXPECT_NE(whileRunning.find(" post 4007\n"), std::string::npos) << whileRunning;
    std::string all;
    for (const std::string &line : GameTrace::Lines()) all += line + "\n";
    EXPECT_EQ(dir.read("trace.txt"), all);
    EXPECT_GT(all.size(), whileRunning.size());
    GameTrace::Clear();
    EXPECT_EQ(dir.read("trace.txt"), "");
    GameTrace::Line("after %d", 1);
    // Clear dropped the earlier lines, so the new one is at index 0 and must be all the file
    // holds.
    EXPECT_EQ(dir.read("trace.txt"), GameTrace::Lines().at(0) + "\n");
    unsetenv("SUMQUEST_TRACE");
    GameTrace::EnableFromEnvironment();
}

TEST_F(StartupTest, WithoutAnAssetFolderTheGameStopsWithMessage107) {
    SetSetting("Directories", "Asset1", nullptr);
    std::string title, text;
    EXPECT_FATAL_STOP(Run("wait 100\nclose\n"), title, text);
    EXPECT_EQ(title, "Fatal Error, Program Must Abort");
    EXPECT_NE(text.find("This product is not installed correctly"), std::string::npos) << text;
    // It says where it looked: the value, its key and the settings file.
    EXPECT_NE(text.find("Asset1 under [Software\\Brisvale Interactive\\TumboSQMD\\Directories] of "),
              std::string::npos)
        << text;
    // A std::string cannot be made from a null pointer, so XDG_CONFIG_HOME has to be set when this
    // runs.
    EXPECT_NE(text.find(std::string(std::getenv("XDG_CONFIG_HOME")) + "/storyloom/"), std::string::npos) << text;
    EXPECT_NE(text.find(".settings."), std::string::npos) << text;
    EndStoppedApp();
}

int gDeleted = 0;
// The destructor's count is how the test learns that the game deleted the scenes its factories
// made.
class CountedScene : public StandInScene {
public:
    CountedScene() : StandInScene("Counted", "in") {}
    ~CountedScene() override { ++gDeleted; }
};

TEST_F(StartupTest, ASceneThatCannotBeBuiltSkipsInitialisationAndOnlyBuiltScenesGo) {
    for (int i = 0; i < kSceneCount; ++i) SetSceneFactory(i, [] () -> GameScene * { return new CountedScene; });
    // This must follow the loop, which would otherwise put a working factory back at index 4.
    SetSceneFactory(4, [] () -> GameScene * { return nullptr; });  // the fifth scene fails
    gDeleted = 0;
    bool initialised = false;
    GameFixture::gAfterInit = [&] { initialised = true; };
    EXPECT_EQ(Run("wait 100\nclose\n"), 0);
    EXPECT_FALSE(initialised);
    // One deletion for each scene that was built: the failure at index 4 neither keeps the others
    // from being built nor leaves them undeleted.
    EXPECT_EQ(gDeleted, kSceneCount - 1);
    for (int i = 0; i < kSceneCount; ++i) EXPECT_EQ(GetSceneSlot(i), nullptr);
}

// With a folder set, Color 1 or no Color gives kind 0 and Color 0 gives kind 1; without a folder
// the kind is 2, as the first test expects.
TEST_F(StartupTest, APrinterFolderMakesTheKindFollowItsColourSetting) {
    std::string path = "Printer";
    {
        host_settings *s = host_settings_open(nullptr);
        std::string folder = dir.path() + "/print";
        host_settings_set_string(s, path.c_str(), "Folder", folder.c_str(), folder.size());
        host_settings_close(s);
    }
    struct Case {
        int colour;  // -1: not set (a colour printer)
        int32_t kind;
    } cases[] = {{-1, 0}, {1, 0}, {0, 1}};
    for (const Case &c : cases) {
        host_settings *s = host_settings_open(nullptr);
        if (c.colour < 0) host_settings_remove(s, path.c_str(), "Color");
        else host_settings_set_number(s, path.c_str(), "Color", c.colour);
        host_settings_close(s);
        int32_t printer = -1;
        // The hook is set anew in each round because it refers to that round's printer variable,
        // which is gone when the round ends.
        GameFixture::gAfterInit = [&] { printer = GetPrinterKind(); };
        EXPECT_EQ(Run("wait 100\nclose\n"), 0);
        EXPECT_EQ(printer, c.kind) << c.colour;
    }
    // Stored settings outlast a Run, so both values are removed; a Folder left behind could change
    // the kind another test reads.
    host_settings *s = host_settings_open(nullptr);
    host_settings_remove(s, path.c_str(), "Color");
    host_settings_remove(s, path.c_str(), "Folder");
    host_settings_close(s);
}

// Headless, a script that never closes the window: once it is spent the
// game shuts down as if closed, after its last line took effect.
TEST_F(StartupTest, AHeadlessRunEndsWhenItsInputIsSpent) {
    EndWhenInputSpent(true);
    // The script has no close line. Its last RETURN sends "ww", and the single "enter West Woods"
    // in the trace shows that this was carried out before the game ended.
    int status = Run("wait 1500\ntype plumtreegoldfinchy\nkey press RETURN\nwait 200\ntype ww\nkey press RETURN\n");
    EndWhenInputSpent(false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Trace({"enter West Woods"}).size(), 1u);
    for (int i = 0; i < kSceneCount; ++i) EXPECT_EQ(GetSceneSlot(i), nullptr);
}

}  // namespace
