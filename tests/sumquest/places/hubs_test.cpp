// The woods hubs: what each hotspot does, the signposts, the panel's
// choices and typed lines, on the virtual clock.
#include <gtest/gtest.h>

#include "world/ControlPanel.h"
#include "places/CyclicAnimation.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "GameScenes.h"
#include "shell/StandInScene.h"
#include "places/WoodsHub.h"
#include "world/WorldScene.h"
#include "hot_click.h"
#include "scenario.h"

namespace {

class HubTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // The places the hubs lead to are stand-ins here: what a hub does
        // ends where the next scene is entered.
        SetSceneFactory(2, []() -> GameScene * { return new StandInScene(SCENE_GARDEN, "gn"); });
        SetSceneFactory(8, []() -> GameScene * { return new StandInScene(SCENE_BUGS, "bc"); });
        SetSceneFactory(7, []() -> GameScene * { return new StandInScene(SCENE_KITCHEN, "ck"); });
    }
    void StartIn(const char *scene) {
        std::string name = scene;
        GameFixture::gAfterInit = [name] { GoToScene(name.c_str(), nullptr); };
    }
    static WoodsHub &Hub(const char *name) { return *static_cast<WoodsHub *>(FindScene(SString(name))); }
};

const std::string kStart = "mouse move 630 470\nwait 2000\n";

// What a press on each hotspot of each hub leads to, as the trace tells it:
// a step of clickable thing k (with 3008 back in East and North Woods), a
// way out with its clip, a spoken message, the panel, or nothing.
class EveryHotspot : public HubTest, public ::testing::WithParamInterface<const char *> {
protected:
    // Presses each hotspot of the hub: its event posted by name, or (mouse)
    // the mouse pressed at a point inside it as the pack's file of the hub
    // places it ("CHP" on the World's tab picture), through the game's own
    // hit test, so that a disabled, covered or misplaced hotspot does nothing.
    void PressEach(bool mouse);
};

TEST_P(EveryHotspot, DoesWhatItShould) { PressEach(false); }

TEST_P(EveryHotspot, DoesWhatItShouldWhenClickedWhereThePackPlacesIt) { PressEach(true); }

