// Lopkin's Raindance: the quilt's patterns over many seeds, the judging of
// moves, the dancers' turns, the panel's choices, the cheat round jump, the
// saved part, a child's play-through of the three levels and random input.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "shell/AppGlue.h"
#include "AsbApp.h"
#include "shell/CheatMode.h"
#include "world/ControlPanel.h"
#include "activities/raindance/LopkinsRaindance.h"
#include "Random.h"
#include "SOSFile.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "world/WorldScene.h"
#include "activity_test.h"

namespace {

std::string Numbered(const char *prefix, int32_t n) { return prefix + std::to_string(n); }

// ---- patterns ----------------------------------------------------------------

TEST(RaindancePatterns, EveryLevelsRulesHoldOverAThousandSeeds) {
    LopkinsRaindance scene;
    const int32_t level1Shown[6] = {0, 8, 7, 6, 5, 5};
    for (int32_t seed = 1; seed <= 1000; ++seed) {
        SeedRandom(seed);
        for (int32_t level = 0; level < 3; ++level) {
            scene.SetLevel(level);
            for (int32_t round = 1; round <= 5; ++round) {
                SCOPED_TRACE("seed " + std::to_string(seed) + " level " + std::to_string(level) + " round " +
                             std::to_string(round));
                scene.BuildPattern(round);
                ASSERT_EQ(scene.GetRound(), round);
                ASSERT_EQ(scene.GetWrongPieceCount(), 0);
                if (level == 2) {
                    for (int32_t i = 0; i < kQuiltCells; ++i) {
                        ASSERT_EQ(scene.GetPattern(i), -1);
                        ASSERT_EQ(scene.IsShown(i), 0);
                    }
                    continue;
                }
                // One unit of four kinds in every row.
                std::multiset<int32_t> unit;
                for (int32_t c = 0; c < 4; ++c) {
                    ASSERT_GE(scene.GetPattern(c), 0);
                    ASSERT_LE(scene.GetPattern(c), 3);
                    unit.insert(scene.GetPattern(c));
                }
                for (int32_t i = 4; i < kQuiltCells; ++i) ASSERT_EQ(scene.GetPattern(i), scene.GetPattern(i % 4));
                std::set<int32_t> kinds(unit.begin(), unit.end());
                if (level == 1) {
                    ASSERT_GE(kinds.size(), 3u);
                    int32_t shown = 0;
                    for (int32_t i = 0; i < kQuiltCells; ++i) {
                        // The shown cells are the first ones.
                        ASSERT_EQ(scene.IsShown(i), i < level1Shown[round] ? 1 : 0) << i;
                        shown += scene.IsShown(i);
                    }
                    ASSERT_EQ(shown, level1Shown[round]);
                    continue;
                }
                if (round >= 4) {
                    ASSERT_EQ(kinds, (std::set<int32_t>{0, 1, 2, 3}));
                } else {
                    ASSERT_EQ(kinds.size(), 2u);
                    for (int32_t k : kinds) ASSERT_EQ(unit.count(k), 2u);
                }
                for (int32_t c = 0; c < 4; ++c) ASSERT_EQ(scene.IsShown(c), 1);
                for (int32_t row = 1; row < 4; ++row) {
                    ASSERT_EQ(scene.IsShown(4 * row), 1);
                    int32_t empty = 0;
                    for (int32_t c = 1; c < 4; ++c) empty += !scene.IsShown(4 * row + c);
                    ASSERT_TRUE(empty == 1 || empty == 2) << "row " << row;
                }
            }
        }
    }
}

TEST(RaindancePatterns, HotspotNamesSelectOnlyCellsAndKindsThatExist) {
    struct Case {
        const char *name;
        int32_t cell, kind;
    } cases[] = {
        {"quilt0", 0, -1},     {"quilt9", 9, -1},       {"quilt15", 15, -1},  {"quilt16", -1, -1},
        {"quilt99", -1, -1},   {"quilt123", -1, -1},    {"quilt", -1, -1},    {"quilt1x", -1, -1},
        {"portrait0", -1, 0},  {"portrait3", -1, 3},    {"portrait4", -1, -1}, {"portrait12", -1, -1},
        {"exit scene", -1, -1}, {"CHP", -1, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RaindanceCellFromHotspot(c.name), c.cell) << c.name;
        EXPECT_EQ(RaindanceKindFromHotspot(c.name), c.kind) << c.name;
    }
}

// ---- dancers (tables) ------------------------------------------------------------

TEST(RaindanceDancers, FirstAndLastFramesByPlace) {
    struct Case {
        int32_t kind, x, first, last;
    } cases[] = {
        // At x 0 a dance starts at its first frame (kind 3's shift kept at
        // 1) and an exit runs up to its length plus its shift, kept within.
        {0, 0, 1, 50},    {1, 0, 1, 34},    {2, 0, 1, 68},   {3, 0, 1, 34},
        {0, 200, 15, 33}, {1, 125, 10, 28}, {2, 350, 45, 38}, {3, 375, 27, 20},
        {2, 680, 84, 5},  {3, 680, 56, 5},  {0, 680, 46, 1}, {1, 340, 23, 18},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " x " + std::to_string(c.x));
        EXPECT_EQ(RaindanceDancer::DanceFirstFrameAt(c.kind, c.x), c.first);
        EXPECT_EQ(RaindanceDancer::ExitLastFrameAt(c.kind, c.x), c.last);
    }
}

