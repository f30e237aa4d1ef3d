// The Wishing Well played as a child would, on the virtual clock: a child
// driver looks at the scene every quarter second and, when commands are on,
// clicks a character without a granted wish, then drags the set with the
// wished number into the well (sometimes a wrong one first); the trace
// tells what was said and shown. Smaller cases check the well's rules
// directly: the turn order, the sets, the placing of a granted set, the
// introduction kinds and the waits for fidgeting characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "APIResources.h"
#include "APIShuffle.h"
#include "shell/AppGlue.h"
#include "AsbApp.h"
#include "world/ControlPanel.h"
#include "Random.h"
#include "SOSFile.h"
#include "shell/SceneMedia.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "activities/well/WishingWell.h"
#include "world/WorldScene.h"
#include "activity_test.h"

namespace {

const char *const kNames[5] = {"fennick", "pim", "nibbet", "bouncel", "glumbly"};

std::string SetName(int32_t n) { return "set of " + std::to_string(n); }

class WellTest : public ActivityTest {
protected:
    static WishingWell &W() { return SceneAs<WishingWell>(SCENE_WISHING_WELL); }

    // One wish of the level granted before the well is entered (its
    // introduction is then short: the return's two lines).
    static std::function<void()> OneGranted(int32_t level, int32_t character) {
        return [level, character] {
            W().SetGrantedCount(level, 1);
            W().SetGranted(level, character, 1);
        };
    }

    // The game starts in the well at level, after prepare.
    void StartAt(int32_t level, std::function<void()> prepare = nullptr) {
        ActivityTest::StartAt<WishingWell>(SCENE_WISHING_WELL, level, std::move(prepare));
    }
    // The game starts in the East Woods, the well at level.
    void StartInTheEastWoods(int32_t level) {
        GameFixture::gAfterInit = [level] {
            SeedRandom(4242);
            SetFastPerformance();
            W().SetLevel(level);
            GoToScene(SCENE_EAST_WOODS, nullptr);
        };
        activity = SCENE_WISHING_WELL;
    }

    void ChildPlays() { ActivityTest::ChildPlays([this] { ChildStep(); }); }

    // A fresh child for the next case of a table.
    void ResetChild() {
        GameTrace::Clear();
        GameFixture::gBeforeShutdown = nullptr;
        watchers.clear();
        looks.clear();
        actions.clear();
        instead = nullptr;
        onLook = nullptr;
        replay = ReplayAnswers();
        probe = SoftLockProbe();
        quitAfterReplays = 0;
        quitting = skipped = false;
        presses.clear();
        wrongFirst = 0;
        lastWrongCode = -1;
        entered = false;
    }

    void Pressed(const std::string &name, int32_t set = -1) {
        presses.push_back(name);
        if (!byMouse) {
            Press(name.c_str());
            return;
        }
        // With the mouse, inside the hotspot as the pack's file places it; a
        // set's rides on the corner of its picture.
        int32_t dx = 0, dy = 0;
        if (set >= 0) {
            dx = W().SetPicture(set).GetLeft();
            dy = W().SetPicture(set).GetTop();
        }
        if (!ClickHotspotIn({"actscene", "ywiscene"}, name, dx, dy)) missed.push_back(name);
    }

    // One look of a child who knows the answer.
    void ChildStep() {
        if (GetCurrentSceneName() == SString(SCENE_EAST_WOODS) && !entered && AreCommandsAllowed() &&
            !GetWorldScene()->m_cPanel.IsOpen()) {
            entered = true;
            if (!byMouse) Press("Wishing Well");
            else if (!ClickHotspot("yewscene", "Wishing Well")) missed.push_back("Wishing Well");
            return;
        }
        if (ChildWaits() || W().IsPaused()) return;
        if (instead && instead()) return;
        WishingWell &w = W();
        const int32_t level = w.GetLevel();
        if (w.IsCarrying()) {
            Pressed("well");
            return;
        }
        if (w.GetWisher().GetLength() == 0) {
            for (int32_t i = 0; i < 5; ++i)
                if (!w.IsGranted(level, i)) {
                    Pressed(kNames[i]);
                    return;
                }
            return;
        }
        // A wish is pending: the first wishes of the run get a wrong set
        // dragged in first.
        int32_t t = 0;
        if (wrongFirst > 0 && lastWrongCode != w.GetWishCode() + 100 * w.GetGrantedCount(level)) {
            lastWrongCode = w.GetWishCode() + 100 * w.GetGrantedCount(level);
            --wrongFirst;
            t = 1;
        }
        Pressed(SetName(w.GetSetValue(t) + 5 * level), t);
    }