void EveryHotspot::PressEach(bool mouse) {
    struct Case {
        const char *hub, *hotspot;
        std::vector<std::string> expected;
        int32_t thing = -1;  // the clickable thing played, by its place in the table
    };
    auto play = [](const char *thing, int32_t, bool report) {
        std::vector<std::string> out = {std::string("clickable ") + thing};
        if (report) out.push_back("3008");
        return out;
    };
    auto go = [](const char *clip, const char *scene) {
        return std::vector<std::string>{std::string("play ") + clip + " -> 7002", std::string("enter ") + scene};
    };
    auto say = [](const char *clip) { return std::vector<std::string>{std::string("stream ") + clip}; };
    const std::vector<std::string> panel = {"post 4010 0", "play ynvs5008"};
    const std::vector<std::string> nothing = {};
    std::vector<Case> cases = {
        {SCENE_EAST_WOODS, "Teeter Totter", play("Teeter Totter", 0, true), 0},
        {SCENE_EAST_WOODS, "Broken Off Tree", play("Broken Off Tree", 1, true), 1},
        {SCENE_EAST_WOODS, "Moat Around Bouncel's House", play("Moat Around Bouncel's House", 2, true), 2},
        {SCENE_EAST_WOODS, "Patch of Grass", play("Patch of Grass", 3, true), 3},
        {SCENE_EAST_WOODS, "CHP", panel},
        {SCENE_EAST_WOODS, "Bouncel's House", say("ydms003")},
        {SCENE_EAST_WOODS, "Wishing Well", go("ynvd1023", SCENE_WISHING_WELL)},
        {SCENE_EAST_WOODS, "Calendar", say("ydms003")},
        {SCENE_EAST_WOODS, "North Woods", say("ydms001")},
        {SCENE_EAST_WOODS, "West Woods", say("ydms002")},
        {SCENE_EAST_WOODS, "Garden", go("ynvs1101", SCENE_GARDEN)},
        {SCENE_EAST_WOODS, "Trees", nothing},
        {SCENE_EAST_WOODS, "Large Tree", nothing},
        {SCENE_EAST_WOODS, "Large Flowers in Grass", nothing},
        {SCENE_NORTH_WOODS, "North Pole", play("North Pole", 0, true), 0},
        {SCENE_NORTH_WOODS, "Rainpipe", play("Rainpipe", 1, true), 1},
        {SCENE_NORTH_WOODS, "Hopsa and Pim's Mailbox", play("Hopsa and Pim's Mailbox", 2, true), 2},
        {SCENE_NORTH_WOODS, "Beehive", play("Beehive", 3, true), 3},
        {SCENE_NORTH_WOODS, "Hopsa's Tree", play("Hopsa's Tree", 4, true), 4},
        {SCENE_NORTH_WOODS, "Flower Pots", play("Flower Pots", 5, true), 5},
        {SCENE_NORTH_WOODS, "Cluster of Rocks", play("Cluster of Rocks", 6, true), 6},
        {SCENE_NORTH_WOODS, "CHP", panel},
        {SCENE_NORTH_WOODS, "Magnifying Glasses", go("ynvs1010", SCENE_BUGS)},
        {SCENE_NORTH_WOODS, "Lopkin's Hole", go("ynvs1020", SCENE_RAINDANCE)},
        {SCENE_NORTH_WOODS, "West Woods", go("ynvs814", SCENE_WEST_WOODS)},
        {SCENE_NORTH_WOODS, "East Woods", go("ynvs816", SCENE_EAST_WOODS)},
        {SCENE_NORTH_WOODS, "Garden", go("ynvs1102", SCENE_GARDEN)},
        {SCENE_WEST_WOODS, "CHP", panel},
        {SCENE_WEST_WOODS, "Nibbet's House", go("ynvs1018", SCENE_KITCHEN)},
        {SCENE_WEST_WOODS, "Tumbo's House", go("ynvs1019", SCENE_PANTRY)},
        {SCENE_WEST_WOODS, "North Woods", go("ynvs808", SCENE_NORTH_WOODS)},
        {SCENE_WEST_WOODS, "East Woods", go("ynvs806", SCENE_EAST_WOODS)},
        {SCENE_WEST_WOODS, "Garden", go("ynvs1100", SCENE_GARDEN)},
        {SCENE_WEST_WOODS, "Patch of Grass", play("Patch of Grass", 6, false), 6},
        {SCENE_WEST_WOODS, "Honey Pots", play("Honey Pots", 5, false), 5},
        {SCENE_WEST_WOODS, "Flowers", play("Flowers", 4, false), 4},
        {SCENE_WEST_WOODS, "Trees in Background", play("Trees in Background", 3, false), 3},
        {SCENE_WEST_WOODS, "Nibbet's Tree", play("Nibbet's Tree", 0, false), 0},
        {SCENE_WEST_WOODS, "Hollow Log", play("Hollow Log", 2, false), 2},
        {SCENE_WEST_WOODS, "Rope", play("Rope", 1, false), 1},
        {SCENE_WEST_WOODS, "Grumblewump Trap", play("Grumblewump Trap", 7, false), 7},
    };
    for (const Case &c : cases) {
        if (std::string(c.hub) != GetParam()) continue;
        GameTrace::Clear();
        StartIn(c.hub);
        if (mouse) {
            // As the child arrives from the Garden: the World's pictures
            // shown and its hotspots (the panel's tab) on.
            GameFixture::gAfterInit = [hub = std::string(c.hub)] {
                APIAnimations::ShowGroup(3);
                gWorldHotspots.Enable();
                GoToScene(hub.c_str(), nullptr);
            };
        }
        std::string hotspot = c.hotspot, hub = c.hub;
        // A played thing must be the one of the hub's table row with its
        // name: thing k's name, read after the press.
        int32_t k = -1;
        bool clicked = true;
        actions["press"] = [&, hotspot, hub] {
            if (!mouse) {
                Press(hotspot.c_str());
            } else if (hotspot == "CHP") {
                APIAnimation &tab = GetWorldScene()->m_cPanel.m_cTab;
                clicked = ClickHotspot("world", hotspot, tab.GetLeft(), tab.GetTop());
            } else {
                const char *file = hub == SCENE_EAST_WOODS ? "yewscene" : hub == SCENE_NORTH_WOODS ? "ynwscene" : "ywwscene";
                clicked = ClickHotspot(file, hotspot);
            }
        };
        actions["look"] = [&, hub] {
            CyclicAnimation &things = Hub(hub.c_str()).Clickables();
            for (int32_t i = 0; i < things.GetThingCount(); ++i)
                if (things.GetThing(i)->m_sName == hotspot.c_str()) k = i;
        };
        EXPECT_EQ(Run(kStart + Do("look") + Do("press", 2200) + "close\n"), 0);
        std::vector<std::string> seen;
        for (const std::string &line : TraceFrom("test press", {"clickable", "play ynv", "enter", "stream", "post 4010",
                                                                "app 3008"})) {
            if (line.rfind("clickable", 0) == 0) {
                if (line.find(" done") != std::string::npos) continue;
                seen.push_back("clickable " + hotspot);
            } else if (line.rfind("app 3008", 0) == 0) {
                seen.push_back("3008");
            } else {
                seen.push_back(line);
            }
        }
        EXPECT_TRUE(clicked) << c.hub << ": " << c.hotspot;
        EXPECT_EQ(seen, c.expected) << c.hub << ": " << c.hotspot;
        if (c.thing >= 0) { EXPECT_EQ(k, c.thing) << c.hub << ": " << c.hotspot; }
    }
}

