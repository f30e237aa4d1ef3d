// The Intro's title and balloon modes and the credits, on the virtual
// clock.
#include <gtest/gtest.h>

#include "APIMovie.h"
#include "AsbApp.h"
#include "world/IntroScene.h"
#include "SMovieManager.h"
#include "shell/PlayerFiles.h"
#include "SPaletteTable.h"
#include "SPaletteManager.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "GameScenes.h"
#include "shell/StandInScene.h"
#include "scenario.h"

namespace {

class IntroTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // The Garden, where the road leads on, is a stand-in here: these
        // tests end where it is entered.
        SetSceneFactory(2, []() -> GameScene * { return new StandInScene(SCENE_GARDEN, "gn"); });
    }
    void TearDown() override {
        SetFrameStep(2);
        APIMovies::SetDefaultOpenFlag(0);
        ScenarioTest::TearDown();
    }
    static IntroScene &Intro() { return *static_cast<IntroScene *>(FindScene(SString(SCENE_INTRO))); }
};

TEST_F(IntroTest, TheLogoRatesTheMachineThenTheTitleLeadsToTheGarden) {
    struct Case {
        uint32_t frameStep;
        int32_t movieSwitch;
    } cases[] = {{2, 0}, {5, 1}};
    for (const Case &c : cases) {
        GameTrace::Clear();
        SetFrameStep(c.frameStep);
        int32_t flags = -1;
        actions["movie"] = [&] {
            gMovie.Set(SString("ytta2000"));
            gMovie.Play(gNoneEvent);
            flags = gMovie.GetOpenFlags();
            gMovie.Stop();
        };
        EXPECT_EQ(Run("wait 5000\n" + Do("movie") + Wait(8000) + "close\n"), 0);
        long on = TimeOf("app 4007 in Intro");
        EXPECT_NEAR(TimeOf("app 3002 in Intro") - on, 3000, 10);
        std::vector<std::string> rating = Trace({"rating"});
        ASSERT_EQ(rating.size(), 1u);
        EXPECT_NE(rating[0].find("movie switch " + std::to_string(c.movieSwitch)), std::string::npos) << rating[0];
        // Later movies open with 0x200 on a slow machine.
        EXPECT_EQ((flags & 0x200) != 0, c.movieSwitch == 1) << flags;
        EXPECT_EQ(TraceFrom("app 3002 in Intro", {"app 30", "fade", "show yts", "start yts", "enter"}),
                  (std::vector<std::string>{"app 3002 in Intro", "app 3003 in Intro", "fade out 500",
                                            "app 3004 in Intro", "show ytsb001", "fade in 500", "app 3005 in Intro",
                                            "start ytsa001", "app 3007 in Intro", "app 3006 in Intro",
                                            "app 3008 in Intro", "enter Garden", "fade out 500", "fade in 500"}));
    }
}

TEST_F(IntroTest, AClickSkipsTheLogoOnlyAfterThreeSecondsAndASecondEndOnlyRefreshes) {
    struct Case {
        int clickAt;       // ms from the start
        long firstEnd;     // ms from the Intro's 4007 to its first 3003
        size_t ends, fades;
    } cases[] = {
        {3000, 4300, 1, 1},  // no skip yet: the movie's end (4.3 s)
        {4700, 3196, 1, 1},  // skipped at once
        {6500, 4300, 2, 1},  // after the fade: a second end only refreshes
    };
    for (const Case &c : cases) {
        GameTrace::Clear();
        std::string click = "mouse down left 320 470\nwait 30\nmouse up left 320 470\n";
        EXPECT_EQ(Run("mouse move 320 470\n" + Wait(c.clickAt) + click + Wait(10000) + "close\n"), 0);
        long on = TimeOf("app 4007 in Intro");
        std::vector<long> ends = TimesOf("app 3003 in Intro");
        ASSERT_EQ(ends.size(), c.ends) << c.clickAt;
        EXPECT_NEAR(ends[0] - on, c.firstEnd, 40) << c.clickAt;
        EXPECT_EQ(TraceFrom("app 4007 in Intro", {"fade out"}).size(), c.fades + 1) << c.clickAt;  // and the switch's
        EXPECT_EQ(Trace({"enter Garden"}).size(), 1u);
    }
}

