// The application glue and cheat mode while the game runs.
#include <gtest/gtest.h>

#include <cstring>

#include "shell/CheatMode.h"
#include "PMemory.h"
#include "SMemoryFile.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "game_fixture.h"

namespace {

// Drives the running game from an input script passed to Run and watches it from inside. A typed
// word and RETURN arrive as a text event, gProbe reacts by calling the glue under test, and later
// events bring the outcome back to the same probe. Results gather in locals captured by reference
// and are compared once Run returns, or are read from the trace. The hooks have to be set before
// Run, because the game is over when it returns. Ids from 4100 up are the tests' own application
// events.
class GlueTest : public ShellTest {
protected:
    // A hotspot "door" (value 5) over 100..200 x 100..200, loaded as a set of
    // its own.
    void LoadDoor() {
        // The points go round the square corner by corner, so 150,150 lies inside the door and
        // 400,400 well outside it.
        dir.write("door.txt", "hotspot\nname door\nvalue 5\npoint 100 100\npoint 200 100\npoint 200 200\npoint 100 200\n");
        // HOTC names the hotspot compiler; when the variable is unset, hotc has to be found on the
        // search path.
        const char *hotc = std::getenv("HOTC");
        std::string cmd = std::string(hotc ? hotc : "hotc") + " " + dir / "door.txt" + " " + dir / "door.hot";
        // A failed ASSERT returns from LoadDoor but not from the test that called it. The set is
        // then missing and the caller's own expectation of "door" fails as well.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::string bytes = dir.read("door.hot");
        // The set is read through a memory file, so the compiled bytes are first copied into a
        // handle of exactly their size.
        PMemHandle *h = PMemory::AllocHandle(static_cast<int32_t>(bytes.size()), 0);
        std::memcpy(PMemory::Lock(h), bytes.data(), bytes.size());
        {
            // The braces end the file's life before the handle is unlocked and freed; without them
            // the file would outlive the memory it reads.
            SMemoryFile file(h);
            gApp->mHotspotManager->LoadSet(file, 77);
        }
        PMemory::Unlock(h);
        PMemory::FreeHandle(h);
        gApp->mHotspotManager->EnableSet(77);
    }
};

// Switching commands off and on again must report the hotspot under the resting mouse twice, first
// as left and then as entered. Over no hotspot the same two events come with an empty name, which
// is the second row.
TEST_F(GlueTest, CommandsOffAndOnGiveTheHotspotUnderTheMouseLeftThenEntered) {
    struct Case {
        int x, y;
        const char *name;
    } cases[] = {{150, 150, "door"}, {400, 400, ""}};
    for (const Case &c : cases) {
        std::vector<std::string> seen;
        bool toggled = false;
        // LoadDoor goes through gApp->mHotspotManager, so it waits for the hook after the game's
        // start instead of running before Run.
        GameFixture::gAfterInit = [&] { LoadDoor(); };
        GameFixture::gProbe = [&](VEvent &event) {
            if (event.GetType() == kEventText && !toggled) {
                // Set before the two calls, so that a later text event cannot toggle again and
                // hotspot events from before the toggle are not collected.
                toggled = true;
                SetCommandsAllowed(0);
                SetCommandsAllowed(1);
            } else if (event.GetType() == kEventHotspot && toggled) {
                auto &h = static_cast<SHotspotEvent &>(event);
                // The text tells these events from the ordinary ones that the moving mouse causes.
                // Every kind other than left is written as entered.
                if (h.mText == "CommandsAllowedChange")
                    seen.push_back(std::string(h.mKind == kHotspotLeft ? "left " : "entered ") + h.mName.c_str());
            }
        };
        // The mouse rests in place for 100 ms before the word is typed, so the toggle finds it
        // already over its spot.
        std::string script = "wait 1500\nmouse move " + std::to_string(c.x) + " " + std::to_string(c.y) +
                             "\nwait 100\ntype x\nkey press RETURN\nwait 200\nclose\n";
        EXPECT_EQ(Run(script), 0);
        EXPECT_EQ(seen, (std::vector<std::string>{std::string("left ") + c.name, std::string("entered ") + c.name}))
            << c.x;
    }
}

// Walks the values 0 to 22 one at a time. Each step posts the cursor event and then a marker,
// 4100; the queue keeps their order, so when the marker arrives the cursor has been set and can be
// read. The marker's handler then posts the next pair.
TEST_F(GlueTest, HotspotValuesPickCursors) {
    // The index is the hotspot value, so value 18 gives cursor 121. Value 22 repeats the 125 that
    // value 21 left behind.
    const int32_t expected[23] = {119, 101, 104, 105, 106, 107, 117, 118, 102, 111, 113, 112,
                                  114, 116, 115, 109, 110, 108, 121, 127, 126, 125, 125};  // 22: unchanged
    std::vector<int32_t> cursors;
    int32_t next = 0;
    GameFixture::gProbe = [&](VEvent &event) {
        if (event.GetType() == kEventText && next == 0) {
            APIEvents::Post(SAppEvent(kEventCursorValue, next, kNotGiven, kNotGiven, SString()));
            APIEvents::Post(SAppEvent(4100, SString()));
        } else if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == 4100 && next < 23) {
            cursors.push_back(APICursor::Get());
            // Value 0 starts a blink that would go on changing the cursor while later values are
            // being read, so the animation is ended after each reading.
            StopCursorAnimation();
            // Posting stops after value 22: next becomes 23, no further marker is sent, and the
            // list ends with 23 cursors.
            if (++next < 23) {
                APIEvents::Post(SAppEvent(kEventCursorValue, next, kNotGiven, kNotGiven, SString()));
                APIEvents::Post(SAppEvent(4100, SString()));
            }
        }
    };
    EXPECT_EQ(Run("wait 1500\ntype x\nkey press RETURN\nwait 200\nclose\n"), 0);
    EXPECT_EQ(cursors, std::vector<int32_t>(expected, expected + 23));
    // The direct lookup agrees with the events for 1 to 21 but differs at both ends. Value 0
    // returns 0 although its event shows 119, the first picture of the blink, and 22 returns -1
    // for no change.
    for (int32_t v = 1; v <= 21; ++v) EXPECT_EQ(CursorForHotspotValue(v), expected[v]);
    EXPECT_EQ(CursorForHotspotValue(0), 0);
    EXPECT_EQ(CursorForHotspotValue(22), -1);
}