TEST(RaindanceDancers, LineUpPlacesForOneToFourDancers) {
    struct Case {
        int32_t fixed, count, position;
        DancerPlace place;
    } cases[] = {
        {1, 4, 0, {196, -2, 200}}, {1, 4, 1, {220, -55, 400}}, {1, 4, 2, {275, 9, 150}}, {1, 4, 3, {326, -22, 300}},
        {1, 1, 3, {326, -22, 300}},  // the fixed line-up ignores the count
        {0, 1, 0, {200, -25, 300}},
        {0, 2, 0, {100, -30, 310}}, {0, 2, 1, {275, -20, 300}},
        {0, 3, 0, {75, -10, 310}},  {0, 3, 1, {200, -35, 350}}, {0, 3, 2, {350, 0, 300}},
        {0, 4, 0, {0, -60, 350}},   {0, 4, 1, {125, -10, 310}}, {0, 4, 2, {250, -50, 340}}, {0, 4, 3, {375, 0, 300}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.fixed) + " " + std::to_string(c.count) + " " + std::to_string(c.position));
        DancerPlace p = RaindanceDancer::PlaceOf(c.fixed, c.count, c.position);
        EXPECT_EQ(p.x, c.place.x);
        EXPECT_EQ(p.y, c.place.y);
        EXPECT_EQ(p.depth, c.place.depth);
    }
}

// ---- the scene in the game ---------------------------------------------------------

class RaindanceTest : public ActivityTest {
protected:
    static LopkinsRaindance &R() { return SceneAs<LopkinsRaindance>(SCENE_RAINDANCE); }

    // The game starts in the raindance at level, after prepare.
    void StartAt(int32_t level, std::function<void()> prepare = nullptr) {
        ActivityTest::StartAt<LopkinsRaindance>(SCENE_RAINDANCE, level, std::move(prepare));
    }

    // Space in the introduction movie, space in the reading: play begins
    // about 5 s in.
    static std::string ToPlay() { return Wait(2000) + kSpace + Wait(1500) + kSpace + Wait(1500); }
    static constexpr const char *kSpace = "type  \nkey press RETURN\n";

    // The quilt's cells: kinds of one row repeated; every cell shown but
    // those listed; the next empty cell marked.
    static void SetQuilt(std::vector<int32_t> row, std::vector<int32_t> empty) {
        for (int32_t i = 0; i < kQuiltCells; ++i) {
            bool gap = std::find(empty.begin(), empty.end(), i) != empty.end();
            R().SetCell(i, row.empty() ? -1 : row[i % 4], row.empty() || gap ? 0 : 1);
        }
        R().MarkNextCell();
    }

    // The press of a child who sees the pattern: the portrait of the
    // marked cell, then the cell. At level 2 the child makes up a row of
    // its own. Null when there is nothing to press.
    static std::string RightPress() {
        int32_t cell = R().GetExpectedCell();
        if (cell < 0) return "";
        if (R().GetHeldKind() >= 0) return Numbered("quilt", cell);
        int32_t kind = R().GetPattern(cell);
        if (kind < 0) kind = (cell * 3 + R().GetRound()) % 4;
        return Numbered("portrait", kind);
    }

    // The child looks at the scene every 250 ms until `to` (0: to the end).
    void ChildPlays(uint32_t to) {
        ActivityTest::ChildPlays(
            [this] {
                if (ChildWaits() || R().IsPaused()) return;
                if (instead && instead()) return;
                std::string press = RightPress();
                if (press.empty()) return;
                presses.push_back(press);
                // With the mouse: inside the hotspot as the pack's files
                // place it (the quilt's cells and the portraits' homes).
                if (!byMouse) Press(press.c_str());
                else if (!ClickHotspotIn({"actscene", "yrdscene"}, press)) missed.push_back(press);
            },
            to);
    }

    // Runs before each of the child's presses; true: the child does
    // nothing else this time.
    std::function<bool()> instead;
    std::vector<std::string> presses;
    bool byMouse = false;
    std::vector<std::string> missed;
};

// The pattern lines of the trace: "pattern <level> <round>:..." as (level,
// round).
std::vector<std::pair<int32_t, int32_t>> Patterns(const std::vector<std::string> &lines) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const std::string &line : lines) {
        int level, round;
        if (std::sscanf(line.c_str(), "pattern %d %d:", &level, &round) == 2) out.push_back({level, round});
    }
    return out;
}