INSTANTIATE_TEST_SUITE_P(Hubs, EveryHotspot, ::testing::Values(SCENE_EAST_WOODS, SCENE_NORTH_WOODS, SCENE_WEST_WOODS));

// The ways out of a hub through the World's overlays, with the mouse only:
// the tab pressed where its picture stands, then a button of the control
// panel, its "ok" and a balloon of the quit overlay pressed inside their
// hotspots of the pack's files, moved with the panel's and the overlay's
// pictures.
TEST_F(HubTest, ThePanelsWaysOutClickedWhereThePackPlacesThem) {
    struct Case {
        const char *button, *balloon;
        const char *expected;  // a trace line that must follow
        bool backInTheHub;     // commands on in the hub, nothing open
    } cases[] = {
        {"back to garden", nullptr, "enter Garden", false},
        {"goodbye", "purple balloon", "app 4020 in World", true},
        {"goodbye", "yellow balloon", "enter Credits", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.balloon ? std::string(" ") + c.balloon : std::string()));
        GameTrace::Clear();
        GameFixture::gAfterInit = [] {
            APIAnimations::ShowGroup(3);
            gWorldHotspots.Enable();
            GoToScene(SCENE_WEST_WOODS, nullptr);
        };
        std::vector<std::string> missed;
        actions["tab"] = [&] {
            APIAnimation &tab = GetWorldScene()->m_cPanel.m_cTab;
            if (!ClickHotspot("world", "CHP", tab.GetLeft(), tab.GetTop())) missed.push_back("CHP");
        };
        auto button = [&](const char *name) {
            return [&missed, name] {
                APIAnimation &panel = GetWorldScene()->m_cPanel.m_cPanel;
                if (!ClickHotspot("CHP", name, panel.GetLeft(), panel.GetTop())) missed.push_back(name);
            };
        };
        actions["button"] = button(c.button);
        actions["ok"] = button("ok");
        actions["balloon"] = [&] {
            APIAnimation &question = GetWorldScene()->m_cQuit.m_cQuestion;
            if (!ClickHotspot("Quit", c.balloon, question.GetLeft(), question.GetTop())) missed.push_back(c.balloon);
        };
        bool back = false;
        actions["look"] = [&] {
            WorldScene *world = GetWorldScene();
            back = GetCurrentSceneName() == SString(SCENE_WEST_WOODS) && AreCommandsAllowed() &&
                   !world->m_cPanel.IsOpen() && !world->m_cQuit.IsOpen();
        };
        std::string script = kStart + Do("tab", 3000) + Do("button", 3000) + Do("ok", 4000);
        if (c.balloon) script += Do("balloon", 4000);
        EXPECT_EQ(Run(script + Do("look") + "close\n"), 0);
        EXPECT_TRUE(missed.empty()) << missed.front();
        EXPECT_FALSE(TraceFrom("test tab", {"post 4010"}).empty());
        EXPECT_FALSE(TraceFrom("test button", {c.expected}).empty()) << c.expected;
        if (c.backInTheHub) { EXPECT_TRUE(back); }
        actions.clear();
    }
}

TEST_F(HubTest, EnteringTheNorthWoodsStartsThingZeroAtItsFirstStep) {
    int32_t step = -1;
    GameFixture::gAfterInit = [] {
        static_cast<WoodsHub *>(FindScene(SString(SCENE_NORTH_WOODS)))->Clickables().SetSavedStep(0, 1);
        static_cast<WoodsHub *>(FindScene(SString(SCENE_NORTH_WOODS)))->Clickables().SetSavedStep(2, 1);
        GoToScene(SCENE_NORTH_WOODS, nullptr);
    };
    int32_t other = -1;
    actions["look"] = [&] {
        step = Hub(SCENE_NORTH_WOODS).Clickables().GetStep(0);
        other = Hub(SCENE_NORTH_WOODS).Clickables().GetStep(2);
    };
    EXPECT_EQ(Run(kStart + Do("look") + "close\n"), 0);
    EXPECT_EQ(step, 0);
    EXPECT_EQ(other, 1);
}

