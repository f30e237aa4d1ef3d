// The Garden played as a child would, on the virtual clock: where the view
// opens and pans, planting, watering and the arrival harvest, the
// clickable things, typed lines, the wheelbarrow name, the welcome visit,
// the gardener's note, the saved state and random presses.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "shell/AppGlue.h"
#include "AsbApp.h"
#include "shell/CheatMode.h"
#include "world/ControlPanel.h"
#include "places/Garden.h"
#include "PScreen.h"
#include "PlatformServices.h"
#include "shell/PlayerFiles.h"
#include "SCamera.h"
#include "SMemoryFile.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "GameScenes.h"
#include "shell/StandInScene.h"
#include "world/WorldScene.h"
#include "activity_test.h"
#include "hot_click.h"

namespace {

Garden &TheGarden() { return *static_cast<Garden *>(FindScene(SString(SCENE_GARDEN))); }

class GardenTest : public ActivityTest {
protected:
    void SetUp() override {
        ActivityTest::SetUp();
        SetSceneFactory(1, []() -> GameScene * { return new StandInScene("Intro", "in"); });
    }
    // The Garden entered from the scene named (its stand-in or hub first).
    void EnterFrom(const char *previous, std::function<void()> before = nullptr) {
        std::string from = previous;
        GameFixture::gAfterInit = [from, before] {
            if (before) before();
            if (from != SCENE_INTRO) GoToScene(from.c_str(), nullptr);
        };
        actions["garden"] = [] { GoToScene(SCENE_GARDEN, nullptr); };
    }
    // The lines of the trace after the Garden was entered.
    static std::vector<std::string> GardenTrace(const std::vector<std::string> &prefixes) {
        return TraceFrom("enter Garden", prefixes);
    }
};

// Time for the arrival (speech, harvest, pans) to end in commands on.
const std::string kArrive = "wait 1500\n" + std::string("type garden\nkey press RETURN\n") + "wait 9000\n";

TEST_F(GardenTest, TheFirstViewFollowsThePreviousScene) {
    struct Case {
        const char *from;
        const char *pan;
    } cases[] = {{SCENE_WEST_WOODS, "pan 0 0"}, {SCENE_EAST_WOODS, "pan 100 0"}, {SCENE_NORTH_WOODS, "pan 50 0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        GameTrace::Clear();
        EnterFrom(c.from);
        std::string places;
        actions["look"] = [&] {
            SString at;
            for (int x : {20, 330, 620}) {
                APIHotspots::NameAt(x, 200, at);
                places += std::string(at.c_str()) + "|";
            }
        };
        EXPECT_EQ(Run("wait 1500\n" + Do("garden", 1500) + Do("look") + "close\n"), 0);
        std::vector<std::string> pans = GardenTrace({"pan"});
        ASSERT_FALSE(pans.empty());
        EXPECT_EQ(pans[0], c.pan);
    }
}

// Hotspots of the pan, by resting place: left end "Pan Right" at the right
// edge; centre the two "More"; right end "Pan Left" at the left edge.
TEST_F(GardenTest, PanHotspotsFollowTheRestingPlace) {
    EnterFrom(SCENE_NORTH_WOODS);
    std::vector<std::string> seen;
    actions["look"] = [&] {
        std::string at;
        for (const char *name : {"Pan Left", "Pan Left More", "Pan Right More", "Pan Right"}) {
            // Where each one lies in the window at the present pan.
            (void)name;
        }
        SString left, right;
        APIHotspots::NameAt(10, 200, left);
        APIHotspots::NameAt(630, 200, right);
        seen.push_back(std::string(left.c_str()) + "|" + right.c_str() + " " +
                       std::to_string(TheGarden().GetRestingPlace()));
    };
    actions["more left"] = [] { Press("Pan Left More"); };
    actions["back"] = [] { Press("Pan Right"); };
    actions["more right"] = [] { Press("Pan Right More"); };
    actions["back left"] = [] { Press("Pan Left"); };
    EXPECT_EQ(Run(kArrive + Do("look") + Do("more left", 1500) + Do("look") + Do("back", 1500) + Do("look") +
                  Do("more right", 1500) + Do("look") + Do("back left", 1500) + Do("look") + "close\n"),
              0);
    EXPECT_EQ(seen, (std::vector<std::string>{"Pan Left More|Pan Right More 1", "|Pan Right 0",
                                              "Pan Left More|Pan Right More 1", "Pan Left| 2",
                                              "Pan Left More|Pan Right More 1"}));
}

}  // namespace

namespace {

// Three Pansy seeds: the packet's line before the first, the first
// watering line after it, nothing after the second, the second watering
// line after the third; then the packet takes no more presses.
TEST_F(GardenTest, ThreeSeedsPlantAPatchAndCloseItsPacket) {
    EnterFrom(SCENE_NORTH_WOODS);
    std::vector<std::string> looks;
    actions["seed"] = [] { Press("Pansy Seeds"); };
    actions["look"] = [&] {
        GardenPatch &patch = TheGarden().Patch(0);
        SString at;
        looks.push_back(std::to_string(patch.GetPlanted()) + " " + std::to_string(patch.GetState()) + " " +
                        std::to_string(patch.IsPlantSeedling(0)) + std::to_string(patch.IsPlantSeedling(1)) +
                        std::to_string(patch.IsPlantSeedling(2)) + " " + std::to_string(AreCommandsAllowed()));
    };
    EXPECT_EQ(Run(kArrive + Do("seed", 8000) + Do("look") + Do("seed", 8000) + Do("look") + Do("seed", 8000) +
                  Do("look") + Do("seed", 3000) + Do("look") + "close\n"),
              0);
    EXPECT_EQ(looks, (std::vector<std::string>{"1 1 100 1", "2 1 110 1", "3 2 111 1", "3 2 111 1"}));
    std::vector<std::string> plants = TraceFrom("test seed", {"plant", "stream"});
    EXPECT_EQ(plants, (std::vector<std::string>{"plant Pansy Seeds 1", "stream ygns5201", "stream ygns5501",
                                                "plant Pansy Seeds 2", "plant Pansy Seeds 3", "stream ygns5511"}));
}

// The can carried to a patch of seedlings grows them; to the thistle it
// speaks the first time only; a press elsewhere sends it home.
TEST_F(GardenTest, WateringGrowsSeedlingsAndTheThistleSpeaksOnce) {
    EnterFrom(SCENE_NORTH_WOODS);
    std::vector<std::string> looks;
    actions["plantall"] = [] {};
    actions["can"] = [] { Press("Watering Can"); };
    actions["patch"] = [] { Press("Pansy Patch"); };
    actions["thistle"] = [] { Press("Thistle"); };
    actions["elsewhere"] = [] { Press("Goto North Woods"); };
    actions["look"] = [&] {
        GardenPatch &patch = TheGarden().Patch(0);
        looks.push_back(std::to_string(patch.IsPlantGrown(0)) + std::to_string(patch.IsPlantGrown(1)) +
                        std::to_string(patch.IsPlantGrown(2)) + " carrying " +
                        std::to_string(TheGarden().IsCarryingCan()) + " commands " +
                        std::to_string(AreCommandsAllowed()));
    };
    std::string script = kArrive + Do(GetCheatWord().c_str()) + Do("plantall") + Do("can", 300) + Do("patch", 9000) +
                         Do("look") + Do("can", 300) + Do("thistle", 7000) + Do("can", 300) + Do("thistle", 7000) +
                         Do("can", 300) + Do("elsewhere", 3000) + Do("look") + "close\n";
    EXPECT_EQ(Run(script), 0);
    ASSERT_EQ(looks.size(), 2u);
    EXPECT_EQ(looks[0], "111 carrying 0 commands 1");
    EXPECT_EQ(looks[1], "111 carrying 0 commands 1");
    EXPECT_EQ(GardenTrace({"grow"}).size(), 3u);
    EXPECT_EQ(GardenTrace({"play ygns1322"}).size(), 1u);
    EXPECT_EQ(GardenTrace({"water thistle"}).size(), 2u);
    EXPECT_EQ(GardenTrace({"can put down"}).size(), 4u);
}

// The same as a child does it: the mouse pressed on the can where it stands
// in the picture (its hotspot of the scene's file, attached to the can at
// its home), then on the patch of seedlings in view (the sunflowers').
TEST_F(GardenTest, TheCanIsPickedUpWhereItStandsAndWatersThePatchPressed) {
    EnterFrom(SCENE_NORTH_WOODS);
    std::vector<std::string> looks;
    actions["plantall"] = [] {};
    bool clicked = true;
    actions["can"] = [&] { clicked = ClickHotspot("ygnscene", "Watering Can", 502, 294) && clicked; };
    actions["patch"] = [&] { clicked = ClickHotspot("ygnscene", "Sunflower Patch") && clicked; };
    actions["look"] = [&] {
        GardenPatch &patch = TheGarden().Patch(1);
        looks.push_back(std::to_string(patch.IsPlantGrown(0)) + std::to_string(patch.IsPlantGrown(1)) +
                        std::to_string(patch.IsPlantGrown(2)) + " carrying " +
                        std::to_string(TheGarden().IsCarryingCan()));
    };
    std::string script = kArrive + Do(GetCheatWord().c_str()) + Do("plantall") + Do("can", 300) + Do("look") +
                         Do("patch", 9000) + Do("look") + "close\n";
    EXPECT_EQ(Run(script), 0);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(looks, (std::vector<std::string>{"000 carrying 1", "111 carrying 0"}));
    EXPECT_EQ(GardenTrace({"grow"}).size(), 3u);
    EXPECT_EQ(GardenTrace({"can put down"}).size(), 1u);
}

// A visit played with the mouse only, every press at a point inside its
// hotspot of the scene's file as the picture shows it (the seed packet and
// the can at the corner of their pictures), at the pan of the moment: the
// sunflower packet three times, the can onto the patch of seedlings, the
// scarecrow, the paints and the sprinkler (their rewards earned); the
// mouse rests on the left pan hotspot (the view pans to the left end,
// where the flower pots are whole) and presses the pots; it rests on the
// pan hotspots back to the centre and on to the right end, where the East
// Woods signpost leads out of the Garden.
TEST_F(GardenTest, AVisitPlayedWithTheMouseOnThePacksHotspots) {
    EnterFrom(SCENE_NORTH_WOODS, [] {
        for (int32_t r : {0, 1, 2, 10}) EarnReward(r);
    });
    std::vector<std::string> missed, looks;
    auto click = [&](const char *name, APIAnimation *on = nullptr) {
        return [&missed, name, on] {
            const int32_t dx = on ? on->GetLeft() : 0, dy = on ? on->GetTop() : 0;
            if (!ClickHotspot("ygnscene", name, dx, dy)) missed.push_back(name);
        };
    };
    actions["seeds"] = [&] { click("Sunflower Seeds", &TheGarden().Patch(1).Packet())(); };
    actions["can"] = [&] { click("Watering Can", &TheGarden().WateringCan())(); };
    actions["patch"] = click("Sunflower Patch");
    actions["scarecrow"] = click("Scarecrow");
    actions["paints"] = click("Paints");
    actions["pots"] = click("Flower Pots");
    actions["sprinkler"] = click("Sprinkler");
    // The mouse comes to rest inside a pan hotspot (entering it pans).
    auto rest = [&](const char *name) {
        return [&missed, name] {
            std::pair<int32_t, int32_t> p = HotspotWindowPoint("ygnscene", name);
            if (p.first < 0) missed.push_back(name);
            else PostHostMouse(HOST_EVENT_MOUSE_MOVE, p.first, p.second);
        };
    };
    actions["left end"] = rest("Pan Left More");
    actions["centre"] = rest("Pan Right");
    actions["right end"] = rest("Pan Right More");
    actions["signpost"] = click("Goto East Woods");
    actions["look"] = [&] {
        GardenPatch &patch = TheGarden().Patch(1);
        looks.push_back(std::to_string(patch.GetPlanted()) + " " + std::to_string(patch.IsPlantGrown(0)) +
                        std::to_string(patch.IsPlantGrown(1)) + std::to_string(patch.IsPlantGrown(2)) + " scarecrow " +
                        std::to_string(TheGarden().GetScarecrowStep()) + " paint " +
                        std::to_string(TheGarden().GetPaintState()));
    };
    std::string script = kArrive + Do("seeds", 8000) + Do("seeds", 8000) + Do("seeds", 8000) + Do("can", 300) +
                         Do("patch", 12000) + Do("scarecrow", 7000) + Do("paints", 6000) + Do("sprinkler", 6000) +
                         Do("left end", 2500) + Do("pots", 6000) + Do("look") + Do("centre", 2500) +
                         Do("right end", 2500) + Do("signpost", 3000) + "close\n";
    EXPECT_EQ(Run(script), 0);
    EXPECT_TRUE(missed.empty()) << missed.front();
    EXPECT_EQ(GardenTrace({"plant"}), (std::vector<std::string>{"plant Sunflower Seeds 1", "plant Sunflower Seeds 2",
                                                                "plant Sunflower Seeds 3"}));
    EXPECT_EQ(GardenTrace({"grow"}).size(), 3u);
    EXPECT_EQ(looks, std::vector<std::string>{"3 111 scarecrow 1 paint 3"});
    EXPECT_EQ(GardenTrace({"clickable Flower Pots step"}).size(), 1u);
    EXPECT_EQ(GardenTrace({"clickable Sprinkler step"}).size(), 1u);
    // Resting on the pan hotspots: the left end, the centre, the right end.
    std::vector<std::string> pans = GardenTrace({"pan "});
    ASSERT_GE(pans.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(pans.end() - 3, pans.end()),
              (std::vector<std::string>{"pan 0 1000", "pan 50 1000", "pan 100 1000"}));
    EXPECT_EQ(GardenTrace({"enter East Woods"}).size(), 1u);
}

// Five presses on the scarecrow play its four steps and the first again;
// four on the paints go through the three painted sets and back to none.
TEST_F(GardenTest, TheScarecrowAndThePaintsCycle) {
    EnterFrom(SCENE_NORTH_WOODS, [] { EarnReward(2); });
    actions["scarecrow"] = [] { Press("Scarecrow"); };
    actions["paints"] = [] { Press("Paints"); };
    std::string script = kArrive;
    for (int i = 0; i < 5; ++i) script += Do("scarecrow", 7000);
    for (int i = 0; i < 4; ++i) script += Do("paints", 6000);
    int step = -1;
    actions["look"] = [&] { step = TheGarden().GetScarecrowStep(); };
    EXPECT_EQ(Run(script + Do("look") + "close\n"), 0);
    EXPECT_EQ(GardenTrace({"scarecrow"}), (std::vector<std::string>{"scarecrow 0", "scarecrow 1", "scarecrow 2",
                                                                    "scarecrow 3", "scarecrow 0"}));
    EXPECT_EQ(GardenTrace({"paint "}), (std::vector<std::string>{"paint 3", "paint 1", "paint 2", "paint 0"}));
    EXPECT_EQ(step, 1);
}

// Typed lines: cheat commands where they are whole, nothing for the rest;
// "Pancake" is no pan and leaves commands on; "CHP" typed while the panel
// is open does not open it again.
TEST_F(GardenTest, TypedLinesActOnlyWhenWholeAndWhereAClickCould) {
    EnterFrom(SCENE_NORTH_WOODS);
    std::vector<std::string> looks;
    actions["look"] = [&] {
        Garden &g = TheGarden();
        looks.push_back("r7 " + std::to_string(IsRewardEarned(7)) + " p1b " +
                        std::to_string(g.Patch(1).Plant(1).GetState()) + " p2 " +
                        std::to_string(g.Patch(2).GetPlanted()) + " cmd " + std::to_string(AreCommandsAllowed()));
    };
    std::string script = kArrive + Do(GetCheatWord().c_str()) + Do("give7") + Do("give30") + Do("grow 1b", 3000) +
                         Do("grow3a") + Do("look") + Do("grow1b", 3000) + Do("seed2c", 8000) + Do("look") +
                         Do("Pancake", 300) + Do("xyzzy", 300) + Do("look") + Do("CHP", 1500) + Do("CHP", 1500) +
                         "close\n";
    EXPECT_EQ(Run(script), 0);
    EXPECT_EQ(looks, (std::vector<std::string>{"r7 1 p1b 1 p2 0 cmd 1", "r7 1 p1b 3 p2 1 cmd 1",
                                               "r7 1 p1b 3 p2 1 cmd 1"}));
    EXPECT_EQ(TraceFrom("test look", {"post 4010"}).size(), 1u);
}

// The name on the wheelbarrow: centred on 450, climbing one pixel in
// eight; a blank is 9 pixels; "-" sits 5 lower; at most 13 letters.
TEST_F(GardenTest, TheWheelbarrowNameIsLaidOutOnItsEdge) {
    struct Case {
        const char *name;
        std::vector<std::pair<int, int>> at;  // letters shown, in order (a blank shows none)
        int shown;
    } cases[] = {
        // "A" is 16 wide: w = 17, x0 = 442, y0 = 437.
        {"A", {{442, 437}}, 1},
        // A 16, B 11, blank 9, C 15, D 13: w = 68, x0 = 416, y0 = 440.
        {"AB CD", {{416, 440}, {433, 437}, {454, 435}, {470, 433}}, 4},
        // J 9, O 18, - 6, J, O: w = 10 + 19 + 7 + 10 + 19 = 65, x0 = 418, y0 = 440; the
        // hyphen 5 lower, and the next letter climbs by its width / 8.
        {"JO-JO", {{418, 440}, {428, 438}, {447, 441}, {454, 436}, {464, 434}}, 5},
        {"ABCDEFGHIJKLMN", {}, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTrace::Clear();
        EnterFrom(SCENE_NORTH_WOODS);
        std::vector<std::pair<int, int>> seen;
        int shown = 0;
        std::string name = c.name;
        actions["name"] = [&, name] {
            SetPlayerName(SString(name.c_str()));
            TheGarden().LayOutWheelbarrowName();
            for (int i = 0; i < Garden::kWheelbarrowLetters; ++i) {
                APIAnimation &letter = TheGarden().WheelbarrowLetter(i);
                if (!letter.GetObject()) continue;
                ++shown;
                seen.emplace_back(letter.GetX(), letter.GetY());
            }
        };
        EXPECT_EQ(Run(kArrive + Do("name") + "close\n"), 0);
        EXPECT_EQ(shown, c.shown);
        if (!c.at.empty()) { EXPECT_EQ(seen, c.at); }
    }
}

// A fully grown patch is harvested on the way back from another place,
// then the view turns to the last reward: the right end for reward 2, the
// centre for reward 16.
TEST_F(GardenTest, ArrivalHarvestsAGrownPatchThenPansToTheLastReward) {
    struct Case {
        int reward;
        const char *pan;
    } cases[] = {{2, "pan 100 1000"}, {16, "pan 50 1000"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reward);
        GameTrace::Clear();
        EnterFrom(SCENE_NORTH_WOODS);
        int reward = c.reward;
        actions["reward"] = [reward] { EarnReward(reward); };
        actions["east"] = [] { Press("Goto East Woods"); };
        actions["back"] = [] { GoToScene(SCENE_GARDEN, nullptr); };
        std::string look;
        actions["look"] = [&] {
            GardenPatch &patch = TheGarden().Patch(0);
            look = std::to_string(patch.GetPlanted()) + " " + std::to_string(patch.IsPlantGrown(0)) + " " +
                   std::to_string(AreCommandsAllowed());
        };
        std::string script = kArrive + Do(GetCheatWord().c_str()) + Do("grow0a", 3000) + Do("grow0b", 3000) +
                             Do("grow0c", 3000) + Do("reward") + Do("east", 3000) + Do("back", 14000) + Do("look") +
                             "close\n";
        EXPECT_EQ(Run(script), 0);
        std::vector<std::string> after = TraceFrom("test back", {"harvest", "pan"});
        ASSERT_GE(after.size(), 3u);
        EXPECT_EQ(after[0], "pan 100 0");  // from the East Woods
        EXPECT_EQ(after[1], "pan 0 1000");  // the Pansy patch lies at the left end
        EXPECT_EQ(after[2], "harvest Pansy Patch");
        EXPECT_EQ(after.back(), c.pan);
        EXPECT_EQ(look, "0 0 1");
    }
}

// The welcome visit of a player whose name is empty: its movies, the pan
// to the left end, the idle prompt; the name is then a blank.
TEST_F(GardenTest, AnEmptyNameGetsTheWelcomeVisitOnce) {
    EnterFrom(SCENE_INTRO, [] { SetPlayerName(SString("")); });
    GameFixture::gAfterInit = [] {
        SetPlayerName(SString(""));
        GoToScene(SCENE_GARDEN, nullptr);
    };
    std::string name;
    actions["look"] = [&] { name = GetPlayerName().c_str(); };
    EXPECT_EQ(Run("wait 22000\n" + Do("look") + "close\n"), 0);
    EXPECT_EQ(GardenTrace({"garden welcome", "garden normal"}), (std::vector<std::string>{"garden welcome"}));
    EXPECT_EQ(GardenTrace({"movie"}), (std::vector<std::string>{"movie ywla2000", "movie ywla2005", "movie ywla2007",
                                                                 "movie ywla2008", "movie ywla2009"}));
    std::vector<std::string> after = TraceFrom("app 3007 in Garden", {"pan", "commands on", "stream"});
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(after[0], "pan 0 1000");
    EXPECT_EQ(after[1], "commands on");
    EXPECT_EQ(after[2], "stream ywld1008");
    EXPECT_EQ(name, " ");
}

// The note read by the typed word: with a retrieval character its movie
// follows; without, it ends after the note's animation. Its picture stays
// at one window position whatever the pan.
TEST_F(GardenTest, TheNoteReadsAndKeepsItsPlaceInTheWindow) {
    EnterFrom(SCENE_NORTH_WOODS);
    std::vector<int> windowX;
    actions["look"] = [&] {
        SCamera *camera = GetAppCamera();
        windowX.push_back(TheGarden().Note().Picture().GetX() -
                          static_cast<int>((camera ? camera->GetPosition() : 0) * 320));
    };
    actions["left"] = [] { TheGarden().PanLeft(0, nullptr); };
    actions["right"] = [] { TheGarden().PanRight(0, nullptr); };
    std::string script = kArrive + Do(GetCheatWord().c_str()) + Do("note", 100) + Do("look") + Do("note", 6000) +
                         Do("left", 100) + Do("note", 100) + Do("look") + Do("right", 6000) + Do("note", 100) +
                         Do("look") + "wait 6000\nclose\n";
    EXPECT_EQ(Run(script), 0);
    ASSERT_EQ(windowX.size(), 3u);
    EXPECT_EQ(windowX[0], windowX[1]);
    EXPECT_EQ(windowX[1], windowX[2]);
    std::vector<std::string> notes = GardenTrace({"note ", "movie ygna22"});
    // Entries alternate (two entries, no repeat); entry 0 is fetched by Pim,
    // entry 1 never. A reading the script restarts at once may end before
    // its fetch, so only some readings of entry 0 show the movie.
    int fetched = 0, read = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].rfind("note", 0) != 0) continue;
        ++read;
        bool movie = i + 1 < notes.size() && notes[i + 1] == "movie ygna2212";
        if (notes[i] == "note 0")
            fetched += movie;
        else
            EXPECT_FALSE(movie);
    }
    EXPECT_GE(read, 3);
    EXPECT_GE(fetched, 1);
}