// What a click does, judged on a prepared quilt: level 0 with the unit
// 0 1 2 3 and cells 5 and 6 empty (5 marked), or level 2's empty quilt.
TEST_F(RaindanceTest, JudgingOfMoves) {
    struct Case {
        const char *name;
        int32_t level;
        std::vector<std::string> moves;  // a move a second
        std::vector<std::string> judged;
        bool reread;
        int32_t wrongPieces, wrongCells, expectedAfter, held;
        std::vector<int32_t> firstRow;  // -1: not looked at
    } cases[] = {
        {"right", 0, {"portrait1", "quilt5"}, {"right 5"}, false, 0, 0, 6, -1, {}},
        {"wrong portrait", 0, {"portrait2", "quilt5"}, {"wrong portrait 5"}, false, 1, 0, 5, -1, {}},
        {"wrong cell", 0, {"portrait1", "quilt6"}, {"wrong cell 6"}, false, 0, 1, 5, -1, {}},
        {"third wrong portrait reads the pattern again", 0,
         {"portrait2", "quilt5", "portrait3", "quilt5", "portrait0", "quilt5"},
         {"wrong portrait 5", "wrong portrait 5", "wrong portrait 5"}, true, 0, 0, 5, -1, {}},
        {"third wrong cell reads the pattern again", 0,
         {"portrait1", "quilt7", "portrait1", "quilt7", "portrait1", "quilt7"},
         {"wrong cell 7", "wrong cell 7", "wrong cell 7"}, true, 0, 0, 5, -1, {}},
        {"a right move resets both counts", 0,
         {"portrait2", "quilt5", "portrait1", "quilt6", "portrait1", "quilt5"},
         {"wrong portrait 5", "wrong cell 6", "right 5"}, false, 0, 0, 6, -1, {}},
        {"names that select nothing", 0, {"portrait4", "quilt5", "portrait1", "quilt16", "quilt5"}, {"right 5"},
         false, 0, 0, 6, -1, {}},
        {"level 2 invention", 2, {"portrait2", "quilt0", "portrait3", "quilt1"}, {"invent 0", "invent 1"}, false, 0, 0,
         2, -1, {2, 3, -1, -1}},
        {"level 2 change of a first-row cell", 2,
         {"portrait2", "quilt0", "portrait3", "quilt1", "portrait1", "quilt0"},
         {"invent 0", "invent 1", "change 0"}, false, 0, 0, 2, -1, {1, 3, -1, -1}},
        {"level 2 fourth portrait repeats the row", 2,
         {"portrait2", "quilt0", "portrait3", "quilt1", "portrait0", "quilt2", "portrait0", "quilt3", "portrait1",
          "quilt4"},
         {"invent 0", "invent 1", "invent 2", "invent 3", "wrong portrait 4"}, false, 1, 0, 4, -1, {2, 3, 0, 0}},
        {"third wrong cell while the level-2 row is made", 2,
         {"portrait1", "quilt5", "portrait1", "quilt5", "portrait1", "quilt5"},
         {"wrong cell 5", "wrong cell 5", "wrong cell 5"}, false, 0, 1, 0, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTrace::Clear();
        actions.clear();
        StartAt(c.level);
        actions["quilt"] = [&c] { SetQuilt(c.level == 2 ? std::vector<int32_t>{} : std::vector<int32_t>{0, 1, 2, 3}, {5, 6}); };
        for (const std::string &move : c.moves) actions[move] = [move] { Press(move.c_str()); };
        struct Seen {
            int32_t wrongPieces = -1, wrongCells = -1, expected = -1, held = -2, commands = -1;
            std::vector<int32_t> pattern;
            std::vector<int32_t> shown;
        } seen;
        actions["look"] = [&] {
            seen.wrongPieces = R().GetWrongPieceCount();
            seen.wrongCells = R().GetWrongCellCount();
            seen.expected = R().GetExpectedCell();
            seen.held = R().GetHeldKind();
            seen.commands = AreCommandsAllowed();
            for (int32_t i = 0; i < kQuiltCells; ++i) {
                seen.pattern.push_back(R().GetPattern(i));
                seen.shown.push_back(R().IsShown(i));
            }
        };
        std::string script = ToPlay() + Do("quilt", 500);
        for (const std::string &move : c.moves) script += Do(move, move.rfind("quilt", 0) == 0 ? (c.reread ? 6000 : 3000) : 400);
        EXPECT_EQ(Run(script + Do("look") + "close\n"), 0);
        EXPECT_EQ(Trace({"right", "wrong", "invent", "change"}), c.judged);
        EXPECT_EQ(!Trace({"app 3070 in Raindance"}).empty(), c.reread);
        EXPECT_EQ(seen.wrongPieces, c.wrongPieces);
        EXPECT_EQ(seen.wrongCells, c.wrongCells);
        EXPECT_EQ(seen.expected, c.expectedAfter);
        EXPECT_EQ(seen.held, c.held);
        EXPECT_EQ(seen.commands, 1);
        for (size_t i = 0; i < c.firstRow.size(); ++i) {
            if (c.firstRow[i] < 0) continue;
            EXPECT_EQ(seen.pattern[i], c.firstRow[i]) << i;
            EXPECT_EQ(seen.shown[i], 1) << i;
        }
        if (std::string(c.name) == "level 2 fourth portrait repeats the row") {
            for (int32_t i = 4; i < kQuiltCells; ++i) EXPECT_EQ(seen.pattern[i], seen.pattern[i % 4]) << i;
        }
        if (c.level == 0 && c.expectedAfter == 6) {
            EXPECT_EQ(Trace({"play yrds6005"}).size(), 1u);  // kind 1's praise
        }
    }
}

// A click with nothing held: on a filled cell one of its clips, on an
// empty one nothing.
TEST_F(RaindanceTest, AClickWithNothingHeld) {
    StartAt(0);
    actions["quilt"] = [] { SetQuilt({0, 1, 2, 3}, {5, 6}); };
    actions["filled"] = [] { Press("quilt0"); };
    actions["empty"] = [] { Press("quilt6"); };
    EXPECT_EQ(Run(ToPlay() + Do("quilt", 500) + Do("empty", 1000) + Do("filled", 1000) + "close\n"), 0);
    std::vector<std::string> after = TraceFrom("test empty", {"stream", "play", "carry", "test"});
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1], "test filled");
    EXPECT_TRUE(after[2] == "stream yrds1051" || after[2] == "stream yrds1049") << after[2];
}