    std::function<bool()> instead;
    std::vector<std::string> presses;
    int32_t wrongFirst = 0;
    int32_t lastWrongCode = -1;
    bool entered = false;
    bool byMouse = false;
    std::vector<std::string> missed;
};

// The lines of the trace that say a clip ("<who> says <clip>" or
// "<who> points and says <clip>"), as "<who> <clip>".
std::vector<std::string> Said(const std::vector<std::string> &lines) {
    std::vector<std::string> out;
    for (const std::string &line : lines) {
        char who[32], clip[32];
        if (std::sscanf(line.c_str(), "%31s says %31s", who, clip) == 2 ||
            std::sscanf(line.c_str(), "%31s points and says %31s", who, clip) == 2)
            out.push_back(std::string(who) + " " + clip);
    }
    return out;
}

// Entered from the East Woods' "Wishing Well", the three levels are played
// through and the last one once more: the right sets granted, wrong drops
// hinted at every second time, a reward per level exactly once, the repeat's
// movie, the first visit's lines in order.
// Fast, and slow (cheat "bad": nobody fidgets).
class WellPlayThrough : public WellTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WellPlayThrough, ThreeLevelsFromTheEastWoodsThenTheLastReplayed) {
    const bool slow = GetParam();
    StartInTheEastWoods(0);
    ChildPlays();
    replay.balloons = {"orange balloon", "orange balloon", "pink balloon"};
    QuitAfterReplays(4);
    wrongFirst = 5;
    SetFrameStep(10);
    EXPECT_EQ(Run(CheatOn() + (slow ? "type bad\nkey press RETURN\n" : "") + "type ew\nkey press RETURN\n" +
                  Wait(1500000) + "close\n"),
              0);
    SetFrameStep(2);
    EXPECT_TRUE(quitting);

    std::vector<std::string> trace = Trace({""});
    // The first visit: the movie, six lines, three sets one by one, the
    // instructions, three more lines with the first visit's animation, then
    // a prompt to choose a character.
    std::vector<std::string> intro;
    for (const std::string &line : TraceFrom("app 4007 in Well", {""}))
        if (line.rfind("movie", 0) == 0 || line.rfind("set ", 0) == 0 || line.find(" says ") != std::string::npos ||
            line == "post 2019")
            intro.push_back(line);
    std::vector<std::string> expected = {
        "movie ywia2041",       "bouncel says ywis1013", "pim says ywis1014",    "glumbly says ywis1015",
        "nibbet says ywis1016", "fennick says ywis1017", "pim says ywis1018",    "set ",
        "set ",                 "set ",                  "fennick says ywis1026", "bouncel says ywis1027",
        "pim says ywis1028",    "fennick says ywis1051", "glumbly says ywis1052", "nibbet says ywis1053",
        "post 2019"};
    ASSERT_GE(intro.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(intro[i].substr(0, expected[i].size()), expected[i]) << i;

    // Every wish granted the set of the wished number, at each level the
    // numbers of one shuffled pass.
    std::vector<int32_t> wishes;
    for (const std::string &line : trace) {
        int32_t n;
        if (std::sscanf(line.c_str(), "wish %d", &n) == 1) wishes.push_back(n);
    }
    ASSERT_GE(wishes.size(), 20u);
    for (int32_t level = 0; level < 3; ++level) {
        std::multiset<int32_t> got(wishes.begin() + 5 * level, wishes.begin() + 5 * level + 5);
        if (level == 0) {
            for (int32_t v = 2; v <= 5; ++v) EXPECT_GE(got.count(v), 1u) << v;
            EXPECT_EQ(got.count(1), 0u);
        } else {
            EXPECT_EQ(got, (std::multiset<int32_t>{1, 2, 3, 4, 5})) << level;
        }
    }
    EXPECT_EQ(Trace({"granted count 5"}).size(), 4u);

    // Wrong drops 1, 3 and 5 get the wisher's hint (row 1, 3, 1 of the
    // hints), 2 and 4 only the sound.
    std::vector<std::string> hints;
    for (const std::string &s : Said(trace))
        if (s.find(" ywis4") != std::string::npos) hints.push_back(s.substr(s.size() - 1));
    EXPECT_EQ(Trace({"wrong drop"}).size(), 5u);
    EXPECT_EQ(hints, (std::vector<std::string>{"1", "3", "1"}));
    for (size_t i = 0; i + 1 < trace.size(); ++i)
        if (trace[i].rfind("wrong drop", 0) == 0) {
            auto effect = std::find(trace.begin() + i, trace.end(), "play ynvx001");
            EXPECT_NE(effect, trace.end());
            EXPECT_LT(effect - trace.begin(), static_cast<long>(i) + 4) << trace[i];
        }

    // Rewards 0, 1, 2 once each; the level movies, then the repeat's.
    EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward 0", "reward 1", "reward 2"}));
    EXPECT_EQ(Trace({"movie"}), (std::vector<std::string>{"movie ywia2041", "movie ywia2036", "movie ywia2037",
                                                          "movie ywia2038", "movie ywia2039"}));
    for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(IsRewardEarned(r), 1) << r;
    EXPECT_EQ(Trace({"app 4025 in World"}).size(), 4u);
    EXPECT_EQ(Trace({"box"}), std::vector<std::string>{});
    if (slow) { EXPECT_EQ(Trace({"well ambient"}), std::vector<std::string>{}); }
}

INSTANTIATE_TEST_SUITE_P(Speeds, WellPlayThrough, ::testing::Values(false, true));

// Entered by a click on the East Woods' well, a level played with the mouse:
// each character, set and the well pressed at a point inside its hotspot as
// the pack's files place it (a set's on its picture, carried to the well),
// through the game's own hit test; two wrong sets first; the replay
// overlay's balloon likewise.
TEST_F(WellTest, ALevelFromTheEastWoodsPlayedWithTheMouseOnThePacksHotspots) {
    StartInTheEastWoods(1);
    byMouse = true;
    replay.byMouse = true;
    replay.balloons = {"pink balloon"};
    QuitAfterAnswers(1);
    ChildPlays();
    wrongFirst = 2;
    SetFrameStep(10);
    EXPECT_EQ(Run(CheatOn() + "type ew\nkey press RETURN\n" + Wait(900000) + "close\n"), 0);
    SetFrameStep(2);
    EXPECT_TRUE(quitting);
    EXPECT_TRUE(missed.empty()) << missed.front();
    EXPECT_TRUE(replay.clicked);
    EXPECT_EQ(Trace({"enter Wishing Well"}).size(), 1u);
    // Five wishes before the overlay's answer (playing again wishes anew).
    EXPECT_EQ(TraceUntil("post 4020", {"wish "}).size(), 5u);
    EXPECT_EQ(Trace({"wrong drop"}).size(), 2u);
    EXPECT_EQ(Trace({"granted count 5"}).size(), 1u);
    EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward 1"}));
    EXPECT_EQ(Trace({"post 4020"}), std::vector<std::string>{"post 4020 4027"});
}

// The turn order over many seeds: at the first level four different numbers
// of 2..5 and a repeat of one of the first three, at the others 1..5 once.
TEST(WellTurnOrder, OnePassOfTheLevelsNumbersOverAThousandSeeds) {
    for (int32_t seed = 0; seed < 1000; ++seed) {
        for (int32_t level = 0; level < 3; ++level) {
            SeedRandom(seed);
            WishingWellTurnOrder order;
            order.Fill(level);
            ASSERT_EQ(order.GetIndex(), 0);
            std::vector<int32_t> values;
            for (int32_t i = 0; i < 5; ++i) {
                values.push_back(order.Current());
                order.Step();
            }
            EXPECT_EQ(order.GetIndex(), 0) << "five steps come round";
            if (level == 0) {
                ASSERT_EQ(order.GetCount(), 4);
                std::vector<int32_t> first(values.begin(), values.begin() + 4);
                std::sort(first.begin(), first.end());
                EXPECT_EQ(first, (std::vector<int32_t>{2, 3, 4, 5})) << seed;
                EXPECT_NE(std::find(values.begin(), values.begin() + 3, values[4]), values.begin() + 3) << seed;
            } else {
                ASSERT_EQ(order.GetCount(), 5);
                std::sort(values.begin(), values.end());
                EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3, 4, 5})) << seed << " level " << level;
            }
        }
    }
}