TEST_F(IntroTest, TheTitleEndsOnceWhicheverOfAnimationAndSoundEndsLast) {
    // The sound ends first on its own; here the animation is made to end
    // before it.
    actions["title"] = [] { Post(3006); };
    EXPECT_EQ(Run("wait 7000\n" + Do("title") + Wait(6000) + "close\n"), 0);
    std::vector<std::string> order = TraceFrom("app 3005 in Intro", {"app 3006", "app 3007", "app 3008", "enter"});
    EXPECT_EQ(order, (std::vector<std::string>{"app 3006 in Intro", "app 3007 in Intro", "app 3008 in Intro",
                                               "enter Garden"}));
}

TEST_F(IntroTest, ACheatJumpDuringTheLogoStopsItsMovie) {
    int32_t movies = -1;
    actions["look"] = [&] { movies = GetAppMovieManager()->HasMovies(); };
    EXPECT_EQ(Run("wait 2500\n" + Do("plumtreegoldfinchy") + Do("ww", 100) + Do("look") + Wait(4000) + "close\n"), 0);
    EXPECT_EQ(movies, 0);
    // Its end never comes to anyone.
    EXPECT_EQ(TraceFrom("cheat jump West Woods", {"app 3003"}), std::vector<std::string>{});
}

// An input script's "wait ready" (the real-clock display tests wait so for
// a slow machine): the game waits for typed words once the logo is up,
// though its clicks stay off; after a cheat jump, only once West Woods
// takes clicks.
TEST_F(IntroTest, AScriptWaitingForTheGameTypesOnceTheLogoIsUpAndAgainOnceWestWoodsTakesClicks) {
    actions["mark"] = [] {};
    EXPECT_EQ(Run("wait ready\n" + Do("mark") + Do("plumtreegoldfinchy", 200) + Do("ww") + "wait ready\n" + Do("mark") +
                  Wait(500) + "close\n"),
              0);
    EXPECT_EQ(TraceFrom("", {"post 4007", "test mark", "cheat jump", "leave Intro", "commands on"}),
              (std::vector<std::string>{"post 4007", "test mark", "cheat jump West Woods", "leave Intro", "post 4007",
                                        "commands on", "test mark"}));
    std::vector<long> marks = TimesOf("test mark");
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0], TimeOf("app 4007 in Intro"));
}

TEST_F(IntroTest, TheBalloonModeAsksThenAsksAgainOrSaysGoodbyeWithoutPlayers) {
    struct Case {
        bool player;
        std::vector<std::string> movies;
        bool garden;
    } cases[] = {{false, {"movie ytta2001"}, true}, {true, {"movie ytta2000", "movie ytta2002"}, false}};
    for (const Case &c : cases) {
        GameTrace::Clear();
        bool player = c.player;
        actions["balloons"] = [player] {
            if (player) GetSaveSlots().Add(SString("ANN"));
            Post(3009);
        };
        EXPECT_EQ(Run("mouse move 630 470\nwait 9000\n" + Do("balloons") + Wait(16000) + "close\n"), 0);
        EXPECT_EQ(TraceFrom("test balloons", {"movie"}), c.movies);
        EXPECT_EQ(TraceFrom("test balloons", {"enter Garden"}).size(), c.garden ? 1u : 0u);
        if (c.player) {
            // The question waits ten seconds for a click, then comes again.
            std::vector<long> waits = TimesOf("app 3012 in Intro");
            ASSERT_GE(waits.size(), 1u);
            EXPECT_NEAR(TimeOf("app 3013 in Intro") - waits[0], 10000, 20);
        }
    }
}

// ---- credits -------------------------------------------------------------------------

class CreditsTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        GameFixture::gAfterInit = [] { GoToScene(SCENE_CREDITS, nullptr); };
    }
};