// A dancer's turn ends once, 100 ms after the later of its picture and its
// sound, whichever comes first; a reset turn ends never. After an exit the
// pose stays hidden, after the others it shows again.
TEST_F(RaindanceTest, ADancersTurnReportsOnceAfterBothArrivals) {
    struct Case {
        const char *name;
        int32_t toggle;  // the solo sound wanted: 1 the short one, 0 the long one
        bool soundFirst;
        bool reset;
        bool poseAfter;
    } cases[] = {
        {"wiggle", -1, true, false, true},
        {"solo, sound shorter", 1, true, false, true},
        {"solo, sound longer", 0, false, false, true},
        {"exit", -1, true, false, false},
        {"reset mid-turn", -1, true, true, false},
        // Placed anew mid-turn, the dancer stops listening too.
        {"placed mid-turn", -1, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTrace::Clear();
        actions.clear();
        watchers.clear();
        StartAt(0);
        size_t posts = 0;
        int32_t pose = -1, registered = -1;
        watchers.push_back([&](VEvent &event) {
            if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == 8990) {
                ++posts;
                EXPECT_EQ(static_cast<SAppEvent &>(event).mInt2, 7);
                EXPECT_EQ(static_cast<SAppEvent &>(event).mInt3, 9);
            }
        });
        actions["turn"] = [&c] {
            RaindanceDancer &d = R().Dancer(0);
            d.Place(0, 0, 1, 0);
            if (c.toggle >= 0 && RaindanceDancer::KindToggle(0) != c.toggle) d.Place(0, 0, 1, 0);
            std::string name = c.name;
            if (name == "wiggle" || name == "reset mid-turn" || name == "placed mid-turn") {
                d.LoadWiggle();
                d.Wiggle(8990, 7, 9);
            } else if (name == "exit") {
                d.LoadExit();
                d.Exit(8990, 7, 9);
            } else {
                d.LoadSolo();
                d.DanceWithSound(8990, 7, 9);
            }
        };
        actions["reset"] = [&c] {
            if (std::string(c.name) == "placed mid-turn") R().Dancer(0).Place(1, 0, 1, 0);
            else if (c.reset) R().Dancer(0).Reset();
        };
        actions["look"] = [&] {
            pose = R().Dancer(0).PosePicture().IsVisible();
            registered = R().Dancer(0).IsRegistered();
        };
        EXPECT_EQ(Run(ToPlay() + Do("turn", 100) + Do("reset", 8000) + Do("look") + "close\n"), 0);
        EXPECT_EQ(posts, c.reset ? 0u : 1u);
        EXPECT_EQ(registered, 0);
        if (c.reset) continue;
        long picture = TimeOf("dancer 0 picture done"), sound = TimeOf("dancer 0 sound done");
        long done = TimeOf("dancer 0 done 8990 7");
        ASSERT_GT(picture, 0);
        ASSERT_GT(sound, 0);
        EXPECT_EQ(sound <= picture, c.soundFirst);
        EXPECT_NEAR(done - std::max(picture, sound), 100, 10);
        EXPECT_EQ(Trace({"dancer 0 done"}).size(), 1u);
        EXPECT_EQ(pose, c.poseAfter ? 1 : 0);
    }
}