// A granted set and the wish picture end side by side, centred on x 328
// with 10 pixels between them; the set is centred on y 250.
TEST(WellPlacement, SideBySideCentredOnTheWell) {
    struct Case {
        int32_t setW, setH, wishW;
        WellPlacement want;
    } cases[] = {
        {100, 80, 60, {243, 313, 210}},
        {100, 81, 61, {243, 313, 210}},  // odd sums round toward zero
        {40, 30, 40, {283, 333, 235}},
        {0, 0, 0, {323, 333, 250}},
    };
    for (const Case &c : cases) {
        WellPlacement p = PlaceGrantedSet(c.setW, c.setH, c.wishW);
        EXPECT_EQ(p.wishX, c.want.wishX) << c.setW << "x" << c.setH << " " << c.wishW;
        EXPECT_EQ(p.setX, c.want.setX) << c.setW << "x" << c.setH << " " << c.wishW;
        EXPECT_EQ(p.setY, c.want.setY) << c.setW << "x" << c.setH << " " << c.wishW;
        // The gap between them is 10 (or 9 when the sum is odd).
        int32_t gap = p.setX - (p.wishX + c.wishW);
        EXPECT_TRUE(gap == 10 || gap == 9) << gap;
    }
}

// How a visit or a level starts: on entry by granted wishes and the first
// visit; a level started over keeps its kind while it has granted wishes.
TEST(WellIntroKind, ByEntryGrantedWishesAndVisits) {
    struct Case {
        const char *name;
        int32_t onEntry, granted, firstVisit, visited, before, want;
    } cases[] = {
        {"first entry", 1, 0, 1, 0, 9, 0},
        {"entry with wishes granted", 1, 2, 1, 1, 9, 1},
        {"later entry", 1, 0, 0, 1, 9, 2},
        {"later entry, never visited", 1, 0, 0, 0, 9, 2},
        {"level started, not visited", 0, 0, 0, 0, 9, 3},
        {"level started, visited", 0, 0, 1, 1, 9, 4},
        {"level started with wishes granted", 0, 3, 0, 1, 5, 5},
        {"level started with wishes granted, kind 1", 0, 1, 0, 0, 1, 1},
    };
    for (const Case &c : cases) {
        WishingWell w;
        w.SetLevel(1);
        w.SetGrantedCount(1, c.granted);
        w.m_nFirstVisit = c.firstVisit;
        if (c.visited) w.MarkVisited(1);
        w.SetIntroKindValue(c.before);
        w.SetIntroKind(1, c.onEntry);
        EXPECT_EQ(w.GetIntroKind(), c.want) << c.name;
    }
}

