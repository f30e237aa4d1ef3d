#pragma once
// The scene that is always there: set up once at start and registered for
// the whole run, it keeps the control panel's tab, opens the panel and the
// quit and replay overlays on the scenes' requests (application events
// 4001..4025), and ends the application after the credits.
#include <cstdint>

#include "ControlPanel.h"
#include "shell/GameScene.h"
#include "Overlays.h"

class WorldScene : public GameScene, public MPersistent {
public:
    WorldScene();
    ~WorldScene() override;
    int32_t HandleEvent(VEvent &event) override;
    void Setup() override;
    void Cleanup() override;
    MPersistent &GetPersistentPart() override { return *this; }
    void Serialize() override { SerializeInt(m_nReservedLevel); }

    // Closes an open panel or overlay as its own Close does, posting no
    // choice, and resumes the World's group (a cheat jump leaves the scene
    // under it).
    void CloseOverlays() override;

    ControlPanel m_cPanel;
    int32_t m_nTabX = 0;
    int32_t m_nTabY = 0;
    ReplayOverlay m_cReplay;
    QuitOverlay m_cQuit;

private:
    int32_t m_nReservedLevel = 0;
    bool m_bRegistered = false;
};

// The World scene of the scene table, or null (before start-up).
WorldScene *GetWorldScene();