// The line-up count is shared: a dancer of the performance finds its place
// by the count of the last line-up placed, whatever its own was.
TEST_F(RaindanceTest, TheLineUpCountIsShared) {
    StartAt(0);
    std::vector<int32_t> xs;
    actions["place"] = [&] {
        for (int32_t d = 0; d < 4; ++d) R().Dancer(d).Place(d, d, 4, 1);
        xs.push_back(R().Dancer(1).GetX());  // fixed: 220
        R().Dancer(0).Place(2, 1, 2, 0);
        xs.push_back(R().Dancer(0).GetX());  // two dancers, position 1: 275
        R().Dancer(2).Place(3, 0, 3, 0);
        xs.push_back(R().Dancer(0).GetX());  // now looked up among three: 200
        xs.push_back(R().Dancer(1).GetX());  // the fixed one stays: 220
        xs.push_back(RaindanceDancer::LineUpCount());
        for (int32_t d = 0; d < 4; ++d) R().Dancer(d).Clear();
    };
    EXPECT_EQ(Run(ToPlay() + Do("place") + "close\n"), 0);
    EXPECT_EQ(xs, (std::vector<int32_t>{220, 275, 200, 220, 3}));
}

// Space in the introduction movie ends the whole introduction: step 3021
// runs once, no later introduction step acts, and the reading follows.
TEST_F(RaindanceTest, SpaceInTheIntroductionMovieEndsTheIntroductionOnce) {
    StartAt(0);
    EXPECT_EQ(Run(Wait(1500) + kSpace + Wait(40000) + "close\n"), 0);
    EXPECT_EQ(Trace({"movie yrda2035"}).size(), 1u);
    // The introduction starts on 4033, before the transition's 4007.
    EXPECT_EQ(Trace({"step 3002 in Raindance"}).size(), 1u);
    EXPECT_LT(TimeOf("step 3002 in Raindance"), TimeOf("post 4007"));
    EXPECT_EQ(Trace({"step 3021 in Raindance"}).size(), 1u);
    std::vector<std::string> after = TraceFrom("step 3021 in Raindance", {"step 30", "movie", "dancer", "stream"});
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(after[1], "step 3022 in Raindance");
    EXPECT_EQ(after[2], "stream yrds1031");
    for (const std::string &line : after) {
        EXPECT_EQ(line.find("movie yrda2039"), std::string::npos);
        EXPECT_EQ(line.find("dancer"), std::string::npos);
        EXPECT_EQ(line.find("stream yrds800"), std::string::npos);
    }
    EXPECT_EQ(Trace({"step 3027 in Raindance"}).size(), 1u);
    EXPECT_EQ(Trace({"commands on"}).size() >= 1, true);
}

