// Glumbly's Calendar played as a child would, on the virtual clock: the
// activities' child driver looks at the scene every quarter second and, when commands are on,
// brings the crayon onto the awaited stroke's start or the next segment of
// the stroke being traced (the entered hotspot events the hotspot manager
// would post); the trace then tells which steps ran and what was said,
// shown and printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "shell/AppGlue.h"
#include "shell/CheatMode.h"
#include "shell/SceneMedia.h"
#include "AsbApp.h"
#include "activities/calendar/CalendarData.h"
#include "world/ControlPanel.h"
#include "activities/calendar/GlumblysCalendar.h"
#include "Random.h"
#include "SOSFile.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "world/WorldScene.h"
#include "host/settings.h"
#include "activity_test.h"
#include "calendar_strokes.h"
#include "hot_click.h"
#include "scenario.h"

namespace {

class CalendarTest : public ActivityTest {
protected:
    static GlumblysCalendar &C() { return SceneAs<GlumblysCalendar>(SCENE_CALENDAR); }

    void TearDown() override {
        host_settings *s = host_settings_open(nullptr);
        host_settings_remove(s, "Printer", "Folder");
        host_settings_close(s);
        ActivityTest::TearDown();
    }

    // The game starts in the calendar at (level, round), after prepare.
    void StartAt(int32_t level, int32_t round = 0, std::function<void()> prepare = nullptr) {
        ActivityTest::StartAt<GlumblysCalendar>(SCENE_CALENDAR, level, [level, round, prepare] {
            C().SetRound(level, round);
            if (prepare) prepare();
        });
    }

    // The child looks at the scene every 250 ms until `to` (0: to the end).
    void ChildPlays(uint32_t to) {
        ActivityTest::ChildPlays([this] { ChildStep(); }, to);
    }

    static void Enter(const std::string &name) { Hotspot(name.c_str(), kHotspotEntered); }

    // The hotspot the crayon goes onto next: the awaited stroke's start or
    // the next segment of the stroke being traced; "" when nothing waits.
    static std::string NextHotspot() {
        GlumblysCalendar &c = C();
        const int32_t input = c.GetInputStep();
        const int32_t b = c.GetCurrentStroke();
        if ((input == 2014 || input == 2018) && c.GetCurrentStep() == input) return "number" + std::to_string(b) + ".0";
        if ((input == 2015 || input == 2019) && c.IsTracing())
            return "number" + std::to_string(b) + "." + std::to_string(c.GetNextSegment());
        return "";
    }

    // In the calendar, with nothing else to wait for, the child does what
    // `instead` says or brings the crayon onto the next hotspot.
    void ChildStep() {
        if (GetCurrentSceneName() != SString(SCENE_CALENDAR)) return;
        if (ChildWaits() || C().IsOverlayOpen()) return;
        if (instead && instead()) return;
        std::string next = NextHotspot();
        if (next.empty()) return;
        if (byMouse) MoveOnto(next);
        else Enter(next);
    }

    // The mouse moved inside the named hotspot of the stroke awaited, as the
    // pack's digit file places it, shifted as the digit is drawn. The same
    // hotspot still awaited at the next look: the mouse leaves it first (a
    // hotspot is entered only by a move into it).
    void MoveOnto(const std::string &name) {
        GlumblysCalendar &c = C();
        const int32_t n = c.GetNumber();
        const bool tens = c.GetInputStep() == 2014 || c.GetInputStep() == 2015;
        const std::string file = tens ? "ygchst" + std::to_string(n / 10) + "0"
                                      : "ygchst" + std::to_string(n % 10) + std::to_string(c.GetCurrentStroke() & 1);
        const int32_t dx = tens ? kTensHotspotOffsets[n - 1] : kOnesHotspotOffsets[n - 1];
        if (name == lastTarget && !wiggled) {
            wiggled = true;
            PostHostMouse(HOST_EVENT_MOUSE_MOVE, 2, 470);
            return;
        }
        wiggled = false;
        lastTarget = name;
        for (const DigitHotspot &h : ReadDigitHotspots(file, dx))
            if (h.name == name) {
                std::pair<int32_t, int32_t> p = ProbeOf(h);
                PostHostMouse(HOST_EVENT_MOUSE_MOVE, p.first, p.second);
                ++moves;
                return;
            }
        missed.push_back(file + " " + name);
    }

    static std::vector<std::string> Steps(const std::string &from = "") { return TraceFrom(from, {"step "}); }

