/*
 * Runs the three woods hubs with one class, the differences lying in the HubInfo tables. Setup
 * loads and shows the scene and registers the handler; ambients and commands wait for
 * kEventTransitionDone, and Cleanup takes down what Setup built. Pressed hotspots and typed lines
 * both go through GoToHotspot, which looks the name up in the hub's actions. Where a hub has a
 * loop animation, it is hidden while a clickable or an ambient plays and returns on the event that
 * reports the end.
 */
#include "WoodsHub.h"

#include "APIResources.h"
#include "shell/AppGlue.h"
#include "world/ControlPanel.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "shell/SceneMedia.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"

namespace {

// These ids lie in 3000 to 3998, the range HandleEvent marks as handled; a new private event of
// the hub belongs there too.
enum : int32_t { kEventSignRest = 3004, kEventAmbientStart = 3006, kEventAmbientEnd = 3007, kEventStepDone = 3008 };

using A = HubAction;

// A kPlay number is handed to the clickables as it is. North Woods and West Woods only speak a
// clip here, though their signposts still answer the mouse.
const HubAction kEastActions[] = {
    {"Teeter Totter", A::kPlay, 0, nullptr, nullptr},
    {"Broken Off Tree", A::kPlay, 1, nullptr, nullptr},
    {"Moat Around Bouncel's House", A::kPlay, 2, nullptr, nullptr},
    {"Patch of Grass", A::kPlay, 3, nullptr, nullptr},
    {"CHP", A::kPanel, 0, nullptr, nullptr},
    {"Bouncel's House", A::kSay, 0, nullptr, "ydms003"},
    {"Wishing Well", A::kGoTo, 0, SCENE_WISHING_WELL, "ynvd1023"},
    {"Calendar", A::kSay, 0, nullptr, "ydms003"},
    {"North Woods", A::kSay, 0, nullptr, "ydms001"},
    {"West Woods", A::kSay, 0, nullptr, "ydms002"},
    {"Garden", A::kGoTo, 0, SCENE_GARDEN, "ynvs1101"},
};

const HubAction kNorthActions[] = {
    {"North Pole", A::kPlay, 0, nullptr, nullptr},
    {"Rainpipe", A::kPlay, 1, nullptr, nullptr},
    {"Hopsa and Pim's Mailbox", A::kPlay, 2, nullptr, nullptr},
    {"Beehive", A::kPlay, 3, nullptr, nullptr},
    {"Hopsa's Tree", A::kPlay, 4, nullptr, nullptr},
    {"Flower Pots", A::kPlay, 5, nullptr, nullptr},
    {"Cluster of Rocks", A::kPlay, 6, nullptr, nullptr},
    {"CHP", A::kPanel, 0, nullptr, nullptr},
    {"Magnifying Glasses", A::kGoTo, 0, SCENE_BUGS, "ynvs1010"},
    {"Lopkin's Hole", A::kGoTo, 0, SCENE_RAINDANCE, "ynvs1020"},
    {"West Woods", A::kGoTo, 0, SCENE_WEST_WOODS, "ynvs814"},
    {"East Woods", A::kGoTo, 0, SCENE_EAST_WOODS, "ynvs816"},
    {"Garden", A::kGoTo, 0, SCENE_GARDEN, "ynvs1102"},
};

// The numbers do not follow the row order: Patch of Grass is thing 6 and Nibbet's Tree thing 0.
// Moving a row is harmless, changing its number picks another clickable.
const HubAction kWestActions[] = {
    {"CHP", A::kPanel, 0, nullptr, nullptr},
    {"Nibbet's House", A::kGoTo, 0, SCENE_KITCHEN, "ynvs1018"},
    {"Tumbo's House", A::kGoTo, 0, SCENE_PANTRY, "ynvs1019"},
    {"North Woods", A::kGoTo, 0, SCENE_NORTH_WOODS, "ynvs808"},
    {"East Woods", A::kGoTo, 0, SCENE_EAST_WOODS, "ynvs806"},
    {"Garden", A::kGoTo, 0, SCENE_GARDEN, "ynvs1100"},
    {"Patch of Grass", A::kPlay, 6, nullptr, nullptr},
    {"Honey Pots", A::kPlay, 5, nullptr, nullptr},
    {"Flowers", A::kPlay, 4, nullptr, nullptr},
    {"Trees in Background", A::kPlay, 3, nullptr, nullptr},
    {"Nibbet's Tree", A::kPlay, 0, nullptr, nullptr},
    {"Hollow Log", A::kPlay, 2, nullptr, nullptr},
    {"Rope", A::kPlay, 1, nullptr, nullptr},
    {"Grumblewump Trap", A::kPlay, 7, nullptr, nullptr},
};

// Takes the length from the array type, so actionCount follows when a row is added.
template <size_t N>
constexpr int32_t Count(const HubAction (&)[N]) {
    return static_cast<int32_t>(N);
}

}  // namespace