// The blink alternates cursors 119 and 103. The script lets it run for 500 ms, sets the busy
// cursor, then waits as long again, so that a blink step still pending would show up in the trace
// after cursor 121.
TEST_F(GlueTest, ValueZeroBlinksEvery80MsAndNeverOverTheBusyCursor) {
    bool started = false;
    GameFixture::gProbe = [&](VEvent &event) {
        if (event.GetType() != kEventText) return;
        const SString &line = static_cast<STextEvent &>(event).GetText();
        if (line == "blink" && !started) {
            started = true;
            APIEvents::Post(SAppEvent(kEventCursorValue, 0, kNotGiven, kNotGiven, SString()));
        } else if (line == "busy") {
            SetBusyCursor();
        }
    };
    EXPECT_EQ(Run("wait 2000\ntype blink\nkey press RETURN\nwait 500\ntype busy\nkey press RETURN\nwait 500\nclose\n"),
              0);
    std::vector<std::string> cursors = Trace({"cursor"});
    // After the start's busy cursor and the bee at 4007: the blink, then busy
    // and nothing after it.
    ASSERT_GE(cursors.size(), 6u);
    // The busy cursor has to be the last change, which proves that the blink gave way to it during
    // the final 500 ms.
    EXPECT_EQ(cursors.back(), "cursor 121");
    long first = TimeOf("cursor 119");
    long second = TimeOf("cursor 103");
    EXPECT_NEAR(second - first, 80, 10);
    size_t blinks = 0;
    for (const std::string &c : cursors) blinks += c == "cursor 119" || c == "cursor 103";
    // 500 / 80 is 6.25 steps; the range 5 to 8 leaves room for frame timing at both ends.
    EXPECT_GE(blinks, 5u);  // about 500 / 80
    EXPECT_LE(blinks, 8u);
}