// Which steps wait while a character fidgets: the wisher's own answers only
// when the wisher fidgets, the placing of a granted set and the prompts
// whenever anyone does.
TEST(WellAmbientWaits, ByStepAndWhoFidgets) {
    struct Case {
        int32_t id;
        const char *ambient, *wisher;
        bool waits;
    } cases[] = {
        {2026, "pim", "pim", true},    {2026, "nibbet", "pim", false}, {2026, "", "pim", false},
        {2027, "pim", "pim", true},    {2027, "glumbly", "pim", false}, {2028, "pim", "pim", true},
        {2028, "bouncel", "pim", false}, {2043, "pim", "pim", true},   {2043, "fennick", "pim", false},
        {2045, "pim", "pim", true},    {2045, "fennick", "pim", false}, {2029, "fennick", "pim", true},
        {2029, "", "pim", false},      {2041, "nibbet", "", true},      {2041, "", "", false},
        {2042, "glumbly", "", true},   {2044, "pim", "pim", false},     {2030, "pim", "pim", false},
        {2052, "pim", "pim", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WellStepWaitsForAmbient(c.id, c.ambient, c.wisher), c.waits)
            << c.id << " ambient '" << c.ambient << "' wisher '" << c.wisher << "'";
}

// The saved part: the level record, the three granted counts and the 15
// granted flags, 100 bytes; a count or flag no level can hold starts that
// level afresh.
TEST_F(WellTest, TheSavedPartIsAHundredBytesAndComesBack) {
    std::string path = dir.path() + "/well.sav";
    {
        WishingWell out;
        out.SetLevel(2);
        out.MarkCompleted(0);
        out.MarkVisited(2);
        out.SetGrantedCount(2, 2);
        out.SetGranted(2, 1, 1);
        out.SetGranted(2, 4, 1);
        out.SetGrantedCount(1, 7);  // no level holds seven
        out.SetGranted(1, 0, 1);
        ASSERT_EQ(SaveAtomically(out, SString(path.c_str())), 1);
        EXPECT_EQ(out.GetByteCount(), 100);
    }
    WishingWell in;
    {
        SOSFile f(SString(path.c_str()), 1);
        in.SetFile(f);
        ASSERT_EQ(in.Load(), 1);
    }
    EXPECT_EQ(in.GetLevel(), 2);
    EXPECT_EQ(in.IsCompleted(0), 1);
    EXPECT_EQ(in.WasVisited(2), 1);
    EXPECT_EQ(in.GetGrantedCount(2), 2);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(in.IsGranted(2, i), i == 1 || i == 4 ? 1 : 0) << i;
    EXPECT_EQ(in.GetGrantedCount(1), 0);
    EXPECT_EQ(in.IsGranted(1, 0), 0);
}

// The sets of a wish: set 0 holds the wished number, L + 3 different
// numbers of the level stand on the bottom row, and their hotspots answer
// (with the well, and only the wisher among the characters) unless the
// sets are shown for the instructions.
TEST_F(WellTest, SetsByLevelAndWhatFollows) {
    for (int32_t level = 0; level < 3; ++level) {
        for (int32_t next : {0, 2009}) {
            SCOPED_TRACE("level " + std::to_string(level) + " next " + std::to_string(next));
            ResetChild();
            StartAt(level, OneGranted(level, 2));
            int32_t wished = -1;
            actions["sets"] = [&] {
                W().ReleaseSets();
                W().SetWisher("pim");
                W().TurnOrder().Fill(level);
                wished = W().TurnOrder().Current();
                Post(kWellSetUpSets, next);
            };
            std::vector<int32_t> values;
            std::vector<std::string> under;
            std::string pim, glumbly, well;
            int32_t shown = 0, wishCode = 0;
            actions["look"] = [&] {
                WishingWell &w = W();
                wishCode = w.GetWishCode();
                shown = w.AreSetsShown();
                for (int32_t t = 0; t < 5; ++t) {
                    if (!w.SetPicture(t).GetObject()) continue;
                    values.push_back(w.GetSetValue(t));
                    SString name;
                    APIHotspots::NameAt(w.SetPicture(t).GetX() + 50, w.SetPicture(t).GetY() + 40, name);
                    under.push_back(name.c_str());
                    EXPECT_EQ(w.SetPicture(t).GetY(), 385) << t;
                }
                SString name;
                APIHotspots::NameAt(185, 110, name);
                pim = name.c_str();
                APIHotspots::NameAt(570, 300, name);
                glumbly = name.c_str();
                APIHotspots::NameAt(330, 260, name);
                well = name.c_str();
            };
            // Look while the instructions or the wish are under way.
            EXPECT_EQ(Run(Wait(20000) + Do("sets", 3400) + Do("look") + "close\n"), 0);
            ASSERT_EQ(values.size(), static_cast<size_t>(level + 3));
            EXPECT_EQ(values[0], wished);
            EXPECT_EQ(wishCode, wished + 5 * level);
            EXPECT_EQ(std::set<int32_t>(values.begin(), values.end()).size(), values.size());
            for (int32_t v : values) EXPECT_TRUE(v >= (level == 0 ? 2 : 1) && v <= 5) << v;
            EXPECT_EQ(shown, 1);
            for (size_t t = 0; t < values.size(); ++t)
                EXPECT_EQ(under[t], next == 2009 ? "" : SetName(values[t] + 5 * level)) << t;
            EXPECT_EQ(pim, "pim");
            EXPECT_EQ(glumbly, next == 2009 ? "glumbly" : "");
            EXPECT_EQ(well, next == 2009 ? "" : "well");
            // One at a time, 500 ms apart.
            std::vector<long> times;
            for (const std::string &line : GameTrace::Lines())
                if (line.find(" set ") != std::string::npos && line.find(" shown") != std::string::npos)
                    times.push_back(std::stol(line));
            ASSERT_GE(times.size(), static_cast<size_t>(level + 3));
            for (size_t i = times.size() - (level + 3) + 1; i < times.size(); ++i)
                EXPECT_NEAR(times[i] - times[i - 1], 500, 40);
        }
    }
}

// A press of the space bar during the introduction goes straight to the
// sets; the rest of the introduction is not said.
TEST_F(WellTest, TheSpaceBarSkipsTheIntroductionToTheSets) {
    StartAt(0);
    EXPECT_EQ(Run(Wait(6000) + "type  \n" + Wait(8000) + "close\n"), 0);
    EXPECT_EQ(Trace({"skip timer"}).size(), 1u);
    std::vector<std::string> after = TraceFrom("skip timer", {"app 2022", "set ", "app 2009"});
    ASSERT_GE(after.size(), 5u);
    EXPECT_EQ(after[0], "app 2022 in Well");
    EXPECT_EQ(after[1].substr(0, 4), "set ");
    EXPECT_EQ(after[4], "app 2009 in Well");
    std::vector<std::string> said = Said(Trace({""}));
    EXPECT_EQ(std::count(said.begin(), said.end(), "pim ywis1018"), 0);
    EXPECT_EQ(std::count(said.begin(), said.end(), "fennick ywis1026"), 1);
}

// A child who is granted two wishes, leaves by the exit and comes back
// finds them kept: the return's lines, the count and the two markers.
TEST_F(WellTest, ComingBackKeepsTheGrantedWishes) {
    StartAt(0);
    ChildPlays();
    bool left = false;
    instead = [&] {
        if (left || W().GetGrantedCount(0) != 2 || W().GetWisher().GetLength() > 0) return left;
        left = true;
        Press("exit scene");
        return true;
    };
    int32_t granted = -1, kind = -1, markers = 0;
    actions["wi"] = [] {};
    actions["look"] = [&] {
        granted = W().GetGrantedCount(0);
        kind = W().GetIntroKind();
        for (int32_t i = 0; i < 5; ++i) markers += W().Marker(i).GetObject() && W().Marker(i).IsVisible() ? 1 : 0;
    };
    EXPECT_EQ(Run(CheatOn() + Wait(60000) + "type wi\nkey press RETURN\n" + Wait(6000) + Do("look") + "close\n"), 0);
    EXPECT_TRUE(left);
    EXPECT_EQ(Trace({"app 2056 in Well"}).size(), 1u);
    EXPECT_EQ(granted, 2);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(markers, 2);
    std::vector<std::string> back = Said(TraceFrom("cheat jump Wishing Well", {""}));
    ASSERT_GE(back.size(), 2u);
    EXPECT_EQ(back[0], "nibbet ywis1023");
    EXPECT_EQ(back[1], "fennick ywis1025");
}

// A right set dropped while a character fidgets is placed only once the
// fidget has ended.
TEST_F(WellTest, ARightSetWaitsForAFidgetingCharacter) {
    StartAt(0, OneGranted(0, 4));
    ChildPlays();
    bool dropped = false;
    instead = [&] {
        if (dropped) return true;
        if (!W().IsCarrying()) return false;
        // The fidget starts in the pass before the drop arrives.
        dropped = true;
        Post(kWellAmbientStart);
        Press("well");
        return true;
    };
    EXPECT_EQ(Run(Wait(45000) + "close\n"), 0);
    ASSERT_TRUE(dropped);
    std::vector<std::string> seen = TraceFrom("", {"well ambient", "defer", "app 2029", "app 2030"});
    size_t at = std::find(seen.begin(), seen.end(), "defer 2029") - seen.begin();
    ASSERT_GE(at, 2u);
    ASSERT_LT(at + 3, seen.size());
    EXPECT_EQ(seen[at - 2].substr(0, 13), "well ambient ");
    EXPECT_EQ(seen[at - 1], "app 2029 in Well");
    EXPECT_EQ(seen[at + 1], "deferred 2029");
    EXPECT_EQ(seen[at + 2], "app 2029 in Well");
    EXPECT_EQ(seen[at + 3], "app 2030 in Well");
    EXPECT_GT(TimeOf("deferred 2029"), TimeOf("defer 2029"));
}

// The mouse comes over the well while the last wish of the level waits,
// and the right set is dropped there at once: the well's "say it again"
// prompt, armed when the mouse came over, is over with the granted wish.
// Falling due in the level's closing lines, it used to speak and turn the
// clicks back on there, so that the well took presses during the level's
// movie and the level played again began with the old wisher still named.
TEST_F(WellTest, TheWellsPromptEndsWithTheGrantedWish) {
    StartAt(0, [] {
        for (int32_t c = 0; c < 4; ++c) W().SetGranted(0, c, 1);
        W().SetGrantedCount(0, 4);
    });
    ChildPlays();
    bool hovered = false;
    instead = [&] {
        if (hovered || !W().IsWishPending() || W().IsCarrying()) return false;
        // From a set over the well; the child then picks up the right set.
        hovered = true;
        Hotspot("set of 1", kHotspotLeft);
        Hotspot("well", kHotspotEntered);
        return false;
    };
    EXPECT_EQ(Run(Wait(40000) + "close\n"), 0);
    ASSERT_TRUE(hovered);
    std::vector<std::string> seen = TraceFrom("granted count 5", {"commands on", "app 2028", "app 4025 in World"});
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "app 4025 in World");
}