// The capacity is one more than the highest thing number in the actions: things 0 to 3 give 4.
// signNames and signFrames are read with the same index, so they must be reordered together.
const HubInfo kEastWoods = {SCENE_EAST_WOODS, "East", "EW", "yewscene.hot", "yewb1000", "DudeEWAm.txt", true,
                            "DudeEast.txt", 4, "yewa1000", "yewa2035",
                            {SCENE_NORTH_WOODS, SCENE_WEST_WOODS, SCENE_GARDEN}, {2, 3, 1}, "ynvs1101",
                            {"Trees", "Large Tree", "Large Flowers in Grass"}, false, true, "EW", kEastActions,
                            Count(kEastActions)};
const HubInfo kNorthWoods = {SCENE_NORTH_WOODS, "North", "NW", "ynwscene.hot", "ynwb1000", "NWAmb.txt", true,
                             "NWClick.txt", 7, "ynwa1000", "ynwa2020",
                             {SCENE_WEST_WOODS, SCENE_EAST_WOODS, SCENE_GARDEN}, {3, 2, 1}, "ynvs1102",
                             {nullptr, nullptr, nullptr}, true, true, "NW", kNorthActions, Count(kNorthActions)};
// Without a loop there is nothing to bring back, so neither ambients nor clickables report to this
// hub.
const HubInfo kWestWoods = {SCENE_WEST_WOODS, "West", "WW", "ywwscene.hot", "ywwb1000", "WWAmb.txt", false,
                            "WWClick.txt", 8, "ywwa1000", nullptr,
                            {SCENE_NORTH_WOODS, SCENE_EAST_WOODS, SCENE_GARDEN}, {2, 3, 1}, "ynvs1100",
                            {nullptr, nullptr, nullptr}, false, false, "WW", kWestActions, Count(kWestActions)};

// The info is held by reference and must outlive the hub. Rollover event i carries 3001 + i, from
// which HandleEvent gets the sign index back.
WoodsHub::WoodsHub(const HubInfo &info)
    : m_rInfo(info),
      m_cRollover{SAppEvent(kEventSignRest, 3001, kNotGiven, kNotGiven, SString()),
                  SAppEvent(kEventSignRest, 3002, kNotGiven, kNotGiven, SString()),
                  SAppEvent(kEventSignRest, 3003, kNotGiven, kNotGiven, SString())},
      m_cClickables(info.capacity) {}

WoodsHub::~WoodsHub() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