// Two ways to cut a wait short. A typed space ends the navigation clip, and a mouse press makes
// the skip timer deliver its event at once. Both are measured from the start call to the arrival
// of the event given to it.
TEST_F(GlueTest, SpaceEndsANavigationClipAndAPressFiresTheSkipTimer) {
    // The -1 marks an event that never came. With a valid start the difference is then negative,
    // so the EXPECT_NEAR below fails without a check of its own for the ends.
    long clipEnd = -1, timerEnd = -1, clipStart = -1, timerStart = -1;
    GameFixture::gProbe = [&](VEvent &event) {
        if (event.GetType() == kEventText) {
            const SString &line = static_cast<STextEvent &>(event).GetText();
            if (line == "clip") {
                clipStart = GetMilliseconds();
                PlayNavClip5001(SAppEvent(4101, SString()));
            } else if (line == "timer") {
                timerStart = GetMilliseconds();
                // An hour is far longer than the script, so event 4102 can arrive during the run
                // only if the press fires the timer early.
                gSkipTimer.Start(3600000, SAppEvent(4102, SString()));
            }
        } else if (event.GetType() == kEventApp) {
            int32_t id = static_cast<SAppEvent &>(event).mInt1;
            if (id == 4101) clipEnd = GetMilliseconds();
            if (id == 4102) timerEnd = GetMilliseconds();
        }
    };
    // The line with nothing visible after "type" holds a single space, which is the key that ends
    // the clip. It comes 100 ms after the clip starts, as the press does after the timer starts.
    EXPECT_EQ(Run("wait 1500\ntype clip\nkey press RETURN\nwait 100\ntype  \nkey press RETURN\nwait 500\n"
                  "type timer\nkey press RETURN\nwait 100\nmouse down left 300 300\nmouse up left 300 300\n"
                  "wait 300\nclose\n"),
              0);
    ASSERT_GE(clipStart, 0);
    ASSERT_GE(timerStart, 0);
    EXPECT_NEAR(clipEnd - clipStart, 100, 20);  // not the clip's 1.2 s
    EXPECT_NEAR(timerEnd - timerStart, 100, 20);
}

// Shift makes no difference to Ctrl+P: the third key press posts the print event again.
TEST_F(GlueTest, CtrlPAndCtrlVPostTheirEvents) {
    std::vector<int32_t> ids;
    GameFixture::gProbe = [&](VEvent &event) {
        if (event.GetType() != kEventApp) return;
        int32_t id = static_cast<SAppEvent &>(event).mInt1;
        if (id == kEventPrintKey || id == kEventInfoBox) ids.push_back(id);
    };
    EXPECT_EQ(Run("wait 1500\nkey press P ctrl\nwait 50\nkey press V ctrl\nwait 50\nkey press P ctrl shift\nwait 50\n"
                  "close\n"),
              0);
    EXPECT_EQ(ids, (std::vector<int32_t>{kEventPrintKey, kEventInfoBox, kEventPrintKey}));
}

// The rating is frames * 1000 / milliseconds, so 376 frames in 1000 ms rate 376. A machine counts
// as fast from 376 on, and 375 is still slow. A time of 0 is taken as 1 ms, which gives 5 * 1000 /
// 1 = 5000 and avoids a division by zero.
TEST(PerformanceRating, ComesFromCountedFrames) {
    SetPerformanceFromCounts(376, 1000);
    EXPECT_EQ(GetPerformanceRating(), 376);
    EXPECT_EQ(IsFastMachine(), 1);
    SetPerformanceFromCounts(375, 1000);
    EXPECT_EQ(IsFastMachine(), 0);
    SetPerformanceFromCounts(5, 0);  // at least 1 ms
    EXPECT_EQ(GetPerformanceRating(), 5000);
    SetFastPerformance();
    EXPECT_EQ(GetPerformanceRating(), 475);
}

class CheatTest : public ShellTest {};

// Each row is a fresh run of the game. Codes work only after the cheat word and until "cheatsoff",
// and their case counts, so "Ew" and "GN" do nothing. "bad" drops the rating to 1 and "good"
// brings back 475; without the cheat word "bad" leaves 475 alone.
TEST_F(CheatTest, TypedLines) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> jumps;
        int32_t rating;
    } cases[] = {
        {{"plumtreegoldfinchy", "ew"}, {"cheat jump East Woods"}, 475},
        {{"plumtreegoldfinchy", "Ew", "GN"}, {}, 475},
        {{"gn"}, {}, 475},
        {{"plumtreegoldfinchy", "cheatsoff", "gn"}, {}, 475},
        {{"plumtreegoldfinchy", "bad"}, {}, 1},
        {{"plumtreegoldfinchy", "bad", "good"}, {}, 475},
        {{"bad"}, {}, 475},
    };
    for (const Case &c : cases) {
        // Keeps the jumps of one row from being counted in the next.
        GameTrace::Clear();
        int32_t rating = -1;
        // Sampled at every event, so the value compared is the one at the last event of the run.
        // The initial -1 matches no row, so a run without events fails.
        GameFixture::gProbe = [&](VEvent &) { rating = GetPerformanceRating(); };
        std::string script = "wait 1500\n";
        for (const std::string &l : c.lines) script += "type " + l + "\nkey press RETURN\nwait 50\n";
        script += "wait 100\nclose\n";
        EXPECT_EQ(Run(script), 0);
        EXPECT_EQ(Trace({"cheat jump"}), c.jumps) << c.lines.back();
        EXPECT_EQ(rating, c.rating) << c.lines.back();
    }
}