// Panel choices over a pending wish: 4017 abandons it and prompts anew;
// 4019 (nothing to print here) gives the clicks back; the song, the clue
// and the instructions are said and the clicks come back; the garden is
// reached after the farewell.
TEST_F(WellTest, PanelChoicesOverAPendingWish) {
    struct Case {
        int32_t choice;
        const char *line;  // a trace line after the panel closed
        const char *scene;
        int32_t commands;
    } cases[] = {
        {kChoiceClear, "fennick says ywis1471", SCENE_WISHING_WELL, -1},
        {kChoicePrint, "choice 4019 in Well", SCENE_WISHING_WELL, 1},
        {kChoiceSong, "stream ywis2041", SCENE_WISHING_WELL, 1},
        {kChoiceClue, "stream ywis1467", SCENE_WISHING_WELL, 1},
        {kChoiceHowToPlay, "app 2017 in Well", SCENE_WISHING_WELL, 1},
        {kChoiceGarden, "app 2057 in Well", SCENE_GARDEN, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        ResetChild();
        StartAt(0, OneGranted(0, 0));
        ChildPlays();
        bool opened = false;
        instead = [&] {
            if (opened) return true;
            if (W().GetWisher().GetLength() == 0) return false;
            opened = true;
            Press("CHP");
            return true;
        };
        int32_t paused = -1, commands = -1, sets = -1;
        std::string wisher = "?", scene;
        actions["close"] = [&] {
            paused = W().IsPaused();
            GetWorldScene()->m_cPanel.CloseQuietly();
            Post(kEventOverlayClosed, c.choice, 0);
        };
        actions["look"] = [&] {
            commands = AreCommandsAllowed();
            scene = GetCurrentSceneName().c_str();
            wisher = W().GetWisher().c_str();
            sets = 0;
            for (int32_t t = 0; t < 5; ++t) sets += W().SetPicture(t).GetObject() ? 1 : 0;
        };
        EXPECT_EQ(Run(Wait(30000) + Do("close", 6000) + Do("look") + "close\n"), 0);
        ASSERT_TRUE(opened);
        EXPECT_EQ(paused, 1);
        std::vector<std::string> after = TraceFrom("test close", {""});
        EXPECT_NE(std::find(after.begin(), after.end(), c.line), after.end()) << c.line;
        EXPECT_EQ(scene, c.scene);
        if (c.commands >= 0) { EXPECT_EQ(commands, c.commands); }
        if (c.choice == kChoiceClear) {
            EXPECT_EQ(Said(after).front(), "fennick ywis1471");
            EXPECT_EQ(TraceFrom("test close", {"post 2019"}).size(), 1u);
            EXPECT_EQ(wisher, "");
            EXPECT_EQ(sets, 0);
        } else if (c.choice != kChoiceGarden) {
            // The wish stays pending with its sets.
            EXPECT_NE(wisher, "");
            EXPECT_EQ(sets, 3);
        }
    }
}

// "skip" ends the level only when a click could act, and frees the level's
// characters: the replayed level needs (and gets) five wishes again.
TEST_F(WellTest, SkipActsOnlyWhenAClickCouldAndFreesTheCharacters) {
    struct Case {
        const char *name;
        const char *when;  // "granted2", "panel", "carrying"
        size_t skips;
    // The case that quits the game comes last: a quit outlasts its run.
    } cases[] = {{"panel open", "panel", 0}, {"set carried", "carrying", 0}, {"playing", "granted2", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResetChild();
        StartAt(0);
        ChildPlays();
        replay.balloons = {"pink balloon"};
        QuitAfterReplays(c.skips ? 2 : 0);
        std::string when = c.when;
        bool typed = false;
        // The flags at the first look after the skip.
        std::vector<int32_t> grantedAfter;
        onLook = [&] {
            if (grantedAfter.empty() && !Trace({"well skip"}).empty())
                for (int32_t i = 0; i < 5; ++i) grantedAfter.push_back(W().IsGranted(0, i));
        };
        instead = [&] {
            if (typed) return false;
            WishingWell &w = W();
            if (when == "granted2" && w.GetGrantedCount(0) == 2 && w.GetWisher().GetLength() == 0) {
                typed = true;
                APIEvents::Post(STextEvent(SString("skip")));
                return true;
            }
            if (when == "panel" && w.GetGrantedCount(0) == 1 && w.GetWisher().GetLength() == 0) {
                typed = true;
                Press("CHP");
                return true;
            }
            if (when == "carrying" && w.GetGrantedCount(0) == 1 && w.GetWisher().GetLength() > 0) {
                typed = true;
                Press(SetName(w.GetSetValue(0)).c_str());
                return true;
            }
            return false;
        };
        // The panel and the carried set: "skip" typed while they last.
        watchers.push_back([&](VEvent &event) {
            if (event.GetType() == kEventApp && static_cast<SAppEvent &>(event).mInt1 == kEventPanelOpen && when == "panel")
                APIEvents::Post(STextEvent(SString("skip")));
            if (event.GetType() == kEventHotspot && when == "carrying" &&
                static_cast<SHotspotEvent &>(event).mName.c_str() == SetName(W().GetSetValue(0)))
                APIEvents::Post(STextEvent(SString("skip")));
        });
        SetFrameStep(10);
        EXPECT_EQ(Run(CheatOn() + Wait(c.skips ? 400000 : 60000) + "close\n"), 0);
        SetFrameStep(2);
        EXPECT_TRUE(typed);
        EXPECT_EQ(Trace({"well skip"}).size(), c.skips);
        if (c.skips) {
            EXPECT_EQ(grantedAfter, (std::vector<int32_t>{0, 0, 0, 0, 0}));
            EXPECT_EQ(Trace({"reward"}), std::vector<std::string>{"reward 0"});
            // The replay: five wishes again, then the movie of a level done
            // before.
            EXPECT_EQ(TraceFrom("post 4020 4027", {"granted count"}).size(), 5u);
            EXPECT_EQ(Trace({"movie"}).back(), "movie ywia2039");
        } else {
            EXPECT_EQ(Trace({"app 2039"}).size(), 0u);
        }
    }
}

// Names whose number selects nothing are ignored (no set carried, nothing
// said); a character the names table lacks ends in the fatal box naming the
// table.
TEST_F(WellTest, NamesThatSelectNothingAreIgnored) {
    StartAt(0, OneGranted(0, 2));
    ChildPlays();
    bool pressed = false;
    int32_t carrying = -1, commands = -1;
    instead = [&] {
        if (pressed) return true;
        if (W().GetWisher().GetLength() == 0) return false;
        pressed = true;
        std::set<int32_t> shown;
        for (int32_t t = 0; t < 3; ++t) shown.insert(W().GetSetValue(t));
        int32_t missing = 2;
        while (shown.count(missing)) ++missing;
        for (std::string name : {SetName(missing), SetName(missing + 5), SetName(0), SetName(99), std::string("set of "),
                                 std::string("settle"), std::string("set of 4x"), std::string("basket12")})
            Press(name.c_str());
        return true;
    };
    actions["look"] = [&] {
        carrying = W().IsCarrying();
        commands = AreCommandsAllowed();
    };
    EXPECT_EQ(Run(Wait(40000) + Do("look") + "close\n"), 0);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(carrying, 0);
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(Trace({"play ynvs5002"}).size(), 0u);
    EXPECT_EQ(Trace({"box"}), std::vector<std::string>{});
}

TEST_F(WellTest, ACharacterTheNamesTableLacksEndsInTheFatalBox) {
    StartAt(0);
    actions["say"] = [] { W().CharacterSays("tumbo", "ywis1013", SAppEvent(kWellSaid, SString()), 1); };
    std::string title, text;
    EXPECT_FATAL_STOP(Run(Wait(3000) + Do("say") + "close\n"), title, text);
    EXPECT_EQ(title, "Fatal Error, Program Must Abort");
    EXPECT_NE(text.find("WiChNams.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("tumbo"), std::string::npos) << text;
    EndStoppedApp();
}

// A table whose column the well draws from "again until the cell is not
// empty" without a clip there ends in the fatal box naming the table and
// the column, never in a draw that goes on for ever.
class WellThinTable : public WellTest, public ::testing::WithParamInterface<int> {};

TEST_P(WellThinTable, EndsInTheFatalBoxNamingTableAndColumn) {
    using Rows = std::vector<std::vector<std::string>>;
    // A table text as the pack writes it: braces around rows of quoted
    // cells, the first row the column names.
    auto table = [](const Rows &rows) {
        std::string s = "{\r\n";
        for (const auto &row : rows) {
            for (const std::string &cell : row) s += "\"" + cell + "\", ";
            s += "\r\n";
        }
        return s + "}\r\n";
    };
    const std::vector<std::string> chars(kNames, kNames + 5);
    auto repeat = [](size_t n, const std::vector<std::string> &row) { return Rows(n, row); };
    auto with = [&](Rows head, const Rows &more) {
        head.insert(head.end(), more.begin(), more.end());
        return head;
    };
    std::vector<std::string> codes, reactions;
    for (int code = 1; code <= 15; ++code) {
        codes.push_back(std::to_string(code));
        reactions.push_back(code == 9 ? "" : "ywis7010");
    }
    codes.push_back("character");
    reactions.push_back("pim");
    struct Case {
        const char *table;
        std::string text;
        const char *column;  // null: no box
    } cases[] = {
        {"DudeWiRe.txt", table(with({chars}, repeat(4, {"a", "", "a", "a", "a"}))), "\"pim\""},
        // Rows past the table's end read row 0, which holds a clip.
        {"DudeWiTh.txt", table(with({chars}, repeat(1, {"a", "a", "a", "a", "a"}))), nullptr},
        {"DudeWiTh.txt", table(with({chars}, repeat(3, {"a", "a", "a", "a", ""}))), "\"glumbly\""},
        {"DudeWICP.txt", table(with({chars}, repeat(4, {"a", "a", "a", "", "a"}))), "\"bouncel\""},
        {"DudeWIAC.txt", table(with({codes}, repeat(5, reactions))), "\"9\""},
        {"DudeWiRe.txt", table(with({{"fennick", "pim"}}, repeat(4, {"a", "a"}))), "\"nibbet\""},
    };
    // One case a process: a fatal stop ends the game it stopped.
    {
        const Case &c = cases[GetParam()];
        SCOPED_TRACE(c.table);
        std::string folder = dir.path() + "/thin";
        std::filesystem::create_directories(folder);
        {
            std::ofstream f(folder + "/" + c.table, std::ios::binary | std::ios::trunc);
            f << c.text;
        }
        StartAt(0);
        actions["thin"] = [&] {
            gAPIResources.AddSearchPath(SString(folder.c_str()));
            W().UnloadTables();
            W().LoadTables();
        };
        std::string title, text;
        if (!c.column) {
            // Rows past the table's end read row 0, which holds a clip.
            EXPECT_EQ(Run(Wait(3000) + Do("thin") + "close\n"), 0);
            EXPECT_EQ(Trace({"box"}), std::vector<std::string>{});
        } else {
            EXPECT_FATAL_STOP(Run(Wait(3000) + Do("thin") + "close\n"), title, text);
            EXPECT_EQ(title, "Fatal Error, Program Must Abort");
            EXPECT_NE(text.find(c.table), std::string::npos) << text;
            EXPECT_NE(text.find(c.column), std::string::npos) << text;
            EndStoppedApp();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WellThinTable, ::testing::Range(0, 6));

// Random input: presses and moves at random points (mostly over the
// characters, the well and the sets), space bars and waits, fast and slow;
// a way out is answered by a cheat jump back. No box, no soft lock
// (commands off with nothing pending, or off for ten virtual minutes).
class WellRandomInput : public WellTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(WellRandomInput, NeverStopsTheChild) {
    const int seed = std::get<0>(GetParam());
    const bool slow = std::get<1>(GetParam());
    std::mt19937 random(static_cast<uint32_t>(seed) + (slow ? 100 : 0));
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::string script = CheatOn() + (slow ? "type bad\nkey press RETURN\n" : "") + "wait 3000\n";
    for (int i = 0; i < 2000; ++i) {
        int kind = pick(0, 19);
        int x, y;
        if (kind < 6) {
            x = pick(70, 630), y = pick(385, 470);  // sets
        } else if (kind < 10) {
            x = pick(250, 410), y = pick(180, 340);  // well
        } else if (kind < 14) {
            x = pick(20, 620), y = pick(45, 370);  // characters
        } else {
            x = pick(0, 639), y = pick(45, 479);  // anywhere but the panel's tab
        }
        if (kind == 19) script += "type  \n";
        else if (kind == 18) script += "mouse move " + std::to_string(x) + " " + std::to_string(y) + "\n";
        else if (kind == 17) {  // a drag toward the well (one draw a statement: the same script everywhere)
            int hold = pick(50, 400), moveX = pick(250, 410), moveY = pick(180, 340);
            int move = pick(50, 400), upX = pick(250, 410), upY = pick(180, 340);
            script += "mouse down left " + std::to_string(x) + " " + std::to_string(y) + "\n" + Wait(hold) +
                      "mouse move " + std::to_string(moveX) + " " + std::to_string(moveY) + "\n" + Wait(move) +
                      "mouse up left " + std::to_string(upX) + " " + std::to_string(upY) + "\n";
        }
        else script += "mouse click left " + std::to_string(x) + " " + std::to_string(y) + "\n";
        bool longWait = pick(0, 19) == 19;
        script += Wait(longWait ? pick(1000, 10000) : pick(20, 600));
        if (i % 100 == 99) script += "type wi\nkey press RETURN\n" + Wait(2500);
    }
    StartAt(0);
    ChildPlays();
    // A child who knows the answers takes one look in three, so that every
    // level is reached between the random presses.
    instead = [&] { return pick(0, 2) != 0; };
    for (int i = 0; i < 20; ++i)
        replay.balloons.push_back(pick(0, 1) ? "pink balloon" : pick(0, 1) ? "orange balloon" : "blue balloon");
    onLook = [this] { probe.Look(); };
    SetFrameStep(20);
    EXPECT_EQ(Run(script + "close\n"), 0);
    SetFrameStep(2);
    EXPECT_EQ(probe.locked, "");
    EXPECT_EQ(Trace({"box"}), std::vector<std::string>{});
    EXPECT_GT(Trace({"press set of"}).size(), 20u);
    EXPECT_GT(Trace({"granted count"}).size(), 5u);
    EXPECT_GT(Trace({"app 4025 in World"}).size(), 0u);
    // Nobody fidgets on a slow machine.
    if (slow) { EXPECT_EQ(Trace({"well ambient"}), std::vector<std::string>{}); }
}

INSTANTIATE_TEST_SUITE_P(Seeds, WellRandomInput,
                         ::testing::Combine(::testing::Values(1, 2, 3), ::testing::Values(false, true)));

}  // namespace
