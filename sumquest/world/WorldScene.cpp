/*
 * Owns what outlasts single scenes: the search paths, the world hotspots, the panel with its tab,
 * and the quit and replay overlays. Other code drives it through application events from 4000 to
 * 4998, which HandleEvent turns into calls on those members. Opening the panel or the replay
 * overlay pauses group 3 and disables the hotspots, and the overlay-closed event or CloseOverlays
 * undoes both. Setup must come first, and the quit event runs Cleanup before the application ends.
 */
#include "WorldScene.h"

#include "APIMovie.h"
#include "AsbApp.h"
#include "APIResources.h"
#include "shell/AppGlue.h"
#include "shell/CheatMode.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "shell/StandInScene.h"

// A dynamic_cast of null gives null, so a lookup that finds no scene needs no test of its own
// here.
WorldScene *GetWorldScene() { return dynamic_cast<WorldScene *>(FindScene(SString(SCENE_WORLD))); }

WorldScene::WorldScene() = default;

WorldScene::~WorldScene() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

void WorldScene::Setup() {
    // The game starts with the Intro: the tab stays hidden and the busy
    // cursor shows until the Garden brings them back.
    APIAnimations::HideGroup(3);
    HideGameCursor();
    SetBusyCursor();
    for (const char *path : kWorldSearchPaths) {
        GameTrace::Line("path + %s", path);
        gAPIResources.AddSearchPath(SString(path));
    }
    gWorldHotspots.Load(SString("world.hot"));
    GameTrace::Line("hot + world.hot");
    APIEvents::AddHandler(this, 500);
    m_bRegistered = true;
    m_cPanel.ShowTab();
    // These hold the sum of the tab's moves since Setup, not its position.
    m_nTabX = m_nTabY = 0;
}

void WorldScene::Cleanup() {
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
    gWorldHotspots.Unload();
    GameTrace::Line("hot - world.hot");
    // Takes the paths off in the reverse of the order Setup added them. The bound is fixed at four
    // entries while Setup walks the whole table, so the two must change together.
    for (int i = 3; i >= 0; --i) {
        GameTrace::Line("path - %s", kWorldSearchPaths[i]);
        gAPIResources.RemoveSearchPath(SString(kWorldSearchPaths[i]));
    }
}

void WorldScene::CloseOverlays() {
    // Read before the three calls below close everything; with nothing open, the group and the
    // hotspots keep their present state.
    bool open = m_cPanel.IsOpen() || m_cQuit.IsOpen() || m_cReplay.IsOpen();
    m_cPanel.CloseQuietly();
    m_cQuit.CloseQuietly();
    m_cReplay.CloseQuietly();
    if (open) {
        ResumeGroup(3);
        gWorldHotspots.Enable();
    }
}

int32_t WorldScene::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 < 4000 || a.mInt1 > 4998) return 1;
    if (a.mInt1 != kEventTransitionDone && a.mInt1 != kEventRaindanceEntered)
        GameTrace::Line("app %d in World", a.mInt1);
    switch (a.mInt1) {
    case kEventInfoBox:
        if (IsCheatMode()) {
            SString text("Sumquest with Tumbo");
            if (APIMovies::GetDefaultOpenFlag()) text.AppendText("\nPreloading movies");
            SString rating;
            rating.Format("\nPerformance = %d", GetPerformanceRating());
            text.AppendString(rating);
            ShowAlert(0, text.c_str());
        }
        break;
    case 4003:
        SetCommandsAllowed(a.mInt2);
        break;
    case kEventPanelOpen:
        PauseGroup(3);
        gWorldHotspots.Disable();
        m_cPanel.Open(a.mInt2, a.mInt3);
        break;
    case kEventMoveTab:
        // The event carries distances, not a position. After moves of 10 and -4 the tab has gone 6
        // from where it began, and m_nTabX, the value handed to the hotspot, is 6.
        m_cPanel.m_cTab.SetX(m_cPanel.m_cTab.GetX() + a.mInt2);
        m_cPanel.m_cTab.SetY(m_cPanel.m_cTab.GetY() + a.mInt3);
        m_nTabX += a.mInt2;
        m_nTabY += a.mInt3;
        gWorldHotspots.MoveHotspot(SString("CHP"), m_nTabX, m_nTabY);
        break;
    case kEventOverlayClosed:
        ResumeGroup(3);
        gWorldHotspots.Enable();
        // Only a close without a choice allows commands again here; after a choice the setting
        // stays as it was.
        if (a.mInt2 == kChoiceNone) SetCommandsAllowed(1);
        break;
    case kEventQuitOverlay:
        m_cQuit.Open();
        break;
    case kEventCredits:
        GoToScene(SCENE_CREDITS, nullptr);
        break;
    case kEventQuit:
        Cleanup();
        APIApp::Quit();
        break;
    case kEventReplayOverlay:
        PauseGroup(3);
        gWorldHotspots.Disable();
        m_cReplay.Open(a.mInt2);
        break;
    default:
        break;
    }
    // Reached for each id in the range, also for those the switch does not know, so they all count
    // as handled.
    event.SetHandled();
    return 1;
}