// The cheat word is typed once and has to stay in force across all the scene changes. The test
// looks at the scenes really entered, not at the jump lines, so every code gets 1700 ms for its
// scene to come up before the next is typed.
TEST_F(CheatTest, EveryCodeJumpsToItsScene) {
    const char *codes[][2] = {{"bc", "Bug Collecting"},      {"cs", "Credits"},
                              {"ew", "East Woods"},           {"gc", "Glumbly's Calendar"},
                              {"gn", "Garden"},               {"in", "Intro"},
                              {"nw", "North Woods"},          {"ck", "Nibbet's Kitchen"},
                              {"tp", "Tumbo's Pantry"},       {"rd", "Lopkin's Raindance"},
                              {"bn", "Bouncel's Contraptions"}, {"ww", "West Woods"},
                              {"wi", "Wishing Well"}};
    std::string script = "wait 1500\ntype plumtreegoldfinchy\nkey press RETURN\n";
    std::vector<std::string> expected;
    for (auto &c : codes) {
        script += std::string("wait 100\ntype ") + c[0] + "\nkey press RETURN\nwait 1700\n";
        expected.push_back(std::string("enter ") + c[1]);
    }
    script += "close\n";
    EXPECT_EQ(Run(script), 0);
    std::vector<std::string> entered = Trace({"enter"});
    // Erasing the first element of an empty vector is undefined, so an empty trace must stop the
    // test here.
    ASSERT_FALSE(entered.empty());
    entered.erase(entered.begin());  // the start's Intro
    EXPECT_EQ(entered, expected);
}

TEST_F(CheatTest, CommandsOnTwiceOnlyEnablesTheHotspots) {
    int changes = 0;
    GameFixture::gProbe = [&](VEvent &event) {
        if (event.GetType() == kEventHotspot && static_cast<SHotspotEvent &>(event).mText == "CommandsAllowedChange")
            ++changes;
    };
    // The mouse rests away from the World's tab, over no hotspot.
    EXPECT_EQ(Run("mouse move 320 240\nwait 1500\ntype plumtreegoldfinchy\nkey press RETURN\nwait 50\ntype commandsoff\n"
                  "key press RETURN\nwait 50\ntype commandson\nkey press RETURN\nwait 50\ntype commandson\n"
                  "key press RETURN\nwait 100\nclose\n"),
              0);
    // The start's pair (at 4007), then the pair of "commandsoff"/"commandson";
    // the second "commandson" posts nothing.
    EXPECT_EQ(changes, 4);
    // The last "commands on" shows that the second "commandson" did reach the glue, so the count
    // of four is not owed to an ignored word.
    EXPECT_EQ(Trace({"commands"}), (std::vector<std::string>{"commands off", "commands on", "commands off",
                                                             "commands on", "commands on"}));
}

// A word from the settings replaces the built-in one instead of joining it. "gn" after the old
// word must not jump and "ew" after the new one must, so a single jump line proves both.
TEST_F(CheatTest, TheCheatWordComesFromTheSettings) {
    SetSetting("Engine", "CheatWord", "letmein");
    EXPECT_EQ(Run("wait 1500\ntype plumtreegoldfinchy\nkey press RETURN\ntype gn\nkey press RETURN\nwait 50\n"
                  "type letmein\nkey press RETURN\ntype ew\nkey press RETURN\nwait 100\nclose\n"),
              0);
    EXPECT_EQ(Trace({"cheat jump"}), (std::vector<std::string>{"cheat jump East Woods"}));
}

}  // namespace