    std::function<bool()> instead;
    // The child's mouse instead of posted hotspot events (the replay
    // overlay's balloons too); what it could not find in the pack's files.
    bool byMouse = false;
    std::vector<std::string> missed;
    std::string lastTarget;
    bool wiggled = false;
    int moves = 0;
};

// The voice clips of a trace, in order.
std::vector<std::string> Spoken(const std::vector<std::string> &trace, const std::vector<std::string> &names) {
    std::vector<std::string> out;
    for (const std::string &line : trace)
        for (const std::string &n : names)
            if (line == "stream " + n) out.push_back(n);
    return out;
}

// ---- lesson starts ------------------------------------------------------------

TEST_F(CalendarTest, LessonStartsByVisitAndRound) {
    struct Case {
        const char *name;
        int32_t round;
        bool click;
        std::vector<std::string> spoken;
        size_t blinks;
    } cases[] = {
        {"first visit", 0, false, {"ygcs8001", "ygcs1013", "ygcs1023", "ygcs1214"}, 3},
        {"round 3", 3, false, {"ygcs8003", "ygcs1014", "ygcs1214"}, 0},
        {"click in the greeting", 0, true, {"ygcs8001"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTrace::Clear();
        StartAt(0, c.round);
        int32_t visited = -1, number = -1, input = -1;
        actions["look"] = [&] {
            visited = C().WasVisited(0);
            number = C().GetNumber();
            input = C().GetInputStep();
        };
        // A click while the greeting speaks skips the introductions but not
        // the level animations.
        bool clicked = false;
        instead = [] { return true; };
        onLook = [&] {
            if (c.click && !clicked && !Trace({"stream ygcs8001"}).empty()) {
                clicked = true;
                APIEvents::Post(SMouseEvent(1));
            }
        };
        ChildPlays(45000);
        EXPECT_EQ(Run(Wait(45000) + Do("look") + "close\n"), 0);
        EXPECT_EQ(clicked, c.click);
        instead = nullptr;
        onLook = nullptr;
        watchers.clear();
        std::vector<std::string> trace = Trace({""});
        EXPECT_EQ(Spoken(trace, {"ygcs8001", "ygcs8002", "ygcs8003", "ygcs1013", "ygcs1014", "ygcs1023", "ygcs1214"}),
                  c.spoken);
        EXPECT_EQ(Trace({"blink on"}).size(), c.blinks);
        EXPECT_EQ(number, c.round + 1);
        EXPECT_EQ(visited, c.round == 0 && !c.click ? 1 : 0);
        // The level animations play either way; then the first stroke is
        // shown and awaited.
        for (const char *line : {"anim ygca2200", "anim ygca2030"})
            EXPECT_EQ(std::count(trace.begin(), trace.end(), line), 1) << line;
        EXPECT_EQ(input, 2018);
        EXPECT_FALSE(TraceFrom("step 2018 2030", {"commands on"}).empty());
    }
}

// ---- writing a number ----------------------------------------------------------

// The steps that begin, in order, while number n is written: the tens
// digit (shown, awaited, traced, its closing part beside step 2016), then
// each stroke of the ones digit, its closing part and step 2020.
std::vector<std::string> ExpectedBegins(int32_t n) {
    std::vector<int32_t> ids = {2013};
    if (n >= 10) ids.insert(ids.end(), {2014, 2015, 2013, 2016});
    const int32_t strokes = HasStroke(kOnesStrokeAnims[n - 1], 1) ? 2 : 1;
    for (int32_t s = 0; s < strokes; ++s) ids.insert(ids.end(), {2017, 2018, 2019});
    ids.insert(ids.end(), {2017, 2020});
    std::vector<std::string> out;
    for (int32_t id : ids) out.push_back("step " + std::to_string(id) + " 2030");
    return out;
}

int32_t LastNumber(const std::vector<std::string> &lines, const char *prefix) {
    int32_t value = -1;
    for (const std::string &line : lines)
        if (line.rfind(prefix, 0) == 0) value = std::stoi(line.substr(std::string(prefix).size()));
    return value;
}

TEST_F(CalendarTest, NumbersTracedAlongTheirSegments) {
    for (int32_t n : {7, 10, 14, 20, 25}) {
        SCOPED_TRACE(n);
        GameTrace::Clear();
        const int32_t level = (n - 1) / 10, round = (n - 1) % 10;
        StartAt(level, round);
        // The child also tries segment 3 of the first stroke while 2 is due.
        bool triedAhead = false;
        int32_t nextAfterTry = -1;
        instead = [&] {
            GlumblysCalendar &c = C();
            if (!triedAhead && c.IsTracing() && c.GetInputStep() == 2019 && c.GetNextSegment() == 2) {
                triedAhead = true;
                Enter("number0.3");
                return true;
            }
            if (triedAhead && nextAfterTry < 0) nextAfterTry = c.GetNextSegment();
            return false;
        };
        uint32_t mask = 0;
        onLook = [&] {
            if (!quitting && !Trace({"day "}).empty()) {
                mask = C().Board()->m_nDayMask;
                quitting = true;
                APIApp::Quit();
            }
        };
        quitting = false;
        ChildPlays(600000);
        SetFrameStep(10);
        EXPECT_EQ(Run(Wait(600000) + "close\n"), 0);
        SetFrameStep(2);
        ASSERT_TRUE(quitting);

        std::vector<std::string> begins;
        for (const std::string &line : Steps())
            if (line.size() > 10 && line.compare(10, 4, "2030") == 0 && line >= "step 2013" && line < "step 2021")
                begins.push_back(line.substr(0, 14));
        EXPECT_EQ(begins, ExpectedBegins(n));
        EXPECT_EQ(Trace({"day "}), std::vector<std::string>{"day " + std::to_string(n)});
        EXPECT_EQ(mask & (1u << (n - 1)), 1u << (n - 1));
        EXPECT_EQ(Spoken(Trace({""}), {CalendarNumberClip(n)}).size(), 1u);
        // 14 and 25 go from the tens digit's stroke straight into the ones
        // digit's lead-in; 10 and 20 (round 9) do not.
        std::vector<std::string> jumps = Trace({"jump to "});
        if (n >= 10 && round < 9) EXPECT_EQ(jumps, std::vector<std::string>{std::string("jump to ") + kOnesStrokeAnims[n - 1].name});
        else EXPECT_TRUE(jumps.empty());
        // Both movies of each digit open held at frame 1; the crayon line
        // ends each stroke on its last frame.
        std::vector<std::string> trace = Trace({""});
        const DigitClipRecord &trail = kOnesTrailMovies[n - 1];
        char held[64];
        std::snprintf(held, sizeof held, "movie %s at %d,%d held at 1", trail.name, trail.x, trail.y);
        // 10, 20 and 30 write both digits with the same trail movie.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), held), n % 10 == 0 ? 2 : 1) << held;
        std::vector<int32_t> lineEnds;
        int32_t lastStop = -1;
        for (const std::string &line : trace) {
            if (line.rfind("line stop ", 0) == 0) lastStop = std::stoi(line.substr(10));
            if (line == "step 2019 2066" || line == "step 2015 2066") lineEnds.push_back(lastStop);
        }
        std::vector<int32_t> expectedEnds;
        if (n >= 10) expectedEnds.push_back(kTensLineMovies[TensRowOf(n)].w[3]);
        for (int32_t b = 0; b < 2 && HasStroke(kOnesStrokeAnims[n - 1], b); ++b)
            expectedEnds.push_back(kOnesLineMovies[n - 1].w[3 * b + 3]);
        EXPECT_EQ(lineEnds, expectedEnds);
        // The trail stays inside the stroke's frames of its movie.
        int32_t lastTrail = LastNumber(trace, "trail stop ");
        EXPECT_GE(lastTrail, trail.w[1]);
        EXPECT_LE(lastTrail, trail.w[3 * (HasStroke(kOnesStrokeAnims[n - 1], 1) ? 1 : 0) + 3]);
        // Segments count in order only: the early 3 did nothing.
        if (n == 7) {
            EXPECT_TRUE(triedAhead);
            EXPECT_EQ(nextAfterTry, 2);
        }
        std::vector<std::string> segments = Trace({"segment "});
        for (size_t i = 1; i < segments.size(); ++i) {
            int32_t k = std::stoi(segments[i].substr(8)), before = std::stoi(segments[i - 1].substr(8));
            EXPECT_TRUE(k == before + 1 || k == 1) << segments[i - 1] << " then " << segments[i];
        }
        instead = nullptr;
        onLook = nullptr;
        watchers.clear();
    }
}

// ---- the prompter ------------------------------------------------------------

// Times are from the moment the first stroke's start is awaited (the
// prompter arms its timers then). Nobody traces: the prompts come due.
TEST_F(CalendarTest, PromptsByKindAndTheirTiming) {
    enum Act { kNothing, kTalk, kHoldButton };
    struct Case {
        const char *name;
        Act act;
        const char *line;  // the prompt looked at
        long due;          // its time; -1: worked out from the trace
    } cases[] = {
        {"start of a number", kNothing, "prompt 5001 5002", 9500},
        {"voice speaking", kTalk, "prompt 5001 5002", 19000},
        {"idle", kNothing, "prompt 5011 5012", -1},
        {"still mouse", kHoldButton, "prompt 5006 5007", 40000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTrace::Clear();
        StartAt(0);
        long armed = -1;
        bool talked = false;
        instead = [] { return true; };
        onLook = [&] {
            if (armed < 0 && C().GetInputStep() == 2018 && AreCommandsAllowed()) armed = GetAppNow();
            if (c.act == kTalk && armed >= 0 && !talked && GetAppNow() >= static_cast<uint32_t>(armed) + 9000) {
                talked = true;
                StreamClip(gVoiceSound, "ygcs1023", nullptr);
            }
        };
        ChildPlays(0);
        // Holding the button (no move) keeps the prompt and idle timers
        // from coming due; only the still-mouse timer runs.
        std::string script = c.act == kHoldButton ? "mouse move 630 470\n" + Wait(2500) + "mouse down left 630 470\n" : "";
        EXPECT_EQ(Run(script + Wait(c.act == kHoldButton ? 150000 : 60000) + "close\n"), 0);
        long t0 = TimeOf("step 2018 2030");
        ASSERT_GT(t0, 0);
        long due = c.due;
        if (due < 0) {
            long promptEnd = -1;
            for (long t : TimesOf("commands on"))
                if (t > t0 + 9500) {
                    promptEnd = t;
                    break;
                }
            ASSERT_GT(promptEnd, 0);
            // Not before its 10 s nor while the prompt still speaks.
            long t = TimeOf(c.line);
            ASSERT_GT(t, 0) << c.line;
            EXPECT_GE(t - t0, 10000 - 150);
            EXPECT_GE(t, promptEnd);
        } else {
            long t = TimeOf(c.line);
            ASSERT_GT(t, 0) << c.line;
            EXPECT_NEAR(t - t0, due, 150) << c.line;
        }
        switch (c.act) {
        case kNothing:
            if (std::string(c.line) == "prompt 5001 5002") {
                // A clip of list A of level 0 (start of a number).
                std::string clip = TraceFrom("prompt 5001 5002", {"stream"}).front().substr(7);
                bool inList = false;
                for (const char *const *n = kCalendarPromptClips[kPromptStart][0]; *n; ++n) inList |= clip == *n;
                EXPECT_TRUE(inList) << clip;
            } else {
                std::vector<std::string> after = TraceFrom(c.line, {"play ynvs", "volume"});
                ASSERT_GE(after.size(), 2u);
                EXPECT_EQ(after[0].substr(0, 9), "play ynvs");
                EXPECT_EQ(after[1], "volume 60");
            }
            break;
        case kTalk:
            EXPECT_TRUE(talked);
            EXPECT_EQ(Trace({"prompt 5001 5002"}).size(), 1u);
            break;
        case kHoldButton: {
            // "ygcs6003", then 40 s after it a stay clip, then "ygcs6003".
            EXPECT_EQ(TraceFrom(c.line, {"stream"}).front(), "stream ygcs6003");
            long end = TimeOf("prompt 5009 5008");
            long next = TimeOf("prompt 5006 5008");
            ASSERT_GT(end, 0);
            ASSERT_GT(next, 0);
            EXPECT_NEAR(next - end, 40000, 150);
            std::string stay = TraceFrom("prompt 5006 5008", {"stream"}).front();
            EXPECT_EQ(stay.substr(0, 13), "stream ygcs11") << stay;
            EXPECT_EQ(Trace({"prompt 5001"}).size(), 0u);
            EXPECT_EQ(Trace({"prompt 5011"}).size(), 0u);
            break;
        }
        }
        instead = nullptr;
        onLook = nullptr;
        watchers.clear();
    }
}

// ---- overlays -------------------------------------------------------------------

// Step events that arrive while the panel is open wait and then all run, in
// their order, once it closes (one, then three at once).
TEST_F(CalendarTest, StepsArrivingWithThePanelOpenRunInOrderWhenItCloses) {
    StartAt(0, 2);
    size_t deferredOne = 0, deferredThree = 0;
    actions["open"] = [] { Press("CHP"); };
    actions["one"] = [&] {
        Post(2005, 1);
        deferredOne = 1;
    };
    actions["three"] = [&] {
        Post(2005, 2);
        Post(2005, 3);
        Post(2005, 4);
    };
    actions["count"] = [&] { deferredThree = C().GetDeferredCount(); };
    actions["close"] = [] {
        GetWorldScene()->m_cPanel.CloseQuietly();
        Post(kEventOverlayClosed, kChoiceNone, 0);
    };
    actions["look"] = [&] { deferredOne = C().GetDeferredCount() + 10; };
    // Greeting, animations and the demonstration take some 20 s; the
    // intro clips are skipped by a click.
    std::string script = Wait(2300) + "mouse click left 630 470\n" + Wait(30000) + Do("open", 3000) + Do("one", 2000) +
                         Do("close", 2000) + Do("open", 3000) + Do("three", 2000) + Do("count", 100) +
                         Do("close", 2000) + Do("look") + "close\n";
    EXPECT_EQ(Run(script), 0);
    EXPECT_EQ(deferredThree, 3u);
    EXPECT_EQ(deferredOne, 10u);
    std::vector<std::string> seen = TraceFrom("", {"step 2005", "choice 4021"});
    EXPECT_EQ(seen, (std::vector<std::string>{"choice 4021 in Calendar", "step 2005 1", "choice 4021 in Calendar",
                                              "step 2005 2", "step 2005 3", "step 2005 4"}));
}

// The cheat words act only when a click could: typed over the open panel
// they do nothing; the panel's song, which the calendar has no use for,
// closes it with commands back on, and then "num16" jumps to 16.
TEST_F(CalendarTest, CheatWordsWaitForTheClosedPanelWhoseSongResumesTheRow) {
    StartAt(0, 2);
    bool commandsAfter = false, overlayAfter = true;
    std::vector<std::string> whileOpen;
    actions["open"] = [] { Press("CHP"); };
    actions["look"] = [&] { whileOpen = Trace({"calendar skip", "calendar num"}); };
    actions["song"] = [] {
        GetWorldScene()->m_cPanel.CloseQuietly();
        Post(kEventOverlayClosed, kChoiceSong, 0);
    };
    actions["after"] = [&] {
        commandsAfter = AreCommandsAllowed();
        overlayAfter = C().IsOverlayOpen();
    };
    std::string script = "wait 100\n" + Do(GetCheatWord().c_str()) + Wait(2200) + "mouse click left 630 470\n" +
                         Wait(30000) + Do("open", 3000) + Do("skip", 1000) + Do("num16", 1000) + Do("look", 100) +
                         Do("song", 2000) + Do("after", 100) + Do("num16", 3000) + "close\n";
    EXPECT_EQ(Run(script), 0);
    EXPECT_TRUE(whileOpen.empty()) << whileOpen.front();
    EXPECT_TRUE(commandsAfter);
    EXPECT_FALSE(overlayAfter);
    EXPECT_EQ(Trace({"choice 4014"}), std::vector<std::string>{"choice 4014 in Calendar"});
    EXPECT_EQ(Trace({"calendar skip", "calendar num"}), std::vector<std::string>{"calendar num 1 5"});
}

// A trail step that comes after the trail movie was stopped and deleted
// finds nothing to drive; the next number's trail movie still opens held at
// frame 1.
TEST_F(CalendarTest, ATrailStepAfterItsMovieWentChangesNothing) {
    StartAt(0, 0);
    int32_t frame = -1, stopped = -1, step = -1;
    bool posted = false;
    onLook = [&] {
        GlumblysCalendar &c = C();
        if (!posted && !Trace({"day 1"}).empty() && c.TrailMovie(0).GetCurrentFrame() == 0) {
            posted = true;
            step = c.GetCurrentStep();
            Post(2019, kPhaseTrailFollow, 0);
        }
        if (posted && frame < 0 && c.GetNumber() == 2 && c.GetInputStep() == 2018 && AreCommandsAllowed()) {
            frame = c.TrailMovie(0).GetCurrentFrame();
            stopped = c.TrailMovie(0).IsStoppedAtFrame();
            APIApp::Quit();
        }
    };
    ChildPlays(600000);
    SetFrameStep(10);
    EXPECT_EQ(Run(Wait(600000) + "close\n"), 0);
    SetFrameStep(2);
    ASSERT_TRUE(posted);
    EXPECT_NE(step, -1);
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(Trace({"day "}), std::vector<std::string>{"day 1"});
}

// The cheat word jumps back into the calendar while a stroke waits: a step
// of the visit left behind (here the end of a stroke's sound, due in the
// same pass) reaches the new visit before it has set any number. It is
// ignored there, and the lesson starts afresh with its number.
TEST_F(CalendarTest, AStrokeStepOfTheVisitLeftByAJumpIsIgnored) {
    StartAt(0, 0);
    bool jumped = false;
    onLook = [&] {
        GlumblysCalendar &c = C();
        if (jumped || c.GetInputStep() != 2018 || c.GetCurrentStep() != 2018 || !AreCommandsAllowed()) return;
        jumped = true;
        APIEvents::Post(STextEvent(SString("gc")));
        Post(2019, kPhaseSoundDone, 0);
    };
    ChildPlays(0);
    EXPECT_EQ(Run("wait 100\n" + Do(GetCheatWord().c_str()) + Wait(30000) + "close\n"), 0);
    ASSERT_TRUE(jumped);
    std::vector<std::string> seen = Trace({"enter Glumbly", "number ", "step 2019", "box"});
    auto again = std::find(seen.begin(), seen.end(), "enter Glumbly's Calendar");
    ASSERT_NE(again, seen.end());
    again = std::find(again + 1, seen.end(), "enter Glumbly's Calendar");
    ASSERT_NE(again, seen.end()) << "no jump back";
    ASSERT_NE(again + 1, seen.end());
    EXPECT_EQ(again[1], "number 1");
    EXPECT_EQ(Trace({"box"}), std::vector<std::string>{});
}

// ---- saving -----------------------------------------------------------------------

// The calendar saves 40 bytes (level record and three rounds); coming back
// resumes the row where it was left, the written days shown.
TEST_F(CalendarTest, SavedRoundsAndComingBack) {
    StartAt(1, 4);
    int64_t bytes = -1;
    int32_t round = -1, number = -1;
    uint32_t mask = 0;
    std::string file = dir.path() + "/calendar.sav";
    actions["save"] = [&] {
        C().SetRound(0, 7);
        C().SetRound(2, 3);
        SOSFile out(file.c_str(), 2);
        C().SetFile(out);
        C().Save();
        bytes = C().GetByteCount();
    };
    actions["away"] = [] { GoToScene(SCENE_EAST_WOODS, nullptr); };
    actions["load"] = [&] {
        for (int32_t level = 0; level < 3; ++level) C().SetRound(level, 0);
        SOSFile in(file.c_str(), 1);
        C().SetFile(in);
        C().Load();
        GoToScene(SCENE_CALENDAR, nullptr);
    };
    actions["look"] = [&] {
        round = C().GetRound(1);
        number = C().GetNumber();
        mask = C().Board()->m_nDayMask;
    };
    EXPECT_EQ(Run(Wait(3000) + Do("save") + Do("away", 4000) + Do("load", 4000) + Do("look") + "close\n"), 0);
    EXPECT_EQ(bytes, 40);
    EXPECT_EQ(round, 4);
    EXPECT_EQ(number, 15);
    // Days 1..7 of row 0, 11..14 of row 1, 21..23 of row 2.
    EXPECT_EQ(mask, 0x7fu | (0xfu << 10) | (0x7u << 20));
}

// A digit hotspot file of fewer than 3 polygons has no segment to trace:
// the fatal box names it when the round loads.
TEST_F(CalendarTest, ADigitFileOfTwoPolygonsEndsInTheFatalBox) {
    std::string broken = dir.path() + "/broken";
    std::filesystem::create_directories(broken);
    std::string source = broken + "/two.txt";
    {
        std::FILE *f = std::fopen(source.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("hotspot\nname number\nvalue 0\npoint 0 0\npoint 9 0\npoint 9 9\npoint 0 9\n"
                   "hotspot\nname number0.0\nvalue 0\npoint 0 0\npoint 5 0\npoint 5 5\npoint 0 5\n",
                   f);
        std::fclose(f);
    }
    const char *hotc = std::getenv("HOTC");
    ASSERT_NE(hotc, nullptr);
    ASSERT_EQ(std::system((std::string(hotc) + " " + source + " " + broken + "/ygchst70.hot").c_str()), 0);
    StartAt(0, 0);
    // Searched before the calendar's own folder, then number 7 chosen.
    actions["broken"] = [broken] {
        gAPIResources.AddSearchPath(SString(broken.c_str()));
        APIEvents::Post(SAppEvent(2002, kPhaseBegin, 0, 6, SString()));
    };
    std::string title, text;
    EXPECT_FATAL_STOP(Run(Wait(3000) + Do("broken") + Wait(2000) + "close\n"), title, text);
    EXPECT_EQ(title, "Fatal Error, Program Must Abort");
    EXPECT_NE(text.find("ygchst70.hot"), std::string::npos) << text;
    EndStoppedApp();
}

// ---- play-through ------------------------------------------------------------------

// Every number of the three rows traced, entered by the cheat word and "gc":
// row 1, its reward; played again and skipped (a repeat); rows 2 and 3 with
// their rewards. A page printed on a colour printer in row 2 and on a
// monochrome one in row 3.
TEST_F(CalendarTest, AllThirtyNumbersTracedWithRewardsAndPages) {
    std::string folder = dir.path() + "/pages";
    std::filesystem::create_directories(folder);
    {
        host_settings *s = host_settings_open(nullptr);
        host_settings_set_string(s, "Printer", "Folder", folder.c_str(), folder.size());
        host_settings_close(s);
    }
    GameFixture::gAfterInit = [this] {
        startNow = GetAppNow();
        SeedRandom(4242);
        SetFastPerformance();
    };
    // Row 1, play again, skipped; then the next level twice.
    replay.balloons = {"pink balloon", "orange balloon", "orange balloon"};
    QuitAfterReplays(4);
    bool skipped = false;
    int32_t printed = 0;
    int32_t panelStep = 0;
    std::vector<std::pair<int32_t, int32_t>> printedAt;  // (level, round)
    instead = [&] {
        GlumblysCalendar &c = C();
        const size_t rewards = Trace({"app 4025 in World"}).size();
        if (rewards == 1 && !skipped && c.GetInputStep() == 2018 && c.GetCurrentStep() == 2018) {
            skipped = true;
            APIEvents::Post(STextEvent(SString("skip")));
            return true;
        }
        // In rows 2 and 3, at their third number, the panel prints a page.
        const int32_t level = c.GetLevel();
        if (level >= 1 && printed < level && c.GetRound(level) == 2 && c.GetInputStep() == 2018 &&
            c.GetCurrentStep() == 2018) {
            printed = level;
            SetPrinterKind(level == 1 ? 0 : 1);
            printedAt.push_back({level, 2});
            panelStep = 1;
            Press("CHP");
            return true;
        }
        return false;
    };
    onLook = [&] {
        if (panelStep == 1 && GetWorldScene()->m_cPanel.IsOpen()) {
            panelStep = 0;
            GetWorldScene()->m_cPanel.CloseQuietly();
            Post(kEventOverlayClosed, kChoicePrint, 0);
        }
    };
    ChildPlays(5400000);
    SetFrameStep(20);
    EXPECT_EQ(Run(Wait(2000) + Do(GetCheatWord().c_str()) + Do("gc") + Wait(5400000) + "close\n"), 0);
    SetFrameStep(2);
    EXPECT_TRUE(skipped);
    EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward 19", "reward 18", "reward 17"}));
    EXPECT_EQ(Trace({"movie ygca200", "movie ygcl200"}),
              (std::vector<std::string>{"movie ygca2001 at 0,6", "movie ygca2004 at 0,5", "movie ygca2002 at 0,2",
                                        "movie ygca2003 at 0,5"}));
    // Each number's day once, in order per row (row 1 twice: the skip
    // writes none).
    std::vector<std::string> days = Trace({"day "});
    std::vector<std::string> expected;
    for (int32_t n = 1; n <= 30; ++n) expected.push_back("day " + std::to_string(n));
    EXPECT_EQ(days, expected);
    // The replay overlay after each row (and after the skipped repeat).
    EXPECT_EQ(Trace({"app 4025 in World"}).size(), 4u);
    EXPECT_EQ(Trace({"print "}), (std::vector<std::string>{"print ygca1006 3", "print ygca1008 23"}));
    size_t pages = 0;
    for (auto &entry : std::filesystem::directory_iterator(folder)) pages += entry.path().extension() == ".png" ? 1 : 0;
    EXPECT_EQ(pages, 2u);
    EXPECT_EQ(Trace({"box"}), std::vector<std::string>{});
}

// Numbers traced with the mouse moved from hotspot to hotspot of the
// pack's digit files (the start dot, then each band of the path), through
// the game's own rollover: a one-digit number, a two-digit one and the last
// of row 1, whose end brings the reward and the replay overlay, answered
// with a balloon pressed where the overlay's file places it.
TEST_F(CalendarTest, NumbersTracedWithTheMouseOverThePacksHotspots) {
    struct Case {
        int32_t level, round, number;
        bool rowEnds;
    } cases[] = {{0, 6, 7, false}, {1, 3, 14, false}, {0, 9, 10, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.number);
        GameTrace::Clear();
        watchers.clear();
        missed.clear();
        lastTarget.clear();
        moves = 0;
        byMouse = replay.byMouse = true;
        replay.clicked = true;
        quitting = false;
        replay.balloons = {"orange balloon"};
        replay.pressed = false;
        StartAt(k.level, k.round);
        int32_t levelAfter = -1;
        onLook = [&] {
            if (quitting) return;
            const bool done = k.rowEnds ? C().GetLevel() != k.level : !Trace({"day "}).empty();
            if (done) {
                levelAfter = C().GetLevel();
                quitting = true;
                APIApp::Quit();
            }
        };
        ChildPlays(600000);
        SetFrameStep(10);
        EXPECT_EQ(Run(Wait(600000) + "close\n"), 0);
        SetFrameStep(2);
        ASSERT_TRUE(quitting);
        EXPECT_TRUE(missed.empty()) << missed.front();
        EXPECT_TRUE(replay.clicked);
        EXPECT_EQ(Trace({"day "}), std::vector<std::string>{"day " + std::to_string(k.number)});
        // Every band of every stroke entered, in order.
        EXPECT_GE(moves, 4);
        std::vector<std::string> segments = Trace({"segment "});
        EXPECT_FALSE(segments.empty());
        if (k.rowEnds) {
            EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward 19"}));
            EXPECT_EQ(Trace({"app 4025 in World"}).size(), 1u);
            EXPECT_TRUE(replay.balloons.empty());
            EXPECT_EQ(levelAfter, 1);
        }
        onLook = nullptr;
    }
    byMouse = replay.byMouse = false;
}

// The first completion of row 1 on a slow machine plays the slow variant.
TEST_F(CalendarTest, ASlowMachinePlaysTheSlowRewardMovie) {
    StartAt(0, 0, [] { SetSlowPerformance(); });
    bool skipped = false;
    instead = [&] {
        if (!skipped && C().GetInputStep() == 2018) {
            skipped = true;
            APIEvents::Post(STextEvent(SString("skip")));
        }
        return true;
    };
    QuitAfterReplays(1);
    ChildPlays(200000);
    SetFrameStep(10);
    EXPECT_EQ(Run("wait 100\n" + Do(GetCheatWord().c_str()) + Wait(200000) + "close\n"), 0);
    SetFrameStep(2);
    EXPECT_EQ(Trace({"movie ygca200", "movie ygcl200"}), std::vector<std::string>{"movie ygcl2001 at 0,6"});
    EXPECT_EQ(Trace({"reward"}), std::vector<std::string>{"reward 19"});
}

// ---- random input -------------------------------------------------------------------

// Thousands of presses, moves, entered and left path hotspots, space bars
// and waits; a way out is answered by a cheat jump back. No box, no soft
// lock (commands off with nothing pending, or off for ten virtual minutes).
class CalendarRandomInput : public CalendarTest, public ::testing::WithParamInterface<int> {};

TEST_P(CalendarRandomInput, NeverStopsTheChild) {
    std::mt19937 random(static_cast<uint32_t>(GetParam()));
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::string script = "wait 100\n" + Do(GetCheatWord().c_str()) + "wait 3000\n";
    for (int i = 0; i < 2000; ++i) {
        int kind = pick(0, 19);
        int x = pick(0, 639), y = pick(45, 479);  // anywhere but the panel's tab
        if (kind == 19) script += "key press SPACE\n";
        else if (kind >= 14) script += "mouse move " + std::to_string(x) + " " + std::to_string(y) + "\n";
        else script += "mouse click left " + std::to_string(x) + " " + std::to_string(y) + "\n";
        script += Wait(pick(0, 19) < 19 ? pick(20, 600) : pick(1000, 10000));
        if (i % 100 == 99) script += Do("gc", 2500);
    }
    StartAt(0);
    ChildPlays(0);
    // One look in three the child traces as it should; otherwise the crayon
    // enters or leaves some path hotspot, right or wrong.
    instead = [&] {
        if (pick(0, 2) == 0) return false;
        std::string name = "number" + std::to_string(pick(0, 1)) + "." + std::to_string(pick(0, 8));
        Hotspot(pick(0, 3) ? name.c_str() : "number", pick(0, 2) ? kHotspotEntered : kHotspotLeft);
        return true;
    };
    for (int i = 0; i < 20; ++i)
        replay.balloons.push_back(pick(0, 1) ? "pink balloon" : pick(0, 1) ? "orange balloon" : "blue balloon");
    onLook = [&] { probe.Look(); };
    SetFrameStep(20);
    EXPECT_EQ(Run(script + "close\n"), 0);
    SetFrameStep(2);
    EXPECT_EQ(probe.locked, "");
    EXPECT_EQ(Trace({"box"}), std::vector<std::string>{});
    EXPECT_GT(Trace({"segment "}).size(), 20u);
    EXPECT_GT(Trace({"day "}).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CalendarRandomInput, ::testing::Values(1, 2, 3));

}  // namespace