TEST(GardenStateTest, OneHundredNinetySixBytesRestored) {
    Garden saved;
    saved.Patch(1).GiveSeeds();
    PMemHandle *h = PMemory::AllocHandle(12 + 196, 0);
    {
        SMemoryFile file(h);
        saved.SetFile(file);
        ASSERT_EQ(saved.Save(), 1);
        EXPECT_EQ(saved.GetByteCount(), 196);
    }
    Garden loaded;
    {
        SMemoryFile file(h);
        file.SeekToStart();
        loaded.SetFile(file);
        ASSERT_EQ(loaded.Load(), 1);
    }
    PMemory::FreeHandle(h);
    EXPECT_TRUE(loaded.Patch(1).HasSeeds());
    EXPECT_EQ(loaded.Patch(1).Plant(2).GetState(), GardenPlant::kBare);
    EXPECT_TRUE(loaded.Patch(0).HasNoSeeds());
}

}  // namespace

namespace {

// Thousands of presses at random points and on the Garden's hotspots,
// moves, the space bar, typed cheat commands and pauses, from three seeds;
// a way out comes back by the cheat jump. Never an assertion, a fatal box
// or a soft lock.
class GardenRandomTest : public GardenTest, public ::testing::WithParamInterface<int> {};

TEST_P(GardenRandomTest, RandomPressesNeverStopOrLockTheGame) {
    rng.seed(static_cast<unsigned>(GetParam()));
    EnterFrom(SCENE_NORTH_WOODS, [] { SetCheatMode(1); });
    static const char *const kSpots[] = {
        "Pan Right", "Pan Left", "Pan Right More", "Pan Left More", "Goto North Woods", "Goto West Woods",
        "Watering Can", "Pansy Seeds", "Sunflower Seeds", "Petunia Seeds", "Pansy Patch", "Sunflower Patch",
        "Petunia Patch", "Topiary", "Thistle", "Flower Pots", "Paints", "Sprinkler", "Scarecrow", "CHP",
        "Carrot Patch", "Grape Patch"};
    static const char *const kWords[] = {"note", "growall", "plantall", "giveall", "harvest0", "seed1a", "grow2c",
                                         "give3", "hoe1", "Pancake"};
    Soak(SCENE_GARDEN, "gn", [&] {
        int what = Pick(0, 99);
        if (what < 40) {
            ClickAnywhere();
        } else if (what < 70 && AreCommandsAllowed() && !TheGarden().IsOverlayOpen()) {
            Press(kSpots[Pick(0, static_cast<int>(sizeof kSpots / sizeof *kSpots) - 1)]);
            ++soakPresses;
        } else if (what < 80) {
            MoveAnywhere();
        } else if (what < 85) {
            APIEvents::Post(SKeyEvent(' '));
        } else if (what < 88) {
            APIEvents::Post(STextEvent(SString(kWords[Pick(0, static_cast<int>(sizeof kWords / sizeof *kWords) - 1)])));
        }
    });
    SetFrameStep(10);
    int status = Run("wait 1500\n" + Do("garden") + "wait 480000\nclose\n");
    SetFrameStep(2);
    ExpectSoakHeld(status);
    std::printf("presses %d, jumps back %d\n", soakPresses, jumps);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GardenRandomTest, ::testing::Values(1, 2, 3));

}  // namespace