void WoodsHub::Setup() {
    SetCurrentGroup(2);
    // The search paths go in before the loads below, which name their files without a folder.
    // Cleanup removes them in reverse order.
    for (const char *path : {m_rInfo.folder, m_rInfo.code}) {
        GameTrace::Line("path + %s", path);
        gAPIResources.AddSearchPath(SString(path));
    }
    gSceneHotspots.Load(SString(m_rInfo.hotspotFile));
    GameTrace::Line("hot + %s", m_rInfo.hotspotFile);
    gSceneBackground.Set(SString(m_rInfo.background), 10000);
    gSceneBackground.ShowFrame();
    GameTrace::Line("show %s", m_rInfo.background);
    m_cAmbients.LoadTable(m_rInfo.ambientTable);
    if (m_rInfo.notifyAmbients) m_cAmbients.SetNotifyEvents(kEventAmbientStart, kEventAmbientEnd);
    m_cClickables.LoadTable(m_rInfo.clickTable);
    for (const char *name : m_rInfo.disabled)
        if (name) gSceneHotspots.DisableHotspot(SString(name));
    if (m_rInfo.firstThingFromStart) m_cClickables.SetStep(0, 0);
    m_cClickables.ShowAllFirstFrames();
    // Set up once and hidden, so that a rollover has only to choose the frame and show it.
    m_cSignpost.Set(SString(m_rInfo.signpost), 120);
    m_cSignpost.ShowFrame();
    m_cSignpost.Hide();
    if (m_rInfo.loop) {
        m_cLoop.Set(SString(m_rInfo.loop));
        m_cLoop.Start(gNoneEvent, 600, kNotGiven, kNotGiven, 0);
    }
    m_bOverlayOpen = false;
    APIEvents::AddHandler(this, 400);
    m_bRegistered = true;
}

void WoodsHub::Cleanup() {
    if (m_rInfo.loop) m_cLoop.Release();
    // Ambients stop before their table is unloaded.
    m_cAmbients.Stop();
    m_cAmbients.UnloadTable();
    m_cClickables.Unload();
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
    // Group 2 is the one Setup made current, and the one paused while the panel is open.
    KillGroup(2);
    gSceneHotspots.Unload();
    GameTrace::Line("hot - %s", m_rInfo.hotspotFile);
    for (const char *path : {m_rInfo.code, m_rInfo.folder}) {
        GameTrace::Line("path - %s", path);
        gAPIResources.RemoveSearchPath(SString(path));
    }
}

// Gives -1 for a hotspot that is no signpost; callers test for that before using the result as an
// index.
int32_t WoodsHub::SignpostIndex(const SString &name) const {
    for (int32_t i = 0; i < 3; ++i)
        if (name == m_rInfo.signNames[i]) return i;
    return -1;
}

void WoodsHub::GoToHotspot(const SString &name) {
    const HubAction *action = nullptr;
    // The first row with the name wins. A name without a row, such as a mistyped line, does
    // nothing.
    for (int32_t i = 0; i < m_rInfo.actionCount && !action; ++i)
        if (name == m_rInfo.actions[i].hotspot) action = &m_rInfo.actions[i];
    // The loop comes back on kEventStepDone, which Play receives only if playWithEvent is set. A
    // hub with a loop therefore needs that flag, or its loop would stay hidden after the first
    // click.
    if (action && action->kind == HubAction::kPlay && m_rInfo.loop) {
        DebugTrace("Starting Clickable in %s\n", m_rInfo.traceCode);
        m_cLoop.Pause();
        m_cLoop.Hide();
    }
    gWorkEvent.Set(kEventStepDone, SString());
    if (!action) return;
    switch (action->kind) {
    case HubAction::kPlay:
        m_cClickables.Play(action->thing, m_rInfo.playWithEvent ? &gWorkEvent : nullptr);
        break;
    case HubAction::kGoTo:
        // Blocks commands during the move; a hub allows them again when its transition is done.
        SetCommandsAllowed(0);
        GoToScene(action->scene, action->clip);
        break;
    case HubAction::kSay:
        gVoiceSound.SetName(SString(action->clip));
        GameTrace::Line("stream %s", action->clip);
        gVoiceSound.Stream(gNoneEvent);
        break;
    case HubAction::kPanel:
        // Only posts the request: pausing the hub is left to the kEventPanelOpen case in
        // HandleEvent.
        PostAppEvent(kEventPanelOpen, 0);
        break;
    }
}