TEST_F(HubTest, ASignpostShowsOnRestHidesOnLeavingAndNotWhenClickedWhilePending) {
    StartIn(SCENE_EAST_WOODS);
    std::vector<std::string> seen;
    auto look = [&] {
        APIAnimation &sign = Hub(SCENE_EAST_WOODS).Signpost();
        seen.push_back(sign.IsVisible() ? "frame " + std::to_string(sign.GetFrame()) : "hidden");
    };
    actions["look"] = look;
    actions["enter"] = [] { Hotspot("Garden", kHotspotEntered); };
    actions["leave"] = [] { Hotspot("Garden", kHotspotLeft); };
    actions["click"] = [] {
        Hotspot("North Woods", kHotspotEntered);
        Hotspot("North Woods", kHotspotPressed);
    };
    EXPECT_EQ(Run(kStart + Do("look") + Do("enter", 100) + Do("look") + Do("leave") + Do("look") + Do("click", 200) +
                  Do("look") + "close\n"),
              0);
    EXPECT_EQ(seen, (std::vector<std::string>{"hidden", "frame 1", "hidden", "hidden"}));
    // The clicked signpost spoke and never showed.
    EXPECT_EQ(Trace({"signpost"}), std::vector<std::string>{"signpost 1"});
    EXPECT_EQ(Trace({"stream ydms001"}).size(), 1u);
}

TEST_F(HubTest, ThePanelsGardenChoiceLeavesWithTheHubsClipAndOthersResume) {
    struct Case {
        const char *hub;
        int32_t choice;
        const char *clip;  // null: the hub stays
    } cases[] = {{SCENE_EAST_WOODS, kChoiceGarden, "ynvs1101"},
                 {SCENE_NORTH_WOODS, kChoiceGarden, "ynvs1102"},
                 {SCENE_WEST_WOODS, kChoiceGarden, "ynvs1100"},
                 {SCENE_WEST_WOODS, kChoiceNone, nullptr}};
    for (const Case &c : cases) {
        GameTrace::Clear();
        StartIn(c.hub);
        int32_t commands = -1;
        actions["open"] = [] { Press("CHP"); };
        actions["close"] = [&] { Post(kEventOverlayClosed, c.choice, 0); };
        actions["look"] = [&] { commands = AreCommandsAllowed(); };
        EXPECT_EQ(Run(kStart + Do("open", 500) + Do("close", 2500) + Do("look") + "close\n"), 0);
        if (c.clip) {
            EXPECT_EQ(TraceFrom("test close", {"play ynvs", "enter"}),
                      (std::vector<std::string>{std::string("play ") + c.clip + " -> 7002", "enter Garden"}));
        } else {
            EXPECT_EQ(TraceFrom("test close", {"play ynvs", "enter"}), std::vector<std::string>{});
            EXPECT_EQ(commands, 1);
        }
    }
}

// A typed line acts only when a click could: "CHP" typed over the open
// panel would open it twice (its second search path ends the program), and
// "Garden" typed during a switch or a blocking step would start a second.
TEST_F(HubTest, ATypedLineActsOnlyWhenAClickCould) {
    struct Case {
        const char *script;
        size_t panels, switches;
    } cases[] = {
        {"type CHP\nkey press return\nwait 1000\ntype CHP\nkey press return\nwait 500\n", 1, 0},
        {"type Garden\nkey press return\nwait 200\ntype Garden\nkey press return\nwait 2500\n", 0, 1},
        {"type Teeter Totter\nkey press return\nwait 200\ntype Garden\nkey press return\nwait 2500\n", 0, 0},
        {"type Garden\nkey press return\nwait 2500\n", 0, 1},
    };
    for (const Case &c : cases) {
        GameTrace::Clear();
        StartIn(SCENE_EAST_WOODS);
        EXPECT_EQ(Run(kStart + c.script + "close\n"), 0) << c.script;
        EXPECT_EQ(Trace({"post 4010"}).size(), c.panels) << c.script;
        EXPECT_EQ(Trace({"enter Garden"}).size(), c.switches) << c.script;
    }
}

}  // namespace