TEST_F(CreditsTest, AnAudioThatEndsFirstStopsTheTimerSoTheNextPictureStaysForItsOwnAudio) {
    EXPECT_EQ(Run("mouse move 320 470\nwait 9000\nclose\n"), 0);
    long shown = TimeOf("slide 1 yss_nw");
    ASSERT_GE(shown, 0);
    // Row 1 stays until its 2.5 s audio ends; row 0's 3 s timer, had it run
    // on, would have fired 1.9 s after row 0 began, cutting row 1 short.
    std::vector<std::string> rowOne = TraceFrom("slide 1 yss_nw", {"app 300", "slide 2"});
    ASSERT_GE(rowOne.size(), 2u);
    EXPECT_EQ(rowOne[0], "app 3006 in Credits");
    EXPECT_EQ(rowOne[1], "app 3002 in Credits");
    long ended = -1;
    for (long t : TimesOf("app 3002 in Credits"))
        if (t > shown && ended < 0) ended = t;
    EXPECT_GE(ended - shown, 2500);
    EXPECT_EQ(TimesOf("app 3001 in Credits").size(), 1u);  // row 3's own, silent
}

TEST_F(CreditsTest, AClickJumpsToItsTargetButNotDuringAFade) {
    struct Case {
        int clickAfterShown;  // ms after the transition into the credits ended
        const char *next;
    } cases[] = {{-1, "slide 1 yss_nw"}, {400, "slide 5 ycsf006"}};
    for (const Case &c : cases) {
        GameTrace::Clear();
        std::string click = "mouse down left 320 470\nwait 20\nmouse up left 320 470\n";
        std::string script = "mouse move 320 470\n";
        // The transition ends at 1.5 s; row 0's audio at about 2.6 s, then a
        // 100 ms fade.
        if (c.clickAfterShown >= 0) script += Wait(1504 + c.clickAfterShown) + click;
        else script += Wait(2650) + click;
        EXPECT_EQ(Run(script + Wait(2000) + "close\n"), 0);
        std::vector<std::string> slides = Trace({"slide"});
        ASSERT_GE(slides.size(), 2u) << c.clickAfterShown;
        EXPECT_EQ(slides[1], c.next) << c.clickAfterShown;
    }
}

// A press or the space bar around the end of row 0's speech. The input
// script's clock and the trace's need not be the same: a first run finds where
// they meet (a press during the transition into the show, which does
// nothing) and when the speech ends; each later run's input is then judged
// by when the game took it, as the trace shows. A press taken before the
// speech's end shows its target, row 5, and not the row after it as well;
// one taken after it comes during the fade and is ignored (row 1 follows).
// The space bar ends the show whenever it comes, once: one end, one black
// palette, the show never going past row 1.
TEST_F(CreditsTest, APressOrTheSpaceBarAsTheSpeechEndsActsOnce) {
    // Input may be marked handled before the probe's turn: a handler of the
    // test's own, just after the skip handler, notes when the game takes it.
    struct InputNotes : VEventHandler {
        int32_t HandleEvent(VEvent &event) override {
            if (event.GetType() == kEventMouse && static_cast<SMouseEvent &>(event).IsButtonDown())
                GameTrace::Line("test press");
            if (event.GetType() == kEventKey && static_cast<SKeyEvent &>(event).GetChar() == ' ')
                GameTrace::Line("test space");
            return 1;
        }
    };
    static InputNotes notes;
    std::function<void()> enter = GameFixture::gAfterInit;
    GameFixture::gAfterInit = [enter] {
        APIEvents::AddHandler(&notes, 2);
        if (enter) enter();
    };
    GameFixture::gBeforeShutdown = [] { APIEvents::RemoveHandler(&notes); };
    const std::string press = "mouse down left 320 470\nwait 20\nmouse up left 320 470\n";
    EXPECT_EQ(Run("mouse move 320 470\n" + Wait(500) + press + Wait(4000) + "close\n"), 0);
    const long offset = TimeOf("test press") - 500;
    const long speechEnd = TimeOf("app 3002 in Credits");
    ASSERT_GE(offset, 0);
    ASSERT_GT(speechEnd - offset, 2000);
    EXPECT_EQ(Trace({"slide"})[1], "slide 1 yss_nw");
    for (long at = speechEnd - offset - 450; at <= speechEnd - offset + 150; at += 50) {
        GameTrace::Clear();
        EXPECT_EQ(Run("mouse move 320 470\n" + Wait(static_cast<int>(at)) + press + Wait(2500) + "close\n"), 0);
        // Taken first: the press's line comes before any 3002 (its own
        // follows it).
        const std::vector<std::string> order = Trace({"test press", "app 3002"});
        ASSERT_FALSE(order.empty()) << at;
        const bool first = order[0] == "test press";
        const long taken = TimeOf("test press");
        if (taken < speechEnd) {
            EXPECT_TRUE(first) << "taken at " << taken;
        }
        std::vector<std::string> slides = Trace({"slide"});
        // Row 5 is the last picture before the end; row 1 stays for its
        // 2.5 s speech.
        if (first) {
            EXPECT_EQ(slides, (std::vector<std::string>{"slide 0 yss_ew", "slide 5 ycsf006"})) << "taken at " << taken;
        } else {
            EXPECT_EQ(slides, (std::vector<std::string>{"slide 0 yss_ew", "slide 1 yss_nw"})) << "taken at " << taken;
        }

        GameTrace::Clear();
        EXPECT_EQ(Run("mouse move 320 470\n" + Wait(static_cast<int>(at)) + "type  \n" + Wait(2500) + "close\n"), 0);
        const long spaced = TimeOf("test space");
        slides = Trace({"slide"});
        EXPECT_EQ(Trace({"app 3010 in Credits"}).size(), 1u) << "space at " << spaced;
        EXPECT_EQ(Trace({"palette black"}).size(), 1u) << "space at " << spaced;
        EXPECT_EQ(Trace({"app 4024"}).size(), 1u) << "space at " << spaced;
        if (spaced < speechEnd) {
            EXPECT_EQ(slides, std::vector<std::string>{"slide 0 yss_ew"}) << spaced;
        }
        EXPECT_LE(slides.size(), 2u) << spaced;
    }
}