int32_t WoodsHub::HandleEvent(VEvent &event) {
    if (event.GetType() == kEventHotspot) {
        auto &h = static_cast<SHotspotEvent &>(event);
        int32_t sign = SignpostIndex(h.mName);
        if (h.mKind == kHotspotEntered) {
            if (sign >= 0) m_cRolloverTimer.StartMoveReset(0, m_cRollover[sign]);
        } else if (h.mKind == kHotspotLeft) {
            if (sign >= 0) m_cSignpost.Hide();
            // Killed on leaving, so that a rest event cannot show the signpost after the mouse has
            // gone.
            m_cRolloverTimer.Kill();
        } else if (h.mKind == kHotspotPressed) {
            m_cRolloverTimer.Kill();
            // Hotspot events still waiting are dropped, so they do not act on top of this press.
            APIEvents::CancelPending(kEventHotspot);
            SString name = h.mName;
            GameTrace::Line("press %s in %s", name.c_str(), m_rInfo.name);
            GoToHotspot(name);
        }
        return 1;
    }
    if (event.GetType() == kEventText) {
        // A typed line acts as a click would, and only when one could.
        if (AreCommandsAllowed() && !m_bOverlayOpen) {
            SString line = static_cast<STextEvent &>(event).GetText();
            GoToHotspot(line);
        }
        return 1;
    }
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    switch (a.mInt1) {
    case kEventSignRest:
        if (a.mInt2 >= 3001 && a.mInt2 <= 3003) {
            // Event 3002 gives index 1, which in the East Woods is West Woods with frame 3.
            m_cSignpost.SetFrame(m_rInfo.signFrames[a.mInt2 - 3001]);
            m_cSignpost.Show();
            GameTrace::Line("signpost %d", m_rInfo.signFrames[a.mInt2 - 3001]);
        }
        break;
    case kEventAmbientStart:
        if (m_rInfo.loop) {
            DebugTrace("Starting Ambient in %s\n", m_rInfo.traceCode);
            m_cLoop.Pause();
            m_cLoop.Hide();
        }
        break;
    // The end of an ambient and the end of a clickable differ only in the trace text; both bring
    // the loop back.
    case kEventAmbientEnd:
    case kEventStepDone:
        if (m_rInfo.loop) {
            DebugTrace(a.mInt1 == kEventAmbientEnd ? "Finished Ambient in %s\n" : "Finished Clickable in %s\n",
                       m_rInfo.traceCode);
            m_cLoop.Show();
            m_cLoop.Resume();
        }
        break;
    case kEventTransitionDone:
        DebugTrace("Starting ambients\n");
        m_cAmbients.Start();
        SetCommandsAllowed(1);
        break;
    case kEventPanelOpen:
        // Disabling the hotspots stops clicks; this flag does the same for typed lines.
        m_bOverlayOpen = true;
        SetCommandsAllowed(0);
        PauseGroup(2);
        gSceneHotspots.Disable();
        break;
    case kEventOverlayClosed:
        m_bOverlayOpen = false;
        // The group and the hotspots are restored first, whatever was chosen, and only then does
        // the Garden choice leave the hub.
        ResumeGroup(2);
        gSceneHotspots.Enable();
        if (a.mInt2 == kChoiceGarden) GoToScene(SCENE_GARDEN, m_rInfo.gardenClip);
        break;
    default:
        break;
    }
    // Panel and overlay events fall outside this range and are not marked handled here; the
    // finished transition is traced but not marked either.
    if (a.mInt1 >= 3000 && a.mInt1 <= 3998) {
        GameTrace::Line("app %d in %s", a.mInt1, m_rInfo.name);
        event.SetHandled();
    } else if (a.mInt1 == kEventTransitionDone) {
        GameTrace::Line("app %d in %s", a.mInt1, m_rInfo.name);
    }
    return 1;
}