namespace {

class SoftLockTest : public ShellTest {};

// Commands off with nothing pending is a soft lock; a running timer lifts it, because its event
// may still turn commands on.
TEST_F(SoftLockTest, FlagsCommandsLeftOffButNotAWaitingTimer) {
    std::vector<std::string> seen;
    GameFixture::gProbe = [&](VEvent &event) {
        if (event.GetType() != kEventText) return;
        const SString &line = static_cast<STextEvent &>(event).GetText();
        // The state is taken before the timer starts, so the "wait" line itself still reads locked
        // and the next "look" is the first to read free.
        seen.push_back(std::string(line.c_str()) + " " + (IsSoftLocked() ? "locked" : "free"));
        if (line == "wait") gSkipTimer.Start(60000, SAppEvent(4103, SString()));
    };
    // Checked in the line after the command took effect (the cheat handler
    // runs before the probe).
    EXPECT_EQ(Run("wait 2000\ntype plumtreegoldfinchy\nkey press RETURN\nwait 50\ntype commandsoff\n"
                  "key press RETURN\nwait 200\ntype look\nkey press RETURN\nwait 50\ntype wait\nkey press RETURN\n"
                  "wait 50\ntype look\nkey press RETURN\nwait 50\ntype commandson\nkey press RETURN\nwait 50\n"
                  "close\n"),
              0);
    EXPECT_EQ(seen, (std::vector<std::string>{"plumtreegoldfinchy free", "commandsoff locked", "look locked",
                                              "wait locked", "look free", "commandson free"}));
}

// A Smacker track still to end keeps the probe quiet until its end event:
// from the moment it is asked for, before the sound service has started it
// on the mixer, over its last frame and the tail after it, to the end event
// still waiting behind the event being dispatched. After the event, with
// commands still off and nothing else pending, it is a soft lock.
TEST_F(SoftLockTest, ATrackStillToEndIsNotASoftLock) {
    std::vector<std::string> seen;
    APISounds track;
    bool ended = false;
    GameFixture::gProbe = [&](VEvent &event) {
        // Noted before the text check, since the end event is not a text event and would otherwise
        // leave the probe unseen.
        if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == 4105) ended = true;
        if (event.GetType() != kEventText) return;
        const SString &line = static_cast<STextEvent &>(event).GetText();
        if (line == "track") {
            track.SetName(SString("ycss001"));
            track.Stream(SAppEvent(4105, SString()));
            // Not started yet: the next sound service starts it.
            seen.push_back(std::string("started ") + (IsSoftLocked() ? "locked" : "free"));
        }
        if (line == "look") {
            std::string now = std::string(ended ? "ended " : "playing ") + (IsSoftLocked() ? "locked" : "free");
            // Equal neighbours collapse into one entry, so the number of looks during the track
            // does not matter. A single wrong answer in between adds an entry and fails the
            // comparison.
            if (seen.empty() || seen.back() != now) seen.push_back(now);
        }
    };
    std::string looks;
    // Forty looks at least 40 ms apart cover 1.6 seconds or more, which has to reach past the end
    // of the track for "ended locked" to appear.
    for (int i = 0; i < 40; ++i) looks += "type look\nkey press RETURN\nwait 40\n";
    EXPECT_EQ(Run("wait 2000\ntype plumtreegoldfinchy\nkey press RETURN\nwait 50\ntype commandsoff\n"
                  "key press RETURN\nwait 50\ntype track\nkey press RETURN\nwait 20\n" +
                  looks + "close\n"),
              0);
    EXPECT_EQ(seen, (std::vector<std::string>{"started free", "playing free", "ended locked"}));
}

// A running timer excuses commands that are off for ten minutes and no longer. "look" comes about
// 591 seconds after "commandsoff" and is still free; "end" comes some 20 seconds later, past 600,
// and is locked although the timer has not been killed yet.
TEST_F(SoftLockTest, TenMinutesOffIsASoftLockEvenWithTimersRunning) {
    std::vector<std::string> seen;
    APITimer ticking;
    GameFixture::gProbe = [&](VEvent &event) {
        if (event.GetType() != kEventText) return;
        const SString &line = static_cast<STextEvent &>(event).GetText();
        // Started before the state is taken, unlike the kill below, so both "tick" and "end" are
        // judged with the timer running.
        if (line == "tick") ticking.Start(1000, SAppEvent(4104, SString()), 0, 3);
        seen.push_back(std::string(line.c_str()) + " " + (IsSoftLocked() ? "locked" : "free"));
        if (line == "end") ticking.Kill();
    };
    // Frames a second apart, so that ten virtual minutes pass quickly.
    SetFrameStep(1000);
    EXPECT_EQ(Run("wait 10000\ntype plumtreegoldfinchy\nkey press RETURN\nwait 1000\ntype commandsoff\n"
                  "key press RETURN\nwait 1000\ntype tick\nkey press RETURN\nwait 590000\ntype look\nkey press RETURN\n"
                  "wait 20000\ntype end\nkey press RETURN\nwait 1000\nclose\n"),
              0);
    // The step was set outside Run and would carry over to later tests. The checks above are
    // EXPECTs, so this line is reached even when the run fails.
    SetFrameStep(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"plumtreegoldfinchy free", "commandsoff locked", "tick free",
                                              "look free", "end locked"}));
}

}  // namespace