// The cheat round jump: "skip3" restarts the level at round 3 with the
// uncovering; "skip6" is taken and changes nothing; under the open panel or
// with a portrait carried it waits for a click that could act.
TEST_F(RaindanceTest, TheCheatRoundJump) {
    struct Case {
        const char *name;
        std::string before, word;
        size_t jumps;
        int32_t roundAfter;
    } cases[] = {
        {"skip3 in play", "", "skip3", 1, 3},
        {"skip6", "", "skip6", 0, 1},
        {"skip3 over the panel", "open", "skip3", 0, 1},
        {"skip3 with a portrait carried", "carry", "skip3", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTrace::Clear();
        actions.clear();
        StartAt(0);
        actions["open"] = [] { Press("CHP"); };
        actions["carry"] = [] { Press(Numbered("portrait", R().GetPattern(R().GetExpectedCell())).c_str()); };
        int32_t round = -1, counter = -1, commands = -1;
        actions["look"] = [&] {
            round = R().GetRound();
            counter = R().RoundCounter().GetObject() ? R().RoundCounter().GetFrame() : 0;
            commands = AreCommandsAllowed();
        };
        std::string script = "wait 100\ntype plumtreegoldfinchy\nkey press RETURN\n" + ToPlay();
        if (!c.before.empty()) script += Do(c.before, 1000);
        script += "type " + c.word + "\nkey press RETURN\n" + Wait(25000) + Do("look") + "close\n";
        EXPECT_EQ(Run(script), 0);
        EXPECT_EQ(Trace({"raindance skip"}).size(), c.jumps);
        EXPECT_EQ(round, c.roundAfter);
        EXPECT_EQ(Patterns(Trace({"pattern"})).size(), 1 + c.jumps);
        if (c.jumps) {
            EXPECT_EQ(Patterns(Trace({"pattern"})).back(), (std::pair<int32_t, int32_t>{0, 3}));
            EXPECT_EQ(counter, 2);
            // The uncovering, the reading and play again.
            std::vector<std::string> after = TraceFrom("raindance skip 3", {"step 3010", "step 3022", "step 3027"});
            EXPECT_EQ(after, (std::vector<std::string>{"step 3010 in Raindance", "step 3022 in Raindance",
                                                       "step 3027 in Raindance"}));
            EXPECT_EQ(commands, 1);
        }
    }
}

// A cheat jump away while a portrait is carried leaves no hidden pointer
// and no portrait behind in the next scene.
TEST_F(RaindanceTest, AJumpAwayWhileCarryingShowsThePointerAgain) {
    StartAt(0);
    int32_t hiddenBefore = -1, hidden = -1, held = -1;
    actions["carry"] = [] { Press(Numbered("portrait", R().GetPattern(R().GetExpectedCell())).c_str()); };
    actions["before"] = [&] { hiddenBefore = IsGameCursorHidden(); };
    actions["look"] = [&] {
        hidden = IsGameCursorHidden();
        held = R().GetHeldKind();
    };
    EXPECT_EQ(Run("wait 100\ntype plumtreegoldfinchy\nkey press RETURN\n" + ToPlay() + Do("carry", 500) + Do("before") +
                  "type nw\nkey press RETURN\n" + Wait(3000) + Do("look") + "close\n"),
              0);
    EXPECT_EQ(hiddenBefore, 1);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(held, -1);
    EXPECT_EQ(Trace({"enter North Woods"}).size(), 1u);
}

// The panel's choices during play; song and print have no action here
// and leave the scene playing.
TEST_F(RaindanceTest, ThePanelsChoices) {
    struct Case {
        int32_t choice, value;
        std::vector<std::string> expected;  // trace lines after the choice
        int32_t commands;                   // after it; -1: not looked at
    } cases[] = {
        {kChoiceSong, 0, {}, 1},
        {kChoicePrint, 0, {}, 1},
        {kChoiceNone, 0, {}, 1},
        {kChoiceClue, 0, {"stream yrds1250"}, 1},
        {kChoiceHowToPlay, 0, {"stream yrds8001"}, 1},
        {kChoiceClear, 0, {"pattern 0 1", "step 3010 in Raindance", "step 3027 in Raindance"}, 1},
        {kChoiceLevel, 2, {"pattern 2 1", "step 3002 in Raindance", "step 3010 in Raindance", "step 3027 in Raindance"}, 1},
        {kChoiceWoods, 0, {"enter North Woods"}, -1},
        {kChoiceGarden, 0, {"enter Garden"}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        GameTrace::Clear();
        actions.clear();
        StartAt(0);
        int32_t commands = -1, paused = -1, level = -1;
        actions["open"] = [] { Press("CHP"); };
        actions["close"] = [&] {
            paused = R().IsPaused();
            GetWorldScene()->m_cPanel.CloseQuietly();
            Post(kEventOverlayClosed, c.choice, c.value);
        };
        actions["look"] = [&] {
            commands = AreCommandsAllowed();
            level = R().GetLevel();
        };
        // Long enough for the short instructions of a level chosen anew.
        EXPECT_EQ(Run(ToPlay() + Do("open", 1000) + Do("close", 60000) + Do("look") + "close\n"), 0);
        EXPECT_EQ(paused, 1);
        std::vector<std::string> seen = TraceFrom("test close", {"pattern", "step 3010", "step 3002", "step 3027",
                                                                 "stream yrds1250", "stream yrds8001", "enter"});
        for (std::string &line : seen)
            if (line.rfind("pattern", 0) == 0) line = line.substr(0, line.find(':'));
        EXPECT_EQ(seen, c.expected);
        if (c.commands >= 0) {
            EXPECT_EQ(commands, c.commands);
        }
        if (c.choice == kChoiceLevel) {
            EXPECT_EQ(level, 2);
        }
    }
}

// The saved part: the level record and the three rounds, 40 bytes; a
// round no level has comes back as 1.
TEST_F(RaindanceTest, TheSavedPartIsFortyBytesAndComesBack) {
    std::string path = dir.path() + "/raindance.sav";
    LopkinsRaindance out;
    out.SetLevel(1);
    out.MarkCompleted(0);
    out.MarkVisited(2);
    out.BuildPattern(4);
    out.SetLevel(2);
    out.BuildPattern(9);
    out.SetLevel(1);
    ASSERT_EQ(SaveAtomically(out, SString(path.c_str())), 1);
    EXPECT_EQ(out.GetByteCount(), 40);
    LopkinsRaindance in;
    {
        SOSFile f(SString(path.c_str()), 1);
        in.SetFile(f);
        ASSERT_EQ(in.Load(), 1);
    }
    EXPECT_EQ(in.GetLevel(), 1);
    EXPECT_EQ(in.IsCompleted(0), 1);
    EXPECT_EQ(in.WasVisited(2), 1);
    EXPECT_EQ(in.GetRoundOf(0), 1);
    EXPECT_EQ(in.GetRoundOf(1), 4);
    EXPECT_EQ(in.GetRoundOf(2), 1);
}

// A child who leaves at round 2 and comes back by cheat jump finds round 2
// again: its quilt anew, the round counter, the short introduction.
TEST_F(RaindanceTest, ComingBackResumesTheRound) {
    StartAt(0);
    ChildPlays(600000);
    bool left = false;
    instead = [&] {
        if (left || R().GetRound() != 2 || R().GetExpectedCell() < 0) return false;
        left = true;
        Press("exit scene");
        return true;
    };
    int32_t round = -1, counter = -1;
    actions["look"] = [&] {
        round = R().GetRound();
        counter = R().RoundCounter().GetObject() ? R().RoundCounter().GetFrame() : 0;
    };
    SetFrameStep(10);
    EXPECT_EQ(Run("wait 100\ntype plumtreegoldfinchy\nkey press RETURN\n" + Wait(200000) + "type rd\nkey press RETURN\n" +
                  Wait(3000) + Do("look") + "close\n"),
              0);
    SetFrameStep(2);
    EXPECT_TRUE(left);
    EXPECT_EQ(round, 2);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(Trace({"enter North Woods"}).size(), 1u);
    std::vector<std::pair<int32_t, int32_t>> patterns = Patterns(Trace({"pattern"}));
    ASSERT_GE(patterns.size(), 3u);
    EXPECT_EQ(patterns.back(), (std::pair<int32_t, int32_t>{0, 2}));
    EXPECT_EQ(Trace({"intro kind"}), (std::vector<std::string>{"intro kind 0", "intro kind 1"}));
}

// A child plays the three levels through on a slow machine, then plays
// the last level again from round 5 (cheat "skip5"): five rounds a level,
// each read, played, danced, walked and left; the rewards once each.
TEST_F(RaindanceTest, ThreeLevelsPlayedThroughOnASlowMachine) {
    StartAt(0);
    // Not entered at once: the cheat jump leads there from the Intro.
    GameFixture::gAfterInit = [] {
        SeedRandom(4242);
        SetFastPerformance();
    };
    replay.balloons = {"orange balloon", "orange balloon", "pink balloon"};
    ChildPlays(0);
    QuitAfterReplays(4);
    bool skipped = false;
    instead = [&] {
        if (skipped || ReplaysOpened() != 3 || R().GetExpectedCell() < 0 || R().GetHeldKind() >= 0) return false;
        skipped = true;
        APIEvents::Post(STextEvent(SString("skip5")));
        return true;
    };
    std::vector<int32_t> roundsAfterReward;
    watchers.push_back([&](VEvent &event) {
        if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == kEventReplayOverlay)
            roundsAfterReward.push_back(R().GetRoundOf(static_cast<SAppEvent &>(event).mInt2));
    });
    SetFrameStep(20);
    EXPECT_EQ(Run("wait 100\ntype plumtreegoldfinchy\nkey press RETURN\ntype bad\nkey press RETURN\ntype rd\nkey press "
                  "RETURN\n" +
                  Wait(3000000) + "close\n"),
              0);
    SetFrameStep(2);
    EXPECT_TRUE(skipped);
    EXPECT_EQ(Trace({"box"}), std::vector<std::string>{});
    EXPECT_EQ(Trace({"cheat jump"}), std::vector<std::string>{"cheat jump Lopkin's Raindance"});

    std::vector<std::pair<int32_t, int32_t>> patterns = Patterns(Trace({"pattern"}));
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (int32_t level = 0; level < 3; ++level)
        for (int32_t round = 1; round <= 5; ++round) expected.push_back({level, round});
    expected.push_back({2, 1});  // play again
    expected.push_back({2, 5});  // skip5
    EXPECT_EQ(patterns, expected);
    // Every round: read (not at level 2), played, danced, walked, left.
    std::vector<std::string> trace = Trace({""});
    size_t roundIndex = 0;
    for (size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].rfind("pattern", 0) != 0) continue;
        std::pair<int32_t, int32_t> pr = patterns[roundIndex++];
        if (roundIndex == 16) continue;  // replaced by the jump at once
        SCOPED_TRACE(trace[i]);
        size_t end = i + 1;
        while (end < trace.size() && trace[end].rfind("pattern", 0) != 0) ++end;
        std::vector<std::string> round(trace.begin() + i, trace.begin() + end);
        auto count = [&](const std::string &prefix) {
            return std::count_if(round.begin(), round.end(), [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
        };
        if (pr.first != 2) {
            EXPECT_GT(count("step 3024 in Raindance"), 0);
        }
        EXPECT_GE(count("right") + count("invent"), 3);
        EXPECT_EQ(count("line-up"), 1);
        EXPECT_GT(count("app 3036 in Raindance"), 1);
        EXPECT_GT(count("app 3044 in Raindance"), 3);
        EXPECT_GT(count("app 3047 in Raindance"), 1);
        EXPECT_EQ(count("app 3049 in Raindance"), 1);
        EXPECT_EQ(count("app 3051 in Raindance"), pr.second < 5 ? 1 : 0);
        EXPECT_EQ(count("app 3058 in Raindance") > 0, pr.second == 5);
    }
    // On a slow machine: the slow movies, and solos cut at their last step.
    for (const std::string &movie : Trace({"movie"})) {
        // The interlude and the rewards have no slow twins.
        if (movie.rfind("movie yrda202", 0) == 0 || movie == "movie yrda2039") continue;
        EXPECT_EQ(movie.rfind("movie yrdl", 0), 0u) << movie;
    }
    EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward 3", "reward 4", "reward 5"}));
    std::vector<std::string> rewardMovies;
    for (const std::string &m : Trace({"movie yrda202"})) rewardMovies.push_back(m);
    EXPECT_EQ(rewardMovies, (std::vector<std::string>{"movie yrda2021", "movie yrda2022", "movie yrda2023",
                                                       "movie yrda2024"}));
    EXPECT_EQ(roundsAfterReward, (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(Trace({"post 4020"}), (std::vector<std::string>{"post 4020 4028", "post 4020 4028", "post 4020 4027"}));
}

// A level played with the mouse: each portrait carried to the marked cell
// of the quilt, both pressed at a point inside their hotspots as the pack's
// files place them, through the game's own hit test; five rounds, the
// reward, and the replay overlay's balloon likewise.
TEST_F(RaindanceTest, ALevelPlayedWithTheMouseOnThePacksHotspots) {
    StartAt(0);
    byMouse = true;
    replay.byMouse = true;
    replay.balloons = {"pink balloon"};
    QuitAfterAnswers(1);
    ChildPlays(0);
    SetFrameStep(20);
    EXPECT_EQ(Run(ToPlay() + Wait(1200000) + "close\n"), 0);
    SetFrameStep(2);
    EXPECT_TRUE(quitting);
    EXPECT_TRUE(missed.empty()) << missed.front();
    EXPECT_TRUE(replay.clicked);
    // Five rounds (the sixth line, when there is one, is the level played
    // again as the game closes).
    std::vector<std::pair<int32_t, int32_t>> patterns = Patterns(Trace({"pattern"}));
    ASSERT_GE(patterns.size(), 5u);
    patterns.resize(5);
    EXPECT_EQ(patterns, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}));
    EXPECT_GE(Trace({"right"}).size(), 15u);
    EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward 3"}));
    EXPECT_EQ(Trace({"post 4020"}), std::vector<std::string>{"post 4020 4027"});
    // Portraits and cells alike went through the hit test.
    EXPECT_GT(std::count_if(presses.begin(), presses.end(),
                            [](const std::string &p) { return p.rfind("portrait", 0) == 0; }),
              14);
}

// Thousands of presses at random points and on the scene's hotspots
// (now and then the right move, so that rounds and levels end), moves, the
// space bar and round jumps, from three seeds, one on a slow machine;
// leaving by a random press comes back by the cheat jump. Never an
// assertion, a fatal box or a soft lock.
class RaindanceRandomInput : public RaindanceTest, public ::testing::WithParamInterface<int> {};

TEST_P(RaindanceRandomInput, NeverStopsTheChild) {
    const bool slow = GetParam() == 2;
    rng.seed(static_cast<unsigned>(GetParam()));
    StartAt(0);
    GameFixture::gAfterInit = [previous = GameFixture::gAfterInit, slow] {
        if (previous) previous();
        SetCheatMode(1);
        if (slow) SetSlowPerformance();
    };
    Soak(SCENE_RAINDANCE, "rd", [&] {
        int what = Pick(0, 99);
        if (what < 35) {
            ClickAnywhere();
        } else if (what < 65 && AreCommandsAllowed() && !R().IsPaused() && !GetWorldScene()->m_cPanel.IsOpen()) {
            // A hotspot of the scene, as a click on it would press it.
            std::string press = Pick(0, 1) ? RightPress() : "";
            if (press.empty()) {
                int n = Pick(0, 21);
                press = n < 16 ? Numbered("quilt", n) : n < 20 ? Numbered("portrait", n - 16) : n == 20 ? "CHP"
                                                                                                      : "exit scene";
            }
            Press(press.c_str());
            ++soakPresses;
        } else if (what < 80) {
            MoveAnywhere();
        } else if (what < 85) {
            APIEvents::Post(SKeyEvent(' '));
        } else if (what < 86) {
            APIEvents::Post(STextEvent(SString(Numbered("skip", Pick(1, 6)).c_str())));
        }
    });
    SetFrameStep(10);
    int status = Run(Wait(480000) + "close\n");
    SetFrameStep(2);
    ExpectSoakHeld(status);
    EXPECT_GT(Trace({"press quilt"}).size(), 20u);
    EXPECT_GT(Trace({"line-up"}).size(), 0u);
    EXPECT_GT(ReplaysOpened(), 0u);
    std::printf("presses %d, jumps back %d, line-ups %zu, level ends %zu\n", soakPresses, jumps,
                Trace({"line-up"}).size(), ReplaysOpened());
}

INSTANTIATE_TEST_SUITE_P(Seeds, RaindanceRandomInput, ::testing::Values(1, 2, 3));

}  // namespace