// A speech's last frame and the time after it pass over the frames that
// follow, not inside one: timers due meanwhile fire on time. (The test's own
// timers stand for the game's; "test at N" is traced when the one due at N
// ms fires.)
TEST_F(CreditsTest, TimersDueAsASpeechEndsFireOnTime) {
    // Where the timers' clock and the trace's meet, and when row 0's speech
    // ends, on the trace's clock.
    At(500, [] {});
    EXPECT_EQ(Run("mouse move 320 470\n" + Wait(4000) + "close\n"), 0);
    const long offset = TimeOf("test at 500") - 500;
    const long speechEnd = TimeOf("app 3002 in Credits");
    ASSERT_GT(speechEnd - offset, 1000);
    // Timers due over the speech's last 400 ms.
    std::vector<long> dues;
    for (long due = speechEnd - offset - 400; due < speechEnd - offset; due += 40) {
        dues.push_back(due);
        At(static_cast<uint32_t>(due), [] {});
    }
    GameTrace::Clear();
    EXPECT_EQ(Run("mouse move 320 470\n" + Wait(4000) + "close\n"), 0);
    EXPECT_EQ(TimeOf("app 3002 in Credits"), speechEnd);
    for (long due : dues) {
        const long fired = TimeOf("test at " + std::to_string(due)) - offset;
        EXPECT_GE(fired, due);
        EXPECT_LE(fired, due + 10) << "due at " << due << ", speech ends at " << speechEnd - offset;
    }
}

TEST_F(CreditsTest, SpaceEndsTheShowOnItsFirstPictureBlackAndQuits) {
    bool black = false;
    watchers.push_back([&](VEvent &event) {
        if (event.GetType() != kEventApp || static_cast<SAppEvent &>(event).mInt1 != 4024) return;
        // Every entry the game may set (the palette's own range).
        SPaletteTable &table = GetAppPaletteManager()->GetCurrentTable();
        black = true;
        for (int i = table.GetFirst(); i <= table.GetLast(); ++i)
            black = black && table.At(i).red == 0 && table.At(i).green == 0 && table.At(i).blue == 0;
    });
    EXPECT_EQ(Run("mouse move 320 470\nwait 1800\ntype  \nwait 3000\n"), 0);
    EXPECT_EQ(Trace({"slide"}), std::vector<std::string>{"slide 0 yss_ew"});
    EXPECT_EQ(TraceFrom("fade out 100", {"app 3010", "palette", "post 4024", "app 4024"}),
              (std::vector<std::string>{"app 3010 in Credits", "palette black", "post 4024", "app 4024 in World"}));
    EXPECT_TRUE(black);
}

}  // namespace
